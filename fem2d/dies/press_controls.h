// Die-kinematics services of the deformation step loop: the hammer energy update.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// Hammer (movement type 2) energy update after a step: the work of the dies' loads over the
// movement time, divided by the efficiency (from the efficiency table when word 70 names
// one), comes out of the energy die's word 10; flag (out) 1 when the energy is used up.
void HAMEFF(View<double> BNDRY, std::int32_t& flag, View<double> TABDAT, View<std::int32_t> TABDIR);

}  // namespace kal
