// The microstructure and carbon modules of a temperature pass: the grain sizes of the size
// row (GRSIZE, when real item 47 has rows), the carbon diffusion step (CARBSL, carbon
// switch ICARB 1) on the storage of the temperature system, and the microstructure update
// (GRNUPD, microstructure switch IGRAIN). The items of the model are gathered here into the
// argument structs of fem2d/phases.
#pragma once

#include "fem2d/thermal/temperature_iteration.h"

namespace kal {

// Step 20 of a pass: the carburising step on the temperature system `sys`.
void carburisingStep(ThermalSystem& sys);
// Step 24 of a pass: the grain sizes, then the microstructure update.
void grainSteps();

}  // namespace kal
