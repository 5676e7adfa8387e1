#include "fem2d/driver/thermal_run.h"

#include "fem2d/common/step_arrays.h"
#include "fem2d/driver/step_completion.h"
#include "fem2d/thermal/step_manager.h"

namespace kal {

namespace {

StepArrays thermalArrays;

void writeThermalStep() { writeIncrement(thermalArrays); }
void thermalStopTest(std::int32_t& flag) { stopCriteria(thermalArrays, 1, flag); }

}  // namespace

void installThermalRunHooks(View<double> RWORK, View<double> HWORK, View<std::int32_t> IWORK,
                            View<double> BNDRY) {
  thermalArrays = StepArrays{};
  thermalArrays.RWORK = RWORK;
  thermalArrays.HWORK = HWORK;
  thermalArrays.IWORK = IWORK;
  thermalArrays.BNDRY = BNDRY;
  THHOOK.writeStep = writeThermalStep;
  THHOOK.stopTest = thermalStopTest;
}

}  // namespace kal
