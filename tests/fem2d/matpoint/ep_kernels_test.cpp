// Constitutive kernels of the elasto-plastic point against textbook elasticity and
// von Mises plasticity.
#include "fem2d/matpoint/ep_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/plasticity_blocks.h"
#include "fem2d/material/blocks.h"

namespace kal {
namespace {

constexpr double kE = 210000.0, kNu = 0.3;

// The kernels read geometry, rotations and the element's moduli from global blocks as well as from
// arguments. Clearing them before each test keeps a geometry 4 or a rotation from leaking into the
// next one. EPTRN is not among them; the test that uses it clears it itself.
class EpKernelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GETP = {};
    GETP.IGEOTP = 1;
    IPKIN = {};
    ELPBLK = {};
    ELPBLK.E = kE;
    ELPBLK.NU = kNu;
    EPRUN = {};
    MATCUR = {};
    CRPDAT = {};
  }
  // Fills R as the plane rotation by a radians: the two diagonal cosines first, then the
  // off-diagonal pair -sin, sin.
  static void setRotation(Words<double, 4>& R, double a) {
    R(1) = std::cos(a), R(2) = std::cos(a), R(3) = -std::sin(a), R(4) = std::sin(a);
  }
};

TEST_F(EpKernelTest, ElasticConstantsAreTheLameValues) {
  ElasticConstants c;
  ELCONS(kE, kNu, 0.0, 0.0, c);
  // With E = 210000 and nu = 0.3 this is 63000 / 0.52 = 121153.8; G is 210000 / 2.6 = 80769.2, and
  // lambda + 2G comes to 282692.3.
  EXPECT_NEAR(c.lam, kE * kNu / ((1 + kNu) * (1 - 2 * kNu)), 1e-9);
  EXPECT_NEAR(c.G, kE / (2 * (1 + kNu)), 1e-9);
  EXPECT_NEAR(c.lam2G, c.lam + 2 * c.G, 1e-9);
  EXPECT_EQ(c.invE, 1.0 / kE);
  EXPECT_EQ(c.mnuE, -kNu / kE);
  for (int g : {1, 4}) {  // no temperature dependence: no rates in any geometry
    GETP.IGEOTP = g;
    ELCONS(kE, kNu, 0.0, 0.0, c);
    EXPECT_EQ(c.r11, 0.0);
    EXPECT_EQ(c.r12, 0.0);
    EXPECT_EQ(c.rG, 0.0);
  }
}

// The rates are the temperature derivatives of the moduli: compare with a central
// difference of lambda + 2G, lambda and G (plane-stress moduli in geometry 4).
TEST_F(EpKernelTest, ModulusRatesAreDerivativesOfTheModuli) {
  // The moduli vary about T = 0, where E and nu equal the values given to ELCONS. The step moves E
  // by 0.09 and nu by 1.5e-7, small enough for the central difference to meet the relative
  // tolerance of 1e-5.
  const double dE = -90.0, dnu = 1.5e-4, h = 1e-3;
  for (int g : {1, 4}) {
    GETP.IGEOTP = g;
    auto moduli = [&](double T, double m[3]) {
      const double E = kE + dE * T, nu = kNu + dnu * T;
      if (g == 4) {
        m[0] = E / (1 - nu * nu), m[1] = nu * E / (1 - nu * nu);
      } else {
        m[0] = E * (1 - nu) / ((1 + nu) * (1 - 2 * nu)), m[1] = E * nu / ((1 + nu) * (1 - 2 * nu));
      }
      m[2] = E / (2 * (1 + nu));
    };
    double p[3], q[3];
    moduli(h, p);
    moduli(-h, q);
    ElasticConstants c;
    ELCONS(kE, kNu, dE, dnu, c);
    EXPECT_NEAR(c.r11, (p[0] - q[0]) / (2 * h), 1e-5 * std::fabs(c.r11)) << g;
    EXPECT_NEAR(c.r12, (p[1] - q[1]) / (2 * h), 1e-5 * std::fabs(c.r12)) << g;
    EXPECT_NEAR(c.rG, (p[2] - q[2]) / (2 * h), 1e-5 * std::fabs(c.rG)) << g;
  }
}

