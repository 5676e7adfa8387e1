// Spring-loaded dies in the velocity iterations: the spring stiffness over the step and the
// spring force of a loaded die, the penalty that holds a free or blocked die to its carrier,
// the tie to the die it rests on, the damping levels, and the direction check after a solve.
#include "fem2d/dies/spring_terms.h"

#include <algorithm>
#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/common/step_arrays.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/dies/blocks.h"
#include "fem2d/dies/die_record.h"
#include "fem2d/dies/spring_dies.h"
#include "lib2d/format.h"
#include "lib2d/runsvc.h"

namespace kal {

namespace {

// Multiples of the stiffness term KDT, added to the matrix diagonal; states 0 and 1 get none.
constexpr double kDamping[5] = {0.0, 0.0, 10.0, 100.0, 50000.0};  // by state 0..4

bool springRow(View<double> BNDRY, std::int32_t d) {
  return nearestWord(BNDRY(dw::movement, d)) == mt::spring;
}

std::int32_t rowCount(View<double> BNDRY) { return std::min(dieRows(BNDRY), kMaxSpringRows); }

// Values per die in the velocity and equation arrays, one more than the URZ row length; 3 when
// that length is not set.
std::int64_t dieGroup() { return (rowLength(item::URZ) > 0 ? rowLength(item::URZ) : 2) + 1; }

[[noreturn]] void springMistake() {
  writeFmt(IOUT, "(/,A,/,A,/,A)",
           {"Program stopped due to a mistake in the spring",
            "  calculation.  Please report to MOXT by sending", "  a keyword file of this case."});
  stopOnError(kStopInvalidValue);
}

// Terms of spring die d (step 4).
void dieTerms(const SpringTermArrays& a, std::int32_t d, double cut) {
  View<double> BNDRY = a.BNDRY;
  const std::int64_t g = dieGroup();
  const std::int32_t st = SPRDAT.state(d);
  // A free or blocked die has the penalty as its stiffness, which forces its velocity to the
  // carrier's, or to zero without a carrier. A loaded die uses step length times spring stiffness,
  // the force gained per unit velocity: K = 200 and a step of 0.01 give KDT = 2.
  double F = SPRDAT.SPRFRC(3, d), KDT = SPRDAT.SPRPEN;
  if (st > 0) KDT = SSTU.DTSTEP(1) * SPRDAT.SPRFRC(1, d);
  // The factor is 1 / (2 pi): for this geometry type the equations are per radian, while spring
  // force and stiffness are for the full ring. contactForce applies the inverse factor.
  if (GETP.IGEOTP == 1) F *= 0.15915494309189535, KDT *= 0.15915494309189535;
  const std::int32_t c = nearestWord(BNDRY(dw::springCarrier, d));
  bool any = false;
  for (int k = 1; k <= 2; ++k) {
    const std::int32_t e = a.EQREF(g * (d - 1) + k);
    if (e == 0) continue;
    any = true;
    const std::int32_t diag = a.DIAGAD(e);
    if (diag == 0) springMistake();
    // In state 3 with KDT = 2 and cut = 1, damp is 100 * 2 = 200. It goes to the diagonal but not
    // to the right side, so in residual form it shrinks the velocity correction without shifting
    // the force balance.
    const double damp = SPRDAT.SPRMOV(d) == 0 ? kDamping[std::clamp(st, 0, 4)] * KDT * cut : 0.0;
    if (c > 0) a.RHS(e) += KDT * BNDRY(dw::velX - 1 + k, c);
    if (st > 0) {
      a.RHS(e) -= F * BNDRY(dw::dirX - 1 + k, d);
      if (a.matrixSwitch == 0 && st >= 2) a.SKYMAT.diagonal(e) += damp;
    }
    // In residual form the unknown is a correction, so the force already produced by the current
    // velocity is taken off.
    if (a.residual == 1) a.RHS(e) -= KDT * a.UREF(g * (d - 1) + k);
    if (a.matrixSwitch == 0) a.SKYMAT.diagonal(e) += KDT;
  }
  // A die without any equation is not solved for, so it takes over its carrier's velocity, both in
  // UREF and in its own record.
  if (!any && c > 0)
    for (int k = 1; k <= 2; ++k)
      a.UREF(g * (d - 1) + k) = BNDRY(dw::velX - 1 + k, d) = BNDRY(dw::velX - 1 + k, c);
}

// The tie of die d to the die J it rests on (step 5).
void tieTerms(const SpringTermArrays& a, std::int32_t d, std::int32_t J) {
  const std::int64_t g = dieGroup();
  const double pen = SPRDAT.SPRPEN;
  for (int k = 1; k <= 2; ++k) {
    const std::int32_t eD = a.EQREF(g * (d - 1) + k), eJ = a.EQREF(g * (J - 1) + k);
    if (eD == 0) continue;
    const double vD = a.UREF(g * (d - 1) + k), vJ = a.UREF(g * (J - 1) + k);
    // The residual carries equal and opposite forces on D and J, proportional to their velocity
    // difference. Both components are tied, not just the axial one.
    if (a.residual == 1) {
      const double t = (vD - vJ) * pen;
      a.RHS(eD) -= t;
      if (eJ > 0) a.RHS(eJ) += t;
    } else {
      a.RHS(eD) += pen * vJ;
    }
    if (a.matrixSwitch == 1) continue;
    a.SKYMAT.diagonal(eD) += pen;
    // Together with the diagonal term of D this forms the symmetric block (+pen, -pen; -pen,
    // +pen). The smaller equation number goes first because one triangle is addressed. If J has no
    // equation, only the row of D is filled.
    if (eJ > 0) {
      a.SKYMAT.diagonal(eJ) += pen;
      a.SKYMAT.entry(std::min(eD, eJ), std::max(eD, eJ)) -= pen;
    }
  }
}

}  // namespace

void SPRITR(const SpringTermArrays& a) {
  View<double> BNDRY = a.BNDRY;
  // The new penalty stays in SPRDAT and so also scales the separation test in SPRSEP and the force
  // estimate in checkDie.
  if (SOLCTL.PENVAL() != 0.0) SPRDAT.SPRPEN = SOLCTL.PENVAL();
  double cut = 1.0;
  const std::int32_t nb = rowCount(BNDRY);
  const double ref = STEP.DTREF;
  if (a.residual == 1 && STPLP.NFLSEQ > 0 && SSTU.DTSTEP(1) < ref) {
    const double r = SSTU.DTSTEP(1) / ref;
    // The divisor is -ln 4, so cut counts how often the step was quartered: a ratio of 1/4 gives 1
    // and 1/16 gives 2. Damping grows with it.
    cut = std::log(r) / -1.3862943611198906;
    // At or below 2 percent of the reference step, dies that are not blocked restart from zero
    // velocity, and touched ones become blocked. This must precede dieTerms, which then holds them
    // with the penalty instead of the spring.
    if (r <= double(0.02f)) {
      const std::int64_t g = dieGroup();
      for (std::int32_t d = 1; d <= nb; ++d) {
        if (!springRow(BNDRY, d) || nearestWord(BNDRY(dw::kind, d)) >= 3) continue;
        if (SPRDAT.state(d) == spr::blocked || SPRDAT.SPRSTS(4, d) == spr::blocked) continue;
        a.UREF(g * (d - 1) + 1) = a.UREF(g * (d - 1) + 2) = 0.0;
        if (SPRDAT.SPRSTS(1, d) != 0) SPRDAT.state(d) = spr::blocked;
      }
    }
  }
  for (std::int32_t d = 1; d <= nb; ++d)
    if (springRow(BNDRY, d) && nearestWord(BNDRY(dw::kind, d)) < 3) {
      dieTerms(a, d, cut);
    }
  // Ties are added for any row with a partner in SPRCON, without a test of its movement type.
  for (std::int32_t d = 1; d <= nb; ++d)
    if (SPRDAT.SPRCON(d) < 0) tieTerms(a, d, -SPRDAT.SPRCON(d));
}

void springVelocities(View<double> BNDRY, View<double> UREF, View<std::int32_t> EQREF,
                      View<double> SOL) {
  const std::int64_t g = dieGroup();
  const std::int32_t nb = rowCount(BNDRY);
  for (std::int32_t d = 1; d <= nb; ++d) {
    if (!springRow(BNDRY, d)) continue;
    for (int k = 1; k <= 2; ++k) {
      const std::int32_t e = EQREF(g * (d - 1) + k);
      // Components without an equation keep their prescribed value.
      if (e > 0) UREF(g * (d - 1) + k) = SOL(e);
    }
  }
}

void SPRDMP(View<double> BNDRY, std::int32_t code, std::int32_t& state) {
  SPRDAT.DMPLVL = 0;
  const std::int32_t nb = rowCount(BNDRY);
  for (std::int32_t d = 1; d <= nb; ++d) {
    // Dies whose carrier moved at set-up get no damping in dieTerms, so their state is not raised
    // either.
    if (!springRow(BNDRY, d) || SPRDAT.SPRMOV(d) >= 1) continue;
    std::int32_t& st = SPRDAT.state(d);
    // Each call raises a die by at most one level, and code caps the level: code 1 stops at state
    // 2, code 2 at state 3, higher codes at state 4. Code 0 changes no state; a negative code
    // returns damped dies to plain loaded.
    if (code >= 1) {
      if (st == 1) {
        st = 2;
        if (code == 1) SPRDAT.DMPLVL = 1;
        writeFree(IOUT, {" Damping applied to spring Obj.", d});
      } else if (st == 2 && code > 1) {
        st = 3, SPRDAT.DMPLVL = 2;
        writeFree(IOUT, {" 2nd damping applied to spring Obj.", d});
      } else if (st == 3 && code > 2) {
        st = 4, SPRDAT.DMPLVL = 3;
        writeFree(IOUT, {" 3rd damping applied to spring Obj.", d});
      }
    } else if (code < 0 && st > 1) {
      st = 1;
    }
  }
  // A release also ends the count of retries of the step loop once it has run above 2.
  if (code < 0 && STPLP.NFLSEQ > 2) STPLP.NFLSEQ = 0;
  state = SPRDAT.DMPLVL;
}

namespace {

// Contact force of the deformable boundaries on die d in its spring frame (step 2a).
void contactForce(View<double> BNDRY, std::int32_t d, View<std::int32_t> NODCOD,
                  View<std::int32_t> BNDNOD, std::int32_t ndof) {
  const View<double> NODFRC = ritem(item::NODFRC);
  double F[2] = {0.0, 0.0};
  const std::int32_t nb = dieRows(BNDRY);
  for (std::int32_t Y = 1; Y <= nb; ++Y) {
    if (Y == d || nearestWord(BNDRY(dw::kind, Y)) != 3) continue;
    const std::int32_t first = nearestWord(BNDRY(dw::firstNode, Y));
    for (std::int32_t i = first; i <= first + nearestWord(BNDRY(dw::nodeCount, Y)) - 2; ++i) {
      const std::int64_t n = BNDNOD(i), base = std::int64_t(ndof) * (n - 1);
      // A node code of -d in either component marks contact with die d; other nodes are passed
      // over.
      if (NODCOD(base + 1) != -d && NODCOD(base + 2) != -d) continue;
      // The signs are reversed because the die feels the reaction to the nodal force.
      F[0] -= NODFRC(base + 1), F[1] -= NODFRC(base + 2);
    }
  }
  const double axis[2] = {BNDRY(dw::dirX, d), BNDRY(dw::dirY, d)}, zero[2] = {0.0, 0.0};
  double frame[2];
  ROTPTS(F, frame, zero, axis, 1, 1);
  const double ring = GETP.IGEOTP == 1 ? 2.0 * 3.141592653589793 : 1.0;
  SPRDAT.FCONT(1, d) = frame[0] * ring, SPRDAT.FCONT(2, d) = frame[1] * ring;
}

void leftMaximum(std::int32_t d) {
  // Beyond two counted events the state stays blocked, which checkDie then reports as no change.
  if (SPRDAT.SPRSTS(5, d) < 2) {
    writeFmt(IOUT, "(/,' SPRING-LOADED OBJECT',I5,' HAS LEFT ITS MAX DISPLACEMENT POSITION.')",
             {d});
    SPRDAT.state(d) = spr::loaded;
    ++SPRDAT.SPRSTS(5, d);
  } else {
    writeFmt(IOUT,
             "(/,' REPEATEDLY REACHING AND LEAVING MAX DISPLACEMENT',' OF OBJECT ',I5,'.  "
             "SEPARATION IS BLOCKED.')",
             {d});
  }
}

// Checks d to f of die d; returns true when the state changed, reversed when it turned
// its loading direction.
bool checkDie(View<double> BNDRY, std::int32_t d, double va, bool& reversed) {
  std::int32_t& st = SPRDAT.state(d);
  const double x = BNDRY(dw::compression, d), xm = BNDRY(dw::maxCompression, d);
  const double P0 = BNDRY(dw::springPreload, d), dt = SSTU.DTSTEP(1);
  // PF estimates the spring force. For a loaded die it is the force at mid-step: 50 plus 1 * 0.1 *
  // 200 * 0.5 gives 60. A held die has no spring term in the equations, so the penalty reaction
  // stands in for it.
  const double PF =
      st < 1 ? va * SPRDAT.SPRPEN : va * dt * SPRDAT.SPRFRC(1, d) * 0.5 + SPRDAT.SPRFRC(3, d);
  if (x >= xm || st == spr::blocked) {
    if (st != spr::blocked) return false;
    // Blocked short of the maximum, for example at the origin: the die is released once the
    // estimate reaches the preload, which becomes its starting force.
    if (x < xm - double(1e-5f)) {
      if (P0 > PF) return false;
      SPRDAT.SPRFRC(3, d) = P0, st = spr::loaded;
      return true;
    }
    // At the maximum the die may leave when it is drawn back or when the axial contact force falls
    // below the largest spring force.
    if (!(PF < 0.0 || std::fabs(SPRDAT.FCONT(2, d)) < SPRDAT.SPRFRC(2, d))) return false;
    leftMaximum(d);
    return st == spr::loaded;
  }
  if (PF < P0) {
    if (PF >= 0.0 || nearestWord(BNDRY(dw::springReversal, d)) == 0) {
      // A loaded die stays loaded while its compression at the end of the step would exceed 0.001:
      // 0.01 at va = -0.5 over 0.01 leaves 0.005. Otherwise it is held, as free at zero
      // compression and as blocked elsewhere.
      if (st < 1 || dt * va + x > double(0.001f)) return false;
      st = std::fabs(x) <= double(1e-10f) ? spr::free : spr::blocked;
      return true;
    }
    // SPRCHG is shared by all dies and counts SPRDIR calls with a reversal, so two dies turning in
    // one call count once.
    if (SPRDAT.SPRCHG >= 2) {
      writeFree(IOUT, {""});
      writeFree(IOUT, {" Info: Spring loading direction change"});
      writeFree(IOUT, {"       is suppressed for Obj.", d});
      return false;
    }
    SPRDAT.SPRFRC(3, d) = 0.0, st = spr::free;
    BNDRY(dw::dirX, d) = -BNDRY(dw::dirX, d), BNDRY(dw::dirY, d) = -BNDRY(dw::dirY, d);
    writeFree(IOUT, {""});
    writeFree(IOUT, {" Info: Spring loading direction changed"});
    writeFree(IOUT, {"       for Obj.", d});
    reversed = true;
    return true;
  }
  // Setting the state to loaded also drops damping levels 2 to 4, but only a die that was free
  // reports a change.
  const bool wasFree = st == spr::free;
  if (wasFree) SPRDAT.SPRFRC(3, d) = P0;
  st = spr::loaded;
  return wasFree;
}

}  // namespace

void SPRDIR(View<double> BNDRY, View<double> UREF, View<double> FREF, View<std::int32_t> NODCOD,
            View<std::int32_t> BNDNOD, std::int32_t& repeat, std::int32_t kind) {
  (void)FREF, (void)kind;  // the contact force is summed from the nodal forces
  repeat = 0;
  if (DIES.NSPRNG <= 0) return;
  SPRDAT.SPRDTO = SSTU.DTSTEP(1);
  const std::int64_t g = dieGroup();
  const std::int32_t ndof = static_cast<std::int32_t>(g - 1), nb = rowCount(BNDRY);
  bool reversed = false;
  for (std::int32_t d = 1; d <= nb; ++d) {
    const bool spring = springRow(BNDRY, d);
    // The snapshot must be taken before checkDie alters the state, since SPRSTA and SPRDTS rely on
    // it.
    if (spring) {
      SPRDAT.SPRFRC(5, d) = SPRDAT.SPRFRC(3, d);
      SPRDAT.SPRSTS(4, d) = SPRDAT.state(d);
    } else if (!(SPRDAT.SPRSTS(1, d) > 0 || SPRDAT.SPRSTS(2, d) != 0)) {
      continue;
    }
    if (SPRDAT.SPRSTS(1, d) != 0) contactForce(BNDRY, d, NODCOD, BNDNOD, ndof);
    double w[2] = {UREF(g * (d - 1) + 1), UREF(g * (d - 1) + 2)};
    const std::int32_t c = nearestWord(BNDRY(dw::springCarrier, d));
    // The carrier's velocity is removed so that va is the rate of compression, not the die's
    // absolute motion.
    if (c > 0) w[0] -= UREF(g * (c - 1) + 1), w[1] -= UREF(g * (c - 1) + 2);
    const double va = BNDRY(dw::dirX, d) * w[0] + BNDRY(dw::dirY, d) * w[1];
    if (checkDie(BNDRY, d, va, reversed)) repeat = 1;
  }
  if (reversed) ++SPRDAT.SPRCHG;
}

}  // namespace kal
