// One increment of the deformation step loop: the restart point, the velocity solution
// with its retries and cuts, the acceptance and the ordered state updates.
#include "fem2d/driver/increment.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "fem2d/boundary/step_helpers.h"
#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/database_blocks.h"
#include "fem2d/common/die_blocks.h"
#include "fem2d/common/die_words.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/plasticity_blocks.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/common/timers.h"
#include "fem2d/contact/contact_update.h"
#include "fem2d/dies/blocks.h"
#include "fem2d/dies/dwell.h"
#include "fem2d/dies/press_controls.h"
#include "fem2d/dies/press_updates.h"
#include "fem2d/dies/spring_dies.h"
#include "fem2d/dies/spring_terms.h"
#include "fem2d/dies/time_step_control.h"
#include "fem2d/dies/time_step_criteria.h"
#include "fem2d/driver/die_movement.h"
#include "fem2d/driver/increment_steps.h"
#include "fem2d/driver/model_checks.h"
#include "fem2d/driver/rolling.h"
#include "fem2d/driver/rve.h"
#include "fem2d/driver/step_services.h"
#include "fem2d/driver/step_setup.h"
#include "fem2d/driver/step_start.h"
#include "fem2d/driver/step_utils.h"
#include "fem2d/driver/switch_files.h"
#include "fem2d/element/damage.h"
#include "fem2d/element/ep_commit.h"
#include "fem2d/element/initial_stress.h"
#include "fem2d/element/rotation.h"
#include "fem2d/element/state_update.h"
#include "fem2d/element/substepping.h"
#include "fem2d/iteration/damping.h"
#include "fem2d/iteration/iterations.h"
#include "fem2d/iteration/norms.h"
#include "fem2d/iteration/object_kind.h"
#include "fem2d/optimisation/objective_tools.h"
#include "fem2d/optimisation/optimisation.h"
#include "fem2d/optimisation/step_objectives.h"
#include "fem2d/solver/equation_numbering.h"
#include "fem2d/solver/renumbering.h"
#include "fem2d/solver/setup_cache.h"
#include "fem2d/solver/solver_instance.h"
#include "fem2d/steady/machining_steps.h"
#include "fem2d/steady/steady_driver.h"
#include "fem2d/thermal/increment_services.h"
#include "fem2d/thermal/step_manager.h"
#include "lib2d/format.h"
#include "lib2d/units.h"

