/*
 * Divides segments, tests points against an open rectangle and scales vectors, with no state of
 * its own; unitNormal is built on VNRMLZ.
 */
#include "fem2d/steady/surface_geometry.h"

#include <cmath>

#include "fem2d/geometry/vectors.h"

namespace kal {

// The end points come by value, so XO and YO may be the caller's own A or B, as evenSpacing passes
// them.
void SSIPTN(double& XO, double& YO, double XA, double YA, double XB, double YB, std::int32_t I,
            std::int32_t J) {
  const double ri = static_cast<double>(I);
  const double rj = static_cast<double>(J);
  XO = ((XB - XA) * ri) / (rj + ri) + XA;
  YO = ((YB - YA) * ri) / (rj + ri) + YA;
}

void SSIPTR(double& XO, double& YO, double XA, double YA, double XB, double YB, double WA,
            double WB) {
  if (WB + WA == 0.0) {
    XO = XA;
    YO = YA;
    return;
  }
  XO = ((XB - XA) * WA) / (WB + WA) + XA;
  YO = ((YB - YA) * WA) / (WB + WA) + YA;
}

void SSINBX(double XMIN, double XMAX, double YMIN, double YMAX, double X, double Y,
            std::int32_t& FLAG) {
  FLAG = (XMIN < X && X < XMAX && YMIN < Y && Y < YMAX) ? 1 : 0;
}

void VNRMLZ(double* V, std::int32_t N) {
  double sum = 0.0;
  for (std::int32_t i = 0; i < N; ++i) sum += V[i] * V[i];
  const double r = std::sqrt(sum);
  for (std::int32_t i = 0; i < N; ++i) V[i] = r > 0.0 ? V[i] / r : 0.0;
}

void unitNormal(const double* d, double* n) {
  n[0] = d[0];
  n[1] = d[1];
  // d = (3, 4) turns to (-4, 3) and is then scaled to (-0.8, 0.6).
  VROT(n, 1.5707963267948966);
  VNRMLZ(n, 2);
}

}  // namespace kal
