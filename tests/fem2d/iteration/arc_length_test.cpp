// The arc-length second solve: hand cases of the load-factor increment (the root of
// smaller magnitude from rest, the root along the accumulated increment later, the switch
// off without load, the dt scaling) and a snap-through spring followed past its limit point.
#include "fem2d/iteration/arc_length.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fem2d/boundary/boundary_terms.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/iteration/iterations.h"
#include "lib2d/process.h"
#include "lib2d/units.h"
#include "tests/support/upsetting_model.h"

namespace kal {
namespace {

// One equation per slot (slot i has equation i), a diagonal stiffness.
struct Arc {
  std::vector<double> K, delta, load, load2, accum, pref, urz, last;
  std::vector<std::int32_t> diag, code, eqn;
  double lambda = 0.0, laminc = 0.0;
  std::int32_t arcln = 1;

  explicit Arc(std::vector<double> k) : K(std::move(k)) {
    const std::size_t n = K.size();
    delta.assign(n, 0.0), load.assign(n, 0.0), load2.assign(n, 0.0), accum.assign(n, 0.0);
    pref.assign(n, 0.0), urz.assign(n, 0.0), last.assign(n, 0.0);
    code.assign(n, 0);
    for (std::size_t i = 0; i <= n; ++i) diag.push_back(static_cast<std::int32_t>(i + 1));
    for (std::size_t i = 1; i <= n; ++i) eqn.push_back(static_cast<std::int32_t>(i));
  }
  template <class T>
  static View<T> v(std::vector<T>& x) {
    return View<T>(x.data(), 1, static_cast<std::int64_t>(x.size()));
  }
  void run(int iterno, double arclen, double dt = 1.0, int idspsw = 1, double acoef = 1.0) {
    std::vector<double> Kc = K;  // the solve factorises its copy
    ArcLengthArgs a;
    a.NEQ = static_cast<std::int32_t>(K.size());
    a.MATRIX = MatrixStore::profile(v(Kc), v(diag), a.NEQ), a.DELTA = v(delta);
    a.MSOLVR = 0, a.LOAD16 = v(load);
    a.LOAD131 = v(load2), a.ARCLEN = arclen, a.LAMBDA = &lambda, a.LAMINC = &laminc;
    a.ITERNO = iterno, a.ACCUM = v(accum), a.PREF = v(pref), a.NODCOD = v(code);
    a.EQNNUM = v(eqn), a.URZ = v(urz), a.LASTCORR = v(last), a.NVTOT = a.NEQ;
    a.ARCLN = &arcln, a.ACOEF = acoef, a.DT = dt, a.IDSPSW = idspsw;
    ARCSOL(a);
  }
};

TEST(ArcLength, FirstIterationFromRestTakesTheSmallerRoot) {
  // K = 2, load 4: q = 2; d = 1, arc length 3: (1 + 2 x)^2 = 9 gives x = 1 or -2.
  Arc a({2.0});
  a.load = {3.0};
  a.load2 = {1.0};
  a.delta = {1.0};
  a.urz = {0.5};
  a.lambda = 10.0;
  a.laminc = 0.25;
  a.run(1, 3.0);
  EXPECT_DOUBLE_EQ(a.lambda, 11.0);
  EXPECT_DOUBLE_EQ(a.laminc, 1.25);
  EXPECT_DOUBLE_EQ(a.accum[0], 3.0);
  EXPECT_DOUBLE_EQ(a.pref[0], 3.0);
  EXPECT_DOUBLE_EQ(a.delta[0], 3.0 - 0.5);  // less the current velocity in iteration 1
  EXPECT_EQ(a.arcln, 1);
}

TEST(ArcLength, LaterIterationsFollowTheAccumulatedIncrement) {
  // D = 3, d = 0.2, q = 2, arc length 3: 3.2 + 2 x = +-3, x = -0.1 or -3.1; along D the
  // first keeps the direction (D . (d + x q) = 0 against -18).
  Arc a({2.0});
  a.load = {4.0};
  a.accum = {3.0};
  a.delta = {0.2};
  a.urz = {0.5};
  a.run(2, 3.0);
  EXPECT_NEAR(a.lambda, -0.1, 1e-14);
  EXPECT_NEAR(a.delta[0], 0.0, 1e-14);  // no velocity subtracted after iteration 1
  EXPECT_NEAR(a.accum[0], 3.0, 1e-14);
  // A line-search coefficient below 1 takes back the part of the last correction not
  // applied: D = 3 - (1 - 0.5) x 2 x 1 = 2 before the constraint.
  Arc b({2.0});
  b.load = {4.0};
  b.accum = {3.0};
  b.last = {2.0};
  b.delta = {0.2};
  b.run(2, 3.0, 1.0, 1, 0.5);
  // 2.2 + 2 x = +-3: x = 0.4 (D . = 2 (0.2 + 0.8) = 2) or -2.6.
  EXPECT_NEAR(b.lambda, 0.4, 1e-14);
  EXPECT_NEAR(b.accum[0], 3.0, 1e-14);
}

TEST(ArcLength, NoLoadOnTheFreeEquationsSwitchesControlOff) {
  Arc a({2.0, 3.0});
  a.load = {5.0, 7.0};
  a.code = {1, 3};  // prescribed slots: their loads do not count
  a.delta = {1.0, 2.0};
  a.run(1, 1.0, 0.5, 0);
  EXPECT_EQ(a.arcln, 0);
  EXPECT_EQ(a.delta, (std::vector<double>{1.0, 2.0}));
  EXPECT_EQ(a.lambda, 0.0);
  // Codes 2 and 13 count.
  Arc b({1.0, 1.0});
  b.load = {0.0, 1.0};
  b.code = {2, 13};
  b.delta = {0.0, 0.0};
  b.run(1, 1.0);
  EXPECT_EQ(b.arcln, 1);
  EXPECT_NEAR(std::fabs(b.lambda), std::sqrt(2.0), 1e-14);
}

TEST(ArcLength, VelocitiesAreScaledByTheTimeIncrement) {
  // dt = 0.5: d = 0.5 x 2 = 1 and q = 0.5 x 4 / 2 = 1 in displacements; (1 + x)^2 = 4 gives
  // x = 1 or -3, from rest the smaller; the correction is 2 / 0.5 = 4 as a velocity.
  Arc a({2.0});
  a.load = {4.0};
  a.delta = {2.0};
  a.run(1, 2.0, 0.5, 0);
  EXPECT_NEAR(a.lambda, 1.0, 1e-14);
  EXPECT_NEAR(a.delta[0], 4.0, 1e-14);
  EXPECT_NEAR(a.accum[0], 2.0, 1e-14);
  // A constraint that cannot be met (negative discriminant): the correction comes back in
  // displacements, the load factor unchanged.
  // Two equations, the load across the increment: |(x, 1 + 10)| = 0.1 sqrt 2 has no root.
  Arc b({2.0, 2.0});
  b.load = {4.0, 0.0};
  b.delta = {0.0, 2.0};
  b.accum = {0.0, 10.0};
  b.run(2, 0.1, 0.5, 0);
  EXPECT_NEAR(b.delta[1], 1.0, 1e-14);
  EXPECT_EQ(b.lambda, 0.0);
}

TEST(ArcLength, SnapThroughSpringPassesItsLimitPoint) {
  // Spring force f(u) = u - 1.5 u^2 + 0.6 u^3 under the load lambda: a limit point at
  // u = 0.4607 (lambda = 0.2012), lambda falls until u = 1.2060 and rises again. Newton
  // iterations on the tangent f'(u) with the arc-length solve after each ordinary solve; at
  // the start of a step the load factor takes its increment per step.
  auto f = [](double u) { return u - 1.5 * u * u + 0.6 * u * u * u; };
  auto df = [](double u) { return 1.0 - 3.0 * u + 1.8 * u * u; };
  double u = 0.0, prevIncrement = 0.0;
  Arc a({1.0});
  a.load = {1.0};
  a.laminc = 0.05;
  std::vector<double> us, lambdas;
  for (int step = 0; step < 60 && u < 1.95; ++step) {
    a.lambda += a.laminc;
    a.accum = {0.0};
    a.pref = {prevIncrement};
    bool converged = false;
    for (int it = 1; it <= 30; ++it) {
      const double r = a.lambda - f(u);
      a.K = {df(u)};
      a.delta = {r / a.K[0]};
      a.run(it, 0.1);
      ASSERT_EQ(a.arcln, 1);
      u += a.delta[0];
      if (std::fabs(a.lambda - f(u)) < 1e-12 && it > 1) {
        converged = true;
        break;
      }
    }
    ASSERT_TRUE(converged) << "step " << step;
    prevIncrement = a.accum[0];
    us.push_back(u);
    lambdas.push_back(a.lambda);
  }
  ASSERT_GT(u, 1.95);
  // Every point on the equilibrium path, the path monotone in u, the arc length kept.
  for (std::size_t k = 0; k < us.size(); ++k) {
    EXPECT_NEAR(lambdas[k], f(us[k]), 1e-10);
    if (k > 0) {
      EXPECT_NEAR(us[k] - us[k - 1], 0.1, 1e-9);
    }
  }
  // The load factor rose to the limit load, fell past it and rose again.
  const double uLimit = (3.0 - std::sqrt(1.8)) / 3.6;
  const double peak = *std::max_element(lambdas.begin(), lambdas.begin() + 8);
  EXPECT_NEAR(peak, f(uLimit), 2e-3);
  bool fell = false;
  for (std::size_t k = 1; k < us.size(); ++k)
    if (us[k] > 0.6 && us[k] < 1.1 && lambdas[k] < lambdas[k - 1]) fell = true;
  EXPECT_TRUE(fell);
  EXPECT_GT(lambdas.back(), f(1.3));
}

TEST(ArcLength, ForceControlledUpsettingFollowsTheArcLength) {
  // Plane-strain upsetting of a unit block whose top carries a uniform pressure of 50 (nodal
  // forces 12.5, 25, 12.5) instead of a prescribed velocity. The arc length fixes the size
  // of the step's increment: with the homogeneous field u = V x, v = -V y the constraint
  // |dt u|^2 = (factor dt)^2 NEQ gives V = factor sqrt(NEQ / S), S the sum of x^2 + y^2 over
  // the nodes; the load factor then carries the pressure of that rate, (2/sqrt 3) K rate^m
  // with rate (2/sqrt 3) V.
  std::string listing;
  setListingSink(&listing);
  throwOnEnd();
  test::UpsetSetup s;
  s.igeo = 2;
  s.nx = s.ny = 2;
  s.interfacePenalty = 1e8;
  s.startField = 1.0;
  s.tolvel = 1e-9;
  s.tolfrc = 1e-8;
  test::UpsetModel m(s);
  View<std::int32_t> COD = iitem(item::NODCOD);
  View<double> F = ritem(item::NODPRF);
  const double p = 50.0, trib[3] = {0.25, 0.5, 0.25};
  double S = 0.0;
  for (int j = 0; j <= s.ny; ++j)
    for (int i = 0; i <= s.nx; ++i) {
      const int n = m.node(i, j);
      S += std::pow(ritem(item::RZ)(1, n), 2) + std::pow(ritem(item::RZ)(2, n), 2);
      if (j == s.ny) {
        COD(2 * n) = 0;
        F(2 * n) = -p * trib[i];
      }
    }
  const int neq = 2 * m.numnp;
  const double V = 0.2;
  ARCL = {};
  ARCL.ARCLN = 1;
  ARCL.ARCVAL(1) = V * std::sqrt(S / neq);
  ARCLW.ARCLAM = 1.0;
  SOLD.ITRMTH = 1;
  std::int32_t result = 2;
  CNRITR(m.A, result, 2, 1, 0);
  setListingSink(nullptr);
  ASSERT_EQ(result, 1) << listing;
  EXPECT_EQ(ARCL.ARCLN, 1);
  for (int i = 0; i <= s.nx; ++i) {
    const int n = m.node(i, s.ny);
    EXPECT_NEAR(ritem(item::URZ)(2 * n), -V, 1e-5) << i;
  }
  EXPECT_NEAR(ritem(item::URZ)(2 * m.node(s.nx, 1) - 1), V, 1e-5);
  const double rate = 1.1547005383792515 * V;
  const double pressure = 1.1547005383792515 * s.K * std::pow(rate, s.m);
  EXPECT_NEAR(ARCLW.ARCLAM, pressure / p, 1e-4 * pressure / p);
  // The load-factor increment per step took the change of the load factor.
  EXPECT_NEAR(ARCL.ARCVAL(2), ARCLW.ARCLAM - 1.0, 1e-12);
  ARCL = {};
  ARCLW = {};
}

}  // namespace
}  // namespace kal
