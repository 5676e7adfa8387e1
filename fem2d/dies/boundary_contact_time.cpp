// Contact time of boundary nodes against a deformable boundary: a node already inside the
// target body and moving in gets 0; otherwise the segment times of the target's segments.
#include "fem2d/dies/boundary_contact_time.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "fem2d/geometry/element_deletion.h"
#include "fem2d/geometry/intersections.h"
#include "fem2d/geometry/projections.h"
#include "fem2d/geometry/searches.h"
#include "fem2d/geometry/vectors.h"

namespace kal {

namespace {

// Lowers the contact time of each eligible source node to the moment it meets a segment of the
// target polyline. BDYTIM sets up the tolerance and element boxes in Ctx, then decides per node
// whether it already lies in the target: by element search (ELMPEN) under self-contact, by signed
// distance to the polyline otherwise. That decision leads to a time of 0 or to a scan over the
// segments. DTNODE is both input and result: every hit must beat the value already there, so it
// has to hold a starting bound before the call.
constexpr double kRotationQuarter = 1.5707950592041016;
// The single-precision literals are widened to double, so the limits differ slightly from the
// decimals: 0.1f becomes about 0.1000000015.
constexpr double kCornerAngle = static_cast<double>(0.1f);
constexpr double kFullTurn = static_cast<double>(6.28f);

double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1]; }

// Unit vector from a to b (the raw difference when shorter than 1e-10).
void UNITVC(const double* a, const double* b, double* u) {
  u[0] = b[0] - a[0], u[1] = b[1] - a[1];
  const double l = std::sqrt(dot(u, u));
  if (l >= 1.0e-10) u[0] /= l, u[1] /= l;
}

// Working data of one BDYTIM call. The arguments are held by reference, so a Ctx must not outlive
// them. boxes has four words per element, starting with element firstElement.
struct Ctx {
  const BoundaryTimeArgs& a;
  double T;
  std::vector<double> boxes;
  void xy(std::int32_t n, double* p) const { p[0] = a.RZ(1, n), p[1] = a.RZ(2, n); }
  void vel(std::int32_t n, double* v) const { v[0] = a.URZ(1, n), v[1] = a.URZ(2, n); }
};

// Turning angle at a node between the directions from its predecessor and to its
// successor, in [0, 2 pi): 0 on a straight boundary.
double NODANG(const double* prev, const double* at, const double* next) {
  double u[2], w[2], ang = 0.0;
  UNITVC(prev, at, u);
  UNITVC(at, next, w);
  VANGLE(u, w, ang);
  // A negative angle is wrapped by a full turn, so -0.05 becomes about 6.233. A nearly straight
  // boundary can therefore show up near 0 or near 6.28, and the caller has to test both.
  return ang < 0.0 ? ang + 2.0 * GEO_PI : ang;
}

// The element of c's object that contains X (not one of g's own), with its local
// coordinates; 0 when none.
std::int32_t ELMFND(const Ctx& x, std::int32_t g, const double* X, double& xi, double& eta) {
  const BoundaryTimeArgs& a = x.a;
  if (a.lastElement < a.firstElement) return 0;
  for (std::int32_t i = 1; i <= a.targetCount; ++i) {
    const std::int32_t e = a.targetElements(i);
    if (e <= 0 || e < a.firstElement || e > a.lastElement) continue;
    const double* box = &x.boxes[std::size_t(4 * (e - a.firstElement))];
    // The box words are the lower and upper limit of the first coordinate, then of the second;
    // this cheap test spares most elements the projection and the Newton solve.
    if (X[0] < box[0] || X[0] > box[1] || X[1] < box[2] || X[1] > box[3]) continue;
    double corners[8];
    bool own = false;
    for (int k = 1; k <= 4; ++k) {
      const std::int32_t n = a.ELMCON(k, e);
      // An element with g as a corner touches g by construction and would report a penetration
      // that is none.
      own |= n == g;
      x.xy(n, corners + 2 * (k - 1));
    }
    if (own) continue;
    double foot[2] = {0.0, 0.0}, dist = 1.0e6;
    std::int32_t seg = 0, side = 0;
    NEARPT(corners, X, foot, dist, seg, 4, side, 1, nullptr, 0);
    if (side > 0) continue;
    std::int32_t flag = 1;
    ELMLOC(corners, X, xi, eta, flag);
    // The first containing element in list order wins; xi and eta are meaningful only with a
    // nonzero return.
    if (flag == 0) return e;
  }
  return 0;
}

