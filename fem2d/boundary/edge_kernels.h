// The two-point rule on a straight boundary edge (r1, z1, r2, z2) and the kernels the
// boundary loads and the thermal boundary conditions share: the consistent edge matrix and
// the element an edge belongs to.
#pragma once

#include <cmath>
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

namespace edge {

// Two-point rule with the points as stored (14 digits).
inline constexpr double kPoint[2] = {-0.57735026918963, 0.57735026918963};
inline constexpr double kWeight[2] = {1.0, 1.0};

// Geometry words 1 and 3 (axisymmetric) weight the edge by the radius.
inline bool radiusWeighted(std::int32_t igeo) { return igeo != 2 && igeo < 4; }

inline double length(const double* XY) {
  const double dr = XY[2] - XY[0], dz = XY[3] - XY[1];
  return std::sqrt(dr * dr + dz * dz);
}

struct Point {
  double N1, N2, w;
};

// Shape values and weight of point g (0 or 1) of an edge of length L.
inline Point point(const double* XY, std::int32_t igeo, int g, double L) {
  Point p;
  p.N1 = 0.5 * (1.0 - kPoint[g]);
  p.N2 = 0.5 * (1.0 + kPoint[g]);
  p.w = kWeight[g] * L * 0.5;
  if (radiusWeighted(igeo)) p.w *= p.N1 * XY[0] + p.N2 * XY[2];
  return p;
}

inline double interp(const Point& p, const double* v) { return p.N1 * v[0] + p.N2 * v[1]; }

}  // namespace edge

// M (column-major 2 x 2) = sum over points of N N^T w.
void EDGMAT(const double* XY, double* M, std::int32_t IGEO);
// The first element having N1 and N2 as consecutive corners; the run ends (FSTOP) with
// "FAIL TO FIND ELEMENT WITH EDGE NODES " when none has.
std::int32_t EDGELM(std::int32_t N1, std::int32_t N2, View<std::int32_t> ELMCON,
                    std::int32_t NUMEL);

}  // namespace kal
