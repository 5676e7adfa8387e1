#include "fem2d/boundary/boundary_time.h"

#include "fem2d/common/blocks.h"
#include "fem2d/common/die_blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/run_stop.h"
#include "lib2d/format.h"

namespace kal {

void BCTIME(View<double> A, View<std::int32_t> OBJTBL, double t, double dt) {
  (void)A, (void)OBJTBL, (void)t, (void)dt;
  if (TIMTAB.points() == 0) return;
  writeFmt(IOUT, "(/,1X,A,' is not available in this build')",
           {"Mean value of the global time history"});
  STOPC.ISTOP = 6;
  STOPC.ISTCOD = 1007;
  STOPRM();
}

}  // namespace kal
