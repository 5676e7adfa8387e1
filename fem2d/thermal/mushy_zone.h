// Mushy-zone checks of the temperature iteration with latent heat of solidification:
// LTNSRC flags the nodes whose temperature leaves its zone over the increment, LTNENT
// finds elements whose temperature moves back against the transformation direction.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"
#include "fem2d/thermal/solidification.h"

namespace kal {

// Flags (SLFLAG, one per node, zeroed first) every node whose temperature T -> T + f dT
// leaves its zone for some solid/liquid pair with latent heat of its element; by SPHOPT
// node by node, by element means, or both. Returns 1 when some node was flagged.
std::int32_t LTNSRC(const SolidScanArgs& a, View<std::int32_t> SLFLAG, double f);

// Returns 1 as soon as an element (trial temperatures a.T, increments a.DT) goes from the
// mushy zone back to the side it transforms from, or crosses the zone backwards.
std::int32_t LTNENT(const SolidScanArgs& a);

}  // namespace kal
