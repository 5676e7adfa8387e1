// Curve entities as polylines (BNDDSC) and the pocket curve routines: the symmetry-line
// test, the nearest entity and the die polygons between two anchors.
#include "fem2d/geometry/pocket_curves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "fem2d/common/control_blocks.h"
#include "fem2d/geometry/blocks.h"
#include "fem2d/geometry/polylines.h"
#include "tests/fem2d/geometry/curve_support.h"

namespace kal {
namespace {

constexpr double kPi = std::numbers::pi;
using test::curve;

std::int32_t count(const std::vector<double>& ent, std::int32_t n) {
  return bnddscCount(ent.data(), n);
}

TEST(Bnddsc, ArcsAreCutIntoFiveDegreeChordsAndOnlyTheLastEntityGivesItsEnd) {
  struct Case {
    std::vector<double> ent;
    std::int32_t nent, points;
  };
  const Case cases[] = {
      {curve({{2, 1, 0, 0, 0, kPi / 2}}), 1, 20},               // 18 interior points, 19 pieces
      {curve({{2, 1, 0, 0, 0, 0.0872664626}}), 1, 3},           // 5 degrees: one interior point
      {curve({{2, 1, 0, 0, 0, 0.0872}}), 1, 2},                 // just below: none
      {curve({{1, 0, 0, 1, 0, 0}}), 1, 2},                      // one line
      {curve({{1, 0, 0, 1, 0, 0}, {1, 1, 0, 1, 1, 0}}), 2, 3},  // two lines
      {curve({{1, 0, 0, 1, 0, 0}}), 0, 0},                      // no entity
  };
  for (const Case& c : cases) {
    std::vector<double> xy(2 * static_cast<std::size_t>(c.points) + 2, -7.0);
    std::int32_t n = -1;
    BNDDSC(c.ent.data(), c.nent, xy.data(), n, 1);
    EXPECT_EQ(n, c.points);
    EXPECT_EQ(count(c.ent, c.nent), c.points);  // MODE 2 counts the same
  }
  // The quarter circle: equal pieces on the circle, ending at (0, 1).
  const std::vector<double> arc = curve({{2, 1, 0, 0, 0, kPi / 2}});
  std::vector<double> xy(40);
  std::int32_t n = 0;
  BNDDSC(arc.data(), 1, xy.data(), n, 1);
  for (int k = 0; k < n; ++k) {
    EXPECT_NEAR(std::hypot(xy[2 * k], xy[2 * k + 1]), 1.0, 1e-14);
    EXPECT_NEAR(std::atan2(xy[2 * k + 1], xy[2 * k]), k * kPi / 2 / 19, 1e-14);
  }
  // MODE 2 writes nothing.
  std::vector<double> untouched(40, -7.0);
  BNDDSC(arc.data(), 1, untouched.data(), n, 2);
  EXPECT_EQ(n, 20);
  for (double v : untouched) EXPECT_EQ(v, -7.0);
}

TEST(Pkthit, LineEndsCountAndArcsAreFoundThroughTheirChords) {
  // A line x 0..1 at y 1, then a quarter arc from (1, 1) about (1, 0) down to (2, 0).
  const std::vector<double> ent = curve({{1, 0, 1, 1, 1, 0}, {2, 1, 1, 1, 0, -kPi / 2}});
  std::int32_t hit = -1;
  PKTHIT(2, ent.data(), 1, 1.0, 1, 2, hit);  // x = 1: the line's end
  EXPECT_EQ(hit, 1);
  PKTHIT(2, ent.data(), 2, 1.0, 1, 2, hit);  // from entity 2: the arc's start
  EXPECT_EQ(hit, 2);
  PKTHIT(2, ent.data(), 1, 0.01, 2, 2, hit);  // y = 0.01: between the arc's last two points
  EXPECT_EQ(hit, 2);
  PKTHIT(2, ent.data(), 1, 3.0, 1, 1, hit);  // beyond both
  EXPECT_EQ(hit, 0);
  // Visiting order: S downwards (O = 1) or upwards (O = 2) finds different entities.
  const std::vector<double> two = curve({{1, 0, 0, 2, 0, 0}, {1, 2, 0, 0, 0, 0}});
  PKTHIT(2, two.data(), 2, 1.0, 1, 1, hit);
  EXPECT_EQ(hit, 2);
  PKTHIT(2, two.data(), 1, 1.0, 1, 1, hit);
  EXPECT_EQ(hit, 1);
}

class NrstenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GLMT = {};
    STEP.CNTTOL() = 0.0;
  }
  void TearDown() override { SetUp(); }
};

TEST_F(NrstenTest, DistanceIsSignedBesideALineAndUnsignedBeyondIt) {
  const std::vector<double> ent = curve({{1, 0, 0, 2, 0, 0}, {1, 2, 0, 2, 2, 0}});
  std::int32_t e = 0;
  double d = 0.0;
  const double left[2] = {1.0, 0.5};  // above the first line: on its left
  NRSTEN(2, ent.data(), left, e, 2, d);
  EXPECT_EQ(e, 1);
  EXPECT_NEAR(d, -0.5, 1e-14);
  const double beyond[2] = {3.0, 2.5};  // beyond the end of the second line, on its right
  NRSTEN(2, ent.data(), beyond, e, 2, d);
  EXPECT_EQ(e, 2);
  EXPECT_GT(d, 0.0);
  const double before[2] = {-1.0, 0.1};  // before the start of line 1, on its left
  NRSTEN(2, ent.data(), before, e, 2, d);
  EXPECT_EQ(e, 1);
  EXPECT_GT(d, 0.0);
}

