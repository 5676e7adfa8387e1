/*
 * Decides how far the deformation loop advances in time. stepStart plans the span DTMAX from a
 * reference step, a table or the adaptive rule and takes the first increment from it.
 * incrementSize then turns stroke into time and applies the stroke, press and distance limits, and
 * nextIncrement sizes what follows inside the step. They pass values on through DTSTEP: word 1 is
 * the increment to compute, 2 a part left over, 3 the stroke, 5 the planned span. A DTMAX of zero
 * left by stepStart tells incrementSize to derive the time from the stroke, so the two must run in
 * that order.
 */
#include "fem2d/driver/step_start.h"

#include "fem2d/common/die_words.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/dies/time_step_criteria.h"

#include <algorithm>
#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/database_blocks.h"
#include "fem2d/common/die_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/common/table_helpers.h"
#include "fem2d/common/timers.h"
#include "fem2d/dies/blocks.h"
#include "fem2d/dies/dwell.h"
#include "fem2d/driver/model_checks.h"
#include "fem2d/driver/rolling.h"
#include "fem2d/driver/step_services.h"
#include "fem2d/driver/step_setup.h"
#include "fem2d/driver/switch_files.h"
#include "fem2d/iteration/damping.h"
#include "lib2d/format.h"
#include "lib2d/process.h"
#include "run/job_status.h"

