// Location of measuring points in the mesh: the element holding a point and the point's
// natural coordinates there, for the objectives of measured temperatures and stresses.
#pragma once
#include <cstdint>
#include <vector>

#include "fem2d/common/view.h"

namespace kal {

// Locates the NPOINT points of Q (5 values each: x, y, element out, s out, t out) in the
// mesh: the first element holding a point, else the element of the nearest boundary segment
// of an active object (BNDELM: the element owning the segment that starts at each position
// of BNDNOD). In thermal runs located points are not searched again.
struct MeshPoints {
  View<double> RZ, BNDRY;
  View<std::int32_t> ELMCON, OBJTBL, BNDNOD, BNDELM;
  std::int32_t NUMEL = 0, NUMOBJ = 0;
};
void EXPLOC(std::int32_t NPOINT, View<double> Q, const MeshPoints& M);

// The element owning each boundary segment, at the position of the segment's first node in
// BNDNOD (0 where none does).
std::vector<std::int32_t> boundaryElements(View<std::int32_t> ELMCON, View<std::int32_t> BNDNOD,
                                           View<double> BNDRY, std::int32_t NUMEL);

}  // namespace kal
