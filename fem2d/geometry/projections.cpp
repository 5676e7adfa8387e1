/*
 * Projects points on lines and arcs and measures signed distances from them. PRJSEG and PRJARC
 * look for the perpendicular or radial foot and fall back on the nearer end when it lies outside
 * the entity. ONARC shares the sweep test INSWP with PRJARC, and CRVDST runs both projections over
 * a curve to compare its nearest distance with a limit.
 */
#include "fem2d/geometry/projections.h"

#include <cmath>

#include "fem2d/geometry/vectors.h"

namespace kal {

void PRJSEG(double* P, const double* A, const double* B, double& LEN, double& DIST, double& T,
            std::int32_t MODE) {
  // Local copies let the foot be written to P even when P shares storage with A or B.
  const double p[2] = {P[0], P[1]};
  const double a[2] = {A[0], A[1]};
  const double b[2] = {B[0], B[1]};
  LEN = pointDistance(a, b);
  if (LEN <= kDegenerateLength) {
    LEN = kDegenerateLength;
    T = 0.0;
    DIST = pointDistance(a, p);
    if (MODE != 1) {
      P[0] = a[0];
      P[1] = a[1];
    }
    return;
  }
  const double ux = (b[0] - a[0]) / LEN;
  const double uy = (b[1] - a[1]) / LEN;
  const double s = (p[0] - a[0]) * ux + (p[1] - a[1]) * uy;
  // With A = (0, 0), B = (2, 0) and P = (1, -3), s is 1 and h is 3: P is on the right of the
  // direction of travel, so the distance is positive.
  const double h = uy * (p[0] - a[0]) - ux * (p[1] - a[1]);
  T = s / LEN;
  if (s >= 0.0 && s <= LEN) {
    DIST = h;
    if (MODE != 1) {
      P[0] = a[0] + s * ux;
      P[1] = a[1] + s * uy;
    }
    return;
  }
  const double da = pointDistance(a, p);
  const double db = pointDistance(b, p);
  const double* end = da <= db ? a : b;
  const double d = da <= db ? da : db;
  DIST = h >= 0.0 ? d : -d;
  if (MODE != 1) {
    P[0] = end[0];
    P[1] = end[1];
  }
}

void PRJARC(double* P, const double* S, const double* C, double SWEEP, double& DIST, double& ANG,
            std::int32_t MODE) {
  const double p[2] = {P[0], P[1]};
  const double s[2] = {S[0], S[1]};
  const double c[2] = {C[0], C[1]};
  const double R = pointDistance(c, s);
  double e[2] = {s[0] - c[0], s[1] - c[1]};
  VROT(e, SWEEP);
  e[0] += c[0];
  e[1] += c[1];
  const double r = pointDistance(c, p);
  const double vs[2] = {s[0] - c[0], s[1] - c[1]};
  const double vp[2] = {p[0] - c[0], p[1] - c[1]};
  VANGLE(vs, vp, ANG);

  // A point at the centre has no radial foot and counts as outside the sweep.
  if (r > 0.0) {
    const double f[2] = {c[0] + vp[0] * R / r, c[1] + vp[1] * R / r};
    std::int32_t inside = 0;
    INSWP(s, c, SWEEP, f, inside);
    if (inside == 1) {
      // The sweep's sign keeps the side in step with PRJSEG: for a clockwise arc the right side is
      // the inside, so R = 2 and r = 1.5 give +0.5.
      DIST = (r - R) * (SWEEP >= 0.0 ? 1.0 : -1.0);
      if (MODE != 1) {
        P[0] = f[0];
        P[1] = f[1];
      }
      return;
    }
  }
  DIST = 1.0E10;
  const double ds = pointDistance(s, p);
  const double de = pointDistance(e, p);
  const double* end = ds <= de ? s : e;
  const double d = ds <= de ? ds : de;
  if (d < 1.0E10) {
    DIST = d;
    if (MODE != 1) {
      P[0] = end[0];
      P[1] = end[1];
    }
  }
}

void ONARC(const double* S, const double* C, double SWEEP, const double* P, std::int32_t& ON) {
  const double R = pointDistance(C, S);
  const double r = pointDistance(C, P);
  if (std::fabs(r - R) > geometryTolerance()) {
    ON = 0;
    return;
  }
  INSWP(S, C, SWEEP, P, ON);
}

void CRVDST(std::int32_t NE, const double* ENT, const double* P, double DMAX,
            std::int32_t& ICLOSE) {
  double dmin = 1.0E11;
  std::int32_t last = 0;
  for (std::int32_t i = 1; i <= NE; ++i) {
    const double* e = entityAt(ENT, i);
    double q[2] = {P[0], P[1]};
    double d = 0.0;
    if (e[0] == 1.0) {
      double len = 0.0;
      double t = 0.0;
      PRJSEG(q, e + 1, e + 3, len, d, t, 1);
    } else if (e[0] == 2.0) {
      double ang = 0.0;
      PRJARC(q, e + 1, e + 3, e[5], d, ang, 1);
    } else {
      continue;
    }
    // Equality admits the later of two entities tied at a vertex, so that the sign rule below can
    // settle their common point.
    if (std::fabs(d) <= std::fabs(dmin)) {
      // The vertex shared with the entity that holds the minimum: negative only when both are.
      if (i == last + 1 && std::fabs(std::fabs(dmin) - std::fabs(d)) <= 1.0E-10) {
        d = (dmin < 0.0 && d < 0.0) ? -std::fabs(d) : std::fabs(d);
      }
      dmin = d;
      last = i;
    }
  }
  // The signed value is compared, so a point on the negative side passes whenever DMAX is zero or
  // more.
  ICLOSE = dmin > DMAX ? 2 : 1;
}

}  // namespace kal
