// Shared words of the boundary-curve geometry: the geometric limits GLMT, and the words of
// other subsystems' blocks that the geometry routines read or write until those blocks exist.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// GLMT: three geometric limits loaded at start from words 13, 14 and 15 of the real
// run-control block. The geometry routines use words(2) * words(3) as the distance tolerance.
struct GlmtBlock {
  Words<double, 3> words;
};
inline GlmtBlock GLMT;

// The shape-sensitivity words that NRENTY reads (the design block table) and writes (DFOOT,
// DTANG); the switches, the pass and the current design variable are the words of OPTIM1.
struct GeoOptimWords {
  std::int32_t NDBLK = 0;  // number of design blocks
  // Design block table, three words per block: 1 number of curve entities, 2 object number.
  View<std::int32_t> DBLKTB;
  std::int32_t ICUROB = 0;       // current object number
  std::int32_t NROWSN = 0;       // rows per design variable of the entity sensitivity array
  double DFOOT[2] = {0.0, 0.0};  // derivative of the contact foot point
  double DTANG[2] = {0.0, 0.0};  // derivative of the unit tangent
};
inline GeoOptimWords GEOOPT;

}  // namespace kal