// The stress of the phases' moduli: per transforming phase p the derivative of the
// three-dimensional stiffness along (E_p, nu_p) at the element's E and nu, on the elastic
// strain, weighted by the change of the phase's fraction (a central difference of the
// stiffness is the reference); the same in plane stress. The last phase's E and nu stay in
// the rate words.
TEST_F(EpKernelTest, PhaseModuliAddTheirWeightedStiffnessDerivative) {
  // Each material record is 170 words long, so phase p starts at (p - 1) * 170; index 32 of a
  // record holds E and index 34 nu. Record 1 stays zero, since only phases 2 and 3 are listed.
  std::vector<double> mat(3 * 170, 0.0);
  mat[170 + 32] = 200000.0, mat[170 + 34] = 0.28;  // phase 2
  mat[340 + 32] = 180000.0, mat[340 + 34] = 0.31;  // phase 3
  std::vector<double> tab{0.0};
  std::vector<std::int32_t> dir{1, 0};
  EPTRN = {};
  EPTRN.MATREC = View<double>(mat.data(), 170, static_cast<std::int64_t>(mat.size()));
  EPTRN.TABDAT = View<double>(tab.data(), 1, 1);
  EPTRN.TABDIR = View<std::int32_t>(dir.data(), 1, 2);
  EPTRN.NPHS = 2, EPTRN.PHASES(1) = 2, EPTRN.PHASES(2) = 3;
  EPTRN.WEIGHT(2) = -0.1, EPTRN.WEIGHT(3) = 0.1;
  const double e[4] = {1e-3, -2e-4, 3e-4, 5e-4};
  // The reference has to be built before the loop below sets geometry 4: the results of ELCONS
  // depend on IGEOTP, and the geometry 1 from SetUp makes this the three-dimensional stiffness.
  auto stress = [&](double E, double nu, double* s) {
    ElasticConstants c;
    ELCONS(E, nu, 0.0, 0.0, c);
    ELSTIF(c.lam2G, c.lam, c.G, e, s, 4);
  };
  double expect[4] = {};
  const double phase[2][3] = {{-0.1, 200000.0, 0.28}, {0.1, 180000.0, 0.31}};
  for (const auto& p : phase) {
    // The step runs along the phase's own (E, nu), not along its difference from the element: for
    // phase 2, E moves by 0.02 and nu by 2.8e-8 each way.
    const double h = 1e-7;
    double up[4], down[4];
    stress(kE + h * p[1], kNu + h * p[2], up);
    stress(kE - h * p[1], kNu - h * p[2], down);
    for (int k = 0; k < 4; ++k) expect[k] += p[0] * (up[k] - down[k]) / (2.0 * h);
  }
  for (int g : {1, 4}) {
    GETP.IGEOTP = g;
    ELPBLK.E = kE, ELPBLK.NU = kNu;
    // Nonzero start values show that PHELST adds to trial; the comparison subtracts k + 1 to leave
    // the added part.
    double trial[4] = {1.0, 2.0, 3.0, 4.0};
    PHELST(e, 500.0, trial, 4);
    for (int k = 0; k < 4; ++k)
      EXPECT_NEAR(trial[k] - (k + 1.0), expect[k], 1e-6 * std::fabs(expect[k]) + 1e-9) << g << k;
    EXPECT_EQ(ELPBLK.DE, 180000.0);
    EXPECT_EQ(ELPBLK.DNU, 0.31);
  }
}

