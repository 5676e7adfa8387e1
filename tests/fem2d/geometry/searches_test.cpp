#include "fem2d/geometry/searches.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <numbers>
#include <vector>

#include "fem2d/common/control_blocks.h"
#include "fem2d/common/optimisation_blocks.h"
#include "fem2d/geometry/blocks.h"
#include "fem2d/geometry/vectors.h"
#include "tests/fem2d/geometry/curve_support.h"

namespace kal {
namespace {

constexpr double kPi = std::numbers::pi;

using test::curve;

class NrentyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GLMT = {};
    STEP.CNTTOL() = 0.0;
    GEOOPT = {};
    OPTIM1 = {};
  }
  void TearDown() override { SetUp(); }
};

TEST_F(NrentyTest, ForcedEntityProjectsWithoutSearch) {
  auto ent =
      curve({{1, 0, 0, 1, 0, 0}, {1, 1, 0, 2, 0, 0}, {1, 2, 0, 2, 2, 0}, {1, 2, 2, 0, 2, 0}});
  double p[2] = {0.5, 0.5};  // nearest to entity 1, but entity 3 is forced
  double tang[2] = {0, 0};
  std::int32_t k = 1, j = -3;
  double dist = 0;
  NRENTY(4, ent.data(), p, tang, k, j, 0, dist);
  EXPECT_EQ(j, 3);
  EXPECT_EQ(dist, 1.0E7);
  EXPECT_DOUBLE_EQ(p[0], 2.0);
  EXPECT_DOUBLE_EQ(p[1], 0.5);
  EXPECT_DOUBLE_EQ(tang[0], 0.0);
  EXPECT_DOUBLE_EQ(tang[1], 1.0);
}

TEST_F(NrentyTest, SearchRestartsFromFirstEntity) {
  // Entities 4 and 5 are neither lines nor arcs: a search from 4 finds nothing and restarts.
  auto ent = curve({{1, 0, 0, 1, 0, 0},
                    {1, 1, 0, 2, 0, 0},
                    {1, 2, 0, 3, 0, 0},
                    {0, 0, 0, 0, 0, 0},
                    {3, 0, 0, 1, 1, 0}});
  double p[2] = {1.5, -0.25};
  double tang[2];
  std::int32_t k = 4, j = 0;
  double dist = 0;
  NRENTY(5, ent.data(), p, tang, k, j, 0, dist);
  EXPECT_EQ(k, 1);
  EXPECT_EQ(j, 2);
  EXPECT_DOUBLE_EQ(dist, 0.25);
  // A found entity after K ends the search even when a nearer one lies before K.
  double q[2] = {0.5, -0.25};
  k = 3;
  j = 0;
  NRENTY(5, ent.data(), q, tang, k, j, 0, dist);
  EXPECT_EQ(k, 3);
  EXPECT_EQ(j, 3);
}

TEST_F(NrentyTest, TiesParameterAndTangents) {
  // Two lines at the same distance: the first in search order wins.
  auto two = curve({{1, 0, 1, 2, 1, 0}, {1, 0, -1, 2, -1, 0}});
  double p[2] = {1, 0}, tang[2];
  std::int32_t k = 1, j = 0;
  double dist = 0;
  NRENTY(2, two.data(), p, tang, k, j, 0, dist);
  EXPECT_EQ(j, 1);
  EXPECT_DOUBLE_EQ(dist, 1.0);

  // Foot parameter 1.5 on the left side: the distance is made positive.
  auto line = curve({{1, 0, 0, 2, 0, 0}});
  double q[2] = {3, 1};
  k = 1;
  j = 0;
  NRENTY(1, line.data(), q, tang, k, j, 0, dist);
  EXPECT_DOUBLE_EQ(dist, std::sqrt(2.0));
  EXPECT_DOUBLE_EQ(q[0], 2.0);
  EXPECT_DOUBLE_EQ(q[1], 0.0);

  // Clockwise arc: tangent turned by -π/2 from the radius; counter-clockwise by +π/2.
  for (double sweep : {-kPi / 2, kPi}) {
    auto arc = curve({{2, 1, 0, 0, 0, sweep}});
    const double px = sweep < 0 ? 2 : -2, py = sweep < 0 ? -2 : 2;
    double r[2] = {px, py};
    k = 1;
    j = 0;
    NRENTY(1, arc.data(), r, tang, k, j, 0, dist);
    EXPECT_EQ(j, 1);
    const double h = std::sqrt(0.5);
    EXPECT_NEAR(r[0], px > 0 ? h : -h, 1e-12);
    EXPECT_NEAR(r[1], py > 0 ? h : -h, 1e-12);
    // Clockwise at -45 degrees and counter-clockwise at 135 degrees both travel along (-1, -1).
    EXPECT_NEAR(tang[0], -h, 1e-12);
    EXPECT_NEAR(tang[1], -h, 1e-12);
  }
}

