#include "fem2d/thermal/step_manager.h"

#include "fem2d/common/blocks.h"
#include "fem2d/common/run_stop.h"

namespace kal {

void HITMGR(View<double> RWORK, View<double> HWORK, View<std::int32_t> IWORK,
            View<std::int32_t> NODBLK, View<std::int32_t> BNDBK1, View<std::int32_t> BNDBK2,
            View<double> RSCR, View<std::int32_t> ISCR, View<std::int32_t> RUNA,
            View<std::int32_t> RUNB, View<double> OBJRCS, View<double> DESIGN, View<double> RUNC,
            std::int32_t& scratch, View<std::int32_t> GASINT, View<double> GASREL,
            View<double> INDBLK) {
  (void)RWORK, (void)HWORK, (void)IWORK, (void)NODBLK, (void)BNDBK1, (void)BNDBK2, (void)RSCR,
      (void)ISCR, (void)RUNA, (void)RUNB, (void)OBJRCS, (void)DESIGN, (void)RUNC, (void)scratch,
      (void)GASINT, (void)GASREL, (void)INDBLK;
  // The field modules: carbon diffusion, heating, heat transfer or phase transformation.
  const bool modules =
      HTTM.ICARB() == 1 || HTTM.IHEATK() == 1 || HTTM.IHTSW() == 1 || HTTM.IPHASE() >= 1;
  if (!modules && SMTP.IRUNTP == 1) return;
  stopNotAvailable("The step manager of runs without deformation");
}

}  // namespace kal
