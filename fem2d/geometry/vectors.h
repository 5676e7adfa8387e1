// Plane points and vectors, arc sweeps and the tolerances of the geometry routines.
//
// A point or vector is two doubles (x, y). Curve entities (CRVENT) are six doubles each:
// word 1 the type (1.0 line, 2.0 arc), 2-3 the start point, 4-5 the end point of a line or
// the centre of an arc, 6 the signed sweep of an arc (counter-clockwise positive). Signed
// distances are positive on the right of the direction of travel.
#pragma once
#include <cmath>
#include <cstdint>

namespace kal {

// π as the geometry routines use it (14 significant digits).
inline constexpr double GEO_PI = 3.1415926535898;

// Number of doubles of one curve entity.
inline constexpr int kEntityWords = 6;

// Word w (1..6) of entity i (1-based) of an entity list.
inline const double* entityAt(const double* ENT, int i) { return ENT + kEntityWords * (i - 1); }

// |b - a| of two points; every distance between points is computed this one way.
inline double pointDistance(const double* a, const double* b) {
  const double dx = b[0] - a[0];
  const double dy = b[1] - a[1];
  return std::sqrt(dx * dx + dy * dy);
}

// The contact tolerance of the run (0 = not given).
double contactTolerance();
// The geometric distance tolerance: GLMT word 2 times word 3.
double geometryTolerance();

// Rotates V counter-clockwise by ANG radians.
void VROT(double* V, double ANG);
// Signed angle (-π..π) that turns the direction of A into that of B. A zero vector gives 0.
void VANGLE(const double* A, const double* B, double& ANG);
// Sweep of the arc about C from P1 to P2; SWEEP brings the wanted sense by its sign (0: none).
void ARCSWP(const double* P1, const double* P2, const double* C, double& SWEEP);
// INSIDE = 1 when the direction from C to P lies within the sweep of the arc starting at S.
void INSWP(const double* S, const double* C, double SWEEP, const double* P, std::int32_t& INSIDE);
// Signed area of the triangle (origin, P1, P2) and its first moment about the y axis.
void TRIMOM(const double* P1, const double* P2, double& AREA, double& XMOM);

}  // namespace kal
