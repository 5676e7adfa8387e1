// Newton-Raphson iteration of the velocity field with its direct start, line search and
// restarts, or the BFGS iteration in its place.
#include "fem2d/iteration/newton.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "fem2d/boundary/boundary_terms.h"
#include "fem2d/common/blocks.h"
#include "fem2d/common/die_blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_record.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/common/timers.h"
#include "fem2d/contact/contact_terms.h"
#include "fem2d/dies/spring_terms.h"
#include "fem2d/element/object_table.h"
#include "fem2d/element/plastic_stiffness.h"
#include "fem2d/iteration/arc_length.h"
#include "fem2d/iteration/assembly.h"
#include "fem2d/iteration/bfgs.h"
#include "fem2d/iteration/damping.h"
#include "fem2d/iteration/iteration_steps.h"
#include "fem2d/iteration/iterations.h"
#include "fem2d/iteration/line_search.h"
#include "fem2d/iteration/norms.h"
#include "fem2d/iteration/object_kind.h"
#include "fem2d/material/blocks.h"
#include "fem2d/solver/skyline.h"
#include "fem2d/solver/solver_instance.h"
#include "fem2d/solver/solver_words.h"
#include "lib2d/format.h"
#include "lib2d/units.h"

namespace kal {

namespace {

constexpr double kAcceptRatio = double(0.34f);   // residual ratio accepted without search
constexpr double kFullStep = double(0.99f);      // coefficient that counts as a full step
constexpr double kContactUpdate = double(0.1f);  // force error allowing a contact update

// The velocity problem of the engine as the BFGS iteration sees it: trial velocities are
// written into URZ for one assembly and URZ is restored afterwards.
class EngineBfgsSystem final : public BfgsSystem, public BfgsFirstNorms {
 public:
  EngineBfgsSystem(StepArrays& A, std::int32_t NDOF, std::int64_t NVTOT)
      : A_(A), NDOF_(NDOF), NVTOT_(NVTOT), saved_(static_cast<std::size_t>(NVTOT), 0.0) {
    View<double> S = A.SOLWRK;
    R_ = View<double>(S.at(SOLLAY.R), 1, NVTOT);
    SKYMAT_ = velocityMatrix(A);
    URZ_ = ritem(item::URZ);
    EQNNUM_ = iitem(item::EQNNUM);
  }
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
  void solve(View<double> v, std::int32_t modeWord) override {
    ITRW.NSOLVE += 1;
    SKYSOL(skylineProfile(SKYMAT_), v, SKYMAT_.diagad(), SKYMAT_.equations(),
           modeWord == 3 ? 2 : 0);
  }
  double forceError(View<double> r) override {
    double ferr = 0.0;
    RESNRM(ritem(item::FRCPRV), ritem(item::NODFRC), r, EQNNUM_, ferr, NVTOT_, 1);
    return ferr;
  }
  void norms(View<double> solution, double& vnorm, double& verr) override {
    VELNRM(URZ_, solution, EQNNUM_, vnorm, verr, NVTOT_, 1);
  }

