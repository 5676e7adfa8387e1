// The steady temperature step driver of the machining mode.
#pragma once
#include <cstdint>

#include "fem2d/common/steady_blocks.h"
#include "fem2d/common/view.h"

namespace kal {

// SSTDRV: the temperature step of the machining mode without an ALE interval, in place of
// the thermal step manager, with its arguments (without the induction block) and the
// steady-state words of the run.
//  - Called by the simulation driver (a run without deformation): runs the requested steps
//    (time step, the steady temperatures, the step closed and written, the stop criteria)
//    and returns at the end of the run.
//  - Called by the deformation step loop (run types 1 and 3): one steady temperature
//    solution of the increment; with run type 1 only when a field module is switched on.
//    The loop advances the time and writes its steps.
// No time-step table is read and no progress is reported to the job-status file.
void SSTDRV(View<double> RWORK, View<double> HWORK, View<std::int32_t> IWORK,
            View<std::int32_t> NODBLK, View<std::int32_t> BNDBK1, View<std::int32_t> BNDBK2,
            View<double> RSCR, View<std::int32_t> ISCR, View<std::int32_t> RUNA,
            View<std::int32_t> RUNB, View<double> OBJRCS, View<double> DESIGN, View<double> RUNC,
            std::int32_t& scratch, View<std::int32_t> GASINT, View<double> GASREL, SteadyRun& run);

}  // namespace kal
