// Contact time of a node against die outlines and the relative-motion kernels: meet times
// of a node approaching a straight, an arc and a rotating die compared with the analytic
// values, the band kernels on fixed segments and arcs, and the quick zero-time tests.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/dies/die_contact_time.h"
#include "fem2d/dies/motion_kernels.h"
#include "fem2d/geometry/blocks.h"

namespace kal {
namespace {

constexpr double kPi = 3.14159265358979323846;

class DieContactTime : public ::testing::Test {
 protected:
  void SetUp() override {
    GETP = {};
    STEP = {};
    GLMT = {};
    ALEW = {};
    GETP.IGEOTP = 2;
    STEP.CNTTOL() = 1.0e-4;
  }
  void TearDown() override {
    GETP = {};
    STEP = {};
    GLMT = {};
  }
  static std::vector<double> line(double x1, double y1, double x2, double y2) {
    return {1.0, x1, y1, x2, y2, 0.0};
  }
  static std::vector<double> arc(double cx, double cy, double r, double from, double sweep) {
    return {2.0, cx + r * std::cos(from), cy + r * std::sin(from), cx, cy, sweep};
  }
  static double dietim(const std::vector<double>& ent, const DieMotion& die, double x, double y,
                       double vx, double vy, double t = 10.0) {
    const double X[2] = {x, y}, V[2] = {vx, vy};
    DIETIM(std::int32_t(ent.size() / 6), die, ent.data(), X, V, t);
    return t;
  }
};

TEST_F(DieContactTime, NodeApproachingStraightAndArcDiesMeetsAtTheAnalyticTime) {
  DieMotion still, down;
  down.vel[1] = -1.0;
  struct Case {
    const char* what;
    std::vector<double> ent;
    DieMotion die;
    double x, y, vx, vy, expect;
  };
  const Case cases[] = {
      // Flat top die at y = 2 (the body below it, on the right of the outline).
      {"flat die, node moving up", line(-1, 2, 3, 2), still, 1.0, 1.0, 0.0, 0.5, 2.0},
      {"flat die moving down, node slanting", line(-1, 2, 3, 2), down, 1.0, 1.0, 0.3, 0.5,
       1.0 / 1.5},
      // Slanted die y = 3 - x / 2 from (0, 3) to (4, 1).
      {"slanted die", line(0, 3, 4, 1), still, 1.0, 0.0, 0.0, 1.0, 2.5},
      {"two lines, node under the second",
       [] {
         std::vector<double> e = line(-1, 2, 1, 2), f = line(1, 2, 3, 3);
         e.insert(e.end(), f.begin(), f.end());
         return e;
       }(),
       still, 2.0, 0.0, 0.0, 2.0, 1.25},
      // Convex arc (die material inside the unit circle), node below moving up.
      {"convex arc", arc(0, 0, 1, -0.75 * kPi, 0.5 * kPi), still, 0.3, -3.0, 0.0, 1.0,
       3.0 - std::sqrt(0.91)},
      {"convex arc, die moving down", arc(0, 0, 1, -0.75 * kPi, 0.5 * kPi), down, 0.3, -3.0, 0.0,
       -0.5, (3.0 - std::sqrt(0.91)) / 0.5},
      // Concave arc (clockwise: die material outside the circle), node inside moving down.
      {"concave arc", arc(0, 0, 1, -0.25 * kPi, -0.5 * kPi), still, 0.2, 0.0, 0.0, -1.0,
       std::sqrt(0.96)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const double t = dietim(c.ent, c.die, c.x, c.y, c.vx, c.vy);
    EXPECT_NEAR(t, c.expect, 1e-9 * c.expect);
  }
}

TEST_F(DieContactTime, NodeApproachingRotatingDieMeetsAtTheAnalyticTime) {
  // The line from (1, 0) to (3, 0) turns clockwise at 1 rad/s about the origin; the node
  // starts at (0.8, -0.3) and moves along +x at 2: tan(t) (0.8 + 2 t) = 0.3.
  DieMotion die;
  die.omega = -1.0;
  double ref = 0.2;
  for (int i = 0; i < 60; ++i) {
    const double f = std::tan(ref) * (0.8 + 2 * ref) - 0.3;
    const double df = (0.8 + 2 * ref) / (std::cos(ref) * std::cos(ref)) + 2 * std::tan(ref);
    ref -= f / df;
  }
  const double t = dietim(line(1, 0, 3, 0), die, 0.8, -0.3, 2.0, 0.0, 1.0);
  EXPECT_NEAR(t, ref, 1e-9 * ref);
  // Rotation switched off through the rolling word: the line is fixed and the node passes
  // beside it, under its start.
  double X[2] = {0.8, -0.3}, V[2] = {2.0, 0.0}, tf = 1.0;
  const std::vector<double> ent = line(1, 0, 3, 0);
  DieMotion fixed;
  DIETIM(1, fixed, ent.data(), X, V, tf);
  EXPECT_EQ(tf, 1.0);
}

TEST_F(DieContactTime, NoRelativeMotionOrMovingAwayLeavesTheTime) {
  DieMotion together;
  together.vel[1] = 0.7;
  EXPECT_EQ(dietim(line(-1, 2, 3, 2), together, 1.0, 1.0, 0.0, 0.7), 10.0);
  DieMotion still;
  EXPECT_EQ(dietim(line(-1, 2, 3, 2), still, 1.0, 1.0, 0.0, -1.0), 10.0);     // moving away
  EXPECT_EQ(dietim(line(-1, 2, 3, 2), still, 1.0, 1.0, 0.0, 0.5, 1.0), 1.0);  // beyond the limit
}

TEST_F(DieContactTime, NodeAtOrBehindTheSurfaceMovingInGetsZero) {
  DieMotion still;
  struct Case {
    const char* what;
    double x, y, vx, vy, expect;
  };
  const Case cases[] = {
      {"on the line, moving in", 1.0, 2.0, 0.0, 1.0, 0.0},
      {"behind the line, moving in", 1.0, 2.01, 0.0, 1.0, 0.0},
      {"behind the line, moving out", 1.0, 2.01, 0.0, -1.0, 10.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(dietim(line(-1, 2, 3, 2), still, c.x, c.y, c.vx, c.vy), c.expect);
  }
  // Behind the surface in the machining mode: 0 whatever the motion.
  ALEW.NALEST = 1, ALEW.ALEOPT = 1;
  EXPECT_EQ(dietim(line(-1, 2, 3, 2), still, 1.0, 2.01, 0.0, -1.0), 0.0);
  ALEW = {};
}

TEST_F(DieContactTime, ZeroAtAJunctionIsDroppedWhenTheNodeLeavesTheNeighbour) {
  // Two lines meeting at (1, 2): the first flat, the second rising to (3, 4). A node on the
  // junction moving just outside the second line keeps its time; moving into the die, 0.
  std::vector<double> e = line(-1, 2, 1, 2), f = line(1, 2, 3, 4);
  e.insert(e.end(), f.begin(), f.end());
  DieMotion still;
  EXPECT_EQ(dietim(e, still, 1.0, 2.0, 1.0, 0.9), 10.0);
  EXPECT_EQ(dietim(e, still, 1.0, 2.0, 1.0, 1.1), 0.0);
  // Geometry type 1: a die line on the axis (both ends at x <= 0) is passed over.
  GETP.IGEOTP = 1;
  EXPECT_EQ(dietim(line(0, 3, 0, -1), still, 0.5, 1.0, -1.0, 0.0), 10.0);
}

TEST_F(DieContactTime, EntitySideAndRayKernels) {
  const std::vector<double> l = line(0, 0, 1, 0), a = arc(0, 0, 1, 0, 1.0);
  const double X[2] = {0.5, -0.1}, out[2] = {0.0, -1.0}, in[2] = {0.0, 1.0};
  EXPECT_EQ(ENTSID(l.data(), X, out), 1);
  EXPECT_EQ(ENTSID(l.data(), X, in), 2);
  const double Y[2] = {1.5, 0.5}, away[2] = {1.0, 0.0};
  EXPECT_EQ(ENTSID(a.data(), Y, away), 1);
  double t = 5.0;
  std::int32_t hit = 0;
  const double A[2] = {0, 0}, B[2] = {1, 0}, P[2] = {0.5, -2.0}, d[2] = {0.0, 4.0};
  RAYSEG(A, B, P, d, t, hit);
  EXPECT_DOUBLE_EQ(t, 0.5);
  EXPECT_EQ(hit, 1);
  const double Q[2] = {3.0, -2.0};
  t = 5.0, hit = 0;
  RAYSEG(A, B, Q, d, t, hit);  // the ray passes beyond the line's end
  EXPECT_EQ(t, 5.0);
  EXPECT_EQ(hit, 0);
  double v[4];
  const double C[2] = {0.0, 0.0};
  ROTVEL(B, Q, C, 2.0, v);
  EXPECT_NEAR(v[0], 0.0, 1e-5);
  EXPECT_NEAR(v[1], 2.0, 1e-11);
  EXPECT_NEAR(v[2], 4.0, 1e-5);
  EXPECT_NEAR(v[3], 6.0, 1e-5);
}

TEST(MotionKernels, QuadraticRoots) {
  struct Case {
    double a, b, c;
    int count;
    double r1, r2;
  };
  const Case cases[] = {
      {0, 0, 1, 0, 0, 0},     // no equation
      {0, 2, -1, 1, 0.5, 0},  // linear
      {1, -3, 2, 2, 1, 2},    // ascending
      {-1, 3, -2, 2, 1, 2},   // ascending with a negative leading coefficient
      {1, 2, 1, 1, -1, 0},    // double root
      {1, 0, 1, 0, 0, 0},     // complex
  };
  for (const Case& c : cases) {
    double r[2] = {0, 0};
    std::int32_t n = -1;
    QUADRT(c.a, c.b, c.c, r, n);
    ASSERT_EQ(n, c.count);
    if (n >= 1) {
      EXPECT_DOUBLE_EQ(r[0], c.r1);
    }
    if (n == 2) {
      EXPECT_DOUBLE_EQ(r[1], c.r2);
    }
  }
}

TEST(MotionKernels, SegmentBandAndEnds) {
  const double P1[2] = {0, 0}, P2[2] = {2, 0}, Z[2] = {0, 0};
  struct Case {
    const char* what;
    double x, y, vx, vy;
    std::int32_t statusIn;
    double tau;
    std::int32_t status;
  };
  const Case cases[] = {
      {"sliding along: runs over the far end", 0.5, 0.0, 1.0, 0.0, 0, 1.5, 2},
      {"sliding back: runs over the start", 0.5, 0.0, -0.5, 0.0, 0, 1.0, 1},
      {"drifting off the line", 0.5, 0.0, 0.1, 0.01, 0, 0.1 / 0.01, 0},
      {"drifting into the line", 0.5, 0.0, 0.1, -0.02, 0, 0.1 / 0.02, 0},
      {"on the start end moving inward", 0.0, 0.0, 1.0, 0.0, 0, 2.0, 2},
      {"start-end test skipped", 0.5, 0.0, -0.5, 0.0, 2, kNoEventTime, 2},
      {"off the band", 0.5, 0.5, 1.0, 0.0, 0, 0.0, -1},
      {"behind the start", -1.0, 0.0, 1.0, 0.0, 0, 0.0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const double X[2] = {c.x, c.y}, V[2] = {c.vx, c.vy};
    double tau = -7.0;
    std::int32_t status = c.statusIn;
    SEGSLD({P1, P2, Z, Z, X, V}, 0.1, tau, status);
    EXPECT_NEAR(tau, c.tau, 1e-12 * (1 + c.tau));
    EXPECT_EQ(status, c.status);
  }
}

TEST(MotionKernels, ArcBandAndEnds) {
  // Quarter arc of radius 1 from (1, 0) anticlockwise to (0, 1); band half-width 0.1.
  const double A[2] = {1, 0}, C[2] = {0, 0};
  const double S = 0.5 * kPi;
  struct Case {
    const char* what;
    double x, y, dx, dy, tau;
    std::int32_t status;
  };
  const double c45 = std::sqrt(0.5);
  const Case cases[] = {
      {"tangent: leaves the band outward", c45, c45, -1.0, 1.0,
       std::sqrt(1.1 * 1.1 - 1.0) / std::sqrt(2.0), 0},
      {"radially inward: inner band edge", c45, c45, -c45, -c45, 0.1, 0},
      // From 5 degrees before an end along the tangent: the end radius is met after tan 5°.
      {"tangent near the far end", std::cos(kPi * 85 / 180), std::sin(kPi * 85 / 180),
       -std::sin(kPi * 85 / 180), std::cos(kPi * 85 / 180), std::tan(kPi * 5 / 180), 2},
      {"tangent near the start", std::cos(kPi * 5 / 180), std::sin(kPi * 5 / 180),
       std::sin(kPi * 5 / 180), -std::cos(kPi * 5 / 180), std::tan(kPi * 5 / 180), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const double X[2] = {c.x, c.y}, d[2] = {c.dx, c.dy};
    double tau = 99.0;
    std::int32_t status = 7;
    ARCSLD(A, C, S, X, d, 0.1, tau, status);
    EXPECT_NEAR(tau, c.tau, 1e-12);
    EXPECT_EQ(status, c.status);
  }
  // Off the band: nothing.
  const double far[2] = {2, 0}, d[2] = {0, 1};
  double tau = 99.0;
  std::int32_t status = 7;
  ARCSLD(A, C, S, far, d, 0.1, tau, status);
  EXPECT_EQ(tau, 99.0);
  EXPECT_EQ(status, -1);
}

TEST(MotionKernels, ArcTimeOnTheArcInwardStaysZeroOutwardTakesTheBandTime) {
  GLMT = {};
  GLMT.words(2) = 1e-3, GLMT.words(3) = 1e-3;
  const double A[2] = {1, 0}, C[2] = {0, 0}, S = 0.5 * kPi, c45 = std::sqrt(0.5);
  const double X[2] = {c45, c45};
  const double in[2] = {-1.0, -1.0};
  double tau = 5.0;
  std::int32_t hit = 0;
  ARCTIM(A, C, S, X, in, tau, 0.1, hit);
  EXPECT_NEAR(tau, 0.0, 1e-12);
  EXPECT_EQ(hit, 1);
  // A path tangent to the circle: one double crossing, at the touching point.
  const double T0[2] = {c45 + 1.0 * c45, c45 - 1.0 * c45}, tangent[2] = {-1.0, 1.0};
  tau = 5.0, hit = 0;
  ARCTIM(A, C, S, T0, tangent, tau, 0.1, hit);
  EXPECT_EQ(hit, 0);  // moving along the circle, not into it
  GLMT = {};
}

TEST(MotionKernels, RowSortByColumn) {
  std::vector<double> a = {3, 30, 1, 10, 2, 20};
  View<double> v(a.data(), 2, 6);
  ROWSRT(v, 1, 3, 1, 2);
  EXPECT_EQ(a, (std::vector<double>{1, 10, 2, 20, 3, 30}));
  ROWSRT(v, 2, 3, -1, 2);
  EXPECT_EQ(a, (std::vector<double>{3, 30, 2, 20, 1, 10}));
}

}  // namespace
}  // namespace kal
