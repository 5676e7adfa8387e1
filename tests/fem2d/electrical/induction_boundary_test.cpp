// The induction solution by finite and boundary elements: a long solid cylinder in a uniform
// axial field against the Bessel-function solution and the finite-element variant; the ring
// kernel and the elliptic integrals against their closed forms; the closure against the
// exact exterior field of a point source; the coupled system against a dense reference
// solve; the listing of the iterations and the error stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "fem2d/boundary/edge_kernels.h"
#include "fem2d/common/blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/electrical/induction_boundary.h"
#include "fem2d/electrical/induction_fem.h"
#include "fem2d/electrical/induction_objects.h"
#include "fem2d/material/blocks.h"
#include "lib2d/process.h"
#include "lib2d/units.h"
#include "tests/fem2d/electrical/induction_strip.h"
#include "tests/support/scratch.h"

extern "C" void zgesv_(const int* n, const int* nrhs, std::complex<double>* a, const int* lda,
                       int* ipiv, std::complex<double>* b, const int* ldb, int* info);

namespace kal {
namespace {

using test::besselJ;
using test::kMu0;
using test::powerPerLength;
using test::Strip;
using test::view;

// The nodal lists of this variant for a strip: node order, surface values, induction codes.
struct BoundaryLists {
  std::vector<double> surfq;
  std::vector<std::int32_t> indcod, nodord;

