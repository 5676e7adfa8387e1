/*
 * Inserts the crossings of one polyline into another, carries design sensitivities over to the
 * resulting points, and finds on which side of a curve a point lies. Polylines are flat x, y lists
 * whose points are numbered from 1. INSCRA records for each point either its own number or the two
 * points it lies between, and PLYSNS relies on these attributes to copy or interpolate. PLYSNS
 * also asks sideOf, a wrapper of NEARPS for closed curves, whether a point lies on the target.
 */
#include "fem2d/optimisation/polyline_tools.h"

#include <cmath>

#include "fem2d/geometry/intersections.h"
#include "fem2d/geometry/projections.h"
#include "fem2d/geometry/vectors.h"

namespace kal {

namespace {

constexpr double kCrossingTolerance = 1.0e-12;
constexpr double kEndMargin = 1.0e-11;
constexpr double kEndLimit = 0.99999999999;
constexpr double kOnCurve = 1.0e-5;
constexpr double kQuarterTurn = static_cast<double>(1.570795f);
constexpr double kSearchBound = 1000000.0;

// Point 3 starts at element 2 * 3 - 2 = 4.
const double* pt(const PointList& p, std::int32_t k) {
  return &p[2 * static_cast<std::size_t>(k) - 2];
}

struct Crossing {
  double x[2];
  double t;
};

// The crossings of segment P1-P2 with the segments of B inside the segment, sorted by t
// (a stable sort: equal t keep the order found). `ahead` keeps only crossings ahead of P1.
std::vector<Crossing> crossings(const double* P1, const double* P2, const PointList& B,
                                bool ahead) {
  std::vector<Crossing> found;
  const double len = std::hypot(P2[0] - P1[0], P2[1] - P1[1]);
  for (std::int32_t j = 1; j < pointCount(B); ++j) {
    Crossing c{{0.0, 0.0}, 0.0};
    std::int32_t flag = 0;
    SEGINT(P1, P2, pt(B, j), pt(B, j + 1), c.x, flag, kCrossingTolerance);
    if (flag != 1) continue;
    // A segment of zero length gets t = 0 and so loses its crossings in the next test.
    c.t = len == 0.0 ? 0.0 : std::hypot(P1[0] - c.x[0], P1[1] - c.x[1]) / len;
    // Crossings at the ends are left out, as the end points are already in the polyline and would
    // appear twice.
    if (!(c.t > kEndMargin && c.t < kEndLimit)) continue;
    // t is a distance without sign, so a point behind P1 can pass the range test: for P1 = (0, 0),
    // P2 = (10, 0) and a crossing at (-3, 0), t is 0.3 but the product is -30.
    if (ahead && !((c.x[0] - P1[0]) * (P2[0] - P1[0]) + (c.x[1] - P1[1]) * (P2[1] - P1[1]) > 0.0))
      continue;
    found.push_back(c);
  }
  for (std::size_t n = found.size(); n > 1; --n)  // bubble sort, strict comparison
    for (std::size_t i = 0; i + 1 < n; ++i)
      if (found[i + 1].t < found[i].t) std::swap(found[i], found[i + 1]);
  return found;
}

// A with the crossings of B inserted; attributes follow when IA is given.
void insertCrossings(PointList& A, const PointList& B, PointAttributes* IA) {
  const std::int32_t na = pointCount(A);
  if (na < 2) return;
  // The result is built apart and swapped in at the end, because the loop keeps reading the old
  // points and attributes.
  PointList W;
  PointAttributes IW;
  W.reserve(A.size());
  for (std::int32_t o = 1; o <= na; ++o) {
    W.insert(W.end(), pt(A, o), pt(A, o) + 2);
    if (IA) IW.insert(IW.end(), IA->begin() + 3 * (o - 1), IA->begin() + 3 * o);
    if (o == na) break;
    for (const Crossing& c : crossings(pt(A, o), pt(A, o + 1), B, IA != nullptr)) {
      W.insert(W.end(), c.x, c.x + 2);
      // An inserted point is marked by 0 and followed by the numbers of the segment's ends:
      // between points 4 and 5 it gets 0, 4, 5. This requires three attribute words per point of A
      // on entry, the first being the point's own number.
      if (IA) IW.insert(IW.end(), {0, (*IA)[3 * (o - 1)], (*IA)[3 * o]});
    }
  }
  A.swap(W);
  if (IA) IA->swap(IW);
}

// Point k of C, through the index list when it is used.
const double* listPoint(const double* C, const std::int32_t* IDX, std::int32_t USEIDX,
                        std::int32_t k) {
  const std::int32_t i = USEIDX != 0 ? IDX[k - 1] : k;
  return C + 2 * static_cast<std::ptrdiff_t>(i - 1);
}

double signedDistance(const double* P, const double* A, const double* B) {
  // PRJSEG moves the point it is given onto the segment, hence the copy.
  double q[2] = {P[0], P[1]}, len = 0.0, dist = 0.0, t = 0.0;
  PRJSEG(q, A, B, len, dist, t, 1);
  return dist;
}

}  // namespace

void INSCRS(PointList& A, const PointList& B) { insertCrossings(A, B, nullptr); }

void INSCRA(PointList& A, const PointList& B, PointAttributes& IA) {
  insertCrossings(A, B, &IA);
  const std::int32_t na = pointCount(A);
  PointList W;
  PointAttributes IW;
  for (std::int32_t k = 1; k <= na; ++k) {
    // Drops the first of two successive inserted points with identical coordinates; original
    // points stay even when they coincide. Testing for the last point first keeps the reads of
    // point k + 1 inside the lists.
    bool keep = k == na || IA[3 * (k - 1)] != 0 || IA[3 * k] != 0;
    if (!keep) keep = pt(A, k)[0] != pt(A, k + 1)[0] || pt(A, k)[1] != pt(A, k + 1)[1];
    if (!keep) continue;
    W.insert(W.end(), pt(A, k), pt(A, k) + 2);
    IW.insert(IW.end(), IA.begin() + 3 * (k - 1), IA.begin() + 3 * k);
  }
  A.swap(W);
  IA.swap(IW);
}

// Column g of D receives the sensitivities of point g of P, an x and y pair for each design
// variable, from the columns of S that belong to the original points X.
void PLYSNS(const PointList& P, const PointList& C, const PointAttributes& IA, View<double> D,
            View<double> S, std::int32_t NDVAR, View<double> X) {
  const std::int32_t nc = pointCount(C);
  for (std::int32_t g = 1; g <= pointCount(P); ++g) {
    const double* p = pt(P, g);
    const std::int32_t h = IA[3 * (g - 1)];
    if (h > 0) {
      for (std::int32_t w = 1; w <= 2 * NDVAR; ++w) D(w, g) = S(w, h);
    } else {
      const std::int32_t a = IA[3 * (g - 1) + 1], b = IA[3 * (g - 1) + 2];
      const double l = std::hypot(X(1, b) - X(1, a), X(2, b) - X(2, a));
      // The weight is the share of the way from a to b: a point 3 along a segment of length 10
      // gets 0.7 of S at a and 0.3 of S at b. Coinciding ends give weight 0, that is the values of
      // a.
      const double w = l > 0.0 ? std::hypot(p[0] - X(1, a), p[1] - X(2, a)) / l : 0.0;
      for (std::int32_t v = 1; v <= 2 * NDVAR; ++v) D(v, g) = (1.0 - w) * S(v, a) + w * S(v, b);
    }
    if (nc < 2 || sideOf(C, p) != 0) continue;
    // On the target: at a corner only the components along its edges away from it stay.
    std::int32_t v = 0;
    // Corners are matched by exact coordinates; a point elsewhere on the target keeps its
    // sensitivities. The search ends at nc - 1 because the last point repeats the first.
    for (std::int32_t k = 1; k <= nc - 1 && v == 0; ++k)
      if (pt(C, k)[0] == p[0] && pt(C, k)[1] == p[1]) v = k;
    if (v == 0) continue;
    // With nc = 5, corner 1 has the neighbours 4 and 2, since point 5 is corner 1 again.
    const std::int32_t prev = v == 1 ? nc - 1 : v - 1, next = v + 1;
    double u1[2] = {pt(C, prev)[0] - p[0], pt(C, prev)[1] - p[1]};
    double u2[2] = {pt(C, next)[0] - p[0], pt(C, next)[1] - p[1]};
    for (double* u : {u1, u2}) {
      const double l = std::hypot(u[0], u[1]);
      if (l > 0.0) u[0] /= l, u[1] /= l;
    }
    for (std::int32_t k = 1; k <= NDVAR; ++k) {
      double& vx = D(2 * k - 1, g);
      double& vy = D(2 * k, g);
      // Both components are taken before vx and vy, which refer into D, are overwritten. With
      // edges along (1, 0) and (0, 1), the vector (3, -2) gives M = 3 and L = -2 and becomes (3,
      // 0); when both are positive it stays unchanged.
      const double M = u1[0] * vx + u1[1] * vy, L = u2[0] * vx + u2[1] * vy;
      if (M > 0.0 && L <= 0.0) {
        vx = M * u1[0];
        vy = M * u1[1];
      } else if (M <= 0.0 && L > 0.0) {
        vx = L * u2[0];
        vy = L * u2[1];
      } else if (M <= 0.0 && L <= 0.0) {
        vx = vy = 0.0;
      }
    }
  }
}

// DMIN is the search limit on entry and the distance to the nearest segment on return. If no
// segment lies within the limit, DMIN, XN, ISEG and IFLAG keep the caller's values. IDX, when
// used, selects and orders the vertices of C.
void NEARPS(const double* C, const double* P, double* XN, double& DMIN, std::int32_t& ISEG,
            std::int32_t NC, std::int32_t& IFLAG, std::int32_t ICLOSE, const std::int32_t* IDX,
            std::int32_t USEIDX) {
  // 1. Nearest vertex.
  double vmin = DMIN;
  std::int32_t iv = 0;
  for (std::int32_t k = 1; k <= NC; ++k) {
    const double* c = listPoint(C, IDX, USEIDX, k);
    const double d = std::hypot(c[0] - P[0], c[1] - P[1]);
    if (vmin > d) {
      vmin = d;
      iv = k;
    }
  }
  // 2. Nearest segment (ties to the later one).
  bool found = false;
  double sd = 0.0;
  // A closed curve has one more segment, from vertex NC back to vertex 1, so the first point must
  // not be repeated at the end.
  const std::int32_t nseg = ICLOSE == 1 ? NC : NC - 1;
  for (std::int32_t k = 1; k <= nseg; ++k) {
    const double* a = listPoint(C, IDX, USEIDX, k);
    const double* b = listPoint(C, IDX, USEIDX, k == NC ? 1 : k + 1);
    double q[2] = {P[0], P[1]}, len = 0.0, s = 0.0, t = 0.0;
    PRJSEG(q, a, b, len, s, t, 0);
    if (std::fabs(s) <= DMIN) {
      DMIN = std::fabs(s);
      sd = s;
      XN[0] = q[0];
      XN[1] = q[1];
      ISEG = k;
      found = true;
    }
  }
  // 3.-5. Nothing near; on the curve; inside a segment.
  if (!found) return;
  if (DMIN <= kOnCurve) {
    IFLAG = 0;
    return;
  }
  // The nearest point lies inside a segment when every vertex is farther away than the segment;
  // the sign of the distance then gives the side.
  if (vmin > std::fabs(sd) || iv == 0) {
    IFLAG = sd < 0.0 ? -1 : 1;
    return;
  }
  // 6. Nearest to the vertex iv: the sides of its two edges decide.
  ISEG = iv;
  const double* v = listPoint(C, IDX, USEIDX, iv);
  double prev[2], next[2];
  const bool hasPrev = iv > 1 || ICLOSE == 1, hasNext = iv < NC || ICLOSE == 1;
  if (hasPrev) {
    const double* c = listPoint(C, IDX, USEIDX, iv == 1 ? NC : iv - 1);
    prev[0] = c[0], prev[1] = c[1];
  }
  if (hasNext) {
    const double* c = listPoint(C, IDX, USEIDX, iv == NC ? 1 : iv + 1);
    next[0] = c[0], next[1] = c[1];
  }
  if (!hasPrev || !hasNext) {  // an open end: a neighbour made from the other one
    // The known edge is turned by about a quarter turn around v, in opposite senses for the first
    // and the last vertex, and its end serves as the missing neighbour.
    double* made = hasPrev ? next : prev;
    const double* other = hasPrev ? prev : next;
    double d[2] = {other[0] - v[0], other[1] - v[1]};
    VROT(d, hasPrev ? -kQuarterTurn : kQuarterTurn);
    made[0] = v[0] + d[0];
    made[1] = v[1] + d[1];
  }
  const double d1 = signedDistance(P, prev, v), d2 = signedDistance(P, v, next);
  IFLAG = 1;
  if (d1 < 0.0 && d2 < 0.0) IFLAG = -1;
  // Where both edges see the point on the same side, the answer is settled; otherwise the bend of
  // the curve at v decides.
  if ((d1 > 0.0 && d2 > 0.0) || IFLAG == -1) return;
  const double a[2] = {prev[0] - v[0], prev[1] - v[1]}, b[2] = {next[0] - v[0], next[1] - v[1]};
  // With v at the origin and prev = (-1, 0), next = (0, 1) gives c = 1 and flag 1, while next =
  // (0, -1) gives c = -1 and flag -1. A straight run gives c = 0 and flag -1.
  const double c = a[1] * b[0] - b[1] * a[0];
  IFLAG = c > 0.0 ? 1 : -1;
}

// C must repeat its first point at the end; that point is left out of the count and NEARPS closes
// the curve itself. The result 0 means on the curve within kOnCurve, but also that no segment lies
// within kSearchBound.
std::int32_t sideOf(const PointList& C, const double* P) {
  double xn[2] = {0.0, 0.0}, dmin = kSearchBound;
  std::int32_t iseg = 0, flag = 0;
  NEARPS(C.data(), P, xn, dmin, iseg, pointCount(C) - 1, flag, 1, nullptr, 0);
  return flag;
}

}  // namespace kal
