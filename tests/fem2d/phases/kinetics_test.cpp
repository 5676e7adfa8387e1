// The kinetics of the first manager: TTT times into JMAK coefficients, the incubation sum
// and its stop, and the JMAK and threshold rules of the dispatcher.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "fem2d/material/properties.h"
#include "fem2d/phases/kinetics.h"
#include "lib2d/process.h"
#include "tests/fem2d/phases/phase_fixture.h"
#include "tests/support/listing.h"

namespace kal::test {
namespace {

double jmak(double b, double n, double t) { return 1.0 - std::exp(-b * std::pow(t, n)); }

TEST(Kinetics, TttTimesGiveTheirFractions) {
  double b = 0.0, n = 0.0;
  // Mode 1: the tabulated time (10^1.5) is the time to Xf with the exponent ng.
  TTTJMK(b, n, 1.5, 0.0, 1, 2.5, 0.001, 0.5);
  EXPECT_EQ(n, 2.5);
  EXPECT_NEAR(jmak(b, n, std::pow(10.0, 1.5)), 0.5, 1e-14);
  // Mode 2: start and finish times to Xs and Xf.
  TTTJMK(b, n, 0.5, 2.0, 2, 0.0, 0.01, 0.99);
  EXPECT_NEAR(jmak(b, n, std::pow(10.0, 0.5)), 0.01, 1e-14);
  EXPECT_NEAR(jmak(b, n, 100.0), 0.99, 1e-13);
  TTTJMK(b, n, 2.0, 2.0, 2, 0.0, 0.01, 0.99);  // start not before finish
  EXPECT_EQ(b, 0.0);
  EXPECT_EQ(n, 0.0);
  TTTJMK(b, n, 1.0, 2.0, 3, 2.0, 0.01, 0.99);  // no such mode
  EXPECT_EQ(b, 0.0);
}

using KineticsListing = ListingTest;

TEST_F(KineticsListing, IncubationSum) {
  const double b = 0.5, n = 2.0, Xs = 0.01;
  const double tau = std::sqrt(std::log(1.0 / (1.0 - Xs)) / b);
  double Snew = -1.0;
  INCUBS(0.25 * tau, b, n, 0.5, Snew, Xs);
  EXPECT_NEAR(Snew, 0.75, 1e-15);
  Snew = -1.0;
  INCUBS(1.0, 0.0, n, 0.5, Snew, Xs);  // no rate: untouched
  EXPECT_EQ(Snew, -1.0);
  INCUBS(3.0 * tau, b, n, 0.4, Snew, Xs);  // from above 0: no stop
  EXPECT_NEAR(Snew, 3.4, 1e-14);
  EXPECT_EQ(listing, "");
  EXPECT_THROW(INCUBS(2.0 * tau, b, n, 0.0, Snew, Xs), ProcessEnd);
  EXPECT_NE(listing.find("STOP --- INCUBATION FRACTION IS EQUAL OR GREATER \n"
                         "THAN 2.0 AT THE ONE SUB STEP. PLEASE CHECK IF THE TIME   \n"
                         "STEP INCREMENT IS APPROPRIATE.  \n"),
            std::string::npos)
      << listing;
}

// One KINDRV call of transformation 1 (pair 2 -> 3) after KINSET at temperature T.
struct Call {
  double dX = 0.0, Snew = 0.0;
  std::int32_t started = 0;
};
Call kindrv(PhaseFixture& f, double T, double dT, double dt, double X, double S) {
  const PhaseStepArgs a = f.args(0.0, dt);
  MATPHS(View<double>(f.mat.data(), 170, 170), a.TABDIR, a.TABDAT);  // the element's phases
  KINSET({a.TRNREC, a.TABDAT, a.TABDIR, 0.0, 0.0, 0.0, T, 1});
  ElementState st;
  st.T = T, st.dT = dT, st.dt = dt;
  Call c;
  c.Snew = S;
  KINDRV(1, st, X, c.dX, S, c.Snew, c.started);
  return c;
}

TEST(Kinetics, JmakAndThresholdRules) {
  PhaseFixture f(3);
  const double b = 2.0, n = 1.5, dt = 0.05;
  f.pair(2, 3, 1, 3, {b, 500.0, 100.0, 0.0, 700.0, 100.0, 0.0, 0.0, 0.0, 0.0, n});
  // Outside the window: nothing.
  Call c = kindrv(f, 450.0, -1.0, dt, 0.2, 1.5);
  EXPECT_EQ(c.dX, 0.0);
  EXPECT_EQ(c.Snew, 1.5);
  // Incubation: the sum grows by dt / tau and the start is flagged once it reaches 1.
  const double tau = std::pow(std::log(1.0 / (1.0 - double(0.001f))) / b, 1.0 / n);
  c = kindrv(f, 600.0, -1.0, 0.1 * tau, 0.0, 0.95);
  EXPECT_NEAR(c.Snew, 1.05, 1e-15);
  EXPECT_EQ(c.started, 1);
  EXPECT_EQ(c.dX, 0.0);
  // First growth sub-step from X = 0: the rate at Xs plus Xs.
  const double Xs = double(0.001f);
  c = kindrv(f, 600.0, -1.0, dt, 0.0, 1.0);
  EXPECT_NEAR(
      c.dX,
      n * std::pow(b, 1.0 / n) * (1.0 - Xs) * std::pow(-std::log(1.0 - Xs), 1.0 - 1.0 / n) * dt +
          Xs,
      1e-15);
  // Within 1e-7 of 1: nothing more.
  c = kindrv(f, 600.0, -1.0, dt, 1.0 - 5.0e-8, 1.0);
  EXPECT_EQ(c.dX, 0.0);
  // Threshold: a started transformation never goes backward.
  PhaseFixture g(3);
  g.pair(2, 3, 1, 5, {0.0, 0.0, 0.0, 0.0, std::log(0.6), 0.0});  // target 0.4
  c = kindrv(g, 600.0, -1.0, dt, 0.5, 1.0);
  EXPECT_EQ(c.dX, 0.0);
  c = kindrv(g, 600.0, -1.0, dt, 0.1, 0.0);
  EXPECT_NEAR(c.dX, 0.3, 1e-15);
  EXPECT_EQ(c.Snew, 1.0);
  EXPECT_EQ(c.started, 1);
}

}  // namespace
}  // namespace kal::test