TEST_F(NrentyTest, AxisymmetricAxisLines) {
  const double tolx = static_cast<double>(1.0E-5f);  // no contact or geometric tolerance given
  // A vertical line on the axis is never chosen.
  auto ent = curve({{1, 0, 0, 0, 5, 0}, {1, 3, 5, 3, 0, 0}});
  double p[2] = {0.1, 2}, tang[2];
  std::int32_t k = 1, j = 0;
  double dist = 0;
  NRENTY(2, ent.data(), p, tang, k, j, 1, dist);
  EXPECT_EQ(j, 2);
  // Without axis treatment the axis line is the nearest.
  double q[2] = {0.1, 2};
  k = 1;
  j = 0;
  NRENTY(2, ent.data(), q, tang, k, j, 0, dist);
  EXPECT_EQ(j, 1);

  // A line ending on the axis is lengthened past it: a node just beyond the axis still
  // projects inside, so its distance keeps the sign of its side.
  auto h = curve({{1, 5, 0, 0, 0, 0}});
  double r[2] = {-tolx / 2, -0.001};
  k = 1;
  j = 0;
  NRENTY(1, h.data(), r, tang, k, j, 1, dist);
  EXPECT_DOUBLE_EQ(dist, -0.001);
  double s[2] = {-tolx / 2, -0.001};
  k = 1;
  j = 0;
  NRENTY(1, h.data(), s, tang, k, j, 0, dist);
  EXPECT_DOUBLE_EQ(dist, -std::hypot(tolx / 2, 0.001));  // parameter 1 + 1e-6: still signed

  // The axis tolerance follows the contact tolerance first.
  STEP.CNTTOL() = 0.01;
  double t[2] = {-0.015, -0.001};
  k = 1;
  j = 0;
  NRENTY(1, h.data(), t, tang, k, j, 1, dist);
  EXPECT_DOUBLE_EQ(dist, -0.001);
}

TEST_F(NrentyTest, NoEntityQualifies) {
  auto ent = curve({{0, 0, 0, 1, 0, 0}, {1, 2, 2, 2, 2, 0}});  // unknown type, zero length
  double p[2] = {1, 1}, tang[2] = {9, 9};
  std::int32_t k = 1, j = 5;
  double dist = 0;
  NRENTY(2, ent.data(), p, tang, k, j, 0, dist);
  EXPECT_EQ(j, 0);
  EXPECT_EQ(dist, 1.0E7);
  EXPECT_EQ(p[0], 1.0);
  EXPECT_EQ(p[1], 1.0);
  EXPECT_EQ(tang[0], 0.0);
  EXPECT_EQ(tang[1], 0.0);
  NRENTY(0, ent.data(), p, tang, k, j, 0, dist);
  EXPECT_EQ(j, 0);
}

