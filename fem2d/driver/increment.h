// One increment of the deformation step loop: from the restart point (increment start)
// through the velocity solution with its cuts and retries to the accepted increment with
// its state updates.
#pragma once

#include "fem2d/common/step_arrays.h"

namespace kal {

// Runs the increment start, the equation set-up, the velocity solution (direct or
// Newton-Raphson/BFGS, with retries and cuts), the time-step judge and node-separation
// restarts, and the ordered state updates of the accepted increment. Returns when the
// increment is accepted and updated (DTSTEP(1) is the span it took); a failure that
// cannot be cured ends the run through the run stop.
void solveIncrement(StepArrays& A);

// Test seam: when set, the step loop calls this instead of solveIncrement.
inline void (*incrementOverride)(StepArrays& A) = nullptr;

}  // namespace kal