// Penetration test of node g (X, V, normal N) against the elements of c's object:
// found := true with the cosine between the relative velocity and N.
bool ELMPEN(const Ctx& x, std::int32_t g, const double* X, const double* V, const double* N,
            double& approach) {
  double xi = 0.0, eta = 0.0;
  const std::int32_t e = ELMFND(x, g, X, xi, eta);
  if (e == 0) return false;
  const double s[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  double ve[2] = {0.0, 0.0};
  for (int k = 0; k < 4; ++k) {
    // Bilinear shape functions give the element's velocity at X; they sum to 1, and at the centre
    // each is 0.25.
    const double w = (1 + s[k][0] * xi) * (1 + s[k][1] * eta) / 4.0;
    double v[2];
    x.vel(x.a.ELMCON(k + 1, e), v);
    ve[0] += w * v[0], ve[1] += w * v[1];
  }
  const double rel[2] = {V[0] - ve[0], V[1] - ve[1]};
  const double lr = std::sqrt(dot(rel, rel)), ln = std::sqrt(dot(N, N));
  // No relative motion or a zero normal gives 0, which passes the caller's -0.5 limit and so
  // counts as contact now.
  approach = lr == 0.0 || ln == 0.0 ? 0.0 : dot(rel, N) / (lr * ln);
  return true;
}

// True when both ends carry code 1 in the same direction: (1,0) with (1,1) matches, (1,0) with
// (0,1) does not. Both scans skip such segments.
bool fixedTogether(const BoundaryTimeArgs& a, std::int32_t n1, std::int32_t n2) {
  return (a.NODCOD(1, n1) == 1 && a.NODCOD(1, n2) == 1) ||
         (a.NODCOD(2, n1) == 1 && a.NODCOD(2, n2) == 1);
}

// Segment time of node g (X, V) against the segment of c's list from entry i - 1 to i.
double segmentTime(const Ctx& x, std::int32_t i, const double* X, const double* V, double dt) {
  // dt is a by-value copy of the node's current time, so DTNODE itself changes only through lower.
  const std::int32_t n1 = x.a.target(i - 1), n2 = x.a.target(i);
  double seg[4], vseg[4];
  x.xy(n1, seg), x.xy(n2, seg + 2), x.vel(n1, vseg), x.vel(n2, vseg + 2);
  std::int32_t flag = 0;
  TCTSEG(seg, 2, vseg, X, V, dt, flag);
  return dt;
}

// Time and target are written together so that NODBDY names the boundary behind the current
// DTNODE. flag is only ever raised here, never cleared.
void lower(const BoundaryTimeArgs& a, std::int32_t g, double tau, std::int32_t& flag) {
  a.DTNODE(g) = tau;
  a.NODBDY(g) = a.c;
  flag = 1;
}

// Plain scan: only positive segment times count.
void plainScan(const Ctx& x, std::int32_t g, const double* X, const double* V, std::int32_t& flag) {
  for (std::int32_t i = 2; i <= x.a.targetCount; ++i) {
    if (fixedTogether(x.a, x.a.target(i - 1), x.a.target(i))) continue;
    const double tau = segmentTime(x, i, X, V, x.a.DTNODE(g));
    // Magnitudes are compared because an earlier full scan may have stored a negative time: -0.02
    // gives way to 0.01 but not to 0.03.
    if (tau > 0.0 && std::fabs(x.a.DTNODE(g)) > tau) lower(x.a, g, tau, flag);
  }
}

// Whether the neighbouring segment j (cyclic) turns the relative motion w away: its
// direction crossed with w gives 1e-6 or more.
bool neighbourTurnsAway(const Ctx& x, std::int32_t j, const double* w) {
  const std::int32_t n = x.a.targetCount;
  // Segments are numbered by their end entry, 2 to n. With n = 5, segment 1 wraps to 5 and segment
  // 6 to 2.
  if (j < 2) j = n;
  if (j > n) j = 2;
  double p1[2], p2[2];
  x.xy(x.a.target(j - 1), p1), x.xy(x.a.target(j), p2);
  const double d[2] = {p2[0] - p1[0], p2[1] - p1[1]};
  return d[0] * w[1] - d[1] * w[0] >= 1.0e-6;
}

// Full scan: zero and negative times count for a node within T of the segment.
void fullScan(const Ctx& x, std::int32_t g, const double* X, const double* V, std::int32_t& flag) {
  const BoundaryTimeArgs& a = x.a;
  for (std::int32_t i = 2; i <= a.targetCount; ++i) {
    const std::int32_t n1 = a.target(i - 1), n2 = a.target(i);
    if (fixedTogether(a, n1, n2)) continue;
    const double tau = segmentTime(x, i, X, V, a.DTNODE(g));
    double m = tau;
    if (tau <= 0.0) {
      double P1[2], P2[2], V1[2], V2[2];
      x.xy(n1, P1), x.xy(n2, P2), x.vel(n1, V1), x.vel(n2, V2);
      double q[2] = {X[0], X[1]}, l = 0.0, D = 0.0, s = 0.0;
      PRJSEG(q, P1, P2, l, D, s, 1);
      // A zero or negative time counts only for a node within T of the segment, measured by the
      // distance D from the projection.
      if (std::fabs(D) > x.T) continue;
      const double w1[2] = {V[0] - V1[0], V[1] - V1[1]}, w2[2] = {V[0] - V2[0], V[1] - V2[1]};
      const double S = 0.5 * (std::sqrt(dot(w1, w1)) + std::sqrt(dot(w2, w2)));
      m = std::fabs(tau);
      // S is the mean relative speed against the two segment ends, so S * m is the path covered in
      // the time m. With T = 0.01, S = 2 and m = 0.003 the path is 0.006 and the end tests apply.
      if (x.T >= S * m) {
        // s * l is the distance of the projection from the first end, (s - 1) * l that from the
        // second. Near an end the neighbouring segment has a say and can cancel the hit.
        if (x.T > std::fabs(s * l) && neighbourTurnsAway(x, i - 1, w1)) continue;
        if (x.T > std::fabs((s - 1.0) * l) && neighbourTurnsAway(x, i + 1, w2)) continue;
      }
    }
    // The comparison uses the magnitude but the signed tau is stored, so a negative time survives
    // for the caller to recognise.
    if (std::fabs(a.DTNODE(g)) > m) lower(a, g, tau, flag);
  }
}

}  // namespace

