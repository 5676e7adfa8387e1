#include "fem2d/boundary/trapped_gas.h"

#include "fem2d/common/blocks.h"
#include "fem2d/common/run_stop.h"
#include "lib2d/format.h"

namespace kal {

View<double> gasForces(std::int32_t numbdy) {
  (void)numbdy;
  writeFmt(IOUT, "(/,1X,A,' is not available in this build')", {"Trapped-gas forces on the dies"});
  STOPC.ISTOP = 6;
  STOPC.ISTCOD = 1007;
  STOPRM();
}

}  // namespace kal
