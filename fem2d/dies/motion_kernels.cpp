// Relative-motion kernels of the contact-time and sliding-error limits.
#include "fem2d/dies/motion_kernels.h"

#include <algorithm>
#include <cmath>

#include "fem2d/geometry/projections.h"
#include "fem2d/geometry/vectors.h"

namespace kal {

namespace {

// An absolute limit, not scaled to the size of the coefficients. It decides when a quadratic
// counts as linear or constant and when its two roots merge.
constexpr double kNegligible = 1.0e-8;

// Positive when b points anticlockwise from a; the signs of the offsets and of the arc-end tests
// below rest on this.
double cross(const double* a, const double* b) { return a[0] * b[1] - a[1] * b[0]; }
double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1]; }

// First root in [0, kNoEventTime) of the quadratic with the coefficients (a, b, c); a root
// exactly 0 is passed over when skipZero. kNoEventTime when there is none.
double firstRoot(double a, double b, double c, bool skipZero) {
  if (std::fabs(a) < kNegligible && std::fabs(b) < kNegligible) return kNoEventTime;
  double r[2];
  std::int32_t n = 0;
  QUADRT(a, b, c, r, n);
  // QUADRT returns the roots in ascending order, so the first one accepted is the earliest event.
  for (std::int32_t k = 0; k < n; ++k) {
    if (r[k] < 0.0 || r[k] >= kNoEventTime) continue;
    if (r[k] == 0.0 && skipZero) continue;
    return r[k];
  }
  return kNoEventTime;
}

// Time at which (x + w t) . (e + de t) = 0 first happens.
double endTime(const double* x, const double* w, const double* e, const double* de, bool skipZero) {
  // Multiplying out gives w.de t^2 + (x.de + w.e) t + x.e, because the segment vector itself
  // changes at the rate de.
  return firstRoot(dot(w, de), dot(x, de) + dot(w, e), dot(x, e), skipZero);
}

}  // namespace

void QUADRT(double a, double b, double c, double* roots, std::int32_t& count) {
  count = 0;
  if (std::fabs(a) < kNegligible && std::fabs(b) < kNegligible) return;
  if (std::fabs(a) < kNegligible) {
    // b cannot be negligible here, since the test above has already returned for that case.
    roots[count++] = -c / b;
    return;
  }
  const double D = b * b - 4.0 * a * c;
  if (D < 0.0) return;
  // A discriminant this close to zero is reported as one root, so callers must go by count and not
  // expect a pair.
  if (D < kNegligible) {
    roots[count++] = -b / (2.0 * a);
    return;
  }
  const double r1 = (std::sqrt(D) - b) / (2.0 * a);
  const double r2 = -(b + std::sqrt(D)) / (2.0 * a);
  // Which root is smaller depends on the sign of a. For 1, -3, 2 r1 is 2 and r2 is 1, while for
  // -1, 3, -2 they are 1 and 2.
  roots[0] = std::min(r1, r2);
  roots[1] = std::max(r1, r2);
  count = 2;
}

