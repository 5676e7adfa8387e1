// Default of the user flow-stress hook, used while the user-routine kit is not linked in.
#include "fem2d/material/user_hooks.h"

#include "fem2d/common/blocks.h"
#include "fem2d/driver/run_stop.h"
#include "lib2d/format.h"

namespace kal {

__attribute__((weak)) void USRMTR(std::int32_t NUM, double& SIG, double& DSDE, double& DSDR,
                                  double& EPS, double* RATE, double& TEMP) {
  (void)SIG, (void)DSDE, (void)DSDR, (void)EPS, (void)RATE, (void)TEMP;
  if (NUM >= 2 && NUM <= 10) return;  // the empty routines of the kit
  writeFmt(IOUT, "(/,' User flow stress routine',I5,' is not available in this build')", {NUM});
  STOPC.ISTOP = 6;
  STOPC.ISTCOD = 1007;
  STOPRM();
}

}  // namespace kal
