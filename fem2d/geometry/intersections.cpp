/*
 * Computes where segments cross each other or an arc, and when a moving point meets a moving
 * segment. LININT is exact, SEGINT snaps to end points within a tolerance, and ARCINT cuts a line
 * with a circle before checking both extents. TCTSEG works in the frame of the moving point: it
 * first discards cases without contact, partly through SWPCHK, which runs LININT on the swept
 * outline, and then solves for the time at which the point lies on the segment's line.
 */
#include "fem2d/geometry/intersections.h"

#include <algorithm>
#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/geometry/projections.h"
#include "fem2d/geometry/searches.h"
#include "fem2d/geometry/vectors.h"

namespace kal {

namespace {

inline double cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

inline double norm(double x, double y) { return std::sqrt(x * x + y * y); }

// Signed distance of P from the line through A along the unit vector (ux, uy), positive on
// the right.
inline double lineDistance(const double* A, double ux, double uy, const double* P) {
  return uy * (P[0] - A[0]) - ux * (P[1] - A[1]);
}

// Intersection at an end point lying within TOL of the other segment's line.
bool endOnSegment(const double* E, const double* A, const double* B, double TOL) {
  double q[2] = {E[0], E[1]};
  double len = 0.0;
  double d = 0.0;
  double t = 0.0;
  PRJSEG(q, A, B, len, d, t, 1);
  return t >= -TOL && t <= 1.0 + TOL && std::fabs(d) <= TOL;
}

}  // namespace

void LININT(const double* P, const double* Q, double* X, double* T, std::int32_t NROW,
            std::int32_t& FLAG) {
  const double p1x = P[0], p1y = P[1];
  const double p2x = P[NROW], p2y = P[NROW + 1];
  const double q1x = Q[0], q1y = Q[1];
  const double q2x = Q[NROW], q2y = Q[NROW + 1];
  const double dpx = p2x - p1x, dpy = p2y - p1y;
  const double dqx = q1x - q2x, dqy = q1y - q2y;
  const double wx = q1x - p1x, wy = q1y - p1y;
  // Solves P1 + s dp = Q1 + t (Q2 - Q1) by Cramer's rule; dq is taken backwards so that both
  // unknowns stand on one side. For P from (0, 0) to (2, 0) and Q from (1, -1) to (1, 1), det is
  // -4, s and t are 0.5 and X is (1, 0).
  const double det = dqy * dpx - dqx * dpy;
  FLAG = 0;
  if (det == 0.0) return;
  const double s = (wx * dqy - wy * dqx) / det;
  const double t = (dpx * wy - dpy * wx) / det;
  if (s >= 0.0 && s <= 1.0 && t >= 0.0 && t <= 1.0) {
    FLAG = 1;
    T[0] = s;
    T[1] = t;
    X[0] = p1x + s * dpx;
    X[1] = p1y + s * dpy;
  }
}

void SEGINT(const double* A, const double* B, const double* C, const double* D, double* X,
            std::int32_t& IFLAG, double TOL) {
  IFLAG = 0;
  const double l1 = pointDistance(A, B);
  const double l2 = pointDistance(C, D);
  if (!(l1 > 0.0) || !(l2 > 0.0)) return;  // a point has no line to cross
  const double u1x = (B[0] - A[0]) / l1, u1y = (B[1] - A[1]) / l1;
  const double hc = lineDistance(A, u1x, u1y, C);
  const double hd = lineDistance(A, u1x, u1y, D);
  if (hc * hd >= TOL) return;
  if (std::fabs(hc) <= TOL && std::fabs(hd) <= TOL) return;
  // End points are settled before the general case, in the order C, D, A, B, and X becomes the end
  // point itself. An end near the other line but outside that segment stops the search with no
  // intersection.
  if (std::fabs(hc) <= TOL) {
    if (endOnSegment(C, A, B, TOL)) {
      IFLAG = 1;
      X[0] = C[0];
      X[1] = C[1];
    }
    return;
  }
  if (std::fabs(hd) <= TOL) {
    if (endOnSegment(D, A, B, TOL)) {
      IFLAG = 1;
      X[0] = D[0];
      X[1] = D[1];
    }
    return;
  }
  const double u2x = (D[0] - C[0]) / l2, u2y = (D[1] - C[1]) / l2;
  const double ha = lineDistance(C, u2x, u2y, A);
  const double hb = lineDistance(C, u2x, u2y, B);
  if (ha * hb >= TOL) return;
  if (std::fabs(ha) <= TOL) {
    if (endOnSegment(A, C, D, TOL)) {
      IFLAG = 1;
      X[0] = A[0];
      X[1] = A[1];
    }
    return;
  }
  if (std::fabs(hb) < TOL) {
    if (endOnSegment(B, C, D, TOL)) {
      IFLAG = 1;
      X[0] = B[0];
      X[1] = B[1];
    }
    return;
  }
  // By similar triangles, hc = 1 and hd = -3 put X a quarter of the way from C to D. The divisor
  // cannot vanish, since both distances exceed TOL here.
  const double f = std::fabs(hc) / (std::fabs(hc) + std::fabs(hd));
  IFLAG = 1;
  X[0] = C[0] + (D[0] - C[0]) * f;
  X[1] = C[1] + (D[1] - C[1]) * f;
}

void SEGITL(const double* A, const double* B, const double* C, const double* D, double* X,
            std::int32_t& IFLAG) {
  SEGINT(A, B, C, D, X, IFLAG, std::min(geometryTolerance(), 1.0E-5));
}

void ARCINT(const double* P1, const double* P2, const double* ENT, double* X, std::int32_t& NINT,
            std::int32_t MODE, double TOL) {
  NINT = 0;
  const double p1[2] = {P1[0], P1[1]};
  const double L = pointDistance(P1, P2);
  if (!(L > 0.0)) return;  // a point has no line to meet the arc
  const double u[2] = {(P2[0] - p1[0]) / L, (P2[1] - p1[1]) / L};
  double n[2] = {u[0], u[1]};
  VROT(n, GEO_PI / 2.0);
  const double s0[2] = {ENT[1], ENT[2]};
  const double c[2] = {ENT[3], ENT[4]};
  const double sweep = ENT[5];
  const double R = pointDistance(c, s0);
  // Signed distance between the centre and the segment's line, measured along n; beyond R the line
  // misses the whole circle.
  const double h = (p1[0] - c[0]) * n[0] + (p1[1] - c[1]) * n[1];
  if (std::fabs(h) > R) return;
  const double f[2] = {c[0] + h * n[0], c[1] + h * n[1]};
  auto along = [&](const double* q) { return (q[0] - p1[0]) * u[0] + (q[1] - p1[1]) * u[1]; };
  auto counts = [&](const double* q) {
    const double s = along(q);
    if (s < -TOL || s > L + TOL) return false;
    std::int32_t on = 0;
    ONARC(s0, c, sweep, q, on);
    return on == 1;
  };
  if (std::fabs(h) == R) {
    if (counts(f)) {
      NINT = 1;
      X[0] = f[0];
      X[1] = f[1];
    }
    return;
  }
  // Half the chord: R = 5 and h = 3 give w = 4, so the line meets the circle 4 on either side of
  // the foot f. Both points are candidates until counts has checked them against segment and arc.
  const double w = std::sqrt(R * R - h * h);
  const double q1[2] = {f[0] + w * u[0], f[1] + w * u[1]};
  const double q2[2] = {f[0] - w * u[0], f[1] - w * u[1]};
  const bool in1 = counts(q1);
  const bool in2 = counts(q2);
  if (in1 && in2) {
    bool q1First = false;
    if (MODE == 2) {
      double a1 = sweep;
      double a2 = sweep;
      ARCSWP(p1, q1, c, a1);
      ARCSWP(p1, q2, c, a2);
      q1First = std::fabs(a1) < std::fabs(a2);
    } else {
      q1First = along(q1) < along(q2);
    }
    const double* first = q1First ? q1 : q2;
    const double* second = q1First ? q2 : q1;
    NINT = 2;
    X[0] = first[0];
    X[1] = first[1];
    X[2] = second[0];
    X[3] = second[1];
  } else if (in1 || in2) {
    const double* q = in1 ? q1 : q2;
    NINT = 1;
    X[0] = q[0];
    X[1] = q[1];
  }
}

void SWPCHK(const double* P, const double* VP, const double* SEG, const double* VSEG, double DT,
            std::int32_t& FLAG) {
  // Swept quadrilateral A, B, B', A' and the point's path.
  const double quad[8] = {SEG[0],
                          SEG[1],
                          SEG[2],
                          SEG[3],
                          SEG[2] + VSEG[2] * DT,
                          SEG[3] + VSEG[3] * DT,
                          SEG[0] + VSEG[0] * DT,
                          SEG[1] + VSEG[1] * DT};
  const double path[4] = {P[0], P[1], P[0] + VP[0] * DT, P[1] + VP[1] * DT};
  FLAG = 0;
  // A path that enters or leaves the swept area crosses one of its four sides, and touching counts
  // because LININT includes the ends.
  for (int k = 0; k < 4; ++k) {
    const int k2 = (k + 1) % 4;
    const double side[4] = {quad[2 * k], quad[2 * k + 1], quad[2 * k2], quad[2 * k2 + 1]};
    double x[2] = {0.0, 0.0};
    double t[2] = {0.0, 0.0};
    std::int32_t hit = 0;
    LININT(path, side, x, t, 2, hit);
    if (hit == 1) {
      FLAG = 1;
      return;
    }
  }
  // Without a crossing the path may still lie wholly inside the area, so NEARPT gives the side of
  // both path ends, and FLAG needs 1 for each.
  std::int32_t sides[2] = {0, 0};
  for (int e = 0; e < 2; ++e) {
    double foot[2] = {0.0, 0.0};
    double dist = 1.0E6;
    std::int32_t iseg = 0;
    NEARPT(quad, path + 2 * e, foot, dist, iseg, 4, sides[e], 1, nullptr, 0);
  }
  FLAG = (sides[0] == 1 && sides[1] == 1) ? 1 : 0;
}

void TCTSEG(const double* SEG, const double* VSEG, const double* P, const double* VP, double& DT,
            std::int32_t& IFLAG) {
  const std::int32_t ld = rowLength(item::RZ);
  TCTSEG(SEG, ld > 0 ? ld : 2, VSEG, P, VP, DT, IFLAG);
}

// On entry DT is the step used by the early rejections; on contact it is overwritten with the
// contact time. A caller that reuses the variable for another segment passes the changed value on.
void TCTSEG(const double* SEG, std::int32_t LDSEG, const double* VSEG, const double* P,
            const double* VP, double& DT, std::int32_t& IFLAG) {
  double tolp = contactTolerance();
  if (tolp == 0.0) tolp = geometryTolerance();
  IFLAG = 0;
  const double a[2] = {SEG[0], SEG[1]};
  const double b[2] = {SEG[LDSEG], SEG[LDSEG + 1]};
  const double p[2] = {P[0], P[1]};

  // A point at rest has a path of no length, which LININT treats as parallel to every side, so the
  // swept-area test is left out for it.
  if (norm(VP[0], VP[1]) >= static_cast<double>(1.0E-8f)) {
    const double seg4[4] = {a[0], a[1], b[0], b[1]};
    std::int32_t flag = 0;
    SWPCHK(p, VP, seg4, VSEG, DT, flag);
    if (flag == 0) return;
  }

  const double wa[2] = {VSEG[0] - VP[0], VSEG[1] - VP[1]};
  const double wb[2] = {VSEG[2] - VP[0], VSEG[3] - VP[1]};
  const double L = pointDistance(a, b);
  if (!(L > 0.0)) return;  // a point has no side to reach

  const double ra = pointDistance(a, p);
  const double rb = pointDistance(b, p);
  const double nwa = norm(wa[0], wa[1]);
  const double nwb = norm(wb[0], wb[1]);
  // With both ends more than 2 L away, every point of the segment is over 1.5 L from P, so P is
  // out of reach if neither end travels more than L in the step.
  if (ra > 2.0 * L && rb > 2.0 * L) {
    const bool away = (a[0] - p[0]) * wa[0] + (a[1] - p[1]) * wa[1] > 0.0 &&
                      (b[0] - p[0]) * wb[0] + (b[1] - p[1]) * wb[1] > 0.0;
    const bool slow = DT * nwa <= L && DT * nwb <= L;
    if (away || slow) return;
  }

  if (nwa <= 1.0E-10 && nwb <= 1.0E-10) return;

  // Strip swept by the (slightly lengthened) segment along the relative velocities.
  {
    // An end at rest borrows the other end's velocity so that its border line has a direction. P
    // must lie on the same side of A's border as B, and of B's border as A; a negative product
    // means it is outside. The slight lengthening keeps a P that sits on a border inside.
    const double sa[2] = {nwa <= 1.0E-10 ? wb[0] : wa[0], nwa <= 1.0E-10 ? wb[1] : wa[1]};
    const double sb[2] = {nwb <= 1.0E-10 ? wa[0] : wb[0], nwb <= 1.0E-10 ? wa[1] : wb[1]};
    const double a1[2] = {a[0] + 1.0E-10 * (a[0] - b[0]), a[1] + 1.0E-10 * (a[1] - b[1])};
    const double b1[2] = {b[0] + 1.0E-10 * (b[0] - a[0]), b[1] + 1.0E-10 * (b[1] - a[1])};
    const double ta = cross(sa[0], sa[1], p[0] - a1[0], p[1] - a1[1]) *
                      cross(sa[0], sa[1], b1[0] - a1[0], b1[1] - a1[1]);
    const double tb = cross(sb[0], sb[1], p[0] - b1[0], p[1] - b1[1]) *
                      cross(sb[0], sb[1], a1[0] - b1[0], a1[1] - b1[1]);
    if (ta < 0.0 || tb < 0.0) return;
  }

  // Collinearity of P with the moving segment: C2 t^2 + C1 t + C0 = 0.
  const double px = p[0] - a[0], py = p[1] - a[1];
  const double bx = b[0] - a[0], by = b[1] - a[1];
  const double c0 = cross(px, py, bx, by);
  const double c1 = cross(px, py, wb[0] - wa[0], wb[1] - wa[1]) - cross(wa[0], wa[1], bx, by);
  const double c2 = wa[1] * wb[0] - wa[0] * wb[1];
  // Distance of P from the segment's line, positive on the right of A→B, the side from which
  // contact is awaited.
  const double d0 = c0 / L;

  if (d0 < -tolp) return;

  if (std::fabs(d0) <= 1.0E-10) {
    if (std::fabs(c2) < 1.0E-10 && std::fabs(c1) < 1.0E-10) return;
    // P is already on the line. w is the segment's relative velocity at P's fraction s, and a
    // negative cross product means the segment moves towards its right, so contact is immediate.
    const double s = ra / L;
    const double w[2] = {s * wb[0] + (1.0 - s) * wa[0], s * wb[1] + (1.0 - s) * wa[1]};
    if (cross(px, py, w[0], w[1]) < 0.0) {
      IFLAG = 1;
      DT = 0.0;
    }
    return;
  }

  if (std::fabs(c2) <= 1.0E-10) {
    if (std::fabs(c1) <= 1.0E-10) {
      IFLAG = -1;
      return;
    }
    // With c2 negligible the equation is linear. For A = (0, 0) and B = (1, 0) moving at (0, -2)
    // and P at rest at (0.5, -1), c0 = 1 and c1 = -2 give t = 0.5. When P is already slightly on
    // the left, a negative t means the line passed it earlier, and contact is reported at once.
    const double t = -c0 / c1;
    if (d0 > 0.0) {
      if (t > 0.0) {
        IFLAG = 1;
        DT = t;
      }
    } else if (t < 0.0) {
      IFLAG = 1;
      DT = 0.0;
    }
    return;
  }

  const double disc = c1 * c1 - 4.0 * c2 * c0;
  if (disc < 0.0) {
    IFLAG = -1;
    return;
  }
  const double sq = std::sqrt(disc);
  const double t1 = -(c1 + sq) / (2.0 * c2);
  const double t2 = (sq - c1) / (2.0 * c2);
  const double a1[2] = {a[0] + wa[0] * t1, a[1] + wa[1] * t1};
  const double b1[2] = {b[0] + wb[0] * t1, b[1] + wb[1] * t1};
  // At t1 the three points are collinear, but P may lie beyond an end. It is between the ends only
  // if its distances to them add up to the segment's length; otherwise the other root is taken.
  const double between = pointDistance(a1, b1) - pointDistance(p, a1) - pointDistance(p, b1);
  const double root = std::fabs(between) <= 1.0E-10 ? t1 : t2;
  if (d0 > 0.0) {
    if (root >= 0.0) {
      IFLAG = 1;
      DT = root;
    }
  } else if (std::fabs(d0) >= tolp) {
    IFLAG = -1;
  } else if (root < 0.0) {
    IFLAG = 1;
    DT = root;
  }
}

}  // namespace kal
