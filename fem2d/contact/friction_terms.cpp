// Element kernels of the friction and contact-penalty terms.
#include "fem2d/contact/friction_terms.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kal {

namespace {
constexpr double kPi = 3.1415926535898;
constexpr double kSqrt3 = 1.7320508075688772;

double dot(View<double> a, View<double> b, int n) {
  double s = 0.0;
  for (int i = 1; i <= n; ++i) s += a(i) * b(i);
  return s;
}

// K += c g g^T and, in residual mode 1, r -= F g.
void addLaw(const ElementSystem& E, View<double> g, double Kf, double F, const FrictionLaw& L) {
  if (L.residualMode == 1)
    for (int i = 1; i <= E.n; ++i) E.r(i) -= F * g(i);
  if (L.stiffnessSwitch == 1) return;
  for (int j = 1; j <= E.n; ++j)
    for (int i = 1; i <= E.n; ++i) E.k(i, j) += Kf * g(i) * g(j);
}

// Stiffness and force of the arctangent law tau' (2/pi) atan(u / a0) style terms: tangent
// (residual mode 1) or secant (mode 2). The rate-derivative term at u = 0 takes its limit.
void arctanLaw(double u, double tauW, const FrictionLaw& L, double& Kf, double& F) {
  const double a0 = L.a0, A = std::atan(u / a0), c0 = a0 / (a0 * a0 + u * u);
  if (L.residualMode == 1) {
    Kf = c0 * tauW;
    F = A * tauW;
    if (L.rateFlag > 0.5) Kf += L.rateValue * (std::fabs(u) > 1e-5 ? F / u : c0 * tauW);
  } else {
    const double c = std::fabs(u) <= 1e-5 ? c0 : A / u;
    Kf = c * tauW;
    F = u * Kf;
  }
}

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
      if (i != j) E.k(j, i) += a;
    }
}

double FRCMAG(const FrictionLaw& L, double p, double vn, double k, std::int32_t& cap) {
  const double tau = L.pressureSwitch == 1 ? L.mu * L.P * std::fabs(vn) : L.mu * p;
  return capped(tau, k, L, cap);
}

void FRCNOD(View<double> v, const ElementSystem& E, View<double> gt, View<double> gn, double sbar,
            double w, double p, const FrictionLaw& L) {
  const double k = sbar / kSqrt3;
  const double vt = dot(v, gt, E.n), vn = std::fabs(dot(v, gn, E.n));
  std::int32_t cap = 0;
  const double tauW = FRCMAG(L, p, vn, k, cap) * w * 0.5 / kPi;
  double Kf = 0.0, F = 0.0;
  arctanLaw(vt, tauW, L, Kf, F);
  addLaw(E, gt, Kf, F, L);
}

double Interval::length() const { return std::hypot(x2 - x1, y2 - y1); }

namespace {
// Simpson points of an interval: n_p points, weight factor W and the law's shear stress.
void simpsonFriction(View<double> vf, const ElementSystem& E, View<double> Ga, View<double> Gb,
                     double ua, double ub, double tau, const Interval& I, const FrictionLaw& L) {
  const int np = ua * ub < 0.0 ? 5 : 3;
  const double h = 2.0 / (np - 1);
  const double W = I.length() * (h / 3.0) * 0.5 * (2.0 / kPi);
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
  for (int i = 1; i <= E.n; ++i)
    if (std::fabs(vf(i)) < 1e-17) vf(i) = 1e-17;
  double ua = dot(vf, Ga, E.n), ub = dot(vf, Gb, E.n);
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
    A += w;
    for (int i = 1; i <= n; ++i) GN(i) += w * (N2 * Gb(i) + N1 * Ga(i));
  }
  if (A <= 1e-16)
    for (int i = 1; i <= n; ++i) GN(i) = 0.0;
}

double CNTPRS(int count, const std::int32_t* nodes, View<double> NODTAN, View<double> NODFRC,
              std::int64_t frcRow, double w, const std::vector<std::int32_t>& edgeNodes) {
  if (!(w > 0.0)) return 0.0;
  double p = 0.0;
  for (int j = 0; j < count; ++j) {
    const std::int32_t n = nodes[j];
    const double tx = NODTAN(2 * std::int64_t(n) - 1), ty = NODTAN(2 * std::int64_t(n));
    const double fx = NODFRC(frcRow * (n - 1) + 1), fy = NODFRC(frcRow * (n - 1) + 2);
    const double ft = tx * fx + ty * fy;
    const double fn = std::sqrt(std::max(0.0, fx * fx + fy * fy - ft * ft));
    const bool edge = std::find(edgeNodes.begin(), edgeNodes.end(), n) != edgeNodes.end();
    p += (count == 1 || edge) ? fn : 0.5 * fn;
  }
  return p / w;
}

double SEGWGT(double x1, double y1, double x2, double y2, bool radiusWeighted) {
  const double L = std::hypot(x2 - x1, y2 - y1);
  return radiusWeighted ? 0.5 * (x1 + x2) * L : L;
}

void IFGEO4(const double t[2], const double d[2], View<double> gt, View<double> gn) {
  const double rt[5] = {t[0], t[1], -t[0], -t[1], -(d[0] * t[1] - d[1] * t[0])};
  const double rn[5] = {-t[1], t[0], t[1], -t[0], -(d[0] * t[0] + d[1] * t[1])};
  for (int i = 1; i <= 5; ++i) gt(i) = rt[i - 1], gn(i) = rn[i - 1];
}

void IFGEO5(const double t1[2], const double t2[2], const double d1[2], const double d2[2],
            View<double> G) {
  for (int i = 1; i <= 28; ++i) G(i) = 0.0;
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