  BoundaryInductionArgs attach(Strip& s) {
    BoundaryInductionArgs b;
    static_cast<InductionFieldArgs&>(b) = s.args();
    const int nn = b.NUMNP;
    nodord.clear();
    for (int n = 1; n <= nn; ++n) nodord.push_back(n);
    surfq.resize(std::size_t(nn), 0.0);
    indcod.resize(std::size_t(nn), 0);
    b.NODORD = view(nodord), b.SURFQ = view(surfq), b.INDCOD = view(indcod);
    return b;
  }
};

class InductionBoundary : public ::testing::Test {
 protected:
  void SetUp() override {
    throwOnEnd();
    setListingSink(&listing);
    reset();
  }
  void TearDown() override { setListingSink(nullptr); }
  void reset() {
    listing.clear();
    test::resetInductionState();
    boundaryInductionFirstSolution = true;
  }
  std::string listing;
  test::ScratchDir dir;
};

// A long solid cylinder of radius R in the uniform axial field H0: |J(R)| = |H0 k J1(kR) /
// J0(kR)|, k = (1 - i) / delta; the field on the axis |H0 J0(k r) / J0(kR)|; the power per
// length the integral of |J|^2 rho / 2. The field comes from a long coil of thickness 0.1 R
// outside an air gap, or from the surface value H0 on the outer edge (the sheet current of
// the same field). Both are compared with the Bessel solution and with the finite-element
// variant (coil source) on the same strip.
TEST_F(InductionBoundary, LongCylinderAgainstBesselAndFiniteElements) {
  const double R = 0.05, f = 1000.0, Jc = 1e6, H0 = Jc * 0.1 * R;
  const double omega = 2.0 * f * kPiFrequency;
  const struct {
    double ratio;
    bool sheet;
  } cases[] = {{0.1, false}, {0.5, false}, {2.0, false}, {0.1, true}, {0.5, true}, {2.0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ratio);
    SCOPED_TRACE(c.sheet ? "surface value" : "coil");
    const double delta = c.ratio * R, rho = delta * delta * omega * kMu0 / 2.0;
    const int nw = std::max(40, int(std::ceil(16.0 * R / delta)));
    auto build = [&](Strip& s, bool sheet) {
      const int work = s.material(rho), air = s.material(1e20);
      s.region(0.0, R, nw, work, 1);
      s.region(R, 1.2 * R, 8, air, 1);
      s.region(1.2 * R, 1.3 * R, 4, air, 2);
      // The sheet case: a coil without current gives the frequency.
      s.coil(2, f, 0.0, sheet ? 0.0 : Jc);
    };
    reset();
    Strip fe;
    build(fe, false);
    InductionFieldArgs fa = fe.args();
    INDFEM(fa);
    const double jFe = fe.zelabs[std::size_t(2 * nw)] / rho, hFe = fe.habs[0];
    const double pFe = powerPerLength(fe, nw, rho);

    reset();
    Strip s;
    build(s, c.sheet);
    BoundaryLists lists;
    BoundaryInductionArgs a = lists.attach(s);
    if (c.sheet) {
      const int last = a.NUMNP;  // the outer column: nodes last - 1 (bottom) and last (top)
      lists.surfq[std::size_t(last - 2)] = H0;
      lists.surfq[std::size_t(last - 1)] = H0;
    }
    INDCOIL(a);
    EXPECT_NE(listing.find("\n VOLTAGE CALCULATION DONE \n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("\n    1 "), std::string::npos) << listing;
    EXPECT_EQ(listing.find("\n    2 "), std::string::npos) << listing;

    const Zval k = Zval(1.0, -1.0) / delta, j0R = besselJ(0, k * R);
    const double jBessel = std::abs(H0 * k * besselJ(1, k * R) / j0R);
    const double rc = R / nw / 2.0, hBessel = std::abs(H0 * besselJ(0, k * rc) / j0R);
    double pBessel = 0.0;
    for (int i = 0, n = 20000; i < n; ++i) {
      const double r = R * (i + 0.5) / n;
      pBessel += std::norm(H0 * k * besselJ(1, k * r) / j0R) * rho / 2.0 * 2.0 * M_PI * r * R / n;
    }
    const double j = s.zelabs[std::size_t(2 * nw)] / rho, h = s.habs[0];
    const double p = powerPerLength(s, nw, rho);
    EXPECT_NEAR(j, jBessel, 0.02 * jBessel);
    EXPECT_NEAR(h, hBessel, 0.02 * hBessel);
    EXPECT_NEAR(p, pBessel, 0.02 * pBessel);
    EXPECT_NEAR(j, jFe, 0.02 * jFe);
    EXPECT_NEAR(h, hFe, 0.02 * hFe);
    EXPECT_NEAR(p, pFe, 0.02 * pFe);
    // The air gap carries the uniform field.
    EXPECT_NEAR(s.habs[std::size_t(nw + 4)], H0, 0.02 * H0);
    std::printf(
        "cylinder delta/R %.1f %-13s: J(R) %.5e (Bessel %.5e, fe %.5e)  H(centre) %.5e (%.5e, "
        "%.5e)  P' %.5e (%.5e, %.5e)\n",
        c.ratio, c.sheet ? "surface value" : "coil", j, jBessel, jFe, h, hBessel, hFe, p, pBessel,
        pFe);
  }
}

// The closed forms by the library's complete elliptic integrals (modulus k, m = k^2).
double ringPotential(double r, double z, double r0, double z0) {
  const double A = r * r + r0 * r0 + (z - z0) * (z - z0), B = 2.0 * r * r0;
  return std::comp_ellint_1(std::sqrt(2.0 * B / (A + B))) / (M_PI * std::sqrt(A + B));
}
double loopVectorPotential(double m, double a, double r, double K, double E) {
  return kMu0 / (M_PI * std::sqrt(m)) * std::sqrt(a / r) * ((1.0 - m / 2.0) * K - E);
}

// KELINT and EELINT against the library's integrals, their limits; the vector potential of a
// current loop (radius a, current 1) formed with them against the same form with the library's
// integrals, at points near and far from the wire (1e-5: the rule runs over [0, pi/2] with
// the single-precision pi, and far from the wire the form cancels to a small difference).
TEST_F(InductionBoundary, EllipticIntegralsAndTheCurrentLoop) {
  for (double m : {1e-4, 0.1, 0.5, 0.9, 0.99}) {
    SCOPED_TRACE(m);
    EXPECT_NEAR(KELINT(m), std::comp_ellint_1(std::sqrt(m)), 1e-6 * KELINT(m));
    EXPECT_NEAR(EELINT(m), std::comp_ellint_2(std::sqrt(m)), 1e-6 * EELINT(m));
  }
  EXPECT_EQ(KELINT(0.0), kPiFrequency / 2.0);
  EXPECT_EQ(EELINT(0.0), kPiFrequency / 2.0);
  EXPECT_EQ(EELINT(0.9999995), 1.0);
  double k1 = 0.0;
  const double h = kPiFrequency / 2.0 / 100.0;
  for (int i = 1; i <= 100; ++i) k1 += h / std::cos((i - 0.5) * h);
  EXPECT_NEAR(KELINT(1.0), k1, 1e-12 * k1);
  EXPECT_TRUE(std::isfinite(KELINT(1.0)));
  EXPECT_EQ(listing.find("ELLIPTIC INTEGRAL PARAMETER OUT OF BOUND"), std::string::npos);
  EXPECT_EQ(KELINT(1.5), 1e15);
  EXPECT_NE(listing.find("ELLIPTIC INTEGRAL PARAMETER OUT OF BOUND"), std::string::npos);

  const double a = 0.1;
  const struct {
    double r, z;
  } points[] = {{0.02, 0.0}, {0.09, 0.005}, {0.15, -0.03}, {0.3, 0.2}, {0.05, 0.5}};
  for (auto p : points) {
    const double m = 4.0 * a * p.r / ((a + p.r) * (a + p.r) + p.z * p.z), k = std::sqrt(m);
    const double ours = loopVectorPotential(m, a, p.r, KELINT(m), EELINT(m));
    const double ref = loopVectorPotential(m, a, p.r, std::comp_ellint_1(k), std::comp_ellint_2(k));
    EXPECT_NEAR(ours, ref, 1e-5 * ref) << p.r << " " << p.z;
  }
}

// The segment integrals of the ring-source kernel: G against the two-point rule of the closed
// form K(m) / (pi sqrt(A + B)), H against its derivative along the segment normal (t_z, -t_r)
// by central differences; an end point as collocation point has no H; a segment on the axis
// adds nothing.
TEST_F(InductionBoundary, RingKernelAgainstClosedForm) {
  const struct {
    double ra, za, rb, zb, r0, z0;
  } cases[] = {{0.1, 0.0, 0.1, 0.02, 0.2, 0.01},
               {0.1, 0.0, 0.12, 0.0, 0.05, 0.1},
               {0.3, 0.1, 0.25, 0.15, 0.0, 0.0},
               {0.05, -0.02, 0.06, 0.03, 0.055, 0.2},
               {0.2, 0.2, 0.1, 0.1, 0.15, 0.05}};
  const double xi[2] = {-0.5773502588272095, 0.5773502588272095};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.r0);
    const RingIntegrals k = RINGMI(1, c.ra, c.za, c.rb, c.zb, c.r0, c.z0);
    const double L = std::hypot(c.rb - c.ra, c.zb - c.za);
    const double tr = (c.rb - c.ra) / L, tz = (c.zb - c.za) / L, eps = 1e-6 * L;
    double g[2] = {0.0, 0.0}, hh[2] = {0.0, 0.0};
    for (double x : xi) {
      const double r = c.ra + (x + 1.0) / 2.0 * (c.rb - c.ra);
      const double z = c.za + (x + 1.0) / 2.0 * (c.zb - c.za);
      const double phi[2] = {(1.0 - x) * L / 4.0, (1.0 + x) * L / 4.0};
      const double G = ringPotential(r, z, c.r0, c.z0);
      const double dG = (ringPotential(r + eps * tz, z - eps * tr, c.r0, c.z0) -
                         ringPotential(r - eps * tz, z + eps * tr, c.r0, c.z0)) /
                        (2.0 * eps);
      for (int j = 0; j < 2; ++j) g[j] += G * phi[j] * r, hh[j] += dG * phi[j] * r;
    }
    for (int j = 0; j < 2; ++j) {
      EXPECT_NEAR(k.g[j], g[j], 1e-6 * std::abs(g[j]));
      EXPECT_NEAR(k.h[j], hh[j], 1e-5 * (std::abs(hh[0]) + std::abs(hh[1])));
    }
    const RingIntegrals e = RINGMI(2, c.ra, c.za, c.rb, c.zb, c.r0, c.z0);
    EXPECT_EQ(e.h[0], 0.0);
    EXPECT_EQ(e.h[1], 0.0);
    EXPECT_EQ(e.g[0], k.g[0]);
  }
  const RingIntegrals axis = RINGMI(1, 0.0, 0.0, 0.0, 0.1, 0.1, 0.05);
  for (int j = 0; j < 2; ++j) {
    EXPECT_EQ(axis.g[j], 0.0);
    EXPECT_EQ(axis.h[j], 0.0);
  }
}

// The load of a boundary edge with surface values: i omega M (qa, qb) with the radius-weighted
// edge matrix, on the vertical outer edge at radius r exactly i omega r h (qa / 3 + qb / 6,
// qa / 6 + qb / 3); nothing unless both end values exceed 0.001.
TEST_F(InductionBoundary, SurfaceValuesLoadTheBoundaryEdges) {
  const struct {
    double qa, qb;
    bool loaded;
  } cases[] = {{5.0, 7.0, true},
               {0.0011, 0.0012, true},
               {0.002, 0.0005, false},
               {0.001, 5.0, false},
               {0.0, 0.0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.qa);
    reset();
    Strip s;
    s.region(0.1, 0.2, 2, s.material(1e-7), 1);
    BoundaryLists lists;
    BoundaryInductionArgs a = lists.attach(s);
    const int nb = a.NUMNP - 1, nt = a.NUMNP;  // the outer edge, bottom and top node
    lists.surfq[std::size_t(nb - 1)] = c.qa;
    lists.surfq[std::size_t(nt - 1)] = c.qb;
    std::vector<std::int32_t> eqn, diag;
    numberInductionEquations(a, eqn, diag);
    std::vector<Zval> A(std::size_t(diag[std::size_t(CNEQ.NEQ())]), 0.0);
    std::vector<Zval> B(std::size_t(CNEQ.NEQ()), 0.0);
    PTYI.OMEGC = 1000.0;
    BEDSRC(a, View<Zval>(A.data(), 1, std::int64_t(A.size())),
           View<Zval>(B.data(), 1, std::int64_t(B.size())), view(eqn), view(diag));
    const double rh = 0.2 * s.h;
    const Zval fb = c.loaded ? Zval(0.0, 1000.0 * rh * (c.qa / 3.0 + c.qb / 6.0)) : 0.0;
    const Zval ft = c.loaded ? Zval(0.0, 1000.0 * rh * (c.qa / 6.0 + c.qb / 3.0)) : 0.0;
    for (int n = 1; n <= a.NUMNP; ++n) {
      const Zval want = n == nb ? fb : n == nt ? ft : 0.0;
      EXPECT_NEAR(std::abs(B[std::size_t(eqn[std::size_t(n - 1)] - 1)] - want), 0.0,
                  1e-14 * (1.0 + std::abs(want)))
          << n;
    }
    for (const Zval& v : A) EXPECT_EQ(v, Zval(0.0));
  }
}

// The field at the element centres of nodal fields interpolated exactly by the bilinear
// elements: U = 1, r and r z give curl sums (dU/dz, dU/dr + U / r) = (0, 1 / r), (0, 2) and
// (r, 2 z) at the centre, H = i curl / (omega mu0); the element means add up over calls.
TEST_F(InductionBoundary, CentreFieldOfExactlyInterpolatedFields) {
  const double omega = 2000.0;
  const struct {
    const char* name;
    double (*u)(double r, double z);
    double (*hr)(double r, double z);
    double (*hz)(double r, double z);
  } cases[] = {
      {"1", [](double, double) { return 1.0; }, [](double, double) { return 0.0; },
       [](double r, double) { return 1.0 / r; }},
      {"r", [](double r, double) { return r; }, [](double, double) { return 0.0; },
       [](double, double) { return 2.0; }},
      {"r z", [](double r, double z) { return r * z; }, [](double r, double) { return r; },
       [](double, double z) { return 2.0 * z; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    Strip s;
    s.region(0.1, 0.2, 3, s.material(1e-7), 1);
    InductionFieldArgs a = s.args();
    std::vector<Zval> zel;
    for (std::size_t n = 0; n < s.rz.size() / 2; ++n)
      zel.push_back(Zval(0.0, c.u(s.rz[2 * n], s.rz[2 * n + 1])));
    PTYI.OMEGC = omega;
    const View<Zval> Z(zel.data(), 1, std::int64_t(zel.size()));
    COILEL(a, Z);
    COILEL(a, Z);
    for (int e = 0; e < 3; ++e) {
      const double rc = (s.r[std::size_t(e)] + s.r[std::size_t(e + 1)]) / 2.0, zc = s.h / 2.0;
      const double hr = std::abs(c.hr(rc, zc)) / (omega * kMu0);
      const double hz = std::abs(c.hz(rc, zc)) / (omega * kMu0);
      EXPECT_NEAR(s.zmag[std::size_t(2 * e)], hr, 1e-9 * (hr + hz));
      EXPECT_NEAR(s.zmag[std::size_t(2 * e + 1)], hz, 1e-9 * (hr + hz));
      EXPECT_NEAR(s.habs[std::size_t(e)], std::hypot(hr, hz), 1e-9 * (hr + hz));
      Zval mean = 0.0;
      for (int n : {2 * e, 2 * e + 1, 2 * e + 2, 2 * e + 3}) mean += 0.25 * zel[std::size_t(n)];
      EXPECT_NEAR(std::abs(s.zelelm[std::size_t(e)] - 2.0 * mean), 0.0, 1e-12 * std::abs(mean));
    }
    for (std::size_t n = 0; n < zel.size(); ++n) EXPECT_EQ(s.zelabs[n], std::abs(zel[n]));
  }
}

// The meridian of a sphere of radius 1 (pole to pole, clockwise, the axis closing it) and the
// exterior field u = 1 / |x - s| of a point source s on the axis inside: the closure's flux
// G^-1 H u equals the exact derivative of u along the inward normal within 1 % away from the
// poles (polar angles 0.2 pi to 0.8 pi; next to the axis the ring weight r makes the two-point
// rule coarse), and comes nearer to it on a finer boundary. The rows of H sum to 1.
TEST_F(InductionBoundary, ClosureGivesTheFluxOfAnExteriorField) {
  const double zs = 0.3;
  double errors[2] = {0.0, 0.0};
  for (int pass = 0; pass < 2; ++pass) {
    const int n = pass == 0 ? 32 : 128;
    BoundaryCollection c;
    for (int i = 0; i <= n; ++i) {
      const double t = M_PI * i / n;
      c.node.push_back(i + 1);
      c.r.push_back(std::sin(t));
      c.z.push_back(std::cos(t));
      if (i > 0) c.seg.insert(c.seg.end(), {i, i + 1});
    }
    std::vector<Zval> H, G;
    BEMMAT(c, H, G);
    const std::size_t nb = std::size_t(n + 1);
    for (std::size_t i = 0; i < nb; ++i) {
      Zval row = 0.0;
      for (std::size_t j = 0; j < nb; ++j) row += H[i + nb * j];
      EXPECT_NEAR(std::abs(row - 1.0), 0.0, 1e-12);
    }
    std::vector<Zval> u(nb), q(nb, 0.0);
    for (std::size_t i = 0; i < nb; ++i) u[i] = 1.0 / std::hypot(c.r[i], c.z[i] - zs);
    for (std::size_t i = 0; i < nb; ++i)
      for (std::size_t j = 0; j < nb; ++j) q[i] += H[i + nb * j] * u[j];
    std::vector<int> piv;
    LUDCMP(G, int(nb), piv);
    LUSOLV(G, int(nb), piv, q.data(), 1);
    for (std::size_t i = n / 5; i <= std::size_t(4 * n / 5); ++i) {
      const double d = std::hypot(c.r[i], c.z[i] - zs);
      const double exact = (c.r[i] * c.r[i] + (c.z[i] - zs) * c.z[i]) / (d * d * d);
      EXPECT_NEAR(q[i].real(), exact, 0.01 * exact) << n << " node " << i;
      EXPECT_EQ(q[i].imag(), 0.0);
      errors[pass] = std::max(errors[pass], std::abs(q[i].real() - exact) / exact);
    }
    std::printf("sphere, %d segments: largest flux error %.3e\n", n, errors[pass]);
  }
  EXPECT_LT(errors[1], errors[0]);
}

// The loop kernel: its value against r A of a loop of unit current over mu0 by the library's
// integrals (near and far from the wire, near the axis where the series serves), its
// derivatives against central differences of it; it vanishes on the axis.
TEST_F(InductionBoundary, LoopKernelAgainstClosedFormAndDifferences) {
  const double a = 0.1, zs = 0.02;
  const struct {
    double r, z;
  } points[] = {{0.02, 0.02}, {0.09, 0.025}, {0.15, -0.01}, {0.3, 0.22},
                {0.05, 0.52}, {1e-3, 0.05},  {0.4, 3.0}};
  for (auto p : points) {
    SCOPED_TRACE(testing::Message() << p.r << " " << p.z);
    const double m = 4.0 * a * p.r / ((a + p.r) * (a + p.r) + (p.z - zs) * (p.z - zs));
    const double ref = p.r / kMu0 *
                       loopVectorPotential(m, a, p.r, std::comp_ellint_1(std::sqrt(m)),
                                           std::comp_ellint_2(std::sqrt(m)));
    const LoopKernel k = loopKernel(p.r, p.z, a, zs);
    EXPECT_NEAR(k.g, ref, 1e-6 * ref);
    const double h = 1e-5 * std::max(p.r, a);
    const double dr =
        (loopKernel(p.r + h, p.z, a, zs).g - loopKernel(p.r - h, p.z, a, zs).g) / h / 2;
    const double dz =
        (loopKernel(p.r, p.z + h, a, zs).g - loopKernel(p.r, p.z - h, a, zs).g) / h / 2;
    const double scale = std::hypot(dr, dz);
    EXPECT_NEAR(k.dr, dr, 1e-6 * scale);
    EXPECT_NEAR(k.dz, dz, 1e-6 * scale);
  }
  const LoopKernel axis = loopKernel(0.0, 0.3, a, zs);
  EXPECT_EQ(axis.g, 0.0);
  EXPECT_EQ(axis.dr, 0.0);
  EXPECT_EQ(axis.dz, 0.0);
}

// The segment integrals of the loop kernel over r (g) and of its derivative along (t_z, -t_r)
// over r (h) times the shape values, against a dense rule in s = L t^2 measured from the end
// nearer the collocation point (which takes out the logarithm at a node), for points off the
// segment, at either end, and a segment that reaches the axis.
TEST_F(InductionBoundary, LoopSegmentIntegralsAgainstDenseRule) {
  const struct {
    int flag;
    double ra, za, rb, zb, r0, z0;
  } cases[] = {
      {1, 0.1, 0.0, 0.12, 0.03, 0.3, 0.1},   {1, 0.1, 0.0, 0.1, 0.02, 0.11, 0.05},
      {2, 0.1, 0.0, 0.12, 0.03, 0.1, 0.0},   {3, 0.1, 0.0, 0.12, 0.03, 0.12, 0.03},
      {3, 0.5, 0.2, 0.45, 0.25, 0.45, 0.25}, {1, 0.0, 0.0, 0.05, 0.0, 0.1, 0.02},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.flag << " " << c.ra << " " << c.za << " " << c.r0);
    const double L = std::hypot(c.rb - c.ra, c.zb - c.za);
    const double tr = (c.rb - c.ra) / L, tz = (c.zb - c.za) / L;
    const bool fromB = c.flag == 3;
    double g[2] = {0.0, 0.0}, h[2] = {0.0, 0.0};
    const int n = 200000;
    for (int i = 0; i < n; ++i) {
      const double t = (i + 0.5) / n, s = L * t * t, w = 2.0 * L * t / n;
      const double x = fromB ? 1.0 - s / L : s / L;  // 0 at end a, 1 at end b
      const double r = c.ra + x * (c.rb - c.ra), z = c.za + x * (c.zb - c.za);
      const LoopKernel k = loopKernel(r, z, c.r0, c.z0);
      const double phi[2] = {1.0 - x, x};
      for (int j = 0; j < 2; ++j) {
        g[j] += w * phi[j] * k.g / r;
        h[j] += w * phi[j] * (k.dr * tz - k.dz * tr) / r;
      }
    }
    const RingIntegrals k = loopSegmentIntegrals(c.flag, c.ra, c.za, c.rb, c.zb, c.r0, c.z0);
    const double gs = std::abs(g[0]) + std::abs(g[1]), hs = std::abs(h[0]) + std::abs(h[1]);
    for (int j = 0; j < 2; ++j) {
      EXPECT_NEAR(k.g[j], g[j], 2e-4 * gs) << j;
      EXPECT_NEAR(k.h[j], h[j], 2e-3 * hs + 1e-12) << j;
    }
  }
  const RingIntegrals axis = loopSegmentIntegrals(1, 0.1, 0.0, 0.2, 0.0, 0.0, 0.5);
  EXPECT_EQ(axis.g[0] + axis.g[1] + axis.h[0] + axis.h[1], 0.0);
}

// Closed meridians around a current loop (the objects inside, the air outside), its flux
// psi = r A at the nodes: the closure's G^-1 H psi equals the exact derivative of psi along
// the inward normal within 1 % of its largest value (a sphere pole to pole, clockwise, the
// axis closing it, nodes off the poles; and a box whose convex corners leave three quarters
// of the angle to the air, nodes off its corners), nearer on the finer boundary; the axis
// rows give 0.
TEST_F(InductionBoundary, LoopClosureGivesTheFluxOfAnExteriorField) {
  const double a = 0.4, zs = 0.2;
  // Boundary points of a shape, clockwise from the top of the axis, n segments.
  auto sphere = [](int n, int i, double& r, double& z) {
    const double t = M_PI * i / n;
    r = std::sin(t), z = std::cos(t);
  };
  auto box = [](int n, int i, double& r, double& z) {  // r in [0, 0.8], z in [-0.6, 0.6]
    const int q = n / 4;                               // top, side (2q), bottom
    if (i <= q)
      r = 0.8 * i / q, z = 0.6;
    else if (i <= 3 * q)
      r = 0.8, z = 0.6 - 1.2 * (i - q) / (2 * q);
    else
      r = 0.8 * (n - i) / q, z = -0.6;
  };
  for (int shape = 0; shape < 2; ++shape) {
    double errors[2] = {0.0, 0.0};
    for (int pass = 0; pass < 2; ++pass) {
      const int n = pass == 0 ? 48 : 192;
      BoundaryCollection c;
      for (int i = 0; i <= n; ++i) {
        double r = 0.0, z = 0.0;
        (shape == 0 ? sphere : box)(n, i, r, z);
        c.node.push_back(i + 1);
        c.r.push_back(r);
        c.z.push_back(z);
        if (i > 0) c.seg.insert(c.seg.end(), {i, i + 1});
      }
      std::vector<Zval> H, G;
      loopCollocation(c, H, G);
      const std::size_t nb = std::size_t(n + 1);
      std::vector<Zval> q(nb, 0.0);
      for (std::size_t i = 0; i < nb; ++i)
        for (std::size_t j = 0; j < nb; ++j)
          q[i] += H[i + nb * j] * loopKernel(c.r[j], c.z[j], a, zs).g;
      std::vector<int> piv;
      LUDCMP(G, int(nb), piv);
      LUSOLV(G, int(nb), piv, q.data(), 1);
      EXPECT_EQ(q[0], Zval(0.0));
      EXPECT_EQ(q[nb - 1], Zval(0.0));
      std::vector<double> got, exact;
      for (std::size_t i = 1; i + 1 < nb; ++i) {
        double nr = -c.r[i], nz = -c.z[i];  // inward normal of the sphere
        if (shape == 1) {
          const std::size_t k = i % std::size_t(n / 4);
          if (k < std::size_t(n / 12) || k > std::size_t(n / 4 - n / 12)) continue;  // corners
          nr = c.r[i] > 0.8 - 1e-12 ? -1.0 : 0.0;
          nz = c.r[i] > 0.8 - 1e-12 ? 0.0 : (c.z[i] > 0.0 ? -1.0 : 1.0);
        } else if (i < nb / 8 || i > 7 * nb / 8) {
          continue;  // next to the poles
        }
        const LoopKernel k = loopKernel(c.r[i], c.z[i], a, zs);
        got.push_back(q[i].real());
        exact.push_back(k.dr * nr + k.dz * nz);
      }
      // The flux changes sign along the box: errors are measured against its largest value.
      double scale = 0.0;
      for (double e : exact) scale = std::max(scale, std::abs(e));
      for (std::size_t p = 0; p < got.size(); ++p) {
        EXPECT_NEAR(got[p], exact[p], 0.01 * scale) << shape << " " << n << " " << p;
        errors[pass] = std::max(errors[pass], std::abs(got[p] - exact[p]) / scale);
      }
    }
    std::printf("%s around a loop: largest flux error %.3e (48 segments), %.3e (192)\n",
                shape == 0 ? "sphere" : "box", errors[0], errors[1]);
    EXPECT_LT(errors[1], errors[0]);
  }
}

// The boundary-element nodes of the loops: numbered in the order met from each loop's end, a
// node shared by two loops numbered once, segments only between two of them.
TEST_F(InductionBoundary, CollectionOfTheBoundaryNodes) {
  // Nodes 1..6 at r = node / 10; loop 1: 1 2 3 4 1, loop 2: 3 5 6 3.
  std::vector<double> rz, bndry(2 * 60, 0.0);
  for (int n = 1; n <= 6; ++n) rz.insert(rz.end(), {0.1 * n, 0.01 * n});
  std::vector<std::int32_t> bdynod{1, 2, 3, 4, 1, 3, 5, 6, 3};
  bndry[2] = 5, bndry[3] = 1, bndry[60 + 2] = 4, bndry[60 + 3] = 6;
  const struct {
    std::vector<std::int32_t> codes;
    std::vector<std::int32_t> nodes, segments;
  } cases[] = {
      {{2, 2, 2, 2, 2, 2}, {1, 4, 3, 2, 6, 5}, {1, 2, 2, 3, 3, 4, 4, 1, 3, 5, 5, 6, 6, 3}},
      {{0, 0, 2, 0, 0, 0}, {3}, {}},
      {{0, 2, 2, 0, 2, 0}, {3, 2, 5}, {1, 2, 3, 1}},
      {{0, 0, 0, 0, 0, 0}, {}, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::int32_t> codes = c.codes;
    BoundaryInductionArgs a;
    a.RZ = view(rz, 2), a.BNDRY = view(bndry, 60), a.BDYNOD = view(bdynod);
    a.INDCOD = view(codes), a.NUMNP = 6, a.NUMBDY = 2;
    const BoundaryCollection col = collectBoundaryNodes(a);
    EXPECT_EQ(col.node, c.nodes);
    EXPECT_EQ(col.seg, c.segments);
    for (std::size_t i = 0; i < col.node.size(); ++i) EXPECT_EQ(col.r[i], 0.1 * col.node[i]);
  }
}

// The dense matrix of profile arrays A (diagonal and upper entries) and AL (lower entries).
std::vector<Zval> denseOf(const std::vector<Zval>& A, const std::vector<Zval>& AL,
                          const std::vector<std::int32_t>& diag, int neq) {
  std::vector<Zval> M(std::size_t(neq) * std::size_t(neq), 0.0);
  for (int j = 1; j <= neq; ++j) {
    const int d = diag[std::size_t(j - 1)], h = diag[std::size_t(j)] - d - 1;
    for (int t = 0; t <= h; ++t) {
      const int i = j - t;
      M[std::size_t(i - 1) + std::size_t(neq) * std::size_t(j - 1)] = A[std::size_t(d + t - 1)];
      if (t > 0)
        M[std::size_t(j - 1) + std::size_t(neq) * std::size_t(i - 1)] = AL[std::size_t(d + t - 1)];
    }
  }
  return M;
}

// A billet and coil strip whose outer nodes are boundary-element nodes: the closed system is
// the element system plus the condensed block at the boundary equations (AL a copy of the
// element system before), and the unsymmetric profile solve equals a dense LU solve of it.
TEST_F(InductionBoundary, CoupledSystemAgainstDenseSolve) {
  Strip s;
  s.region(0.0, 0.05, 6, s.material(2e-7), 1);
  s.region(0.05, 0.06, 2, s.material(1e20), 1);
  s.region(0.06, 0.07, 2, s.material(1e20), 2);
  s.coil(2, 5000.0, 0.0, 1e6);
  BoundaryLists lists;
  BoundaryInductionArgs a = lists.attach(s);
  for (int n = 7; n <= a.NUMNP; ++n) lists.indcod[std::size_t(n - 1)] = kBoundaryElementNode;
  lists.surfq[std::size_t(a.NUMNP - 2)] = 100.0;
  lists.surfq[std::size_t(a.NUMNP - 1)] = 100.0;
  INDFRQ(a.OBJREC, a.NUMOBJ, a.TABDAT, a.TABDIR);
  PTYI.OMEGC = PTYI.FRQTAB[0];
  std::vector<std::int32_t> eqn, diag;
  numberInductionEquations(a, eqn, diag);
  const int neq = CNEQ.NEQ();
  ASSERT_EQ(neq, a.NUMNP);
  const std::size_t plen = std::size_t(diag[std::size_t(neq)]);
  std::vector<Zval> A(plen, 0.0), AL(plen, 0.0), B(std::size_t(neq), 0.0),
      ZEL(std::size_t(neq), 0.0);
  auto vz = [](std::vector<Zval>& v) { return View<Zval>(v.data(), 1, std::int64_t(v.size())); };
  View<std::int32_t> E = view(eqn), D = view(diag);
  COILAS(a, vz(A), vz(B), E, D, vz(ZEL));
  BEDSRC(a, vz(A), vz(B), E, D);
  const std::vector<Zval> element = denseOf(A, A, diag, neq);
  // One boundary-element node: no block; AL is the copy of the element system.
  {
    std::vector<std::int32_t> codes = lists.indcod;
    std::fill(lists.indcod.begin(), lists.indcod.end(), 0);
    lists.indcod[std::size_t(a.NUMNP - 1)] = kBoundaryElementNode;
    std::vector<Zval> A1 = A, AL1(plen, 0.0);
    COILMI(a, vz(A1), vz(AL1), E, D);
    EXPECT_EQ(A1, A);
    EXPECT_EQ(AL1, A);
    lists.indcod = codes;
  }
  COILMI(a, vz(A), vz(AL), E, D);
  // The reference: the element system plus the block placed as BEMADD places it.
  const BoundaryCollection c = collectBoundaryNodes(a);
  ASSERT_EQ(c.count(), a.NUMNP - 6);
  const std::vector<Zval> blk = closureBlock(a, c);
  std::vector<Zval> ref = element;
  const std::size_t nb = std::size_t(c.count()), n = std::size_t(neq);
  for (std::size_t i = 0; i < nb; ++i)
    for (std::size_t j = 0; j < nb; ++j) {
      const std::size_t ei = std::size_t(eqn[std::size_t(c.node[i] - 1)] - 1);
      const std::size_t ej = std::size_t(eqn[std::size_t(c.node[j] - 1)] - 1);
      ref[ej + n * ei] += blk[i + nb * j];
    }
  const std::vector<Zval> coupled = denseOf(A, AL, diag, neq);
  double scale = 0.0;
  for (const Zval& v : ref) scale = std::max(scale, std::abs(v));
  for (std::size_t p = 0; p < ref.size(); ++p)
    ASSERT_NEAR(std::abs(coupled[p] - ref[p]), 0.0, 1e-13 * scale) << p;
  EXPECT_NE(coupled, denseOf(A, A, diag, neq));  // unsymmetric

  std::vector<Zval> x = B, M = ref;
  std::vector<int> piv(n);
  int one = 1, nn = neq, info = 0;
  zgesv_(&nn, &one, M.data(), &nn, piv.data(), x.data(), &nn, &info);
  ASSERT_EQ(info, 0);
  ZUCLSOL(vz(A), vz(AL), vz(B), D, neq, 0);
  double xs = 0.0;
  for (const Zval& v : x) xs = std::max(xs, std::abs(v));
  for (std::size_t i = 0; i < n; ++i) EXPECT_NEAR(std::abs(B[i] - x[i]), 0.0, 1e-10 * xs) << i;
}

// With no boundary-element node, or with boundary-element nodes on the axis only (r A = 0
// there and so is its normal derivative), the closure adds nothing: the solution equals the
// finite-element variant's on the same strip.
TEST_F(InductionBoundary, WithoutBoundaryNodesTheSystemIsTheElementSystem) {
  auto build = [](Strip& s) {
    s.region(0.0, 0.05, 10, s.material(1e-7), 1);
    s.region(0.05, 0.06, 2, s.material(1e20), 1);
    s.region(0.06, 0.065, 2, s.material(1e20), 2);
    s.coil(2, 2000.0, 0.0, 1e6);
  };
  for (bool axis : {false, true}) {
    SCOPED_TRACE(axis ? "boundary nodes on the axis" : "no boundary node");
    reset();
    Strip fe;
    build(fe);
    InductionFieldArgs fa = fe.args();
    INDFEM(fa);
    reset();
    Strip s;
    build(s);
    BoundaryLists lists;
    BoundaryInductionArgs a = lists.attach(s);
    if (axis) lists.indcod[0] = lists.indcod[1] = kBoundaryElementNode;  // both at r = 0
    INDCOIL(a);
    for (std::size_t n = 0; n < s.zelabs.size(); ++n)
      EXPECT_NEAR(s.zelabs[n], fe.zelabs[n], 1e-9 * fe.zelabs[n]) << n;
    for (std::size_t e = 0; e < s.zelelm.size(); ++e)
      EXPECT_NEAR(std::abs(s.zelelm[e] - fe.zelelm[e]), 0.0, 1e-9 * std::abs(fe.zelelm[e]));
  }
}

// The solves of a call, counted from the number lines after " VOLTAGE ITERATION ", and the
// last change.
int countedSolves(const std::string& listing, double& change) {
  const std::size_t head = listing.find(" VOLTAGE ITERATION ");
  if (head == std::string::npos) return 0;
  std::istringstream lines(listing.substr(head));
  std::string line;
  std::getline(lines, line);
  int solves = 0;
  while (std::getline(lines, line)) {
    std::istringstream f(line);
    int k = 0;
    double norm = 0.0;
    if (f >> k >> norm >> change) ++solves;
  }
  return solves;
}

// Without boundary-element nodes the variant iterates as the finite-element one: a
// permeability over the field strength (kind 4) runs the field iteration to a change below
// 0.005; two coil frequencies give the moduli of each pass and their superposition; a
// power-controlled coil is fed 0.1 of its target on the first solve and meets the target (coil
// loss plus induced power) within 0.5 % on the second, where the iteration stops.
TEST_F(InductionBoundary, IterationsAndPassesFollowTheFiniteElementVariant) {
  const double R = 0.05, target = 2000.0;
  enum Case { kFieldIteration, kTwoFrequencies, kPowerControl };
  for (Case c : {kFieldIteration, kTwoFrequencies, kPowerControl}) {
    SCOPED_TRACE(c);
    auto model = [&](Strip& s) {
      const int work = s.material(c == kPowerControl ? 1e-7 : 1e-6), air = s.material(1e20);
      if (c == kFieldIteration) {
        s.matrec[std::size_t(test::kMatWords * (work - 1) + 100)] = 4.0;
        s.matrec[std::size_t(test::kMatWords * (work - 1) + 131)] = 2.0;
        s.matrec[std::size_t(test::kMatWords * (work - 1) + 132)] = 2.0;
        s.tabdat = {0.0, 1000.0, 0.0, 1e4, 100.0, 100.0, 10.0, 10.0};
        s.tabdir = {1, 0, 9};
      }
      s.region(0.0, R, 40, work, 1);
      s.region(R, 1.2 * R, 4, air, 1);
      if (c == kPowerControl) {
        s.region(1.2 * R, 1.3 * R, 4, s.material(2e-8), 2);
        s.coil(2, 3000.0, 10.0, target);
        return;
      }
      s.region(1.2 * R, 1.3 * R, 2, air, 2);
      s.coil(2, 1000.0, 0.0, 1e6);
      if (c == kTwoFrequencies) {
        s.region(1.3 * R, 1.4 * R, 2, air, 3);
        s.coil(3, 4000.0, 0.0, 2e6);
      }
    };
    // The coil's volume of revolution and turn length.
    auto coilSection = [&](const Strip& s) {
      const double A = 0.1 * R * s.h, V = 2.0 * kPiVolume * 1.25 * R * A;
      PTYI.COILV[1] = V, PTYI.COILL[1] = V / A;
    };
    reset();
    Strip fe;
    model(fe);
    InductionFieldArgs fa = fe.args();
    coilSection(fe);
    INDFEM(fa);
    const std::vector<double> passes = ZELFRQ;
    const double feFactor = PTYI.PWRFAC;
    double feChange = 0.0;
    const int feSolves = countedSolves(listing, feChange);
    reset();
    Strip s;
    model(s);
    BoundaryLists lists;
    BoundaryInductionArgs a = lists.attach(s);
    coilSection(s);
    INDCOIL(a);
    double change = 1.0;
    const int solves = countedSolves(listing, change);
    const std::size_t nn = s.zelabs.size();
    ASSERT_EQ(ZELFRQ.size(), passes.size());
    if (c == kFieldIteration) {
      EXPECT_EQ(EMPRW.FLDITR, 1);
      EXPECT_GE(solves, 3);
      EXPECT_LT(change, 0.005);
      EXPECT_NEAR(solves, feSolves, 1);
      // The field strength at the element centres stands for the Gauss-point mean of the
      // finite-element variant: the permeabilities, and so the fields, differ a little.
      EXPECT_NEAR(s.zelabs[80], fe.zelabs[80], 0.01 * fe.zelabs[80]);
      std::printf("field iteration: %d solves (finite elements %d), last change %.3e\n", solves,
                  feSolves, change);
    } else if (c == kTwoFrequencies) {
      ASSERT_EQ(PTYI.NFRQ, 2);
      EXPECT_NE(listing.find("\n VOLTAGE CALCULATION DONE \n"), std::string::npos) << listing;
      for (std::size_t n = 0; n < passes.size(); ++n)
        EXPECT_NEAR(ZELFRQ[n], passes[n], 1e-9 * (1.0 + passes[n])) << n;
      for (std::size_t n = 0; n < nn; ++n)
        EXPECT_NEAR(s.zelabs[n], fe.zelabs[n], 1e-9 * (1.0 + fe.zelabs[n])) << n;
    } else {
      EXPECT_EQ(solves, 2) << listing;
      EXPECT_EQ(feSolves, 2);
      const double S = PTYI.OBJPWR[0].imag() + PTYI.OBJPWR[1].real();
      EXPECT_NEAR(S, target, 0.005 * target);
      EXPECT_GT(PTYI.OBJPWR[0].imag(), 0.0);
      EXPECT_NEAR(PTYI.PWRFAC, feFactor, 1e-9);
    }
  }
}

// A single current loop in free space (the grid of the infinite-element case without its
// layer): the grid closed by boundary elements on every node of its outer loop off the axis.
// At a low frequency U / omega is the vector potential; inside the grid (up to two and a half
// loop radii from the loop) it comes within 1 % of the closed form of the thin loop, and its
// largest error there is below half that with the grid's edges left free. Next to the outer loop
// the closure, whose kernel is that of a ring source, holds the field less well (printed).
TEST_F(InductionBoundary, CurrentLoopClosedByBoundaryElements) {
  using Loop = test::CurrentLoopModel;
  const struct {
    int i, j;
    bool inside;
  } points[] = {{2, Loop::cj, true},     {10, Loop::cj, true},     {5, Loop::cj + 10, true},
                {8, Loop::cj + 5, true}, {12, Loop::cj - 6, true}, {29, Loop::cj, false},
                {5, Loop::nz - 1, false}};
  std::vector<double> errors[2];
  for (bool closed : {true, false}) {
    reset();
    Loop m(false, false);
    m.closeBoundaryLoop();
    BoundaryInductionArgs args;
    static_cast<InductionFieldArgs&>(args) = m.args();
    std::vector<double> surfq(m.tn.size(), 0.0);
    std::vector<std::int32_t> codes(m.tn.size(), 0);
    for (std::int32_t n : m.bdynod)
      if (closed && m.rz[std::size_t(2 * n - 2)] > 0.0)
        codes[std::size_t(n - 1)] = kBoundaryElementNode;
    args.SURFQ = view(surfq), args.INDCOD = view(codes);
    INDCOIL(args);
    EXPECT_EQ(collectBoundaryNodes(args).count(), closed ? 2 * Loop::nr + Loop::nz - 1 : 0);
    const double omega = 2.0 * Loop::f * kPiFrequency;
    for (auto p : points) {
      const double r = p.i * Loop::d, z = -Loop::L + p.j * Loop::d;
      const double A = m.zelabs[std::size_t(Loop::node(p.i, p.j) - 1)] / omega;
      const double ref = Loop::closedForm(r, z);
      std::printf("loop (%s): r/a %.2f z/a %+.2f  A %.6e  closed form %.6e  (%+.3f)\n",
                  closed ? "boundary elements" : "free edges", r / Loop::a, z / Loop::a, A, ref,
                  (A - ref) / ref);
      if (!p.inside) continue;
      if (closed) {
        EXPECT_NEAR(A, ref, 0.01 * ref);
      }
      errors[closed ? 0 : 1].push_back(std::abs(A - ref) / ref);
    }
  }
  ASSERT_EQ(errors[0].size(), errors[1].size());
  EXPECT_LT(*std::max_element(errors[0].begin(), errors[0].end()),
            0.5 * *std::max_element(errors[1].begin(), errors[1].end()));
}

// The end of a solution that cannot be made: a plane model, a zero pivot of the system (a
// node of the object without an element), a power-controlled coil without current, and a
// potential matrix of the closure that is singular (LUDCMP of a zero matrix). Each is listed
// and ends the run as an error.
TEST_F(InductionBoundary, FailuresEndThroughTheErrorStop) {
  const struct {
    const char* name;
    const char* message;
    const char* code;
  } cases[] = {
      {"plane", "WRONG GEOMETRY TYPE, NOT AN AXISYMMETRIC CASE", "MOXT1007"},
      {"pivot", "NON-POSITIVE PIVOT FOR EQUATION NO", "MOXT1016"},
      {"unpowered coil", "coil object    2 has a target power but carries no current", "MOXT1012"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    Strip s;
    s.region(0.0, 0.05, 4, s.material(1e-7), 1);
    s.region(0.05, 0.06, 2, s.material(1e20), 2);
    const std::string what = c.name;
    // A power-controlled coil without a coil volume carries no current.
    if (what == "unpowered coil")
      s.coil(2, 1000.0, 10.0, 2000.0);
    else
      s.coil(2, 1000.0, 0.0, 1e6);
    BoundaryLists lists;
    BoundaryInductionArgs a = lists.attach(s);
    if (what == "plane") a.IGEOTP = 2;
    std::vector<double> rz;
    if (what == "pivot") {
      // The object's node range takes in one further node that no element uses.
      rz = s.rz;
      rz.insert(rz.end(), {0.2, 0.0});
      lists.nodord.push_back(a.NUMNP + 1);
      lists.surfq.assign(std::size_t(a.NUMNP + 1), 0.0);
      lists.indcod.push_back(0);
      s.tn.push_back(20.0), s.zelabs.push_back(0.0);
      a.RZ = view(rz, 2), a.NODTMP = view(s.tn), a.ZELABS = view(s.zelabs);
      a.NODORD = view(lists.nodord), a.SURFQ = view(lists.surfq), a.INDCOD = view(lists.indcod);
      a.NUMNP += 1;
      s.objtbl[std::size_t(20 + kObjLastNode - 1)] = a.NUMNP;
    }
    EXPECT_THROW(INDCOIL(a), ProcessEnd);
    EXPECT_NE(listing.find(c.message), std::string::npos) << listing;
    EXPECT_NE(listing.find(std::string("Program stopped by ERROR ") + c.code), std::string::npos)
        << listing;
  }
  reset();
  std::vector<Zval> zero(4, 0.0);
  std::vector<int> piv;
  EXPECT_THROW(LUDCMP(zero, 2, piv), ProcessEnd);
  EXPECT_NE(listing.find("SINGULAR MATRIX IN LUDCMP"), std::string::npos) << listing;
  EXPECT_NE(listing.find("Program stopped by ERROR MOXT1016"), std::string::npos) << listing;
}

}  // namespace
}  // namespace kal
