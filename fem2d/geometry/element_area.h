// Area or volume of revolution of a 4-node element.
#pragma once
#include <cstdint>

namespace kal {

// Area of the 4-node element with the corner points P = (r1, z1, .., r4, z4) (element node
// order) for geometry type 2 and types 4 and above; for the other types (axisymmetric) the
// volume of revolution: area x centroid radius x 2 x 3.14159 (single precision).
void TRIGEO(const double* P, double& result, std::int32_t igeotp);

}  // namespace kal
