// Element kernels of the friction and contact-penalty terms.
#include "fem2d/contact/friction_terms.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "fem2d/common/blocks.h"
#include "lib2d/format.h"

namespace kal {

namespace {
// Computes the matrix and residual contributions of contact pairs, and the geometry columns they
// are projected on. The column builders turn point positions into rows g such that g.v is a
// relative speed; the friction kernels form these speeds, choose a shear stress, pass both through
// the arctangent law and add the result along g. The columns must therefore be built first, with
// the same node order as the velocities. The element matrices and residuals are only added to, so
// their starting values belong to the caller. The remaining functions supply contact pressures,
// segment weights and Simpson integrals with their design derivatives.
constexpr double kPi = 3.1415926535898;
constexpr double kSqrt3 = 1.7320508075688772;

double dot(View<double> a, View<double> b, int n) {
  double s = 0.0;
  for (int i = 1; i <= n; ++i) s += a(i) * b(i);
  return s;
}

// K += c g g^T and, in residual mode 1, r -= F g.
void addLaw(const ElementSystem& E, View<double> g, double Kf, double F, const FrictionLaw& L) {
  // The residual is added before the stiffness switch is tested, so a right-hand-side-only
  // assembly still receives it. The secant mode leaves r untouched.
  if (L.residualMode == 1)
    for (int i = 1; i <= E.n; ++i) E.r(i) -= F * g(i);
  if (L.stiffnessSwitch == 1) return;
  for (int j = 1; j <= E.n; ++j)
    for (int i = 1; i <= E.n; ++i) E.k(i, j) += Kf * g(i) * g(j);
}

// Stiffness and force of the arctangent law tau' (2/pi) atan(u / a0) style terms: tangent
// (residual mode 1) or secant (mode 2). The rate-derivative term at u = 0 takes its limit.
void arctanLaw(double u, double tauW, const FrictionLaw& L, double& Kf, double& F) {
  // c0 is the derivative of atan(u / a0) with respect to u. At u = a0 it is 1 / (2 a0), half its
  // value at rest.
  const double a0 = L.a0, A = std::atan(u / a0), c0 = a0 / (a0 * a0 + u * u);
  if (L.residualMode == 1) {
    Kf = c0 * tauW;
    F = A * tauW;
    if (L.rateFlag > 0.5) Kf += L.rateValue * (std::fabs(u) > 1e-5 ? F / u : c0 * tauW);
  } else {
    // A / u would be 0 / 0 at rest; c0 replaces it there because both tend to 1 / a0 as u goes to
    // 0.
    const double c = std::fabs(u) <= 1e-5 ? c0 : A / u;
    Kf = c * tauW;
    F = u * Kf;
  }
}

// Types 1 and 2 are limited by k, type 4 by capE k when capE is positive, and type 3 is never
// limited. With k = 100 and capE = 0.6, a type 4 stress of 80 comes back as 60 with cap = 1.
double capped(double tau, double k, const FrictionLaw& L, std::int32_t& cap) {
  cap = 0;
  if (L.type <= 2 && std::fabs(tau) > k) {
    cap = 1;
    return k;
  }
  if (L.type == 4 && L.capE > 0.0 && std::fabs(tau) > L.capE * k) {
    cap = 1;
    return L.capE * k;
  }
  return tau;
}
}  // namespace

void IFINTP(View<double> v, const ElementSystem& E, View<double> g, const FrictionLaw& L) {
  const double s = dot(g, v, E.n);
  if (L.residualMode == 1)
    for (int i = 1; i <= E.n; ++i) E.r(i) -= L.P * s * g(i);
  if (L.stiffnessSwitch == 1) return;
  for (int j = 1; j <= E.n; ++j)
    for (int i = 1; i <= j; ++i) {
      const double a = L.P * g(i) * g(j);
      E.k(i, j) += a;
      // The loop visits the upper triangle only and mirrors each entry; without this test the
      // diagonal would be added twice.
      if (i != j) E.k(j, i) += a;
    }
}

double FRCMAG(const FrictionLaw& L, double p, double vn, double k, std::int32_t& cap) {
  // With the pressure switch on, p is ignored and the penalty number times the normal speed stands
  // in for the pressure.
  const double tau = L.pressureSwitch == 1 ? L.mu * L.P * std::fabs(vn) : L.mu * p;
  return capped(tau, k, L, cap);
}

void FRCNOD(View<double> v, const ElementSystem& E, View<double> gt, View<double> gn, double sbar,
            double w, double p, const FrictionLaw& L) {
  // The shear flow stress follows from the effective stress by the von Mises relation.
  const double k = sbar / kSqrt3;
  const double vt = dot(v, gt, E.n), vn = std::fabs(dot(v, gn, E.n));
  std::int32_t cap = 0;
  const double tauW = FRCMAG(L, p, vn, k, cap) * w * 0.5 / kPi;
  double Kf = 0.0, F = 0.0;
  arctanLaw(vt, tauW, L, Kf, F);
  // The normal row enters only through the size of tau, so the matrix gets gt gt^T alone and tau
  // counts as constant in it.
  addLaw(E, gt, Kf, F, L);
}

void FRCND3(View<double> v, int N, View<double> vc, const ElementSystem& C, View<double> gc,
            View<double> gn, double sbar, double w, double p, const FrictionLaw& L) {
  const double k = sbar / kSqrt3;
  const double vn = dot(v, gn, N), uc = dot(vc, gc, C.n);
  double tau = L.pressureSwitch == 1 ? L.mu * L.P * std::fabs(vn) : L.mu * p;
  if (L.type == 1) tau = L.mu * k;
  // FRCMAG is not used here because its cap depends on the type, while this one must also hold for
  // type 3.
  if (std::fabs(tau) > k) tau = k;
  const double tauW = tau * 0.5 / kPi * w;
  double Kf = 0.0, F = 0.0;
  arctanLaw(uc, tauW, L, Kf, F);
  addLaw(C, gc, Kf, F, L);
  if (L.stiffnessSwitch == 1 || L.residualMode != 1) return;
  for (int j = 1; j <= C.n; ++j)
    for (int i = 1; i <= C.n; ++i) C.k(i, j) += F * gc(i) * gc(j);
}

double Interval::length() const { return std::hypot(x2 - x1, y2 - y1); }

namespace {
// Simpson points of an interval: n_p points, weight factor W and the law's shear stress.
void simpsonFriction(View<double> vf, const ElementSystem& E, View<double> Ga, View<double> Gb,
                     double ua, double ub, double tau, const Interval& I, const FrictionLaw& L) {
  // When the end speeds have opposite signs the arctangent changes sign inside the interval, which
  // three points resolve poorly. An end speed of exactly 0 keeps three points.
  const int np = ua * ub < 0.0 ? 5 : 3;
  const double h = 2.0 / (np - 1);
  // The Simpson factors sum to 6 for three points (h = 1) and 12 for five (h = 0.5), so h / 3
  // times 0.5 times the sum is 1 in both cases. The factor 2 / pi then makes the total force
  // approach tau times the length at full sliding.
  const double W = I.length() * (h / 3.0) * 0.5 * (2.0 / kPi);
  // The buffer limits the element to 50 entries.
  std::array<double, 50> g{};
  View<double> gv(g.data(), 1, E.n);
  for (int i = 1; i <= np; ++i) {
    const double xi = -1.0 + (i - 1) * h, N1 = 0.5 * (1.0 - xi), N2 = 0.5 * (1.0 + xi);
    double wi = W;
    if (I.radiusWeighted) wi *= N2 * I.x2 + N1 * I.x1;
    if (i != 1 && i != np) wi *= (i % 2 == 0) ? 4.0 : 2.0;
    const double u = N2 * ub + N1 * ua;
    for (int j = 1; j <= E.n; ++j) gv(j) = N2 * Gb(j) + N1 * Ga(j);
    double Kf = 0.0, F = 0.0;
    arctanLaw(u, wi * tau, L, Kf, F);
    addLaw(E, gv, Kf, F, L);
  }
  (void)vf;
}
}  // namespace

void FRCSGC(View<double> vIn, int nIn, View<double> vf, const ElementSystem& E, View<double> Ga,
            View<double> Gb, View<double> GN, double sbar, double p, const Interval& I,
            const FrictionLaw& L) {
  // This must precede the dot products, which use the replaced entries. Small negative values also
  // become +1e-17.
  for (int i = 1; i <= E.n; ++i)
    if (std::fabs(vf(i)) < 1e-17) vf(i) = 1e-17;
  double ua = dot(vf, Ga, E.n), ub = dot(vf, Gb, E.n);
  // A point on the axis has no sliding speed. Zeroing it also makes ua * ub zero, so such an
  // interval is integrated with three points.
  if (I.axisymmetric) {
    if (I.x1 <= 1e-10) ua = 0.0;
    if (I.x2 <= 1e-10) ub = 0.0;
  }
  const double vn = dot(vIn, GN, nIn);
  const double pHat = L.pressureSwitch == 1 ? L.P * std::fabs(vn) : p;
  std::int32_t cap = 0;
  const double tau = capped(L.mu * pHat, sbar / kSqrt3, L, cap);
  simpsonFriction(vf, E, Ga, Gb, ua, ub, tau, I, L);
}

void FRCSGS(View<double> vf, const ElementSystem& E, View<double> Ga, View<double> Gb, double sbar,
            const Interval& I, const FrictionLaw& L) {
  // Unlike FRCSGC, this law neither lifts tiny velocities nor zeroes the speed on the axis.
  const double ua = dot(vf, Ga, E.n), ub = dot(vf, Gb, E.n);
  simpsonFriction(vf, E, Ga, Gb, ua, ub, L.mu * sbar / kSqrt3, I, L);
}

void SEGNRM(View<double> Ga, View<double> Gb, View<double> GN, double& A, int n,
            const Interval& I) {
  const double L = I.length();
  for (int k = 0; k < 3; ++k) {
    const double xi = -1.0 + k, N1 = 0.5 * (1.0 - xi), N2 = 0.5 * (1.0 + xi);
    double w = L / 3.0 * 0.5;
    if (I.radiusWeighted) w *= N2 * I.x2 + N1 * I.x1;
    if (k == 1) w *= 4.0;
    // A and GN grow over successive calls, so GN is a weighted sum and becomes a mean only after
    // division by A.
    A += w;
    for (int i = 1; i <= n; ++i) GN(i) += w * (N2 * Gb(i) + N1 * Ga(i));
  }
  // The test reads the accumulated A, so clearing also drops what earlier intervals added to GN.
  if (A <= 1e-16)
    for (int i = 1; i <= n; ++i) GN(i) = 0.0;
}

double CNTPRS(int count, const std::int32_t* nodes, View<double> NODTAN, View<double> NODFRC,
              std::int64_t frcRow, double w, const std::vector<std::int32_t>& edgeNodes) {
  // Written as a negation so that a NaN weight also returns 0.
  if (!(w > 0.0)) return 0.0;
  double p = 0.0;
  for (int j = 0; j < count; ++j) {
    const std::int32_t n = nodes[j];
    const double tx = NODTAN(2 * std::int64_t(n) - 1), ty = NODTAN(2 * std::int64_t(n));
    const double fx = NODFRC(frcRow * (n - 1) + 1), fy = NODFRC(frcRow * (n - 1) + 2);
    const double ft = tx * fx + ty * fy;
    // The normal force is what remains after removing the tangential part, which requires a unit
    // tangent. For force (3, 4) and tangent (1, 0), ft = 3 and fn = 4. The max keeps round-off
    // from giving the root a negative argument, and fn carries no sign.
    const double fn = std::sqrt(std::max(0.0, fx * fx + fy * fy - ft * ft));
    const bool edge = std::find(edgeNodes.begin(), edgeNodes.end(), n) != edgeNodes.end();
    // An inner node shares its force between two neighbouring segments. Two inner nodes with fn =
    // 10 over w = 2 give (5 + 5) / 2 = 5.
    p += (count == 1 || edge) ? fn : 0.5 * fn;
  }
  return p / w;
}

double SEGWGT(double x1, double y1, double x2, double y2, bool radiusWeighted) {
  const double L = std::hypot(x2 - x1, y2 - y1);
  // x is the radius, and no factor 2 pi is included: from (1, 0) to (3, 0) the weight is 2 * 2 =
  // 4.
  return radiusWeighted ? 0.5 * (x1 + x2) * L : L;
}

double SEGWGTDX(const double a[2], const double b[2], const double da[2], const double db[2],
                bool radiusWeighted) {
  const double ex = b[0] - a[0], ey = b[1] - a[1], L = std::hypot(ex, ey);
  // Only the relative movement along the segment changes its length; a zero length has no
  // direction and takes 0.
  const double dL = L > 0.0 ? (ex * (db[0] - da[0]) + ey * (db[1] - da[1])) / L : 0.0;
  return radiusWeighted ? 0.5 * (a[0] + b[0]) * dL + 0.5 * (da[0] + db[0]) * L : dL;
}

void IFGEO4(const double t[2], const double d[2], View<double> gt, View<double> gn) {
  // The last entry is minus the die's surface velocity per unit omega, (-d[1], d[0]), projected on
  // the tangent. For t = (1, 0) and d = (0, 2) it is 2, since the die surface there moves at -2
  // omega in x.
  const double rt[5] = {t[0], t[1], -t[0], -t[1], -(d[0] * t[1] - d[1] * t[0])};
  const double rn[5] = {-t[1], t[0], t[1], -t[0], -(d[0] * t[0] + d[1] * t[1])};
  for (int i = 1; i <= 5; ++i) gt(i) = rt[i - 1], gn(i) = rn[i - 1];
}

void IFGEO5(const double t1[2], const double t2[2], const double d1[2], const double d2[2],
            View<double> G) {
  for (int i = 1; i <= 28; ++i) G(i) = 0.0;
  // Rows 1 to 4 belong to the two slave nodes and rows 5 to 7 to the die's motion, which both
  // nodes share.
  auto col = [&](int c, int i) -> double& { return G(i + 7 * (c - 1)); };
  col(1, 1) = t1[0], col(1, 2) = t1[1];
  col(2, 3) = t2[0], col(2, 4) = t2[1];
  col(3, 1) = -t1[1], col(3, 2) = t1[0];
  col(4, 3) = -t2[1], col(4, 4) = t2[0];
  const double* t[2] = {t1, t2};
  const double* d[2] = {d1, d2};
  for (int s = 0; s < 2; ++s) {
    col(1 + s, 5) = -t[s][0], col(1 + s, 6) = -t[s][1];
    col(1 + s, 7) = -(d[s][0] * t[s][1] - d[s][1] * t[s][0]);
    col(3 + s, 5) = t[s][1], col(3 + s, 6) = -t[s][0];
    col(3 + s, 7) = -(d[s][0] * t[s][0] + d[s][1] * t[s][1]);
  }
}

}  // namespace kal

