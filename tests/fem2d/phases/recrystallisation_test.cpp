// The recrystallisation state model on one element against its laws: grain growth
// d^n - d0^n = k t exp(-Q / R T) exact and the same in any number of steps, static
// recrystallisation following its Avrami law, dynamic recrystallisation from the critical
// strain on, metadynamic recrystallisation with its size capped at d0 unless "PCG.DAT"
// exists, and the strain-rate threshold between deforming and static updates.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "fem2d/phases/microstructure.h"
#include "fem2d/phases/recrystallisation.h"
#include "tests/fem2d/phases/grain_fixture.h"
#include "tests/support/listing.h"
#include "tests/support/scratch.h"

namespace kal::test {
namespace {

constexpr int kColumns[9] = {5, 7, 8, 7, 8, 7, 10, 7, 4};
constexpr double kT = 1000.0;
const double kTa = kT + 273.1400146484375, kR = 8.314000129699707;

// Material 1 of model 1 with the nine coefficient sets, one row each (key 0); all other
// words 0 (recrystallisation threshold 0 degrees).
struct RxModel : GrainModel {
  std::array<int, 9> types{};
  std::array<std::vector<double>, 9> C;
  RxModel() : GrainModel(1, 1) {
    word(1, kGrainModel) = 1;
    grnRow = 16;
    rows();
    T.assign(T.size(), kT);
    state(2) = state(3) = 20.0;  // d, d0
  }
  void coefficients() {
    std::vector<double> t;
    for (int k = 1; k <= 9; ++k) {
      word(1, kSetTypeWord + 2 * (k - 1)) = types[k - 1];
      word(1, kSetRowsWord + 2 * (k - 1)) = 1;
      std::vector<double> row = C[k - 1];
      row.resize(static_cast<std::size_t>(kColumns[k - 1] - 1), 0.0);
      t.push_back(0.0);
      t.insert(t.end(), row.begin(), row.end());
    }
    tables.clear();
    word(1, kSetTable) = addTable(t);
  }
  // One update of `dt` at the strain rate `r`.
  void update(double dt, double r) {
    rate[0] = r;
    GRNUPD(args(dt));
  }
  int code() { return static_cast<int>(state(10)); }
};

class RecrystallisationTest : public ListingTest {};

TEST_F(RecrystallisationTest, GrainGrowthIsExactInAnyNumberOfSteps) {
  const double n = 3.0, k = 2.0e4, Q = 8.0e4, t = 12.0;
  const double law = k * t * std::exp(-Q / (kR * kTa));
  for (int steps : {1, 7, 40}) {
    SCOPED_TRACE(steps);
    RxModel g;
    g.types[8] = 1;
    g.C[8] = {n, k, Q};
    g.coefficients();
    for (int s = 0; s < steps; ++s) g.update(t / steps, 0.0);
    // An untouched element (X = 0) grows its deformed size with its mean size.
    EXPECT_EQ(g.code(), 4);
    EXPECT_NEAR(std::pow(g.state(2), n) - std::pow(20.0, n), law, 1e-10 * law);
    EXPECT_EQ(g.state(3), g.state(2));
  }
  // n = 2, k = 1, Q = 0, d = 10, dt = 1: sqrt(101). A recrystallised element (X = 1) grows
  // its mean size only.
  RxModel g;
  g.types[8] = 1;
  g.C[8] = {2.0, 1.0, 0.0};
  g.coefficients();
  g.state(1) = 1.0, g.state(2) = 10.0;
  g.update(1.0, 0.0);
  EXPECT_DOUBLE_EQ(g.state(2), std::sqrt(101.0));
  EXPECT_EQ(g.state(3), 20.0);
}

// After a deformation below the critical strain the element recrystallises statically:
// X = 1 - exp(-k (t / t0.5)^n) with t0.5 = 1.5 (all exponents 0), to first order in the step
// (the rate of the law at the middle of each step); the size d = d0 + (ds - d0) X with the
// constant static size 5; above 0.95 X becomes 1.
TEST_F(RecrystallisationTest, StaticRecrystallisationFollowsItsAvramiLaw) {
  const double k = std::log(2.0), n = 2.0;
  double largest[2] = {0.0, 0.0};
  for (int h = 0; h < 2; ++h) {
    SCOPED_TRACE(h);
    RxModel g;
    g.types = {0, 1, 1, 0, 0, 0, 0, 0, 0};
    g.C[1] = {0.0, 0.0, 0.0, 0.0, 0.5, 0.8};  // peak strain 0.5, critical ratio 0.8
    g.C[2] = {1.5, 0.0, 0.0, 0.0, 0.0, k, n};
    g.C[3] = {5.0};
    g.coefficients();
    g.update(0.1, 1.0);
    g.update(0.1, 1.0);
    EXPECT_EQ(g.state(11), 1.0);
    EXPECT_NEAR(g.state(12), 0.2, 1e-15);
    EXPECT_EQ(g.state(1), 0.0);
    const double dt = h == 0 ? 0.01 : 0.005;
    double t = 0.0;
    while (g.state(1) < 1.0 && t < 10.0) {
      g.update(dt, 0.0);
      t += dt;
      EXPECT_EQ(g.code(), 1);
      const double X = g.state(1);
      if (X < 1.0)
        largest[h] =
            std::max(largest[h], std::fabs(X - (1.0 - std::exp(-k * std::pow(t / 1.5, n)))));
      EXPECT_NEAR(g.state(2), 20.0 - 15.0 * X, 1e-12);
      EXPECT_EQ(g.state(6), X);
    }
    // 0.95 is reached near t = 1.5 sqrt(log2(20)) = 3.11.
    EXPECT_NEAR(t, 1.5 * std::sqrt(std::log2(20.0)), 0.02);
    EXPECT_EQ(g.state(1), 1.0);
    EXPECT_NEAR(g.state(9), 5.0, 1e-12);
  }
  EXPECT_LT(largest[0], 3e-3);
  EXPECT_LT(largest[1], 0.6 * largest[0]);
  std::printf(
      "static recrystallisation: largest difference from the Avrami law %.2e (step 0.01), "
      "%.2e (0.005)\n",
      largest[0], largest[1]);
}

// Deforming at a strain rate of 1: nothing while the strain is not above the critical strain
// 0.8 x 0.5; from there X follows 1 - exp(-k ((e - 0.4) / 0.2)^2).
TEST_F(RecrystallisationTest, DynamicRecrystallisationStartsAtTheCriticalStrain) {
  RxModel g;
  g.types = {0, 1, 0, 0, 0, 0, 1, 0, 0};
  g.C[1] = {0.0, 0.0, 0.0, 0.0, 0.5, 0.8};
  const double k = std::log(2.0);
  g.C[6] = {0.2, 0.0, 0.0, 0.0, 0.0, 0.0, k, 2.0, 0.8};
  g.C[7] = {5.0};
  g.coefficients();
  bool started = false;
  for (int s = 1; s <= 12; ++s) {
    g.update(0.05, 1.0);
    const double e = g.state(12), X = g.state(1);
    EXPECT_EQ(g.state(16), 0.5);
    if (e <= 0.4) {
      EXPECT_EQ(g.code(), 0) << e;
      EXPECT_EQ(X, 0.0) << e;
      continue;
    }
    EXPECT_EQ(g.code(), 3) << e;
    const double law = 1.0 - std::exp(-k * std::pow((e - 0.4) / 0.2, 2.0));
    if (law < 0.95) {
      EXPECT_NEAR(X, law, 1e-12) << e;
    }
    EXPECT_EQ(g.state(4), X);
    EXPECT_EQ(g.state(7), 5.0);
    started = true;
  }
  EXPECT_TRUE(started);
}

// After a deformation above the critical strain at a strain rate above the transition rate,
// the element recrystallises metadynamically; the size of set 6 (30) is capped at d0 (20)
// unless "PCG.DAT" exists, which the listing reports at every update.
TEST_F(RecrystallisationTest, MetadynamicSizeIsCappedUnlessTheFileExists) {
  for (bool file : {false, true}) {
    SCOPED_TRACE(file);
    ScratchDir dir;
    if (file) dir.write("PCG.DAT", "\n");
    listing.clear();
    RxModel g;
    g.types = {1, 1, 0, 0, 1, 0, 0, 0, 0};
    g.C[0] = {1.0e-3};  // transition rate 0.001
    g.C[1] = {0.0, 0.0, 0.0, 0.0, 0.5, 0.8};
    g.C[4] = {1.0, 0.0, 0.0, 0.0, 0.0, std::log(2.0), 1.0};
    g.C[5] = {30.0};
    g.coefficients();
    for (int s = 0; s < 5; ++s) g.update(0.1, 1.0);
    EXPECT_NEAR(g.state(12), 0.5, 1e-12);
    g.update(0.5, 0.0);
    EXPECT_EQ(g.code(), 2);
    const double X = g.state(1);
    // One step of the rate at the middle of the step: k (1 - 0) 1 r with r = 0.5 / 1.
    EXPECT_NEAR(X, std::log(2.0) * 0.5, 1e-12);
    EXPECT_EQ(g.state(5), X);
    EXPECT_EQ(g.state(8), file ? 30.0 : 20.0);
    EXPECT_NEAR(g.state(2), file ? 20.0 + 10.0 * X : 20.0, 1e-12);
    EXPECT_EQ(listing.find(" PCG.DAT detected") != std::string::npos, file) << listing;
  }
}

// A strain rate of 0.005 is static under the default threshold 0.01; with an object limit
// of 0.008 the threshold is 0.004 and the element deforms.
TEST_F(RecrystallisationTest, ThresholdBetweenDeformingAndStaticUpdates) {
  for (double limit : {0.0, 0.008}) {
    SCOPED_TRACE(limit);
    RxModel g;
    g.coefficients();
    g.objrec[2] = limit;
    g.update(0.1, 0.005);
    EXPECT_EQ(g.state(11), limit > 0.0 ? 1.0 : 0.0);
    EXPECT_NEAR(g.state(12), limit > 0.0 ? 0.0005 : 0.0, 1e-18);
  }
}

}  // namespace
}  // namespace kal::test