TEST_F(NrentyTest, ShapeSensitivityOfLineEntities) {
  // Design blocks: 3 entities of object 7, then 2 entities of object 5 (the current object).
  std::vector<std::int32_t> blocks = {3, 7, 0, 2, 5, 0};
  GEOOPT.NDBLK = 2;
  GEOOPT.DBLKTB = View<std::int32_t>(blocks.data(), 3, 6);
  GEOOPT.ICUROB = 5;
  OPTIM1.IDV = 2;
  GEOOPT.NROWSN = 5;
  std::vector<double> sens(4 * 12, 0.0);
  View<double> sv(sens.data(), 4, 48);
  const double da[2] = {0.3, -0.2}, db[2] = {-0.5, 0.7};
  const std::int64_t row = 2 + 3 + (2 - 1) * 5;  // entity 2 of the second block
  sv(1, row) = da[0];
  sv(2, row) = da[1];
  sv(3, row) = db[0];
  sv(4, row) = db[1];
  const double a[2] = {1, 0}, b[2] = {3, 1};
  auto ent = curve({{1, -5, -5, -4, -5, 0}, {1, a[0], a[1], b[0], b[1], 0}});
  const double p0[2] = {2.2, -0.4};

  // Switches off: the derivative words are cleared.
  GEOOPT.DFOOT[0] = GEOOPT.DTANG[1] = 5.0;
  double p[2] = {p0[0], p0[1]}, tang[2];
  std::int32_t k = 1, j = 0;
  double dist = 0;
  NRENTY(2, ent.data(), p, tang, k, j, 0, dist, sv);
  EXPECT_EQ(GEOOPT.DFOOT[0], 0.0);
  EXPECT_EQ(GEOOPT.DTANG[1], 0.0);

  OPTIM1.IOPT(3) = 1;
  OPTIM1.ISENS = 1;
  p[0] = p0[0];
  p[1] = p0[1];
  NRENTY(2, ent.data(), p, tang, k, j, 0, dist, sv);
  ASSERT_EQ(j, 2);
  const double len = std::hypot(b[0] - a[0], b[1] - a[1]);
  const double t = ((p0[0] - a[0]) * (b[0] - a[0]) + (p0[1] - a[1]) * (b[1] - a[1])) / (len * len);
  EXPECT_NEAR(GEOOPT.DFOOT[0], da[0] + t * (db[0] - da[0]), 1e-14);
  EXPECT_NEAR(GEOOPT.DFOOT[1], da[1] + t * (db[1] - da[1]), 1e-14);
  // The tangent derivative against central differences of the unit tangent.
  auto unitTangent = [&](double eps, int c) {
    const double ax = a[0] + eps * da[0], ay = a[1] + eps * da[1];
    const double bx = b[0] + eps * db[0], by = b[1] + eps * db[1];
    return (c == 0 ? bx - ax : by - ay) / std::hypot(bx - ax, by - ay);
  };
  const double e = 1e-6;
  for (int c = 0; c < 2; ++c) {
    const double fd = (unitTangent(e, c) - unitTangent(-e, c)) / (2 * e);
    EXPECT_NEAR(GEOOPT.DTANG[c], fd, 1e-8);
  }

  // Another current object: no block matches, the words stay cleared.
  GEOOPT.ICUROB = 6;
  NRENTY(2, ent.data(), p, tang, k, j, 0, dist, sv);
  EXPECT_EQ(GEOOPT.DFOOT[0], 0.0);
  EXPECT_EQ(GEOOPT.DTANG[0], 0.0);
}

// The closed unit square, counter-clockwise (interior on the left).
const double kSquare[8] = {0, 0, 1, 0, 1, 1, 0, 1};

TEST(Nearpt, ClosedSquareSides) {
  struct Case {
    double px, py;
    int iside, iseg;
    double dist, fx, fy;
  } cases[] = {
      {0.5, 0.5, -1, 4, 0.5, 0, 0.5},      // inside; the last of the tied segments
      {2, 0.5, 1, 2, 1.0, 1, 0.5},         // outside, foot inside a side
      {2, 2, 1, 3, std::sqrt(2.0), 1, 1},  // nearest at the corner node 3
      {0.5, 0, 0, 1, 0.0, 0.5, 0},         // on the polyline
      {0.9, 0.95, -1, 3, 0.05, 0.9, 1},    // inside near a side
  };
  for (const auto& c : cases) {
    const double p[2] = {c.px, c.py};
    double foot[2] = {-7, -7};
    double dist = 1.0E6;
    std::int32_t iseg = 0, iside = 9;
    NEARPT(kSquare, p, foot, dist, iseg, 4, iside, 1, nullptr, 0);
    EXPECT_EQ(iside, c.iside) << c.px << "," << c.py;
    EXPECT_EQ(iseg, c.iseg) << c.px << "," << c.py;
    EXPECT_NEAR(dist, c.dist, 1e-15);
    EXPECT_NEAR(foot[0], c.fx, 1e-15);
    EXPECT_NEAR(foot[1], c.fy, 1e-15);
  }
}

