#include "fem2d/thermal/induction_step.h"

#include <algorithm>
#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/contact_blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/electrical/induction_boundary.h"
#include "fem2d/electrical/induction_fem.h"
#include "fem2d/electrical/induction_objects.h"
#include "fem2d/thermal/heat_matrices.h"
#include "lib2d/freeread.h"
#include "lib2d/units.h"

namespace kal {

namespace {

constexpr int kSwitchUnit = 51;
constexpr std::int32_t kDefaultInterval = 20;
constexpr int kIntervalRow = 4;  // row of the parameter table that holds the interval

template <class T>
View<T> vec(std::vector<T>& v) {
  return View<T>(v.data(), 1, static_cast<std::int64_t>(v.size()));
}

// The element field strengths: the first NUMEL words of the induction block, or a run-long
// array of their own when the mesh has outgrown the block.
View<double> fieldStrengths(View<double> INDBLK) {
  const std::int32_t numel = RSCE.NUMEL();
  if (INDBLK.extent() >= numel) return View<double>(INDBLK.data(), 1, numel);
  static std::vector<double> own;
  own.resize(static_cast<std::size_t>(std::max(numel, 1)), 0.0);
  return vec(own);
}

// The first integer of the next line of an open switch file into v; false when none.
bool readLine(int& v) { return readFree(kSwitchUnit, {v}) == ReadStatus::Ok; }

// "HARVEN.DAT": its first value is the interval (also 0 or below).
void readHarvenFile() {
  int status = 0;
  OPNFIL(10, kSwitchUnit, "HARVEN.DAT", "OLD", status);
  if (status != 0) return;
  int v = 0;
  if (readLine(v)) INDSCH.interval = v;
  OPNFIL(0, kSwitchUnit, "HARVEN.DAT", "KEEP", status);
}

// "KAL_INDH.DAT": the variant on its first line (below 1: finite and boundary elements),
// a positive interval on its second; both left as they are without the file.
void readSwitchFile(std::int32_t& mode, std::int32_t& interval) {
  int status = 0;
  OPNFIL(10, kSwitchUnit, "KAL_INDH.DAT", "OLD", status);
  if (status != 0) return;
  int v = 0;
  if (readLine(v)) {
    mode = v < 1 ? 2 : 1;
    if (readLine(v) && v > 0) interval = v;
  }
  OPNFIL(0, kSwitchUnit, "KAL_INDH.DAT", "KEEP", status);
}

std::int32_t defaultVariant() { return HTTM.IHEATK() == 3 ? 2 : 1; }

// The variant and interval at the first induction step of the process.
void startSchedule(std::int32_t step) {
  INDSCH.started = true;
  INDSCH.reference = step - 1;
  INDSCH.mode = defaultVariant();
  if (IPARTB(kIntervalRow, 1) > 0) INDSCH.interval = IPARTB(kIntervalRow, 1);
  readSwitchFile(INDSCH.mode, INDSCH.interval);
}

// An element item of `row` values per element that the model holds in full, else a scratch
// array of the call.
View<double> elementRows(item::RealItem k, std::int32_t row, std::vector<double>& scratch) {
  const std::int64_t n = std::int64_t(row) * RSCE.NUMEL();
  if (itemValues(k) >= n) return View<double>(ritem(k).data(), row, n);
  scratch.assign(static_cast<std::size_t>(std::max<std::int64_t>(n, 1)), 0.0);
  return View<double>(scratch.data(), row, n);
}

// The element rows a solution fills when the model holds no room for them.
struct FieldScratch {
  std::vector<double> means, strengths;
};

// The arrays of an induction solution over the temperature system's numbering and profile.
InductionFieldArgs fieldArgs(ThermalSystem& sys, View<std::int32_t> INFFLG, View<double> INDBLK,
                             FieldScratch& scratch) {
  const std::int32_t numnp = RSCE.NUMNP(), numel = RSCE.NUMEL();
  View<double> moduli = optionalReal(item::NODPOT);
  if (moduli.extent() < numnp)
    thermalValueStop("induction heating needs the nodal field-modulus item (real item " +
                     std::to_string(item::NODPOT) + ", one value per node)");
  if (!(RCWRDS.ELHVAL(1) > 0.0))
    thermalValueStop(
        "induction heating needs a positive vacuum permeability (real run-control "
        "word 41); it is " +
        std::to_string(RCWRDS.ELHVAL(1)));
  InductionFieldArgs a;
  a.RZ = ritem(item::RZ), a.OBJREC = ritem(item::OBJREC), a.NODTMP = ritem(item::NODTMP);
  a.CBCONC = optionalReal(item::NODST2), a.STATE = optionalReal(item::RELDEN);
  a.VFRACT = phaseFractions();
  a.MATREC = ritem(item::MATREC), a.TABDAT = ritem(item::TABDAT), a.BNDRY = ritem(item::BNDRY);
  a.ELMCON = iitem(item::ELMCON), a.ELMMAT = iitem(item::ELMMAT), a.OBJTBL = iitem(item::OBJTBL);
  a.TABDIR = iitem(item::TABDIR), a.BDYNOD = iitem(item::BNDNOD);
  a.CNPAIR = sys.CNPAIR, a.INFFLG = INFFLG, a.NODORD = vec(sys.ORDER);
  a.EQNNUM = vec(sys.EQN), a.SKYDIA = vec(sys.DIAG);
  a.ZELABS = View<double>(moduli.data(), 1, numnp);
  View<double> zel = elementRows(item::ZELELM, 2, scratch.means);
  a.ZELELM = View<Zval>(reinterpret_cast<Zval*>(zel.data()), 1, numel);
  a.HABS = fieldStrengths(INDBLK);
  a.ZMAG = elementRows(item::ZMAG, 2, scratch.strengths);
  a.NUMNP = numnp, a.NUMEL = numel, a.NUMOBJ = RSCE.NUMOBJ(), a.NUMBDY = RSCE.NUMBDY();
  a.NIFREC = IFNM.NIFREC;
  a.IGEOTP = GETP.IGEOTP, a.IUNIT = ADS2.IUNITS;
  a.AMU0 = RCWRDS.ELHVAL(1), a.EPS0 = RCWRDS.ELHVAL(2);
  return a;
}

// The solution of a selected step by the schedule's variant: by finite elements on the
// temperature system's numbering, or by finite and boundary elements (with the nodal surface
// values and induction codes, the second columns of the nodal boundary items) on a numbering
// of its own. The velocity system's equation words stand again afterwards.
void solveInduction(ThermalSystem& sys, View<std::int32_t> INFFLG, View<double> INDBLK) {
  FieldScratch scratch;
  const InductionFieldArgs a = fieldArgs(sys, INFFLG, INDBLK, scratch);
  const Words<std::int32_t, 3> kept = CNEQ.words;
  CNEQ.NEQ() = sys.NEQ;
  if (INDSCH.mode == 2) {
    BoundaryInductionArgs b;
    static_cast<InductionFieldArgs&>(b) = a;
    b.SURFQ = nodalColumn(optionalReal(item::NODHBV), 2, a.NUMNP);
    b.INDCOD = nodalColumn(optionalInt(item::NODHCD), 2, a.NUMNP);
    INDCOIL(b);
  } else {
    INDFEM(a);
  }
  CNEQ.words = kept;
}

// The model's arrays of the object classification.
void fillObjectArgs(InductionObjectArgs& a, View<double> INDBLK) {
  a.OBJTBL = iitem(item::OBJTBL), a.ELMMAT = iitem(item::ELMMAT), a.ELMCON = iitem(item::ELMCON);
  a.BDYNOD = iitem(item::BNDNOD), a.TABDIR = iitem(item::TABDIR);
  a.OBJREC = ritem(item::OBJREC), a.TABDAT = ritem(item::TABDAT), a.MATREC = ritem(item::MATREC);
  a.RZ = ritem(item::RZ), a.CRVENT = optionalReal(item::CRVENT), a.BNDRY = ritem(item::BNDRY);
  a.STATE = optionalReal(item::RELDEN), a.NODTMP = ritem(item::NODTMP);
  a.CBCONC = optionalReal(item::NODST2), a.VFRACT = phaseFractions();
  a.HABS = fieldStrengths(INDBLK);
}

}  // namespace

void INDOBJ(View<double> INDBLK) {
  InductionObjectArgs a;
  a.NUMOBJ = RSCE.NUMOBJ(), a.IHEATK = HTTM.IHEATK();
  if (a.IHEATK == 2 || a.IHEATK == 3) fillObjectArgs(a, INDBLK);
  INDOBJ(a);
}

void inductionStep(ThermalSystem& sys, std::int32_t step, View<std::int32_t> INFFLG,
                   View<double> INDBLK) {
  const std::int32_t heat = HTTM.IHEATK();
  if (heat != 2 && heat != 3) return;
  if ((SMTP.IRUNTP > 1 || HTTM.IHTSW() == 1) && INDSCH.interval == 0) readHarvenFile();
  if (!INDSCH.started) startSchedule(step);
  if (INDSCH.interval == 0) INDSCH.interval = kDefaultInterval;
  const bool due = INDSCH.interval == 1 || (step - INDSCH.reference) % INDSCH.interval == 1;
  if (!due) return;
  solveInduction(sys, INFFLG, INDBLK);
}

}  // namespace kal
