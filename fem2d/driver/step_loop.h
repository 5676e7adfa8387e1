// The entry of the deformation step loop.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// Deformation step loop: runs the requested steps of a deformation run and returns at the
// end of the run. Arguments as the simulation driver passes them: the work arrays, the
// die-control records, the node block, the step scratch arrays, run integer arrays A and B,
// the objective records, the design data, run real array C, the gas mode, the gas-pocket
// integers and reals and the induction block.
void STPMGR(View<double> RWORK, View<double> HWORK, View<std::int32_t> IWORK, View<double> BNDRY,
            View<std::int32_t> NODBLK, View<double> RSCR, View<std::int32_t> ISCR,
            View<std::int32_t> RUNA, View<std::int32_t> RUNB, View<double> OBJRCS,
            View<double> DESIGN, View<double> RUNC, std::int32_t& GASMOD, View<std::int32_t> GASINT,
            View<double> GASREL, View<double> INDBLK);

}  // namespace kal
