#include "fem2d/geometry/pocket_curves.h"

#include <algorithm>
#include <cmath>

#include "fem2d/common/die_words.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/geometry/intersections.h"
#include "fem2d/geometry/polylines.h"
#include "fem2d/geometry/projections.h"
#include "fem2d/geometry/searches.h"
#include "fem2d/geometry/vectors.h"

namespace kal {

namespace {

constexpr double kCrossTol = 1.0e-15;  // a point this close to the anchor radius ends the walk
constexpr double kCutTol = 1.0e-10;    // a chord this short across the line is not cut
constexpr double kReach = 100000.0;    // half length of the line segment met with an arc

double* pt(Polyline& P, std::int32_t k) { return P.data() + 2 * (k - 1); }
std::int32_t count(const Polyline& P) { return static_cast<std::int32_t>(P.size() / 2); }
double cross(const double* a, const double* b) { return a[0] * b[1] - a[1] * b[0]; }
bool isLine(const double* E) { return E[0] == 1.0; }

bool reaches(const double* a, const double* b, double c, std::int32_t d) {
  const int i = d == 1 ? 0 : 1;
  return std::min(a[i], b[i]) <= c && c <= std::max(a[i], b[i]);
}

bool entityReaches(const double* E, double c, std::int32_t d) {
  double end[2];
  if (isLine(E)) {
    entityEnd(E, end);
    return reaches(E + 1, end, c, d);
  }
  Polyline chords(2 * static_cast<std::size_t>(bnddscCount(E, 1)));
  std::int32_t n = 0;
  BNDDSC(E, 1, chords.data(), n, 1);
  for (std::int32_t k = 1; k < n; ++k)
    if (reaches(pt(chords, k), pt(chords, k + 1), c, d)) return true;
  return false;
}

// The BNDDSC points of entities E1 to E2 (E1 to NE, then 1 to E2, when E2 is below E1),
// with the number of points that belong to E1 (at the front) and to E2 (at the back).
struct EntityPoints {
  Polyline pts;
  std::int32_t first = 0, last = 0;
};

void appendRun(const double* ENT, std::int32_t from, std::int32_t to, Polyline& out) {
  const double* E = entityAt(ENT, from);
  const std::int32_t n = to - from + 1;
  const std::size_t at = out.size();
  out.resize(at + 2 * static_cast<std::size_t>(bnddscCount(E, n)));
  std::int32_t got = 0;
  BNDDSC(E, n, out.data() + at, got, 1);
}

std::int32_t ownPoints(const double* E, bool last) {
  return 1 + (isLine(E) ? 0 : bnddscCount(E, 1) - 2) + (last ? 1 : 0);
}

EntityPoints entityPoints(const double* ENT, std::int32_t NE, std::int32_t E1, std::int32_t E2) {
  EntityPoints r;
  if (E2 >= E1) {
    appendRun(ENT, E1, E2, r.pts);
    r.first = ownPoints(entityAt(ENT, E1), E1 == E2);
  } else {
    appendRun(ENT, E1, NE, r.pts);
    appendRun(ENT, 1, E2, r.pts);
    r.first = ownPoints(entityAt(ENT, E1), E1 == NE);
  }
  r.last = ownPoints(entityAt(ENT, E2), true);
  return r;
}

// Moves the points of arc E that lie between the anchor radius U (start or end of the arc)
// and the point W onto W, walking from place `from` by `step` over at most `n` places.
void walkArc(const double* E, const double* U, const double* W, Polyline& P, std::int32_t from,
             std::int32_t step, std::int32_t n) {
  const double u[2] = {U[0] - E[3], U[1] - E[4]}, w[2] = {W[0] - E[3], W[1] - E[4]};
  const double s = cross(u, w);
  if (std::fabs(s) < kCrossTol) return;
  for (std::int32_t i = 0, k = from; i < n && k >= 1 && k <= count(P); ++i, k += step) {
    double* q = pt(P, k);
    const double v[2] = {q[0] - E[3], q[1] - E[4]};
    const double c = cross(v, w);
    if (std::fabs(c) < kCrossTol) {
      q[0] = W[0], q[1] = W[1];
      return;
    }
    if ((c > 0.0) != (s > 0.0)) return;
    q[0] = W[0], q[1] = W[1];
  }
}

// Place k becomes the start anchor P of entity E (own points nOwn from place k); an arc's
// following points before P move onto it.
void trimStart(const double* E, Polyline& P, std::int32_t k, std::int32_t nOwn, const double* A) {
  double* q = pt(P, k);
  q[0] = A[0], q[1] = A[1];
  if (!isLine(E)) walkArc(E, E + 1, A, P, k + 1, 1, nOwn - 1);
}

void trimEnd(const double* E, Polyline& P, std::int32_t k, std::int32_t nOwn, const double* A) {
  double* q = pt(P, k);
  q[0] = A[0], q[1] = A[1];
  if (isLine(E)) return;
  double end[2];
  entityEnd(E, end);
  walkArc(E, end, A, P, k - 1, -1, nOwn - 1);
}

// Cuts the entity E whose point sits at place k at the line x = c (d 1) or y = c (d 2): a
// line moves that point along itself (towards place k + toward) onto the line, an arc puts
// there its crossing nearest to the anchor A and walks its other points onto it.
void cutAtLine(const double* E, Polyline& P, std::int32_t k, std::int32_t toward, std::int32_t nOwn,
               const double* A, double c, std::int32_t d) {
  double* Q = pt(P, k);
  if (isLine(E)) {
    const double* R = pt(P, k + toward);
    const int i = d == 1 ? 0 : 1, j = 1 - i;
    if (std::fabs(R[i] - Q[i]) > kCutTol) {
      Q[j] = Q[j] + (R[j] - Q[j]) * (c - Q[i]) / (R[i] - Q[i]);
      Q[i] = c;
    }
    return;
  }
  double s1[2], s2[2];
  if (d == 1) {
    s1[0] = s2[0] = c, s1[1] = A[1] - kReach, s2[1] = A[1] + kReach;
  } else {
    s1[1] = s2[1] = c, s1[0] = A[0] - kReach, s2[0] = A[0] + kReach;
  }
  double X[4];
  std::int32_t nint = 0;
  ARCINT(s1, s2, E, X, nint, 1, kCrossTol);
  if (nint == 0) return;  // no crossing found: the arc is left uncut
  const int i = d == 1 ? 0 : 1;
  X[i] = c;
  X[2 + i] = c;
  const double* I = X;
  if (nint == 2 && pointDistance(X + 2, A) < pointDistance(X, A)) I = X + 2;
  Q[0] = I[0], Q[1] = I[1];
  double end[2];
  entityEnd(E, end);
  walkArc(E, toward > 0 ? E + 1 : end, I, P, k + toward, toward, nOwn - 1);
}

}  // namespace

void PKTHIT(std::int32_t NE, const double* ENT, std::int32_t S, double C, std::int32_t D,
            std::int32_t O, std::int32_t& HIT) {
  HIT = 0;
  for (std::int32_t i = 0; i < NE; ++i) {
    std::int32_t e = O == 1 ? S - i : S + i;
    if (e < 1) e += NE;
    if (e > NE) e -= NE;
    if (e < 1 || e > NE) continue;
    if (entityReaches(entityAt(ENT, e), C, D)) {
      HIT = e;
      return;
    }
  }
}

std::vector<double> segmentEntities(View<double> RZ, View<std::int32_t> BNDNOD, std::int32_t FD,
                                    std::int32_t ND) {
  std::vector<double> ent;
  for (std::int32_t j = 1; j <= ND - 1; ++j) {
    const std::int32_t a = BNDNOD(FD + j - 1), b = BNDNOD(FD + j);
    ent.insert(ent.end(), {1.0, RZ(1, a), RZ(2, a), RZ(1, b), RZ(2, b), 0.0});
  }
  return ent;
}

void PKTBND(View<std::int32_t> BNDNOD, View<double> RZ, View<double> BNDRY, View<double> CRVARR,
            double C, std::int32_t B, std::int32_t D, std::int32_t& HIT) {
  HIT = 0;
  const std::int32_t kind = truncWord(BNDRY(dw::kind, B));
  if (kind == 1 || kind == 2) {
    const std::int32_t ne = truncWord(BNDRY(dw::entityCount, B));
    const std::int32_t at = nearestWord(BNDRY(dw::firstEntity, B));  // its first word
    if (ne < 1 || at < 1) return;
    PKTHIT(ne, CRVARR.at(at), 1, C, D, 2, HIT);
  } else if (kind == 3) {
    const std::int32_t nd = truncWord(BNDRY(dw::nodeCount, B));
    const std::vector<double> ent =
        segmentEntities(RZ, BNDNOD, truncWord(BNDRY(dw::firstNode, B)), nd);
    if (nd >= 2) PKTHIT(nd - 1, ent.data(), 1, C, D, 2, HIT);
  }
}

void NRSTEN(std::int32_t NE, const double* ENT, const double* P, std::int32_t& NEAREST,
            std::int32_t IGEO, double& DIST) {
  double tol = 2.0 * contactTolerance();
  if (tol == 0.0) tol = geometryTolerance();
  if (tol == 0.0) tol = 1.0e-5;
  double best = 1.0e7;
  NEAREST = 0;
  for (std::int32_t e = 1; e <= NE; ++e) {
    const double* E = entityAt(ENT, e);
    double Q[2] = {P[0], P[1]}, d = 0.0;
    if (isLine(E)) {
      double S[2] = {E[1], E[2]}, F[2] = {E[3], E[4]};
      if (IGEO == 1 && !axisLine(S, F, tol)) continue;
      double len = 0.0, t = 0.0;
      PRJSEG(Q, S, F, len, d, t, 1);
      if (pointDistance(S, F) > kDegenerateLength && std::fabs(d) < std::fabs(best)) {
        best = d;
        NEAREST = e;
        if (t > static_cast<double>(1.00001f) || t < static_cast<double>(-1.0e-5f))
          best = std::fabs(best);
      }
    } else if (E[0] == 2.0) {
      double ang = 0.0;
      PRJARC(Q, E + 1, E + 3, E[5], d, ang, 1);
      if (std::fabs(d) < std::fabs(best)) best = d, NEAREST = e;
    }
  }
  DIST = best;
}

void PKTSEG(const double* ENT, std::int32_t NE, std::int32_t E1, std::int32_t E2, const double* P1,
            const double* P2, Polyline& PTS) {
  EntityPoints r = entityPoints(ENT, NE, E1, E2);
  PTS = std::move(r.pts);
  trimStart(entityAt(ENT, E1), PTS, 1, r.first, P1);
  trimEnd(entityAt(ENT, E2), PTS, count(PTS), r.last, P2);
}

void PKTDSC(const double* ENT, std::int32_t NE, std::int32_t E1, std::int32_t E2, const double* P1,
            const double* P2, Polyline& PTS, double C, std::int32_t D, std::int32_t SIDE) {
  EntityPoints r = entityPoints(ENT, NE, E1, E2);
  PTS.assign({P1[0], P1[1]});
  PTS.insert(PTS.end(), r.pts.begin(), r.pts.end());
  PTS.insert(PTS.end(), {P2[0], P2[1]});
  const std::int32_t n = count(PTS);
  const double *first = entityAt(ENT, E1), *last = entityAt(ENT, E2);
  if (SIDE == 1) {
    cutAtLine(first, PTS, 2, 1, r.first, P1, C, D);
    trimEnd(last, PTS, n - 1, r.last, P2);
  } else if (SIDE == 2) {
    cutAtLine(last, PTS, n - 1, -1, r.last, P2, C, D);
    trimStart(first, PTS, 2, r.first, P1);
  }
}

void PKTCPY(View<double> RZ, View<std::int32_t> BNDNOD, std::int32_t FD, std::int32_t ND,
            std::int32_t J1, std::int32_t J2, const double* P1, const double* P2, Polyline& PTS) {
  PTS.clear();
  auto add = [&](std::int32_t pos) {
    const std::int32_t m = BNDNOD(pos);
    PTS.insert(PTS.end(), {RZ(1, m), RZ(2, m)});
  };
  if (J1 <= J2) {
    for (std::int32_t p = FD + J1 - 1; p <= FD + J2; ++p) add(p);
  } else {
    for (std::int32_t p = FD + J1 - 1; p <= FD + ND - 2; ++p) add(p);
    for (std::int32_t p = FD; p <= FD + J2; ++p) add(p);
  }
  if (PTS.empty()) return;
  PTS[0] = P1[0], PTS[1] = P1[1];
  PTS[PTS.size() - 2] = P2[0], PTS[PTS.size() - 1] = P2[1];
}

}  // namespace kal