namespace kal {

namespace {
// A directed segment with its unit tangent. The local coordinate is a projection, -1 at the start
// and 1 at the end; it is not clamped, so points beyond the ends give values outside that range.
struct Seg {
  double ax, ay, L, tx, ty;
  // Local coordinate of (x, y) on the segment.
  double xi(double x, double y) const { return 2.0 * ((x - ax) * tx + (y - ay) * ty) / L - 1.0; }
};
// Points are numbered from 1 in a 0-based array of x, y pairs, so point a starts at P[2a - 2].
Seg segment(const double* P, int a, int b) {
  const double dx = P[2 * b - 2] - P[2 * a - 2], dy = P[2 * b - 1] - P[2 * a - 1];
  const double L = std::hypot(dx, dy);
  return {P[2 * a - 2], P[2 * a - 1], L, L > 0 ? dx / L : 0.0, L > 0 ? dy / L : 0.0};
}
bool zeroLength(const Seg& s, const double* P, int shown1, int shown2, const char* fmt) {
  if (s.L > static_cast<double>(1.0e-15f)) return false;
  writeFmt(IOUT, fmt, {P[2 * shown1 - 2], P[2 * shown1 - 1], P[2 * shown2 - 2], P[2 * shown2 - 1]});
  return true;
}
void clearColumns(View<double> G, int N, int cols) {
  for (int i = 1; i <= N * cols; ++i) G(i) = 0.0;
}
// Adds c (vx, vy) to the rows of node k (1-based) in column col; in scalar columns (C = 1)
// c to the one row of node k.
void put(View<double> G, int N, int C, int col, int k, double c, double vx, double vy) {
  if (C == 1) {
    G(k + N * (col - 1)) += c;
    return;
  }
  G(2 * k - 1 + N * (col - 1)) += c * vx;
  G(2 * k + N * (col - 1)) += c * vy;
}
}  // namespace

bool IFGEO1(const double* P, View<double> G, int N, int C) {
  clearColumns(G, N, C);
  const Seg s = segment(P, 2, 3);
  if (zeroLength(s, P, 3, 2, "1010(' Zero Element Length Detected :',4F12.7)")) return false;
  // A slave node a quarter of the way along has xi = -0.5, hence Na = 0.75 and Nb = 0.25. The
  // weights sum to 1, so a common translation of all nodes gives no relative speed.
  const double xi = s.xi(P[0], P[1]), Na = 0.5 * (1 - xi), Nb = 0.5 * (1 + xi);
  const double t[2] = {s.tx, s.ty}, n[2] = {-s.ty, s.tx};
  for (int c = 0; c < C; ++c) {
    const double* v = c == 0 ? t : n;
    put(G, N, C, c + 1, 1, 1.0, v[0], v[1]);
    put(G, N, C, c + 1, 2, -Na, v[0], v[1]);
    put(G, N, C, c + 1, 3, -Nb, v[0], v[1]);
  }
  return true;
}

bool IFGEO2(const double* P, View<double> G, int N, int C) {
  clearColumns(G, N, 2 * C);
  const Seg s = segment(P, 3, 4);
  if (zeroLength(s, P, 4, 3, "1010(' Zero Element Length Dectected: ',4F12.7)")) return false;
  const double t[2] = {s.tx, s.ty}, n[2] = {-s.ty, s.tx};
  for (int k = 1; k <= 2; ++k) {
    const double xi = s.xi(P[2 * k - 2], P[2 * k - 1]), N3 = 0.5 * (1 - xi), N4 = 0.5 * (1 + xi);
    for (int c = 0; c < C; ++c) {
      const double* v = c == 0 ? t : n;
      // The tangential columns of both slave nodes come first, then the normal ones: 1 and 2, then
      // 3 and 4.
      const int col = k + 2 * c;
      put(G, N, C, col, k, 1.0, v[0], v[1]);
      put(G, N, C, col, 3, -N3, v[0], v[1]);
      put(G, N, C, col, 4, -N4, v[0], v[1]);
    }
  }
  return true;
}

bool IFGEO3(const double* P, int n, View<double> G, int N, double* xi, int C) {
  // e counts the master nodes, which is also the number of breakpoints.
  const int e = n - 2;
  clearColumns(G, N, C * e);
  const char* fmt = "1010(' Zero Element Length is Detected: ',4F12.7)";
  const Seg s1 = segment(P, 3, 4);
  if (zeroLength(s1, P, 3, 4, fmt)) return false;
  const Seg s2 = segment(P, n - 1, n);
  if (zeroLength(s2, P, n, n - 1, fmt)) return false;
  const Seg ss = segment(P, 1, 2);
  xi[0] = -1.0;
  xi[e - 1] = 1.0;
  // Inner master nodes are projected on the slave segment, while the two ends are fixed at -1 and
  // 1. With n = 6, nodes 4 and 5 fill xi[1] and xi[2]. The values keep the node order and are not
  // sorted.
  for (int i = 4; i <= n - 1; ++i) xi[i - 3] = ss.xi(P[2 * i - 2], P[2 * i - 1]);
  const double a1 = s1.xi(P[0], P[1]), a2 = s2.xi(P[2], P[3]);
  const double sn[2] = {-ss.ty, ss.tx};
  // End points: the slave nodes on the first and the last master segment.
  auto endColumn = [&](int col, int slave, const Seg& m, int ma, double x, const double* v) {
    put(G, N, C, col, slave, 1.0, v[0], v[1]);
    put(G, N, C, col, ma, -0.5 * (1 - x), v[0], v[1]);
    put(G, N, C, col, ma + 1, -0.5 * (1 + x), v[0], v[1]);
    (void)m;
  };
  const double t1[2] = {s1.tx, s1.ty}, t2[2] = {s2.tx, s2.ty};
  const double n1[2] = {-s1.ty, s1.tx}, n2[2] = {-s2.ty, s2.tx};
  endColumn(1, 1, s1, 3, a1, t1);
  endColumn(e, 2, s2, n - 1, a2, t2);
  if (C == 1) {
    // At inner breakpoints the roles swap: the slave velocity is interpolated at the master node,
    // whose own factor is -1.
    for (int k = 2; k <= e - 1; ++k) {
      put(G, N, C, k, 1, 0.5 * (1 - xi[k - 1]), 0.0, 0.0);
      put(G, N, C, k, 2, 0.5 * (1 + xi[k - 1]), 0.0, 0.0);
      put(G, N, C, k, k + 2, -1.0, 0.0, 0.0);
    }
    return true;
  }
  endColumn(e + 1, 1, s1, 3, a1, n1);
  endColumn(2 * e, 2, s2, n - 1, a2, n2);
  // These are the sines of the angles from the slave segment to the first and last master
  // segments; both vanish when the segments are parallel.
  const double c1 = ss.tx * s1.ty - ss.ty * s1.tx, c2 = ss.tx * s2.ty - ss.ty * s2.tx;
  for (int k = 2; k <= e - 1; ++k) {
    const double Ns1 = 0.5 * (1 - xi[k - 1]), Ns2 = 0.5 * (1 + xi[k - 1]);
    put(G, N, C, k, 1, Ns1, ss.tx, ss.ty);
    put(G, N, C, k, 2, Ns2, ss.tx, ss.ty);
    put(G, N, C, k, k + 2, -1.0, ss.tx, ss.ty);
    put(G, N, C, e + k, 1, Ns1, sn[0], sn[1]);
    put(G, N, C, e + k, 2, Ns2, sn[0], sn[1]);
    put(G, N, C, e + k, k + 2, -1.0, sn[0], sn[1]);
    // Takes from each inner normal column the interpolated tangential columns of the two ends,
    // scaled by the sines. Columns 1 and e must already be filled, as they are read here.
    for (int i = 1; i <= N; ++i)
      G(i + N * (e + k - 1)) -= c1 * Ns1 * G(i) + c2 * Ns2 * G(i + N * (e - 1));
  }
  return true;
}

void SEGSMP(double* K, const double* Va, const double* Vb, int n, double h, const double P1[2],
            const double P2[2], bool radiusWeighted) {
  const double L = std::hypot(P2[0] - P1[0], P2[1] - P1[1]);
  const double xi[3] = {-1.0, 0.0, 1.0}, f[3] = {1.0, 4.0, 1.0};
  std::vector<double> V(static_cast<std::size_t>(n));
  for (int g = 0; g < 3; ++g) {
    const double N1 = 0.5 * (1 - xi[g]), N2 = 0.5 * (1 + xi[g]);
    double w = L / 6.0 * f[g];
    if (radiusWeighted) w *= N1 * P1[0] + N2 * P2[0];
    for (int i = 0; i < n; ++i) V[std::size_t(i)] = N1 * Va[i] + N2 * Vb[i];
    int k = 0;
    // k walks the upper triangle row by row; for n = 3 the order is 11, 12, 13, 22, 23, 33. K is
    // added to, so several segments can share one matrix. The integrand is at most cubic even with
    // the radius weight, and Simpson's rule integrates it exactly.
    for (int i = 0; i < n; ++i)
      for (int j = i; j < n; ++j) K[k++] += h * w * V[std::size_t(i)] * V[std::size_t(j)];
  }
}

void SEGSMPDX(double* dK, const double* Va, const double* Vb, int n, double h, const double P1[2],
              const double P2[2], const double dP1[2], const double dP2[2], bool radiusWeighted) {
  const double ex = P2[0] - P1[0], ey = P2[1] - P1[1], L = std::hypot(ex, ey);
  const double dL = L > 0.0 ? (ex * (dP2[0] - dP1[0]) + ey * (dP2[1] - dP1[1])) / L : 0.0;
  const double xi[3] = {-1.0, 0.0, 1.0}, f[3] = {1.0, 4.0, 1.0};
  for (int k = 0; k < n * (n + 1) / 2; ++k) dK[k] = 0.0;
  std::vector<double> V(static_cast<std::size_t>(n));
  for (int g = 0; g < 3; ++g) {
    const double N1 = 0.5 * (1 - xi[g]), N2 = 0.5 * (1 + xi[g]);
    double dw = dL / 6.0 * f[g];
    if (radiusWeighted)
      dw = f[g] / 6.0 * (dL * (N1 * P1[0] + N2 * P2[0]) + L * (N1 * dP1[0] + N2 * dP2[0]));
    for (int i = 0; i < n; ++i) V[std::size_t(i)] = N1 * Va[i] + N2 * Vb[i];
    int k = 0;
    for (int i = 0; i < n; ++i)
      for (int j = i; j < n; ++j) dK[k++] += h * dw * V[std::size_t(i)] * V[std::size_t(j)];
  }
}

}  // namespace kal
