// The second manager TRNNA on one element against closed forms: isothermal JMAK, additivity
// under a stepwise temperature history, the Koistinen-Marburger law on cooling, the sub-step
// counts, and the two warnings with their exact listing lines.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fem2d/phases/second_manager.h"
#include "tests/fem2d/phases/phase_fixture.h"
#include "tests/support/listing.h"

namespace kal::test {
namespace {

// Austenite (2) into pearlite (3) by the analytic rate in [500, 700]: b = C1 ((T - 500)/100)^C4,
// n = C11.
std::vector<double> analyticRate(double C1, double C4, double n) {
  return {C1, 500.0, 100.0, C4, 700.0, 100.0, 0.0, 0.0, 0.0, 0.0, n};
}

// Isothermal steps of any length from t = 0: the product fraction is 1 - exp(-b t^n) after
// every step, for the analytic rate (equal sub-steps) and for the TTT model (sub-steps equal in
// the logarithm of time; the tabulated log10 time 1.0 is the time to half transformation).
TEST(SecondManager, IsothermalJmakFollowsTheClosedForm) {
  struct Case {
    const char* name;
    int model;
    double b, n;
    std::vector<double> steps;
  };
  const double half = std::log(2.0) / 100.0;  // TTT: b = ln 2 / 10^n with n = 2
  const Case cases[] = {
      {"analytic rate", 3, 1.7, 2.5, {0.1, 0.25, 0.05, 0.6, 0.3}},
      {"TTT", 1, half, 2.0, {2.0, 8.0, 0.5, 4.5, 10.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PhaseFixture f(3);
    if (c.model == 3) {
      f.pair(2, 3, 1, 3, analyticRate(c.b, 0.0, c.n));
    } else {
      f.pair(2, 3, 1, 1, {0.0, 0.0, 400.0, 500.0, 700.0, 1.0, 1.0, 1.0, 0.0, 0.0});
      f.word(2, 3, 9) = 1, f.word(2, 3, 10) = 1, f.word(2, 3, 11) = 1, f.word(2, 3, 12) = 3;
      f.word(2, 3, 13) = c.n;
    }
    f.F(2) = 1.0;
    f.temperature(600.0, 0.0);
    double t = 0.0;
    for (double dt : c.steps) {
      TRNNA(f.args(t, dt));
      t += dt;
      EXPECT_NEAR(f.F(3), 1.0 - std::exp(-c.b * std::pow(t, c.n)), 1e-6) << "t = " << t;
      EXPECT_NEAR(f.F(2) + f.F(3), 1.0, 1e-15);
    }
  }
}

// The time to half transformation of the TTT model from the start of the run.
TEST(SecondManager, TttModelIsHalfTransformedAtTheTabulatedTime) {
  PhaseFixture f(3);
  f.pair(2, 3, 1, 1, {0.0, 0.0, 400.0, 500.0, 700.0, 1.0, 1.0, 1.0, 0.0, 0.0});
  f.word(2, 3, 9) = 1, f.word(2, 3, 10) = 1, f.word(2, 3, 11) = 1, f.word(2, 3, 12) = 3;
  f.word(2, 3, 13) = 3.0;
  f.F(2) = 1.0;
  f.temperature(550.0, 0.0);
  TRNNA(f.args(0.0, 10.0));
  EXPECT_NEAR(f.F(3), 0.5, 1e-6);
}

// Isothermal holds at three temperatures in turn: the fractions add up as the additivity rule
// says, X = 1 - exp(-(sum b_i^(1/n) dt_i)^n).
TEST(SecondManager, AdditivityUnderAStepwiseTemperatureHistory) {
  const double C1 = 3.0, n = 2.0;
  struct Hold {
    double T, dt;
  };
  const Hold holds[] = {{620.0, 0.2}, {560.0, 0.35}, {690.0, 0.1}, {600.0, 0.4}};
  PhaseFixture f(3);
  f.pair(2, 3, 1, 3, analyticRate(C1, 1.0, n));
  f.F(2) = 1.0;
  double t = 0.0, sum = 0.0;
  for (const Hold& h : holds) {
    f.temperature(h.T, 0.0);
    TRNNA(f.args(t, h.dt));
    t += h.dt;
    sum += std::pow(C1 * (h.T - 500.0) / 100.0, 1.0 / n) * h.dt;
    EXPECT_NEAR(f.F(3), 1.0 - std::exp(-std::pow(sum, n)), 1e-6) << "T = " << h.T;
  }
}

// Cooling steps below the start temperature: the martensite fraction is the
// Koistinen-Marburger fraction at the end temperature of the step.
TEST(SecondManager, MartensiteFractionBelowTheStartTemperature) {
  const double Ms = 300.0, a = 0.011;
  PhaseFixture f(3);
  f.pair(2, 3, 1, 5, {a, 0.0, 0.0, 0.0, -a * Ms, 0.0});
  f.F(2) = 1.0;
  double t = 0.0;
  for (double T = 350.0; T >= 50.0; T -= 50.0) {
    f.temperature(T, -50.0);
    TRNNA(f.args(t, 1.0));
    t += 1.0;
    const double X = T < Ms ? 1.0 - std::exp(-a * (Ms - T)) : 0.0;
    EXPECT_NEAR(f.F(3), X, 1e-14) << "T = " << T;
  }
}

TEST(SecondManager, SubstepCounts) {
  struct Case {
    double dT, dt;
    int latent, J;
  };
  const Case cases[] = {{0.03, 1.0, 0, 2}, {-0.3, 1.0, 0, 4},  {7.0, 0.05, 0, 10},
                        {2.0, 0.05, 0, 8}, {-2.0, 0.2, 0, 10}, {7.0, 1.0, 1, 1}};
  for (const Case& c : cases)
    EXPECT_EQ(substepCount(c.dT, c.dt, c.latent), c.J) << c.dT << " " << c.dt;
}

using SecondManagerListing = ListingTest;

// Phase 2 moves into 3 and, later in pair order, 3 moves back into 2 (equilibrium fractions
// 0.6 and 0.5): the cyclic warning names the pair (3, 2) once for the object.
TEST_F(SecondManagerListing, CyclicTransformationIsReportedOncePerObject) {
  PhaseFixture f(3);
  f.pair(2, 3, 1, 8, {0.0, 0.6, 1000.0, 0.6});
  f.pair(3, 2, 2, 8, {0.0, 0.5, 1000.0, 0.5});
  f.F(2) = 1.0;
  f.temperature(500.0, -1.0);
  TRNNA(f.args(0.0, 1.0));
  EXPECT_NEAR(f.F(2), 0.5, 1e-15);
  EXPECT_NEAR(f.F(3), 0.5, 1e-15);
  EXPECT_EQ(listing,
            " WARNING: CYCLIC PHASE TRANSFORMATION BETWEEN MATERIAL            3  AND            "
            "2 IN           1\n");
}

// A sum outside [0.99, 1.01] is reported and divided out; 0.995 is divided out silently.
TEST_F(SecondManagerListing, FractionSumsAreRenormalised) {
  PhaseFixture f(4);
  f.F(2) = 0.25, f.F(3) = 0.25;
  f.temperature(500.0, 0.0);
  TRNNA(f.args(0.0, 1.0));
  EXPECT_EQ(listing, " WARNING: ELEM            1  VF_SUM =   0.50000000000000000     \n");
  EXPECT_EQ(f.F(2), 0.5);
  EXPECT_EQ(f.F(3), 0.5);
  listing.clear();
  f.F(2) = 0.5, f.F(3) = 0.495;
  TRNNA(f.args(1.0, 1.0));
  EXPECT_EQ(listing, "");
  EXPECT_DOUBLE_EQ(f.F(2), 0.5 / 0.995);
  EXPECT_DOUBLE_EQ(f.F(3), 0.495 / 0.995);
}

}  // namespace
}  // namespace kal::test
