// The first manager PHSTRN on one element: the Koistinen-Marburger fraction below the start
// temperature, the sub-step temperatures of a heated step, and the resolution of
// transformations that start together or feed one another, each with its exact fractions and
// states.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fem2d/phases/first_manager.h"
#include "tests/fem2d/phases/phase_fixture.h"

namespace kal::test {
namespace {

// The relative increment of the first JMAK growth sub-step from X = 0: the rate at the start
// fraction Xs, plus Xs.
double firstGrowth(double b, double n, double dt) {
  const double Xs = double(0.001f);
  return n * std::pow(b, 1.0 / n) * (1.0 - Xs) * std::pow(-std::log(1.0 - Xs), 1.0 - 1.0 / n) * dt +
         Xs;
}

// Model 5 with a constant target t: 1 - exp(C5) = t.
std::vector<double> constantTarget(double t) {
  return {0.0, 0.0, 0.0, 0.0, std::log(1.0 - t), 0.0};
}

// Model 3 with a constant rate coefficient b and exponent n in [500, 700].
std::vector<double> constantRate(double b, double n) {
  return {b, 500.0, 100.0, 0.0, 700.0, 100.0, 0.0, 0.0, 0.0, 0.0, n};
}

TEST(FirstManager, PhaseWordZeroChangesNothing) {
  PhaseFixture f(3);
  f.pair(2, 3, 1, 5, constantTarget(0.5));
  f.F(2) = 1.0, f.R(2) = 1.0, f.moved(1) = 7.0;
  f.temperature(500.0, 0.0);
  PhaseStepArgs a = f.args(0.0, 1.0);
  a.IPHASE = 0;
  PHSTRN(a);
  EXPECT_EQ(f.F(2), 1.0);
  EXPECT_EQ(f.F(3), 0.0);
  EXPECT_EQ(f.moved(1), 7.0);
}

// Cooling from 320 to 200 through the start temperature 300 (half transformed at 250): the
// fraction follows 1 - exp(-ln 2 (Ts - T)/(Ts - T50)) at the temperature of the last
// sub-step, T_start + dT 0.95.
TEST(FirstManager, MartensiteBelowTheStartTemperatureFollowsKoistinenMarburger) {
  PhaseFixture f(3);
  f.pair(2, 3, 1, 2, {0.0, 0.0, 0.0, 300.0, 250.0});
  f.word(2, 3, 10) = 1, f.word(2, 3, 11) = 1, f.word(2, 3, 12) = 1;
  f.F(2) = 1.0, f.R(2) = 1.0;
  f.temperature(200.0, -120.0);
  PHSTRN(f.args(0.0, 1.0));
  const double T = 320.0 - 120.0 * double(0.95f);
  const double X = 1.0 - std::exp(-std::log(2.0) * (300.0 - T) / 50.0);
  EXPECT_NEAR(f.F(3), X, 1e-14);
  EXPECT_NEAR(f.F(2), 1.0 - X, 1e-14);
  EXPECT_NEAR(f.moved(1), X, 1e-14);
  EXPECT_EQ(f.S(1), 1.0);
}

// A growing equilibrium transformation (state 1) heated from 100 to 200 reaches the
// equilibrium fraction T / 1000 of its last sub-step temperature, 100 + 100 x 0.95.
TEST(FirstManager, HeatedStepEndsAtTheLastSubstepTemperature) {
  PhaseFixture f(3);
  f.pair(2, 3, 1, 8, {0.0, 0.0, 1000.0, 1.0});
  f.F(2) = 1.0, f.R(2) = 1.0, f.S(1) = 1.0;
  f.temperature(200.0, 100.0);
  PHSTRN(f.args(0.0, 1.0));
  EXPECT_NEAR(f.F(3), (100.0 + 100.0 * double(0.95f)) / 1000.0, 1e-15);
}

// Two transformations of austenite start in the same sub-step: only the first in pair order
// starts; the second starts one sub-step later, which stops the first and re-bases the
// austenite reference, so the second takes its share of the austenite left.
TEST(FirstManager, TwoStartsFromOneParentTakeTurns) {
  PhaseFixture f(4);
  f.pair(2, 3, 1, 5, constantTarget(0.3));
  f.pair(2, 4, 2, 5, constantTarget(0.4));
  f.F(2) = 1.0, f.R(2) = 1.0;
  f.temperature(500.0, 0.0);
  PHSTRN(f.args(0.0, 1.0));
  EXPECT_NEAR(f.F(3), 0.3, 1e-15);
  EXPECT_NEAR(f.F(4), 0.7 * 0.4, 1e-15);
  EXPECT_NEAR(f.F(2), 0.7 * 0.6, 1e-15);
  EXPECT_NEAR(f.R(2), 0.7, 1e-15);
  EXPECT_EQ(f.S(1), 2.0);  // stopped
  EXPECT_EQ(f.S(2), 1.0);
  EXPECT_NEAR(f.moved(1), 0.3, 1e-15);
  EXPECT_NEAR(f.moved(2), 0.28, 1e-15);
}

// Austenite (2) grows into bainite (3) and 5 into 6, both by JMAK; bainite starts into 4 in the
// first sub-step. The feeder 2 -> 3 gets its first increment, then stops; the reference of
// bainite is re-based before 3 -> 4 takes its share; 5 -> 6 feeds nothing and keeps its
// reference, its increment applied once: it ends as it would alone.
TEST(FirstManager, GrowingFeederStopsWhenItsProductStartsTransforming) {
  const double b = 4.0, n = 2.0, dt = 0.1, t2 = 0.25;
  auto model = [&](bool all) {
    PhaseFixture f(6);
    if (all) {
      f.pair(2, 3, 1, 3, constantRate(b, n));
      f.pair(3, 4, 2, 5, constantTarget(t2));
    }
    f.pair(5, 6, 3, 3, constantRate(b, n));
    f.F(2) = f.R(2) = 0.5, f.F(3) = f.R(3) = 0.2, f.F(5) = f.R(5) = 0.3;
    f.S(1) = 1.0, f.S(3) = 1.0;
    f.temperature(600.0, 0.0);
    PHSTRN(f.args(0.0, 10 * dt));
    return f;
  };
  PhaseFixture all = model(true), alone = model(false);
  const double dX1 = firstGrowth(b, n, dt);
  const double bainite = 0.2 + 0.5 * dX1;
  EXPECT_NEAR(all.F(2), 0.5 * (1.0 - dX1), 1e-15);
  EXPECT_NEAR(all.F(3), bainite * (1.0 - t2), 1e-15);
  EXPECT_NEAR(all.F(4), bainite * t2, 1e-15);
  EXPECT_EQ(all.S(1), 2.0);
  EXPECT_EQ(all.S(2), 1.0);
  EXPECT_DOUBLE_EQ(all.F(6), alone.F(6));
  EXPECT_DOUBLE_EQ(all.F(5), alone.F(5));
  EXPECT_GT(alone.F(6), 0.3 * dX1);
}

// A parent at or below 1e-11 feeds nothing, and its transformation keeps its state.
TEST(FirstManager, AnEmptyParentFeedsNothing) {
  PhaseFixture f(3);
  f.pair(2, 3, 1, 5, constantTarget(0.5));
  f.F(2) = 1.0e-12, f.R(2) = 1.0, f.F(3) = 1.0;
  f.temperature(500.0, 0.0);
  PHSTRN(f.args(0.0, 1.0));
  EXPECT_EQ(f.F(2), 1.0e-12);
  EXPECT_EQ(f.F(3), 1.0);
  EXPECT_EQ(f.S(1), 0.0);
}

}  // namespace
}  // namespace kal::test
