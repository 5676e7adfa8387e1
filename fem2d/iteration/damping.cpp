// Numerical damping of the velocity iterations and its per-step activation.
#include "fem2d/iteration/damping.h"

#include <cmath>

#include <algorithm>
#include "fem2d/common/blocks.h"
#include "fem2d/common/die_words.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/element/object_table.h"
#include "lib2d/format.h"
#include "lib2d/freeread.h"
#include "lib2d/units.h"

namespace kal {

namespace {

constexpr int kDampUnit = 20;
constexpr const char* kDampFile = "KAL_DAMP.DAT";
constexpr const char* kDampingLine = "(' DAMPING IS ADDED (DAMPING COEFFICIENT = ',E15.8,')',/)";

bool axisymmetric() { return GETP.IGEOTP == 1 || GETP.IGEOTP == 3; }

// Falls back to two DOFs per node when the URZ item reports no row length, so the slot arithmetic
// never divides by zero.
int nodalDofs() { return rowLength(item::URZ) > 0 ? rowLength(item::URZ) : 2; }

// Calls visit(k, e, c) for every nodal slot k = 1..NNODAL of a first or second DOF whose
// equation e lies in 1..NEQ; c is cx for a first DOF, cy for a second. Further DOFs of a
// node are passed over.
template <class Visit>
void forDampedSlots(View<std::int32_t> EQNNUM, std::int32_t NNODAL, double cx, double cy,
                    Visit visit) {
  const int ndof = nodalDofs();
  const std::int32_t neq = CNEQ.NEQ();
  for (std::int32_t k = 1; k <= NNODAL; ++k) {
    // Slots run node by node: with three DOFs per node, slots 4 and 5 are the first and second DOF
    // of node 2, and slot 6 is passed over.
    const int dof = (k - 1) % ndof + 1;
    if (dof > 2) continue;
    const std::int32_t e = EQNNUM(k);
    if (e <= 0 || e > neq) continue;
    visit(k, e, dof == 1 ? cx : cy);
  }
}

// Adds cx (first DOF) and cy (second DOF) on the diagonal of every nodal DOF that has an
// equation.
void addDiagonal(const MatrixStore& SKYMAT, View<std::int32_t> EQNNUM, std::int32_t NNODAL,
                 double cx, double cy) {
  forDampedSlots(EQNNUM, NNODAL, cx, cy,
                 [&](std::int32_t, std::int32_t e, double c) { SKYMAT.diagonal(e) += c; });
}

}  // namespace

// Mode 0 switches damping off. Mode 2 is conditional: it needs a nonzero PIVFLG or a level IDMPLV
// above or below zero, as set by STPRST. Other modes damp unconditionally.
bool dampingActive() {
  if (DMPCTL.DMPMOD == 0) return false;
  if (DMPCTL.DMPMOD == 2 && DMPCTL.PIVFLG == 0 && DMPDAT.IDMPLV == 0) return false;
  return true;
}

// Resets the damping state to its defaults, lets the optional control file override them, then
// derives a mean element size and a mean temperature per object. With IGEOTP 3 damping is off and
// the routine returns early, so the object values keep their defaults.
void DMPSET(View<std::int32_t> OBJTBL, View<double> RZ, View<std::int32_t> ELMCON,
            View<double> NODTMP) {
  DMPDAT = {};
  DMPCTL.DMPMOD = 2;
  DMPCTL.PIVFLG = 0;
  if (axisymmetric()) DMPDAT.DMPCX = 0.0;
  if (GETP.IGEOTP == 3) {
    DMPCTL.DMPMOD = 0;
    return;
  }
  if (fileExists(kDampFile)) {
    int status = 0;
    OPNFIL(10, kDampUnit, kDampFile, "OLD", status);
    if (status == 0) {
      std::int32_t mode = DMPCTL.DMPMOD;
      // The values are read in sequence, each only after the one before it succeeded. A file that
      // ends early therefore leaves the remaining settings at their defaults.
      if (readFree(kDampUnit, {mode}) == ReadStatus::Ok) {
        DMPCTL.DMPMOD = mode;
        if (DMPCTL.DMPMOD > 0) {
          std::int32_t kind = DMPDAT.IDMPKD;
          if (readFree(kDampUnit, {kind}) == ReadStatus::Ok) {
            DMPDAT.IDMPKD = kind;
            double coef = 0.0;
            // The coefficient is read for kind 1 only. The first-DOF coefficient stays zero when
            // IGEOTP is 1, whatever the file gives.
            if (DMPDAT.IDMPKD == 1 && readFree(kDampUnit, {coef}) == ReadStatus::Ok) {
              DMPDAT.DMPCY = coef;
              DMPDAT.DMPCX = GETP.IGEOTP == 1 ? 0.0 : coef;
            }
          }
        }
      }
      OPNFIL(0, kDampUnit, kDampFile, "KEEP", status);
    }
  }
  // Comes after the file has been read, so that a mode from the file cannot turn damping on for
  // iteration method 3.
  if (DMPCTL.DMPMOD > 0 && SOLD.ITRMTH == 3) DMPCTL.DMPMOD = 0;

  // Objects beyond kDampObjects get no size or temperature, which keeps the indexing within the
  // per-object arrays.
  const int nobj = std::min<int>(RSCE.NUMOBJ(), kDampObjects);
  for (int n = 1; n <= nobj; ++n) {
    DMPDAT.DMPSIZ[n - 1] = 1.0;
    const std::int32_t type = objWord(OBJTBL, n, kObjType);
    if (type == kPlastic || type == kElastoPlastic) {
      ++DMPDAT.NDMPOB;
      const std::int32_t e1 = objWord(OBJTBL, n, kObjFirstElem);
      const std::int32_t e2 = objWord(OBJTBL, n, kObjLastElem);
      if (e1 > 0 && e2 >= e1) {
        double sum = 0.0;
        for (std::int32_t e = e1; e <= e2; ++e) {
          const std::int32_t n1 = ELMCON(4 * (e - 1) + 1), n2 = ELMCON(4 * (e - 1) + 2),
                             n3 = ELMCON(4 * (e - 1) + 3);
          auto len = [&](std::int32_t a, std::int32_t b) {
            return std::hypot(RZ(2 * b - 1) - RZ(2 * a - 1), RZ(2 * b) - RZ(2 * a));
          };
          // Two adjacent sides stand for the element. A single 2 by 4 rectangle sums to 6, and the
          // halving below gives a size of 3.
          sum += len(n1, n2) + len(n2, n3);
        }
        DMPDAT.DMPSIZ[n - 1] = 0.5 * sum / double(e2 - e1 + 1);
      }
    }
  }
  for (int n = 1; n <= nobj; ++n) {
    const std::int32_t k1 = objWord(OBJTBL, n, kObjFirstNode);
    const std::int32_t k2 = objWord(OBJTBL, n, kObjLastNode);
    double t = 0.0;
    if (k1 > 0 && k2 >= k1) {
      for (std::int32_t k = k1; k <= k2; ++k) t += NODTMP(k);
      t /= double(k2 - k1 + 1);
    }
    // An object without a valid node range gets temperature 0.
    DMPDAT.DMPTMP[n - 1] = t;
  }
}

// Adds damping to the matrix diagonal only; unlike NRDAMP it leaves the right-hand side alone. It
// may also raise or cap the coefficients, and these changes are kept in DMPDAT for later
// iterations.
void ITRDMP(const MatrixStore& SKYMAT, View<double> RHS, View<std::int32_t> EQNNUM,
            std::int32_t NNODAL, std::int32_t ITERNO) {
  (void)RHS;
  if (!dampingActive()) return;
  const std::int32_t lv = DMPDAT.IDMPLV;
  bool raise = false;
  // The level decides when the coefficients grow tenfold: up to level 1 at iteration 101, at level
  // 2 at iterations 1 and 101, and above that at iteration 1 only.
  if (lv <= 1)
    raise = ITERNO == 101;
  else if (lv == 2)
    raise = ITERNO == 1 || ITERNO == 101;
  else
    raise = ITERNO == 1;
  if (raise) {
    DMPDAT.DMPCX *= 10.0;
    DMPDAT.DMPCY *= 10.0;
  }
  // The cap applies only at a positive level and is judged on DMPCY alone. For example, 5e-5
  // raised to 5e-4 is cut back to 1e-4, and DMPCX is reset along with it.
  if (lv > 0 && DMPDAT.DMPCY > 1e-4) {
    DMPDAT.DMPCY = 1e-4;
    DMPDAT.DMPCX = axisymmetric() ? 0.0 : 1e-4;
  }
  if (ITERNO == 1 && DMPDAT.DMPCY > 0.0) writeFmt(IOUT, kDampingLine, {DMPDAT.DMPCY});
  addDiagonal(SKYMAT, EQNNUM, NNODAL, DMPDAT.DMPCX, DMPDAT.DMPCY);
}

void NRDAMP(const MatrixStore& SKYMAT, View<double> RESID, std::int32_t NNODAL, View<double> URZ,
            View<std::int32_t> EQNNUM, std::int32_t ITERNO) {
  if (!dampingActive()) return;
  if (ITERNO == 1 && DMPDAT.DMPCY > 0.0) writeFmt(IOUT, kDampingLine, {DMPDAT.DMPCY});
  // Scaled in local copies, so the conversion factor does not build up in DMPDAT over the
  // iterations.
  double cx = DMPDAT.DMPCX, cy = DMPDAT.DMPCY;
  if (dampingConversion.active) {
    cx *= dampingConversion.factor;
    cy *= dampingConversion.factor;
  }
  addDiagonal(SKYMAT, EQNNUM, NNODAL, cx, cy);
  // The damping force c times the current velocity is taken out of the residual, to match the c
  // added on the diagonal. With c = 0.01 and a velocity of 2, the residual drops by 0.02.
  forDampedSlots(EQNNUM, NNODAL, cx, cy,
                 [&](std::int32_t k, std::int32_t e, double c) { RESID(e) -= c * URZ(k); });
}

// Chooses the damping level for the coming solution from the flow and contact state of the
// objects, then resets the coefficients from their base values. Modes 0 and 1 return at once and
// keep both as they are.
void STPRST(std::int32_t kind, std::int32_t& incCount, std::int32_t ISTEPR,
            View<std::int32_t> OBJTBL, View<double> RZ, View<std::int32_t> ELMCON, View<double> URZ,
            View<double> BNDRY, View<std::int32_t> BNDLST, View<std::int32_t> NODCOD,
            View<double> unused, View<double> EFRATE, View<double> OBJREC) {
  (void)RZ, (void)ELMCON, (void)unused;
  if (DMPCTL.DMPMOD == 0 || DMPCTL.DMPMOD == 1) return;
  // Saved before the reset, because a call with nonzero kind may carry level 1 over at the end.
  const std::int32_t levelIn = DMPDAT.IDMPLV;
  DMPDAT.IDMPLV = 0;
  const int nobj = std::min<int>(RSCE.NUMOBJ(), kDampObjects);
  const int ndof = nodalDofs();
  const std::int64_t nodal = std::int64_t(RSCE.NUMNP()) * ndof;
  // countA accumulates over calls and is cleared only here, whereas markB starts afresh on each
  // call.
  if (kind == 0 && ISTEPR == 1)
    for (int n = 1; n <= kDampObjects; ++n) DMPDAT.countA(n) = 0;
  for (int n = 1; n <= kDampObjects; ++n) DMPDAT.markB(n) = 0;

  // Die-control record r of an object has its velocity entries after the nodal slots.
  auto recordMoves = [&](std::int32_t r) {
    // With 100 nodes of two DOFs, the entries of record 2 are slots 204 to 206.
    const std::int64_t base = nodal + std::int64_t(r - 1) * (ndof + 1);
    for (int j = 1; j <= ndof + 1; ++j)
      if (URZ(base + j) != 0.0) return true;
    return false;
  };
  auto nodeCode = [&](std::int32_t node, int j) {
    return NODCOD(std::int64_t(node - 1) * ndof + j);
  };

  double sumX = 0.0, sumY = 0.0;
  std::int64_t count = 0;
  bool anyElastoPlastic = false;
  for (int n = 1; n <= nobj; ++n) {
    const std::int32_t type = objWord(OBJTBL, n, kObjType);
    if (type == kElastoPlastic) anyElastoPlastic = true;
    if (objWord(OBJTBL, n, kObjState) != 1 || type < 1 || type > 3) continue;
    // Rigid test.
    const std::int32_t e1 = objWord(OBJTBL, n, kObjFirstElem),
                       e2 = objWord(OBJTBL, n, kObjLastElem);
    const double limit = OBJREC(std::int64_t(n - 1) * OBJREC.ld() + 3);
    int flowing = 0;
    if (e1 > 0)
      for (std::int32_t e = e1; e <= e2; ++e)
        if (EFRATE(e) > limit) ++flowing;
    // No element strains faster than the object's limit, so the object counts as rigid and
    // proposes level 1. An object without elements does so too. The contact test below can
    // withdraw the proposal.
    if (flowing == 0) DMPDAT.IDMPLV = 1;
    // Contact test.
    const std::int32_t r1 = objWord(OBJTBL, n, kObjFirstBdy), r2 = objWord(OBJTBL, n, kObjLastBdy);
    int contacts = 0;
    if (r2 < r1) {
      DMPDAT.IDMPLV = 0;
    } else {
      bool first1 = false, second1 = false, axial = false;
      for (std::int32_t r = r1; r <= r2; ++r) {
        const std::int64_t row = std::int64_t(r - 1) * BNDRY.ld();
        const auto len = truncWord(BNDRY(row + dw::nodeCount));
        const auto pos = truncWord(BNDRY(row + dw::firstNode));
        for (std::int32_t i = 0; i < len; ++i) {
          const std::int32_t node = BNDLST(pos + i);
          if (node <= 0) continue;
          for (int j = 1; j <= std::min(ndof, 2); ++j) {
            const std::int32_t c = nodeCode(node, j);
            if (c >= 0) continue;
            // A negative code names the object touched, so -3 means object 3. The contact counts
            // only if one of that object's records has a nonzero velocity.
            const std::int32_t v = -c;
            if (v < 1 || v > nobj) continue;
            const std::int32_t v1 = objWord(OBJTBL, v, kObjFirstBdy),
                               v2 = objWord(OBJTBL, v, kObjLastBdy);
            bool moving = false;
            for (std::int32_t rv = v1; rv >= 1 && rv <= v2; ++rv)
              moving = moving || recordMoves(rv);
            if (moving) {
              DMPDAT.markB(v) = 1;
              ++contacts;
            }
          }
          // Code 1 in both directions marks the object as held, even when the two codes sit on
          // different nodes. In axisymmetric cases the second direction alone is enough. A held
          // object has its contacts cleared.
          if (nodeCode(node, 1) == 1) first1 = true;
          if (ndof >= 2 && nodeCode(node, 2) == 1) second1 = axial = true;
        }
      }
      // Held test.
      if (axisymmetric() ? axial : (first1 && second1)) contacts = 0;
    }
    if (contacts == 0) DMPDAT.IDMPLV = 0;
    const std::int32_t k1 = objWord(OBJTBL, n, kObjFirstNode),
                       k2 = objWord(OBJTBL, n, kObjLastNode);
    if (k1 > 0)
      for (std::int32_t k = k1; k <= k2; ++k) {
        // Signed sums: opposite motions cancel, so velocities of 3 and -3 average to zero.
        sumX += URZ(std::int64_t(k - 1) * ndof + 1);
        sumY += URZ(std::int64_t(k - 1) * ndof + 2);
        ++count;
      }
  }
  double speedX = 0.0, speedY = 0.0;
  if (count > 0) {
    speedX = std::abs(sumX) / double(count);
    speedY = std::abs(sumY) / double(count);
  }
  bool seen = false;
  for (int n = 1; n <= kDampObjects; ++n) {
    if (DMPDAT.markB(n) != 0) ++DMPDAT.countA(n);
    // The level survives only once some object has been marked in more than two calls; these need
    // not be consecutive.
    if (DMPDAT.countA(n) > 2) seen = true;
  }
  if (!seen) DMPDAT.IDMPLV = 0;
  if (kind == 0) {
    incCount = 0;
  } else {
    ++incCount;
    // Overrides the tests above, so level 1 persists through the increments that follow.
    if (levelIn == 1) DMPDAT.IDMPLV = 1;
  }
  // Comes last so that it also beats the carried level: the first step starts undamped.
  if (ISTEPR == 1 && (kind == 0 || incCount == 1)) DMPDAT.IDMPLV = 0;
  // Starting again from the base values drops the tenfold raises made by ITRDMP.
  DMPDAT.DMPCY = DMPDAT.DMPBY;
  DMPDAT.DMPCX = DMPDAT.DMPBX;
  if (anyElastoPlastic) return;
  // Faster motion gets less damping. Later passes overwrite earlier ones, so the highest threshold
  // exceeded wins: a mean speed of 12 passes 5 and 10 and divides by 10. The divisor ends at 100.
  for (int k = 1; k <= 20; ++k) {
    if (speedX > 5.0 * k) DMPDAT.DMPCX = DMPDAT.DMPBX / (5.0 * k);
    if (speedY > 5.0 * k) DMPDAT.DMPCY = DMPDAT.DMPBY / (5.0 * k);
  }
}

void dampingRestartLimit() {
  writeLine(IOUT, "");
  writeLine(IOUT, "");
  writeFree(IOUT, {"******ERROR******"});
  writeFree(IOUT, {"STIFFNESS MATRIX STAYS SINGULAR AFTER 5 DAMPING RESTARTS"});
  // The stop words are set before STOPRM, which takes no arguments.
  STOPC.ISTCOD = kDampingRestartStopCode;
  STOPC.ISTOP = 4;
  RMLIST(iitem(item::OBJTBL));
  STOPRM();
}

}  // namespace kal
