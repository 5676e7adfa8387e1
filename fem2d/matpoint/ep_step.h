// Pieces shared by the three return mappings of the elasto-plastic point.
#pragma once

#include "fem2d/matpoint/ep_returns.h"

namespace kal {

// Element-level values at the first point of an element into EPSTEP: temperatures of the
// step, ELCONS, THEXPN, and for creep codes 3 and 4 the time/temperature factor F.
void epElementValues(const EpPoint& a);

// Rotation back to the current frame of a four-component point: the constitutive matrix,
// the plastic strain increment, the strain increment, the stress and, when creepPositive,
// the creep strain increment.
void epRotateBack(EpPoint& a, bool creepPositive);

}  // namespace kal
