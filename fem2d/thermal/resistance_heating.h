// The calls of the resistance-heating modules from the temperature step: the potential
// field of the step on the temperature system's storage, and the Joule heat into the heat
// sources.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"
#include "fem2d/thermal/temperature_iteration.h"

namespace kal {

// The potential of the step into NODPOT (heating kind 1); the system's matrix and
// right-hand side are overwritten.
void solvePotential(ThermalSystem& sys);
// The Joule heat of the step added to the heat sources `src` (heating kinds 1 to 3).
void addJouleHeat(View<double> src, View<std::int32_t> CNPAIR);

}  // namespace kal
