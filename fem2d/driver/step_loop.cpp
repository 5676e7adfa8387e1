/*
 * Runs the step loop of a deformation run on the global STEPAR, through which its stages share
 * their arrays. Set-up bounds the loop; each step then solves, completes, stores and checks its
 * increments until nextIncrement ends it. When stepStart returns false, only the stop checks and
 * the advance follow.
 */
#include "fem2d/driver/step_loop.h"

#include "fem2d/common/blocks.h"
#include "fem2d/common/contact_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/step_arrays.h"
#include "fem2d/driver/increment.h"
#include "fem2d/driver/step_completion.h"
#include "fem2d/driver/step_setup.h"
#include "fem2d/driver/step_start.h"
#include "lib2d/format.h"

namespace kal {

void STPMGR(View<double> RWORK, View<double> HWORK, View<std::int32_t> IWORK, View<double> BNDRY,
            View<std::int32_t> NODBLK, View<double> RSCR, View<std::int32_t> ISCR,
            View<std::int32_t> RUNA, View<std::int32_t> RUNB, View<double> OBJRCS,
            View<double> DESIGN, View<double> RUNC, std::int32_t& GASMOD, View<std::int32_t> GASINT,
            View<double> GASREL, View<double> INDBLK) {
  StepArrays& A = STEPAR;
  // The reset drops what an earlier call left in STEPAR, so it must precede the assignments below.
  A = StepArrays{};
  A.RWORK = RWORK;
  A.HWORK = HWORK;
  A.IWORK = IWORK;
  A.BNDRY = BNDRY;
  A.NODBLK = NODBLK;
  A.RSCR = RSCR;
  A.ISCR = ISCR;
  A.RUNA = RUNA;
  A.OSCREC = RUNB;
  A.OBJRCS = OBJRCS;
  A.DESIGN = DESIGN;
  A.RUNC = RUNC;
  A.GASCNT = GASMOD;
  A.GASINT = GASINT;
  A.GASREL = GASREL;
  A.INDBLK = INDBLK;

  // 1. Set-up; the friction-heat reduction fraction of the run.
  setUpStepLoop(A);
  View<double> RUNCTR = ritem(item::RUNCTR);
  if (RUNCTR.extent() >= 66) CNTW.FRHRED = RUNCTR(66);

  // 2.-11. Steps.
  bool more = STPLP.ISTEPR <= STPLP.NSTPRN;
  while (more) {
    if (stepStart(A)) {
      // 4.-10. Increments of the step.
      for (;;) {
        if (incrementOverride != nullptr) {
          incrementOverride(A);
        } else {
          solveIncrement(A);
        }
        completeIncrement(A);
        // The increment is stored before the checks, because these can end the run through STOPRM
        // and it would then be missing from FOR003.
        writeIncrement(A);
        stopChecks(A);
        if (!nextIncrement(A)) break;
      }
    } else {
      stopChecks(A);
    }
    more = advanceStep(A);
  }

  // 12. End of the run.
  endOfRun(A);
}

}  // namespace kal
