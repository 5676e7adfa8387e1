// Kinetics of the second manager against closed forms: the JMAK increments by fictitious time
// reproduce X = 1 - exp(-b t^n) under any split of the time, the TTT model reaches half
// transformation at the tabulated time, the diffusionless models follow the
// Koistinen-Marburger law below the start temperature, and the edge cases of the caps,
// directions and the equilibrium fraction.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fem2d/phases/second_kinetics.h"
#include "tests/fem2d/phases/phase_fixture.h"
#include "tests/support/scratch.h"

namespace kal::test {
namespace {

double jmak(double b, double n, double t) { return 1.0 - std::exp(-b * std::pow(t, n)); }

// The product fraction after the sub-steps of `steps`, two phases only (Fp = 1 - Fq), capped
// at `cap` when it is below 1; checked against cap (1 - exp(-b t^n)) after every sub-step.
TEST(JmakIncrements, ExactUnderAnySubstepSplit) {
  struct Case {
    const char* name;
    double b, n, cap;
    std::vector<double> steps;
  };
  const Case cases[] = {
      {"one step", 1.3, 2.5, 1.0, {1.2}},
      {"ten equal", 1.3, 2.5, 1.0, std::vector<double>(10, 0.12)},
      {"uneven", 0.7, 1.0, 1.0, {0.05, 0.3, 0.01, 0.64, 1.5}},
      {"hundred small", 2.0, 3.0, 1.0, std::vector<double>(100, 0.011)},
      {"capped", 1.3, 2.5, 0.6, {0.1, 0.4, 0.05, 0.7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double Fq = 0.0, t = 0.0;
    for (double dt : c.steps) {
      double Q = 0.0;
      JMKSCL(c.b, c.n, dt, c.cap < 1.0 ? 1 : 0, c.cap, 1.0 - Fq, Fq, Q);
      Fq += Q;
      t += dt;
      EXPECT_NEAR(Fq, c.cap * jmak(c.b, c.n, t), 1e-6) << "t = " << t;
    }
  }
}

TEST(JmakIncrements, EdgeCases) {
  double dX = -1.0;
  JMKINC(1.0e-6, 1.0, 1.0, 0.0, dX);  // b dt^n = 1e-6: the linear branch
  EXPECT_DOUBLE_EQ(dX, 1.0e-6);
  JMKINC(1.0, 2.0, 1.0, 1.5, dX);  // outside [0, 1]
  EXPECT_EQ(dX, 0.0);
  JMKINC(0.0, 2.0, 1.0, 0.3, dX);  // no rate
  EXPECT_EQ(dX, 0.0);
  double Q = -1.0;
  JMKSCL(1.0, 2.0, 1.0, 1, 0.6, 0.4, 0.6, Q);  // at the cap
  EXPECT_EQ(Q, 0.0);
}

// A third phase holds half the volume: the increment is scaled by Fp / (1 - Fq) unless
// "KAL_SCL.DAT" exists, which is looked for at every evaluation.
TEST(JmakIncrements, ScalingFollowsTheSwitchFile) {
  ScratchDir dir;
  const double b = 0.8, n = 2.0, dt = 0.5, Fp = 0.3, Fq = 0.2;
  double plain = 0.0, Q = 0.0;
  JMKINC(b, n, dt, Fq, plain);
  JMKSCL(b, n, dt, 0, 1.0, Fp, Fq, Q);
  EXPECT_DOUBLE_EQ(Q, plain * Fp / (1.0 - Fq));
  dir.write("KAL_SCL.DAT", "");
  JMKSCL(b, n, dt, 0, 1.0, Fp, Fq, Q);
  EXPECT_DOUBLE_EQ(Q, plain);
}

// One evaluation of pair (2, 3) of a fixture at T (end of the sub-step) changing by dT.
double evaluate(PhaseFixture& f, double T, double dT, double dt, double Fp, double Fq) {
  const PhaseStepArgs a = f.args(0.0, dt);
  PairEvaluation p;
  p.record = View<double>(&f.word(2, 3, 1), PhaseFixture::kPairWords, PhaseFixture::kPairWords);
  p.TABDAT = a.TABDAT, p.TABDIR = a.TABDIR, p.Fp = Fp, p.Fq = Fq;
  p.st.T = T, p.st.dT = dT, p.st.dt = dt;
  double Q = -1.0;
  NAKDRV(p, Q);
  return Q;
}

TEST(SecondKinetics, EdgeCases) {
  struct Case {
    const char* name;
    int model, direction, capped;
    double cap, T, dT, Fp, Fq, Q;
  };
  // Model 8 with f = 0.4 at every temperature (the 1.2 case uses its own table below);
  // model 2 starts at 300 with half transformation at 250.
  const Case cases[] = {
      // X' = f (Fp + Fq) = 0.24; Q = X' - Fq = 0.14
      {"equilibrium", 8, 0, 0, 0.0, 500.0, -1.0, 0.5, 0.1, 0.14},
      {"cooling only, constant temperature", 8, 2, 0, 0.0, 500.0, 0.0, 0.5, 0.1, 0.0},
      {"heating only, cooling", 8, 1, 0, 0.0, 500.0, -1.0, 0.5, 0.1, 0.0},
      {"no parent", 8, 0, 0, 0.0, 500.0, -1.0, 0.0, 0.1, 0.0},
      {"capped at one half", 8, 0, 1, 0.5, 500.0, -1.0, 0.5, 0.05, 0.4 * 0.55 * 0.5 - 0.05},
      {"JMAK at its cap", 3, 0, 1, 0.6, 600.0, -1.0, 0.4, 0.6, 0.0},
      {"martensite while heating", 2, 0, 0, 0.0, 200.0, 1.0, 1.0, 0.0, 0.0},
      {"martensite above the start", 2, 0, 0, 0.0, 310.0, -1.0, 1.0, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PhaseFixture f(3);
    std::vector<double> data;
    if (c.model == 8) data = {0.0, 0.4, 1000.0, 0.4};
    if (c.model == 3) data = {1.0, 500.0, 100.0, 0.0, 700.0, 100.0, 0.0, 0.0, 0.0, 0.0, 2.0};
    if (c.model == 2) data = {0.0, 0.0, 0.0, 300.0, 250.0};  // one-point axes c, sm, se
    f.pair(2, 3, 1, c.model, data, c.capped ? 2 : 1);
    f.word(2, 3, 2) = c.direction;
    f.word(2, 3, 35) = c.cap;
    f.word(2, 3, 10) = 1, f.word(2, 3, 11) = 1, f.word(2, 3, 12) = 1;
    EXPECT_NEAR(evaluate(f, c.T, c.dT, 0.1, c.Fp, c.Fq), c.Q, 1e-15);
  }
  PhaseFixture f(3);
  f.pair(2, 3, 1, 8, {0.0, 1.2, 1000.0, 1.2});  // f = 1.2 lies outside [0, 1]
  EXPECT_EQ(evaluate(f, 500.0, -1.0, 0.1, 0.5, 0.1), 0.0);
}

// Both diffusionless models of the second manager follow 1 - exp(-a (Ms - T)) of the volume
// the parent and the product share, with a = ln 2 / (Ms - T50).
TEST(SecondKinetics, MartensiteFollowsKoistinenMarburger) {
  const double Ms = 300.0, T50 = 250.0, a = std::log(2.0) / (Ms - T50);
  for (int model : {2, 5}) {
    SCOPED_TRACE(model);
    PhaseFixture f(3);
    if (model == 2)
      f.pair(2, 3, 1, 2, {0.0, 0.0, 0.0, Ms, T50});
    else
      f.pair(2, 3, 1, 5, {a, 0.0, 0.0, 0.0, -a * Ms, 0.0});
    f.word(2, 3, 10) = 1, f.word(2, 3, 11) = 1, f.word(2, 3, 12) = 1;
    for (double T : {299.0, 280.0, 250.0, 100.0, 20.0}) {
      const double Fq = 0.05, Fp = 0.7;  // a third phase holds 0.25
      const double X = 1.0 - std::exp(-a * (Ms - T));
      const double expect = X > double(0.999f) ? Fp : X * (Fp + Fq) - Fq;
      EXPECT_NEAR(evaluate(f, T, -1.0, 0.1, Fp, Fq), std::max(expect, 0.0), 1e-13) << T;
    }
    EXPECT_EQ(evaluate(f, 301.0, -1.0, 0.1, 0.7, 0.05), 0.0);
  }
}

// TTT mode 1 with both stored fractions 0: the tabulated log10 time (1.0 at every
// temperature) is the time to half transformation; the exponent is word 13.
TEST(SecondKinetics, TttTimeIsTheTimeToHalfTransformation) {
  PhaseFixture f(3);
  // axes: carbon (1), mean stress (1), temperatures 400, 500, 600; table; Xs, Xf
  f.pair(2, 3, 1, 1, {0.0, 0.0, 400.0, 500.0, 600.0, 1.0, 1.0, 1.0, 0.0, 0.0});
  f.word(2, 3, 9) = 1, f.word(2, 3, 10) = 1, f.word(2, 3, 11) = 1, f.word(2, 3, 12) = 3;
  f.word(2, 3, 13) = 2.0;
  EXPECT_NEAR(evaluate(f, 450.0, -1.0, 10.0, 1.0, 0.0), 0.5, 1e-12);
  EXPECT_NEAR(evaluate(f, 450.0, -1.0, 5.0, 1.0, 0.0), 1.0 - std::pow(2.0, -0.25), 1e-12);
  EXPECT_EQ(evaluate(f, 650.0, -1.0, 10.0, 1.0, 0.0), 0.0);  // outside the tabulated range
}

}  // namespace
}  // namespace kal::test
