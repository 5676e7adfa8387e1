// The rate-independent return against closed forms of uniaxial tension, kinematic
// hardening and a finite-difference tangent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ep_point.h"
#include "fem2d/common/blocks.h"
#include "fem2d/element/plastic_stiffness.h"

namespace kal::test {
namespace {

const Return hill = [](EpPoint& a) { EPRETH(a); };

class EpHillTest : public EpPointTest {
 protected:
  void SetUp() override {
    EpPointTest::SetUp();
    model.addTable({0.0});
  }
};

TEST_F(EpHillTest, UniaxialTensionFollowsLinearHardeningAndUnloadsWithSlopeE) {
  PointState s;
  const int steps = 40;
  const double emax = 0.01;
  double e = 0.0;
  for (int i = 1; i <= steps; ++i) {
    uniaxial(hill, s, emax / steps);
    e += emax / steps;
    const double sig = linearHardeningStress(e);
    ASSERT_NEAR(s.stress[0], sig, 1e-9 * sig) << "step " << i;
    EXPECT_NEAR(s.eps, std::max(0.0, e - sig / kE), 1e-12) << "step " << i;
  }
  for (int k = 0; k < 6; ++k) EXPECT_EQ(s.alpha[k], 0.0);
  const double before = s.stress[0], p = s.eps;
  uniaxial(hill, s, -0.0005);
  EXPECT_NEAR((s.stress[0] - before) / -0.0005, kE, 1e-6 * kE);
  EXPECT_EQ(s.eps, p);
}

// Linear kinematic hardening (C = 0, Beta = 1): the back stress grows as H p, the stress
// curve is the isotropic one, and reversed loading yields at the back stress minus s0.
TEST_F(EpHillTest, LinearKinematicHardeningShiftsTheSurface) {
  MATCUR.EPMODL = 1;
  PointState s;
  for (int i = 0; i < 20; ++i) uniaxial(hill, s, 0.0005);
  const double sig = linearHardeningStress(0.01);
  EXPECT_NEAR(s.stress[0], sig, 1e-9 * sig);
  // The back stress is a full stress vector; its uniaxial deviatoric part a = a11 - a22
  // carries the hardening.
  const double a = s.alpha[0] - s.alpha[1];
  EXPECT_NEAR(a, kH * s.eps, 1e-9 * sig);
  const double reverse = a - kS0;
  // Unload in small steps; the first plastic step starts at the reversed yield stress.
  double last = s.stress[0];
  for (int i = 0; i < 400; ++i) {
    const double p = s.eps;
    uniaxial(hill, s, -1e-5);
    if (s.eps > p) {
      EXPECT_GE(last, reverse - 1e-9);
      EXPECT_LE(s.stress[0], reverse + 1e-9);
      EXPECT_GT(reverse, -kS0);  // Bauschinger: yields in compression below s0
      return;
    }
    last = s.stress[0];
  }
  FAIL() << "no reversed yield";
}

// Armstrong-Frederick hardening: the back stress follows (C/gamma)(1 - exp(-gamma p)),
// the stress stays at the flow stress, and reversal yields at 2a - s0. The update is first
// order in the step, so halving the step halves the error.
TEST_F(EpHillTest, ArmstrongFrederickBackStressAndBauschingerEffect) {
  MATCUR.EPMODL = 1;
  EPRUN.CKIN = 20000.0;
  EPRUN.GKIN = 100.0;
  auto closed = [](double p) { return 200.0 * (1.0 - std::exp(-100.0 * p)); };
  auto run = [&](int steps, PointState& s) {
    for (int i = 0; i < steps; ++i) uniaxial(hill, s, 0.02 / steps);
    return std::fabs(s.alpha[0] - s.alpha[1] - closed(s.eps)) / closed(s.eps);
  };
  PointState coarse, fine;
  const double e1 = run(200, coarse), e2 = run(400, fine);
  EXPECT_LT(e2, 5e-3);
  EXPECT_GT(e1 / e2, 1.6);  // first order in the step
  EXPECT_LT(e1 / e2, 2.4);
  EXPECT_NEAR(fine.stress[0], kS0, 1e-2 * kS0);
  EXPECT_EQ(EPRUN.NOCONV, 0);
  // Reversal yields where the relative stress reaches the shrunken surface: at a - sy with
  // sy = s0 - (C/gamma)(1 - exp(-gamma p)), about 2a - s0.
  const double a = fine.alpha[0] - fine.alpha[1];
  const double reverse = a - (kS0 - closed(fine.eps));
  EXPECT_NEAR(reverse, 2.0 * a - kS0, 1e-2 * kS0);
  for (int i = 0; i < 2000; ++i) {
    const double p = fine.eps, last = fine.stress[0];
    uniaxial(hill, fine, -2e-6);
    if (fine.eps > p) {
      EXPECT_GE(last, reverse - 1e-6 * kS0);
      EXPECT_LE(fine.stress[0], reverse + 1e-6 * kS0);
      EXPECT_LT(std::fabs(reverse), kS0);  // the reversed yield stress is lower
      return;
    }
  }
  FAIL() << "no reversed yield";
}

// Heating into a softer state scales the back stress by the ratio of the flow stresses;
// cooling leaves it alone.
TEST_F(EpHillTest, HeatingIntoASofterStateScalesTheBackStress) {
  MATCUR.EPMODL = 1;
  const int t = model.addTable({0.0, 250.0, 1000.0, 150.0});  // yield stress over T
  model.addTable({0.0});
  model.coef(m, 1) = 1, model.coef(m, 7) = t;
  const double a0[4] = {10, -5, -5, 2}, zero[4] = {};
  PointState s;
  for (int k = 0; k < 4; ++k) s.alpha[k] = a0[k];
  T0 = 20.0, T1 = 520.0;
  call(hill, s, zero);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(s.alpha[k], a0[k] * 198.0 / 248.0, 1e-12) << k;
  PointState c;
  for (int k = 0; k < 4; ++k) c.alpha[k] = a0[k];
  T0 = 520.0, T1 = 20.0;
  call(hill, c, zero);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(c.alpha[k], a0[k]) << k;
}

struct TangentCase {
  const char* name;
  int geo, nc, epmodl, aniso;
  double C, gamma;
  double p0, tol;  // start plastic strain; tolerance relative to the largest entry
};

class EpHillTangentTest : public EpHillTest, public ::testing::WithParamInterface<TangentCase> {};

// The consistent tangent equals a central difference of the return (normal block and
// shear diagonal, the entries the return keeps).
TEST_P(EpHillTangentTest, TangentIsTheDerivativeOfTheReturn) {
  const TangentCase& c = GetParam();
  GETP.IGEOTP = c.geo;
  MATCUR.EPMODL = c.epmodl;
  EPRUN.CKIN = c.C, EPRUN.GKIN = c.gamma;
  if (c.aniso) {
    ANISO.IANISO = 1;
    ANISO.ANICOF = {{0.7, 0.35, 0.65, 2.6, 3.4, 4.1}};
  }
  const int n = c.nc;
  PointState s;
  s.eps = c.p0;
  const double start[6] = {150, -40, 30, 60, -25, 35}, alpha[6] = {20, -5, 0, 8, 3, -4};
  for (int k = 0; k < n; ++k) s.stress[k] = start[k], s.alpha[k] = c.epmodl ? alpha[k] : 0.0;
  if (c.geo == 4) s.stress[2] = s.alpha[2] = 0.0;
  const double de[6] = {2e-3, -6e-4, -3e-4, 1.2e-3, 5e-4, -7e-4};
  PointState t = s;
  const PointOut o = call(hill, t, de, n);
  ASSERT_EQ(o.converged, 1);
  ASSERT_GT(t.eps, s.eps);
  double dmax = 0.0;
  for (int k = 0; k < n * n; ++k) dmax = std::max(dmax, std::fabs(o.D[k]));
  const double h = 1e-7;
  for (int j = 1; j <= n; ++j) {
    double dp[6], dm[6];
    for (int k = 0; k < n; ++k) dp[k] = dm[k] = de[k];
    dp[j - 1] += h, dm[j - 1] -= h;
    PointState sp = s, sm = s;
    call(hill, sp, dp, n);
    call(hill, sm, dm, n);
    for (int i = 1; i <= n; ++i) {
      if ((i > 3 || j > 3) && i != j) continue;
      if (c.geo == 4 && (i == 3 || j == 3)) continue;
      const double fd = (sp.stress[i - 1] - sm.stress[i - 1]) / (2 * h);
      EXPECT_NEAR(mat(const_cast<double*>(o.D), n, i, j), fd, c.tol * dmax)
          << c.name << " (" << i << "," << j << ")";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EpHillTangentTest,
    ::testing::Values(TangentCase{"isotropic", 1, 4, 0, 0, 0, 0, 0.01, 1e-6},
                      TangentCase{"hill", 1, 4, 0, 1, 0, 0, 0.01, 1e-6},
                      TangentCase{"six", 3, 6, 0, 1, 0, 0, 0.01, 1e-6},
                      TangentCase{"planeStress", 4, 4, 0, 0, 0, 0, 0.01, 1e-6},
                      // The back stress follows the Newton increments rather than a
                      // residual of its own, so the kinematic tangent is close, not exact.
                      TangentCase{"linearKinematic", 1, 4, 1, 0, 0, 0, 0.01, 2e-3}),
    [](const auto& info) { return std::string(info.param.name); });

// Under proportional loading the return is exact at any step size.
TEST_F(EpHillTest, ProportionalLoadingOneStepEqualsManySteps) {
  const double dir[4] = {1.0, -0.5, -0.5, 0.6}, total = 0.012;
  PointState one, many;
  double de[4];
  for (int k = 0; k < 4; ++k) de[k] = dir[k] * total;
  call(hill, one, de);
  for (int k = 0; k < 4; ++k) de[k] = dir[k] * total / 100;
  for (int i = 0; i < 100; ++i) call(hill, many, de);
  for (int k = 0; k < 4; ++k)
    EXPECT_NEAR(one.stress[k], many.stress[k], 1e-10 * std::fabs(one.stress[0])) << k;
  EXPECT_NEAR(one.eps, many.eps, 1e-10 * one.eps);
  EXPECT_GT(one.eps, 0.0);
}

TEST_F(EpHillTest, PlaneStressTangentHasUnitThirdEntryOnlyWhenPlastic) {
  GETP.IGEOTP = 4;
  PointState s;
  const double small[4] = {1e-4, 0, 0, 0}, large[4] = {5e-3, 0, 0, 0};
  PointState e = s;
  PointOut o = call(hill, e, small);
  EXPECT_NEAR(mat(o.D, 4, 3, 3), kE / (1 - kNu * kNu), 1e-6);
  EXPECT_EQ(IPKIN.DOUT33, mat(o.D, 4, 3, 3));
  o = call(hill, s, large);
  EXPECT_EQ(mat(o.D, 4, 3, 3), 1.0);
  EXPECT_EQ(s.stress[2], 0.0);
  EXPECT_NEAR(o.dplas[0] + o.dplas[1] + o.dplas[2], 0.0, 1e-18);
}

// Four-component points are integrated in the unrotated frame of the step: the start
// stress is rotated back by ROTN, the result forward by ROTE.
TEST_F(EpHillTest, RotatedPointEqualsTheUnrotatedReturnRotated) {
  const double a = 0.3, c = std::cos(a), sn = std::sin(a);
  auto rotate = [&](double* t, double sgn) {  // R t R^T with R the rotation by sgn * a
    const double s1 = sgn * sn, x = t[0], y = t[1], z = t[3];
    t[0] = c * c * x - 2 * c * s1 * z + s1 * s1 * y;
    t[1] = s1 * s1 * x + 2 * c * s1 * z + c * c * y;
    t[3] = c * s1 * x + (c * c - s1 * s1) * z - c * s1 * y;
  };
  PointState plain;
  const double start[4] = {120, -30, 10, 40}, de[4] = {3e-3, -1e-3, -1e-3, 2e-3};
  for (int k = 0; k < 4; ++k) plain.stress[k] = start[k];
  rotate(plain.stress, -1.0);  // the start stress in the unrotated frame
  call(hill, plain, de);
  rotate(plain.stress, 1.0);
  for (Words<double, 4>* R : {&IPKIN.ROTN, &IPKIN.ROTE})
    (*R)(1) = c, (*R)(2) = c, (*R)(3) = -sn, (*R)(4) = sn;
  PointState turned;
  for (int k = 0; k < 4; ++k) turned.stress[k] = start[k];
  call(hill, turned, de);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(turned.stress[k], plain.stress[k], 1e-9 * 120) << k;
  EXPECT_NEAR(turned.eps, plain.eps, 1e-15);
  EXPECT_GT(turned.eps, 0.0);
}

// With a creep code (reached through the anisotropy word) the return keeps its stress and
// reports the creep strain of the trial state: dt A q^n along the trial deviator.
TEST_F(EpHillTest, CreepCodeReportsTheCreepOfTheTrialWithoutChangingTheStress) {
  ANISO.IANISO = 1;
  ANISO.ANICOF = {{0.5, 0.5, 0.5, 3.0, 3.0, 3.0}};
  const double de[4] = {3e-4, -1.5e-4, -1.5e-4, 0.0};
  PointState plain, creeping;
  call(hill, plain, de);
  CRPDAT.CRPMDL = 4;
  CRPDAT.CRPCOF(1) = 1e-12, CRPDAT.CRPCOF(2) = 3.0, CRPDAT.CRPCOF(3) = 0.0;
  SSTU.DTSTEP(1) = 0.01;
  const PointOut o = call(hill, creeping, de);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(creeping.stress[k], plain.stress[k]);
  EXPECT_EQ(creeping.eps, plain.eps);
  const double q = plain.stress[0] - plain.stress[1];  // trial equivalent stress (elastic)
  const double g3dtA = 3.0 * kE / (2.0 * (1.0 + kNu)) * 0.01 * 1e-12;
  double qn = q;
  for (int i = 0; i < 20; ++i) qn = q - g3dtA * std::pow(qn, 3.0);
  const double dEc = 0.01 * 1e-12 * std::pow(qn, 3.0);
  EXPECT_NEAR(creeping.creep[0], dEc, 1e-6 * dEc);  // q solves q = qtr - 3G dt A q^3
  EXPECT_NEAR(o.o2[1], -0.5 * dEc, 1e-6 * dEc);
}

// A correction that does not converge keeps the start plastic strain, reports a failure
// to the caller and counts a message.
TEST_F(EpHillTest, ReturnThatDoesNotConvergeIsReportedAsAFailure) {
  model.coef(m, 5) = -3.0e6;  // softening far beyond the elastic stiffness
  PointState s;
  const double de[4] = {4e-3, -2e-3, -2e-3, 0};
  const PointOut o = call(hill, s, de);
  EXPECT_EQ(o.converged, 0);
  EXPECT_EQ(s.eps, 0.0);
  EXPECT_EQ(EPRUN.NOCONV, 1);
  EXPECT_NE(listing.find("did not converge"), std::string::npos);
}

// A rate-dependent flow stress (rate flag RATSET 1) is taken at the element's mean effective
// strain rate: with "KAL_EFRATEON.DAT" the element routine publishes the mean of the
// element's rate pair and hands it to the point, and the return yields at K r^m + Y of that
// rate (not at rate 0).
TEST_F(EpHillTest, RateDependentYieldAtTheElementMeanStrainRate) {
  const double K = 100.0, mexp = 0.1, Y = 150.0;
  model.word(m, 12) = 1;
  model.coef(m, 1) = K, model.coef(m, 2) = 0.0, model.coef(m, 3) = mexp, model.coef(m, 4) = Y;
  DRVSW.ICNVR2 = 1;
  RSCE = {};
  RSCE.NUMEL() = 1;
  LPSW = {};
  LPSW.EFRATE_ON = 1;
  std::vector<double> pair = {20.0, 40.0};  // this step's and the last step's rate
  publishRatePair(View<double>(pair.data(), 1, 2), 1);
  EXPECT_EQ(PLADRV.EFRMEA, 30.0);
  elementRate = PLADRV.EFRMEA;
  PointState s;
  s.eps = 0.01;  // already plastic
  const double de[4] = {4e-3, -2e-3, -2e-3, 0};
  call(hill, s, de);
  const double* x = s.stress;
  const double q = std::sqrt(0.5 * ((x[0] - x[1]) * (x[0] - x[1]) + (x[1] - x[2]) * (x[1] - x[2]) +
                                    (x[0] - x[2]) * (x[0] - x[2])));
  EXPECT_NEAR(q, K * std::pow(30.0, mexp) + Y, 1e-6 * q);
  // Without the switch file the mean is 0.
  LPSW.EFRATE_ON = 0;
  publishRatePair(View<double>(pair.data(), 1, 2), 1);
  EXPECT_EQ(PLADRV.EFRMEA, 0.0);
  PLADRV = {};
  LPSW = {};
  RSCE = {};
}

}  // namespace
}  // namespace kal::test
