// The steady-state temperature step driver of the machining mode.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// Runs the requested steps of a machining run without an ALE interval and returns at the
// end of the run. Arguments as HITMGR receives them, without the induction block.
void SSTDRV(View<double> RWORK, View<double> HWORK, View<std::int32_t> IWORK,
            View<std::int32_t> NODBLK, View<std::int32_t> BNDBK1, View<std::int32_t> BNDBK2,
            View<double> RSCR, View<std::int32_t> ISCR, View<std::int32_t> RUNA,
            View<std::int32_t> RUNB, View<double> OBJRCS, View<double> DESIGN, View<double> RUNC,
            std::int32_t& scratch, View<std::int32_t> GASINT, View<double> GASREL);

}  // namespace kal
