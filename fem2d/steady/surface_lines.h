// The free-surface lines of ALE runs outside the machining mode: the stretches of the first
// object's boundary that run from a code-4 node to a code-5 node are found once per run and
// turned towards the flow at every step; the other objects follow the step's motion.
#pragma once
#include <cstdint>

#include "fem2d/common/steady_blocks.h"
#include "fem2d/common/view.h"
#include "fem2d/steady/chip_surface.h"

namespace kal {

// SSLINE: finds and prints the lines at the first call that finds any (FSLINE), corrects them
// on RZ (SSLIN2) and gives objects 2 and above the advanced coordinates of the step.
void SSLINE(const ChipModel& m, View<double> advanced, SteadyRun& run);

// SSLIN2: moves each line's nodes sideways towards the local flow direction and smooths the
// interior nodes in a box under the line. o.boundary is the object's boundary stretch.
void SSLIN2(const ChipObject& o, FreeSurfaceLines& lines);

}  // namespace kal