namespace kal {

namespace {

// A step that cannot advance in time: the error line, then the run stops (stop state 3,
// code 1010).
[[noreturn]] void stopWithoutTimeStep(StepArrays& A, const char* format) {
  writeFmt(IOUT, format);
  // The stop words and the release of the work blocks have to precede STOPRM, which does not come
  // back here.
  STOPC.ISTCOD = 1010;
  STOPC.ISTOP = 3;
  RMLIST(iitem(item::OBJTBL));
  giveBackWorkBlocks(A, WorkBlocks::StepStart);
  STOPRM();
}

// Gives 0 when IPRDIE names no record in 1..NUMBDY, so a model without a primary die shows zero
// speed, stroke limit and press rate. incrementSize turns that zero speed into an error stop.
double primaryDieWord(View<double> BNDRY, int w) {
  const std::int32_t die = DBIS.IPRDIE();
  if (die < 1 || die > RSCE.NUMBDY()) return 0.0;
  return BNDRY(w, die);
}

double primaryDieSpeed(View<double> BNDRY) {
  return std::hypot(primaryDieWord(BNDRY, dw::velX), primaryDieWord(BNDRY, dw::velY));
}

void increaseLine(double from, double to) {
  writeFmt(IOUT, "(/' INCREASE TIME STEP FROM ',E12.5,' TO ',E12.5/)", {from, to});
}

}  // namespace

// Scales DTMAX, held by reference, by the iteration count ITRLST and copies the result to DTREF.
// Scaling needs both DTLOW and DTHIGH non-zero; otherwise just the mode 3 cap acts. An ITRLST of 0
// leaves the size unscaled.
void DTCHNG(std::int32_t, std::int32_t IDTMOD, double DTCAP) {
  double& dtmax = STEP.DTMAX();
  if (STEP.DTLOW != 0.0 && STEP.DTHIGH != 0.0) {
    const std::int32_t n = STPLP.ITRLST;
    if (DITR.IFULDI == 1 && n >= 1 && n <= 10) {
      const double old = dtmax;
      dtmax *= 1.25;
      increaseLine(old, dtmax);
    }
    // This test also holds after the one above, so with IFULDI = 1 the factors multiply: DTMAX 0.1
    // and 4 iterations give 0.125, then 0.1875. With IFULDI = 0 the same count gives 0.125.
    if (n >= 1 && n <= 5) {
      const double f = DITR.IFULDI == 1 ? 1.5 : 1.25;
      const double old = dtmax;
      dtmax *= f;
      increaseLine(old, dtmax);
    }
    if (DITR.IFULDI == 0 && n > 20) {
      const double old = dtmax;
      dtmax *= 0.5;
      writeFmt(IOUT, "(/' DECREASE TIME STEP FROM ',E12.5,' TO ',E12.5/)", {old, dtmax});
    }
    if (dtmax < STEP.DTLOW) dtmax = STEP.DTLOW;
    if (dtmax > STEP.DTHIGH) dtmax = STEP.DTHIGH;
    // The cap comes after the bounds, so a DTCAP below DTLOW wins.
    if (IDTMOD == 3 && DTCAP != 0.0 && DTCAP < dtmax) dtmax = DTCAP;
  } else if (IDTMOD == 3 && DTCAP != 0.0) {
    dtmax = DTCAP;
  }
  STEP.DTREF = dtmax;
}

bool stepStart(StepArrays& A) {
  // 1. Progress and user abort.
  int result = 0;
  // ISTEPR counts from 1, hence the -1: a start step of 11 with ISTEPR 3 reports step 13.
  const int current = STPTM.ISTPS0 - 1 + STPLP.ISTEPR;
  const int last = STPTM.ISTPS0 - 1 + STPTM.NSTPL0;
  report_job_step(current, last, DBIS.SimNo(), result);
  if (result < 0) {
    writeFree(IOUT, {"***  Simulation Aborted by User  ***"});
    endProcess(0);
  }

  // 2.-3. Dwell.
  if (DIES.DWLSTA == 0)
    DWELL(A.BNDRY, ritem(item::RUNCTR), objectHeaderRows(A.HWORK), iitem(item::OBJTBL),
          DBIS.IPRDIE(), DIES.DWLSTA);
  if (GETP.IROL25() > 0) ROL25T();
  if (DIES.DWLSTA == 1) {
    STEP.DTREF = ritem(item::RUNCTR)(10);
    STEP.DSTRKS() = 0.0;
  }

  // 4. Steady-state iteration number.
  STPTM.ISSITR += 1;

  // 5. Planned span.
  if (STEP.IDTTAB == 0) {
    STEP.DTMAX() = STEP.DSTRKS() != 0.0 ? 0.0 : STEP.DTREF;
  } else {
    const double x1 = ADS2.ILOCTM == 1 ? ADS2.TLOCAL : ADS2.TIMNOW;
    const double x2 = ADS2.CRTSTK;
    TABVAL(ritem(item::TABDAT), iitem(item::TABDIR), STEP.NDTTAB, STEP.DTMAX(), STEP.DSTRKS(),
           STEP.IDTTAB, x1, x2);
    STEP.DTREF = STEP.DTMAX();
  }

  // A dwelling step has no stroke to derive its span from: without a dwell time step (or a
  // time-step table, or the increment of time-step mode 3) it would never advance in time
  // and the dwell would never end.
  if (DIES.DWLSTA == 1 && !(STEP.DTMAX() > 0.0) && DBIS.IDTMOD() != 3)
    stopWithoutTimeStep(
        A, "(//,'*** ERROR: Time increment per step of the dwell',' should be defined!')");

  // 6.-7. Time and stroke left.
  STPTM.TREM = RUNLIM.TIMLIM > 1.0e-10 ? RUNLIM.TIMLIM - ADS2.TIMNOW : 1.0e10;
  // Both terms are vector lengths, so signs drop out: a limit of (0, -50) with (0, -48) travelled
  // leaves 2. With no limit set the difference is zero or negative, and incrementSize then applies
  // no stroke limit.
  STPTM.SREM =
      std::hypot(primaryDieWord(A.BNDRY, dw::strokeLimX), primaryDieWord(A.BNDRY, dw::strokeLimY)) -
      std::hypot(primaryDieWord(A.BNDRY, dw::dispX), primaryDieWord(A.BNDRY, dw::dispY));
  SMLZER(STPTM.SREM, iitem(item::OBJTBL));

  // 8. Timers.
  STPTM.TMPHAS = 1;
  STPTM.IPRFRD = SOLD.RENUMD;
  for (std::int32_t t = 1; t <= 3; ++t) TIMER(-t);
  clearStepTimers();

  // 9. Damping activation, step-start velocities.
  STPRST(0, STPTM.INCDMP, STPLP.ISTEPR, iitem(item::OBJTBL), ritem(item::RZ), iitem(item::ELMCON),
         ritem(item::URZ), A.BNDRY, iitem(item::BNDNOD), iitem(item::NODCOD), View<double>(),
         ritem(item::EPSRAT), ritem(item::OBJREC));
  {
    View<double> URZ = ritem(item::URZ);
    const std::int64_t nodal =
        std::int64_t(RSCE.NUMNP()) * (rowLength(item::URZ) > 0 ? rowLength(item::URZ) : 2);
    // The shortest of the three lengths bounds the copy, so neither array is overrun.
    const std::int64_t n = std::min({A.URZOLD.extent(), URZ.extent(), nodal});
    for (std::int64_t i = 1; i <= n; ++i) A.URZOLD(i) = URZ(i);
  }

  // 10. Time-step mode 3.
  if (DBIS.IDTMOD() == 3) {
    if (STEP.DTMAX() == 0.0) STEP.DTMAX() = STEP.DTINP();
    if (STEP.DTMAX() == 0.0)
      stopWithoutTimeStep(
          A, "(//,'*** ERROR: Time increment per step should be',' defined in this case!')");
    DTCHNG(STPLP.ISTEPR, DBIS.IDTMOD(), STEP.DTCAP());
    // Cleared after DTCHNG has read it, so that iterations already judged are not counted again at
    // the next step start.
    STPLP.ITRLST = 0;
    STPLP.ITRINC = 0;
  } else {
    SSTU.DTSTEP(3) = STEP.DSTRKS();
  }

  // 11. The first increment.
  SSTU.DTSTEP(1) = STEP.DTMAX();
  // Cuts the first increment to the time limit while DTSTEP(5) keeps the whole span: TREM 0.03 and
  // DTMAX 0.1 give 0.03 and 0.1.
  if (STPTM.TREM > 0.0 && STPTM.TREM < STEP.DTMAX()) SSTU.DTSTEP(1) = STPTM.TREM;
  SSTU.DTSTEP(5) = STEP.DTMAX();

  // 12. Time limit reached.
  if (STEP.DTREF > 0.0 && std::fabs(STPTM.TREM) / STEP.DTREF <= double(1.0e-5f)) {
    ADS2.TLOCAL += STPTM.TREM;
    if (RUNLIM.TIMLIM > 1.0e-10 && ADS2.TLOCAL > RUNLIM.TIMLIM) ADS2.TLOCAL = RUNLIM.TIMLIM;
    return false;
  }

  // An increment is to be computed: the first increment's size, the first step of the run,
  // the increment count and the die-movement skip flag of the step.
  STPTM.DTFRST = SSTU.DTSTEP(1);
  if (STPLP.ISTEPR == 1) STPTM.ISTP1 = DBIS.StepNo();
  STPLP.INCSTP = 0;
  STPLP.IDIESK = 0;
  if (SWCH.ISPPRS == 1) {
    PRSSPC(A.BNDRY, ritem(item::RZ), iitem(item::BNDNOD), iitem(item::SEGCOD), ritem(item::SEGPRS),
           iitem(item::OBJTBL));
    writeFree(IOUT, {"*** INFO: NURAX PRESSURE BCC CALCULATED ***"});
  }
  return true;
}

void incrementSize(StepArrays& A) {
  if (STEP.DSTRKS() > 0.0 && DBIS.IDTMOD() != 3) {
    STPTM.DSPEED = primaryDieSpeed(A.BNDRY);
    if (STPTM.DSPEED == 0.0) {
      writeFmt(IOUT,
               "(//,'*** ERROR: The movement control is not set for',' the primary die',/,"
               "'Time increment per step should be',' defined in this case!')");
      STOPC.ISTOP = 6;
      giveBackWorkBlocks(A, WorkBlocks::StepStart);
      STOPRM();
    }
    // Shortens the step to end on the stroke limit: 0.3 left at speed 2 gives 0.15. DTMAX becomes
    // non-zero here, so the next test does not replace it by the time of the full stroke.
    if (STPTM.SREM > 0.0 && STPTM.SREM < SSTU.DTSTEP(3)) {
      SSTU.DTSTEP(1) = STPTM.SREM / STPTM.DSPEED;
      SSTU.DTSTEP(3) = STPTM.SREM;
      SSTU.DTSTEP(5) = STEP.DTMAX() = STEP.DTREF = SSTU.DTSTEP(1);
    }
    if (STEP.DTMAX() == 0.0) {
      SSTU.DTSTEP(1) = STEP.DSTRKS() / STPTM.DSPEED;
      SSTU.DTSTEP(5) = STEP.DTMAX() = STEP.DTREF = SSTU.DTSTEP(1);
    }
    const double rate = primaryDieWord(A.BNDRY, dw::pressRate);
    // The step may last at most 0.1 / rate, so a rate of 4 allows 0.025. The test follows the
    // stroke conversion because a DTMAX still at 0 would never exceed the limit.
    if (nearestWord(primaryDieWord(A.BNDRY, dw::movement)) == mt::mechPress && rate > 0.0 &&
        double(0.1f) / rate < STEP.DTMAX()) {
      const double dt = double(0.1f) / rate;
      writeFree(IOUT, {" Info : Time step is adjusted for", " Mechanical Press"});
      writeFree(IOUT, {" From : ", STEP.DTMAX(), " to: ", dt});
      SSTU.DTSTEP(1) = SSTU.DTSTEP(5) = STEP.DTMAX() = STEP.DTREF = dt;
    }
  }
  double limit = SSTU.DTSTEP(1);
  std::int32_t lowered = 0;
  DTDIST(ritem(item::RZ), ritem(item::OBJREC), A.BNDRY, iitem(item::OBJTBL), RSCE.NUMOBJ(), limit,
         lowered);
  if (limit < SSTU.DTSTEP(1)) SSTU.DTSTEP(1) = limit;
}

bool nextIncrement(StepArrays&) {
  if (SSTU.DTSTEP(1) < 0.0) return false;
  // With adaptive stepping on, more than two failures or more than one increment end the step
  // early; the leftover DTSTEP(2) is dropped.
  if (SWCH.IADTSP == 1 && (STPLP.NFAIL > 2 || STPLP.INCSTP > 1)) {
    SSTU.DTSTEP(1) = STEP.DTMAX() > 0.0 ? STEP.DTMAX() : STEP.DTREF;
    writeFree(IOUT, {"** INFO: NEW TIME STEP IS ", SSTU.DTSTEP(1)});
    SSTU.DTSTEP(2) = 0.0;
    return false;
  }
  if (STPLP.ISTPDN != 0) return false;
  // A leftover above a thousandth of the span becomes the next increment: 0.04 of 0.1 gives 0.4,
  // so DTSTEP(1) = 0.04. A smaller one is dropped in favour of a full-size increment. A zero span
  // yields ratio 0 instead of a division by zero.
  const double r = SSTU.DTSTEP(5) != 0.0 ? SSTU.DTSTEP(2) / SSTU.DTSTEP(5) : 0.0;
  if (r > double(0.001f)) {
    SSTU.DTSTEP(1) = SSTU.DTSTEP(2);
  } else {
    SSTU.DTSTEP(1) = std::min(SSTU.DTSTEP(5), STEP.DTMAX());
  }
  SSTU.DTSTEP(2) = 0.0;
  if (STEP.DSTRKS() > 0.0) SSTU.DTSTEP(3) = SSTU.DTSTEP(1) * STPTM.DSPEED;
  // Adds up the iterations over the increments of a step; DTCHNG reads the sum at the next step
  // start in mode 3.
  STPLP.ITRLST += STPLP.ITRINC;
  return SSTU.DTSTEP(1) > 0.0;
}

}  // namespace kal
