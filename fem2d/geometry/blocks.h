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

// The words of the optimisation block OPTIM1 that NRENTY reads (the switches and the design
// block table) and writes (DFOOT, DTANG). They stand here until the optimisation block exists.
struct GeoOptimWords {
  std::int32_t IOPTMD = 0;  // optimisation mode flag (1: a sensitivity run)
  std::int32_t ISNSLV = 0;  // sensitivity-solve flag (1 while a sensitivity solve runs)
  std::int32_t NDBLK = 0;   // number of design blocks
  // Design block table, three words per block: 1 number of curve entities, 2 object number.
  View<std::int32_t> DBLKTB;
  std::int32_t ICUROB = 0;       // current object number
  std::int32_t IDVCUR = 0;       // current design variable
  std::int32_t NROWSN = 0;       // rows per design variable of the entity sensitivity array
  double DFOOT[2] = {0.0, 0.0};  // derivative of the contact foot point
  double DTANG[2] = {0.0, 0.0};  // derivative of the unit tangent
};
inline GeoOptimWords GEOOPT;

}  // namespace kal
