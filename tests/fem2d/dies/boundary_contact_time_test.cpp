// Contact time of boundary nodes against a deformable boundary: a node of one body
// approaching the boundary of another meets it at the analytic time; a node already inside
// and moving in gets 0; coded nodes and fixed segments are left out; the local coordinates
// of a point in a 4-node element.
#include "fem2d/dies/boundary_contact_time.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "fem2d/common/control_blocks.h"
#include "fem2d/geometry/blocks.h"
#include "tests/fem2d/driver/die_test_support.h"

namespace kal {
namespace {

using test::Arr;

// Target: the unit square of element 1 (nodes 1-4, boundary row 2, listed anticlockwise
// 1, 2, 3, 4, 1). Source: boundary row 1 of nodes 5, 6, 7 (5 the moving node, 6 and 7 far
// away and still).
class BoundaryTime : public ::testing::Test {
 protected:
  Arr<double> rz{2, 7}, urz{2, 7}, dtnode{1, 7};
  Arr<std::int32_t> nodbdy{1, 7}, codes{2, 7}, elmcon{4, 1};
  std::vector<std::int32_t> target = {1, 2, 3, 4, 1}, source = {5, 6, 7, 5},
                            elements = {1, 1, 1, 1, 1};
  void SetUp() override {
    STEP = {};
    GLMT = {};
    STEP.CNTTOL() = 1e-3;
    const double xy[7][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5, 1.5}, {5, 5}, {5, 6}};
    for (int n = 1; n <= 7; ++n) rz(1, n) = xy[n - 1][0], rz(2, n) = xy[n - 1][1];
    for (int k = 1; k <= 4; ++k) elmcon(k) = k;
    for (int n = 1; n <= 7; ++n) dtnode(n) = 10.0;
  }
  void TearDown() override { STEP = {}; }
  std::int32_t run() {
    BoundaryTimeArgs a;
    a.RZ = rz.view(), a.URZ = urz.view(), a.DTNODE = dtnode.view();
    a.NODBDY = nodbdy.view(), a.NODCOD = codes.view();
    a.source = View<std::int32_t>(source.data(), 1, 4), a.sourceCount = 4;
    a.target = View<std::int32_t>(target.data(), 1, 5), a.targetCount = 5;
    a.b = 1, a.c = 2;
    a.ELMCON = elmcon.view(), a.firstElement = 1, a.lastElement = 1;
    a.targetElements = View<std::int32_t>(elements.data(), 1, 5);
    std::int32_t flag = 0;
    BDYTIM(a, flag);
    return flag;
  }
};

TEST_F(BoundaryTime, NodeApproachingAnotherBodyMeetsItsBoundary) {
  struct Case {
    const char* what;
    double vx, vy, expect;
  };
  const Case cases[] = {
      {"straight down onto the top", 0.0, -1.0, 0.5},
      {"slanting onto the top", 0.2, -0.25, 2.0},
      {"moving away", 0.0, 1.0, 10.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dtnode(5) = 10.0, nodbdy(5) = 0;
    urz(1, 5) = c.vx, urz(2, 5) = c.vy;
    const std::int32_t flag = run();
    EXPECT_NEAR(dtnode(5), c.expect, 1e-12 * c.expect);
    EXPECT_EQ(nodbdy(5), c.expect < 10.0 ? 2 : 0);
    EXPECT_EQ(flag, c.expect < 10.0 ? 1 : 0);
  }
  // The top moving up to meet the node: relative closing speed 1.5.
  urz(1, 5) = 0.0, urz(2, 5) = -1.0;
  urz(2, 3) = urz(2, 4) = 0.5;
  dtnode(5) = 10.0;
  run();
  EXPECT_NEAR(dtnode(5), 0.5 / 1.5, 1e-12);
}

TEST_F(BoundaryTime, NodeInsideMovingInGetsZero) {
  rz(2, 5) = 0.9;
  urz(2, 5) = -1.0;
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(dtnode(5), 0.0);
  EXPECT_EQ(nodbdy(5), 2);
}

TEST_F(BoundaryTime, CodedNodesAndFixedSegmentsAreLeftOut) {
  urz(2, 5) = -1.0;
  codes(2, 5) = -2;  // already on the target
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(dtnode(5), 10.0);
  codes(2, 5) = 0;
  codes(1, 3) = 1, codes(1, 4) = 1;  // the top segment fixed in x at both ends
  run();
  EXPECT_EQ(dtnode(5), 10.0);
}

// Self-contact: a U of five unit squares (a foot of three, an arm on each end), its boundary
// row 1 run anticlockwise and checked against itself. Corner (1, 2) of the left arm moves
// across the gap towards the inner wall x = 2 of the right arm.
class SelfContactTime : public ::testing::Test {
 protected:
  static constexpr int NN = 12, NE = 5, NL = 13;
  Arr<double> rz{2, NN}, urz{2, NN}, dtnode{1, NN};
  Arr<std::int32_t> nodbdy{1, NN}, codes{2, NN}, elmcon{4, NE};
  std::vector<std::pair<int, int>> at = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2},
                                         {2, 2}, {2, 1}, {1, 1}, {1, 2}, {0, 2}, {0, 1}};
  std::vector<std::int32_t> list, elements = {1, 1, 2, 3, 3, 5, 5, 5, 2, 4, 4, 4, 1};
  void SetUp() override {
    STEP = {};
    GLMT = {};
    STEP.CNTTOL() = 1e-3;
    for (int n = 1; n <= NN; ++n) {
      rz(1, n) = at[n - 1].first, rz(2, n) = at[n - 1].second;
      dtnode(n) = 10.0;
      list.push_back(n);
    }
    list.push_back(1);
    const int cells[NE][2] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {2, 1}};
    for (int e = 1; e <= NE; ++e) {
      const int x = cells[e - 1][0], y = cells[e - 1][1];
      const int corner[4][2] = {{x, y}, {x + 1, y}, {x + 1, y + 1}, {x, y + 1}};
      for (int k = 1; k <= 4; ++k) elmcon(k, e) = node(corner[k - 1][0], corner[k - 1][1]);
    }
  }
  void TearDown() override { STEP = {}; }
  std::int32_t node(int x, int y) const {
    for (std::size_t n = 0; n < at.size(); ++n)
      if (at[n] == std::make_pair(x, y)) return static_cast<std::int32_t>(n + 1);
    ADD_FAILURE() << "no node at " << x << "," << y;
    return 1;
  }
  std::int32_t run() {
    BoundaryTimeArgs a;
    a.RZ = rz.view(), a.URZ = urz.view(), a.DTNODE = dtnode.view();
    a.NODBDY = nodbdy.view(), a.NODCOD = codes.view();
    a.source = a.target = View<std::int32_t>(list.data(), 1, NL);
    a.sourceCount = a.targetCount = NL;
    a.b = a.c = 1;
    a.ELMCON = elmcon.view(), a.firstElement = 1, a.lastElement = NE;
    a.targetElements = View<std::int32_t>(elements.data(), 1, NL);
    std::int32_t flag = 0;
    BDYTIM(a, flag);
    return flag;
  }
};

