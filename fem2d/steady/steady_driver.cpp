#include "fem2d/steady/steady_driver.h"

#include <cstdlib>

#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/database_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/step_arrays.h"
#include "fem2d/common/timers.h"
#include "fem2d/steady/steady_heat.h"
#include "fem2d/steady/steady_temperature.h"
#include "fem2d/thermal/blocks.h"
#include "fem2d/thermal/mesh_checks.h"
#include "fem2d/thermal/step_manager.h"
#include "fem2d/thermal/temperature_iteration.h"
#include "lib2d/format.h"
#include "lib2d/units.h"

namespace kal {

namespace {

// The layout words of the solution array of the step drivers for a profile of length S:
// the right-hand side, the lower-row profile, a spare node section and the temperatures of
// the start of the step; word 6 is its length, which the work-array check adds.
void setSolutionLayout(std::int64_t S) {
  const std::int32_t n = RSCE.NUMNP(), s = static_cast<std::int32_t>(S);
  SOLPTR.words(1) = 1;
  SOLPTR.words(2) = n + 1;
  SOLPTR.words(3) = n + 1;
  SOLPTR.words(4) = n + s + 1;
  SOLPTR.words(5) = 2 * n + s + 1;
  SOLPTR.words(6) = 3 * n + s + 1;
}

// The time increment of pass k of a run without deformation (no time-step table), the
// clocks of the step and the user mesh hook before it.
void chooseIncrement(std::int32_t k) {
  stepIncrement(k);
  TIMER(-1);
  TIMER(-2);
  TIMER(-3);
  if (THHOOK.meshHook) THHOOK.meshHook(0, k);
  clearStepTimers();
}

}  // namespace

void SSTDRV(View<double> RWORK, View<double> HWORK, View<std::int32_t> IWORK,
            View<std::int32_t> NODBLK, View<std::int32_t> BNDBK1, View<std::int32_t> BNDBK2,
            View<double> RSCR, View<std::int32_t> ISCR, View<std::int32_t> RUNA,
            View<std::int32_t> RUNB, View<double> OBJRCS, View<double> DESIGN, View<double> RUNC,
            std::int32_t& scratch, View<std::int32_t> GASINT, View<double> GASREL, SteadyRun& run) {
  (void)RWORK, (void)IWORK, (void)NODBLK, (void)RSCR, (void)ISCR, (void)OBJRCS, (void)DESIGN,
      (void)RUNC, (void)scratch, (void)GASINT, (void)GASREL;
  const std::int32_t IRUNTP = SMTP.IRUNTP;
  const bool modules =
      HTTM.ICARB() == 1 || HTTM.IHEATK() == 1 || HTTM.IHTSW() == 1 || HTTM.IPHASE() > 0;
  if (IRUNTP == 1 && !modules) return;
  loadHeatWords();
  // The step size of the primary die's movement (mode 3) has its own message; no time-step
  // table is read here.
  checkThermalTables(DBIS.IDTMOD() != 3, false);

  // The contact, the equations and the profiles for every pass of this call.
  heatTransferContact(BNDBK1, BNDBK2, RUNA, RUNB);
  SteadySystem S;
  S.sys.CNPAIR = RUNA;
  steadySystemSetup(S);
  setSolutionLayout(static_cast<std::int64_t>(S.sys.A.size()));
  ARRCHK();
  if (DBIS.IDTMOD() == 3 && STEP.DTMAX() == 0.0) STEP.DTMAX() = HTBC.DTMIN;
  const std::int32_t passes = IRUNTP == 2 ? DBIS.NSTPLF() : 1;
  if (IRUNTP == 2) SSTU.DTSTEP(1) = STEP.DTMAX();

  for (std::int32_t k = 1; k <= passes; ++k) {
    if (IRUNTP == 2) chooseIncrement(k);
    DBIS.StepNo() = std::abs(DBIS.StepNo());
    if (DBIS.StepNo() == 0) DBIS.StepNo() = 1;
    writeFmt(IOUT,
             "(/,' TEMPERATURE CALCULATION FOR STEP: ',I7,'               (ITR # = ',I5,' )',/)",
             {DBIS.StepNo(), STPLP.INCSTP});
    if (IRUNTP > 1 || HTTM.IHTSW() == 1) {
      SSTIFH(S);
      SSTITR(S, k, run);
    }
    if (DBIS.IDTMOD() == 3) TMPDTC(TMIT.PREVDT, iitem(item::OBJTBL));
    if (IRUNTP == 3) return;
    // The deformation step loop (run type 1) closes its own steps.
    if (IRUNTP != 1 && (IRUNTP == 2 || HTTM.IDHGSW() == 0)) closeThermalStep(k, HWORK);
    if (IRUNTP == 2 && THHOOK.stopTest) {
      std::int32_t flag = 0;
      THHOOK.stopTest(flag);
    }
  }
  writeFree(IOUT, {"mem. aloc check in steady state", 0});
  writeFmt(IOUT,
           "(//,'******Message*******',/,     ' Simulation is completed and stopped at the user "
           "specified time step')");
}

}  // namespace kal
