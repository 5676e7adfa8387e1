// Sliding-error limit of the time step: a contact node sliding along a curved or kinked
// master (die entities or the segments of a node boundary) may not leave the band of the
// contact tolerance before the increment ends.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fem2d/common/control_blocks.h"
#include "fem2d/dies/die_record.h"
#include "fem2d/dies/time_step_criteria.h"
#include "fem2d/geometry/blocks.h"
#include "tests/fem2d/driver/die_test_support.h"

namespace kal {
namespace {

using test::Arr;

constexpr double kPi = 3.14159265358979323846;
constexpr double T = 0.01;

// Node 1 (the slave, boundary 1 holds it alone) against boundary 2: die entities or the
// node boundary of nodes 2, 3, 4 (closed list 2, 3, 4, 2).
class SlidingError : public ::testing::Test {
 protected:
  Arr<double> bndry{60, 2}, rz{2, 4}, urz{2, 4}, dtnode{1, 4};
  Arr<std::int32_t> bdynod{1, 6}, codes{2, 4}, pairs{7, 1};
  std::vector<double> ent;
  void SetUp() override {
    STEP = {};
    GLMT = {};
    STEP.CNTTOL() = T;
    bdynod(1) = 1, bdynod(2) = 2, bdynod(3) = 3, bdynod(4) = 4, bdynod(5) = 2;
    bndry(dw::kind, 1) = 3, bndry(dw::nodeCount, 1) = 1, bndry(dw::firstNode, 1) = 1;
    codes(2, 1) = -2;
    pairs(2) = 1, pairs(3) = 2, pairs(4) = 1, pairs(5) = 1;
  }
  void TearDown() override {
    STEP = {};
    GLMT = {};
  }
  void dies(std::vector<double> e) {
    ent = std::move(e);
    bndry(dw::kind, 2) = ent[0] == 2.0 ? 2 : 1;
    bndry(dw::entityCount, 2) = double(ent.size() / 6), bndry(dw::firstEntity, 2) = 1;
    pairs(1) = 4;
  }
  double dtgeom(double cand, std::int32_t& flag) {
    flag = 0;
    for (int n = 1; n <= 4; ++n) dtnode(n) = cand;
    DTGEOM(bndry.view(), rz.view(), urz.view(), View<double>(ent.data(), 6, ent.size()),
           dtnode.view(), bdynod.view(), codes.view(), pairs.view(), 1, cand, flag);
    return cand;
  }
};

TEST_F(SlidingError, NodeSlidingOnAnArcDieLeavesTheBandAtTheChordErrorTime) {
  // Convex arc of radius 1 (die inside), from 30 to 150 degrees; the node on its top moves
  // along the tangent at 2: it is T off the arc after sqrt((1 + T)^2 - 1) / 2.
  dies({2.0, std::cos(kPi / 6), std::sin(kPi / 6), 0.0, 0.0, 2 * kPi / 3});
  rz(1, 1) = 0.0, rz(2, 1) = 1.0, urz(1, 1) = 2.0;
  const double expect = std::sqrt((1 + T) * (1 + T) - 1) / 2;
  std::int32_t flag = 0;
  const double dt = dtgeom(0.5, flag);
  EXPECT_NEAR(dt, expect, 1e-12);
  EXPECT_EQ(flag, 1);
  EXPECT_NEAR(dtnode(1), expect, 1e-12);
  // At the end of the increment the node is no farther than the tolerance from the die.
  const double x = 2.0 * dt, y = 1.0;
  EXPECT_LE(std::hypot(x, y) - 1.0, T + 1e-12);
  // A shorter increment stands; a die moving with the node gives no limit.
  EXPECT_EQ(dtgeom(0.05, flag), 0.05);
  EXPECT_EQ(flag, 0);
  bndry(dw::velX, 2) = 2.0;
  EXPECT_EQ(dtgeom(0.5, flag), 0.5);
}

TEST_F(SlidingError, NodeRunsOverAKinkOntoTheNextEntityOrSegment) {
  // Line 1 along y = 0 from x = 0 to 1, line 2 rising from (1, 0) to (2, 0.5); the node
  // starts at x = 0.1 sliding along +x at 3: it passes the kink after 0.3 and is T off line
  // 2 after a further T sqrt(1.25) / 0.5 / 3. (It reaches the kink a rounding short of it:
  // a walk standing exactly on a master node looks at the segment behind it first.)
  const double expect = 0.3 + T * std::sqrt(1.25) / 0.5 / 3.0;
  rz(1, 1) = 0.1, urz(1, 1) = 3.0;
  dies({1.0, 0, 0, 1, 0, 0, 1.0, 1, 0, 2, 0.5, 0});
  std::int32_t flag = 0;
  EXPECT_NEAR(dtgeom(2.0, flag), expect, 1e-12);
  EXPECT_EQ(flag, 1);
  // The same master as the node boundary 2, 3, 4 (segment 1 from node 2 to node 3).
  const double xy[3][2] = {{0, 0}, {1, 0}, {2, 0.5}};
  for (int n = 2; n <= 4; ++n) rz(1, n) = xy[n - 2][0], rz(2, n) = xy[n - 2][1];
  bndry(dw::kind, 2) = 3, bndry(dw::nodeCount, 2) = 4, bndry(dw::firstNode, 2) = 2;
  pairs(1) = 1;
  EXPECT_NEAR(dtgeom(2.0, flag), expect, 1e-12);
  EXPECT_EQ(flag, 1);
  // The tolerance words of the projections are restored after the walk.
  EXPECT_EQ(GLMT.words(2), 0.0);
}

TEST_F(SlidingError, NodesNotWalked) {
  dies({1.0, 0, 0, 1, 0, 0, 1.0, 1, 0, 2, 0.5, 0});
  rz(1, 1) = 0.5, urz(1, 1) = 1.0;
  std::int32_t flag = 0;
  codes(2, 1) = -3;  // in contact with another boundary
  EXPECT_EQ(dtgeom(2.0, flag), 2.0);
  codes(2, 1) = -2;
  STEP.CNTTOL() = 0.0;  // no tolerance: no limit
  EXPECT_EQ(dtgeom(2.0, flag), 2.0);
  EXPECT_EQ(flag, 0);
}

TEST_F(SlidingError, WalkTurningBackKeepsItsTime) {
  // A V-shaped outline: line 1 falling to (1, 0), line 2 rising from there. A node in the
  // notch moving along +x runs over the end of line 1, then back over the start of line 2:
  // the walk stops at the turn-back with the time it has gathered.
  const std::vector<double> e = {1.0, 0, 1, 1, 0, 0, 1.0, 1, 0, 2, 1, 0};
  const double X[2] = {1.0 - 1e-3, 1e-3}, V[2] = {1.0, 0.0}, still[2] = {0.0, 0.0};
  const double a = DIESLD(e.data(), 2, still, X, V, 1, 10.0, T);
  EXPECT_GE(a, 0.0);
  EXPECT_LT(a, 10.0);
}

}  // namespace
}  // namespace kal
