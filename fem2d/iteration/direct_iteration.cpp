// Direct iteration of the velocity field: every iteration assembles the whole system for
// the current velocities, solves it and takes the solution as the new velocity field.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "fem2d/boundary/boundary_terms.h"
#include "fem2d/common/blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/common/table_helpers.h"
#include "fem2d/common/timers.h"
#include "fem2d/contact/contact_terms.h"
#include "fem2d/dies/spring_terms.h"
#include "fem2d/element/elastic_stiffness.h"
#include "fem2d/element/object_table.h"
#include "fem2d/element/plastic_stiffness.h"
#include "fem2d/iteration/damping.h"
#include "fem2d/iteration/iteration_steps.h"
#include "fem2d/iteration/iterations.h"
#include "fem2d/iteration/norms.h"
#include "fem2d/material/blocks.h"
#include "fem2d/solver/skyline.h"
#include "lib2d/format.h"
#include "lib2d/units.h"

namespace kal {

namespace {

constexpr double f32(float v) { return static_cast<double>(v); }

// The arrays and settings of one pass of the direct iteration.
struct DirectPass : VelocitySystem {
  std::int32_t handover;
  double TOLVEL, TOLFRC;
  bool penAuto;
  View<double> W1, W2;

  DirectPass(StepArrays& a, std::int32_t ndof, std::int32_t h)
      : VelocitySystem(a, ndof), handover(h) {
    TOLVEL = SOLCTL.TOLVEL();
    TOLFRC = SOLCTL.TOLFRC() == 0.0 ? 1.0 : SOLCTL.TOLFRC();
    const View<double> RUNCTR = ritem(item::RUNCTR);
    penAuto = RUNCTR.extent() >= 11 && RUNCTR(11) < -0.5;
    W1 = View<double>(S.at(SOLLAY.W1), 1, NVTOT);
    W2 = View<double>(S.at(SOLLAY.W2), 1, NVTOT);
  }
};

// How a pass of the direct iteration ended.
enum class PassEnd {
  Finished,        // a convergence or hand-over test was met
  LimitReached,    // the iteration limit was exceeded
  Broken,          // the solution holds NaN or infinite values
  Hyperelastic,    // the hyperelastic element asked for a smaller time step
  DampingRestart,  // a singular matrix in damping mode: the pass starts again
};

// Clears the nodal forces, the count of non-positive flow stresses and the right-hand side
// with the matrix; assembles the elastic objects (stiffness x time increment) and the
// plastic objects; stores the rigid-state flag of the iteration.
void assembleObjects(DirectPass& p, PlasticStiffnessArgs& pa) {
  for (std::int64_t i = 1; i <= p.NVTOT; ++i) p.NODFRC(i) = 0.0;
  FLWSTA.NILLFS = 0;
  for (std::int64_t i = 1; i < SOLLAY.W1; ++i) p.S(i) = 0.0;

  // The per-element flag array of the elastic assembly, with the infinite elements marked.
  std::vector<std::int32_t> infinite(static_cast<std::size_t>(std::max(RSCE.NUMEL(), 1)), 0);
  View<std::int32_t> INFFLG(infinite.data(), 1, static_cast<std::int64_t>(infinite.size()));
  INFREO(p.A, INFFLG);
  TIMER(-6);
  STFELA(p.A, p.SKYMAT, p.R, INFFLG, 2, 0);
  TIMER(6);
  const double dt = SSTU.DTSTEP(1);
  p.SKYMAT.scale(dt);

  ITRW.ITKIND = 2;
  RIGFLG.current() = 1;
  TIMER(-5);
  STFPLA(pa);
  TIMER(5);
  storeRigidRing();
}

// The nodal forces gain SKYMAT x URZ (in equation order).
void addMatrixForces(DirectPass& p) {
  for (std::int64_t i = 1; i <= p.NVTOT; ++i) {
    p.W1(i) = 0.0;
    p.W2(i) = 0.0;
  }
  VSCAT(p.EQNNUM.data(), p.URZ.data(), p.W1.data(), p.NEQ, static_cast<std::int32_t>(p.NVTOT));
  p.SKYMAT.multiply(p.W1, p.W2, 2);
  VGATNG(p.W2.data(), p.EQNNUM.data(), p.NODFRC.data(), static_cast<std::int32_t>(p.NVTOT), 2);
}

// Spring damping of the spring-loaded dies, by the iteration number and the growth of the
// velocity norm.
void springDamping(DirectPass& p) {
  if (SPRW.SPRNUM <= 0) return;
  const double r = ITRW.VNPREV != 0.0 ? ITRW.VNLAST / ITRW.VNPREV : 0.0;
  const bool tight = p.TOLVEL <= f32(0.001f) || p.TOLFRC <= f32(0.01f);
  const std::int32_t it = ITRW.ITERNO;
  std::int32_t& s = ITRW.SPRSTA;
  if (it >= 60) {
    if (s == 1)
      SPRDMP(p.A.BNDRY, 2, s);
    else if (s == 2 && it > 300)
      SPRDMP(p.A.BNDRY, 3, s);
  } else if (s == 0) {
    const bool go =
        tight ? (it >= 24 || (it >= 20 && r > 10.0)) : (it >= 21 || (it >= 10 && r > 10.0));
    if (go) SPRDMP(p.A.BNDRY, 1, s);
  }
}

// The automatic interface penalty number, proposed from the matrix at the first iteration.
void automaticPenalty(DirectPass& p) {
  if (!p.penAuto || ITRW.ITERNO != 1) return;
  double pen = 0.0;
  PENNUM(p.SKYMAT, p.EQNNUM, p.NODCOD, p.NDOF, p.NUMNP, pen);
  SOLCTL.PENVAL() = (pen > 1.0 && pen <= 1e19) ? pen : 1.0e12;
  writeFmt(IOUT, "(/' INFO: NEW INTERFACE PENALTY NUMBER IS ',E15.5)", {SOLCTL.PENVAL()});
}

// Boundary, contact, spring, gas, rotation and damping terms of the system.
void addBoundaryTerms(DirectPass& p) {
  ROTCON(p.A, p.SKYMAT, p.R, 2);
  TIMER(-7);
  IFCSTF(p.A, p.SKYMAT, p.R, 2, 0);
  TIMER(7);
  BCPRES(p.A, p.SKYMAT, p.R, 2);
  BCFORC(ritem(item::NODPRF), ritem(item::NODPF2), p.R, p.NODCOD, p.EQNNUM, p.NVTOT);
  if (SPRW.SPRNUM > 0) {
    SpringTermArrays st;
    st.BNDRY = p.A.BNDRY, st.UREF = p.dieSlots(p.URZ), st.EQREF = p.dieSlots(p.EQNNUM);
    st.DIAGAD = p.SKYDIA, st.RHS = p.R, st.SKYMAT = p.SKYMAT;
    SPRITR(st);
  }
  GASLOD(p.A, p.SKYMAT, p.R, 2);
  BCROTN(p.A, p.SKYMAT, p.R, 2, 0);
  ITRDMP(p.SKYMAT, p.R, p.EQNNUM, static_cast<std::int32_t>(p.nmesh), ITRW.ITERNO);
}

// The convergence and hand-over tests of an iteration whose solution was taken.
bool iterationFinished(const DirectPass& p, double verr, double ferr) {
  const std::int32_t h = p.handover;
  if ((h == 1 && verr < f32(0.1f)) || (h == 2 && verr < f32(0.05f)) ||
      (h == 3 && verr < f32(0.005f)))
    return true;
  const bool later = ITRW.NCNTUP > 1 && ITRW.ITERNO != 1;
  if (verr < p.TOLVEL && ferr < p.TOLFRC && later) return true;
  if (ITRW.ELONLY == 1 && ITRW.DUMAX < f32(0.001f) && ferr < p.TOLFRC && later) return true;
  return rigidTwice();
}

// One pass: the heading, then iterations until a test is met, the limit is exceeded, the
// hyperelastic element stops it or a damping restart is asked for.
PassEnd runPass(DirectPass& p) {
  writeFmt(IOUT,
           "(/,' DIRECT METHOD ',//,' ITERATION     VELOCITY      RELATIVE VELOCITY    ',"
           "'RELATIVE FORCE'/, '  NUMBER         NORM           ERROR NORM         ',"
           "' ERROR NORM',/)");
  ITRW.NCNTUP = 0;
  ITRW.ITERNO = 1;
  ITRW.VNPREV = 0.0;
  ITRW.VNLAST = 0.0;
  if (SOLD.MAXITR < 1) return PassEnd::LimitReached;

  PlasticStiffnessArgs pa = plasticStiffnessArgs(p.A, p.R, p.SKYMAT, p.NDOF);
  pa.ITFORM = 2;
  pa.IRESON = 0;
  for (;;) {
    assembleObjects(p, pa);
    addMatrixForces(p);
    springDamping(p);
    automaticPenalty(p);
    if (STPLP.IHYPSZ == 1) return PassEnd::Hyperelastic;
    addBoundaryTerms(p);
    solveVelocitySystem(p.A, p.SKYMAT, p.R);
    if (DMPCTL.PIVFLG == 1) {
      DMPCTL.PIVFLG = 2;
      return PassEnd::DampingRestart;
    }

    // Norms, the table row and, once the forces settle, the contact update.
    double vnorm = 0.0, verr = 0.0, ferr = 0.0;
    VELNRM(p.URZ, p.R, p.EQNNUM, vnorm, verr, p.NVTOT, 2);
    RESNRM(p.PREVF, p.NODFRC, p.R, p.EQNNUM, ferr, p.NVTOT, 2);
    writeFmt(IOUT, "(I5,E20.10,2E20.10)", {ITRW.ITERNO, vnorm, verr, ferr});
    if (brokenSolution(vnorm, verr, ferr)) return PassEnd::Broken;
    ITRW.VERR = verr;
    ITRW.FERR = ferr;
    if (ferr <= f32(0.1f)) {
      IFCSTF(p.A, p.SKYMAT, p.R, 2, 1);
      ITRW.NCNTUP += 1;
      GASSEG(p.A);
    }

    // The solution becomes the velocity field.
    SOLD.ISTRTO = 0;
    VELUPD(p.R, p.EQNNUM, p.NODCOD, p.URZ, ritem(item::NODANG), iitem(item::NODTBL),
           static_cast<std::int32_t>(p.nmesh), 2);
    if (SPRW.SPRNUM > 0) springVelocities(p.A.BNDRY, p.dieSlots(p.URZ), p.dieSlots(p.EQNNUM), p.R);
    if (iterationFinished(p, verr, ferr)) return PassEnd::Finished;

    for (std::int64_t i = 1; i <= p.NVTOT; ++i) p.PREVF(i) = p.NODFRC(i);
    ITRW.VNPREV = ITRW.VNLAST;
    ITRW.VNLAST = vnorm;
    ITRW.ITERNO += 1;
    if (ITRW.ITERNO > SOLD.MAXITR) return PassEnd::LimitReached;
  }
}

}  // namespace

void DIRITR(StepArrays& A, std::int32_t& result, std::int32_t handover, std::int32_t NDOF) {
  int dampingRestarts = 0;
  for (;;) {
    DirectPass p(A, NDOF, handover);
    const PassEnd end = runPass(p);
    if (end == PassEnd::DampingRestart) {
      if (++dampingRestarts > 5) dampingRestartLimit();
      continue;
    }
    if (end == PassEnd::LimitReached) {
      DMPDAT.IDMPLV += 1;
      result = 2;
    } else if (end == PassEnd::Broken) {
      result = 2;
    } else if (end == PassEnd::Finished) {
      if (handover != 0) {
        result = 2;
      } else if (SPRW.SPRNUM > 0 && ITRW.SPRSTA == 0 && springRepeat(p, 1)) {
        continue;
      } else {
        DMPCTL.PIVFLG = 0;
        result = 1;
      }
    }
    break;
  }
  leaveIterationCount();
}

}  // namespace kal
