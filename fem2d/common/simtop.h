// The top routine of the engine.
#pragma once

namespace kal {

// Prepares and runs one simulation in the working directory; returns after the run stop.
void SIMTOP();

}  // namespace kal