 private:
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
  View<double> R_, URZ_;
  MatrixStore SKYMAT_;
  View<std::int32_t> EQNNUM_;
};

}  // namespace

void OBJSWP(View<std::int32_t> OBJTBL, std::int32_t mode, View<double> OBJREC, std::int32_t ISTEPR,
            std::int32_t& result, std::int32_t restarts, std::int32_t NFAIL) {
  result = 0;
  const std::int32_t nobj = RSCE.NUMOBJ();
  if (mode == 2) {
    for (std::int32_t j = 1; j <= nobj; ++j) {
      if (objWord(OBJTBL, j, kObjType) > 2 && OBJREC(orec::directStart, j) == 2.0) {
        result = (ISTEPR >= 2 && restarts == 0 && NFAIL == 0) ? 2 : 1;
        return;
      }
    }
    for (std::int32_t j = 1; j <= nobj; ++j) {
      const std::int32_t type = objWord(OBJTBL, j, kObjType);
      if (type == 1 || type == 2) {
        objWord(OBJTBL, j, kObjSavedType) = 0;
      } else if (type == 3 || type == 4) {
        objWord(OBJTBL, j, kObjSavedType) = type;
        const auto n = nearestWord(OBJREC(orec::directStart, j));
        objWord(OBJTBL, j, kObjType) = n + 1 > 2 ? 1 : n + 1;
      }
    }
  } else if (mode == 1) {
    for (std::int32_t j = 1; j <= nobj; ++j) {
      if (objWord(OBJTBL, j, kObjSavedType) > 0) {
        objWord(OBJTBL, j, kObjType) = objWord(OBJTBL, j, kObjSavedType);
        objWord(OBJTBL, j, kObjSavedType) = 0;
      }
    }
  }
}

void NFXZRO(View<double> URZ, View<std::int32_t> NODCOD, std::int32_t numnp, std::int32_t NDOF) {
  const std::int64_t n = static_cast<std::int64_t>(numnp) * NDOF;
  for (std::int64_t i = 1; i <= n; ++i)
    if (NODCOD(i) != 1) URZ(i) = 0.0;
}

void BFGSIT(StepArrays& A, std::int32_t& result, std::int32_t NDOF, std::int32_t epFlag,
            std::int32_t& contactUpdates) {
  const std::int64_t nmesh = static_cast<std::int64_t>(NDOF) * RSCE.NUMNP();
  const std::int64_t NVTOT = nmesh + static_cast<std::int64_t>(NDOF + 1) * RSCE.NUMBDY();
  const std::int32_t NEQ = CNEQ.NEQ();
  BfgsSettings set;
  set.BFGVAR = NRWD.BFGVAR;
  set.refactorLimit = 5;
  if (epFlag == 1) {
    set.refactorLimit = SOLD.MAXITR / 10;
    if (set.refactorLimit < 1) set.refactorLimit = 5;
  }
  set.TOLVEL = SOLCTL.TOLVEL();
  set.TOLFRC = SOLCTL.TOLFRC() == 0.0 ? 1.0 : SOLCTL.TOLFRC();

  BfgsPass p(NEQ);
  EngineBfgsSystem sys(A, NDOF, NVTOT);
  View<double> URZ = ritem(item::URZ);
  View<std::int32_t> EQNNUM = iitem(item::EQNNUM);
  VELEQN(URZ, p.base(), EQNNUM, NVTOT, 1);
  result = bfgsPass(p, sys, sys, set, contactUpdates);
  if (result == 1) {
    for (std::int64_t i = 1; i <= NVTOT; ++i) {
      const std::int32_t e = EQNNUM(i);
      if (e > 0) URZ(i) += p.c[static_cast<std::size_t>(e - 1)];
    }
  }
}

namespace {

// The arrays and the counts of one call of the Newton-Raphson iteration.
struct NewtonCall : VelocitySystem {
  std::int32_t ISTEPR, NFAIL;
  View<double> DLAST, RSAVE, OBJREC;
  View<std::int32_t> OBJTBL;
  std::int32_t E = 0;  // 1 when elasto-plastic or user objects exist
  std::int32_t h = 1;  // hand-over code of the direct start
  std::int32_t restarts = 0, epRestarts = 0, convergedPasses = 0, dampRestarts = 0;
  double TOLFRC = 1.0;
  ResidualList RR;
  double ACOEF = 1.0;
  // Arc-length control: the accumulated displacement increment of the attempt, the
  // reference increment, the unfactorised matrix copy (skyline solvers) and the arc length.
  std::vector<double> arcAccum, arcPref, arcMatrix;
  double arcLength = 0.0;