void ELMLOC(const double* X, const double* P, double& xi, double& eta, std::int32_t& flag) {
  // Newton iteration on the bilinear map from the element centre.
  const double s[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  xi = 0.0, eta = 0.0;
  // Set to fail first: a singular Jacobian or a point out of bounds returns with 1, and xi and eta
  // then hold the last iterate.
  flag = 1;
  for (int it = 0; it < 25; ++it) {
    double f[2] = {-P[0], -P[1]}, j[2][2] = {{0, 0}, {0, 0}};
    for (int k = 0; k < 4; ++k) {
      const double w = (1 + s[k][0] * xi) * (1 + s[k][1] * eta) / 4.0;
      const double dx = s[k][0] * (1 + s[k][1] * eta) / 4.0;
      const double de = s[k][1] * (1 + s[k][0] * xi) / 4.0;
      for (int c = 0; c < 2; ++c) {
        f[c] += w * X[2 * k + c];
        j[c][0] += dx * X[2 * k + c];
        j[c][1] += de * X[2 * k + c];
      }
    }
    const double det = j[0][0] * j[1][1] - j[0][1] * j[1][0];
    if (det == 0.0) return;
    // Solves J * (dxi, deta) = -f by Cramer's rule. For the square (0,0), (2,0), (2,2), (0,2) and
    // P = (1.5, 1), f is (-0.5, 0) and J the unit matrix, so xi becomes 0.5 in one step.
    const double dxi = -(f[0] * j[1][1] - f[1] * j[0][1]) / det;
    const double deta = -(j[0][0] * f[1] - j[1][0] * f[0]) / det;
    xi += dxi, eta += deta;
    if (std::fabs(dxi) + std::fabs(deta) < 1.0e-12) break;
  }
  const double bound = static_cast<double>(1.001f);
  // Written as a negated test so that NaN coordinates are rejected too. Accepted values are then
  // clamped: 1.0005 becomes 1.
  if (!(std::fabs(xi) <= bound && std::fabs(eta) <= bound)) return;
  xi = std::clamp(xi, -1.0, 1.0), eta = std::clamp(eta, -1.0, 1.0);
  flag = 0;
}

void BDYTIM(const BoundaryTimeArgs& a, std::int32_t& flag) {
  double T = contactTolerance();
  if (T == 0.0) T = geometryTolerance();
  Ctx x{a, T, {}};
  const std::int32_t nel = std::max(0, a.lastElement - a.firstElement + 1);
  x.boxes.assign(std::size_t(4 * nel), 0.0);
  if (nel > 0) {
    // The view is shifted so that global element numbers index it: with firstElement 11, column 11
    // falls on the first four words, as ELMFND expects.
    View<double> boxes(x.boxes.data() - 4 * (a.firstElement - 1), 4,
                       std::int64_t(4) * a.lastElement);
    ELBOX4(a.RZ, boxes, a.ELMCON, a.firstElement, a.lastElement);
  }
  const bool self = a.b == a.c;
  const std::int32_t n = a.sourceCount - 1;  // distinct entries
  if (n < 1) return;
  std::int32_t start = 1;
  if (self) {
    // Self-contact starts at the node with the largest first coordinate, the earliest one on a
    // tie.
    double xmax = -10000.0;
    for (std::int32_t i = 1; i <= n; ++i)
      if (a.RZ(1, a.source(i)) > xmax) xmax = a.RZ(1, a.source(i)), start = i;
  }
  for (std::int32_t step = 0; step < n; ++step) {
    // Cyclic walk: with n = 4 and start = 3 the order is 3, 4, 1, 2.
    const std::int32_t i = (start - 1 + step) % n + 1;
    const std::int32_t g = a.source(i);
    const std::int32_t prev = a.source(i == 1 ? n : i - 1), next = a.source(i == n ? 1 : i + 1);
    double X[2], V[2], Xp[2], Xn[2];
    x.xy(g, X), x.vel(g, V), x.xy(prev, Xp), x.xy(next, Xn);
    const std::int32_t p = a.NODCOD(1, g), q = a.NODCOD(2, g);
    // Skips a node already coded to c or with both directions taken. For c = 3, (-3,0) and (1,1)
    // are skipped while (1,0) is tested.
    if (p == -a.c || q == -a.c || (p != 0 && q != 0)) continue;
    if (self) {
      double u1[2], u2[2];
      UNITVC(Xp, X, u1);
      UNITVC(X, Xn, u2);
      double N[2] = {u1[0] + u2[0], u1[1] + u2[1]};
      VROT(N, kRotationQuarter);
      const double ang = NODANG(Xp, X, Xn);
      // Under self-contact only nodes where the boundary turns by more than about 0.1 rad are
      // tested; flatter ones are left alone.
      if (std::fabs(ang) <= kCornerAngle || std::fabs(ang - kFullTurn) <= kCornerAngle) continue;
      double approach = 0.0;
      if (!ELMPEN(x, g, X, V, N, approach)) {
        plainScan(x, g, X, V, flag);
        continue;
      }
      // A cosine above -0.5 means the relative velocity lies within 120 degrees of N; the node
      // then gets time 0.
      if (approach > -0.5) {
        lower(a, g, 0.0, flag);
        continue;
      }
      fullScan(x, g, X, V, flag);
      continue;
    }
    double foot[2] = {0.0, 0.0}, dist = 100000.0;
    std::int32_t seg = 0, side = 0;
    PNTPOL(a.RZ.data(), X, foot, dist, seg, a.targetCount - 1, side, 1, a.target.data(), 1,
           a.NODCOD);
    if (side >= 0 || seg < 1) {
      fullScan(x, g, X, V, flag);
      continue;
    }
    // Keeps s1 + 1 inside the list: with 5 entries the last segment is 4, ending at the closing
    // entry.
    const std::int32_t s1 = std::min(seg, a.targetCount - 1);
    double P1[2], P2[2], V1[2], V2[2];
    x.xy(a.target(s1), P1), x.xy(a.target(s1 + 1), P2);
    x.vel(a.target(s1), V1), x.vel(a.target(s1 + 1), V2);
    const double len = pointDistance(P1, P2);
    // Fraction of the segment at the foot point, 0 for a segment without length. It interpolates
    // the target velocity: r = 0.25 between 0 and 4 gives 1.
    const double r = len > 0.0 ? pointDistance(P1, foot) / len : 0.0;
    const double vf[2] = {V1[0] + r * (V2[0] - V1[0]), V1[1] + r * (V2[1] - V1[1])};
    const double rel[2] = {V[0] - vf[0], V[1] - vf[1]}, off[2] = {X[0] - foot[0], X[1] - foot[1]};
    if (dot(rel, off) > -0.5)
      lower(a, g, 0.0, flag);
    else
      fullScan(x, g, X, V, flag);
  }
}

}  // namespace kal
