// The streamline strain integration of the machining mode.
#pragma once
#include <cstdint>

#include "fem2d/common/step_arrays.h"

namespace kal {

// Recomputes the effective strain of the plastic objects along the streamlines (pass 1 and
// pass 2 after each step). Not part of this build: a run that reaches it stops.
void SSSTRN(StepArrays& A, std::int32_t pass);

}  // namespace kal
