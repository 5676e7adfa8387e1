/*
 * Supplies the plane vector operations, arc sweep tests and tolerances on which the curve routines
 * build. Angles are signed, counter-clockwise positive, and come from VANGLE; ARCSWP and INSWP
 * then add full turns to cover sweeps beyond π.
 */
#include "fem2d/geometry/vectors.h"

#include <cmath>

#include "fem2d/common/control_blocks.h"
#include "fem2d/geometry/blocks.h"

namespace kal {

double contactTolerance() { return STEP.CNTTOL(); }

double geometryTolerance() { return GLMT.words(2) * GLMT.words(3); }

void VROT(double* V, double ANG) {
  const double c = std::cos(ANG);
  const double s = std::sin(ANG);
  // Both components are copied first, since V is overwritten in place.
  const double x = V[0];
  const double y = V[1];
  V[0] = c * x - s * y;
  V[1] = s * x + c * y;
}

void VANGLE(const double* A, const double* B, double& ANG) {
  const double la = std::sqrt(A[0] * A[0] + A[1] * A[1]);
  const double lb = std::sqrt(B[0] * B[0] + B[1] * B[1]);
  const double n = la * lb;
  if (!(n > 0.0)) {
    // No direction to compare: a degenerate arc or a point at the centre.
    ANG = 0.0;
    return;
  }
  const double s = (A[0] * B[1] - A[1] * B[0]) / n;
  const double c = (A[0] * B[0] + A[1] * B[1]) / n;
  ANG = std::atan2(s, c);
}

void ARCSWP(const double* P1, const double* P2, const double* C, double& SWEEP) {
  const double a[2] = {P1[0] - C[0], P1[1] - C[1]};
  const double b[2] = {P2[0] - C[0], P2[1] - C[1]};
  double ang = 0.0;
  VANGLE(a, b, ang);
  if (SWEEP == 0.0 || ang * SWEEP >= 0.0) {
    SWEEP = ang;
  } else {
    // The short way round has the wrong sense, so the complement is taken: ang = π/2 with a
    // negative SWEEP gives -3π/2.
    const double big = 2.0 * GEO_PI - std::fabs(ang);
    SWEEP = SWEEP >= 0.0 ? big : -big;
  }
}

void INSWP(const double* S, const double* C, double SWEEP, const double* P, std::int32_t& INSIDE) {
  const double a[2] = {S[0] - C[0], S[1] - C[1]};
  const double b[2] = {P[0] - C[0], P[1] - C[1]};
  double ang = 0.0;
  VANGLE(a, b, ang);
  double sw = SWEEP;
  // A clockwise arc is mirrored so that one range test serves both senses.
  if (SWEEP < 0.0) {
    sw = -SWEEP;
    ang = -ang;
  }
  constexpr double tol = 1.0E-6;
  // VANGLE stops at ±π, so a point far along a long arc appears negative: -3π/4 becomes 5π/4,
  // inside a sweep of 3π/2.
  const double later = ang + 2.0 * GEO_PI;
  INSIDE = ((ang >= -tol && ang <= sw + tol) || (later >= -tol && later <= sw + tol)) ? 1 : 0;
}

void TRIMOM(const double* P1, const double* P2, double& AREA, double& XMOM) {
  AREA = 0.5 * (P1[0] * P2[1] - P2[0] * P1[1]);
  // The centroid's x is the mean of three corners, the origin adding 0.
  XMOM = (P1[0] + P2[0]) / 3.0 * AREA;
}

}  // namespace kal
