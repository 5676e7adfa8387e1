#include "fem2d/steady/steady_driver.h"

#include "fem2d/common/run_stop.h"

namespace kal {

void SSTDRV(View<double> RWORK, View<double> HWORK, View<std::int32_t> IWORK,
            View<std::int32_t> NODBLK, View<std::int32_t> BNDBK1, View<std::int32_t> BNDBK2,
            View<double> RSCR, View<std::int32_t> ISCR, View<std::int32_t> RUNA,
            View<std::int32_t> RUNB, View<double> OBJRCS, View<double> DESIGN, View<double> RUNC,
            std::int32_t& scratch, View<std::int32_t> GASINT, View<double> GASREL) {
  (void)RWORK, (void)HWORK, (void)IWORK, (void)NODBLK, (void)BNDBK1, (void)BNDBK2, (void)RSCR,
      (void)ISCR, (void)RUNA, (void)RUNB, (void)OBJRCS, (void)DESIGN, (void)RUNC, (void)scratch,
      (void)GASINT, (void)GASREL;
  stopNotAvailable("The steady-state machining mode");
}

}  // namespace kal
