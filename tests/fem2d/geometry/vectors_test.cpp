/*
 * Checks the plane-vector helpers against hand values: rotation, signed angles, arc sweeps, the
 * test of a direction against a sweep, triangle moments and the tolerances. Angles are in radians,
 * counter-clockwise positive. The vector helpers work on the arguments they are given, whereas the
 * tolerances read shared global blocks, which their test must set and reset itself.
 */
#include "fem2d/geometry/vectors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "fem2d/common/control_blocks.h"
#include "fem2d/geometry/blocks.h"

namespace kal {
namespace {

constexpr double kPi = std::numbers::pi;

TEST(Vrot, TurnsCounterClockwise) {
  double v[2] = {3.0, -2.0};
  VROT(v, 0.0);
  EXPECT_EQ(v[0], 3.0);
  EXPECT_EQ(v[1], -2.0);
  double e[2] = {1.0, 0.0};
  VROT(e, kPi / 2.0);
  EXPECT_NEAR(e[0], 0.0, 1e-15);
  EXPECT_NEAR(e[1], 1.0, 1e-15);
  double w[2] = {1.0, 1.0};
  VROT(w, -kPi / 4.0);
  EXPECT_NEAR(w[0], std::sqrt(2.0), 1e-15);
  EXPECT_NEAR(w[1], 0.0, 1e-15);
}

TEST(Vangle, SignedAngleBetweenDirections) {
  struct Case {
    double a[2], b[2], ang;
  } cases[] = {
      {{1, 0}, {0, 1}, kPi / 2},
      {{0, 1}, {1, 0}, -kPi / 2},
      {{2, 0}, {-3, 0}, kPi},
      {{1, 1}, {5, 5}, 0.0},
      {{1, 0}, {1, -std::sqrt(3.0)}, -kPi / 3},
  };
  for (const auto& c : cases) {
    double ang = 99.0;
    VANGLE(c.a, c.b, ang);
    EXPECT_NEAR(ang, c.ang, 1e-14);
  }
  // A zero vector has no direction: the angle is 0, never NaN.
  const double z[2] = {0.0, 0.0};
  const double a[2] = {1.0, 2.0};
  double ang = 99.0;
  VANGLE(z, a, ang);
  EXPECT_EQ(ang, 0.0);
  VANGLE(a, z, ang);
  EXPECT_EQ(ang, 0.0);
}

TEST(Arcswp, SweepTakesTheAskedSense) {
  const double p1[2] = {1, 0}, p2[2] = {0, -1}, c[2] = {0, 0};
  struct Case {
    double in, out;
  } cases[] = {{0.0, -kPi / 2}, {1.0, 3 * kPi / 2}, {-1.0, -kPi / 2}, {-0.1, -kPi / 2}};
  for (const auto& k : cases) {
    double sw = k.in;
    ARCSWP(p1, p2, c, sw);
    EXPECT_NEAR(sw, k.out, 1e-12) << "sense " << k.in;
  }
  // The same direction from the centre: no sweep whatever the sense.
  const double q[2] = {3, 0};
  for (double in : {0.0, 1.0, -1.0}) {
    double sw = in;
    ARCSWP(p1, q, c, sw);
    EXPECT_EQ(sw, 0.0);
  }
}

TEST(Inswp, DirectionWithinSweep) {
  const double s[2] = {1, 0}, c[2] = {0, 0};
  // P lies at the angle of its direction from the centre, measured from S. In the first case that
  // is -π/2, which plus 2π is 3π/2, just the end of the sweep. The tolerance at the start lies
  // between 1e-7 and 1e-5.
  struct Case {
    double sweep, px, py;
    int inside;
  } cases[] = {
      {3 * kPi / 2, 0, -1, 1},                         // one turn later
      {kPi / 2, 0, -1, 0},                             //
      {kPi / 2, 0.5, 0.5, 1},                          // distance plays no part
      {kPi / 2, std::cos(-1e-7), std::sin(-1e-7), 1},  // within tolerance
      {kPi / 2, std::cos(-1e-5), std::sin(-1e-5), 0},  // beyond tolerance
      {-kPi / 2, 0, -1, 1},                            // clockwise
      {-kPi / 2, 0, 1, 0},                             //
      {-kPi / 2, std::cos(1e-7), std::sin(1e-7), 1},   //
      {2 * GEO_PI, -1, -1e-9, 1},                      // full turn
  };
  for (const auto& k : cases) {
    const double p[2] = {k.px, k.py};
    std::int32_t in = -1;
    INSWP(s, c, k.sweep, p, in);
    EXPECT_EQ(in, k.inside) << "sweep " << k.sweep << " P (" << k.px << ", " << k.py << ")";
  }
}

// The moment is area times centroid x, the origin being the third corner: 0.5 x (1 + 0 + 0) / 3 =
// 1/6. Swapping the points flips both signs, and the second call replaces the earlier results.
TEST(Trimom, AreaAndMomentOfTriangleWithOrigin) {
  const double p1[2] = {1, 0}, p2[2] = {0, 1};
  double a = 0, m = 0;
  TRIMOM(p1, p2, a, m);
  EXPECT_DOUBLE_EQ(a, 0.5);
  EXPECT_DOUBLE_EQ(m, 1.0 / 6.0);
  TRIMOM(p2, p1, a, m);
  EXPECT_DOUBLE_EQ(a, -0.5);
  EXPECT_DOUBLE_EQ(m, -1.0 / 6.0);
}

TEST(Tolerances, GeometryAndContactTolerance) {
  GLMT = {};
  STEP.CNTTOL() = 0.0;
  EXPECT_EQ(geometryTolerance(), 0.0);
  GLMT.words(2) = 1.0E-3;
  GLMT.words(3) = 0.5;
  // The product of the two words: 1.0E-3 x 0.5.
  EXPECT_DOUBLE_EQ(geometryTolerance(), 5.0E-4);
  STEP.CNTTOL() = 0.01;
  EXPECT_EQ(contactTolerance(), 0.01);
  // The blocks are global, so values left here would reach later tests in the same process.
  GLMT = {};
  STEP.CNTTOL() = 0.0;
}

}  // namespace
}  // namespace kal
