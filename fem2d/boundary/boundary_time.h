// Time tables of boundary values that other subsystems call: BCTIME, the mean value of the
// global time history on the nodes.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// A(i) := the mean value of the global time history at t + dt for every node i of every
// object (OBJTBL words 5 to 6); nothing when the run has no global time history.
// Stand-in until the time tables of boundary values are built: a run with a global time
// history stops with a listing line naming the feature.
void BCTIME(View<double> A, View<std::int32_t> OBJTBL, double t, double dt);

}  // namespace kal