TEST_F(SelfContactTime, ArmCornerMeetsTheOtherArm) {
  // The corner runs (1 + vx t, 2 + vy t); the wall x = 2 + w t spans y = 1 to 2, so the meet
  // time is 1 / (vx - w), the meet point inside the wall.
  struct Case {
    const char* what;
    double vx, vy, w, expect;
  };
  const Case cases[] = {
      {"across the gap", 0.8, -0.3, 0.0, 1.25},
      {"the wall coming to meet it", 0.8, -0.3, -0.2, 1.0},
      {"steeply down, meeting the wall near its foot", 0.5, -0.45, 0.0, 2.0},
      {"moving up, away from the body", 0.0, 1.0, 0.0, 10.0},
  };
  const std::int32_t g = node(1, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int n = 1; n <= NN; ++n) dtnode(n) = 10.0, nodbdy(n) = 0, urz(1, n) = urz(2, n) = 0.0;
    urz(1, g) = c.vx, urz(2, g) = c.vy;
    urz(1, node(2, 2)) = urz(1, node(2, 1)) = c.w;
    const std::int32_t flag = run();
    EXPECT_NEAR(dtnode(g), c.expect, 1e-12 * c.expect);
    EXPECT_EQ(nodbdy(g), c.expect < 10.0 ? 1 : 0);
    EXPECT_EQ(flag, c.expect < 10.0 ? 1 : 0);
  }
}

TEST(ElementLocalCoordinates, InsideAndOutside) {
  const double sq[8] = {0, 0, 2, 0, 2, 2, 0, 2};
  const double skew[8] = {0, 0, 2, 0, 3, 2, 0, 1};
  struct Case {
    const double* X;
    double px, py;
    int flag;
    double xi, eta;
  };
  const Case cases[] = {
      {sq, 0.5, 1.5, 0, -0.5, 0.5},
      {sq, 2.0, 2.0, 0, 1.0, 1.0},
      {sq, 2.5, 1.0, 1, 0, 0},
      {skew, 1.25, 0.75, 0, 0.0, 0.0},  // the centre of the skewed element
  };
  for (const Case& c : cases) {
    const double P[2] = {c.px, c.py};
    double xi = 9, eta = 9;
    std::int32_t flag = -1;
    ELMLOC(c.X, P, xi, eta, flag);
    EXPECT_EQ(flag, c.flag);
    if (c.flag == 0) {
      EXPECT_NEAR(xi, c.xi, 1e-12);
      EXPECT_NEAR(eta, c.eta, 1e-12);
    }
  }
}

}  // namespace
}  // namespace kal
