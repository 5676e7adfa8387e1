// The carbon that crosses the boundary edges of the objects: surface mass transfer
// h (c_env - c) and prescribed fluxes, chosen per segment by its carbon segment code (2
// transfer, 3 flux, 4 a boundary-condition window) or, without one, by the carbon codes of
// the edge's two nodes. Coefficients and environment carbon come from the carbon run-control
// words, time and property tables, the windows of kind 4 or the user boundary routine.
#pragma once
#include <cstdint>

#include "fem2d/phases/carburising.h"

namespace kal {

// Adds the boundary terms of every segment of every object to the carbon system.
void CBNSRF(CarbonArgs& a);

// One edge with surface mass transfer: the nodes n[2] (coordinates XY), their carbon c and
// predicted carbon cp, their table numbers, the mean temperature Tm; the packed matrix S and
// the vector F. `user` describes the edge to a user routine.
struct CarbonEdge {
  double XY[4] = {0, 0, 0, 0};
  double c[2] = {0, 0}, cp[2] = {0, 0};
  std::int32_t nodes[2] = {0, 0};
  std::int32_t tables[2] = {0, 0};
  std::int64_t position = 0, segment = 0;  // boundary position and segment index
  double Tm = 0.0;
};
void CBNSF2(CarbonArgs& a, const CarbonEdge& edge, double* S, double* F);

}  // namespace kal
