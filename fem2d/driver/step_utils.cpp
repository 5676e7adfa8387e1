/*
 * Serves the step loop with the calls that need addresses or slices worked out first. CALMSH walks
 * the objects, publishes each accepted one in the shared block MSHDAT and hands the user hook raw
 * pointers into RWORK and IWORK, found by the small address helpers; meshHookArrays supplies the
 * pointers that come from the loop's own arrays. RIGIFC passes rotating rigid dies to RIGROT and
 * publishes the outcome in TSTW. CNVASM assembles once more into the solver's existing work array.
 */
#include "fem2d/driver/step_utils.h"

#include <algorithm>
#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/common/database_blocks.h"
#include "fem2d/common/die_blocks.h"
#include "fem2d/common/die_words.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_record.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/dies/time_step_criteria.h"
#include "fem2d/driver/model_checks.h"
#include "fem2d/driver/setptr.h"
#include "fem2d/iteration/assembly.h"
#include "fem2d/iteration/iteration_steps.h"
#include "fem2d/iteration/iterations.h"
#include "lib2d/format.h"
#include "user_routine/user_blocks.h"
#include "user_routine/user_hooks.h"

namespace kal {

namespace {

constexpr int kDamageStorageWord = 8;  // run-control word 60
constexpr int kStrainStorageWord = 9;  // run-control word 61

// Address of word `pos` (1-based) of real item k inside RWORK; positions outside the array
// give the nearest end (the hook receives an address, never reads through a bad one here).
double* realAt(View<double> RWORK, item::RealItem k, std::int64_t pos) {
  // Item starts and positions both count from 1, hence the two subtractions: start 101 and pos 5
  // give word 105, which is data() + 104. The sum is formed in 64 bits so that large models do not
  // overflow it.
  std::int64_t p = static_cast<std::int64_t>(itemStart(k)) + pos - 1;
  p = std::clamp<std::int64_t>(p, 1, std::max<std::int64_t>(RWORK.extent(), 1));
  return RWORK.data() + (p - 1);
}
// The integer counterpart of realAt over IWORK, with the same clamping to the array ends.
std::int32_t* intAt(View<std::int32_t> IWORK, item::IntItem k, std::int64_t pos) {
  std::int64_t p = static_cast<std::int64_t>(itemStart(k)) + pos - 1;
  p = std::clamp<std::int64_t>(p, 1, std::max<std::int64_t>(IWORK.extent(), 1));
  return IWORK.data() + (p - 1);
}
std::int32_t realLd(item::RealItem k) { return rowLength(k); }
// Row of element fe of real item k (its stored row length).
double* realRow(View<double> RWORK, item::RealItem k, std::int32_t fe) {
  // Rows lie one after another: element 3 with row length 4 starts at word 9. The cast comes
  // before the product to keep it in 64 bits.
  return realAt(RWORK, k, static_cast<std::int64_t>(fe - 1) * realLd(k) + 1);
}

// BNDRY word w of die record d, 0 when d names no record.
double dieWord(View<double> BNDRY, std::int32_t d, int w) {
  if (d < 1 || d > RSCE.NUMBDY()) return 0.0;
  return BNDRY(w, d);
}

}  // namespace

void ALCERR(std::int32_t code) {
  writeFree(IOUT, {"memory allocation failed"});
  writeFmt(IOUT, "('allocation error number is ',i5)", {code});
}

bool meshHookTakesObject(View<std::int32_t> OBJTBL, std::int32_t obj) {
  const std::int32_t n1 = objWord(OBJTBL, obj, kObjFirstNode),
                     n2 = objWord(OBJTBL, obj, kObjLastNode);
  const std::int32_t e1 = objWord(OBJTBL, obj, kObjFirstElem),
                     e2 = objWord(OBJTBL, obj, kObjLastElem);
  // The zero tests are needed beside the order test: an object without elements, e1 = e2 = 0,
  // would otherwise pass as having one element.
  return objWord(OBJTBL, obj, kObjState) != 0 && n2 >= n1 && e1 != 0 && e2 != 0 && e2 >= e1;
}

void CALMSH(View<double> RWORK, View<std::int32_t> IWORK, View<double> OBJREC, View<double> BNDRY,
            View<std::int32_t> OBJTBL, std::int32_t NUMOBJ, const MeshHookArrays& step,
            std::int32_t mode) {
  // Copies words 19 to 24 of the primary die's record, or zeros when there is no such die.
  for (int w = 1; w <= 6; ++w) MSHDAT.DIEVAL(w) = dieWord(BNDRY, DBIS.IPRDIE(), 18 + w);
  const bool perPoint = ADS2.FEATUR(kStrainStorageWord) == 3;
  std::int32_t offset = 0, previousElems = 0;
  bool first = true;
  std::int32_t ld40 = realLd(item::ELMUSV), ld25 = realLd(item::NODUSV),
               ld41 = realLd(item::VFRACT), ld42 = realLd(item::TRNINC),
               ld46 = realLd(item::GRNSTA);
  std::int32_t mw = mode;

  for (std::int32_t obj = 1; obj <= NUMOBJ; ++obj) {
    if (!meshHookTakesObject(OBJTBL, obj)) continue;
    const std::int32_t n1 = objWord(OBJTBL, obj, kObjFirstNode),
                       n2 = objWord(OBJTBL, obj, kObjLastNode);
    const std::int32_t e1 = objWord(OBJTBL, obj, kObjFirstElem),
                       e2 = objWord(OBJTBL, obj, kObjLastElem);
    // Start of the object's part of EFEPS. With one value per element it is e1. With four per
    // element the parts are packed in the order of the accepted objects: element ranges 1..100,
    // 101..150 and 151..180 give 1, 401 and 601. Skipped objects add nothing, so this must stay
    // after the continue.
    offset = perPoint && !first ? offset + 4 * previousElems : e1;
    first = false;
    previousElems = e2 - e1 + 1;

    MSHDAT.IOBJ = obj;
    MSHDAT.NODE1 = n1;
    MSHDAT.NODE2 = n2;
    MSHDAT.NNODE = n2 - n1 + 1;
    MSHDAT.ELEM1 = e1;
    MSHDAT.ELEM2 = e2;
    MSHDAT.NELEM = e2 - e1 + 1;
    MSHDAT.OBJ74 = OBJREC(orec::userRoutine, obj);
    MSHDAT.OBJ2 = OBJREC(orec::referenceRate, obj);
    MSHDAT.OBJ3 = OBJREC(orec::limitRate, obj);
    // This word is shared and also goes to the hook as an argument, so it has to be set again for
    // each object.
    DIEW.DPRVAL(1) = MSHDAT.OBJ2;  // the first die-process value
    MSHDAT.IBDY3 = nearestWord(dieWord(BNDRY, objWord(OBJTBL, obj, kObjFirstBdy), dw::nodeCount));
    MSHDAT.IBDY4 = nearestWord(dieWord(BNDRY, objWord(OBJTBL, obj, kObjLastBdy), dw::firstNode));
    MSHDAT.IELOFS = offset;
    // An object without a boundary record gives IBDY4 = 0, and position 0 would address the word
    // before the list; the lower bound of 1 prevents that.
    const std::int32_t listPos = std::max<std::int32_t>(MSHDAT.IBDY4, 1);
    std::int32_t iobj = obj, iobj74 = nearestWord(MSHDAT.OBJ74);

    const std::int64_t ldSep = std::max<std::int64_t>(realLd(item::ELMSRC), 1);
    // An empty array is passed on by its data pointer without indexing. Otherwise the start is
    // held within the extent, so e1 = 11 with row length 4 gives word 41 if the array reaches that
    // far.
    double* sep =
        step.ELMSEP.empty()
            ? step.ELMSEP.data()
            : step.ELMSEP.at(std::min<std::int64_t>((e1 - 1) * ldSep + 1, step.ELMSEP.extent()));
    // Copied afresh for each object, so a change made by the hook reaches neither the next call
    // nor the caller's record.
    std::int32_t w57 = step.STPW57;
    // Nodal items such as RZ and URZ go in from word 1 and are indexed by model node number.
    // Element items such as EFSTRS and DAMAGE start at e1, so the hook's first element is model
    // element e1. ELMCON holds four nodes per element: e1 = 3 starts at word 9. Argument order is
    // the sole link between the two sides, so a swap of two pointers of the same type would
    // compile unnoticed.
    USRMSH(realAt(RWORK, item::RZ, 1), realAt(RWORK, item::NODBCV, 1), realAt(RWORK, item::URZ, 1),
           realAt(RWORK, item::NODTMP, 1), realAt(RWORK, item::NODDTM, 1),
           realAt(RWORK, item::NODPRF, 1), realAt(RWORK, item::NODFRC, 1),
           realAt(RWORK, item::EFSTRS, e1), realAt(RWORK, item::EPSRAT, e1),
           realAt(RWORK, item::EFEPS, offset), realAt(RWORK, item::RELDEN, e1),
           realRow(RWORK, item::ELMSTS, e1), realRow(RWORK, item::ELMSRC, e1), sep,
           realRow(RWORK, item::ELMRES, e1), realRow(RWORK, item::DAMAGE, e1),
           realRow(RWORK, item::ELMUSV, e1), realAt(RWORK, item::NODUSV, 1),
           realAt(RWORK, item::NODST2, 1), realAt(RWORK, item::NODHTB, 1),
           realAt(RWORK, item::SEGPRS, listPos), realAt(RWORK, item::NODPOT, 1), step.STPA23,
           realRow(RWORK, item::HRDREC, e1), realRow(RWORK, item::VFRACT, e1),
           realRow(RWORK, item::TRNINC, e1), realRow(RWORK, item::VFRREF, e1),
           realRow(RWORK, item::TRNSTA, e1), realRow(RWORK, item::GRNSTA, e1), ADS2.TIMNOW,
           SSTU.DTSTEP.data(), intAt(IWORK, item::NODCOD, 1), intAt(IWORK, item::NODHCD, 1),
           intAt(IWORK, item::ELMCON, static_cast<std::int64_t>(e1 - 1) * 4 + 1),
           intAt(IWORK, item::ELMMAT, e1), intAt(IWORK, item::BNDNOD, listPos), iobj, MSHDAT.NELEM,
           MSHDAT.NNODE, MSHDAT.NODE1, MSHDAT.NODE2, MSHDAT.IBDY3, ld40, ld25, ld41, mw, iobj74,
           ld42, ld46, step.STPA50, DIEW.DPRVAL(1), MSHDAT.OBJ3, realAt(RWORK, item::ELMROT, 1),
           ADS2.FEATUR.data() + (kDamageStorageWord - 1), step.STPA55, step.STPA56, w57,
           step.STPA58);
  }
}

// The result owns nothing: its pointers lead into the arrays of A and go stale if those are
// reallocated. The step number is copied, so the record should be built anew for each step.
MeshHookArrays meshHookArrays(const StepArrays& A) {
  MeshHookArrays m;
  m.ELMSEP = A.SA_ELS;
  m.STPA23 = A.SA_ND1.data();
  m.STPA50 = A.SA_IP1.data();
  m.STPA55 = A.SA_ND2.data();
  m.STPA56 = A.SA_NDC.data();
  m.STPW57 = DBIS.StepNo();
  m.STPA58 = A.SA_NDS.data();
  return m;
}

void RIGIFC(View<double> RZ, View<double> URZ, View<double> BRELTN, View<double> BNDRY,
            View<std::int32_t> OBJTBL, View<std::int32_t> NODCOD, std::int32_t NUMBDY,
            std::int32_t& flag) {
  // Starting from 0 also clears TSTW.IROTDF from an earlier pass when no die rotates now.
  flag = 0;
  for (std::int32_t k = 1; k <= NUMBDY; ++k) {
    // The index k serves both as die record and as object number. The bound on NUMOBJ comes first
    // so that OBJTBL is not read past its last object.
    if (k > RSCE.NUMOBJ() || objWord(OBJTBL, k, kObjType) != 0) continue;
    if (BNDRY(dw::rotKind, k) == 0.0 || BNDRY(dw::omega, k) == 0.0) continue;
    RIGROT(RZ, URZ, BRELTN, BNDRY, OBJTBL, NODCOD, k, NUMBDY, flag);
  }
  // The time-step control of this pass leaves the increment alone for nodes carried along
  // by a rotating die ("KAL_MINTIM.DAT").
  TSTW.IROTDF = flag;
}

void CNVASM(StepArrays& A, std::int32_t NDOF) {
  // Without a solver work array there is no residual to assemble into, and the call does nothing.
  if (A.SOLWRK.extent() <= 0) return;
  // R is laid over the residual part of SOLWRK, so ITRASM writes straight into the solver's own
  // storage.
  View<double> R(A.SOLWRK.at(SOLLAY.R), 1, SOLLAY.NVTOT);
  ITRASM(A, R, velocityMatrix(A), 1, 1, NDOF);
}

}  // namespace kal
