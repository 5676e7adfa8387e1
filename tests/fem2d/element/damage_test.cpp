// Ductile damage: criterion kernels, principal stresses, the damage drivers with their
// three storage modes and the nodal damage field.
#include <gtest/gtest.h>

#include <memory>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_table.h"
#include "fem2d/element/damage.h"
#include "fem2d/material/damage_criteria.h"
#include "tests/fem2d/material/material_fixture.h"
#include "tests/support/item_run.h"

// Checks the damage routines from the bottom up: principal and mean stresses, the criterion
// kernels on hand-computed values, then DMGACC applying them to a small mesh. The LAPACK
// eigenvalue solver declared here gives an independent reference for the principal stresses. Part
// of the input travels through the globals GETP and ADS2, so the tests set the geometry code and
// feature switches before they call a routine. A driver test runs in a fixed order: build the
// items, fill material words and stresses, call run, then read the damage records back.
extern "C" void dsyev_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda,
                       double* w, double* work, const int* lwork, int* info);

namespace kal::test {
namespace {

// ----- Principal and mean stresses -----------------------------------------------------

class PrincipalStressTest : public ::testing::Test {
 protected:
  // PRNMAX and PRNMIN receive only the stress array and take the geometry code from the global
  // GETP. Clearing it before and after keeps the IGEOTP of one test out of the next.
  void SetUp() override { GETP = {}; }
  void TearDown() override { GETP = {}; }
};

TEST_F(PrincipalStressTest, InPlaneStates) {
  // With IGEOTP 2 the third stress component is a principal value by itself and competes with the
  // in-plane pair built from components 1, 2 and 4.
  GETP.IGEOTP = 2;
  struct Case {
    double s[6];
    double smax, smin;
  };
  // In the last state the pair is -60 +- 50, that is -10 and -110, so the out-of-plane -5 becomes
  // the maximum while the minimum stays in the plane.
  const Case cases[] = {
      {{100, 0, 0, 0}, 100, 0},      {{0, 0, -50, 0}, 0, -50},
      {{100, 20, 40, 30}, 110, 10},  // in-plane pair 60 +- 50
      {{100, 20, 200, 30}, 200, 10}, {{-100, -20, -5, -30}, -5, -110},
  };
  for (const Case& c : cases) {
    // The start value -1 is none of the expected results, so a routine that left its output
    // unwritten would fail.
    double mx = -1, mn = -1;
    PRNMAX(c.s, mx);
    PRNMIN(c.s, mn);
    EXPECT_NEAR(mx, c.smax, 1e-12) << c.s[0] << " " << c.s[2];
    EXPECT_NEAR(mn, c.smin, 1e-12) << c.s[0] << " " << c.s[2];
  }
}

TEST_F(PrincipalStressTest, SixComponentsAgreeWithDenseEigenvalues) {
  GETP.IGEOTP = 3;
  // S = (s11, s22, s33, s12, s23, s13)
  const double tensors[][6] = {
      {120, -30, 45, 25, 10, -15}, {10, 20, 30, 0, 0, 0}, {-5, 7, 2, 3, -4, 6}};
  for (const auto& S : tensors) {
    // The matrix is symmetric, so row or column order gives the same array. S[3], S[4] and S[5] go
    // to positions 12, 23 and 13.
    double a[9] = {S[0], S[3], S[5], S[3], S[1], S[4], S[5], S[4], S[2]};
    // dsyev_ returns the eigenvalues in ascending order, which makes w[2] the reference for the
    // maximum and w[0] for the minimum.
    double w[3], work[64];
    const int n = 3, lwork = 64;
    int info = 0;
    dsyev_("N", "U", &n, a, &n, w, work, &lwork, &info);
    ASSERT_EQ(info, 0);
    double mx = 0, mn = 0;
    PRNMAX(S, mx);
    PRNMIN(S, mn);
    // The tolerance is relative for large eigenvalues, and the added 1 keeps it from vanishing
    // when an eigenvalue is near zero.
    EXPECT_NEAR(mx, w[2], 1e-9 * (1 + std::fabs(w[2])));
    EXPECT_NEAR(mn, w[0], 1e-9 * (1 + std::fabs(w[0])));
  }
}

TEST_F(PrincipalStressTest, ZeroHydrostaticAndComplexCases) {
  GETP.IGEOTP = 3;
  const double zero[6] = {};
  // The outputs start at 7 so that the zeros checked below must have been written by the routines.
  double mx = 7, mn = 7;
  PRNMAX(zero, mx);
  PRNMIN(zero, mn);
  EXPECT_EQ(mx, 0.0);
  EXPECT_EQ(mn, 0.0);

  // Three equal principal values are the degenerate case of a triple root; both routines must
  // return the common value itself.
  const double hydro[6] = {-40, -40, -40, 0, 0, 0};
  PRNMAX(hydro, mx);
  PRNMIN(hydro, mn);
  EXPECT_DOUBLE_EQ(mx, -40.0);
  EXPECT_DOUBLE_EQ(mn, -40.0);

  // x^3 + x = 0 has two complex roots.
  double a = 1, b = 1, c = 1;
  std::int32_t ierr = 0;
  // The arguments are the coefficients of x squared, x and 1, with a leading coefficient of 1. The
  // roots start at 1, so the zeros below show that the failure path overwrites them as well as
  // setting ierr.
  PRNCUB(0.0, 1.0, 0.0, a, b, c, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(a, 0.0);
  EXPECT_EQ(b, 0.0);
  EXPECT_EQ(c, 0.0);
  // (x - 1)(x - 2)(x - 3)
  PRNCUB(-6.0, 11.0, -6.0, a, b, c, ierr);
  // ierr still held 1 from the previous call, so success has to write 0 explicitly. The roots come
  // back in descending order: 3, 2, 1.
  EXPECT_EQ(ierr, 0);
  EXPECT_NEAR(a, 3.0, 1e-12);
  EXPECT_NEAR(b, 2.0, 1e-12);
  EXPECT_NEAR(c, 1.0, 1e-12);
}

TEST(MeanStress, UsesTheTenDigitThird) {
  // The fourth component is a shear stress; its 99 would show up at once if it entered the mean.
  const double S[4] = {3, 3, 3, 99};
  double sm = 0;
  MEANST(S, sm);
  // The comparison is exact because the constant has only ten digits: 0.3333333333 x 9 =
  // 2.9999999997. Replacing it by a true third would change the results.
  EXPECT_EQ(sm, 0.3333333333 * 9.0);
  EXPECT_NE(sm, 3.0);
  EXPECT_NEAR(sm, 2.9999999997, 1e-15);
}

// ----- Criterion kernels -----------------------------------------------------------------

// Tension state: s1 = 110, s3 = 10, sm = 0.3333333333 * 160; compression is its negative.
constexpr double kTension[6] = {100, 20, 40, 30, 0, 0};
// The principal values are -10, -40 and -110, so even the largest one is negative.
constexpr double kCompression[6] = {-100, -20, -40, -30, 0, 0};
// Rate times time step gives a strain increment of 0.1, and the rate 0.5 lies well above the limit
// 0.01. Starting from 0.1 instead of 0 lets a test tell kept damage from damage that was reset.
constexpr double kSbar = 80, kRate = 0.5, kDt = 0.2, kRlim = 0.01, kD0 = 0.1;
const double kSm = 0.3333333333 * 160.0;

using Kernel = std::function<void(const double* S, double rate, double* D)>;

// Each entry binds the effective stress, limiting rate, time step and criterion constants inside
// run, so kernels with different signatures can be called alike with just a stress, a rate and a
// damage array.
struct KernelCase {
  std::string name;
  Kernel run;
  double tension;      // D1 after the tension state
  double compression;  // D1 after the compression state
};

std::vector<KernelCase> kernelCases() {
  // The strain increment ed is 0.1; criterion 0, for example, gives 0.1 + 110 / 80 x 0.1 = 0.2375
  // under tension.
  const double ed = kRate * kDt;
  // The factor is the square root of 3 rounded to single precision. The double value would shift
  // the expected result and could break the tight tolerance.
  const double a2 = 1.7320507764816284 * (1.0 - 0.5);
  // The 120 and 100 equal the sum and the difference of the principal values 110 and 10. The 0.5
  // in a2 is the exponent passed to DMGC02 below.
  const double g2 = (2.0 / a2) * std::sinh(120.0 * a2 / (2.0 * kSbar)) + 100.0 / kSbar;
  // Codes 5 and 6 add nothing under compression, while 15 and 16 keep accumulating: 15 adds (1 -
  // 53.33 / 160) x 0.1 = 0.0667, and 16 lowers the damage by 0.0667. Criterion 3 ignores the
  // stress and adds 8 in both states. Criterion 9 replaces the value instead of adding to it,
  // giving 0.5 / 80 x 110 = 0.6875.
  return {
      {"c0", [](const double* S, double r, double* D) { DMGC00(S, kSbar, r, D, kRlim, kDt); },
       kD0 + 110.0 / 80 * ed, kD0},
      {"c1", [](const double* S, double r, double* D) { DMGC01(S, kSbar, r, D, kRlim, kDt); },
       kD0 + 110.0 * ed, kD0},
      {"c2", [](const double* S, double r, double* D) { DMGC02(S, kSbar, r, D, kRlim, kDt, 0.5); },
       kD0 + g2 * ed, kD0},
      {"c3", [](const double* S, double r, double* D) { DMGC03(S, kSbar, r, D, kRlim, kDt); },
       kD0 + 80.0 * ed, kD0 + 80.0 * ed},
      {"c4", [](const double* S, double r, double* D) { DMGC04(S, kSbar, r, D, kRlim, kDt, 1.5); },
       kD0 + std::exp(1.5 * kSm / kSbar) * ed, kD0},
      {"c5",
       [](const double* S, double r, double* D) { DMGC05(S, kSbar, r, D, kRlim, kDt, 2.0, 5); },
       kD0 + (1.0 + kSm / 160.0) * ed, kD0},
      {"c15",
       [](const double* S, double r, double* D) { DMGC05(S, kSbar, r, D, kRlim, kDt, 2.0, 15); },
       kD0 + (1.0 + kSm / 160.0) * ed, kD0 + (1.0 - kSm / 160.0) * ed},
      {"c6", [](const double* S, double r, double* D) { DMGC06(S, kSbar, r, D, kRlim, kDt, 6); },
       kD0 + kSm / kSbar * ed, kD0},
      {"c16", [](const double* S, double r, double* D) { DMGC06(S, kSbar, r, D, kRlim, kDt, 16); },
       kD0 + kSm / kSbar * ed, kD0 - kSm / kSbar * ed},
      {"c7",
       [](const double* S, double r, double* D) { DMGC07(S, kSbar, r, D, kRlim, kDt, 0.01, 0.2); },
       kD0 + (0.01 * kSm + kRate - 0.2) * ed, kD0},
      {"c8", [](const double* S, double r, double* D) { DMGC08(S, kSbar, r, D, kRlim, kDt); },
       kD0 + 2.0 * 110.0 / (3.0 * (110.0 - kSm)) * ed, kD0},
      {"c9", [](const double* S, double r, double* D) { DMGC09(S, kSbar, r, D, kRlim, kDt); },
       kRate / kSbar * 110.0, kD0},
  };
}

TEST(DamageKernels, HandValuesUnderTensionAndCompression) {
  GETP = {};
  GETP.IGEOTP = 2;
  for (const KernelCase& c : kernelCases()) {
    double D[4] = {kD0, 0, 0, 0};
    c.run(kTension, kRate, D);
    EXPECT_NEAR(D[0], c.tension, 1e-12) << c.name;
    // The damage goes back to its start value; otherwise the compression call would build on the
    // tension result.
    D[0] = kD0;
    c.run(kCompression, kRate, D);
    EXPECT_NEAR(D[0], c.compression, 1e-12) << c.name;
  }
}

TEST(DamageKernels, RateAtTheLimitAccumulatesNothing) {
  GETP = {};
  GETP.IGEOTP = 2;
  for (const KernelCase& c : kernelCases()) {
    double D[4] = {kD0, 0, 0, 0};
    // The rate equals the limit exactly, which pins the comparison as strict: accumulation begins
    // only above the limit.
    c.run(kTension, kRlim, D);
    EXPECT_EQ(D[0], kD0) << c.name;
  }
}

TEST(DamageKernels, SetNotAddedAndNeverLowered) {
  GETP = {};
  GETP.IGEOTP = 2;
  double D[4] = {0, 0, 0, 0};
  // Starting from zero the first call stores 0.6875. The same input again must leave that value,
  // where an accumulating criterion would double it.
  DMGC09(kTension, kSbar, kRate, D, kRlim, kDt);
  const double once = D[0];
  DMGC09(kTension, kSbar, kRate, D, kRlim, kDt);
  EXPECT_EQ(D[0], once);

  // Criterion 10: max(D1, s1 / sc), whatever the rate.
  D[0] = 0.1;
  // The 200 is the critical stress, so s1 / sc = 110 / 200 = 0.55. The limit of 1e9 would block
  // any criterion that tests the rate.
  DMGC10(kTension, kSbar, 200.0, D, 1e9, kDt);
  EXPECT_DOUBLE_EQ(D[0], 0.55);
  D[0] = 0.9;
  // The ratio 0.55 is below the stored 0.9, so the larger old value stays.
  DMGC10(kTension, kSbar, 200.0, D, 1e9, kDt);
  EXPECT_EQ(D[0], 0.9);
  DMGC10(kCompression, kSbar, 200.0, D, 1e9, kDt);
  EXPECT_EQ(D[0], 0.9);
}

TEST(DamageKernels, ZeroDivisorsLeaveTheDamage) {
  GETP = {};
  GETP.IGEOTP = 2;
  // One array passes through all the calls, so a NaN, an infinity or an increment from any of them
  // would still be visible in the final comparison.
  double D[4] = {kD0, 0, 0, 0};
  DMGC00(kTension, 0.0, kRate, D, kRlim, kDt);
  DMGC02(kTension, kSbar, kRate, D, kRlim, kDt, 1.0);  // n = 1
  DMGC04(kTension, 0.0, kRate, D, kRlim, kDt, 1.5);
  DMGC05(kTension, 0.0, kRate, D, kRlim, kDt, 2.0, 15);
  DMGC06(kTension, 0.0, kRate, D, kRlim, kDt, 16);
  DMGC09(kTension, 0.0, kRate, D, kRlim, kDt);
  DMGC10(kTension, kSbar, 0.0, D, kRlim, kDt);
  EXPECT_EQ(D[0], kD0);
}

class TabulatedKernels : public MaterialTest {
 protected:
  MaterialModel model;
  // The override must call the base SetUp itself, and clears GETP afterwards so that the geometry
  // code set here is the one in force.
  void SetUp() override {
    MaterialTest::SetUp();
    GETP = {};
    GETP.IGEOTP = 2;
  }
};

TEST_F(TabulatedKernels, Criterion12MovesDownTheCurveUnderCompression) {
  // The data are x, y pairs. The kernel reads the curve backwards, from damage to position: a
  // damage of 0.75 stands at x = 0.5.
  const int t = model.addTable({0.0, 1.0, 1.0, 0.5, 2.0, 0.0});  // y = 1 - x/2
  const double comp[4] = {-30, -30, -30, 0};                     // sm = -29.999999999
  const double sm = 0.3333333333 * -90.0;
  double D[4] = {0.75, 0, 0, 0};
  DMGC12(comp, D, 60.0, 1.0, kRlim, 0.5, t, model.TABDAT(), model.TABDIR());
  // Compression moves the position forward by 30 x 1 x 0.5 / 60 = 0.25, to x = 0.75, where the
  // curve gives a damage of 0.625.
  const double r = 0.5 - sm * 1.0 * 0.5 / 60.0;
  EXPECT_NEAR(D[0], 1.0 - r / 2.0, 1e-12);

  // Tension keeps the value.
  D[0] = 0.75;
  DMGC12(kTension, D, 60.0, 1.0, kRlim, 0.5, t, model.TABDAT(), model.TABDIR());
  EXPECT_EQ(D[0], 0.75);
  // Below the threshold: reset to zero even without deformation.
  D[0] = 5.0e-7;
  DMGC12(comp, D, 60.0, 0.0, kRlim, 0.5, t, model.TABDAT(), model.TABDIR());
  EXPECT_EQ(D[0], 0.0);
  // Far down the curve the damage is not negative.
  D[0] = 0.1;
  // The step of about 30 x 100 x 0.5 = 1500 lands far beyond the last point at x = 2, where
  // extending the line would give a negative damage.
  DMGC12(comp, D, 1.0, 100.0, kRlim, 0.5, t, model.TABDAT(), model.TABDIR());
  EXPECT_EQ(D[0], 0.0);
}

TEST_F(TabulatedKernels, Criterion17LimitCurveOverTheMinimumPrincipalValue) {
  const int t = model.addTable({-100.0, 50.0, 100.0, 250.0});
  // The position of the tensor in res depends on the feature switches, so they are all cleared
  // before two are set.
  ADS2 = {};
  ADS2.FEATUR(1) = 1;  // one switched slice before the tensor
  ADS2.FEATUR(3) = 2;  // not counted
  // With one slice of four words skipped, the tensor starts at res[4]. The 9s and 7s around it
  // would change the result if the offset were wrong.
  double res[12] = {9, 9, 9, 9, 100, 0, 0, 0, 7, 7, 7, 7};
  double D[4] = {0.3, 0, 0, 0};
  DMGC17(kRate, kRlim, D, res, t, model.TABDAT(), model.TABDIR(), 2, 4);
  // The minimum principal value is 0, halfway between -100 and 100, so the limit is 150 and the
  // damage 100 / 150.
  EXPECT_NEAR(D[0], 100.0 / 150.0, 1e-12);
  // At the limiting rate, or with a negative maximum, nothing changes.
  D[0] = 0.3;
  DMGC17(kRlim, kRlim, D, res, t, model.TABDAT(), model.TABDIR(), 2, 4);
  EXPECT_EQ(D[0], 0.3);
  res[4] = -100, res[5] = -50, res[6] = -20;  // maximum -20
  DMGC17(kRate, kRlim, D, res, t, model.TABDAT(), model.TABDIR(), 2, 4);
  EXPECT_EQ(D[0], 0.3);
  // A limit curve of one point leaves the damage.
  res[4] = 100, res[5] = 0, res[6] = 0;
  // The point count passed is 1 instead of 2, which leaves no interval to interpolate in.
  DMGC17(kRate, kRlim, D, res, t, model.TABDAT(), model.TABDIR(), 1, 4);
  EXPECT_EQ(D[0], 0.3);
}

TEST_F(TabulatedKernels, Criterion11CapsRadiusDensityAndDamage) {
  // P1..P9: nucleation strain, its pressure factor, P3, spread, maximum density,
  // initial radius, hardening exponent, coalescence terms.
  const int t = model.addTable({0.1, 0.0, 1.0e6, 0.1, 1.0e9, 5.0, 0.0, 1.0, 0.0});
  // The four words are total damage, void density, coalescence part and void radius.
  double D[4] = {0, 100.0, 0, 1.0e-5};
  DMGC11(kTension, D, kRlim, 1.0, 0.1, 1.0, 0.0, t, model.TABDAT(), model.TABDIR());
  // Growth: exp(...) * 5 >= 0.001, so the radius is capped at 0.001 (single).
  EXPECT_EQ(D[3], static_cast<double>(0.001f));
  // Nucleation at the peak of the distribution: A = P5 / (2.5066273 P4).
  EXPECT_LE(D[1], 1.0e9);
  EXPECT_GT(D[1], 100.0);
  EXPECT_LE(D[0], 1.0);
  EXPECT_GE(D[0], 0.0);
  // Density capped at P5.
  const int t2 = model.addTable({0.1, 0.0, 1.0e6, 0.1, 50.0, 5.0, 0.0, 1.0, 0.0});
  double E[4] = {0, 10.0, 0, 1.0e-5};
  DMGC11(kTension, E, kRlim, 1.0, 0.1, 1.0e6, 0.0, t2, model.TABDAT(), model.TABDIR());
  // The density started at 10 and would grow past 50; the cap must return P5 itself, so the
  // comparison is exact.
  EXPECT_EQ(E[1], 50.0);
  // fv = 4.188787 R^3 N (single), D1 = fv + F capped at 1, F capped at 1.
  EXPECT_LE(E[2], 1.0);
  // With the density at 50 and a radius of at most 0.001, the void fraction is only about 2e-7. A
  // damage of 1 therefore has to come from the coalescence part.
  EXPECT_EQ(E[0], 1.0);
}

TEST_F(TabulatedKernels, Criterion11GrowthWithoutNucleationOrCoalescence) {
  // No rate (no nucleation), no strain (the grown radius is P6), h = fv - 1 < 0.
  const int t = model.addTable({0.1, 0.0, 1.0e6, 0.1, 1.0e9, 2.0e-4, 0.0, 0.0, -1.0});
  double D[4] = {0, 1.0e6, 0, 1.0e-4};
  DMGC11(kTension, D, kRlim, 1.0, 0.0, 0.0, 0.0, t, model.TABDAT(), model.TABDIR());
  // The radius passes through single precision before it is stored, so the expected value takes
  // the same rounding.
  EXPECT_EQ(D[3], static_cast<double>(2.0e-4f));
  EXPECT_EQ(D[1], 1.0e6);
  EXPECT_EQ(D[2], 0.0);
  // The void fraction alone remains: 4.188787 x (2e-4)^3 x 1e6 is about 3.35e-5.
  EXPECT_NEAR(D[0], 4.188787 * 8.0e-12 * 1.0e6, 1e-6 * 3.35e-5);
  // A radius above the grown one is kept.
  double E[4] = {0, 1.0e6, 0, 3.0e-4};
  DMGC11(kTension, E, kRlim, 1.0, 0.0, 0.0, 0.0, t, model.TABDAT(), model.TABDIR());
  EXPECT_EQ(E[3], static_cast<double>(3.0e-4f));
  EXPECT_NEAR(E[0], 4.188787 * 27.0e-12 * 1.0e6, 1e-6 * 1.2e-4);
}

TEST(PointAverage, MeanOfTheElementsRows) {
  const double a[8] = {9, 9, 9, 9, 1, 2, 3, 4};
  double out = 0;
  // The arguments ask for one component, element 2 and four points, so the four leading 9s belong
  // to element 1 and must be skipped.
  IPAVRG(a, 1, 2, 4, &out);
  EXPECT_EQ(out, 2.5);
  const double b[8] = {1, 10, 2, 20, 3, 30, 4, 40};  // rows of two
  double o2[2] = {};
  IPAVRG(b, 2, 1, 4, o2);
  EXPECT_EQ(o2[0], 2.5);
  EXPECT_EQ(o2[1], 25.0);
  double keep = -1;
  // With no components requested, the output is left untouched.
  IPAVRG(a, 0, 1, 4, &keep);
  EXPECT_EQ(keep, -1.0);
}

// ----- Drivers -------------------------------------------------------------------------

// Two-element plastic object (nodes 1..6, elements (1,2,5,4) and (2,3,6,5)), a rigid
// object with one element (nodes 7..10), material 1 for all elements.
class DamageDriverTest : public MaterialTest {
 protected:
  static constexpr int kMat = 160, kObj = 80, kNc = 4;
  // Owns the storage behind ritem and iitem, so build must run before any accessor or run is used.
  std::unique_ptr<test::ItemRun> items;
  std::vector<double> ipRate, ipDmg, elmAvs;
  // Number of elements of the object meeting at each node, the divisor of the nodal average. Nodes
  // 2 and 5 have 2 because both plastic elements share them.
  std::vector<std::int32_t> nodeCount;
  int ndmg = 2;

  // nmat materials (all elements of material 1), with a row of nmat volume fractions per
  // element when there is more than one.
  void build(int dmgRow, int dmgsto, int strsto = 1, int epssto = 1, int nmat = 1) {
    // The dmg and nodDmg accessors compute their offsets from this row length, so it has to match
    // the layout built here.
    ndmg = dmgRow;
    const int numnp = 10, numel = 3, nobj = 2;
    const int ptsPer = strsto == 3 ? 4 : 1;
    // Each entry gives the total length and the row length. DAMAGE holds the three element rows
    // first and then the ten node rows.
    std::map<item::RealItem, std::pair<int, int>> reals = {
        {item::TABDAT, {8, 1}},
        {item::MATREC, {kMat * nmat, kMat}},
        {item::OBJREC, {kObj * nobj, kObj}},
        {item::NODTMP, {numnp, 1}},
        {item::ELMSTS, {kNc * numel * ptsPer, kNc}},
        {item::ELMRES, {6 * numel, 6}},
        {item::EFSTRS, {numel, 1}},
        {item::EPSRAT, {numel, 1}},
        {item::EFEPS, {4 * numel, 1}},
        {item::DAMAGE, {dmgRow * (numel + numnp), dmgRow}},
    };
    std::map<item::IntItem, std::pair<int, int>> ints = {{item::TABDIR, {4, 2}},
                                                         {item::OBJTBL, {20 * nobj, 20}},
                                                         {item::ELMCON, {4 * numel, 4}},
                                                         {item::ELMMAT, {numel, 1}}};
    if (nmat > 1) reals[item::VFRACT] = {nmat * numel, nmat};
    items = std::make_unique<test::ItemRun>(reals, ints);
    RSCE = {};
    RSCE.NUMNP() = numnp;
    RSCE.NUMEL() = numel;
    RSCE.NUMOBJ() = nobj;
    RSCE.NMSZLS() = nmat;
    GETP = {};
    GETP.IGEOTP = 2;
    ADS2.FEATUR(8) = dmgsto;
    ADS2.FEATUR(9) = epssto;
    ADS2.FEATUR(10) = strsto;
    // The user routine is a global pointer; clearing it keeps a hook set by another test from
    // being called.
    DMGUSR = nullptr;

    const int con[3][4] = {{1, 2, 5, 4}, {2, 3, 6, 5}, {7, 8, 9, 10}};
    for (int e = 1; e <= 3; ++e) {
      for (int k = 1; k <= 4; ++k) iitem(item::ELMCON)(k + 4 * (e - 1)) = con[e - 1][k - 1];
      iitem(item::ELMMAT)(e) = 1;
      ritem(item::EFSTRS)(e) = 80.0;
      ritem(item::EPSRAT)(e) = 0.5;
    }
    View<std::int32_t> OBJTBL = iitem(item::OBJTBL);
    objWord(OBJTBL, 1, kObjType) = 1, objWord(OBJTBL, 1, kObjFirstNode) = 1,
                       objWord(OBJTBL, 1, kObjLastNode) = 6, objWord(OBJTBL, 1, kObjFirstElem) = 1,
                       objWord(OBJTBL, 1, kObjLastElem) = 2;
    objWord(OBJTBL, 2, kObjType) = 0, objWord(OBJTBL, 2, kObjFirstNode) = 7,
                       objWord(OBJTBL, 2, kObjLastNode) = 10, objWord(OBJTBL, 2, kObjFirstElem) = 3,
                       objWord(OBJTBL, 2, kObjLastElem) = 3;
    ritem(item::OBJREC)(3) = 0.01;  // limiting rate of object 1
    ritem(item::OBJREC)(3 + kObj) = 0.01;
    for (int n = 1; n <= numnp; ++n) ritem(item::NODTMP)(n) = 20.0 * n;
    // Table directory with one empty table.
    iitem(item::TABDIR)(1) = 1;
    iitem(item::TABDIR)(3) = 1;

    ipRate.assign(4 * numel, 0.0);
    ipDmg.assign(static_cast<std::size_t>(4 * numel * dmgRow), 0.0);
    elmAvs.assign(kNc * numel, 0.0);
    // The counts must agree with the connectivity above, since the driver receives them ready
    // made.
    nodeCount = {1, 2, 1, 1, 2, 1, 1, 1, 1, 1};
  }
  // Writes the stress both to the item and to the element averages, so the two sources agree. The
  // offsets assume one stress record per element, so the test of storage mode 3 fills the item
  // itself.
  void setStress(int e, const double* s) {
    View<double> S = ritem(item::ELMSTS);
    for (int i = 1; i <= kNc; ++i) S(i + kNc * (e - 1)) = s[i - 1];
    for (int i = 1; i <= kNc; ++i)
      elmAvs[static_cast<std::size_t>(kNc * (e - 1) + i - 1)] = s[i - 1];
  }
  double& mat(int w, int m = 1) { return ritem(item::MATREC)(w + kMat * (m - 1)); }
  double& dmg(int e, int w = 1) { return ritem(item::DAMAGE)(w + std::int64_t(ndmg) * (e - 1)); }
  // Node rows follow the three element rows: with a row length of 1, node 2 is word 1 + (3 + 2 -
  // 1) = 5.
  double& nodDmg(int n, int w = 1) {
    return ritem(item::DAMAGE)(w + std::int64_t(ndmg) * (3 + n - 1));
  }
  // The nodal view begins after the three element rows; itemStart counts from 1, hence the - 1.
  void run(double dt) {
    DMGACC(dt, View<double>(ipRate.data(), 4, std::int64_t(ipRate.size())),
           View<double>(ipDmg.data(), ndmg, std::int64_t(ipDmg.size())),
           View<double>(items->rw.data() + itemStart(item::DAMAGE) - 1 + 3 * ndmg, ndmg, 10 * ndmg),
           View<std::int32_t>(nodeCount.data(), 1, 10),
           View<double>(elmAvs.data(), kNc, std::int64_t(elmAvs.size())), kNc);
  }
};

TEST_F(DamageDriverTest, ElementPassAdvancesDeformingObjectsOnly) {
  build(2, 1);
  mat(71) = 0.4;  // rounds to criterion 0
  setStress(1, kTension);
  setStress(2, kCompression);
  setStress(3, kTension);
  // Word 2 gets the marker 7 to show that this criterion writes only the first word of a record.
  for (int e = 1; e <= 3; ++e) dmg(e) = kD0, dmg(e, 2) = 7.0;
  run(0.2);
  EXPECT_NEAR(dmg(1), kD0 + 110.0 / 80.0 * 0.5 * 0.2, 1e-12);
  EXPECT_EQ(dmg(2), kD0);  // compression
  EXPECT_EQ(dmg(3), kD0);  // rigid object
  EXPECT_EQ(dmg(1, 2), 7.0);
}

TEST_F(DamageDriverTest, CodesWithoutACriterionLeaveTheRecords) {
  for (double code : {13.0, 14.0, 18.0, 21.0}) {
    build(2, 1);
    mat(71) = code;
    mat(72) = 2;
    mat(73) = 1;
    setStress(1, kTension);
    setStress(2, kTension);
    // Each element starts from its own value, so a reset or a mix-up between records would show.
    for (int e = 1; e <= 2; ++e) dmg(e) = 0.25 * e, dmg(e, 2) = 3.0;
    run(0.2);
    for (int e = 1; e <= 2; ++e) {
      EXPECT_EQ(dmg(e), 0.25 * e) << code;
      EXPECT_EQ(dmg(e, 2), 3.0) << code;
    }
  }
}

struct UserCall {
  int calls = 0;
  std::int32_t num = 0;
  double s1 = 0, sigma = 0, rate = 0, threshold = 0, dt = 0;
};
// The hook is a plain function pointer and cannot carry state, so the recorded arguments go into
// this global.
UserCall userCall;
void recordUserDamage(double* S, double& sigma, double& rate, double& damage, double& threshold,
                      double& dt, std::int32_t& num) {
  ++userCall.calls;
  userCall.num = num;
  userCall.s1 = S[0];
  userCall.sigma = sigma;
  userCall.rate = rate;
  userCall.threshold = threshold;
  userCall.dt = dt;
  damage += 1.0;
}

TEST_F(DamageDriverTest, NegativeCodeCallsTheUserRoutine) {
  build(2, 1);
  mat(71) = -3;
  setStress(1, kTension);
  setStress(2, kTension);
  dmg(1) = 0.5;
  // The delivered user routine 3 is empty.
  run(0.2);
  EXPECT_EQ(dmg(1), 0.5);

  userCall = {};
  DMGUSR = &recordUserDamage;
  run(0.2);
  DMGUSR = nullptr;
  EXPECT_EQ(userCall.calls, 2);  // the two elements of the plastic object
  EXPECT_EQ(userCall.num, -3);
  EXPECT_EQ(userCall.s1, 100.0);
  EXPECT_EQ(userCall.sigma, 80.0);
  EXPECT_EQ(userCall.rate, 0.5);
  EXPECT_EQ(userCall.threshold, 0.01);
  EXPECT_EQ(userCall.dt, 0.2);
  // The routine receives the damage by reference, and its added 1.0 reaches the record: 0.5 + 1.0.
  EXPECT_EQ(dmg(1), 1.5);
}

TEST_F(DamageDriverTest, CriticalStressCriterionThroughTheMaterial) {
  build(2, 1);
  mat(71) = 10;
  mat(108) = 0;
  mat(109) = 200;
  setStress(1, kTension);
  setStress(2, kTension);
  // This is above the ratio 110 / 200 = 0.55, so element 2 checks that the maximum is kept.
  dmg(2) = 0.9;
  ritem(item::EPSRAT)(1) = 0.0;  // criterion 10 does not test the rate
  run(0.2);
  EXPECT_DOUBLE_EQ(dmg(1), 110.0 / 200.0);
  EXPECT_EQ(dmg(2), 0.9);
}

// A material made of two phases (materials 2 and 3, critical stresses 200 and 500) with no
// critical stress of its own: each element takes the phases' values weighted by its own
// volume fractions; an own positive value is kept.
TEST_F(DamageDriverTest, CriticalStressOfAPhaseMixtureWeightedByTheElementsFractions) {
  build(2, 1, 1, 1, 3);
  mat(71) = 10;
  mat(94) = 2, mat(95) = 1;  // phase list: table 1
  ritem(item::TABDAT)(1) = 2, ritem(item::TABDAT)(2) = 3;
  // The second table now starts at word 3, which gives table 1 the two words 1 and 2.
  iitem(item::TABDIR)(3) = 3;
  mat(109, 2) = 200, mat(109, 3) = 500;
  View<double> VF = ritem(item::VFRACT);
  // Each element has a row of three fractions, one per material; word 1 belongs to the mixture
  // itself, and words 2 and 3 to its phases.
  VF(2) = 0.25, VF(3) = 0.75;        // element 1: 0.25 x 200 + 0.75 x 500 = 425
  VF(3 + 2) = 1.0, VF(3 + 3) = 0.0;  // element 2: the first phase alone
  setStress(1, kTension);
  setStress(2, kTension);
  run(0.2);
  EXPECT_DOUBLE_EQ(dmg(1), 110.0 / 425.0);
  EXPECT_DOUBLE_EQ(dmg(2), 110.0 / 200.0);
  mat(109) = 1000;  // the mixture's own value
  // Criterion 10 never lowers damage, so the earlier 0.259 and 0.55 would hide the new ratio 0.11
  // unless they were cleared.
  dmg(1) = dmg(2) = 0.0;
  run(0.2);
  EXPECT_DOUBLE_EQ(dmg(1), 110.0 / 1000.0);
  EXPECT_DOUBLE_EQ(dmg(2), 110.0 / 1000.0);
}

TEST_F(DamageDriverTest, PointRecordsOfStorageModeThree) {
  build(8, 3, 3);  // four records of 2 words per element
  mat(71) = 1;
  View<double> S = ritem(item::ELMSTS);
  // Point p of element 1 carries s11 = 10 p (uniaxial), element 2 the same negated.
  for (int e = 1; e <= 2; ++e)
    for (int p = 1; p <= 4; ++p) S(1 + kNc * (4 * (e - 1) + p - 1)) = (e == 1 ? 10.0 : -10.0) * p;
  run(0.2);
  // The records are addressed by point, two words each, so element 2 starts at record 5. The dmg
  // accessor steps by whole element rows of 8 words.
  View<double> D = ritem(item::DAMAGE);
  for (int p = 1; p <= 4; ++p) {
    // Criterion 1 adds s1 times the strain increment 0.1, so point p ends at the value p.
    EXPECT_NEAR(D(1 + 2 * (p - 1)), 10.0 * p * 0.5 * 0.2, 1e-12) << p;
    EXPECT_EQ(D(2 + 2 * (p - 1)), 0.0);
    EXPECT_EQ(D(1 + 2 * (4 + p - 1)), 0.0) << p;  // compression: s1 = 0 accumulates 0
  }
}

TEST_F(DamageDriverTest, PointDamageAndNodalFieldOfStorageModeTwo) {
  // Both codes accumulate alike under tension; they differ in how the nodal field treats a value
  // above the new average.
  for (int code : {6, 16}) {
    build(1, 2, 1, 2);
    mat(71) = code;
    setStress(1, kTension);
    setStress(2, kTension);
    // Point rates: element e point p at 0.1 (p + 4 (e - 1)).
    for (int e = 1; e <= 2; ++e)
      for (int p = 1; p <= 4; ++p)
        ipRate[static_cast<std::size_t>(4 * (e - 1) + p - 1)] = 0.1 * (p + 4 * (e - 1));
    // Node 1 starts above its average; node 3 below.
    nodDmg(1) = 5.0;
    // A start below zero must rise to the average under both codes.
    nodDmg(3) = -1.0;
    run(0.2);
    auto pt = [&](int e, int p) { return ipDmg[static_cast<std::size_t>(4 * (e - 1) + p - 1)]; };
    for (int e = 1; e <= 2; ++e)
      for (int p = 1; p <= 4; ++p)
        EXPECT_NEAR(pt(e, p), kSm / 80.0 * 0.1 * (p + 4 * (e - 1)) * 0.2, 1e-12);
    // This uses the element's own rate of 0.5, not the point rates.
    EXPECT_NEAR(dmg(1), kSm / 80.0 * 0.5 * 0.2, 1e-12);  // the element pass ran too
    // Corner k takes point (1, 3, 4, 2)(k); node 2 is corner 2 of element 1, corner 1 of element 2.
    EXPECT_NEAR(nodDmg(2), (pt(1, 3) + pt(2, 1)) / 2.0, 1e-15);
    EXPECT_NEAR(nodDmg(5), (pt(1, 4) + pt(2, 2)) / 2.0, 1e-15);
    EXPECT_NEAR(nodDmg(4), pt(1, 2), 1e-15);
    EXPECT_NEAR(nodDmg(6), pt(2, 4), 1e-15);
    EXPECT_NEAR(nodDmg(3), pt(2, 3), 1e-15);
    if (code == 6)
      EXPECT_EQ(nodDmg(1), 5.0);  // the maximum is kept
    else
      EXPECT_NEAR(nodDmg(1), pt(1, 1), 1e-15);  // follows the average down
    EXPECT_EQ(nodDmg(7), 0.0);                  // rigid object
  }
}

TEST_F(DamageDriverTest, StorageModeTwoTakesElementRatesWhenNoPointRates) {
  build(1, 2, 1, 0);
  mat(71) = 3;
  // The 99 stands for stale content: without stored point rates the driver must overwrite it with
  // the element rate before using it.
  std::fill(ipRate.begin(), ipRate.end(), 99.0);
  run(0.2);
  // Only the eight points of the two plastic elements are checked; criterion 3 needs no stress, so
  // none is set.
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(ipRate[static_cast<std::size_t>(i)], 0.5);
    EXPECT_NEAR(ipDmg[static_cast<std::size_t>(i)], 80.0 * 0.5 * 0.2, 1e-12);
  }
}

TEST_F(DamageDriverTest, NoDamageRecordsNoChange) {
  build(2, 1);
  mat(71) = 3;
  dmg(1) = 0.1;
  // A row length of 0 means that there are no damage records. Otherwise criterion 3 would add 80 x
  // 0.5 x 0.2 = 8 to the stored 0.1.
  rowLength(item::DAMAGE) = 0;
  run(0.2);
  rowLength(item::DAMAGE) = 2;
  EXPECT_EQ(dmg(1), 0.1);
}

}  // namespace
}  // namespace kal::test
