// Contact between two meshed blocks: the node-to-segment pair rows of the update, the
// tracking of a node past the end of its master segment and the mismatch advice of a slave
// segment spanning too many master segments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fem2d/common/contact_blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/contact/contact_update.h"
#include "fem2d/contact/detection.h"
#include "fem2d/contact/meshed_pairs.h"
#include "fem2d/contact/release.h"
#include "fem2d/geometry/blocks.h"
#include "lib2d/units.h"
#include "tests/fem2d/contact/contact_fixture.h"

namespace kal {
namespace {

using test::ContactFixture;
using Row = std::vector<std::int32_t>;

// Boundary 1: a lower block whose top edge has nodes at x = top[0] > top[1] > ... (y = 1),
// counter-clockwise from (0, 0). Boundary 2: an upper block whose bottom edge holds the
// nodes at x = bottom[...] (y = 1), left to right, counter-clockwise. Boundary 2 is the
// slave of boundary 1.
struct Blocks : ContactFixture {
  std::vector<int> lower, upper;
  std::vector<std::int32_t> pairs = std::vector<std::int32_t>(7 * 20, 0), osc, counters;
  Blocks(const std::vector<double>& top, const std::vector<double>& bottom) {
    lower.push_back(node(0, 0));
    lower.push_back(node(top.front(), 0));
    for (double x : top) lower.push_back(node(x, 1));
    lower.push_back(lower.front());
    for (double x : bottom) upper.push_back(node(x, 1));
    upper.push_back(node(bottom.back(), 2));
    upper.push_back(node(bottom.front(), 2));
    upper.push_back(upper.front());
    meshBoundary(lower);
    meshBoundary(upper);
    object(kPlastic, 1, 1);
    object(kPlastic, 2, 2);
    pair(2, 1);
    osc.assign(5 * rz.size() / 2, 0);
    counters.assign(rz.size() / 2, 0);
    IFNM = {};
    GLMT = {};
    STEP = {};
    CNTW = {};
    GETP.IGEOTP = 2;
  }
  // Codes -1 on the upper block's nodes at these positions (1-based).
  void touch(const std::vector<int>& positions) {
    for (int p : positions) code(upper[std::size_t(p) - 1], 2) = -1;
  }
  void update() {
    ContactData M = data();
    DetectionTables T = tables();
    CNTDET(M, T);
    CNTUPD(M, T, PairTable{View<std::int32_t>(pairs.data(), 7, std::int64_t(pairs.size()))},
           View<std::int32_t>(osc.data(), 5, std::int64_t(osc.size())),
           View<std::int32_t>(counters.data(), 1, std::int64_t(counters.size())), 1);
  }
  Row row(int r) const { return Row(pairs.begin() + 7 * (r - 1), pairs.begin() + 7 * r); }
};

TEST(MeshedContact, PairRowsOfTwoBlocks) {
  struct Case {
    const char* name;
    std::vector<double> bottom;
    std::vector<int> touching;
    std::vector<Row> rows;  // primary rows, then the derived ones
    int primary;
  };
  const std::vector<Case> cases = {
      {"three slave nodes over three master segments",
       {0.5, 1.5, 2.5},
       {1, 2, 3},
       {{3, 2, 1, 3, 2, 3, 5}, {3, 2, 1, 2, 1, 4, 6}, {-1, 2, 1, 3, 3, 4, 0}},
       2},
      {"one slave node: a node on a segment", {0.5, 1.5, 2.5}, {2}, {{1, 2, 1, 2, 4, 5, 0}}, 1},
      {"slave nodes on master nodes: segment on one segment",
       {1.0, 2.0},
       {1, 2},
       {{2, 2, 1, 2, 1, 4, 5}, {-1, 2, 1, 2, 4, 5, 0}},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Blocks f({3, 2, 1, 0}, c.bottom);
    f.touch(c.touching);
    f.update();
    EXPECT_EQ(IFNM.NIFREC, c.primary);
    ASSERT_EQ(IFNM.NIFTOT, static_cast<int>(c.rows.size()));
    for (std::size_t r = 0; r < c.rows.size(); ++r) EXPECT_EQ(f.row(int(r) + 1), c.rows[r]);
  }
}

TEST(MeshedContact, NodeSlidingPastTheEndOfItsMasterSegment) {
  // The slave node lies 5e-5 short of the master node (1, 1) and moves on past it: it is
  // put 1e-4 (the tracking tolerance) beyond that node on the next master segment.
  Blocks f({3, 2, 1, 0}, {1.00005, 2.5});
  f.touch({1});
  f.vx(f.upper[0]) = -1.0;
  f.update();
  ASSERT_EQ(IFNM.NIFREC, 1);
  EXPECT_EQ(f.row(1), (Row{1, 2, 1, 5, 5, 6, 0}));  // slave position 5 repeats position 1
  EXPECT_NEAR(f.x(f.upper[0]), 1.0 - 1.0e-4, 1e-15);
  EXPECT_EQ(f.y(f.upper[0]), 1.0);
}

// The nearest master segment of a node comes with the unit direction of that segment, also
// for a segment shorter than the projection's least length (1e-15) that lies first in the
// master list.
TEST(MeshedContact, NearestSegmentDirectionIsAUnitVector) {
  test::ContactFixture f;
  const int a = f.node(0, 0), b = f.node(5e-16, 0), c = f.node(0.5, -1);
  const int n = f.node(2.5e-16, 0.5), m = f.node(1, 1);
  f.meshBoundary({a, b, c, a});
  f.meshBoundary({n, m, n});
  f.object(kPlastic, 1, 1);
  f.object(kPlastic, 2, 2);
  f.pair(2, 1);
  IFNM = {};
  GLMT = {};
  STEP = {};
  CNTW = {};
  GETP.IGEOTP = 2;
  ContactData M = f.data();
  DetectionTables T = f.tables();
  NodalPairs np;
  np.S = 2, np.Mb = 1, np.mode = 2;
  const SegmentHit hit = SLFPAR(M, T, np, n, 1.0E-8);
  ASSERT_EQ(hit.segment, 1);
  EXPECT_DOUBLE_EQ(hit.dir[0], 1.0);
  EXPECT_EQ(hit.dir[1], 0.0);
}

// A slave segment over more than seven master segments gets the remeshing advice; its
// record stays when the pair element holds its run.
TEST(MeshedContact, MismatchAdviceAboveSevenMasterPositions) {
  std::string listing;
  setListingSink(&listing);
  // Master top edge at x = 8, 7, ..., 0 (positions 3 to 11).
  const std::vector<double> top = {8, 7, 6, 5, 4, 3, 2, 1, 0};
  {
    Blocks f(top, {0.5, 6.5});  // the run spans positions 4 to 11: seven segments
    f.touch({1, 2});
    f.update();
    EXPECT_EQ(listing, "");
    ASSERT_EQ(IFNM.NIFREC, 1);
    EXPECT_EQ(f.row(1), (Row{3, 2, 1, 2, 1, 4, 11}));
  }
  {
    Blocks f(top, {0.5, 7.5});  // one segment more: the advice, and the record stays
    f.touch({1, 2});
    f.update();
    ASSERT_EQ(IFNM.NIFREC, 1);
    EXPECT_EQ(f.row(1), (Row{3, 2, 1, 2, 1, 3, 11}));
    EXPECT_EQ(listing,
              " \n REMESHING IS HIGHLY RECOMMENDED BECAUSE OF \n"
              " UNBALANCED MISMATCH BETWEEN SLAVE AND MASTER\n"
              " CONTACT TYPE :       3\n MASTER BOUNDARY NO.:       1\n"
              "  SLAVE BOUNDARY NO.:       2\n MASTER NODE NO.:       3      11\n"
              "  SLAVE NODE NO.:      13      12\n");
  }
  // A run of twelve master nodes is more than a pair element holds: switched off.
  listing.clear();
  Blocks f({11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, {0.5, 10.5});
  f.touch({1, 2});
  f.update();
  EXPECT_EQ(IFNM.NIFREC, 0);
  EXPECT_NE(listing.find(" REMESHING IS HIGHLY RECOMMENDED BECAUSE OF "), std::string::npos);
  setListingSink(nullptr);
}

}  // namespace
}  // namespace kal

namespace kal {
namespace {

TEST(MeshedContact, CornerEntryAtAValleyOfTheMaster) {
  // Master top edge x = 3, 2, 1, 0 with the node at x = 2 lowered to y = 0.2 (a valley of
  // about 103 degrees); a slave segment over the run 3..5 whose second node sits 0.01 from it.
  Blocks f({3, 2, 1, 0}, {1.5, 2.5});
  f.y(f.lower[3]) = 0.2;
  f.x(f.upper[1]) = 2.01, f.y(f.upper[1]) = 0.2;
  STEP.CNTTOL() = 0.05;  // threshold 0.1
  ContactData M = f.data();
  PairTable P{View<std::int32_t>(f.pairs.data(), 7, std::int64_t(f.pairs.size()))};
  const std::int32_t rec[7] = {3, 2, 1, 2, 1, 3, 5};
  for (int w = 1; w <= 7; ++w) P(1, w) = rec[w - 1];
  IFNM.NIFREC = 1, IFNM.NIFTOT = 1;
  std::vector<ContactRun> runs = SEGRUN(P, 1, 2, 1, M.bnd.nodeCount(2));
  ASSERT_EQ(runs.size(), 1u);
  CRNPAR(M, P, runs, 2, 1);
  ASSERT_EQ(IFNM.NIFTOT, 2);
  EXPECT_EQ(f.row(2), (Row{-2, 2, 1, 2, 4, 0, 0}));
  EXPECT_EQ(runs[0].start, -1);  // the run's end entry is left out
  EXPECT_EQ(runs[0].end, -2);
  STEP = {};
}

TEST(MeshedContact, SelfContactFlagAndNoReleaseAcrossDirections) {
  Blocks f({3, 2, 1, 0}, {0.5, 1.5, 2.5});
  f.pair(1, 1, 2.0);  // self contact asked for the lower block
  f.update();
  EXPECT_EQ(f.ifpair[0], 1.0);
  // A node of the upper block coded against the lower block and its own boundary: the own
  // segment nearest to it (not one of its two) runs across the lower block's surface
  // (directions more than 60 degrees apart), so nothing is released.
  Blocks g({3, 2, 1, 0}, {0.5, 1.5, 2.5});
  const int n = g.upper[1];
  g.code(n, 1) = -1, g.code(n, 2) = -2;
  g.vy(n) = -1.0;
  std::string listing;
  setListingSink(&listing);
  ContactData M = g.data();
  NODREL(M, g.tables(), View<std::int32_t>(g.counters.data(), 1, std::int64_t(g.counters.size())));
  setListingSink(nullptr);
  EXPECT_EQ(g.code(n, 1), -1);
  EXPECT_EQ(g.code(n, 2), -2);
}

}  // namespace
}  // namespace kal
