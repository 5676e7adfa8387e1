// Newton-Raphson iteration of the velocity field with its direct start, line search and
// restarts, or the BFGS iteration in its place.
#include "fem2d/solver/newton.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "fem2d/boundary/boundary_terms.h"
#include "fem2d/common/blocks.h"
#include "fem2d/common/die_blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/common/timers.h"
#include "fem2d/contact/contact_terms.h"
#include "fem2d/dies/spring_terms.h"
#include "fem2d/driver/damping.h"
#include "fem2d/driver/step_setup.h"
#include "fem2d/driver/step_utils.h"
#include "fem2d/element/object_table.h"
#include "fem2d/material/blocks.h"
#include "fem2d/solver/assembly.h"
#include "fem2d/solver/bfgs.h"
#include "fem2d/solver/iteration_steps.h"
#include "fem2d/solver/iterations.h"
#include "fem2d/solver/line_search.h"
#include "fem2d/solver/norms.h"
#include "fem2d/solver/object_kind.h"
#include "fem2d/solver/skyline.h"
#include "lib2d/format.h"
#include "lib2d/units.h"

namespace kal {

namespace {

// These constants keep single-precision values widened to double: 0.99f becomes about
// 0.9900000095, so a coefficient of exactly 0.99 in double does not count as a full step. Writing
// them as plain double literals would shift the comparisons.
constexpr double kAcceptRatio = double(0.34f);   // residual ratio accepted without search
constexpr double kFullStep = double(0.99f);      // coefficient that counts as a full step
constexpr double kContactUpdate = double(0.1f);  // force error allowing a contact update

void noConvergence() { writeFmt(IOUT, "3050(' SOLUTION DOES NOT CONVERGE !!')"); }

// The velocity problem of the engine as the BFGS iteration sees it: trial velocities are
// written into URZ for one assembly and URZ is restored afterwards.
class EngineBfgsSystem final : public BfgsSystem, public BfgsFirstNorms {
 public:
  // R_ and SKYMAT_ are views into the shared work array, not copies, so another assembly into that
  // array replaces what they show.
  EngineBfgsSystem(StepArrays& A, std::int32_t NDOF, std::int64_t NVTOT)
      : A_(A), NDOF_(NDOF), NVTOT_(NVTOT), saved_(static_cast<std::size_t>(NVTOT), 0.0) {
    View<double> S = A.SOLWRK;
    R_ = View<double>(S.at(SOLLAY.R), 1, NVTOT);
    SKYMAT_ = View<double>(S.at(SOLLAY.SKYMAT), 1, CNEQ.PRFLEN());
    URZ_ = ritem(item::URZ);
    EQNNUM_ = iitem(item::EQNNUM);
  }
  // The matrix flag is inverted on the way to ITRASM: true passes 0, as CNRITR does before it
  // solves with SKYMAT. The result is copied out of R_ because the next assembly reuses that
  // storage.
  void residual(View<double> u, View<double> r, bool matrix) override {
    enter(u);
    ITRASM(A_, R_, SKYMAT_, 1, matrix ? 0 : 1, NDOF_);
    for (std::int64_t e = 1; e <= r.extent(); ++e) r(e) = R_(e);
    leave();
  }
  void contactUpdate(View<double> u) override {
    enter(u);
    IFCSTF(A_, SKYMAT_, R_, 1, 1);
    leave();
  }
  // Solves in place: v enters as right-hand side and leaves as solution. Only modeWord 3 selects
  // SKYSOL mode 2; other values give mode 0.
  void solve(View<double> v, std::int32_t modeWord) override {
    ITRW.NSOLVE += 1;
    SKYSOL(SKYMAT_, v, iitem(item::SKYDIA), CNEQ.NEQ(), modeWord == 3 ? 2 : 0);
  }
  double forceError(View<double> r) override {
    double ferr = 0.0;
    RESNRM(ritem(item::FRCPRV), ritem(item::NODFRC), r, EQNNUM_, ferr, NVTOT_, 1);
    return ferr;
  }
  // Outside enter and leave, URZ_ holds the base velocities, so the norms relate the solution to
  // those and not to a trial point.
  void norms(View<double> solution, double& vnorm, double& verr) override {
    VELNRM(URZ_, solution, EQNNUM_, vnorm, verr, NVTOT_, 1);
  }

