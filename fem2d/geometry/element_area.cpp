#include "fem2d/geometry/element_area.h"

#include <cmath>

namespace kal {

namespace {
constexpr double kPiSingle = static_cast<double>(3.14159f);
}  // namespace

void TRIGEO(const double* P, double& result, std::int32_t igeotp) {
  const double r1 = P[0], z1 = P[1], r2 = P[2], z2 = P[3], r3 = P[4], z3 = P[5], r4 = P[6],
               z4 = P[7];
  const double c = std::sqrt((r4 - r2) * (r4 - r2) + (z4 - z2) * (z4 - z2));
  const double ux = (r4 - r2) / c, uy = (z4 - z2) / c;
  // Along-line and perpendicular coordinates of P1 and P3 (both perpendiculars positive
  // for a counter-clockwise element).
  const double a1 = (r1 - r2) * ux + (z1 - z2) * uy;
  const double a3 = (r3 - r2) * ux + (z3 - z2) * uy;
  const double h1 = (z1 - z2) * ux - (r1 - r2) * uy;
  const double h3 = (r3 - r2) * uy - (z3 - z2) * ux;
  const double A1 = 0.5 * c * h1, A3 = 0.5 * c * h3;
  const double A = A1 + A3;
  result = A;
  if (igeotp == 2 || igeotp >= 4) return;
  // Centroids of the two triangles in the (along, perpendicular) frame, P1's side positive.
  const double along = (A1 * (c + a1) / 3.0 + A3 * (c + a3) / 3.0) / A;
  const double perp = (A1 * h1 / 3.0 - A3 * h3 / 3.0) / A;
  const double radius = r2 + ux * along - uy * perp;
  result = A * radius * 2.0 * kPiSingle;
}

}  // namespace kal
