/*
 * Gives the objective evaluators bounds-checked access to the record buffer, one bundle of model
 * views, a common result output and the outlines of boundaries as polylines. Positions and lengths
 * of sections come from OPTIM1, so its tables have to be filled before a section is asked for. The
 * views and entity pointers refer to storage owned elsewhere and last no longer than it does. For
 * an outline, firstBoundaryOf leads to outlineEntities and its result to outlinePolyline, with an
 * empty outcome passed along rather than an error.
 */
#include "fem2d/optimisation/objective_tools.h"

#include "fem2d/common/blocks.h"
#include "fem2d/common/die_words.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/optimisation_blocks.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/geometry/polylines.h"
#include "lib2d/format.h"

namespace kal {

namespace {

// The callers form a view or position directly after their check, so they rely on this not
// returning.
[[noreturn]] void sectionOutside(const char* kind, int k, std::int64_t first, std::int64_t n,
                                 std::int64_t length) {
  writeFmt(IOUT,
           "(/,' *** ERROR: ',A,' SECTION',I4,' OF THE DESIGN-DATA RECORD OF FOR015',/,"
           "'     (',I12,' VALUES FROM POSITION',I12,') LIES OUTSIDE THE RECORD OF',I12,"
           "' VALUES')",
           {kind, k, static_cast<long long>(n), static_cast<long long>(first),
            static_cast<long long>(length)});
  stopOnError(kStopDamagedDatabase);
}

}  // namespace

View<double> realSection(View<double> REC, int k, std::int64_t n, std::int64_t ld) {
  // The start position is not checked for an empty request, so a section that is absent from the
  // record may be asked for with length 0.
  if (n <= 0) return View<double>(REC.data(), ld, 0);
  const std::int64_t first = OPTIM1.RSECT(k);
  // Positions count from 1: in a buffer of 100 values, 10 values from position 91 end at 100 and
  // fit, 11 do not.
  if (first < 1 || first - 1 + n > REC.extent()) sectionOutside("REAL", k, first, n, REC.extent());
  return View<double>(REC.at(first), ld, n);
}

std::int64_t intSectionPosition(View<double> REC, int k, std::int64_t offset) {
  // Added in 64 bits, so a large offset is caught by the check instead of overflowing. The result
  // is a 1-based position in REC.
  const std::int64_t p = static_cast<std::int64_t>(OPTIM1.ISECT(k)) + offset;
  if (OPTIM1.ISECT(k) < 1 || offset < 0 || p > REC.extent())
    sectionOutside("INTEGER", k, OPTIM1.ISECT(k), offset + 1, REC.extent());
  return p;
}

ObjectiveModel objectiveModel(View<double> DESIGN, View<std::int32_t> CNPAIR) {
  ObjectiveModel m;
  m.RZ = ritem(item::RZ);
  m.URZ = ritem(item::URZ);
  m.BNDRY = ritem(item::BNDRY);
  m.CRVENT = ritem(item::CRVENT);
  m.EFEPS = ritem(item::EFEPS);
  m.NODTMP = ritem(item::NODTMP);
  m.ELMSTS = ritem(item::ELMSTS);
  m.EFSTRS = ritem(item::EFSTRS);
  m.NODDTM = ritem(item::NODDTM);
  m.OBJTBL = iitem(item::OBJTBL);
  m.BNDNOD = iitem(item::BNDNOD);
  m.NODCOD = iitem(item::NODCOD);
  m.ELMCON = iitem(item::ELMCON);
  m.CNPAIR = CNPAIR;
  m.REC = DESIGN;
  if (OPTIM1.sensitivities()) {
    const std::int64_t l99 = OPTIM1.RSECTN(99), l100 = OPTIM1.RSECTN(100);
    // The length of section 99 or 100 is the row length per node or element, not the total size. A
    // length of 0 gives an empty view, whose row length is set to 1.
    m.SENNOD = realSection(DESIGN, 99, l99 * RSCE.NUMNP(), l99 > 0 ? l99 : 1);
    m.SENELM = realSection(DESIGN, 100, l100 * RSCE.NUMEL(), l100 > 0 ? l100 : 1);
  }
  return m;
}

void writeObjective(const ObjectiveTail& t) {
  writeFree(t.unit, {OPTIM1.OBJVAL(0)});
  if (t.value != nullptr) *t.value = OPTIM1.OBJVAL(0);
  if (!OPTIM1.sensitivities()) return;
  for (std::int32_t k = 1; k <= OPTIM1.NDV(); ++k) {
    writeFree(t.unit, {OPTIM1.OBJVAL(k)});
    if (k <= t.dvalue.extent()) t.dvalue(k) = OPTIM1.OBJVAL(k);
  }
}

bool optimisationDebug() { return DBGW.IDBGCD == kOptimisationDebug; }

OutlineEntities outlineEntities(const ObjectiveModel& m, std::int32_t b) {
  OutlineEntities o;
  // The product is the position of the last word of record b, so the whole record has to lie
  // inside BNDRY.
  if (b < 1 || b > RSCE.NUMBDY() || b * m.BNDRY.ld() > m.BNDRY.extent()) return o;
  const std::int32_t n = truncWord(m.BNDRY(dw::entityCount, b));
  const std::int32_t at = truncWord(m.BNDRY(dw::firstEntity, b));
  // An entity takes six values: 2 entities from position 7 need CRVENT to hold at least 6 + 12 =
  // 18.
  if (n < 1 || at < 1 || at - 1 + 6 * std::int64_t(n) > m.CRVENT.extent()) return o;
  o.ent = m.CRVENT.at(at);
  o.count = n;
  return o;
}

std::vector<double> outlinePolyline(const OutlineEntities& o) {
  if (o.count < 1) return {};
  // The count only sizes the buffer; BNDDSC reports in n how many points it stored, and the buffer
  // is cut to that.
  std::vector<double> pts(2 * static_cast<std::size_t>(bnddscCount(o.ent, o.count)));
  std::int32_t n = 0;
  BNDDSC(o.ent, o.count, pts.data(), n, 1);
  pts.resize(2 * static_cast<std::size_t>(n));
  return pts;
}

// The result 0 can be passed on as it is, since outlineEntities answers it with an empty outline.
std::int32_t firstBoundaryOf(const ObjectiveModel& m, std::int32_t obj) {
  if (obj < 1 || obj > RSCE.NUMOBJ()) return 0;
  return objWord(m.OBJTBL, obj, kObjFirstBdy);
}

// Unlike firstBoundaryOf, this does not compare the object number with NUMOBJ.
bool meshedOfType(const ObjectiveModel& m, std::int32_t obj, std::int32_t type) {
  return objWord(m.OBJTBL, obj, kObjState) == 1 && objWord(m.OBJTBL, obj, kObjType) == type;
}

}  // namespace kal