namespace kal {

namespace {

int nodalDofs() { return rowLength(item::URZ) > 0 ? rowLength(item::URZ) : 2; }

// The die section of a nodal vector: NDOF + 1 values per die row after the nodal values.
View<double> dieSection(View<double> v) { return kal::dieSection(v, nodalDofs()); }

// The increment is done with its solver vector. The storage stays with the loop for the
// next increment: allocated afresh, every page of it (hundreds of megabytes on large
// meshes) would be faulted in again.
void releaseSolverVector(StepArrays& A) { A.SOLWRK = View<double>(); }

// One attempt of the velocity iteration, with the nodal codes saved around the rigid-
// object interface routine. result: 1 converged, 2 not.
void attempt(StepArrays& A, std::int32_t& result, bool direct) {
  if (iterationOverride != nullptr) {
    iterationOverride(A, result, direct);
    return;
  }
  const int ndof = nodalDofs();
  const std::int64_t neqmax =
      std::int64_t(RSCE.NUMNP()) * ndof + std::int64_t(ndof + 1) * RSCE.NUMBDY();
  const View<std::int32_t> codes = iitem(item::NODCOD);
  View<std::int32_t> NODCOD(codes.data(), ndof, codes.extent());
  // The node-code save block: the codes of every node, NDOF per node.
  const std::int32_t numnp = RSCE.NUMNP();
  std::vector<std::int32_t> save(static_cast<std::size_t>(std::max<std::int64_t>(neqmax, 1)));
  View<std::int32_t> saved(save.data(), ndof, static_cast<std::int64_t>(save.size()));
  NDCOPY(saved, NODCOD, numnp, 1);
  ITRW.NONFIN = 0;
  std::int32_t changed = 0;
  RIGIFC(ritem(item::RZ), ritem(item::URZ), ritem(item::IFPAIR), A.BNDRY, iitem(item::OBJTBL),
         NODCOD, RSCE.NUMBDY(), changed);
  const std::int32_t failedReturns = EPRUN.NOCONV;
  if (direct) {
    DIRITR(A, result, 0, ndof);
  } else {
    // Incremental displacements as the solution variables of the Newton-type iterations.
    const View<double> dofs = ritem(item::URZ), pairs = ritem(item::IFPAIR);
    View<double> URZ(dofs.data(), 1, dofs.extent());
    View<double> IFPAIR(pairs.data(), std::max<std::int32_t>(rowLength(item::IFPAIR), 1),
                        pairs.extent());
    // Item 50 takes part when it is laid out with its two values per node.
    const bool withItem50 = itemStart(item::NODVCV) > 0 && rowLength(item::NODVCV) == 2 &&
                            ritem(item::NODVCV).extent() >= 2 * std::int64_t(RSCE.NUMNP());
    View<double> NODVCV = withItem50 ? ritem(item::NODVCV) : View<double>();
    if (INCDSW == 1) VDCONV(A.BNDRY, URZ, IFPAIR, NODVCV, ndof, 0);
    CNRITR(A, result, ndof, STPLP.ISTEPR, STPLP.NFAIL);
    if (INCDSW == 1) VDCONV(A.BNDRY, URZ, IFPAIR, NODVCV, ndof, 1);
  }
  if (changed != 0) NDCOPY(saved, NODCOD, numnp, 2);
  // An elasto-plastic point whose stress return did not converge leaves a state that is not
  // on its yield surface: the attempt counts as failed and the increment is cut.
  if (result == 1 && EPRUN.NOCONV > failedReturns) result = 2;
  // Velocities that are no numbers are no solution, whichever test let them pass: the
  // attempt failed and the increment is cut.
  const View<double> U = ritem(item::URZ);
  const std::int64_t nodal = std::min<std::int64_t>(std::int64_t(numnp) * ndof, U.extent());
  if (result == 1 &&
      !std::all_of(U.data(), U.data() + nodal, [](double v) { return std::isfinite(v); })) {
    result = 2;
    ITRW.NONFIN = 1;
  }
}

// The increment is given up on velocities that are no numbers: neither a shorter increment
// nor a new mesh gives them a value, so the stop is the error stop on the model data, never
// a remesh request. Nothing when the last attempt failed otherwise.
void nonFiniteStop() {
  if (ITRW.NONFIN != 1) return;
  writeLine(IOUT,
            " *** ERROR: the velocity solution is not finite in the last attempt of the"
            " increment;");
  writeLine(IOUT, "     the model data give no solution.");
  stopOnError(kStopInvalidValue);
}

[[noreturn]] void convergenceStop(bool withCode) {
  nonFiniteStop();
  writeFmt(IOUT, "(//,'******WARNING******',/,'SOLUTION DOES NOT CONVERGE WITHIN THE LIMITS')");
  if (withCode) STOPC.ISTCOD = 1010;
  STOPC.ISTOP = 4;
  RMLIST(iitem(item::OBJTBL));
  STOPRM();
}

// The temperature step of an increment: the steady step of the machining mode and of runs
// with an ALE interval (steady), else the thermal step manager.
void temperatureStage(StepArrays& A, bool steady) {
  std::int32_t scratch = 0;
  if (steady)
    SSTDRV(A.RWORK, A.HWORK, A.IWORK, A.NODBLK, A.CNTBK1, A.CNTBK2, A.RSCR, A.ISCR, A.RUNA,
           A.OSCREC, A.OBJRCS, A.DESIGN, A.RUNC, scratch, A.GASINT, A.GASREL, A.steady);
  else
    HITMGR(A.RWORK, A.HWORK, A.IWORK, A.NODBLK, A.CNTBK1, A.CNTBK2, A.RSCR, A.ISCR, A.RUNA,
           A.OSCREC, A.OBJRCS, A.DESIGN, A.RUNC, scratch, A.GASINT, A.GASREL, A.INDBLK,
           &A.temperatureSolver);
}

// The nodal coordinate sensitivities of an optimisation run with the sensitivities on (none
// otherwise).
View<double> coordinateSensitivities(const StepArrays& A) {
  if (OPTIM1.IOPT(1) < 1 || !OPTIM1.sensitivities() || OPTIM1.NDV() <= 0) return View<double>();
  return objectiveModel(A.DESIGN, A.RUNA).SENNOD;
}

}  // namespace

void incrementStart(StepArrays& A) {
  STPLP.INCSTP += 1;
  STPRST(1, STPTM.INCDMP, STPLP.ISTEPR, iitem(item::OBJTBL), ritem(item::RZ), iitem(item::ELMCON),
         ritem(item::URZ), A.BNDRY, iitem(item::BNDNOD), iitem(item::NODCOD), View<double>(),
         ritem(item::EPSRAT), ritem(item::OBJREC));
  if (DRVSW.ISYNC == 1) temperatureStage(A, SMTP.IPRMOD == 3 && ALEW.NALEST <= 0);
  if (SMTP.IPRMOD == 3)
    writeFmt(IOUT, "(//,' STEADY STATE ITERATION NUMBER         =    ',I7,/)",
             {ALEW.NALEST > 0 ? DBIS.StepNo() : STPTM.ISSITR});
  else
    writeFmt(IOUT, "(//,' STEP NUMBER         =    ',I7,/)", {DBIS.StepNo()});
  CALMSH(A.RWORK, A.IWORK, ritem(item::OBJREC), A.BNDRY, iitem(item::OBJTBL), RSCE.NUMOBJ(),
         meshHookArrays(A), 0);
  GPSINC(ritem(item::OBJREC));
  NCNZRO(ritem(item::NODTRC), iitem(item::NODCOD), RSCE.NUMNP());
  if (SWCH.IEPVEL > 0 && STPLP.ISTEPR == 1) {
    const View<std::int32_t> codes = iitem(item::NODCOD);
    EPVZRO(ritem(item::URZ), iitem(item::OBJTBL), codes, nodalDofs(), 1, SWCH.IEPVEL);
  }
  if (STPLP.IDIESK == 0) DIEMOV(A.RWORK, objectHeaderRows(A.HWORK), A.IWORK);
  DIEDSP(A, DIES.DWLSTA);
  incrementSize(A);
  STPLP.IFLOOR = 1;
  // The pair search puts nodes onto the rigid dies: their coordinate sensitivities follow.
  OPTIM1.PASNOD = coordinateSensitivities(A);
  CNTDET(A);
  std::int32_t change = 1;
  TIMER(-8);
  CNTUPD(A, change);
  TIMER(8);
  OPTIM1.PASNOD = View<double>();
  trappedGasPass(A, DBIS.StepNo() - 1);  // the geometry at the start of the step
}

namespace {

// Node order, equation numbers and column heights of the velocity system made afresh; sum
// receives the column height sum of the given node order. False when the renumbering
// failed (its error is on the listing).
bool numberVelocitySystem(StepArrays& A, int ndof, std::int64_t nvtot, std::int64_t& sum) {
  const std::int32_t numnp = RSCE.NUMNP();
  const int error = PRFRED(A.BNDRY, iitem(item::BNDNOD), numnp, RSCE.NUMEL(), iitem(item::NODORD),
                           A.RUNA, IFNM.NIFREC, iitem(item::ELMCON), STPTM.IPRFRD, sum);
  sum *= ndof == 3 ? 9 : 4;
  View<std::int32_t> EQNNUM = iitem(item::EQNNUM);
  for (std::int64_t i = 1; i <= nvtot; ++i) EQNNUM(i) = 0;
  View<std::int32_t> eqRef(&EQNNUM(1) + std::int64_t(numnp) * ndof, 1,
                           std::max<std::int64_t>(nvtot - std::int64_t(numnp) * ndof, 1));
  View<std::int32_t> NODCOD = iitem(item::NODCOD);
  View<std::int32_t> refCodes(&NODCOD(1) + std::int64_t(numnp) * ndof, 1,
                              std::max<std::int64_t>(nvtot - std::int64_t(numnp) * ndof, 1));
  EQNUMB(iitem(item::NODORD), EQNNUM, eqRef, NODCOD, refCodes, A.BNDRY, ndof, numnp, RSCE.words(3),
         iitem(item::OBJTBL), iitem(item::BNDNOD), A.RUNA, RSCE.NUMOBJ(), 1);
  COLHGT(NODCOD, A.BNDRY, iitem(item::BNDNOD), iitem(item::ELMCON), RSCE.NUMEL(), EQNNUM,
         iitem(item::SKYDIA), A.RUNA, numnp, RSCE.NUMBDY(), ndof);
  return error == 0;
}

// Whether the velocity system is assembled into the sparse pattern of its solver instance:
// when a sparse solver solves it and the iteration factorises through that solver (the
// BFGS updates solve with the skyline factor). The pattern is made from the couplings of
// the set-up (PROFILE_COUPLINGS) and kept while the set-up is.
bool sparseVelocityMatrix(const EquationSetupCache& cache, SparsePattern& pattern) {
  const std::int32_t neq = CNEQ.NEQ();
  if (SOLD.MSOLVR != 3 || SOLD.ITRMTH >= 3 || neq <= 0) return false;
  return patternOfSetup(pattern, cache, iitem(item::SKYDIA).at(1), neq);
}

void copyOut(View<std::int32_t> v, std::int64_t n, std::vector<std::int32_t>& out) {
  out.assign(v.at(1), v.at(1) + n);
}
void copyIn(const std::vector<std::int32_t>& in, View<std::int32_t> v) {
  if (!in.empty()) std::copy(in.begin(), in.end(), v.at(1));
}

}  // namespace

void equationSetup(StepArrays& A) {
  const int ndof = nodalDofs();
  const std::int32_t numnp = RSCE.NUMNP();
  RSCE.words(3) = numnp + RSCE.NUMBDY();
  const std::int64_t nvtot = std::int64_t(numnp) * ndof + std::int64_t(ndof + 1) * RSCE.NUMBDY();
  // The set-up of the last increment serves while the mesh, the contact pairs, the codes
  // and the die words it read stay the same.
  EquationSetupCache& cache = solverIn(A.velocitySolver).setup;
  const SetupInputs inputs = modelSetupInputs(ndof, A.RUNA, A.BNDRY, STPTM.IPRFRD);
  std::int64_t sum = 0;
  if (cache.serves(setupKey(inputs))) {
    copyIn(cache.order, iitem(item::NODORD));
    copyIn(cache.eqn, iitem(item::EQNNUM));
    copyIn(cache.diag, iitem(item::SKYDIA));
    std::copy(cache.words, cache.words + 3, CNEQ.words.data());
    sum = cache.initialProfile;
    cache.reinstateCouplings();
  } else if (numberVelocitySystem(A, ndof, nvtot, sum)) {
    copyOut(iitem(item::NODORD), RSCE.words(3), cache.order);
    copyOut(iitem(item::EQNNUM), nvtot, cache.eqn);
    copyOut(iitem(item::SKYDIA), std::int64_t(CNEQ.NEQ()) + 1, cache.diag);
    std::copy(CNEQ.words.data(), CNEQ.words.data() + 3, cache.words);
    cache.initialProfile = sum;
    cache.keep(setupKey(inputs));
  } else {
    cache.forget();
  }
  if (STPTM.IPRFRD != 0)
    writeFmt(IOUT,
             "(/,' PROFILE REDUCTION!',/,' ORIGINAL  COLUMN  HEIGHT (SUM)  = ',I10,/,"
             "' RENUMBERED COLUMN HEIGHT (SUM)  = ',I10)",
             {sum, std::int64_t(CNEQ.PRFLEN())});
  SOLLAY.NVTOT = nvtot;
  SOLLAY.R = 1;
  SOLLAY.SKYMAT = nvtot + 1;
  SOLLAY.SPARSE = sparseVelocityMatrix(cache, solverIn(A.velocitySolver).pattern) ? 1 : 0;
  SOLLAY.MATLEN =
      SOLLAY.SPARSE == 1 ? solverIn(A.velocitySolver).pattern.size() : std::int64_t(CNEQ.PRFLEN());
  SOLLAY.W1 = SOLLAY.SKYMAT + SOLLAY.MATLEN;
  SOLLAY.W2 = SOLLAY.W1 + nvtot;
  SOLLAY.W3 = SOLLAY.W2 + nvtot;
  SOLLAY.LENGTH = SOLLAY.W3 + nvtot - 1;
  // The kept storage serves while it is large enough and not more than twice the size.
  const std::size_t length = static_cast<std::size_t>(SOLLAY.LENGTH);
  if (A.solverStorage.capacity() < length || A.solverStorage.capacity() / 2 > length)
    std::vector<double>().swap(A.solverStorage);
  A.solverStorage.assign(length, 0.0);
  A.SOLWRK = View<double>(A.solverStorage.data(), 1, SOLLAY.LENGTH);
}

void velocitySolution(StepArrays& A) {
  STPLP.ICONVG = 2;
  STPLP.NFAIL = 0;
  const int ndof = nodalDofs();
  if (SOLD.ITRMTH == 2) {
    for (;;) {
      STPLP.ICONVG = 0;
      std::int32_t result = 2;
      attempt(A, result, true);
      if (result == 1) STPLP.ICONVG = 1;
      STPLP.NFAIL += 1;
      if (GETP.IROL25() > 0 && STPLP.ICONVG == 1) {
        // The rolling section: the solution is repeated while the Z-rate moves.
        writeFree(IOUT, {"SECTION ITERATION ", STPLP.ISTEPR, STPLP.NFAIL, SSTU.DTSTEP(1)});
        std::int32_t section = 0;
        ROL25Z(section, STPLP.NFAIL);
        if (section == 0 && STPLP.NFAIL < kMaxSectionSolutions) continue;
        // The section is taken as it stands after its last solution; the listing says that
        // its Z-rate did not settle.
        if (section == 0)
          writeFree(IOUT, {" *** WARNING: THE Z-RATE OF SECTION", STPLP.ISTEPR,
                           "DID NOT CONVERGE IN", kMaxSectionSolutions, "SOLUTIONS"});
      }
      if (STPLP.ICONVG == 1) return;
      if (STPLP.NFAIL < 2) continue;
      convergenceStop(false);
    }
  }
  for (;;) {
    std::int32_t result = STPLP.ICONVG;
    attempt(A, result, false);
    STPLP.ICONVG = result;
    if (STPLP.ICONVG == 1 && STPLP.IHYPSZ != 1) {
      SOLD.ISTRTO = 0;
      if (STPLP.NFLSEQ > 2) STPLP.NFLSEQ = 0;
      return;
    }
    SOLD.ISTRTO = 1;
    STPLP.NFAIL += 1;
    STPLP.NFLSEQ += 1;
    if (SMTP.IRUNTP == 1 && STPLP.NFAIL == 1 && DITR.IFULDI == 1 && SWCH.IADTSP == 0) continue;
    auto& DT = SSTU.DTSTEP;
    DT(5) = std::min(DT(5), STEP.DTMAX());
    DT(1) = 0.25 * DT(5);
    DT(5) = DT(1);
    View<double> URZ = ritem(item::URZ);
    // The nodal velocities of the step start; the die velocities of the increment stand.
    const std::int64_t nodal = std::int64_t(RSCE.NUMNP()) * ndof;
    for (std::int64_t i = 1; i <= nodal && i <= A.URZOLD.extent(); ++i) URZ(i) = A.URZOLD(i);
    if (DT(5) < STEP.DTREF / 100.0) {
      if (DITR.IFULDI == 1 && STPLP.IFLOOR == 1 && SMTP.IRUNTP == 1) {
        STPLP.IFLOOR = 2;
        continue;
      }
      if (STPLP.IDAMP == 0 && HYPR.IHYPER == 1) {
        STPLP.IDAMP = 1;
        continue;
      }
      nonFiniteStop();
      writeFmt(IOUT,
               "(//,'******WARNING******',/,"
               "'STEP SIZE REDUCED LESS THAN 1% of USER DEFINED TIME STEP')");
      STOPC.ISTOP = 4;
      STOPC.ISTCOD = 1010;
      RMLIST(iitem(item::OBJTBL));
      STOPRM();
    }
    if (STPLP.IHYPSZ == 1) {
      writeFmt(IOUT, "(//,' TIME STEP IS TOO LARGE FOR HYPERELASTICITY')");
      STPLP.IHYPSZ = 0;
    }
    writeFmt(IOUT, "(//,' TIME STEP SIZE IS REDUCED TO ',E15.6)", {DT(1)});
    STPLP.ITRLST += 100;
    if (STPLP.NFAIL > 3) {
      if (STPLP.IDAMP == 0 && HYPR.IHYPER == 1) {
        STPLP.IDAMP = 1;
        continue;
      }
      convergenceStop(true);
    }
  }
}

Acceptance acceptIncrement(StepArrays& A) {
  auto& DT = SSTU.DTSTEP;
  INCW.DTSOLV = DT(1);
  if (timeStepJudgeOverride == nullptr) DIEFRC(A);
  TIMER(-12);
  if (DIES.NSPRNG > 0) SPRVEL(A.BNDRY, dieSection(ritem(item::URZ)));
  std::int32_t ITSCOD = 0;
  if (timeStepJudgeOverride != nullptr) {
    timeStepJudgeOverride(A, ITSCOD);
  } else if (LPSW.IRIGID == 1) {
    View<double> URZ = ritem(item::URZ);
    const std::int64_t n = std::int64_t(RSCE.NUMNP()) * nodalDofs();
    std::vector<double> keep(&URZ(1), &URZ(1) + n);
    ZERELM(A);
    TIMSTP(A, ITSCOD, nodalDofs());
    for (std::int64_t i = 1; i <= n; ++i) URZ(i) = keep[static_cast<std::size_t>(i - 1)];
  } else {
    DIEVEL(A);
    TIMSTP(A, ITSCOD, nodalDofs());
  }
  std::int32_t flag = 0, value = 0;
  OBJKND(iitem(item::OBJTBL), RSCE.NUMOBJ(), flag, value);
  if (flag != 0 && DT(1) < STEP.DTREF / 100.0 && INCW.DTSOLV != 0.0 &&
      DT(1) / INCW.DTSOLV < double(1.0e-5f)) {
    INCW.DTPUT = DT(2);
    INCW.IPUT = 1;
    DT(2) = 0.0;
  }
  TIMER(12);
  TSTW.DTRES = ITSCOD;
  if (ITSCOD == -1) {
    if (DIES.NSPRNG > 0) SPRSTA(A.BNDRY);
    releaseSolverVector(A);
    SOLD.ISTRTO = 1;
    return Acceptance::Restart;
  }
  if (TSTW.NSPAIR > 0) SPRSEP(A.BNDRY, iitem(item::OBJTBL), dieSection(ritem(item::URZ)));
  ADS2.TIME2 = DT(1);
  for (std::int64_t i = 1; i < SOLLAY.W1 && i <= A.SOLWRK.extent(); ++i) A.SOLWRK(i) = 0.0;
  if (DT(2) != 0.0) CNVASM(A, nodalDofs());
  releaseSolverVector(A);
  std::int32_t change = 0;
  if (separationOverride != nullptr)
    separationOverride(A, change);
  else
    NODSEP(A, change, nodalDofs(), 0);
  if (change != 0) {
    SOLD.ISTRTO = 1;
    if (INCW.IPUT == 1) {
      DT(2) = INCW.DTPUT;
      INCW.IPUT = 0;
      INCW.DTPUT = 0.0;
    }
    STEP.DTMAX() += DT(1);
    DT(1) += DT(2);
    DT(2) = 0.0;
    return Acceptance::Restart;
  }
  return Acceptance::Accepted;
}

namespace {

// The view of the nodal part of ADS3 item w (empty when the item has no nodal part).
View<double> nodalPart(View<double> RWORK, int w) {
  const std::int32_t pos = ADS3.words(w);
  if (ADS3.rowLengths(w) <= 0 || pos < 1 || pos > RWORK.extent()) return View<double>();
  return RWORK.tail(pos, ADS3.rowLengths(w));
}

// to(i) := from(i), i = 1..n, within both extents.
void copyValues(View<double> to, View<double> from, std::int64_t n) {
  n = std::min({n, to.extent(), from.extent()});
  for (std::int64_t i = 1; i <= n; ++i) to(i) = from(i);
}

}  // namespace

void stateUpdates(StepArrays& A) {
  if (stateUpdateOverride != nullptr) {
    stateUpdateOverride(A);
    return;
  }
  auto& DT = SSTU.DTSTEP;
  const int ndof = nodalDofs();
  const std::int32_t numnp = RSCE.NUMNP(), numel = RSCE.NUMEL(), nstr = STPLP.NSTR;
  const bool machining = SMTP.IPRMOD == 3;
  const bool ale = ALEW.NALEST != 0;

  // 1. Die forces, out-of-plane strains, die velocities.
  DIEFRC(A);
  GPSUPD();
  DIEVEL(A);

  // 2. Sensitivity of an optimisation run.
  if (OPTIM1.IOPT(1) >= 1) SENDEF(A);

  // 3. Temperature after the deformation, over the increment taken.
  const double dtmax = STEP.DTMAX();
  STEP.DTMAX() = DT(1);
  if (DBGW.IDEBUG == 5) writeFmt(IOUT, "('Before HITMGR DTMAX =',F12.5)", {STEP.DTMAX()});
  if (DRVSW.ISYNC != 1) {
    NODDIF(A.SA_ND3, ritem(item::NODST2), 0);
    if (ALEW.NALEST > 0)
      aleTemperatureStage(A);
    else
      temperatureStage(A, machining || ale);
    NODDIF(A.SA_ND3, ritem(item::NODST2), 1);
  }
  STEP.DTMAX() = dtmax;

  // 4. Objectives; contact marking of the nodes that decided the increment.
  OBJWRT(A);
  DTSLID(1, ndof, STEP.DTSUB());

  // 5. Elasto-plastic stresses of an increment the controller shortened.
  if (std::fabs(DT(1) - INCW.DTSOLV) > double(1.0e-7f) && DT(2) > 0.0 && SWCH.IEPSOF == 0) {
    std::int32_t substepped = 0;
    EPSUBS(INCW.DTSOLV, A.EFEPS_OLD, A.ELMSNP, A.SA_IP1, A.SA_EL2, substepped);
    if (substepped == 1) writeFree(IOUT, {"SUBSTEPPING ... RE-EVALUATING E-P STRESS "});
  }

  // 6. Press stretch, stroke limit, rigid dies.
  RUNLIM.NOMOVE() = 0;
  PSTRCH(A.BNDRY, 0);
  DTSTRK(A, ndof, DIES.DWLSTA);
  DIEUPD(A);
  if (DIES.NSPRNG > 0) SPRDSP(A.BNDRY);

  // 7. Coordinates at the start of the increment; deformation gradients; the cell sides.
  View<double> RZ = ritem(item::RZ);
  std::vector<double> oldCoordinates(
      static_cast<std::size_t>(2 * std::max<std::int32_t>(numnp, 0)));
  for (std::size_t i = 0; i < oldCoordinates.size(); ++i)
    oldCoordinates[i] = RZ(static_cast<std::int64_t>(i) + 1);
  View<double> RZOLD(oldCoordinates.data(), 2, static_cast<std::int64_t>(oldCoordinates.size()));
  if (LPSW.IRIGID == 1) ZERELM(A);
  ELMDFG(A, RZOLD);
  RVEMOV(iitem(item::OBJTBL), A.BNDRY, iitem(item::BNDNOD), iitem(item::NODCOD), ritem(item::URZ),
         RZ);

  // 8. Geometry.
  if (machining || ale)
    steadyGeometry(A);
  else
    GEOUPD(A, RZ, DT(1));

  // 9. Press stretch after the move, cell sides, node separation, windows.
  if (PSTW.IPSSKP == 0) PSTRCH(A.BNDRY, 1);
  RVEFIX(iitem(item::OBJTBL), A.BNDRY, iitem(item::BNDNOD), iitem(item::NODCOD), RZ);
  std::int32_t change = 0;
  NODSEP(A, change, ndof, 1);
  WINMOV(A, DT(1));
  TIMER(-11);

  // 10. Spring damping released when no attempt failed since the last success.
  if (SPRDAT.DMPLVL > 0 && STPLP.NFLSEQ == 0) SPRDMP(A.BNDRY, -1, ITRW.SPRSTA);

  // 11. Strains, strain rates and stresses.
  std::vector<std::int32_t>& deforming = A.deformingFlags;
  if (deforming.size() != static_cast<std::size_t>(std::max<std::int32_t>(numel, 1)))
    deforming.assign(static_cast<std::size_t>(std::max<std::int32_t>(numel, 1)), 0);
  View<std::int32_t> VCFLAG(deforming.data(), 1, static_cast<std::int64_t>(deforming.size()));
  View<double> nodalStrain = nodalPart(A.RWORK, 1), nodalDamage = nodalPart(A.RWORK, 2),
               nodalStress = nodalPart(A.RWORK, 3);
  View<double> ELMSTS = ritem(item::ELMSTS);
  {
    StateUpdateArgs su;
    su.MATREC = ritem(item::MATREC), su.TABDAT = ritem(item::TABDAT);
    su.OBJREC = ritem(item::OBJREC), su.RZ = RZ, su.NODBCV = ritem(item::NODBCV);
    su.URZ = ritem(item::URZ), su.ELMSTS = ELMSTS, su.ELMSRC = ritem(item::ELMSRC);
    su.ELMRES = ritem(item::ELMRES), su.EFSTRS = ritem(item::EFSTRS);
    su.EPSRAT = ritem(item::EPSRAT), su.EFEPS = ritem(item::EFEPS), su.ITEM51 = ritem(item::ELTNS);
    su.RELDEN = ritem(item::RELDEN), su.NODTMP = ritem(item::NODTMP);
    su.NODDTM = ritem(item::NODDTM), su.NODST2 = ritem(item::NODST2), su.RWORK = A.RWORK;
    su.OBJTBL = iitem(item::OBJTBL), su.TABDIR = iitem(item::TABDIR);
    su.ELMCON = iitem(item::ELMCON), su.ELMMAT = iitem(item::ELMMAT), su.NDOF = ndof;
    su.NSTSLN = static_cast<std::int32_t>(ELMSTS.ld()), su.IWORK = A.IWORK;
    su.EPSOLD = A.EFEPS_OLD, su.IPRATE = A.SA_IP1, su.IPEFEP = A.SA_IP2;
    su.NODEPS = nodalStrain, su.NODSTS = nodalStress, su.NODECT = A.SA_ND4, su.VCFLAG = VCFLAG;
    su.PRTRAD = ritem(item::PRTRAD), su.ELMAVS = A.SA_ELS, su.IPSTRS = A.SA_IPS1;
    su.HYIPST = A.SA_IPS2, su.NC = nstr, su.RESINC = A.ELMSNP;
    const View<double> ipsig = epStorage().IPSIG;
    su.EPIPST = View<double>(ipsig.data(), nstr, ipsig.extent());
    STRUPD(su);
  }

  // 12. Nodal copies of the effective strain and the stresses.
  if (ADS2.FEATUR(9) == 2) {
    copyValues(A.SA_ND1, nodalStrain, numnp);
    NODAVG(iitem(item::OBJTBL), ritem(item::OBJREC), iitem(item::ELMCON), A.SA_IP1, A.SA_ND4,
           A.SA_ND2);
  }
  if (ADS2.FEATUR(10) == 2)
    copyValues(A.SA_NDS, nodalStress, std::int64_t(numnp) * ADS3.rowLengths(3));

  // 13. Volume correction, thermal volume rate, co-rotation; previous effective stresses.
  VOLCOR(RZ, iitem(item::OBJTBL), iitem(item::ELMCON), ritem(item::OBJREC), ritem(item::EPSRAT),
         VCFLAG, 2, A.SA_EL4);
  {
    ThermalVolumeRateArgs tv;
    tv.OBJTBL = iitem(item::OBJTBL), tv.TABDIR = iitem(item::TABDIR);
    tv.ELMCON = iitem(item::ELMCON), tv.MATREC = ritem(item::MATREC);
    tv.TABDAT = ritem(item::TABDAT), tv.OBJREC = ritem(item::OBJREC);
    tv.NODTMP = ritem(item::NODTMP), tv.NODDTM = ritem(item::NODDTM);
    tv.NODST2 = ritem(item::NODST2), tv.RELDEN = ritem(item::RELDEN);
    tv.ELMMAT = iitem(item::ELMMAT), tv.ELMVOL = A.SA_EL4, tv.THVELM = A.SA_EL3;
    THVRAT(tv);
  }
  ROTUPD(RZOLD, ritem(item::URZ), ritem(item::ELMSRC), ritem(item::ELMRES), ritem(item::EFEPS),
         View<double>(), iitem(item::OBJTBL), iitem(item::ELMCON), ndof, nstr, A.ELMSNP, A.SA_EL2);
  copyValues(A.SEFOLD, ritem(item::EFSTRS), numel);

  // 14. Damage.
  DMGACC(DT(1), A.SA_IP1, A.SA_IPC, nodalDamage, A.SA_ND4, A.SA_ELS, nstr);
  TIMER(11);
  if (ADS2.FEATUR(8) == 2)
    copyValues(A.SA_NDC, nodalDamage, std::int64_t(numnp) * ADS3.rowLengths(2));

  // 15. Steady-state quantities.
  if (machining || ALEW.NALEST > 0) steadyQuantities(A);

  // 16. Die loads; press energies, controlled dies, rotary drives.
  {
    View<double> URZ = ritem(item::URZ), NODFRC = ritem(item::NODFRC), NODBCV = ritem(item::NODBCV);
    const std::int64_t offset = std::int64_t(numnp) * ndof;
    auto reference = [&](View<double> v) {
      if (v.extent() <= offset) return View<double>(v.data(), ndof + 1, 0);
      return View<double>(&v(offset + 1), ndof + 1, v.extent() - offset);
    };
    DIELOD(A.BNDRY, reference(URZ), reference(NODFRC), reference(NODBCV), ndof, A.GASCNT);
  }
  std::int32_t flag = 0;
  HAMEFF(A.BNDRY, flag, ritem(item::TABDAT), iitem(item::TABDIR));
  if (flag == 1) {
    LPSW.ITSCOD = 5;
    DBIS.DTCODE() = 5;
  }
  SCREFF(A.BNDRY, flag, ritem(item::TABDAT), iitem(item::TABDIR));
  if (flag == 1) {
    LPSW.ITSCOD = 7;
    DBIS.DTCODE() = 7;
  }
  SRCCHK(A.BNDRY, DT(1), ritem(item::RUNCTR), objectHeaderRows(A.HWORK), iitem(item::OBJTBL),
         DIES.DWLSTA);
  {
    DriveTorqueArrays dt;
    dt.BNDRY = A.BNDRY, dt.BDYPAR = ritem(item::IFPAIR), dt.NODFRC = ritem(item::NODFRC);
    dt.RZ = ritem(item::RZ), dt.BDYNOD = iitem(item::BNDNOD), dt.NODCOD = iitem(item::NODCOD);
    dt.NDOF = ndof;
    YROTBD(dt);
  }
  DRVENG(A.BNDRY, flag);
  if (flag == 1) DBIS.DTCODE() = 5;

  // 17. Clocks.
  if (!machining || ALEW.ALEOPT == 3) {
    ADS2.TIMNOW += DT(1);
    ADS2.TLOCAL += DT(1);
  }

  // 18. Wear and the state variables.
  STPTM.TMPHAS = 3;
  WEARPP(A);
  std::int32_t headerLength = 0;
  STUPD(A, ADS2.TIMNOW, DT(1), STPTM.TMPHAS, headerLength);
  if (GETP.IROL25() > 0) ROL25R(objectHeaderRows(A.HWORK));

  // 19. User mesh hook; object averages; limiting strain rate.
  CALMSH(A.RWORK, A.IWORK, ritem(item::OBJREC), A.BNDRY, iitem(item::OBJTBL), RSCE.NUMOBJ(),
         meshHookArrays(A), 1);
  OBJAVG(A);
  LIMSTR(A);

  // 20. Listing.
  if (STEP.DSTRKS() > 0.0) {
    double stroke = 0.0;
    const std::int32_t die = DBIS.IPRDIE();
    if (die >= 1 && die <= RSCE.NUMBDY())
      stroke = std::hypot(A.BNDRY(dw::dispX, die), A.BNDRY(dw::dispY, die));
    writeFmt(IOUT,
             "(/,' UPDATED TIME/STROKE     =  ',2E15.6,/,' TIME/STROKE INCREMENT   =  ',2E15.6)",
             {ADS2.TIMNOW, stroke, DT(1), DT(1) * STPTM.DSPEED});
  } else {
    writeFmt(IOUT, "(/,' UPDATED TIME       =  ',E15.6,/,' TIME INCREMENT     =  ',E15.6)",
             {ADS2.TIMNOW, DT(1)});
  }
}

void solveIncrement(StepArrays& A) {
  for (;;) {
    springPass(DBIS.StepNo());
    if (preparationOverride != nullptr) {
      preparationOverride(A);
    } else {
      incrementStart(A);
      equationSetup(A);
    }
    velocitySolution(A);
    if (acceptIncrement(A) == Acceptance::Restart) continue;
    stateUpdates(A);
    return;
  }
}

}  // namespace kal