TEST(Pktseg, AnchorsReplaceTheEndsAndArcPointsBeforeThemFollow) {
  // One line: the two anchors are the whole polyline.
  const std::vector<double> line = curve({{1, 0, 0, 4, 0, 0}});
  const double P1[2] = {1, 0}, P2[2] = {3, 0};
  Polyline pts;
  PKTSEG(line.data(), 1, 1, 1, P1, P2, pts);
  EXPECT_EQ(pts, (Polyline{1, 0, 3, 0}));
  // A half circle about the origin from (1, 0) counter-clockwise; anchors at 45 and 135
  // degrees: the points before 45 and after 135 degrees collapse onto the anchors.
  const std::vector<double> arc = curve({{2, 1, 0, 0, 0, kPi}});
  const double A1[2] = {std::cos(kPi / 4), std::sin(kPi / 4)};
  const double A2[2] = {std::cos(3 * kPi / 4), std::sin(3 * kPi / 4)};
  PKTSEG(arc.data(), 1, 1, 1, A1, A2, pts);
  ASSERT_EQ(pts.size(), 2u * 38);
  for (std::size_t k = 0; k < pts.size() / 2; ++k) {
    const double a = std::atan2(pts[2 * k + 1], pts[2 * k]);
    EXPECT_GE(a, kPi / 4 - 1e-12);
    EXPECT_LE(a, 3 * kPi / 4 + 1e-12);
  }
  // Wrapping past the last entity lists the joint twice.
  const std::vector<double> square =
      curve({{1, 0, 0, 1, 0, 0}, {1, 1, 0, 1, 1, 0}, {1, 1, 1, 0, 1, 0}, {1, 0, 1, 0, 0, 0}});
  const double Q1[2] = {0.5, 1}, Q2[2] = {0.5, 0};
  PKTSEG(square.data(), 4, 3, 1, Q1, Q2, pts);
  EXPECT_EQ(pts, (Polyline{0.5, 1, 0, 1, 0, 0, 0, 0, 0.5, 0}));
}

TEST(Pktdsc, TheCrossingEntityIsCutAtTheLine) {
  // Side 2: the polygon runs from the die anchor P1 along the die to where the end entity
  // crosses the line x = 0, then down the line to the line anchor P2.
  const std::vector<double> ent = curve({{1, 2, 1, -1, 1, 0}, {1, -1, 1, -1, 0, 0}});
  const double P1[2] = {1.5, 1}, P2[2] = {0, 0.5};
  Polyline pts;
  PKTDSC(ent.data(), 2, 1, 1, P1, P2, pts, 0.0, 1, 2);
  EXPECT_EQ(pts, (Polyline{1.5, 1, 1.5, 1, 0, 1, 0, 0.5}));
  // Side 1 mirrors it: the start entity is cut, the end trimmed to the die anchor.
  PKTDSC(ent.data(), 2, 1, 1, P2, P1, pts, 0.0, 1, 1);
  EXPECT_EQ(pts, (Polyline{0, 0.5, 0, 1, 1.5, 1, 1.5, 1}));
  // A half circle crossing x = 0 at (0, 1): the cut lies on the line and on the arc, and
  // the arc points past it collapse onto it.
  const std::vector<double> arc = curve({{2, 1, 0, 0, 0, kPi}});
  const double B1[2] = {1, 0}, B2[2] = {0, 0.5};
  PKTDSC(arc.data(), 1, 1, 1, B1, B2, pts, 0.0, 1, 2);
  const std::size_t n = pts.size() / 2;
  EXPECT_EQ(pts[2 * (n - 2)], 0.0);
  EXPECT_NEAR(pts[2 * (n - 2) + 1], 1.0, 1e-12);
  for (std::size_t k = 0; k + 1 < n; ++k)
    EXPECT_LE(std::atan2(pts[2 * k + 1], pts[2 * k]), kPi / 2 + 1e-12) << k;
}

TEST(Pktcpy, EqualSegmentsGiveTheTwoAnchors) {
  std::vector<double> rz = {0, 0, 1, 0, 1, 1, 0, 1};
  std::vector<std::int32_t> bnd = {1, 2, 3, 4, 1};
  const View<double> RZ(rz.data(), 2, 8);
  const View<std::int32_t> BNDNOD(bnd.data(), 1, 5);
  const double P1[2] = {0.2, 0}, P2[2] = {0.8, 0};
  Polyline pts;
  PKTCPY(RZ, BNDNOD, 1, 5, 1, 1, P1, P2, pts);
  EXPECT_EQ(pts, (Polyline{0.2, 0, 0.8, 0}));
  // Over the end of the list: segments 4, 1 (positions 4, 1, 2), no node twice.
  PKTCPY(RZ, BNDNOD, 1, 5, 4, 1, P2, P1, pts);
  EXPECT_EQ(pts, (Polyline{0.8, 0, 0, 0, 0.2, 0}));
}

}  // namespace
}  // namespace kal
