/*
 * Turns line and arc entities into points, swinging an arc's start radius about its centre. Each
 * entity puts its start point and leaves its end to the next entity's start, so a shared vertex
 * appears once. Counting runs through the same loop as writing, so the two agree.
 */
#include "fem2d/geometry/polylines.h"

#include <cmath>

#include "fem2d/geometry/vectors.h"

namespace kal {

namespace {
// The arc-chord constant as the discretisation has always held it (single precision).
constexpr double kChordPi = static_cast<double>(3.1415f);

std::int32_t interiorPoints(double sweep) {
  // A quarter turn gives 180 * 1.5708 / 3.1415 / 5, just over 18, cut to 18 interior points and so
  // 19 chords.
  return static_cast<std::int32_t>(180.0 * std::fabs(sweep) / kChordPi / 5.0);
}
}  // namespace

void entityEnd(const double* E, double* P) {
  if (E[0] == 1.0) {
    P[0] = E[3], P[1] = E[4];
    return;
  }
  double v[2] = {E[1] - E[3], E[2] - E[4]};
  VROT(v, E[5]);
  P[0] = E[3] + v[0], P[1] = E[4] + v[1];
}

void BNDDSC(const double* ENT, std::int32_t NENT, double* XY, std::int32_t& NPT,
            std::int32_t MODE) {
  NPT = 0;
  auto put = [&](double x, double y) {
    if (MODE != 2) XY[2 * NPT] = x, XY[2 * NPT + 1] = y;
    ++NPT;
  };
  for (std::int32_t i = 1; i <= NENT; ++i) {
    const double* E = entityAt(ENT, i);
    put(E[1], E[2]);
    if (E[0] != 1.0) {
      const std::int32_t n = interiorPoints(E[5]);
      for (std::int32_t k = 1; k <= n; ++k) {
        double v[2] = {E[1] - E[3], E[2] - E[4]};
        VROT(v, k * E[5] / (n + 1));
        put(E[3] + v[0], E[4] + v[1]);
      }
    }
    if (i == NENT) {
      double P[2];
      entityEnd(E, P);
      put(P[0], P[1]);
    }
  }
}

std::int32_t bnddscCount(const double* ENT, std::int32_t NENT) {
  std::int32_t n = 0;
  BNDDSC(ENT, NENT, nullptr, n, 2);
  return n;
}

}  // namespace kal
