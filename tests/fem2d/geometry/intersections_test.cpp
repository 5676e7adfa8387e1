#include "fem2d/geometry/intersections.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/items.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "fem2d/common/blocks.h"
#include "fem2d/geometry/blocks.h"

namespace kal {
namespace {

constexpr double kPi = std::numbers::pi;

TEST(Linint, CrossingsAndMisses) {
  struct Case {
    double p[4], q[4];
    int flag;
    double s, t, x, y;
  } cases[] = {
      {{0, 0, 2, 0}, {1, -1, 1, 1}, 1, 0.5, 0.5, 1, 0},
      {{0, 0, 1, 0}, {2, -1, 2, 1}, 0, 0, 0, 0, 0},
      {{0, 0, 2, 0}, {1, 0, 3, 0}, 0, 0, 0, 0, 0},       // parallel and overlapping
      {{0, 0, 2, 0}, {2, -1, 2, 1}, 1, 1.0, 0.5, 2, 0},  // touching at an end
      {{0, 0, 4, 4}, {0, 4, 4, 0}, 1, 0.5, 0.5, 2, 2},
  };
  for (const auto& c : cases) {
    double x[2] = {-9, -9}, t[2] = {-9, -9};
    std::int32_t flag = -1;
    LININT(c.p, c.q, x, t, 2, flag);
    EXPECT_EQ(flag, c.flag);
    if (c.flag == 1) {
      EXPECT_DOUBLE_EQ(t[0], c.s);
      EXPECT_DOUBLE_EQ(t[1], c.t);
      EXPECT_DOUBLE_EQ(x[0], c.x);
      EXPECT_DOUBLE_EQ(x[1], c.y);
    } else {
      EXPECT_EQ(x[0], -9);  // left unchanged
      EXPECT_EQ(t[0], -9);
    }
  }
  // Row length 3: the second point of each segment starts three values after the first.
  const double p[6] = {0, 0, 99, 2, 0, 99}, q[6] = {1, -1, 99, 1, 1, 99};
  double x[2], t[2];
  std::int32_t flag = 0;
  LININT(p, q, x, t, 3, flag);
  EXPECT_EQ(flag, 1);
  EXPECT_DOUBLE_EQ(x[0], 1.0);
}

TEST(Segint, ToleranceCases) {
  const double a[2] = {0, 0}, b[2] = {2, 0};
  struct Case {
    double c[2], d[2];
    int flag;
    double x, y;
  } cases[] = {
      {{1, -1}, {1, 1}, 1, 1, 0},
      {{1, 1e-7}, {1, 1}, 1, 1, 1e-7},            // C within the tolerance: X = C
      {{1, 1}, {1, 1e-7}, 1, 1, 1e-7},            // D within the tolerance: X = D
      {{1, 1}, {1, 3}, 0, 0, 0},                  // same side
      {{0.5, 1e-7}, {1.5, -1e-7}, 0, 0, 0},       // collinear within the tolerance
      {{3, -1}, {3, 1}, 0, 0, 0},                 // beyond B
      {{-1, -1}, {0, 1e-7 / 2}, 1, 0, 1e-7 / 2},  // D within the tolerance at A
      {{1, -1}, {3, 1}, 1, 2, 0},                 // crosses at B
  };
  for (const auto& k : cases) {
    double x[2] = {-9, -9};
    std::int32_t flag = -1;
    SEGINT(a, b, k.c, k.d, x, flag, 1.0E-6);
    EXPECT_EQ(flag, k.flag) << k.c[0] << "," << k.c[1] << " " << k.d[0] << "," << k.d[1];
    if (k.flag == 1) {
      EXPECT_NEAR(x[0], k.x, 1e-15);
      EXPECT_NEAR(x[1], k.y, 1e-15);
    }
  }
  // A segment of zero length crosses nothing (and writes no NaN).
  const double c[2] = {1, 0};
  double x[2] = {-9, -9};
  std::int32_t flag = -1;
  SEGINT(a, a, c, b, x, flag, 1.0E-6);
  EXPECT_EQ(flag, 0);
  SEGINT(a, b, c, c, x, flag, 1.0E-6);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(x[0], -9);
}

TEST(Segitl, ToleranceOfTheRun) {
  GLMT = {};
  GLMT.words(2) = 1.0;
  GLMT.words(3) = 1.0;  // capped at 1.0E-5
  const double a[2] = {0, 0}, b[2] = {2, 0}, c[2] = {1, 5e-6}, d[2] = {1, 1};
  const double e[2] = {1, 5e-5};
  double x[2];
  std::int32_t flag = 0;
  SEGITL(a, b, c, d, x, flag);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(x[1], 5e-6);
  SEGITL(a, b, e, d, x, flag);
  EXPECT_EQ(flag, 0);  // 5e-5 > tolerance, and the product 5e-5 with D is above it too
  GLMT = {};
}

TEST(Arcint, SegmentAgainstArc) {
  GLMT = {};
  GLMT.words(2) = 1.0E-9;
  GLMT.words(3) = 1.0;
  const double p1[2] = {-2, 0.5}, p2[2] = {2, 0.5};
  const double r = std::sqrt(0.75);
  double half[6] = {2, 1, 0, 0, 0, kPi};
  double x[4];
  std::int32_t n = -1;
  ARCINT(p1, p2, half, x, n, 1, 0.0);
  ASSERT_EQ(n, 2);
  EXPECT_NEAR(x[0], -r, 1e-12);
  EXPECT_NEAR(x[1], 0.5, 1e-12);
  EXPECT_NEAR(x[2], r, 1e-12);
  EXPECT_NEAR(x[3], 0.5, 1e-12);
  // Along the arc: turning counter-clockwise from the direction of P1 (about 166 degrees),
  // the point at 30 degrees comes before the one at 150 degrees.
  ARCINT(p1, p2, half, x, n, 2, 0.0);
  ASSERT_EQ(n, 2);
  EXPECT_NEAR(x[0], r, 1e-12);
  EXPECT_NEAR(x[2], -r, 1e-12);
  // A quarter arc holds one of them.
  double quarter[6] = {2, 1, 0, 0, 0, kPi / 2};
  ARCINT(p1, p2, quarter, x, n, 1, 0.0);
  ASSERT_EQ(n, 1);
  EXPECT_NEAR(x[0], r, 1e-12);
  // The segment's extent (widened by TOL) limits the points; a line past the circle meets none.
  const double q2[2] = {0.5, 0.5};
  ARCINT(p1, q2, half, x, n, 1, 0.0);
  EXPECT_EQ(n, 1);
  EXPECT_NEAR(x[0], -r, 1e-12);
  const double s1[2] = {-2, 1.5}, s2[2] = {2, 1.5};
  ARCINT(s1, s2, half, x, n, 1, 0.0);
  EXPECT_EQ(n, 0);
  // A segment of zero length meets nothing.
  ARCINT(p1, p1, half, x, n, 1, 0.0);
  EXPECT_EQ(n, 0);
  GLMT = {};
}

class TctsegTest : public ::testing::Test {
 protected:
  void SetUp() override {
    STEP.CNTTOL() = 0.0;
    GLMT = {};
    STEP.CNTTOL() = 1.0E-4;
    ADS2 = {};
  }
  void TearDown() override {
    STEP.CNTTOL() = 0.0;
    GLMT = {};
  }
  double seg[4] = {0, 0, 2, 0};
};

TEST_F(TctsegTest, TimeToContactCases) {
  struct Case {
    double vseg[4], p[2], vp[2], dtIn;
    int flag;
    double dt;
  } cases[] = {
      {{0, 0, 0, 0}, {1, -1}, {0, 1}, 5, 1, 1.0},       // point moving onto the segment
      {{0, 0, 0, 0}, {1, 1}, {0, -1}, 5, 0, 5.0},       // already on the left side
      {{0, -1, 0, -1}, {1, -1}, {0, 0}, 5, 1, 1.0},     // segment moving onto the point
      {{0, 0, 0, 0}, {1, 0}, {0, 1}, 5, 1, 0.0},        // on the segment, moving to its left
      {{0, 0, 0, 0}, {1, 0}, {0, -1}, 5, 0, 5.0},       // on the segment, moving to its right
      {{0, 0, 0, 0}, {1, -1}, {0, 0}, 5, 0, 5.0},       // nothing moves
      {{0, 0, 0, 0}, {1, -1}, {0, -1}, 5, 0, 5.0},      // moving away
      {{0, 0, 0, 0}, {3, -1}, {0, 1}, 5, 0, 5.0},       // passes beyond B
      {{1, 0, 0, -1}, {1.5, -0.5}, {0, 0}, 5, 1, 1.0},  // turning segment, double root
  };
  for (const auto& c : cases) {
    double dt = c.dtIn;
    std::int32_t flag = -9;
    TCTSEG(seg, c.vseg, c.p, c.vp, dt, flag);
    EXPECT_EQ(flag, c.flag) << "P (" << c.p[0] << ", " << c.p[1] << ")";
    EXPECT_NEAR(dt, c.dt, 1e-12) << "P (" << c.p[0] << ", " << c.p[1] << ")";
  }
}

TEST_F(TctsegTest, QuadraticRootPutsPointBetweenEnds) {
  // A moves right, B moves down: the point meets the turning segment between its ends.
  const double vseg[4] = {1, 0, 0, -1}, p[2] = {1.5, -0.4}, vp[2] = {0, 0};
  double dt = 5;
  std::int32_t flag = 0;
  TCTSEG(seg, vseg, p, vp, dt, flag);
  ASSERT_EQ(flag, 1);
  EXPECT_NEAR(dt, (1.9 - std::sqrt(1.9 * 1.9 - 3.2)) / 2, 1e-12);
  const double ax = dt, ay = 0, bx = 2, by = -dt;
  EXPECT_NEAR((p[0] - ax) * (by - ay) - (p[1] - ay) * (bx - ax), 0.0, 1e-12);
  EXPECT_GT(p[0], ax);
  EXPECT_LT(p[0], bx);
}

TEST_F(TctsegTest, RowLengthAndDegenerateSegment) {
  // A and B as rows of a coordinate array with three values per row.
  const double rows[6] = {0, 0, 7, 2, 0, 7};
  const double v[4] = {0, 0, 0, 0}, p[2] = {1, -1}, vp[2] = {0, 1};
  double dt = 5;
  std::int32_t flag = 0;
  TCTSEG(rows, 3, v, p, vp, dt, flag);
  EXPECT_EQ(flag, 1);
  EXPECT_DOUBLE_EQ(dt, 1.0);
  rowLength(item::RZ) = 3;  // the row length of the coordinates
  dt = 5;
  TCTSEG(rows, v, p, vp, dt, flag);
  EXPECT_EQ(flag, 1);
  EXPECT_DOUBLE_EQ(dt, 1.0);
  ADS2 = {};
  // A segment of zero length is never reached; DT stays.
  const double point[4] = {1, 0, 1, 0};
  dt = 5;
  TCTSEG(point, v, p, vp, dt, flag);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(dt, 5.0);
}

TEST(Swpchk, PathAgainstSweptArea) {
  const double seg[4] = {0, 0, 2, 0};
  struct Case {
    double vseg[4], p[2], vp[2], dt;
    int flag;
  } cases[] = {
      {{0, 0, 0, 0}, {1, -1}, {0, 1}, 5, 1},        // path crosses the segment
      {{0, -1, 0, -1}, {1, -1}, {0, 0.1}, 0.5, 0},  // neither end inside the swept area
      {{0, -1, 0, -1}, {1, -1}, {0, 1}, 2, 1},      // path crosses side A->B
      {{0, -4, 0, -4}, {1, -1}, {0.1, 0}, 1, 1},    // path wholly inside the swept area
      {{0, -1, 0, -1}, {5, 5}, {1, 0}, 1, 0},       // far away
  };
  for (const auto& c : cases) {
    std::int32_t flag = -1;
    SWPCHK(c.p, c.vp, seg, c.vseg, c.dt, flag);
    EXPECT_EQ(flag, c.flag) << c.p[0] << "," << c.p[1] << " dt " << c.dt;
  }
}

}  // namespace
}  // namespace kal
