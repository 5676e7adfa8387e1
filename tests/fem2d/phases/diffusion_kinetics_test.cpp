// Diffusion-controlled growth against a reference solution of the growth constant and the
// parabolic law R^2 = R0^2 + 4 lambda^2 D t, and the solid/liquid change over its interval.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fem2d/phases/diffusion_kinetics.h"
#include "tests/fem2d/phases/phase_fixture.h"
#include "tests/support/listing.h"

namespace kal::test {
namespace {

// The growth constant by bisection in long double to the last bit: the root of
// l^2 (1 - sqrt(pi) l exp(l^2) erfc(l)) = omega / 2.
double referenceLambda(double omega) {
  auto g = [&](long double l) {
    const long double pi = 3.141592653589793238462643383279502884L;
    return l * l * (1.0L - std::sqrt(pi) * l * std::exp(l * l) * std::erfc(l)) - 0.5L * omega;
  };
  long double lo = 0.0L, hi = 10.0L;
  for (int k = 0; k < 200; ++k) {
    const long double m = 0.5L * (lo + hi);
    (g(m) > 0.0L ? hi : lo) = m;
  }
  return static_cast<double>(0.5L * (lo + hi));
}

// The bisection stops once the residual is below 1e-8: the constant is within 1e-8 over the
// residual's slope of the reference (about 2.5e-7 at the smallest supersaturation).
TEST(DiffusionGrowth, GrowthConstantMatchesTheReferenceSolution) {
  for (double omega : {1.0e-3, 0.05, 0.3, 0.7, 0.95}) {
    const double ref = referenceLambda(omega), lambda = growthConstant(omega);
    EXPECT_NEAR(lambda, ref, 3e-7) << "omega " << omega;
  }
  // Small supersaturations: lambda^2 -> omega / 2.
  EXPECT_NEAR(growthConstant(1.0e-6) / std::sqrt(0.5e-6), 1.0, 2e-3);
  // No root in the bracket: no growth without supersaturation, the bracket's end above it.
  EXPECT_EQ(growthConstant(0.0), 0.0);
  EXPECT_EQ(growthConstant(1.5), 10.000001);
}

// A precipitate of composition 1 in a matrix of equilibrium composition 0 and nominal
// composition omega (constant tables over one temperature cell): with a tiny product fraction
// the supersaturation stays omega, and the radius follows R^2 = 25 + 4 lambda^2 D t.
struct Precipitation : PhaseFixture {
  explicit Precipitation(double omega, double D0) : PhaseFixture(3) {
    // axis A (the nominal composition first), axis B, two temperatures; C_beta, C_alpha; D0, Qd
    pair(2, 3, 1, 9, {omega, 0.0, 400.0, 800.0, 1.0, 1.0, 0.0, 0.0, D0, 0.0});
    word(2, 3, 10) = 1, word(2, 3, 11) = 1, word(2, 3, 12) = 2;
  }
  double step(double T, double dT, double Fq, double dt, int s, int pass) {
    const PhaseStepArgs a = args(0.0, dt);
    double Q = -1.0;
    DIFFKN({a.TRNREC, a.TABDAT, a.TABDIR, a.RADIUS, NM, 1}, 2, 3, 1, T, dT, 1.0 - Fq, Fq, Q, dt, s,
           pass);
    return Q;
  }
};

TEST(DiffusionGrowth, RadiusFollowsTheParabolicLaw) {
  const double omega = 0.2, D = 0.5, dt = 1.0e-3;
  Precipitation p(omega, D);
  const double lambda = growthConstant(omega);
  p.radius[0] = 17.0;
  const double Fq = 1.0e-9;
  // The first sub-step of the run restarts the radius at 5.
  double Q = p.step(600.0, -1.0, Fq, dt, 1, 1);
  const double R1 = 5.0 + 2.0 * lambda * lambda * D * dt / 5.0;
  EXPECT_DOUBLE_EQ(p.radius[0], R1);
  EXPECT_DOUBLE_EQ(Q, Fq * (std::pow(R1 / 5.0, 3) - 1.0));
  for (int s = 2; s <= 20000; ++s) p.step(600.0, -1.0, Fq, dt, s, 1);
  const double t = 20000 * dt;
  const double R = p.radius[0];
  EXPECT_NEAR((R * R - 25.0) / (4.0 * lambda * lambda * D * t), 1.0, 1e-4);
  // Heating, or no product yet: no growth.
  EXPECT_EQ(p.step(600.0, 1.0, Fq, dt, 2, 2), 0.0);
  EXPECT_EQ(p.step(600.0, -1.0, 0.0, dt, 2, 2), 0.0);
  EXPECT_EQ(p.step(900.0, -1.0, Fq, dt, 2, 2), 0.0);  // beyond the tabulated temperatures
}

using DiffusionListing = ListingTest;

// A matrix poorer than its equilibrium composition: two lines for element 1, and the growth
// goes on with the magnitude of the supersaturation.
TEST_F(DiffusionListing, NegativeSupersaturationIsReported) {
  Precipitation p(-0.25, 0.5);
  p.step(600.0, -1.0, 0.0, 1.0e-3, 1, 1);
  EXPECT_EQ(listing,
            " SUPERSATURATION IS NEGATIVE  -0.25000000000000000      NEL            1\n"
            " Please Check Phase Composition Input Data \n");
  EXPECT_GT(p.radius[0], 5.0);
}

TEST(SolidLiquid, ChangeOverTheInterval) {
  struct Case {
    const char* name;
    double A, B, Ta, Tb;
    std::int32_t dir;
    double Ts, dTs, Fp, Fq, Q;
  };
  // Solidification between 1500 (liquidus, Ta) and 1400 (Tb): X = 1 - ((T - Tb)/(Ta - Tb)).
  const Case cases[] = {
      {"at the liquidus", 0, 0, 1500.0, 1400.0, 1, 1500.0, -1.0, 1.0, 0.0, 0.0},
      {"inside", 0, 0, 1500.0, 1400.0, 1, 1425.0, -1.0, 0.8, 0.2, 0.55},
      {"square law", 0, 2, 1500.0, 1400.0, 1, 1450.0, -1.0, 1.0, 0.0, 0.75},
      {"below the solidus", 0, 0, 1500.0, 1400.0, 1, 1390.0, -1.0, 0.3, 0.7, 0.3},
      {"heating inside", 0, 0, 1500.0, 1400.0, 1, 1450.0, 1.0, 0.5, 0.5, 0.0},
      {"above the liquidus", 0, 0, 1500.0, 1400.0, 1, 1510.0, -1.0, 1.0, 0.0, 0.0},
      // Melting between 1400 (Ta) and 1500 (Tb), direction 2.
      {"melting above Tb", 0, 0, 1400.0, 1500.0, 2, 1510.0, 1.0, 0.4, 0.6, 0.4},
      {"melting inside", 0, 0, 1400.0, 1500.0, 2, 1450.0, 1.0, 1.0, 0.0, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SOLID = {};
    SOLID.LHTDIR = c.dir;
    const double C[4] = {c.A, c.B, c.Ta, c.Tb};
    double Q = -1.0;
    SLTRNS(C, c.Ts, c.dTs, c.Fp, c.Fq, Q);
    EXPECT_NEAR(Q, c.Q, 1e-12);
    EXPECT_EQ(SOLID.NSLCHG, c.Q > 0.0 ? 1 : 0);
  }
}

// A pure material (equal interval ends) solidifying: the interval is widened by the mushy
// range (4 when none is given, which then becomes the range).
TEST(SolidLiquid, PureMaterialIsWidenedByTheMushyRange) {
  SOLID = {};
  SOLID.AMZRNG = 0.0;
  SOLID.LHTDIR = 1;
  const double C[4] = {0.0, 0.0, 1450.0, 1450.0};
  double Q = 0.0;
  SLTRNS(C, 1451.0, -1.0, 1.0, 0.0, Q);  // inside [1448, 1452]: X = 1 - 3/4
  EXPECT_DOUBLE_EQ(Q, 0.25);
  EXPECT_EQ(SOLID.AMZRNG, 4.0);
  SLTRNS(C, 1447.0, -1.0, 0.6, 0.4, Q);  // below: the whole parent at once
  EXPECT_DOUBLE_EQ(Q, 0.6);
}

}  // namespace
}  // namespace kal::test
