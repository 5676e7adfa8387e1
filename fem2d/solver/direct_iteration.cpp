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
#include "fem2d/driver/damping.h"
#include "fem2d/driver/step_utils.h"
#include "fem2d/element/elastic_stiffness.h"
#include "fem2d/element/object_table.h"
#include "fem2d/element/plastic_stiffness.h"
#include "fem2d/material/blocks.h"
#include "fem2d/solver/iteration_steps.h"
#include "fem2d/solver/iterations.h"
#include "fem2d/solver/norms.h"
#include "fem2d/solver/skyline.h"
#include "lib2d/format.h"
#include "lib2d/units.h"

namespace kal {

namespace {

// Widens a single-precision limit unchanged, so a test against 0.1f uses that rounded value and
// not the double 0.1.
constexpr double f32(float v) { return static_cast<double>(v); }

// Per-element flag array of the elastic assembly (kept between calls, cleared per use).
std::vector<std::int32_t> infiniteFlags;

}  // namespace

// Sets result to 1 on convergence with handover 0, and to 2 when a handover is due or MAXITR is
// used up. The return for a too large hyperelastic step leaves result as the caller passed it. R
// holds the right-hand side until the solve and the new velocities after it.
void DIRITR(StepArrays& A, std::int32_t& result, std::int32_t handover, std::int32_t NDOF) {
  const std::int32_t NUMNP = RSCE.NUMNP();
  const std::int32_t NUMBDY = RSCE.NUMBDY();
  // Mesh slots come first, then NDOF + 1 slots per boundary object: NDOF = 2, 100 nodes and 3
  // objects give 200 + 9 = 209, with the reference slots from nmesh + 1 = 201.
  const std::int64_t NVTOT =
      static_cast<std::int64_t>(NDOF) * NUMNP + static_cast<std::int64_t>(NDOF + 1) * NUMBDY;
  const std::int64_t nmesh = static_cast<std::int64_t>(NDOF) * NUMNP;
  const std::int32_t NEQ = CNEQ.NEQ();
  // Declared before the label so that a restart does not reset it.
  int restarts = 0;

restart:
  // 1. Heading, tolerances, counters.
  writeFmt(IOUT,
           "(/,' DIRECT METHOD ',//,' ITERATION     VELOCITY      RELATIVE VELOCITY    ',"
           "'RELATIVE FORCE'/, '  NUMBER         NORM           ERROR NORM         ',"
           "' ERROR NORM',/)");
  const double TOLVEL = SOLCTL.TOLVEL();
  // A force tolerance of 0 is read as 1.0.
  const double TOLFRC = SOLCTL.TOLFRC() == 0.0 ? 1.0 : SOLCTL.TOLFRC();
  View<double> RUNCTR = ritem(item::RUNCTR);
  const bool penAuto = RUNCTR.extent() >= 11 && RUNCTR(11) < -0.5;
  ITRW.NCNTUP = 0;
  ITRW.ITERNO = 1;
  ITRW.VNPREV = 0.0;
  ITRW.VNLAST = 0.0;

  View<double> S = A.SOLWRK;
  View<double> R(S.at(SOLLAY.R), 1, NVTOT);
  View<double> SKYMAT(S.at(SOLLAY.SKYMAT), 1, CNEQ.PRFLEN());
  View<double> W1(S.at(SOLLAY.W1), 1, NVTOT), W2(S.at(SOLLAY.W2), 1, NVTOT);
  View<double> URZ = ritem(item::URZ), NODFRC = ritem(item::NODFRC);
  View<double> PREVF = ritem(item::FRCPRV);
  View<std::int32_t> EQNNUM = iitem(item::EQNNUM), SKYDIA = iitem(item::SKYDIA),
                     NODCOD = iitem(item::NODCOD);

  if (SOLD.MAXITR < 1) {
    // 14. Limit exceeded.
    DMPDAT.IDMPLV += 1;
    result = 2;
    return;
  }

  PlasticStiffnessArgs pa = plasticStiffnessArgs(A, R, SKYMAT, NDOF);
  pa.ITFORM = 2;
  pa.IRESON = 0;

  for (;;) {
    // 2. Clear forces, the illegal flow-stress count, R and SKYMAT.
    for (std::int64_t i = 1; i <= NVTOT; ++i) NODFRC(i) = 0.0;
    FLWSTA.NILLFS = 0;
    // One loop clears both because R and SKYMAT lie in SOLWRK before W1; a changed layout must
    // keep that order.
    for (std::int64_t i = 1; i < SOLLAY.W1; ++i) S(i) = 0.0;

    // 3. Elastic objects (stiffness x time increment).
    infiniteFlags.assign(static_cast<std::size_t>(std::max(RSCE.NUMEL(), 1)), 0);
    // The view is made after the assignment, which may move the vector's storage.
    View<std::int32_t> INFFLG(infiniteFlags.data(), 1,
                              static_cast<std::int64_t>(infiniteFlags.size()));
    INFREO(A, INFFLG);
    TIMER(-6);
    STFELA(A, SKYMAT, R, INFFLG, 2, 0);
    TIMER(6);
    const double dt = SSTU.DTSTEP(1);
    // This scales the whole matrix, so it has to run while SKYMAT holds the elastic part alone,
    // before the plastic stiffness is added.
    for (std::int64_t i = 1; i <= SKYMAT.extent(); ++i) SKYMAT(i) *= dt;

    // 4. Plastic objects.
    ITRW.ITKIND = 2;
    RIGFLG.current() = 1;
    TIMER(-5);
    STFPLA(pa);
    TIMER(5);
    storeRigidRing();

    // 5. Nodal forces gain SKYMAT x URZ.
    for (std::int64_t i = 1; i <= NVTOT; ++i) {
      W1(i) = 0.0;
      W2(i) = 0.0;
    }
    VSCAT(EQNNUM.data(), URZ.data(), W1.data(), NEQ, static_cast<std::int32_t>(NVTOT));
    // Mode 2 subtracts the product, so W2 becomes minus SKYMAT x W1. The step comes before the
    // boundary and contact terms enter SKYMAT, which keeps their stiffness out of this product.
    SKYMVP(SKYMAT, W1, W2, SKYDIA, NEQ, 2);
    VGATNG(W2.data(), EQNNUM.data(), NODFRC.data(), static_cast<std::int32_t>(NVTOT), 2);

    // 6. Spring damping.
    if (SPRW.SPRNUM > 0) {
      // Growth of the velocity norm between the two preceding iterations; 2.0 followed by 30.0
      // gives 15. It is 0 in iterations 1 and 2, when VNPREV is not yet filled.
      const double r = ITRW.VNPREV != 0.0 ? ITRW.VNLAST / ITRW.VNPREV : 0.0;
      const bool tight = TOLVEL <= f32(0.001f) || TOLFRC <= f32(0.01f);
      const std::int32_t it = ITRW.ITERNO;
      std::int32_t& s = ITRW.SPRSTA;
      if (it >= 60) {
        if (s == 1)
          SPRDMP(A.BNDRY, 2, s);
        else if (s == 2 && it > 300)
          SPRDMP(A.BNDRY, 3, s);
      } else if (s == 0) {
        // Damping begins at iteration 21, or from 10 once the norm has grown more than tenfold;
        // tight tolerances wait until 24 and 20.
        const bool go =
            tight ? (it >= 24 || (it >= 20 && r > 10.0)) : (it >= 21 || (it >= 10 && r > 10.0));
        if (go) SPRDMP(A.BNDRY, 1, s);
      }
    }

    // 7. Automatic penalty.
    if (penAuto && ITRW.ITERNO == 1) {
      double p = 0.0;
      PENNUM(SKYMAT, SKYDIA, EQNNUM, NODCOD, NDOF, NUMNP, p);
      // A value outside (1, 1e19], or one that is no number, gives 1.0e12. SKYMAT holds only the
      // elastic and plastic stiffness at this point.
      SOLCTL.PENVAL() = (p > 1.0 && p <= 1e19) ? p : 1.0e12;
      writeFmt(IOUT, "(/' INFO: NEW INTERFACE PENALTY NUMBER IS ',E15.5)", {SOLCTL.PENVAL()});
    }

    // 8. Hyperelastic time step too large.
    if (STPLP.IHYPSZ == 1) return;

    // 9. Boundary and contact terms.
    ROTCON(A, SKYMAT, R, 2);
    TIMER(-7);
    IFCSTF(A, SKYMAT, R, 2, 0);
    TIMER(7);
    BCPRES(A, SKYMAT, R, 2);
    BCFORC(ritem(item::NODPRF), ritem(item::NODPF2), R, NODCOD, EQNNUM, NVTOT);
    if (SPRW.SPRNUM > 0) {
      View<double> UREF(URZ.at(nmesh + 1), 1, NVTOT - nmesh);
      View<std::int32_t> EQREF(EQNNUM.at(nmesh + 1), 1, NVTOT - nmesh);
      SPRITR(A.BNDRY, UREF, EQREF, SKYDIA, R, SKYMAT, 2);
    }
    GASLOD(A, SKYMAT, R, 2);
    BCROTN(A, SKYMAT, R, 2, 0);
    ITRDMP(SKYMAT, R, SKYDIA, EQNNUM, static_cast<std::int32_t>(nmesh), ITRW.ITERNO);

    // 10. Solve.
    solveVelocitySystem(SKYMAT, R, SKYDIA, NEQ);

    // 11. Damping restart.
    if (DMPCTL.PIVFLG == 1) {
      // The solution of this iteration is dropped: URZ has not been updated yet, so the restart
      // assembles from the velocities it started with. Five restarts are allowed, the sixth
      // request ends in dampingRestartLimit.
      DMPCTL.PIVFLG = 2;
      ++restarts;
      if (restarts > 5) dampingRestartLimit();
      goto restart;
    }

    // 12. Norms and table.
    double vnorm = 0.0, verr = 0.0, ferr = 0.0;
    // The norms compare the solution in R with the old field in URZ, so they must be taken before
    // VELUPD.
    VELNRM(URZ, R, EQNNUM, vnorm, verr, NVTOT, 2);
    RESNRM(PREVF, NODFRC, R, EQNNUM, ferr, NVTOT, 2);
    writeFmt(IOUT, "(I5,E20.10,2E20.10)", {ITRW.ITERNO, vnorm, verr, ferr});
    ITRW.VERR = verr;
    ITRW.FERR = ferr;
    if (ferr <= f32(0.1f)) {
      IFCSTF(A, SKYMAT, R, 2, 1);
      // Convergence asks for a count above 1, hence at least two iterations with a force error up
      // to 0.1. They need not be consecutive, since only a restart clears the count here.
      ITRW.NCNTUP += 1;
      GASSEG(A);
    }

    // 13. Take the solution; tests.
    SOLD.ISTRTO = 0;
    VELUPD(R, EQNNUM, NODCOD, URZ, ritem(item::NODOVR), iitem(item::NODTBL),
           static_cast<std::int32_t>(nmesh), 2);
    bool finished = false;
    // A handover looks at the velocity error alone, with a limit that tightens from 0.1 over 0.05
    // to 0.005 for values 1, 2 and 3.
    if ((handover == 1 && verr < f32(0.1f)) || (handover == 2 && verr < f32(0.05f)) ||
        (handover == 3 && verr < f32(0.005f))) {
      finished = true;
    } else if (verr < TOLVEL && ferr < TOLFRC && ITRW.NCNTUP > 1 && ITRW.ITERNO != 1) {
      finished = true;
    } else if (ITRW.ELONLY == 1 && ITRW.DUMAX < f32(0.001f) && ferr < TOLFRC && ITRW.NCNTUP > 1 &&
               ITRW.ITERNO != 1) {
      finished = true;
    } else if (rigidTwice()) {
      finished = true;
    }

    if (finished) {
      // 15.
      if (handover != 0) {
        // The same code as for an exhausted limit, but IDMPLV is not raised here.
        result = 2;
        return;
      }
      // SPRDIR is asked only while SPRSTA is still 0, and sees just the reference slots behind the
      // mesh slots.
      if (SPRW.SPRNUM > 0 && ITRW.SPRSTA == 0) {
        std::int32_t repeat = 0;
        View<double> UREF(URZ.at(nmesh + 1), 1, NVTOT - nmesh);
        View<double> FREF(NODFRC.at(nmesh + 1), 1, NVTOT - nmesh);
        SPRDIR(A.BNDRY, UREF, FREF, NODCOD, iitem(item::BNDNOD), repeat, 1);
        if (repeat == 1) {
          writeLine(IOUT, "");
          writeLine(IOUT, "Info: Simulation repeats to enable the spring.");
          writeLine(IOUT, "");
          goto restart;
        }
      }
      DMPCTL.PIVFLG = 0;
      result = 1;
      return;
    }
    // The forces are kept for the next RESNRM because NODFRC is cleared at the top of the loop.
    for (std::int64_t i = 1; i <= NVTOT; ++i) PREVF(i) = NODFRC(i);
    // VNPREV takes the old value before VNLAST is overwritten.
    ITRW.VNPREV = ITRW.VNLAST;
    ITRW.VNLAST = vnorm;
    ITRW.ITERNO += 1;
    if (ITRW.ITERNO > SOLD.MAXITR) break;
  }
  // 14. Limit exceeded.
  DMPDAT.IDMPLV += 1;
  result = 2;
}

}  // namespace kal
