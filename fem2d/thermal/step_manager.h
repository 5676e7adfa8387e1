// The step manager of runs without deformation.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// Runs all requested steps of a run without deformation and returns at the end of the run.
// Arguments: the work arrays, the node block, boundary blocks 1 and 2, the step scratch
// arrays, run integer arrays A and B, the objective records, the design data, run real
// array C, a scratch word, the gas-pocket integers and reals and the induction block.
void HITMGR(View<double> RWORK, View<double> HWORK, View<std::int32_t> IWORK,
            View<std::int32_t> NODBLK, View<std::int32_t> BNDBK1, View<std::int32_t> BNDBK2,
            View<double> RSCR, View<std::int32_t> ISCR, View<std::int32_t> RUNA,
            View<std::int32_t> RUNB, View<double> OBJRCS, View<double> DESIGN, View<double> RUNC,
            std::int32_t& scratch, View<std::int32_t> GASINT, View<double> GASREL,
            View<double> INDBLK);

}  // namespace kal
