// Contact time of the boundary nodes of one boundary against a deformable boundary (the
// node polyline of a meshed body, or the same boundary under self-contact).
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

struct BoundaryTimeArgs {
  View<double> RZ, URZ, DTNODE;       // coordinates, velocities (row length 2 or NDOF)
  View<std::int32_t> NODBDY, NODCOD;  // target per node; node codes (row length NDOF)
  View<std::int32_t> source, target;  // closed node lists of b and c (last = first)
  std::int32_t sourceCount = 0, targetCount = 0;
  std::int32_t b = 0, c = 0;                        // source and target boundary rows
  View<std::int32_t> ELMCON;                        // four nodes per element
  std::int32_t firstElement = 0, lastElement = -1;  // c's object
  View<std::int32_t> targetElements;                // element of each entry of c's list (0: none)
};

// Lowers DTNODE of the eligible nodes of b to the time they reach a segment of c (NODBDY
// := c, flag := 1); 0 for a node already inside c's body and moving into it.
void BDYTIM(const BoundaryTimeArgs& a, std::int32_t& flag);

// Local coordinates (xi, eta) of P in the 4-node element with corners X (x1, y1, ..., x4,
// y4, anticlockwise); flag 0 when P lies inside (within 1.001), else 1.
void ELMLOC(const double* X, const double* P, double& xi, double& eta, std::int32_t& flag);

}  // namespace kal