  NewtonCall(StepArrays& a, std::int32_t ndof, std::int32_t istepr, std::int32_t nfail)
      : VelocitySystem(a, ndof), ISTEPR(istepr), NFAIL(nfail) {
    DLAST = ritem(item::DULAST);
    RSAVE = ritem(item::RHSSAV);
    OBJREC = ritem(item::OBJREC);
    OBJTBL = iitem(item::OBJTBL);
  }
  ResidualNorm evaluate() {
    return [this]() { return LSEVAL(A, R, SKYMAT, NDOF); };
  }
};

// How an attempt (the direct start and the passes after it) ended.
enum class AttemptEnd {
  Return,             // the call ends with the result as it stands
  Repeat,             // the spring-loaded dies ask for the attempt again
  LineSearchRestart,  // the line search failed: restart with a stricter hand-over
  BfgsRestart,        // a BFGS pass did not converge: restart
};

// How a Newton-Raphson pass ended.
enum class PassEnd { Converged, Return, DampingRestart, LineSearchFailure };

// The arc-length step of an attempt: the arc length from the time increment, the load
// factor advanced by its increment per step (unless the attempt follows a failure), the
// accumulated increment cleared and the reference increment dt x the current velocities.
void prepareArcStep(NewtonCall& c, bool advance) {
  const double dt = SSTU.DTSTEP(1);
  c.arcLength = ARCL.ARCVAL(1) * dt;
  if (advance) ARCLW.ARCLAM += ARCL.ARCVAL(2);
  std::fill(c.arcAccum.begin(), c.arcAccum.end(), 0.0);
  std::fill(c.arcPref.begin(), c.arcPref.end(), 0.0);
  for (std::int64_t i = 1; i <= c.NVTOT; ++i) {
    const std::int32_t e = c.EQNNUM(i);
    if (e >= 1 && e <= c.NEQ) c.arcPref[static_cast<std::size_t>(e - 1)] = dt * c.URZ(i);
  }
}

// The direct start of an attempt (with the simpler object types), when the run asks for it
// or the last solution did not converge.
void directStart(NewtonCall& c, std::int32_t& result) {
  if (LPSW.ISTRT0 != 1 && NRWD.LSTCNV != 0) return;
  std::int32_t s = 0;
  OBJSWP(c.OBJTBL, 2, c.OBJREC, c.ISTEPR, s, c.restarts, c.NFAIL);
  if (c.NFAIL > 0 && DITR.IFULDI == 1) {
    s = 0;
    c.h = 3;
  }
  if (DITR.IFULD2 == 1) {
    c.h = 3;
    s = 0;
  }
  if (s == 0 && ARCL.ARCLN == 0) {
    DIRITR(c.A, result, c.h, c.NDOF);
    OBJSWP(c.OBJTBL, 1, c.OBJREC, c.ISTEPR, s, c.restarts, c.NFAIL);
  }
}

// The outcome of the direct start: true when the call ends with it.
bool startEndsCall(const NewtonCall& c, std::int32_t result) {
  NRWD.LSTCNV = 0;
  if ((c.h == 0 && result == 2) || c.epRestarts >= 5) {
    writeFmt(IOUT, "3050(' SOLUTION DOES NOT CONVERGE !!')");
    return true;
  }
  if (result == 1 && c.E == 0) return true;  // the direct iteration converged
  return DITR.IFULDI == 1 && result == 1;
}

// The heading of the Newton-type phase and its counts.
void beginNewtonPhase(NewtonCall& c) {
  SOLD.UNSYMF = 0;
  if (NRWD.BFGVAR == 0) {
    writeFmt(IOUT,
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
  ITRW.NCNTUP = 0;
  c.TOLFRC = SOLCTL.TOLFRC() == 0.0 ? 1.0 : SOLCTL.TOLFRC();
  c.dampRestarts = 0;
  c.convergedPasses = 0;
}

// Spring damping of the spring-loaded dies by the iteration number.
void springDamping(NewtonCall& c) {
  if (SPRW.SPRNUM <= 0) return;
  std::int32_t& st = ITRW.SPRSTA;
  if (st == 0 && ITRW.ITERNO > 25 && ITRW.ITERNO < 60)
    SPRDMP(c.A.BNDRY, 1, st);
  else if (st == 1)
    SPRDMP(c.A.BNDRY, 2, st);
  else if (st == 2 && ITRW.ITERNO > 300)
    SPRDMP(c.A.BNDRY, 3, st);
}

// Assembles at the current velocities until the point is accepted: the first assembly of a
// pass, a residual that fell enough after a full step, or the point the line search chose.
// False when the line search failed.
bool acceptPoint(NewtonCall& c, std::int32_t& assemblies) {
  for (;;) {
    ++assemblies;
    ITRASM(c.A, c.R, c.SKYMAT, 1, 0, c.NDOF);
    double sum = 0.0;
    for (std::int64_t i = 1; i <= c.NVTOT; ++i) {
      const std::int32_t e = c.EQNNUM(i);
      if (e > 0) sum += c.R(e) * c.R(e);
    }
    c.RR(2) = std::sqrt(sum);
    for (std::int64_t e = 1; e <= c.NEQ; ++e) c.RSAVE(e) = c.R(e);
    if (assemblies == 1) {
      c.RR(1) = c.RR(2);
      return true;
    }
    if (c.RR(2) < kAcceptRatio * c.RR(1) && c.ACOEF >= kFullStep) {
      if (DBGW.IDEBUG == 10)
        writeFmt(IOUT, "1240(3X,'ACOEF,RR(1),RR(2)  = ',F7.5,2E15.8)", {c.ACOEF, c.RR(1), c.RR(2)});
      c.RR(1) = c.RR(2);
      return true;
    }
    // An arc-length run may switch the line search off: every assembly is accepted.
    if (ARCL.ARCLN == 1 && ARCL.ARCVAL(3) == 1.0) {
      c.RR(1) = c.RR(2);
      return true;
    }
    std::int32_t status = 1;
    LINSRC(c.URZ, c.DLAST, c.RR, c.ACOEF, c.NVTOT, status, DBGW.IDEBUG, c.evaluate());
    if (status == -1) return false;
    if (status == 0) {
      assemblies = 0;  // the next assembly is taken as it stands
      continue;
    }
    for (std::int64_t e = 1; e <= c.NEQ; ++e) c.R(e) = c.RSAVE(e);
    return true;
  }
}

// The arc-length second solve of the correction in R (Part of the correction step).
void arcLengthSolve(NewtonCall& c) {
  ArcLengthArgs a;
  const bool skyline = SOLD.MSOLVR <= 1;
  a.MATRIX = skyline
                 ? MatrixStore::profile(View<double>(c.arcMatrix.data(), 1,
                                                     static_cast<std::int64_t>(c.arcMatrix.size())),
                                        c.SKYDIA, c.NEQ)
                 : c.SKYMAT;
  a.DELTA = c.R, a.NEQ = c.NEQ, a.MSOLVR = SOLD.MSOLVR;
  a.MUMPS = MPSFLG.deformation(), a.solver = &solverIn(c.A.velocitySolver);
  a.LOAD16 = ritem(item::NODPRF), a.LOAD131 = ritem(item::NODPF2);
  a.ARCLEN = c.arcLength, a.LAMBDA = &ARCLW.ARCLAM, a.LAMINC = &ARCL.ARCVAL(2);
  a.ITERNO = ITRW.ITERNO;
  a.ACCUM = View<double>(c.arcAccum.data(), 1, static_cast<std::int64_t>(c.arcAccum.size()));
  a.PREF = View<double>(c.arcPref.data(), 1, static_cast<std::int64_t>(c.arcPref.size()));
  a.NODCOD = c.NODCOD, a.EQNNUM = c.EQNNUM, a.URZ = c.URZ, a.LASTCORR = c.DLAST;
  a.NVTOT = static_cast<std::int32_t>(c.NVTOT), a.ARCLN = &ARCL.ARCLN, a.ACOEF = c.ACOEF;
  a.DT = SSTU.DTSTEP(1), a.IDSPSW = PLADRV.IDSPSW;
  ARCSOL(a);
}

// Applies the solved correction (times ACOEF) to the velocities and prints the table row;
// returns the relative velocity error (the force error is cleared with a zero one).
double applyCorrection(NewtonCall& c, double& ferr) {
  VELUPD(c.R, c.EQNNUM, c.NODCOD, c.URZ, ritem(item::NODANG), iitem(item::NODTBL),
         static_cast<std::int32_t>(c.nmesh), 1);
  if (ARCL.ARCLN == 1) arcLengthSolve(c);
  double vnorm = 0.0, verr = 0.0;
  VELNRM(c.URZ, c.R, c.EQNNUM, vnorm, verr, c.NVTOT, 1);
  if (verr == 0.0) ferr = 0.0;
  writeFmt(IOUT, "1050(I5,6E20.10)", {ITRW.ITERNO, vnorm, verr, ferr});
  ITRW.VERR = verr;
  ITRW.FERR = ferr;
  for (std::int64_t i = 1; i <= c.NVTOT; ++i) {
    const std::int32_t e = c.EQNNUM(i);
    if (e <= 0) continue;
    const double d = c.ACOEF * c.R(e);
    c.DLAST(i) = d;
    c.URZ(i) += d;
  }
  return verr;
}

// One Newton-Raphson pass: iterations from ITERNO 1 until convergence, the limit, a
// hyperelastic stop, a damping restart or a failed line search.
PassEnd newtonPass(NewtonCall& c, std::int32_t& result) {
  ITRW.ITERNO = 1;
  c.ACOEF = 1.0;
  std::int32_t assemblies = 0;
  const std::int32_t limit = SOLD.MAXITR;
  if (limit < 1) {
    result = 2;
    return PassEnd::Return;
  }
  for (;;) {
    FLWSTA.NILLFS = 0;
    springDamping(c);
    if (ITRW.ITERNO >= 2 && DBGW.IDEBUG == 2) LSRNGE(c.URZ, c.DLAST, c.NVTOT, 1.0, c.evaluate());
    if (!acceptPoint(c, assemblies)) return PassEnd::LineSearchFailure;

    // Damping, force error, solve.
    NRDAMP(c.SKYMAT, c.R, static_cast<std::int32_t>(c.nmesh), c.URZ, c.EQNNUM, ITRW.ITERNO);
    double ferr = 0.0;
    RESNRM(c.PREVF, c.NODFRC, c.R, c.EQNNUM, ferr, c.NVTOT, 1);
    if (STPLP.IHYPSZ == 1) return PassEnd::Return;
    if (ARCL.ARCLN == 1 && SOLD.MSOLVR <= 1)
      std::copy(c.SKYMAT.values().data(), c.SKYMAT.values().data() + c.arcMatrix.size(),
                c.arcMatrix.begin());
    solveVelocitySystem(c.A, c.SKYMAT, c.R);
    if (DMPCTL.PIVFLG == 1) {
      DMPCTL.PIVFLG = 2;
      if (++c.dampRestarts > 5) dampingRestartLimit();
      return PassEnd::DampingRestart;
    }

    const double verr = applyCorrection(c, ferr);
    if (brokenSolution(0.0, verr, ferr)) {
      result = 2;
      return PassEnd::Return;
    }
    if (ferr <= kContactUpdate) {
      IFCSTF(c.A, c.SKYMAT, c.R, 1, 1);
      ITRW.NCNTUP += 1;
      GASSEG(c.A);
    }
    for (std::int64_t i = 1; i <= c.NVTOT; ++i) c.PREVF(i) = c.NODFRC(i);
    storeRigidRing();
    if (rigidTwice() || (verr < SOLCTL.TOLVEL() && ferr < c.TOLFRC && ITRW.NCNTUP > 1))
      return PassEnd::Converged;
    ITRW.ITERNO += 1;
    if (ITRW.ITERNO > limit) {
      result = 2;
      return PassEnd::Return;
    }
  }
}

// The passes of an attempt, Newton-Raphson or BFGS; a converged pass with a single contact
// update is repeated until the friction warning.
AttemptEnd runPasses(NewtonCall& c, std::int32_t& result) {
  for (;;) {
    for (std::int64_t i = 1; i <= c.NVTOT; ++i) {
      c.DLAST(i) = 0.0;
      c.RSAVE(i) = 0.0;
    }
    if (NRWD.BFGVAR != 0) {
      std::int32_t r = 2;
      BFGSIT(c.A, r, c.NDOF, c.E, ITRW.NCNTUP);
      if (r != 1) return AttemptEnd::BfgsRestart;
    } else {
      const PassEnd end = newtonPass(c, result);
      if (end == PassEnd::Return) return AttemptEnd::Return;
      if (end == PassEnd::DampingRestart) continue;
      if (end == PassEnd::LineSearchFailure) return AttemptEnd::LineSearchRestart;
    }

    result = 1;
    NRWD.LSTCNV = 1;
    ++c.convergedPasses;
    if (SPRW.SPRNUM > 0 && ITRW.SPRSTA != 1 && springRepeat(c, 2)) return AttemptEnd::Repeat;
    if (c.convergedPasses > 3 && ITRW.NCNTUP == 1) {
      writeFmt(IOUT, "1150(/,' COLUMB FRICTION DID NOT CONVERGED ')");
      return AttemptEnd::Return;
    }
    if (ITRW.NCNTUP == 1) continue;  // the pass again, the count kept
    DMPCTL.PIVFLG = 0;
    return AttemptEnd::Return;
  }
}

// Prepares the next attempt after a failed line search or BFGS pass: a stricter hand-over
// to the Newton-type phase. False when the call ends instead (result 2).
bool restartAttempt(NewtonCall& c, bool lineSearch, std::int32_t& result) {
  result = 2;
  ++c.restarts;
  c.h = c.restarts + 1;
  if (c.E == 1) c.epRestarts = c.restarts;
  if (c.h > 3) {
    if (c.E == 0) {
      c.h = 0;
    } else {
      c.h = 1;
      if (lineSearch) NFXZRO(c.URZ, c.NODCOD, c.NUMNP, c.NDOF);
    }
  }
  if (!lineSearch) return !(c.restarts > 2 && c.E == 0);
  if (DITR.IFULDI == 1) return false;
  if (ITRW.SPRSTA != 0) SPRDMP(c.A.BNDRY, -1, ITRW.SPRSTA);
  return true;
}

}  // namespace

void CNRITR(StepArrays& A, std::int32_t& result, std::int32_t NDOF, std::int32_t ISTEPR,
            std::int32_t NFAIL) {
  NewtonCall c(A, NDOF, ISTEPR, NFAIL);
  if (ARCL.ARCLN == 1) {
    c.arcAccum.assign(static_cast<std::size_t>(c.NEQ > 0 ? c.NEQ : 0), 0.0);
    c.arcPref.assign(c.arcAccum.size(), 0.0);
    if (SOLD.MSOLVR <= 1) c.arcMatrix.assign(static_cast<std::size_t>(CNEQ.PRFLEN()), 0.0);
  }
  NRWD.BFGVAR = SOLD.ITRMTH >= 3 ? SOLD.ITRMTH - 2 : 0;
  RIGFLG.current() = 0;
  std::int32_t kindValue = 0;
  OBJKND(c.OBJTBL, RSCE.NUMOBJ(), c.E, kindValue);
  c.h = SOLD.ISTRTO == 1 ? 2 : 1;
  bool firstAttempt = true;
  for (;;) {
    if (ARCL.ARCLN == 1) prepareArcStep(c, firstAttempt && NFAIL == 0);
    firstAttempt = false;
    directStart(c, result);
    if (startEndsCall(c, result)) break;
    beginNewtonPhase(c);
    const AttemptEnd end = runPasses(c, result);
    if (end == AttemptEnd::Return) break;
    if (end == AttemptEnd::Repeat) continue;
    if (!restartAttempt(c, end == AttemptEnd::LineSearchRestart, result)) break;
  }
  leaveIterationCount();
}

}  // namespace kal
