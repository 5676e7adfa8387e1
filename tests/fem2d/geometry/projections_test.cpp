/*
 * Checks the projection of points onto segments and arcs, the on-arc test and the distance limit
 * test for lists of curve entities. Hand-worked cases fix the signs, end clamping and tolerances;
 * random segments and arcs are then compared with a brute-force minimum. PRJSEG and PRJARC take
 * the point as input and in mode 2 overwrite it with its foot, so each call gets a fresh copy. The
 * on-arc test reads its tolerance from the shared GLMT block, which must be set before the call
 * and is cleared again for the tests that follow.
 */
#include "fem2d/geometry/projections.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "fem2d/geometry/blocks.h"
#include "fem2d/geometry/vectors.h"

namespace kal {
namespace {

constexpr double kPi = std::numbers::pi;

// The parameter t is not clamped, but the foot is. For (3, 1), t = 3/2 = 1.5, the foot stops at B
// = (2, 0), and the distance is sqrt(1 + 1), negative because the point lies left of A->B.
TEST(Prjseg, SignedDistanceParameterAndFoot) {
  const double a[2] = {0, 0}, b[2] = {2, 0};
  struct Case {
    double px, py;
    double t, dist, fx, fy;
  } cases[] = {
      {1, -1, 0.5, 1.0, 1, 0},               // right side
      {1, 1, 0.5, -1.0, 1, 0},               // left side
      {3, 1, 1.5, -std::sqrt(2.0), 2, 0},    // beyond B on the left
      {3, 0, 1.5, 1.0, 2, 0},                // on the extension: plus sign
      {-1, -2, -0.5, std::sqrt(5.0), 0, 0},  // before A on the right
      {0, 0.5, 0.0, -0.5, 0, 0},             // foot exactly at A
      {2, -0.5, 1.0, 0.5, 2, 0},             // foot exactly at B
  };
  for (const auto& c : cases) {
    double p[2] = {c.px, c.py};
    double len = 0, dist = 0, t = 0;
    PRJSEG(p, a, b, len, dist, t, 2);
    EXPECT_EQ(len, 2.0);
    EXPECT_DOUBLE_EQ(t, c.t) << c.px << "," << c.py;
    EXPECT_DOUBLE_EQ(dist, c.dist) << c.px << "," << c.py;
    EXPECT_DOUBLE_EQ(p[0], c.fx);
    EXPECT_DOUBLE_EQ(p[1], c.fy);
    double q[2] = {c.px, c.py};
    PRJSEG(q, a, b, len, dist, t, 1);  // mode 1 leaves the point in place
    EXPECT_EQ(q[0], c.px);
    EXPECT_EQ(q[1], c.py);
    EXPECT_DOUBLE_EQ(dist, c.dist);
  }
}

TEST(Prjseg, DegenerateSegment) {
  const double a[2] = {1, 1};
  double p[2] = {4, 5};
  // The preset -1 and 7 differ from the expected results, so a routine that returned early without
  // writing them would fail.
  double len = 0, dist = -1, t = 7;
  PRJSEG(p, a, a, len, dist, t, 0);
  // The length is a tiny floor instead of zero, which keeps divisions by it finite. The floor is a
  // single-precision literal widened to double, so comparing with the double 1.0E-15 would not
  // match exactly.
  EXPECT_EQ(len, static_cast<double>(1.0E-15f));
  EXPECT_EQ(t, 0.0);
  EXPECT_EQ(dist, 5.0);
  EXPECT_EQ(p[0], 1.0);
  EXPECT_EQ(p[1], 1.0);
}

// The sign follows the direction of travel: outside the circle is positive for a counter-clockwise
// sweep and negative for a clockwise one. So (2, 2) gives 2 sqrt(2) - 1, and its mirror image with
// the reversed sweep gives the same value negated.
TEST(Prjarc, SignedDistanceWithinSweepAndEndsBeyond) {
  const double s[2] = {1, 0}, c[2] = {0, 0};
  struct Case {
    double sweep, px, py;
    double dist, fx, fy;
  } cases[] = {
      {kPi / 2, 2, 2, 2 * std::sqrt(2.0) - 1, std::sqrt(0.5), std::sqrt(0.5)},
      {kPi / 2, 0.5, 0, -0.5, 1, 0},
      {-kPi / 2, 2, -2, -(2 * std::sqrt(2.0) - 1), std::sqrt(0.5), -std::sqrt(0.5)},
      {kPi / 2, 0, -2, std::sqrt(5.0), 1, 0},     // beyond the start: unsigned
      {kPi / 2, -2, 0.5, std::sqrt(4.25), 0, 1},  // beyond the end: unsigned
      {kPi / 2, 0, 0, 1.0, 1, 0},                 // at the centre: to the start
  };
  for (const auto& k : cases) {
    double p[2] = {k.px, k.py};
    double dist = 0, ang = 0;
    PRJARC(p, s, c, k.sweep, dist, ang, 2);
    EXPECT_NEAR(dist, k.dist, 1e-12) << k.px << "," << k.py;
    EXPECT_NEAR(p[0], k.fx, 1e-12);
    EXPECT_NEAR(p[1], k.fy, 1e-12);
    EXPECT_FALSE(std::isnan(ang));
  }
  double p[2] = {2, 2};
  double dist = 0, ang = 0;
  PRJARC(p, s, c, kPi / 2, dist, ang, 1);
  EXPECT_NEAR(ang, kPi / 4, 1e-15);
  EXPECT_EQ(p[0], 2.0);
  EXPECT_EQ(p[1], 2.0);
}

TEST(Prjarc, ZeroRadiusArcGivesNoNaN) {
  const double s[2] = {1, 1}, c[2] = {1, 1};
  double p[2] = {4, 5};
  double dist = 0, ang = 0;
  PRJARC(p, s, c, 1.0, dist, ang, 2);
  EXPECT_DOUBLE_EQ(dist, 5.0);
  EXPECT_EQ(p[0], 1.0);
  EXPECT_EQ(p[1], 1.0);
  EXPECT_FALSE(std::isnan(ang));
}

TEST(Onarc, RadialAndAngularTolerance) {
  const double s[2] = {1, 0}, c[2] = {0, 0};
  GLMT = {};
  // The 1.0E-6 tolerance lies between the paired offsets below: 1e-7 and 5e-7 pass, 1e-5 and 5e-6
  // fail. The point (-1, 0) has the right radius but lies at 180 degrees, outside the 90 degree
  // sweep.
  GLMT.words(2) = 1.0E-6;
  GLMT.words(3) = 1.0;
  struct Case {
    double px, py;
    int on;
  } cases[] = {
      {std::cos(-1e-7), std::sin(-1e-7), 1},
      {std::cos(-1e-5), std::sin(-1e-5), 0},
      {0, 1.0 + 5e-7, 1},
      {0, 1.0 + 5e-6, 0},
      {-1, 0, 0},
  };
  for (const auto& k : cases) {
    const double p[2] = {k.px, k.py};
    std::int32_t on = -1;
    ONARC(s, c, kPi / 2, p, on);
    EXPECT_EQ(on, k.on) << k.px << "," << k.py;
  }
  GLMT = {};  // radial tolerance 0: only the exact radius is on the arc
  const double exact[2] = {0, 1};
  // 1e-15 is several times the spacing of doubles at 1.0, so the sum does not round back to the
  // exact radius.
  const double off[2] = {0, 1.0 + 1e-15};
  std::int32_t on = -1;
  ONARC(s, c, kPi / 2, exact, on);
  EXPECT_EQ(on, 1);
  ONARC(s, c, kPi / 2, off, on);
  EXPECT_EQ(on, 0);
}

// Seen from (1.5, -1), the shared vertex (1, 0) is nearest on both lines. The point is right of
// the first line and left of the second; a minus sign would put it within any non-negative limit
// and give 1.
TEST(Crvdst, SharedVertexTakesThePlusSign) {
  const double ent[12] = {1, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  const double p[2] = {1.5, -1};
  std::int32_t iclose = 0;
  CRVDST(2, ent, p, 1.0, iclose);
  EXPECT_EQ(iclose, 2);  // +sqrt(1.25) > 1
  CRVDST(2, ent, p, std::sqrt(1.25) + 1e-12, iclose);
  EXPECT_EQ(iclose, 1);
  // On the left side: always within a non-negative DMAX.
  const double q[2] = {0.5, 2.0};
  const double line[6] = {1, 0, 0, 1, 0, 0};
  // The signed distance is -2, so it passes even a limit of 0.
  CRVDST(1, line, q, 0.0, iclose);
  EXPECT_EQ(iclose, 1);
  // No entity: the start value 1.0E11 decides; other types are passed over.
  CRVDST(0, ent, p, 1.0, iclose);
  EXPECT_EQ(iclose, 2);
  // A distance equal to the limit counts as within it.
  CRVDST(0, ent, p, 1.0E11, iclose);
  EXPECT_EQ(iclose, 1);
  const double odd[6] = {3, 0, 0, 1, 0, 0};
  CRVDST(1, odd, p, 1.0, iclose);
  EXPECT_EQ(iclose, 2);
}

// Nearest distance by sampling the parameter finely and refining around the best sample.
template <class F>
double sampledMinimum(F dist, double lo, double hi) {
  const int n = 4000;
  int best = 0;
  double dbest = dist(lo);
  for (int i = 1; i <= n; ++i) {
    const double d = dist(lo + (hi - lo) * i / n);
    if (d < dbest) {
      dbest = d;
      best = i;
    }
  }
  // The bracket spans the neighbours of the best sample, clamped to the range: best = 0 gives only
  // the first step.
  double a = lo + (hi - lo) * std::max(0, best - 1) / n;
  double b = lo + (hi - lo) * std::min(n, best + 1) / n;
  // Each pass keeps two thirds of the bracket, which assumes a single minimum inside it.
  for (int it = 0; it < 200; ++it) {
    const double m1 = a + (b - a) / 3, m2 = b - (b - a) / 3;
    if (dist(m1) < dist(m2))
      b = m2;
    else
      a = m1;
  }
  // When the minimum is at an end, the midpoint only approaches it, while the sampled value is
  // exact there.
  return std::min(dbest, dist(0.5 * (a + b)));
}

TEST(Projections, RandomPointsMatchSampledMinimum) {
  std::mt19937_64 gen(20240611);
  std::uniform_real_distribution<double> u(-5.0, 5.0);
  for (int n = 0; n < 200; ++n) {
    const double a[2] = {u(gen), u(gen)}, b[2] = {u(gen), u(gen)};
    const double p0[2] = {u(gen), u(gen)};
    double p[2] = {p0[0], p0[1]};
    double len = 0, dist = 0, t = 0;
    PRJSEG(p, a, b, len, dist, t, 2);
    auto dseg = [&](double s) {
      return std::hypot(a[0] + s * (b[0] - a[0]) - p0[0], a[1] + s * (b[1] - a[1]) - p0[1]);
    };
    const double ref = sampledMinimum(dseg, 0.0, 1.0);
    EXPECT_NEAR(std::fabs(dist), ref, 1e-9 * ref);
    // The foot lies on the segment, and at the reported distance.
    const double cr = (b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0]);
    // Dividing the cross product by the length gives the foot's offset from the line, so the
    // tolerance is a distance.
    EXPECT_NEAR(cr / len, 0.0, 1e-12);
    EXPECT_NEAR(std::hypot(p[0] - p0[0], p[1] - p0[1]), std::fabs(dist), 1e-12);
    // Side convention: positive on the right of A->B.
    const double side = (b[0] - a[0]) * (p0[1] - a[1]) - (b[1] - a[1]) * (p0[0] - a[0]);
    EXPECT_EQ(dist > 0, side < 0);
  }
  // Sweeps run both ways but stop short of a full turn, where start and end would coincide.
  std::uniform_real_distribution<double> sw(-2 * kPi + 0.01, 2 * kPi - 0.01);
  std::uniform_real_distribution<double> rad(0.2, 4.0);
  for (int n = 0; n < 200; ++n) {
    const double c[2] = {u(gen), u(gen)};
    const double r = rad(gen), phi = sw(gen), sweep = sw(gen);
    const double s[2] = {c[0] + r * std::cos(phi), c[1] + r * std::sin(phi)};
    const double p0[2] = {u(gen), u(gen)};
    double p[2] = {p0[0], p0[1]};
    double dist = 0, ang = 0;
    PRJARC(p, s, c, sweep, dist, ang, 2);
    auto darc = [&](double f) {
      const double a = phi + f * sweep;
      return std::hypot(c[0] + r * std::cos(a) - p0[0], c[1] + r * std::sin(a) - p0[1]);
    };
    const double ref = sampledMinimum(darc, 0.0, 1.0);
    EXPECT_NEAR(std::fabs(dist), ref, 1e-9 * ref) << n;
    EXPECT_NEAR(std::hypot(p[0] - c[0], p[1] - c[1]), r, 1e-12);
    // The radius check alone would accept a foot on the unused part of the circle. Feet clamped to
    // an end must count as inside too.
    std::int32_t in = 0;
    INSWP(s, c, sweep, p, in);
    EXPECT_EQ(in, 1);
    EXPECT_NEAR(std::hypot(p[0] - p0[0], p[1] - p0[1]), std::fabs(dist), 1e-12);
  }
}

}  // namespace
}  // namespace kal
