// Shape objectives of two squares (plane and axisymmetric, the variant without crossings in
// the workpiece), the pocket volume of a free surface under a die, and the polyline routines
// behind them.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/optimisation_blocks.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/geometry/blocks.h"
#include "fem2d/optimisation/objectives.h"
#include "fem2d/optimisation/polyline_tools.h"
#include "tests/fem2d/optimisation/objective_model.h"
#include "tests/support/listing.h"

namespace kal::test {
namespace {

class ShapeVolumeTest : public ListingTest {
 protected:
  void SetUp() override {
    ListingTest::SetUp();
    OPTIM1 = {};
    GETP = {};
    GLMT = {};
    STEP = {};
    IFNM = {};
    GETP.IGEOTP = 2;
  }
  void TearDown() override {
    OPTIM1 = {};
    GETP = {};
    RSCE = {};
    ListingTest::TearDown();
  }
};

// Workpiece [0, 2] x [0, 2] (node boundary) and target [1, 3] x [0, 2] (object 2), both
// counter-clockwise; `shift` moves the workpiece, `band` narrows it to [0.5, 1.5] in y.
ObjectiveTestModel squares(double shift = 0.0, bool band = false) {
  ObjectiveTestModel M;
  const double lo = band ? 0.5 : 0.0, hi = band ? 1.5 : 2.0;
  M.node(shift, lo), M.node(2 + shift, lo), M.node(2 + shift, hi), M.node(shift, hi);
  const std::int32_t b = M.nodeBoundary({1, 2, 3, 4});
  M.object(kPlastic, 1, 4, 0, 0, b, b);
  const std::int32_t t = M.curveBoundary({1, 1, 0, 3, 0, 0, 1, 3, 0, 3, 2, 0,  //
                                          1, 3, 2, 1, 2, 0, 1, 1, 2, 1, 0, 0});
  M.object(kRigid, 0, 0, 0, 0, t, t);
  return M;
}

TEST_F(ShapeVolumeTest, ShapeObjectivesOfTwoSquares) {
  struct Case {
    const char* name;
    void (*f)(const ObjectiveModel&, const ObjectiveTail&);
    int geometry;
    std::int32_t code, kind;
    double ref, shift, expected;
    bool band = false;
  };
  const Case cases[] = {
      {"plane, code 1", OBJSHP, 2, 1, 1, 0.0, 0.0, 4.0},
      {"plane, code 12", OBJSHP, 2, 12, 1, 0.0, 0.0, 2.0},
      {"axisymmetric, code 1", OBJSHP, 1, 1, 1, 0.0, 0.0, 6.0},
      {"axisymmetric, code 12", OBJSHP, 1, 12, 1, 0.0, 0.0, 5.0},
      {"coinciding", OBJSHP, 2, 1, 1, 0.0, 1.0, 0.0},
      {"list entry, no reference", OBJSHP, 2, 12, 2, 0.0, 0.0, 2.0},
      {"list entry", OBJSHP, 2, 1, 2, 2.0, 0.0, 1.0},
      {"no target", OBJSHP, 2, 1, 1, 0.0, 0.0, 0.0},
      // A narrower workpiece, no edges on the target's: both variants agree.
      {"band, code 1", OBJSHP, 2, 1, 1, 0.0, 0.0, 4.0, true},
      {"band, code 12", OBJSHP, 2, 12, 1, 0.0, 0.0, 3.0, true},
      {"without crossings, code 1", OBJSHA, 2, 1, 1, 0.0, 0.0, 4.0, true},
      {"without crossings, code 12", OBJSHA, 2, 12, 1, 0.0, 0.0, 3.0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GETP.IGEOTP = c.geometry;
    ObjectiveTestModel M = squares(c.shift, c.band);
    TailResult r;
    c.f(M.view(), r.tail(c.code, std::string(c.name) == "no target" ? 0 : 2, c.kind, c.ref));
    EXPECT_NEAR(r.value, c.expected, 1e-12);
  }
}

// With sensitivities: a workpiece [1.5, 2.5] x [0.5, 1.5] inside the target whose right side
// moves out with the design variable; code 1 is the target less the workpiece (3) and falls
// by the height.
TEST_F(ShapeVolumeTest, ShapeSensitivityOfAWorkpieceInsideTheTarget) {
  OPTIM1.IOPT(3) = 1;
  OPTIM1.IOPT(4) = 1;
  ObjectiveTestModel M;
  M.node(1.5, 0.5), M.node(2.5, 0.5), M.node(2.5, 1.5), M.node(1.5, 1.5);
  const std::int32_t b = M.nodeBoundary({1, 2, 3, 4});
  M.object(kPlastic, 1, 4, 0, 0, b, b);
  const std::int32_t t = M.curveBoundary({1, 1, 0, 3, 0, 0, 1, 3, 0, 3, 2, 0,  //
                                          1, 3, 2, 1, 2, 0, 1, 1, 2, 1, 0, 0});
  M.object(kRigid, 0, 0, 0, 0, t, t);
  M.sensitivities(1);
  M.sennod[static_cast<std::size_t>(1 * M.ldSenNod)] = 1.0;  // nodes 2 and 3 along x
  M.sennod[static_cast<std::size_t>(2 * M.ldSenNod)] = 1.0;
  for (int geometry : {2, 1}) {
    GETP.IGEOTP = geometry;
    TailResult r;
    OBJSHP(M.view(), r.tail(1, 2));
    // Axisymmetric: the integral of x over the region; the moving side at x = 2.5.
    EXPECT_NEAR(r.value, geometry == 2 ? 3.0 : 8.0 - 2.0, 1e-12);
    EXPECT_NEAR(r.d[0], geometry == 2 ? -1.0 : -2.5, 1e-12);
  }
}

// The pocket of the volume objective: a free surface (2, 0) -> (1, -1) -> (0, 0) under the
// lower face of an upper die (boundary 2), the rest of the workpiece on a lower die
// (boundary 3). It counts 1 (V1 = -1, V2 = 0); bulging through (1, 1) it counts 0.
ObjectiveTestModel pocket(double middleY, bool lowerDie = true) {
  ObjectiveTestModel M;
  const std::int32_t up = -2, low = lowerDie ? -3 : 0;
  M.node(2, 0, up, up), M.node(1, middleY), M.node(0, 0, up, up);
  M.node(0, -3, low, low), M.node(3, -3, low, low), M.node(3, 0);
  const std::int32_t b = M.nodeBoundary({1, 2, 3, 4, 5, 6});
  M.object(kPlastic, 1, 6, 0, 0, b, b);
  const std::int32_t u = M.curveBoundary({1, -1, 0, 4,  0, 0, 1, 4,  0, 4,  2, 0,  //
                                          1, 4,  2, -1, 2, 0, 1, -1, 2, -1, 0, 0});
  M.object(kRigid, 0, 0, 0, 0, u, u);
  const std::int32_t l = M.curveBoundary({1, -1, -4, 4,  -4, 0, 1, 4,  -4, 4,  -3, 0,  //
                                          1, 4,  -3, -1, -3, 0, 1, -1, -3, -1, -4, 0});
  M.object(kRigid, 0, 0, 0, 0, l, l);
  return M;
}

TEST_F(ShapeVolumeTest, PocketUnderADieCountsOneAndNothingWhenBulged) {
  struct Case {
    const char* name;
    double middleY;
    bool lowerDie;
    double expected;
  };
  for (const Case& c : {Case{"pocket", -1.0, true, 1.0}, Case{"bulged", 1.0, true, 0.0},
                        Case{"one die, no held node", -1.0, false, 0.0}}) {
    SCOPED_TRACE(c.name);
    ObjectiveTestModel M = pocket(c.middleY, c.lowerDie);
    TailResult r;
    OBJVOL(M.view(), r.tail(13, 0));
    EXPECT_NEAR(r.value, c.expected, 1e-12);
  }
  // The derivative is minus that of the workpiece part: deepening the pocket by b adds b.
  OPTIM1.IOPT(3) = 1;
  OPTIM1.IOPT(4) = 1;
  ObjectiveTestModel M = pocket(-1.0);
  M.sensitivities(1);
  M.sennod[static_cast<std::size_t>(1 * M.ldSenNod + 1)] = -1.0;  // node 2 moves down
  TailResult r;
  OBJVOL(M.view(), r.tail(13, 0, 2, 2.0));
  EXPECT_NEAR(r.value, (1.0 - 2.0) / 2.0, 1e-12);
  EXPECT_NEAR(r.d[0], 1.0 / 2.0, 1e-12);
}

// A pocket between a die and a held node: the stretch runs from a node on the axis (x = 0,
// axisymmetric) to a die contact; the closing path follows the die to the line x = 0 and
// along it.
TEST_F(ShapeVolumeTest, PocketClosedByADieAndTheAxis) {
  GETP.IGEOTP = 1;
  ObjectiveTestModel M;
  const std::int32_t up = -2, low = -3;
  // Counter-clockwise: down the axis, along the bottom die, up the side, under the top die,
  // then free back to the axis below the top die.
  M.node(0, 0), M.node(0, -3, low, low), M.node(3, -3, low, low), M.node(3, 1, up, up);
  M.node(1, 1, up, up), M.node(0.5, 0.5);
  const std::int32_t b = M.nodeBoundary({1, 2, 3, 4, 5, 6});
  M.object(kPlastic, 1, 6, 0, 0, b, b);
  const std::int32_t u = M.curveBoundary({1, -1, 1, 4,  1, 0, 1, 4,  1, 4,  3, 0,  //
                                          1, 4,  3, -1, 3, 0, 1, -1, 3, -1, 1, 0});
  M.object(kRigid, 0, 0, 0, 0, u, u);
  const std::int32_t l = M.curveBoundary({1, -1, -4, 4,  -4, 0, 1, 4,  -4, 4,  -3, 0,  //
                                          1, 4,  -3, -1, -3, 0, 1, -1, -3, -1, -4, 0});
  M.object(kRigid, 0, 0, 0, 0, l, l);
  // The gap between the die face y = 1 and the free surface (1, 1) -> (0.5, 0.5) -> (0, 0),
  // closed along x = 0: radius-weighted area of the triangle (0,0), (1,1), (0,1) with the
  // centroid rule of the segment contributions.
  const double seg = [] {
    auto c = [](double x1, double y1, double x2, double y2) {
      return 0.5 * (x1 * y2 - x2 * y1) * (x1 + x2) / 3.0;
    };
    return -(c(1, 1, 0.5, 0.5) + c(0.5, 0.5, 0, 0) + c(0, 0, 0, 1) + c(0, 1, 1, 1));
  }();
  TailResult r;
  OBJVOL(M.view(), r.tail(13, 0));
  EXPECT_NEAR(r.value, seg, 1e-12);
  EXPECT_GT(r.value, 0.0);
}

TEST(PolylineTools, CrossingsAreInsertedInOrderAndNeverAtTheEnds) {
  // A line along x crossed three times by a meander, once more exactly at its end.
  PointList A = {0, 0, 4, 0};
  const PointList B = {3, 1, 3, -1, 2, -1, 2, 1, 1, 1, 1, -1, 4, -1, 4, 1};
  INSCRS(A, B);
  EXPECT_EQ(A, (PointList{0, 0, 1, 0, 2, 0, 3, 0, 4, 0}));
  PointList C = {0, 0, 4, 0};
  INSCRS(C, PointList{1, 1});  // a one-point polyline has no segment
  EXPECT_EQ(C, (PointList{0, 0, 4, 0}));
  // Two crossings at one place from two segments of B: the inserted doubles collapse, the
  // node points stay.
  PointList D = {0, 0, 4, 0};
  PointAttributes IA = {7, 0, 0, 8, 0, 0};
  INSCRA(D, PointList{2, 1, 2, -1, 2, 1}, IA);
  EXPECT_EQ(D, (PointList{0, 0, 2, 0, 4, 0}));
  EXPECT_EQ(IA, (PointAttributes{7, 0, 0, 0, 7, 8, 8, 0, 0}));
}

TEST(PolylineTools, SidesOfAPointAgainstACounterClockwisePolyline) {
  const PointList sq = {0, 0, 2, 0, 2, 2, 0, 2, 0, 0};
  // An L with a corner at (1, 1) where it turns right.
  const PointList L = {0, 0, 2, 0, 2, 1, 1, 1, 1, 2, 0, 2, 0, 0};
  auto side = [](const PointList& c, double x, double y) {
    const double p[2] = {x, y};
    return sideOf(c, p);
  };
  EXPECT_EQ(side(sq, 1, 1), -1);      // inside: left of the travel
  EXPECT_EQ(side(sq, 1, -1), 1);      // outside
  EXPECT_EQ(side(sq, 1, 0.5e-5), 0);  // within 1e-5 of the curve
  EXPECT_EQ(side(sq, 3, -1), 1);      // nearest to a corner, right of both edges
  EXPECT_EQ(side(L, 0.8, 0.9), -1);   // nearest to the inner corner, left of both edges
  EXPECT_EQ(side(L, 1.3, 1.2), 1);    // in the notch
  // An open polyline: the missing neighbour of an end is made by a quarter turn.
  const PointList open = {0, 0, 2, 0};
  const double p[2] = {-1, -1};
  double xn[2] = {0, 0}, d = 1.0e6;
  std::int32_t seg = 0, flag = 9;
  NEARPS(open.data(), p, xn, d, seg, 2, flag, 0, nullptr, 0);
  EXPECT_EQ(seg, 1);
  EXPECT_EQ(flag, 1);
}

TEST(PolylineTools, PointSensitivitiesAtATargetCorner) {
  OPTIM1 = {};
  const PointList target = {0, 0, 2, 0, 2, 2, 0, 2, 0, 0};
  const PointList pts = {2, 0, 1, 0};             // a node at the corner, an inserted point
  const PointAttributes IA = {1, 0, 0, 0, 1, 2};  // the inserted one between nodes 1 and 2
  std::vector<double> X = {2, 0, 0, 0};           // node coordinates
  std::vector<double> S = {0.5, -1.0, 1.5, 3.0};  // nodal sensitivities (one variable)
  std::vector<double> D(2 * 6, 9.0);
  PLYSNS(pts, target, IA, View<double>(D.data(), 6, 12), View<double>(S.data(), 2, 4), 1,
         View<double>(X.data(), 2, 4));
  // Corner (2, 0): edges towards (0, 0) and (2, 2); (0.5, -1) points along the first only.
  EXPECT_EQ(D[0], 0.0);
  EXPECT_EQ(D[1], 0.0);  // M = -0.5, L = -1: nothing points away
  // The inserted point halfway: the mean of the two nodes (on an edge, not a corner).
  EXPECT_DOUBLE_EQ(D[6], 1.0);
  EXPECT_DOUBLE_EQ(D[7], 1.0);
  S = {-0.5, -1.0, 0, 0};
  PLYSNS(pts, target, IA, View<double>(D.data(), 6, 12), View<double>(S.data(), 2, 4), 1,
         View<double>(X.data(), 2, 4));
  EXPECT_EQ(D[0], -0.5);  // only the part along the edge towards (0, 0)
  EXPECT_EQ(D[1], 0.0);
}

}  // namespace
}  // namespace kal::test
