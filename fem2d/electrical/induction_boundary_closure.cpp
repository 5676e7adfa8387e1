// The boundary-element closure of the induction field (declared in induction_boundary.h):
// collection of the boundary nodes, the ring-source kernel, the collocation matrices, the
// condensed block and its addition to the unsymmetric profile system.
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

std::vector<Zval> closureBlock(const BoundaryInductionArgs& a, const BoundaryCollection& c) {
  const int nb = c.count();
  const std::size_t n = std::size_t(nb);
  if (nb <= 1 || c.segments() == 0) return {};
  std::vector<double> T(n * n, 0.0);
  for (std::int32_t s = 0; s < c.segments(); ++s) {
    const std::size_t e[2] = {std::size_t(c.seg[2 * std::size_t(s)] - 1),
                              std::size_t(c.seg[2 * std::size_t(s) + 1] - 1)};
    const double XY[4] = {c.r[e[0]], c.z[e[0]], c.r[e[1]], c.z[e[1]]};
    double M[4];
    EDGMAT(XY, M, a.IGEOTP);
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j) T[e[i] + n * e[j]] += M[i + 2 * j] / a.AMU0;
  }
  std::vector<Zval> H, G;
  std::vector<int> piv;
  BEMMAT(c, H, G);
  LUDCMP(G, nb, piv);
  LUSOLV(G, nb, piv, H.data(), nb);
  // The block T G^-1 H, formed in the array of G.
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
