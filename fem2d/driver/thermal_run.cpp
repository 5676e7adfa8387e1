#include "fem2d/driver/thermal_run.h"

#include <algorithm>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/database_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/step_arrays.h"
#include "fem2d/driver/step_completion.h"
#include "fem2d/driver/step_utils.h"
#include "fem2d/optimisation/optimisation.h"
#include "fem2d/thermal/step_manager.h"

namespace kal {

namespace {

StepArrays thermalArrays;
// Zeroed stand-ins of the deformation loop's step arrays that the user mesh hook receives
// (a run without deformation has none): nodal, integration-point and element arrays at
// least as long as the loop's.
std::vector<double> hookNodal[4], hookPoints, hookElements;

void thermalMeshHook(std::int32_t stage, std::int32_t pass) {
  (void)pass;
  MeshHookArrays m;
  m.ELMSEP = View<double>(hookElements.data(), 6, static_cast<std::int64_t>(hookElements.size()));
  m.STPA23 = hookNodal[0].data();
  m.STPA50 = hookPoints.data();
  m.STPA55 = hookNodal[1].data();
  m.STPA56 = hookNodal[2].data();
  m.STPW57 = DBIS.StepNo();
  m.STPA58 = hookNodal[3].data();
  CALMSH(thermalArrays.RWORK, thermalArrays.IWORK, ritem(item::OBJREC), thermalArrays.BNDRY,
         iitem(item::OBJTBL), RSCE.NUMOBJ(), m, stage);
}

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
  const std::size_t numnp = static_cast<std::size_t>(std::max(RSCE.NUMNP(), 1));
  const std::size_t numel = static_cast<std::size_t>(std::max(RSCE.NUMEL(), 1));
  for (auto& v : hookNodal) v.assign(6 * numnp, 0.0);
  hookPoints.assign(4 * numel, 0.0);
  hookElements.assign(6 * numel, 0.0);
  THHOOK.meshHook = thermalMeshHook;
  THHOOK.writeStep = writeThermalStep;
  THHOOK.stopTest = thermalStopTest;
}

}  // namespace kal
