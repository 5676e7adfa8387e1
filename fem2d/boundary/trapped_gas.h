// Trapped-gas data that other subsystems read: the gas force on each die-control record.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// The trapped-gas force (x, y) of every die-control record, kept by the trapped-gas
// routines: value j of record b is forces(j, b). Read only when the run has gas pockets.
// Stand-in until the trapped-gas routines are built: stops with a listing line naming the
// feature (a run without gas pockets never asks).
View<double> gasForces(std::int32_t numbdy);

}  // namespace kal
