// The classification of boundary nodes and segments that the pocket searches share (the
// trapped-gas detection and the volume objective of optimisation runs): a node on a die, on
// the axis or held in one direction bounds a free stretch of the boundary.
#pragma once
#include <cstdint>
#include <vector>

#include "fem2d/common/view.h"

namespace kal {

// Status of a boundary node: sx (1 on the axis or held in x, -b on die b), sy (2 held in y,
// -b on die b) and the combined s (2 held in y, 1 axis or held in x, -b on a die, 0 free).
struct PocketNodeStatus {
  std::int32_t sx = 0, sy = 0, s = 0;
  // The die the node touches (its sy when negative, else its sx), as a positive number.
  std::int32_t die() const { return sy < 0 ? -sy : (sx < 0 ? -sx : 0); }
};

// The status of node m from its first two codes (NODCOD and URZ rows of NDOF values): a
// negative code is a die contact, code 1 with a velocity below 1.0e-8 holds the direction;
// in axisymmetric runs a node within 0.0002 of the axis is held in x.
PocketNodeStatus pocketNodeStatus(View<double> RZ, View<double> URZ, View<std::int32_t> NODCOD,
                                  std::int32_t NDOF, std::int32_t m);

// Segment status (0 free, -b both ends on die b, 1 or 2 both held on the same line).
std::int32_t pocketSegmentStatus(const PocketNodeStatus& p, const PocketNodeStatus& q);

// The die two nodes both touch (0: none in common).
std::int32_t commonDie(const PocketNodeStatus& a, const PocketNodeStatus& b);

// A pocket is possible: some node touches a die, and either some node is held on a line or
// the nodes touch more than one die.
bool pocketPossible(const std::vector<PocketNodeStatus>& st);

}  // namespace kal