void SEGSLD(const SegmentMotion& m, double T, double& tau, std::int32_t& status) {
  // The incoming value chooses which end test to skip, so it is saved before status is
  // overwritten.
  const std::int32_t incoming = status;
  const double e[2] = {m.P2[0] - m.P1[0], m.P2[1] - m.P1[1]};
  const double de[2] = {m.V2[0] - m.V1[0], m.V2[1] - m.V1[1]};
  const double x1[2] = {m.X[0] - m.P1[0], m.X[1] - m.P1[1]};
  const double x2[2] = {m.X[0] - m.P2[0], m.X[1] - m.P2[1]};
  const double w1[2] = {m.V[0] - m.V1[0], m.V[1] - m.V1[1]};
  const double w2[2] = {m.V[0] - m.V2[0], m.V[1] - m.V2[1]};
  // 1. Behind the start and off both ends.
  if (dot(e, x1) < 0.0 && pointDistance(m.X, m.P1) > T && pointDistance(m.X, m.P2) > T) {
    tau = 0.0;
    status = -1;
    return;
  }
  // 2. Normal offset n(t) = (c0 + c1 t + c2 t^2) / E.
  const double E = std::sqrt(dot(e, e));
  // The offset is positive to the right of the direction P1 to P2. E is the length at time 0 and
  // stays fixed in all three coefficients. For a fixed segment (0, 0)-(10, 0), X = (5, -1) and V =
  // (0, -2), n0 is 1 and n1 is 2, so with T = 3 the point leaves the band at t = 1.
  const double n0 = cross(x1, e) / E;
  const double n1 = (cross(x1, de) + cross(w1, e)) / E;
  const double n2 = cross(w1, de) / E;
  if (std::fabs(n0) > T) {
    tau = 0.0;
    status = -1;
    return;
  }
  // 3. Leaving the band sideways.
  double TB = kNoEventTime;
  if (!(std::fabs(n2) < kNegligible && std::fabs(n1) < kNegligible)) {
    double r[2];
    std::int32_t n = 0;
    QUADRT(n2, n1, n0 - T, r, n);
    for (std::int32_t k = 0; k < n; ++k)
      if (r[k] > 0.0) {
        TB = r[k];
        break;
      }
    QUADRT(n2, n1, n0 + T, r, n);
    for (std::int32_t k = 0; k < n; ++k)
      if (r[k] >= 0.0) {
        if (r[k] < TB) TB = r[k];
        break;
      }
  }
  // 4.-5. Running over an end (a point on an end moving inward stays).
  const double T1 = incoming == 2 ? kNoEventTime : endTime(x1, w1, e, de, dot(e, w1) > 0.0);
  const double T2 = incoming == 1 ? kNoEventTime : endTime(x2, w2, e, de, dot(e, w2) < 0.0);
  // 6.
  tau = std::min({TB, T1, T2});
  // On a tie the later assignment wins, so an end takes precedence over a sideways exit.
  if (tau == TB) status = 0;
  if (tau == T1) status = 1;
  if (tau == T2) status = 2;
}

void ARCTIM(const double* A, const double* C, double S, const double* X, const double* d,
            double& tau, double T, std::int32_t& hit) {
  const double R = pointDistance(A, C);
  const double s = S >= 0.0 ? 1.0 : -1.0;
  const double L = std::sqrt(dot(d, d));
  if (L == 0.0) return;
  const double u[2] = {d[0] / L, d[1] / L};
  const double p[2] = {X[0] - C[0], X[1] - C[1]};
  // The gap is positive outside the circle for an anticlockwise arc and inside it for a clockwise
  // one.
  const double g = (std::sqrt(dot(p, p)) - R) * s;
  // 2. Offset of the path from the centre.
  double n[2] = {-u[1], u[0]};
  double h = dot(n, p);
  if (std::fabs(h) > R) return;
  // Flipping n makes h a distance, so F below is the foot of the perpendicular from the centre to
  // the path. With R = 5 and h = 3 the half chord k is 4.
  if (h <= 0.0) h = -h, n[0] = -n[0], n[1] = -n[1];
  // 3. The two crossings of the circle.
  const double k = std::sqrt(std::max(0.0, R * R - h * h));
  const double F[2] = {C[0] + n[0] * h, C[1] + n[1] * h};
  bool found = false;
  double best = tau;
  for (const double sg : {1.0, -1.0}) {
    const double Q[2] = {F[0] + sg * u[0] * k, F[1] + sg * u[1] * k};
    std::int32_t on = 0;
    ONARC(A, C, S, Q, on);
    if (on != 1) continue;
    const double into[2] = {C[0] - Q[0], C[1] - Q[1]};
    // For an anticlockwise arc only a crossing that heads toward the centre counts, and for a
    // clockwise one only a crossing that heads away from it.
    if (dot(u, into) * s <= 0.0) continue;
    const double w[2] = {Q[0] - X[0], Q[1] - X[1]};
    const double t = (dot(u, w) >= 0.0 ? 1.0 : -1.0) * std::sqrt(dot(w, w)) / L;
    // A crossing behind the point is dropped while the point is still on the positive side of the
    // gap. Otherwise the negative time is kept, so tau can become negative and times are compared
    // by magnitude.
    if (t < 0.0 && g > 0.0) continue;
    if (!found || std::fabs(t) < std::fabs(best)) best = t;
    found = true;
  }
  if (!found) return;
  // 4.-5.
  double t = best;
  if (std::fabs(t) >= std::fabs(tau)) return;
  if (std::fabs(t) <= 1.0e-9) {
    const double r = std::sqrt(dot(p, p));
    const double out[2] = {s * p[0] / r, s * p[1] / r};
    if (r > 0.0 && dot(out, u) > 1.0e-5) {
      t = tau;
      std::int32_t status = 0;
      ARCSLD(A, C, S, X, d, T, t, status);
    }
  }
  // 6.
  if (std::fabs(tau) > std::fabs(t)) {
    // tau enters as the best time so far, and hit is set but not cleared, so the caller must
    // initialise both.
    tau = t;
    hit = 1;
  }
}

