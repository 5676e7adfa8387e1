// The two-point rule on a straight boundary edge (r1, z1, r2, z2) and the kernels the
// boundary loads, the thermal boundary conditions and the carbon surface terms share: the
// consistent edge matrix, the edge load, the theta-weighted transfer term, the scatter of
// local vectors and the element an edge belongs to.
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

// The change of point g's weight on an edge of length L > 0 whose nodes move by dXY (dr1, dz1,
// dr2, dz2): of its length and, radius-weighted, of its radius.
inline double weightChange(const double* XY, const double* dXY, std::int32_t igeo, int g,
                           double L) {
  const double dL = ((XY[0] - XY[2]) * (dXY[0] - dXY[2]) + (XY[1] - XY[3]) * (dXY[1] - dXY[3])) / L;
  if (!radiusWeighted(igeo)) return kWeight[g] * 0.5 * dL;
  const double N1 = 0.5 * (1.0 - kPoint[g]), N2 = 0.5 * (1.0 + kPoint[g]);
  const double r = N1 * XY[0] + N2 * XY[2], dr = N1 * dXY[0] + N2 * dXY[2];
  return kWeight[g] * 0.5 * (dL * r + L * dr);
}

}  // namespace edge

// M (column-major 2 x 2) = sum over points of N N^T w.
void EDGMAT(const double* XY, double* M, std::int32_t IGEO);
// F = M V; P (packed 3) cleared; nothing but zeros when V = 0.
void EDGLOD(std::int32_t IGEO, const double* XY, const double* V, double* P, double* F);
// Transfer term h (e - c) with theta weighting: A = (h1 old, h2 old, h1 new, h2 new), TA/TB
// the environment values at the old/new level, TC the nodal values at the start; S (packed)
// carries the new-level coefficient, F the theta-weighted load.
void EDGINT(std::int32_t IGEO, const double* XY, const double* A, const double* TA,
            const double* TB, const double* TC, double* S, double* F, double theta);
// The design derivative of EDGINT's load through the edge's weight alone: the nodes move by
// dXY (dr1, dz1, dr2, dz2), the coefficients and temperatures stay, and the matrix term of the
// increments U (two nodal values) enters with -theta a2 u. Adds N_i dw q into F. With
// A = 0 and FLUX (one value per node) the same for a prescribed flux: N_i dw q.
void EDGINTDW(std::int32_t IGEO, const double* XY, const double* dXY, const double* A,
              const double* TA, const double* TB, const double* TC, const double* U,
              const double* FLUX, double* F, double theta);
// G(IDX(i)) += V(i), i = 1..n.
void ADDNOD(const double* V, View<double> G, std::int32_t n, const std::int32_t* IDX);
// The first element having N1 and N2 as consecutive corners; the run ends (FSTOP) with
// "FAIL TO FIND ELEMENT WITH EDGE NODES " when none has.
std::int32_t EDGELM(std::int32_t N1, std::int32_t N2, View<std::int32_t> ELMCON,
                    std::int32_t NUMEL);

}  // namespace kal
