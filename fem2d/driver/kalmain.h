// The program entry of the engine: floating-point modes, then the top routine.
#pragma once

namespace kal {

// Sets the floating-point modes (53-bit x87 precision in the 64-bit build, flush-to-zero
// and denormals-are-zero off), runs the top routine and ends the process with 0.
int KALMAIN();

}  // namespace kal