void ARCSLD(const double* A, const double* C, double S, const double* X, const double* d, double T,
            double& tau, std::int32_t& status) {
  status = -1;
  const double R = pointDistance(A, C);
  const double a = dot(d, d);
  if (a == 0.0) return;
  const double p[2] = {X[0] - C[0], X[1] - C[1]};
  if (std::fabs(std::sqrt(dot(p, p)) - R) > T) return;  // already off the band
  double best = kNoEventTime;
  std::int32_t kind = -1;
  // The distance from the centre reaches R - T or R + T.
  for (const double r : {R - T, R + T}) {
    // When T is at least R the band has no inner edge.
    if (r <= 0.0) continue;
    double roots[2];
    std::int32_t n = 0;
    // Solves |p + d t|^2 = r^2. With R = 5, T = 1, p = (5, 0) and d = (1, 0), the outer edge r = 6
    // gives the roots -11 and 1, so the exit is at t = 1.
    QUADRT(a, 2.0 * dot(p, d), dot(p, p) - r * r, roots, n);
    for (std::int32_t k = 0; k < n; ++k)
      if (roots[k] > 0.0 && roots[k] < best) best = roots[k], kind = 0;
  }
  // The polar angle passes an end of the arc, moving out of the sweep.
  const double sg = S >= 0.0 ? 1.0 : -1.0;
  double rEnd[2] = {A[0] - C[0], A[1] - C[1]};
  VROT(rEnd, S);
  const double rStart[2] = {A[0] - C[0], A[1] - C[1]};
  const struct {
    const double* r;
    double outward;
    std::int32_t status;
  } ends[2] = {{rStart, -sg, 1}, {rEnd, sg, 2}};
  for (const auto& end : ends) {
    const double c = cross(end.r, d);
    // The sign of c is the sense in which the point turns past this end's radius. Motion back into
    // the sweep is not an exit.
    if (c * end.outward <= 0.0) continue;
    const double t = -cross(end.r, p) / c;
    if (t < 0.0 || t >= best) continue;
    const double at[2] = {p[0] + d[0] * t, p[1] + d[1] * t};
    // The line through the centre and the end also meets the path on the opposite side of the
    // centre; only the end's own side counts.
    if (dot(end.r, at) <= 0.0) continue;
    best = t, kind = end.status;
  }
  if (kind < 0) return;
  tau = best;
  status = kind;
}

void ROWSRT(View<double> a, std::int32_t column, std::int32_t rows, std::int32_t direction,
            std::int32_t rowLength) {
  const std::int64_t ld = rowLength;
  for (std::int32_t i = 1; i < rows; ++i)
    for (std::int32_t j = i + 1; j <= rows; ++j) {
      // The strict comparison leaves rows with equal keys unexchanged, and whole rows move so that
      // their values stay together.
      const bool swap = direction == 1 ? a(column, j) < a(column, i) : a(column, j) > a(column, i);
      if (!swap) continue;
      for (std::int64_t k = 1; k <= ld; ++k) std::swap(a(k, i), a(k, j));
    }
}

}  // namespace kal