 private:
  // Puts the trial point into URZ after saving it whole. There is one save buffer, so calls must
  // not nest, and each needs its leave() before URZ is used as the base point again.
  void enter(View<double> u) {
    for (std::int64_t i = 1; i <= NVTOT_; ++i) saved_[static_cast<std::size_t>(i - 1)] = URZ_(i);
    VELEQN(URZ_, u, EQNNUM_, NVTOT_, 2);
  }
  void leave() {
    for (std::int64_t i = 1; i <= NVTOT_; ++i) URZ_(i) = saved_[static_cast<std::size_t>(i - 1)];
  }
  StepArrays& A_;
  std::int32_t NDOF_;
  std::int64_t NVTOT_;
  std::vector<double> saved_;  // URZ while a trial point is evaluated
  View<double> R_, SKYMAT_, URZ_;
  View<std::int32_t> EQNNUM_;
};

}  // namespace

// Mode 2 gives objects of type 3 or 4 a temporary type for the direct start and remembers the real
// one; mode 1 puts it back. A nonzero result from mode 2 means nothing was swapped, and CNRITR
// then skips the direct start unless its own flags force it.
void OBJSWP(View<std::int32_t> OBJTBL, std::int32_t mode, View<double> OBJREC, std::int32_t ISTEPR,
            std::int32_t& result, std::int32_t restarts, std::int32_t NFAIL) {
  result = 0;
  const std::int32_t nobj = RSCE.NUMOBJ();
  if (mode == 2) {
    for (std::int32_t j = 1; j <= nobj; ++j) {
      // This scan runs to its end before any type changes, so the early return leaves the table as
      // it was.
      if (objWord(OBJTBL, j, kObjType) > 2 && OBJREC(67, j) == 2.0) {
        result = (ISTEPR >= 2 && restarts == 0 && NFAIL == 0) ? 2 : 1;
        return;
      }
    }
    for (std::int32_t j = 1; j <= nobj; ++j) {
      const std::int32_t type = objWord(OBJTBL, j, kObjType);
      if (type == 1 || type == 2) {
        // Zero marks the object as not swapped, so mode 1 passes over it.
        objWord(OBJTBL, j, kObjSavedType) = 0;
      } else if (type == 3 || type == 4) {
        objWord(OBJTBL, j, kObjSavedType) = type;
        const auto n = static_cast<std::int32_t>(std::lround(OBJREC(67, j)));
        // The rounded record value n gives type n + 1, and anything above 2 falls back to 1: 0
        // gives 1, 1 gives 2, and 3 gives 1.
        objWord(OBJTBL, j, kObjType) = n + 1 > 2 ? 1 : n + 1;
      }
    }
  } else if (mode == 1) {
    for (std::int32_t j = 1; j <= nobj; ++j) {
      if (objWord(OBJTBL, j, kObjSavedType) > 0) {
        objWord(OBJTBL, j, kObjType) = objWord(OBJTBL, j, kObjSavedType);
        // Clearing the saved type makes a second restore do nothing.
        objWord(OBJTBL, j, kObjSavedType) = 0;
      }
    }
  }
}

// Only the mesh components are visited; the values behind them in URZ keep their state. Components
// with code 1 keep their velocity.
void NFXZRO(View<double> URZ, View<std::int32_t> NODCOD, std::int32_t numnp, std::int32_t NDOF) {
  const std::int64_t n = static_cast<std::int64_t>(numnp) * NDOF;
  for (std::int64_t i = 1; i <= n; ++i)
    if (NODCOD(i) != 1) URZ(i) = 0.0;
}

// Runs one BFGS pass from the present velocities. CNRITR takes result 1 as converged and any other
// value as a reason to restart.
void BFGSIT(StepArrays& A, std::int32_t& result, std::int32_t NDOF, std::int32_t epFlag,
            std::int32_t& contactUpdates) {
  const std::int64_t nmesh = static_cast<std::int64_t>(NDOF) * RSCE.NUMNP();
  // The vector holds NDOF values per mesh node, then NDOF + 1 per NUMBDY: with NDOF = 2, 100 nodes
  // and 3 of the latter, 200 + 9 = 209.
  const std::int64_t NVTOT = nmesh + static_cast<std::int64_t>(NDOF + 1) * RSCE.NUMBDY();
  const std::int32_t NEQ = CNEQ.NEQ();
  BfgsSettings set;
  set.BFGVAR = NRWD.BFGVAR;
  set.refactorLimit = 5;
  if (epFlag == 1) {
    // Integer division: MAXITR = 60 gives a limit of 6, while 9 gives 0 and falls back to 5.
    set.refactorLimit = SOLD.MAXITR / 10;
    if (set.refactorLimit < 1) set.refactorLimit = 5;
  }
  set.TOLVEL = SOLCTL.TOLVEL();
  // A force tolerance of 0 stands for 1.0, here and in CNRITR.
  set.TOLFRC = SOLCTL.TOLFRC() == 0.0 ? 1.0 : SOLCTL.TOLFRC();

  BfgsPass p(NEQ);
  EngineBfgsSystem sys(A, NDOF, NVTOT);
  View<double> URZ = ritem(item::URZ);
  View<std::int32_t> EQNNUM = iitem(item::EQNNUM);
  VELEQN(URZ, p.base(), EQNNUM, NVTOT, 1);
  result = bfgsPass(p, sys, sys, set, contactUpdates);
  // Trial points were undone by leave(), so the correction is added once to the starting
  // velocities. Without convergence nothing is added. Components without a positive equation
  // number keep their value.
  if (result == 1) {
    for (std::int64_t i = 1; i <= NVTOT; ++i) {
      const std::int32_t e = EQNNUM(i);
      if (e > 0) URZ(i) += p.c[static_cast<std::size_t>(e - 1)];
    }
  }
}

// Solves for the velocities in nested loops: an attempt begins with an optional direct start, a
// pass runs BFGS or Newton-Raphson, and each Newton iteration assembles, searches if needed,
// solves and corrects. URZ carries over from one pass or attempt to the next, so a restart
// continues from the velocities reached unless the direct start or NFXZRO changes them. On return,
// result is 1 for convergence and 2 for failure.
void CNRITR(StepArrays& A, std::int32_t& result, std::int32_t NDOF, std::int32_t ISTEPR,
            std::int32_t NFAIL) {
  const std::int32_t NUMNP = RSCE.NUMNP();
  const std::int64_t nmesh = static_cast<std::int64_t>(NDOF) * NUMNP;
  const std::int64_t NVTOT = nmesh + static_cast<std::int64_t>(NDOF + 1) * RSCE.NUMBDY();
  const std::int32_t NEQ = CNEQ.NEQ();

  View<double> S = A.SOLWRK;
  View<double> R(S.at(SOLLAY.R), 1, NVTOT);
  View<double> SKYMAT(S.at(SOLLAY.SKYMAT), 1, CNEQ.PRFLEN());
  View<double> URZ = ritem(item::URZ), NODFRC = ritem(item::NODFRC), PREVF = ritem(item::FRCPRV),
               DLAST = ritem(item::DULAST), RSAVE = ritem(item::RHSSAV);
  View<std::int32_t> EQNNUM = iitem(item::EQNNUM), SKYDIA = iitem(item::SKYDIA),
                     NODCOD = iitem(item::NODCOD), OBJTBL = iitem(item::OBJTBL);
  View<double> OBJREC = ritem(item::OBJREC);

  // 1.-2. Entry.
  if (ARCL.ARCLN == 1) stopNotAvailable("The arc-length control of the velocity iteration");
  // ITRMTH 3 gives variant 1 and 4 gives variant 2; anything below 3 gives 0, the Newton-Raphson
  // branch.
  NRWD.BFGVAR = SOLD.ITRMTH >= 3 ? SOLD.ITRMTH - 2 : 0;
  RIGFLG.current() = 0;
  std::int32_t E = 0, kindValue = 0;
  OBJKND(OBJTBL, RSCE.NUMOBJ(), E, kindValue);
  std::int32_t h = SOLD.ISTRTO == 1 ? 2 : 1;
  std::int32_t restarts = 0, epRestarts = 0, convergedPasses = 0, dampRestarts = 0;
  double TOLFRC = 1.0;
  ResidualList RR;
  double ACOEF = 1.0;

  const auto evaluate = [&]() { return LSEVAL(A, R, SKYMAT, NDOF); };

  for (;;) {  // 3. Attempt.
    // 4. Direct start.
    if (LPSW.ISTRT0 == 1 || NRWD.LSTCNV == 0) {
      std::int32_t s = 0;
      OBJSWP(OBJTBL, 2, OBJREC, ISTEPR, s, restarts, NFAIL);
      // These two tests override the answer of OBJSWP: they force the direct start, with h = 3,
      // even where it returned nonzero.
      if (NFAIL > 0 && DITR.IFULDI == 1) {
        s = 0;
        h = 3;
      }
      if (DITR.IFULD2 == 1) {
        h = 3;
        s = 0;
      }
      if (s == 0 && ARCL.ARCLN == 0) {
        DIRITR(A, result, h, NDOF);
        // The real object types must be back before the iteration below assembles with them.
        OBJSWP(OBJTBL, 1, OBJREC, ISTEPR, s, restarts, NFAIL);
      }
    }

    // 5. Outcome of the start.
    NRWD.LSTCNV = 0;
    // Section 19 sets h to 0 for a last direct start when E is 0; if result is still 2 after it,
    // the call gives up. With E = 1 the fifth restart ends here instead.
    if ((h == 0 && result == 2) || epRestarts >= 5) {
      noConvergence();
      return;
    }
    // With E = 0 a converged direct start is already the answer. If the start was skipped, result
    // still has the value it had before, so what the caller passes in matters.
    if (result == 1 && E == 0) return;
    if (DITR.IFULDI == 1 && result == 1) return;

    // 6. Heading.
    SOLD.UNSYMF = 0;
    if (NRWD.BFGVAR == 0) {
      writeFmt(
          IOUT,
          "1040(/,' CONVENTIONAL NEWTON RAPHSON METHOD ',//,     ' ITERATION     VELOCITY      "
          "RELATIVE VELOCITY    ',     'RELATIVE FORCE'/,     '  NUMBER         NORM           "
          "ERROR "
          "NORM         ',     ' ERROR NORM',/)");
    } else {
      writeFmt(IOUT,
               "1041(/,' QUASI NEWTON METHOD (BFGS)',//,     ' ITERATION     VELOCITY      "
               "RELATIVE VELOCITY  "
               "  ',     'RELATIVE FORCE'/,     '  NUMBER         NORM           ERROR NORM        "
               " ',     ' "
               "ERROR NORM',/)");
    }
    // Counted per attempt, not per pass: section 18 relies on the count surviving a repeated pass.
    ITRW.NCNTUP = 0;
    TOLFRC = SOLCTL.TOLFRC() == 0.0 ? 1.0 : SOLCTL.TOLFRC();
    dampRestarts = 0;
    convergedPasses = 0;

    bool lineSearchFailure = false;
    bool restartAttempt = false;
    bool repeatAttempt = false;
    bool endCall = false;
    while (!restartAttempt && !repeatAttempt && !endCall) {  // 7. Pass.
      // A new pass has no previous correction, so none may be left over for the line search to
      // follow.
      for (std::int64_t i = 1; i <= NVTOT; ++i) {
        DLAST(i) = 0.0;
        RSAVE(i) = 0.0;
      }
      bool converged = false;
      if (NRWD.BFGVAR != 0) {
        std::int32_t r = 2;
        BFGSIT(A, r, NDOF, E, ITRW.NCNTUP);
        if (r == 1) {
          converged = true;
        } else {
          restartAttempt = true;
          break;
        }
      } else {
        ITRW.ITERNO = 1;
        ACOEF = 1.0;
        std::int32_t assemblies = 0;
        const std::int32_t limit = SOLD.MAXITR;
        if (limit < 1) {
          result = 2;
          return;
        }
        bool damped = false;
        for (;;) {  // Newton-Raphson iteration.
          // 8. Flow-stress count and spring damping.
          FLWSTA.NILLFS = 0;
          if (SPRW.SPRNUM > 0) {
            // The state is passed by reference and selects the call: from state 0 only iterations
            // 26 to 59 lead to mode 1, state 1 leads to mode 2, and state 2 leads to mode 3 only
            // after iteration 300.
            std::int32_t& st = ITRW.SPRSTA;
            if (st == 0 && ITRW.ITERNO > 25 && ITRW.ITERNO < 60)
              SPRDMP(A.BNDRY, 1, st);
            else if (st == 1)
              SPRDMP(A.BNDRY, 2, st);
            else if (st == 2 && ITRW.ITERNO > 300)
              SPRDMP(A.BNDRY, 3, st);
          }
          // 9. Diagnostic scan.
          if (ITRW.ITERNO >= 2 && DBGW.IDEBUG == 2) LSRNGE(URZ, DLAST, NVTOT, 1.0, evaluate);

          // 10.-11. Assembly and acceptance of the point.
          for (;;) {
            ++assemblies;
            ITRASM(A, R, SKYMAT, 1, 0, NDOF);
            double sum = 0.0;
            for (std::int64_t i = 1; i <= NVTOT; ++i) {
              // The sum runs over components, not equations, so an equation shared by several
              // components counts once for each of them.
              const std::int32_t e = EQNNUM(i);
              if (e > 0) sum += R(e) * R(e);
            }
            RR(2) = std::sqrt(sum);
            // The line search gets an evaluator that works on R, so the residual belonging to this
            // point is kept aside.
            for (std::int64_t e = 1; e <= NEQ; ++e) RSAVE(e) = R(e);
            // The first assembly of a pass has no earlier residual to compare with; its norm
            // becomes the reference.
            if (assemblies == 1) {
              RR(1) = RR(2);
              break;
            }
            // Both conditions must hold to go on without a search. With RR(1) = 10 and a full
            // step, RR(2) = 3 is accepted and becomes the new reference, while 4 is not below 3.4
            // and goes to LINSRC.
            if (RR(2) < kAcceptRatio * RR(1) && ACOEF >= kFullStep) {
              if (DBGW.IDEBUG == 10)
                writeFmt(IOUT, "1240(3X,'ACOEF,RR(1),RR(2)  = ',F7.5,2E15.8)",
                         {ACOEF, RR(1), RR(2)});
              RR(1) = RR(2);
              break;
            }
            std::int32_t status = 1;
            // LINSRC may change ACOEF, which then scales the next correction. Status -1 abandons
            // the attempt, 0 asks for a fresh assembly at the present point, and any other value
            // goes on to the solve.
            LINSRC(URZ, DLAST, RR, ACOEF, NVTOT, status, DBGW.IDEBUG, evaluate);
            if (status == -1) {
              lineSearchFailure = true;
              break;
            }
            if (status == 0) {
              assemblies = 0;  // the next assembly is taken as it stands
              continue;
            }
            // The solve needs the residual assembled at this point, not one from a trial
            // evaluation.
            for (std::int64_t e = 1; e <= NEQ; ++e) R(e) = RSAVE(e);
            break;
          }
          if (lineSearchFailure) break;

          // 12. Damping, force error, solve.
          NRDAMP(SKYMAT, R, SKYDIA, static_cast<std::int32_t>(nmesh), URZ, EQNNUM, ITRW.ITERNO);
          double ferr = 0.0;
          // The force error has to be taken before the solve, which replaces the residual in R by
          // the velocity correction.
          RESNRM(PREVF, NODFRC, R, EQNNUM, ferr, NVTOT, 1);
          if (STPLP.IHYPSZ == 1) return;
          solveVelocitySystem(SKYMAT, R, SKYDIA, NEQ);
          // After a failed factorisation R holds no correction, so nothing is added to URZ and the
          // pass starts again at iteration 1. Five such restarts are allowed per attempt; the
          // sixth calls dampingRestartLimit.
          if (DMPCTL.PIVFLG == 1) {
            DMPCTL.PIVFLG = 2;
            if (++dampRestarts > 5) dampingRestartLimit();
            damped = true;
            break;
          }

          // 13. Correction.
          VELUPD(R, EQNNUM, NODCOD, URZ, ritem(item::NODOVR), iitem(item::NODTBL),
                 static_cast<std::int32_t>(nmesh), 1);
          double vnorm = 0.0, verr = 0.0;
          VELNRM(URZ, R, EQNNUM, vnorm, verr, NVTOT, 1);
          // A zero velocity error also clears the force error, so that the force test cannot hold
          // back convergence.
          if (verr == 0.0) ferr = 0.0;
          writeFmt(IOUT, "1050(I5,6E20.10)", {ITRW.ITERNO, vnorm, verr, ferr});
          ITRW.VERR = verr;
          ITRW.FERR = ferr;
          for (std::int64_t i = 1; i <= NVTOT; ++i) {
            const std::int32_t e = EQNNUM(i);
            if (e <= 0) continue;
            // DLAST records the scaled step actually applied, which the line search needs to move
            // along it: with ACOEF = 0.5 and R = 0.2 both DLAST and the change in URZ are 0.1.
            const double d = ACOEF * R(e);
            DLAST(i) = d;
            URZ(i) += d;
          }

          // 14. Contact update.
          if (ferr <= kContactUpdate) {
            // Contact is updated only once the force error is at most about 0.1, and after the
            // correction, so that it sees the new velocities.
            IFCSTF(A, SKYMAT, R, 1, 1);
            ITRW.NCNTUP += 1;
            GASSEG(A);
          }
          // 15. History.
          for (std::int64_t i = 1; i <= NVTOT; ++i) PREVF(i) = NODFRC(i);
          storeRigidRing();
          // 16. Tests.
          if (rigidTwice() || (verr < SOLCTL.TOLVEL() && ferr < TOLFRC && ITRW.NCNTUP > 1)) {
            // The tolerance test also needs two contact updates in this attempt; rigidTwice()
            // passes without them, which is how a pass can converge with the count at 0 or 1.
            converged = true;
            break;
          }
          ITRW.ITERNO += 1;
          // Running out of iterations ends the call at once with result 2; it does not use one of
          // the restarts.
          if (ITRW.ITERNO > limit) {
            result = 2;
            return;
          }
        }
        if (damped) continue;  // the pass starts again
        if (lineSearchFailure) {
          restartAttempt = true;
          break;
        }
      }

      if (converged) {
        // 17. Converged pass.
        result = 1;
        // Lets the next call skip the direct start, unless ISTRT0 is 1.
        NRWD.LSTCNV = 1;
        ++convergedPasses;
        if (SPRW.SPRNUM > 0 && ITRW.SPRSTA != 1) {
          std::int32_t repeat = 0;
          // Both views begin just behind the mesh components, so SPRDIR counts from 1 within that
          // last part.
          View<double> UREF(URZ.at(nmesh + 1), 1, NVTOT - nmesh);
          View<double> FREF(NODFRC.at(nmesh + 1), 1, NVTOT - nmesh);
          SPRDIR(A.BNDRY, UREF, FREF, NODCOD, iitem(item::BNDNOD), repeat, 2);
          if (repeat == 1) {
            writeLine(IOUT, "");
            writeLine(IOUT, "Info: Simulation repeats to enable the spring.");
            writeLine(IOUT, "");
            repeatAttempt = true;
            break;
          }
        }
        // 18. Friction convergence.
        if (convergedPasses > 3 && ITRW.NCNTUP == 1) {
          // Reached on the fourth converged pass of an attempt at the earliest; result stays 1.
          writeFmt(IOUT, "1150(/,' COLUMB FRICTION DID NOT CONVERGED ')");
          return;
        }
        // One contact update is not enough to accept the pass. As the count is kept, a single
        // further update in the next pass brings it to 2.
        if (ITRW.NCNTUP == 1) continue;  // the pass again, the count kept
        DMPCTL.PIVFLG = 0;
        return;
      }
    }
    if (repeatAttempt) continue;

    // 19. Restart with a stricter hand-over.
    result = 2;
    ++restarts;
    // With E = 0, h goes 2, 3 and then 0, the last attempt; with other values it goes 2, 3 and
    // then stays at 1.
    h = restarts + 1;
    if (E == 1) epRestarts = restarts;
    if (h > 3) {
      if (E == 0) {
        h = 0;
      } else {
        h = 1;
        // After repeated line search failures the velocities reached are no useful start, so the
        // mesh components are zeroed except those with code 1.
        if (lineSearchFailure) NFXZRO(URZ, NODCOD, NUMNP, NDOF);
      }
    }
    if (!lineSearchFailure) {
      // Without a line search failure the third restart ends the call with result 2, so the h = 0
      // attempt is not made.
      if (restarts > 2 && E == 0) return;  // BFGS
    } else {
      // With IFULDI set, a line search failure is final and returns result 2.
      if (DITR.IFULDI == 1) return;
      if (ITRW.SPRSTA != 0) SPRDMP(A.BNDRY, -1, ITRW.SPRSTA);
    }
  }
}

}  // namespace kal
