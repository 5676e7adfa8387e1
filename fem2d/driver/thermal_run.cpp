#include "fem2d/driver/thermal_run.h"

#include "fem2d/common/items.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/step_arrays.h"
#include "fem2d/driver/step_completion.h"
#include "fem2d/optimisation/optimisation.h"
#include "fem2d/thermal/step_manager.h"

namespace kal {

namespace {

StepArrays thermalArrays;

void writeThermalStep() { writeIncrement(thermalArrays); }
// The stop criteria after a written step; a criterion met ends the run.
void thermalStopTest(std::int32_t& flag) {
  stopCriteria(thermalArrays, 0, flag);
  if (flag == 0) return;
  OBJEVL(thermalArrays.RWORK, thermalArrays.IWORK, thermalArrays.DESIGN, iitem(item::ELMCON),
         thermalArrays.RUNA);
  STOPRM();
}

}  // namespace

void installThermalRunHooks(View<double> RWORK, View<double> HWORK, View<std::int32_t> IWORK,
                            View<double> BNDRY, View<double> DESIGN, View<std::int32_t> RUNA) {
  thermalArrays = StepArrays{};
  thermalArrays.RWORK = RWORK;
  thermalArrays.HWORK = HWORK;
  thermalArrays.IWORK = IWORK;
  thermalArrays.BNDRY = BNDRY;
  thermalArrays.DESIGN = DESIGN;
  thermalArrays.RUNA = RUNA;
  THHOOK.writeStep = writeThermalStep;
  THHOOK.stopTest = thermalStopTest;
}

}  // namespace kal