TEST(Nearpt, SearchRadiusIndexAndOpenEnds) {
  // Nothing within the radius: ISEG stays 0, ISIDE and FOOT keep their values.
  const double p[2] = {2, 2};
  double foot[2] = {-7, -7};
  double dist = 0.1;
  std::int32_t iseg = 0, iside = 9;
  NEARPT(kSquare, p, foot, dist, iseg, 4, iside, 1, nullptr, 0);
  EXPECT_EQ(iseg, 0);
  EXPECT_EQ(iside, 9);
  EXPECT_EQ(foot[0], -7);

  // Points through an index list: the square run clockwise has its interior on the right.
  const std::int32_t index[4] = {4, 3, 2, 1};
  const double q[2] = {0.5, 0.6};
  dist = 1.0E6;
  iseg = 0;
  NEARPT(kSquare, q, foot, dist, iseg, 4, iside, 1, index, 1);
  EXPECT_EQ(iside, 1);
  EXPECT_EQ(iseg, 1);
  EXPECT_DOUBLE_EQ(dist, 0.4);

  // Open polyline: beyond its first point the made-up neighbour decides.
  const double line[4] = {0, 0, 1, 0};
  const double r[2] = {-1, -1};
  dist = 1.0E6;
  iseg = 0;
  NEARPT(line, r, foot, dist, iseg, 2, iside, 0, nullptr, 0);
  EXPECT_EQ(iseg, 1);
  EXPECT_EQ(iside, 1);
  EXPECT_DOUBLE_EQ(dist, std::sqrt(2.0));
}

TEST(Pntpol, LeavesOutPrescribedSegments) {
  const std::int32_t index[4] = {1, 2, 3, 4};
  std::int32_t codes[8] = {1, 0, 1, 0, 0, 0, 0, 0};  // nodes 1 and 2 prescribed in x
  View<std::int32_t> ncode(codes, 2, 8);
  const double p[2] = {0.5, 0.1};
  double foot[2];
  double dist = 1.0E6;
  std::int32_t iseg = 0, iside = 0;
  NEARPT(kSquare, p, foot, dist, iseg, 4, iside, 1, index, 1);
  EXPECT_EQ(iseg, 1);
  EXPECT_DOUBLE_EQ(dist, 0.1);
  dist = 1.0E6;
  iseg = 0;
  PNTPOL(kSquare, p, foot, dist, iseg, 4, iside, 1, index, 1, ncode);
  EXPECT_EQ(iseg, 4);  // segments 2 and 4 tie at 0.5: the later wins
  EXPECT_DOUBLE_EQ(dist, 0.5);
  EXPECT_EQ(iside, -1);
}

TEST(Nrbseg, NearestSeparableSegment) {
  // Square boundary 1-2-3-4-1; node 1 touches rigid boundary 3 and is the node under test.
  const double rz[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  const std::int32_t bnd[5] = {1, 2, 3, 4, 1};
  std::int32_t codes[8] = {-3, 0, 0, 0, 0, 0, 0, 0};
  View<std::int32_t> ncode(codes, 2, 8);
  double p[2] = {-0.1, 1.05}, tdir[2] = {0, 0};
  std::int32_t iseg = -1;
  NRBSEG(5, bnd, ncode, rz, p, tdir, 1, 1, 3, 0.0, iseg);
  // Segments of node 1 are left out; segment 3 ends at node 4, the previous position of 1.
  EXPECT_EQ(iseg, 4);
  EXPECT_DOUBLE_EQ(p[0], 0.0);
  EXPECT_DOUBLE_EQ(p[1], 1.0);
  EXPECT_DOUBLE_EQ(tdir[0], -1.0);
  EXPECT_DOUBLE_EQ(tdir[1], 0.0);

  // Without contact with the rigid boundary the chosen segment stays.
  codes[0] = 0;
  double q[2] = {-0.1, 1.05};
  NRBSEG(5, bnd, ncode, rz, q, tdir, 1, 1, 3, 0.0, iseg);
  EXPECT_EQ(iseg, 3);

  // Segments whose two nodes are both prescribed, or both in contact elsewhere, are left out.
  std::int32_t fixed[8] = {0, 1, 1, 0, 0, -2, -4, 0};
  View<std::int32_t> nf(fixed, 2, 8);
  double r[2] = {0.5, -0.1};
  NRBSEG(5, bnd, nf, rz, r, tdir, 0, 1, 3, 0.0, iseg);
  EXPECT_EQ(iseg, 2);  // 1: both prescribed, 3: both in contact; 2 and 4 tie, the first wins

  // No segment qualifies: ISEG 0, the point stays.
  std::int32_t all[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  View<std::int32_t> na(all, 2, 8);
  double s[2] = {0.5, -0.1};
  NRBSEG(5, bnd, na, rz, s, tdir, 0, 1, 3, 0.0, iseg);
  EXPECT_EQ(iseg, 0);
  EXPECT_EQ(s[0], 0.5);
  EXPECT_EQ(s[1], -0.1);
}

}  // namespace
}  // namespace kal