TEST_F(EpKernelTest, PlaneStressBlockIsTheTextbookOne) {
  GETP.IGEOTP = 4;
  ElasticConstants c;
  ELCONS(kE, kNu, 0.0, 0.0, c);
  // The fill values reveal which entries each kernel writes: ELMATZ must turn -1 into zero
  // couplings, while -7 has to survive ELMATX. Both take G, lambda, lambda + 2G, the reverse of
  // ELSTIF's order, and a swapped call would still compile.
  std::vector<double> D(16, -1.0), X(16, -7.0);
  ELMATZ(c.G, c.lam, c.lam2G, 4, D.data());
  ELMATX(c.G, c.lam, c.lam2G, 4, X.data());
  const double c11 = kE / (1 - kNu * kNu), c12 = kNu * kE / (1 - kNu * kNu);
  EXPECT_NEAR(mat(D.data(), 4, 1, 1), c11, 1e-8);
  EXPECT_NEAR(mat(D.data(), 4, 2, 2), c11, 1e-8);
  EXPECT_NEAR(mat(D.data(), 4, 1, 2), c12, 1e-8);
  EXPECT_EQ(mat(D.data(), 4, 1, 3), 0.0);
  EXPECT_EQ(mat(D.data(), 4, 2, 3), 0.0);
  EXPECT_NEAR(mat(D.data(), 4, 4, 4), c.G, 1e-9);
  EXPECT_EQ(mat(D.data(), 4, 1, 4), 0.0);
  EXPECT_EQ(IPKIN.DOUT33, mat(D.data(), 4, 3, 3));
  // ELMATX writes the same block and diagonal but leaves the couplings to the caller.
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(mat(X.data(), 4, i, j), mat(D.data(), 4, i, j));
  EXPECT_EQ(mat(X.data(), 4, 4, 4), c.G);
  EXPECT_EQ(mat(X.data(), 4, 1, 4), -7.0);
}

TEST_F(EpKernelTest, ComplianceInvertsTheStiffness) {
  ElasticConstants c;
  ELCONS(kE, kNu, 0.0, 0.0, c);
  const double e[6] = {1e-3, -2e-4, 5e-4, 3e-4, -1e-4, 2e-4};
  double s[6], back[6];
  ELSTIF(c.lam2G, c.lam, c.G, e, s, 6);
  ELCOMP(c.invE, c.mnuE, c.G, s, back, 6);
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(back[k], e[k], 1e-15);
}

TEST_F(EpKernelTest, UniaxialStressAtTheYieldStressIsOnTheSurface) {
  const double sy = 250.0, alpha[4] = {};
  double s[4] = {sy, 0, 0, 0}, Dz[16];
  YieldValue y;
  // The deviator of (250, 0, 0) is (166.67, -83.33, -83.33) with squared sum 41666.7; times 1.5 /
  // sy^2 that gives 1, where f vanishes. A point on the surface still counts as fully elastic,
  // with rp = 0 and re = 1.
  YLDFUN(s, alpha, 1.5 / (sy * sy), y, Dz, 4);
  EXPECT_NEAR(y.f, 0.0, 1e-14);
  EXPECT_NEAR(y.pm, -sy / 3, 1e-4);
  EXPECT_EQ(y.rp, 0.0);
  EXPECT_EQ(y.re, 1.0);
}

TEST_F(EpKernelTest, CrossingFractionsAndTheFirstEstimate) {
  const double sy = 100.0, G = 1000.0, H = 50.0, alpha[4] = {};
  double trial[4] = {150, 0, 0, 0}, start[4] = {150, 0, 0, 0}, Dz[16];
  YieldValue y;
  YLDFUN(trial, alpha, 1.5 / (sy * sy), y, Dz, 4);
  YieldCrossing x;
  x.trial = trial, x.start = start, x.alpha = alpha, x.c = 1.5 / (sy * sy), x.sy = sy, x.H = H,
  x.G = G;
  YLDCRS(x, y, 4);  // no increment: all of it is plastic
  EXPECT_EQ(x.rp, 1.0);
  EXPECT_EQ(x.re, 0.0);
  EXPECT_NEAR(x.seq, 150.0, 1e-3);
  // (150 - 100) / (50 + 3 * 1000) = 0.0164: the excess over the yield stress divided by the
  // hardening plus three times the shear modulus.
  EXPECT_NEAR(x.dp, (x.seq - sy) / (H + 3 * G), 1e-12);
  double inside[4] = {60, 0, 0, 0};
  // y belongs to one trial stress, so it is recomputed before YLDCRS gets the new one. At 60 the
  // point lies below sy = 100, and the plastic estimate must be zero.
  YLDFUN(inside, alpha, 1.5 / (sy * sy), y, Dz, 4);
  x.trial = inside;
  YLDCRS(x, y, 4);
  EXPECT_NEAR(x.seq, 61.0, 1e-4);  // the equivalent stress plus 1
  EXPECT_EQ(x.dp, 0.0);
}

