#include "fem2d/driver/step_loop.h"


#include "fem2d/common/blocks.h"
#include "fem2d/driver/run_stop.h"
#include "lib2d/format.h"

namespace kal {

void stopNotAvailable(std::string_view feature) {
  writeFmt(IOUT, "(/,1X,A,' is not available in this build')", {feature});
  STOPC.ISTOP = 6;
  STOPC.ISTCOD = 1007;
  STOPRM();
}

void STPMGR(View<double> RWORK, View<double> HWORK, View<std::int32_t> IWORK, View<double> BNDRY,
            View<std::int32_t> NODBLK, View<double> RSCR, View<std::int32_t> ISCR, View<std::int32_t> RUNA,
            View<std::int32_t> RUNB, View<double> OBJRCS, View<double> DESIGN, View<double> RUNC,
            std::int32_t& GASMOD, View<std::int32_t> GASINT, View<double> GASREL, View<double> INDBLK) {
  (void)RWORK, (void)HWORK, (void)IWORK, (void)BNDRY, (void)NODBLK, (void)RSCR, (void)ISCR, (void)RUNA,
      (void)RUNB, (void)OBJRCS, (void)DESIGN, (void)RUNC, (void)GASMOD, (void)GASINT, (void)GASREL,
      (void)INDBLK;
  stopNotAvailable("The deformation step loop");
}

}  // namespace kal
