// The boundary-element closure of the induction field (declared in induction_boundary.h):
// collection of the boundary nodes, the ring-source and current-loop kernels, the
// collocation matrices, the condensed block and its addition to the unsymmetric profile
// system.
#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <vector>

#include "fem2d/boundary/edge_kernels.h"
#include "fem2d/common/blocks.h"
#include "fem2d/common/die_words.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/electrical/induction_boundary.h"
#include "fem2d/electrical/induction_objects.h"
#include "fem2d/solver/blas.h"
#include "lib2d/format.h"
#include "lib2d/units.h"

namespace kal {

namespace {

// The constants of the ring kernel as the stored data was computed with them.
constexpr double kPiRing = kPiFrequency;                    // single-precision pi
constexpr double kRingGauss = 0.5773502588272095;           // single-precision 1/sqrt(3)
constexpr double kCoincident = 9.99999968e-21;              // single-precision 1e-20
constexpr double kSmallParameterE = 9.999999747378752e-06;  // single-precision 1e-5
constexpr double kUnitParameterE = 0.9999989867210388;      // single-precision 0.999999
constexpr int kEllipticIntervals = 100;
constexpr double kPi = 3.141592653589793;

// sin^2 at the midpoints of the 100 intervals of [0, pi/2].
const std::array<double, kEllipticIntervals>& midpointSineSquares() {
  static const std::array<double, kEllipticIntervals> table = [] {
    std::array<double, kEllipticIntervals> t{};
    const double h = kPiRing / 2.0 / kEllipticIntervals;
    for (int i = 1; i <= kEllipticIntervals; ++i) {
      const double s = std::sin((i - 0.5) * h);
      t[std::size_t(i - 1)] = s * s;
    }
    return t;
  }();
  return table;
}

// Midpoint rule over [0, pi/2] of f(1 - m sin^2 theta).
template <class F>
double ellipticSum(double m, F f) {
  const double h = kPiRing / 2.0 / kEllipticIntervals;
  double s = 0.0;
  for (double t2 : midpointSineSquares()) s += h * f(1.0 - m * t2);
  return s;
}

std::int32_t boundaryWord(View<double> BNDRY, int w, std::int32_t row) {
  return nearestWord(BNDRY(w, row));
}

}  // namespace

double KELINT(double m) {
  if (m < 1e-5) return kPiRing / 2.0;
  if (m > 1.0) {
    writeFree(IOUT, {"ELLIPTIC INTEGRAL PARAMETER OUT OF BOUND"});
    return 1e15;
  }
  return ellipticSum(m, [](double x) { return 1.0 / std::sqrt(x); });
}

double EELINT(double m) {
  if (m < kSmallParameterE) return kPiRing / 2.0;
  if (m > kUnitParameterE) return 1.0;
  return ellipticSum(m, [](double x) { return std::sqrt(x); });
}

RingIntegrals RINGMI(int FLAG, double RA, double ZA, double RB, double ZB, double R0, double Z0) {
  RingIntegrals out;
  const double L = std::hypot(RB - RA, ZB - ZA);
  if (L <= 0.0) return out;
  const double tr = (RB - RA) / L, tz = (ZB - ZA) / L;
  for (double xi : {-kRingGauss, kRingGauss}) {
    const double r = RA + (xi + 1.0) / 2.0 * (RB - RA), z = ZA + (xi + 1.0) / 2.0 * (ZB - ZA);
    const double phi[2] = {(1.0 - xi) * L / 4.0, (1.0 + xi) * L / 4.0};
    const double A = r * r + R0 * R0 + (z - Z0) * (z - Z0), B = 2.0 * r * R0;
    // A point on the axis carries the radius weight 0: it adds nothing to either kernel
    // (the normal derivative's 1/r term would otherwise turn it into 0/0).
    if (std::abs(A - B) <= kCoincident || r <= 0.0) continue;
    const double m = 2.0 * B / (A + B), K = KELINT(m), E = EELINT(m), s = std::sqrt(A + B);
    const double gk = K / s / kPiRing, d = Z0 - z;
    const double dG =
        (((R0 * R0 - r * r + d * d) / (A - B) * E - K) * (0.5 / r) * tz - (d / (A - B)) * E * tr) /
        s / kPiRing;
    for (int j = 0; j < 2; ++j) {
      out.g[j] += gk * phi[j] * r;
      out.h[j] += dG * phi[j] * r;
    }
  }
  if (FLAG == 2 || FLAG == 3) out.h[0] = out.h[1] = 0.0;
  return out;
}

// The field of the closure is the azimuthal vector potential A. In the air around the objects
// psi = r A (the flux function) satisfies L psi = 0 with L psi = div((1/r) grad psi) taken in
// the meridian plane, an operator that is its own adjoint in dr dz. Its free-space solution
// for a unit source at (a, zs), -L G = delta, is G = r A_loop / (mu0 I), the flux of a current
// loop of radius a:
//   G = a r / (pi beta) [(2 - m) K(m) - 2 E(m)] / m,   m = 4 a r / beta^2,
//   beta^2 = (a + r)^2 + d^2,  alpha^2 = (a - r)^2 + d^2,  d = z - zs,
//   dG/dr =  r / (2 pi alpha^2 beta) [(a^2 - r^2 - d^2) E + alpha^2 K],
//   dG/dz = -d / (2 pi alpha^2 beta) [(a^2 + r^2 + d^2) E - alpha^2 K].
// Green's second identity over the air (psi and G vanish on the axis and at infinity) gives
// for a boundary node i, with n the normal out of the air (into the objects):
//   c_i psi_i + int (1/r) psi dG/dn ds = int (1/r) G dpsi/dn ds,
// c_i the angle of air at node i over 2 pi (near the node G ~ -(r_i / 2 pi) ln rho, the
// plane logarithm). The element system of A meets the air through the tangential field
//   nu (1/r) d(r A)/dn = nu (1/r) dpsi/dn,
// whose boundary term over r ds is nu int N_i dpsi/dn ds: an edge matrix without the radius.
// So the closure adds (M0 / mu0) Gpsi^-1 Hpsi R A, R = diag(r_j). On the axis psi = 0 and
// dpsi/dn = n_r A + r dA/dn = 0, which is the row of an axis node.
LoopKernel loopKernel(double r, double z, double a, double zs) {
  LoopKernel k;
  const double d = z - zs, b2 = (a + r) * (a + r) + d * d, al2 = (a - r) * (a - r) + d * d;
  if (r <= 0.0 || a <= 0.0 || al2 <= 0.0) return k;
  const double beta = std::sqrt(b2), m = 4.0 * a * r / b2, kp2 = al2 / b2;
  double K = 0.0, E = 0.0;
  if (kp2 < 1e-10) {  // next to the wire the modulus rounds to 1: the logarithmic expansion
    const double lam = std::log(4.0 / std::sqrt(kp2));
    K = lam + kp2 / 4.0 * (lam - 1.0);
    E = 1.0 + kp2 / 2.0 * (lam - 0.5);
  } else {
    K = std::comp_ellint_1(std::sqrt(1.0 - kp2));
    E = std::comp_ellint_2(std::sqrt(1.0 - kp2));
  }
  // For small m the bracket cancels to pi m^2 / 16 (1 + 3m/4 + 775 m^2 / 1024 + ...).
  const double f = m < 1e-3 ? kPi / 16.0 * m * (1.0 + 0.75 * m + 775.0 / 1024.0 * m * m)
                            : ((2.0 - m) * K - 2.0 * E) / m;
  k.g = a * r / (kPi * beta) * f;
  k.dr = r / (2.0 * kPi * al2 * beta) * ((a * a - r * r - d * d) * E + al2 * K);
  k.dz = -d / (2.0 * kPi * al2 * beta) * ((a * a + r * r + d * d) * E - al2 * K);
  return k;
}

namespace {

constexpr double kLoopPoint[4] = {0.1834346424956498, 0.5255324099163290, 0.7966664774136267,
                                  0.9602898564975363};
constexpr double kLoopWeight[4] = {0.3626837833783620, 0.3137066458778873, 0.2223810344533745,
                                   0.1012285362903763};

}  // namespace

RingIntegrals loopSegmentIntegrals(int FLAG, double RA, double ZA, double RB, double ZB, double R0,
                                   double Z0) {
  RingIntegrals out;
  const double L = std::hypot(RB - RA, ZB - ZA);
  if (L <= 0.0 || R0 <= 0.0) return out;
  const double tr = (RB - RA) / L, tz = (ZB - ZA) / L;
  const bool singular = FLAG == 2 || FLAG == 3;
  for (int p = 0; p < 8; ++p) {
    const double xi = p < 4 ? -kLoopPoint[p] : kLoopPoint[p - 4], w = kLoopWeight[p % 4] * L / 2.0;
    const double r = RA + (xi + 1.0) / 2.0 * (RB - RA), z = ZA + (xi + 1.0) / 2.0 * (ZB - ZA);
    if (r <= 0.0) continue;
    const LoopKernel k = loopKernel(r, z, R0, Z0);
    double g = k.g / r;
    // On a segment that holds the node, the logarithms -ln(rho) / 2 pi of g and
    // -n_r ln(rho) / (4 pi r0) of h are integrated exactly.
    if (singular) g += std::log(std::hypot(r - R0, z - Z0)) / (2.0 * kPi);
    double h = (k.dr * tz - k.dz * tr) / r;
    if (singular) h += tz / (4.0 * kPi * R0) * std::log(std::hypot(r - R0, z - Z0));
    const double phi[2] = {(1.0 - xi) / 2.0, (1.0 + xi) / 2.0};
    for (int j = 0; j < 2; ++j) {
      out.g[j] += w * phi[j] * g;
      out.h[j] += w * phi[j] * h;
    }
  }
  if (singular) {
    // int_0^L N ln(s) ds: L ln(L) / 2 - 3L/4 for the node's own shape, L ln(L) / 2 - L/4 else.
    const int own = FLAG == 2 ? 0 : 1;
    const double lnOwn = L * std::log(L) / 2.0 - 0.75 * L,
                 lnOther = L * std::log(L) / 2.0 - 0.25 * L;
    out.g[own] -= lnOwn / (2.0 * kPi);
    out.g[1 - own] -= lnOther / (2.0 * kPi);
    out.h[own] -= tz / (4.0 * kPi * R0) * lnOwn;
    out.h[1 - own] -= tz / (4.0 * kPi * R0) * lnOther;
  }
  return out;
}

BoundaryCollection collectBoundaryNodes(const BoundaryInductionArgs& a) {
  BoundaryCollection c;
  std::vector<std::int32_t> number(std::size_t(a.NUMNP) + 1, 0);
  auto boundaryNumber = [&](std::int32_t n) -> std::int32_t {
    if (n < 1 || n > a.NUMNP || n > a.INDCOD.extent() || a.INDCOD(n) != kBoundaryElementNode)
      return 0;
    std::int32_t& b = number[std::size_t(n)];
    if (b == 0) {
      c.node.push_back(n);
      c.r.push_back(a.RZ(1, n));
      c.z.push_back(a.RZ(2, n));
      b = c.count();
    }
    return b;
  };
  for (std::int32_t row = 1; row <= a.NUMBDY; ++row) {
    const std::int32_t n = boundaryWord(a.BNDRY, dw::nodeCount, row);
    const std::int32_t p = boundaryWord(a.BNDRY, dw::firstNode, row);
    for (std::int32_t k = p + n - 1; k >= p + 1; --k) {
      const std::int32_t na = boundaryNumber(a.BDYNOD(k));
      const std::int32_t nb = boundaryNumber(a.BDYNOD(k - 1));
      if (na != 0 && nb != 0) c.seg.insert(c.seg.end(), {na, nb});
    }
  }
  return c;
}

void BEMMAT(const BoundaryCollection& c, std::vector<Zval>& H, std::vector<Zval>& G) {
  const std::size_t nb = std::size_t(c.count());
  H.assign(nb * nb, 0.0);
  G.assign(nb * nb, 0.0);
  for (std::size_t i = 0; i < nb; ++i) H[i + nb * i] = 1.0;
  for (std::size_t i = 0; i < nb; ++i)
    for (std::int32_t s = 0; s < c.segments(); ++s) {
      const std::size_t ends[2] = {std::size_t(c.seg[2 * std::size_t(s)] - 1),
                                   std::size_t(c.seg[2 * std::size_t(s) + 1] - 1)};
      const int flag = i == ends[0] ? 2 : i == ends[1] ? 3 : 1;
      const RingIntegrals k =
          RINGMI(flag, c.r[ends[0]], c.z[ends[0]], c.r[ends[1]], c.z[ends[1]], c.r[i], c.z[i]);
      for (int m = 0; m < 2; ++m) {
        H[i + nb * ends[m]] += k.h[m];
        G[i + nb * ends[m]] += k.g[m];
        H[i + nb * i] -= k.h[m];
      }
    }
}

void LUDCMP(std::vector<Zval>& A, int n, std::vector<int>& INDX) {
  INDX.assign(std::size_t(n), 0);
  int info = 0;
  zgetrf_(&n, &n, A.data(), &n, INDX.data(), &info);
  if (info != 0) {
    writeFree(IOUT, {"SINGULAR MATRIX IN LUDCMP"});
    stopOnError(kStopSingularSystem);
  }
}

void LUSOLV(const std::vector<Zval>& A, int n, const std::vector<int>& INDX, Zval* B, int NRHS) {
  int info = 0;
  zgetrs_("N", &n, &NRHS, A.data(), &n, INDX.data(), B, &n, &info, 1);
}

namespace {

// The angle of air at each boundary node over 2 pi: from its two segments where it has two
// (the objects lie to the right of the segments, whose normal (t_z, -t_r) points into them),
// else from the ring-source row sums of BEMMAT.
std::vector<double> airAngles(const BoundaryCollection& c) {
  const std::size_t nb = std::size_t(c.count());
  std::vector<int> in(nb, -1), out(nb, -1), uses(nb, 0);
  for (std::int32_t s = 0; s < c.segments(); ++s) {
    const int a = c.seg[2 * std::size_t(s)] - 1, b = c.seg[2 * std::size_t(s) + 1] - 1;
    out[std::size_t(a)] = b, in[std::size_t(b)] = a;
    ++uses[std::size_t(a)], ++uses[std::size_t(b)];
  }
  std::vector<double> air(nb, 0.5);
  std::vector<Zval> H, G;
  for (std::size_t i = 0; i < nb; ++i) {
    if (uses[i] == 2 && in[i] >= 0 && out[i] >= 0) {
      const std::size_t p = std::size_t(in[i]), q = std::size_t(out[i]);
      const double ur = c.r[q] - c.r[i], uz = c.z[q] - c.z[i];
      const double vr = c.r[p] - c.r[i], vz = c.z[p] - c.z[i];
      double ccw = std::atan2(ur * vz - uz * vr, ur * vr + uz * vz);
      if (ccw <= 0.0) ccw += 2.0 * kPi;
      air[i] = 1.0 - (2.0 * kPi - ccw) / (2.0 * kPi);
      continue;
    }
    if (H.empty()) BEMMAT(c, H, G);
    air[i] = H[i + nb * i].real();
  }
  return air;
}

}  // namespace

void loopCollocation(const BoundaryCollection& c, std::vector<Zval>& H, std::vector<Zval>& G) {
  const std::size_t nb = std::size_t(c.count());
  H.assign(nb * nb, 0.0);
  G.assign(nb * nb, 0.0);
  const std::vector<double> air = airAngles(c);
  const double size = *std::max_element(c.r.begin(), c.r.end());
  for (std::size_t i = 0; i < nb; ++i) {
    if (c.r[i] <= 1e-12 * size) {
      G[i + nb * i] = 1.0;  // on the axis d(r A)/dn = 0
      continue;
    }
    H[i + nb * i] = air[i];
    for (std::int32_t s = 0; s < c.segments(); ++s) {
      const std::size_t ends[2] = {std::size_t(c.seg[2 * std::size_t(s)] - 1),
                                   std::size_t(c.seg[2 * std::size_t(s) + 1] - 1)};
      const int flag = i == ends[0] ? 2 : i == ends[1] ? 3 : 1;
      const RingIntegrals k = loopSegmentIntegrals(flag, c.r[ends[0]], c.z[ends[0]], c.r[ends[1]],
                                                   c.z[ends[1]], c.r[i], c.z[i]);
      for (int m = 0; m < 2; ++m) {
        H[i + nb * ends[m]] += k.h[m];
        G[i + nb * ends[m]] += k.g[m];
      }
    }
  }
}

std::vector<Zval> closureBlock(const BoundaryInductionArgs& a, const BoundaryCollection& c) {
  const int nb = c.count();
  const std::size_t n = std::size_t(nb);
  if (nb <= 1 || c.segments() == 0) return {};
  // Edge matrices without the radius weight: the boundary term is nu int N_i d(r A)/dn ds.
  constexpr std::int32_t kPlaneEdge = 2;
  std::vector<double> T(n * n, 0.0);
  for (std::int32_t s = 0; s < c.segments(); ++s) {
    const std::size_t e[2] = {std::size_t(c.seg[2 * std::size_t(s)] - 1),
                              std::size_t(c.seg[2 * std::size_t(s) + 1] - 1)};
    const double XY[4] = {c.r[e[0]], c.z[e[0]], c.r[e[1]], c.z[e[1]]};
    double M[4];
    EDGMAT(XY, M, kPlaneEdge);
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j) T[e[i] + n * e[j]] += M[i + 2 * j] / a.AMU0;
  }
  std::vector<Zval> H, G;
  std::vector<int> piv;
  loopCollocation(c, H, G);
  for (std::size_t j = 0; j < n; ++j)  // H R: the unknown of the operator is r A
    for (std::size_t i = 0; i < n; ++i) H[i + n * j] *= c.r[j];
  LUDCMP(G, nb, piv);
  LUSOLV(G, nb, piv, H.data(), nb);
  // The block T G^-1 H R, formed in the array of G.
  for (std::size_t j = 0; j < n; ++j)
    for (std::size_t i = 0; i < n; ++i) {
      Zval s = 0.0;
      for (std::size_t m = 0; m < n; ++m) s += T[i + n * m] * H[m + n * j];
      G[i + n * j] = s;
    }
  return G;
}