TEST_F(EpKernelTest, PlaneStressReturnKeepsTheThirdStressZeroAndIsIncompressible) {
  GETP.IGEOTP = 4;
  const double sy = 100.0, alpha[4] = {};
  double trial[4] = {180, 40, 0, 30}, dev[4], Dz[16], deps[4];
  YieldValue y;
  YLDFUN(trial, alpha, 1.5 / (sy * sy), y, Dz, 4);
  YieldCrossing x;
  x.mode = 3, x.trial = trial, x.alpha = alpha, x.sy = sy, x.G = 1000.0;
  YLDCRS(x, y, 4);
  for (int k = 0; k < 4; ++k) dev[k] = x.s[k];
  RadialReturn r;
  r.dp = r.dpPlastic = x.dp, r.seq = x.seq, r.G = 1000.0, r.sy = sy, r.s = dev, r.stress = trial,
  r.deps = deps;
  RADRET(r, 4);
  EXPECT_EQ(trial[2], 0.0);
  EXPECT_NEAR(deps[0] + deps[1] + deps[2], 0.0, 1e-18);
}

TEST_F(EpKernelTest, ConsistentTangentWithoutShearHasNoShearCoupling) {
  const double s[4] = {80, -40, -40, 0};
  // seq = sqrt(1.5 * 9600) = 120, so beta below reduces to sy / seq = 100 / 120 and the shear
  // entry to 833.3.
  const double seq = std::sqrt(1.5 * (80.0 * 80 + 1600 + 1600)), G = 1000.0, sy = 100.0;
  std::vector<double> D(16, 0.0);
  EPTANG(seq, 10.0, G, sy, 0.01, 0.3, s, D.data(), 4);
  const double beta = sy * kSqrt23F / (kSqrt23F * seq);
  EXPECT_NEAR(mat(D.data(), 4, 4, 4), G * beta, 1e-12);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(mat(D.data(), 4, i, 4), 0.0);
}

TEST_F(EpKernelTest, RotationsRoundTripAndLeaveAnIsotropicMatrixAlone) {
  // The round trip closes because ROTN and ROTE hold the same angle; with different angles a net
  // turn would remain in s.
  setRotation(IPKIN.ROTN, 0.4);
  setRotation(IPKIN.ROTE, 0.4);
  double s[4] = {100, -30, 12, 25}, acc = 0.0;
  const double s0[4] = {100, -30, 12, 25};
  ROTSTF(s, acc);
  ROTSTB(s, acc);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(s[k], s0[k], 1e-12);
  setRotation(IPKIN.ROTE, std::acos(-1.0) / 2);  // a quarter turn swaps 11 and 22
  double e[4] = {1e-3, -2e-3, 5e-4, 4e-4};
  ROTSTN(e);
  EXPECT_NEAR(e[0], -2e-3, 1e-15);
  EXPECT_NEAR(e[1], 1e-3, 1e-15);
  // The shear strain changes sign under the quarter turn. The cosine of pi / 2 is not exactly zero
  // in floating point, so these checks need a tolerance.
  EXPECT_NEAR(e[3], -4e-4, 1e-15);
  setRotation(IPKIN.ROTE, 0.7);
  ElasticConstants c;
  ELCONS(kE, kNu, 0.0, 0.0, c);
  std::vector<double> D(16), D0;
  ELMATZ(c.G, c.lam, c.lam2G, 4, D.data());
  // ROTMAT works in place, so the unrotated matrix is copied first.
  D0 = D;
  ROTMAT(D.data());
  for (int k = 0; k < 16; ++k) EXPECT_NEAR(D[k], D0[k], 1e-7 * kE);
}

}  // namespace
}  // namespace kal
