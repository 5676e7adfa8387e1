// The program entry of the engine (part of the user-routine kit).
#pragma once

namespace kal {

// Sets the floating-point modes (53-bit x87 precision, flush-to-zero and
// denormals-are-zero off), runs the top routine and ends the process with 0.
int KALMAIN();

}  // namespace kal