void BEMADD(View<Zval> A, View<Zval> AL, const std::vector<Zval>& BLK, View<std::int32_t> DIAG,
            const std::vector<std::int32_t>& EQB) {
  const std::size_t nb = EQB.size();
  for (std::size_t a = 0; a < nb; ++a)
    for (std::size_t b = 0; b < nb; ++b) {
      const std::int32_t ea = EQB[a], eb = EQB[b];
      if (eb <= 0 || ea < eb) continue;
      const std::int32_t q = DIAG(ea) + (ea - eb);
      A(q) += BLK[a + nb * b];
      AL(q) += BLK[b + nb * a];
    }
}

void COILMI(const BoundaryInductionArgs& a, View<Zval> A, View<Zval> AL, View<std::int32_t> EQN,
            View<std::int32_t> DIAG) {
  const BoundaryCollection c = collectBoundaryNodes(a);
  const std::vector<Zval> block = closureBlock(a, c);
  const std::int32_t neq = CNEQ.NEQ();
  for (std::int32_t q = 1; q < DIAG(neq + 1); ++q) AL(q) = A(q);
  if (block.empty()) return;
  std::vector<std::int32_t> eqb;
  for (std::int32_t n : c.node) eqb.push_back(EQN(n));
  BEMADD(A, AL, block, DIAG, eqb);
}

}  // namespace kal
