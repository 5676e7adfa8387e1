// The contact-status update on hand-built models: the pair rows of a billet under a die of
// lines and an arc, the tracking of a node past the end of its entity, the oscillation
// check, the node release between two dies, the table helpers and the design change of the
// segment weights.
#include "fem2d/contact/contact_update.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/contact_blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/contact/detection.h"
#include "fem2d/contact/oscillation.h"
#include "fem2d/contact/release.h"
#include "fem2d/contact/tracking.h"
#include "fem2d/geometry/blocks.h"
#include "lib2d/process.h"
#include "lib2d/units.h"
#include "tests/fem2d/contact/contact_fixture.h"
#include "tests/support/stop_capture.h"

namespace kal {
namespace {

using test::Arc;
using test::ContactFixture;
using test::Line;

using Row = std::vector<std::int32_t>;

// A 3 x 1 billet (boundary 1, counter-clockwise from (0,0): positions 1-8 and 9 = 1) under
// a die (boundary 2) of two lines and an arc along its top.
struct Billet : ContactFixture {
  int n[9] = {};
  int die = 0;
  std::vector<std::int32_t> pairs = std::vector<std::int32_t>(7 * 20, 0), osc, counters;
  Billet() {
    const double xy[8][2] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {2, 1}, {1, 1}, {0, 1}};
    for (int k = 0; k < 8; ++k) n[k + 1] = node(xy[k][0], xy[k][1]);
    meshBoundary({n[1], n[2], n[3], n[4], n[5], n[6], n[7], n[8], n[1]});
    die = curve({{4, 1, 1.5, 1}, {1.5, 1, 0.5, 1}}, {{0.5, 1, 0.5, 2, -0.5 * M_PI}});
    object(kPlastic, 1, 1);
    object(kRigid, 2, 2);
    pair(1, die);
    osc.assign(5 * 8, 0);
    counters.assign(8, 0);
    IFNM = {};
    GLMT = {};
    STEP = {};
    CNTW = {};
    RCWRDS = {};
    GETP.IGEOTP = 2;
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

TEST(ContactUpdate, PairRowsOfABilletUnderLinesAndAnArc) {
  Billet f;
  for (int k = 5; k <= 8; ++k) f.code(f.n[k], 2) = -f.die;
  f.update();
  ASSERT_EQ(IFNM.NIFREC, 3);
  ASSERT_EQ(IFNM.NIFTOT, 4);
  EXPECT_EQ(f.row(1), (Row{5, 1, 2, 8, 7, 3, 2}));  // node 8 on the arc, node 7 on line 2
  EXPECT_EQ(f.row(2), (Row{5, 1, 2, 7, 6, 2, 1}));
  EXPECT_EQ(f.row(3), (Row{5, 1, 2, 6, 5, 1, 1}));
  EXPECT_EQ(f.row(4), (Row{-4, 1, 2, 8, 3, 0, 0}));  // the run end at its higher position
  // Node 8 moved onto the arc (radius 1 about (0.5, 2)); the others lie on their lines.
  EXPECT_NEAR(f.x(f.n[8]), 0.5 - 0.5 / std::sqrt(1.25), 1e-12);
  EXPECT_NEAR(f.y(f.n[8]), 2.0 - 1.0 / std::sqrt(1.25), 1e-12);
  EXPECT_EQ(f.y(f.n[6]), 1.0);
}

// While an induction field is solved by finite elements (heating kind 2, switch 1) a
// non-conducting object (induction role 2) takes no part in contact, as master or as slave.
TEST(ContactUpdate, NonConductingObjectsOfAnInductionRunMakeNoPairs) {
  const struct {
    const char* name;
    int heating, induction, billetRole, dieRole, pairs;
  } cases[] = {
      {"conductors", 2, 1, 0, 0, 3},
      {"non-conducting die", 2, 1, 0, 2, 0},
      {"non-conducting billet", 2, 1, 2, 0, 0},
      {"coil die", 2, 1, 0, 1, 3},
      {"resistance heating", 1, 1, 0, 2, 3},
      {"switch off", 2, 0, 0, 2, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Billet f;
    for (int k = 5; k <= 8; ++k) f.code(f.n[k], 2) = -f.die;
    HTTM.IHEATK() = c.heating;
    DRVSW.INDSW = c.induction;
    INDFLG.assign(100, 0);
    INDFLG[0] = c.billetRole, INDFLG[1] = c.dieRole;
    f.update();
    EXPECT_EQ(IFNM.NIFREC, c.pairs);
  }
  HTTM = {};
  DRVSW = {};
  INDFLG.assign(100, 0);
}

TEST(ContactUpdate, SingleNodesAndTheClosedList) {
  struct Case {
    const char* name;
    std::vector<int> contacting;
    std::vector<Row> rows;
    int total;
  };
  const std::vector<Case> cases = {
      {"one node: type 4", {6}, {{4, 1, 2, 6, 1, 0, 0}}, 1},
      {"two apart: two type 4", {5, 7}, {{4, 1, 2, 7, 2, 0, 0}, {4, 1, 2, 5, 1, 0, 0}}, 2},
      {"a node in contact but not with this die", {}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Billet f;
    for (int k : c.contacting) f.code(f.n[k], 1) = -f.die;
    if (c.contacting.empty()) f.code(f.n[6], 1) = -7;
    f.update();
    ASSERT_EQ(IFNM.NIFREC, static_cast<int>(c.rows.size()));
    EXPECT_EQ(IFNM.NIFTOT, c.total);
    for (std::size_t r = 0; r < c.rows.size(); ++r) EXPECT_EQ(f.row(int(r) + 1), c.rows[r]);
  }
}

TEST(ContactUpdate, PairTableOverflowStopsInOrder) {
  test::StopCapture capture(3);
  ASSERT_TRUE(capture.dir.ok());
  Billet f;
  f.pairs.assign(7 * 2, 0);  // room for two records
  for (int k = 5; k <= 8; ++k) f.code(f.n[k], 2) = -f.die;
  EXPECT_THROW(f.update(), ProcessEnd);
  EXPECT_NE(capture.listing.find(" ***ERROR: The contact pair table is full (room for 2 records)"),
            std::string::npos)
      << capture.listing;
  EXPECT_EQ(STOPC.ISTCOD, kStopInvalidValue);
}

// A node on entity 1 of a die along y = 0: line (0,0)-(10,0), then entity 2.
struct Track : ContactFixture {
  int slave = 0, die = 0, a = 0;
  Track(const std::vector<Line>& lines, const std::vector<Arc>& arcs, double x) {
    a = node(x, 0.0);
    const int b = node(x - 1.0, -1.0);
    slave = meshBoundary({b, a, b});
    die = curve(lines, arcs);
    object(kPlastic, 1, 1);
    object(kRigid, 2, 2);
    pair(1, die);
    code(a, 2) = -die;
    GLMT = {};
    STEP = {};
    GLMT.words(1) = 0.001, GLMT.words(3) = 1.0;  // tracking tolerance 0.001
  }
  int run(int entity) {
    ContactData M = data();
    DetectionTables T = tables();
    std::int32_t e = entity;
    TRKENT(EntityTrack{&M, &T, slave, die, trackingTolerance()}, 2, e);
    return e;
  }
};

TEST(ContactTracking, NodeSlidingPastTheEndOfAnEntity) {
  const double tau = 0.001;
  struct Case {
    const char* name;
    std::vector<Arc> arcs;
    double x, vx;
    int entity, expected;
    double ex, ey;
  };
  const double off = tau / 5.0;
  const std::vector<Case> cases = {
      {"outward onto the next line", {}, 10.0 - 0.5 * tau, 1.0, 1, 2, 10.0 + tau, 0.0},
      {"inward: stays", {}, 10.0 - 0.5 * tau, -1.0, 1, 1, 10.0 - 0.5 * tau, 0.0},
      {"backward on the first entity: stays", {}, 0.5 * tau, -1.0, 1, 1, 0.5 * tau, 0.0},
      {"backward from line 2 onto line 1", {}, 10.0 + 0.5 * tau, -1.0, 2, 1, 10.0 - tau, 0.0},
      {"forward on the last entity: stays", {}, 20.0 - 0.5 * tau, 1.0, 2, 2, 20.0 - 0.5 * tau, 0.0},
      {"outward onto an arc",
       {{10, 0, 10, 5, 0.5 * M_PI}},
       10.0 - 0.5 * tau,
       1.0,
       1,
       2,
       10.0 + 5.0 * std::sin(off),
       5.0 - 5.0 * std::cos(off)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Line> lines = {{0, 0, 10, 0}};
    if (c.arcs.empty()) lines.push_back({10, 0, 20, 0});
    Track f(lines, c.arcs, c.x);
    f.vx(f.a) = c.vx;
    EXPECT_EQ(f.run(c.entity), c.expected);
    EXPECT_NEAR(f.x(f.a), c.ex, 1e-12);
    EXPECT_NEAR(f.y(f.a), c.ey, 1e-12);
  }
  // A marked entity end keeps the node on its entity; sticking and prescribed nodes stay.
  for (int variant = 0; variant < 3; ++variant) {
    Track f({{0, 0, 10, 0}, {10, 0, 20, 0}}, {}, 10.0 - 0.5 * tau);
    f.vx(f.a) = 1.0;
    ContactData M = f.data();
    if (variant == 0) f.entend[4 * 1 + 1] = -3;  // entity 2, word 2
    if (variant == 1) f.code(f.a, 1) = f.code(f.a, 2);
    if (variant == 2) f.code(f.a, 1) = 1;
    DetectionTables T = f.tables();
    std::int32_t e = 1;
    TRKENT(EntityTrack{&M, &T, f.slave, f.die, tau}, 2, e);
    EXPECT_EQ(e, 1) << variant;
  }
}

TEST(ContactOscillation, AlternatingNodeIsStuckAndReleased) {
  std::string listing;
  setListingSink(&listing);
  RCWRDS = {};
  RCWRDS.CNTWRD(1) = 2;  // switch limit
  RCWRDS.CNTWRD(2) = 3;  // sticking steps
  std::int32_t rec[5] = {0, 0, 0, 0, 0}, c1 = 0, c2 = -2;
  View<std::int32_t> all(rec, 5, 5);
  for (int e : {1, 2, 1}) {
    STKOSC(rec, c1, c2, e, 7);
    OSCUPD(1, all);
  }
  EXPECT_EQ(c1, 0);
  EXPECT_EQ(rec[2], 1);  // one switch left
  EXPECT_EQ(listing, "");
  STKOSC(rec, c1, c2, 2, 7);  // the third switch: limit + 1
  EXPECT_EQ(c1, 100);
  EXPECT_EQ(rec[3], 3);
  EXPECT_EQ(listing,
            " \n NODE     7 IS OSCILLATING ON ENTITIES     1 AND     2.\n"
            " STICKING BOUNDARY CONDITION \n IS IMPOSED FOR THE FOLLOWING    3 STEPS\n");
  listing.clear();
  for (int s = 0; s < 3; ++s) {
    STKOSC(rec, c1, c2, 1, 7);  // a period running: nothing
    OSCUPD(0, all);
  }
  EXPECT_EQ(c1, 100);
  STKOSC(rec, c1, c2, 1, 7);
  EXPECT_EQ(c1, 0);
  EXPECT_EQ(rec[0], 1);
  EXPECT_EQ(rec[2], 2);
  EXPECT_EQ(listing, " \n STICKING BOUNDARY CONDITION IS REMOVED FOR NODE     7\n \n");
  // A -> B and staying on B keeps the full count; a count of 0 switches the check off.
  std::int32_t r2[5] = {0, 0, 0, 0, 0}, d1 = 0;
  for (int e : {1, 2, 2, 2}) STKOSC(r2, d1, c2, e, 8);
  EXPECT_EQ(r2[0], 2);
  EXPECT_EQ(r2[2], 2);
  RCWRDS.CNTWRD(2) = 0;
  std::int32_t r3[5] = {0, 0, 0, 0, 0};
  STKOSC(r3, d1, c2, 4, 9);
  EXPECT_EQ(r3[0], 0);
  setListingSink(nullptr);
  RCWRDS = {};
}

TEST(ContactRelease, NodeBetweenTwoDies) {
  std::string listing;
  setListingSink(&listing);
  struct Case {
    const char* name;
    Line upper;
    double vy;
    std::int32_t c1, c2;  // codes after the release
    const char* lines;
  };
  const std::vector<Case> cases = {
      {"moving down, away from the upper die",
       {0, 1.2, 10, 1.2},
       -1.0,
       -2,
       0,
       " Info: Node      2 is released from boundary      3\n"},
      {"moving up, away from the lower die",
       {0, 1.2, 10, 1.2},
       1.0,
       0,
       -3,
       " Info: Node      2 is released from boundary      2\n"},
      {"dies 90 degrees apart", {5, 0, 5, 10}, -1.0, -2, -3, ""},
      {"at rest", {0, 1.2, 10, 1.2}, 0.0, -2, -3, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    listing.clear();
    ContactFixture f;
    const int a = f.node(4, 0), b = f.node(5, 1.1), d = f.node(6, 0);
    f.meshBoundary({a, b, d, a});
    const int lower = f.curve({{0, 1, 10, 1}});
    const int upper = f.curve({c.upper});
    f.object(kPlastic, 1, 1);
    f.object(kRigid, lower, lower);
    f.object(kRigid, upper, upper);
    f.code(b, 1) = -lower, f.code(b, 2) = -upper;
    f.vy(b) = c.vy;
    std::vector<std::int32_t> counters(3, 0);
    ContactData M = f.data();
    NODREL(M, f.tables(), View<std::int32_t>(counters.data(), 1, 3));
    EXPECT_EQ(f.code(b, 1), c.c1);
    EXPECT_EQ(f.code(b, 2), c.c2);
    EXPECT_EQ(listing, c.lines);
    EXPECT_EQ(counters[1], c.lines[0] != 0 ? 1 : 0);
  }
  setListingSink(nullptr);
  std::int32_t b1 = 9, b2 = 9;
  CODPR2(-4, -2, b1, b2);
  EXPECT_EQ(b1, 2);
  EXPECT_EQ(b2, 4);
  CODPR2(-4, -4, b1, b2);
  EXPECT_EQ(b1 + b2, 0);
}

TEST(ContactTables, CompactionRunsAndSort) {
  std::vector<std::int32_t> t = {5,  1, 2, 8, 7, 3, 2, -1, 1, 2, 0, 0, 0, 0,
                                 -4, 1, 2, 0, 0, 0, 0, 4,  1, 2, 3, 1, 0, 0};
  PairTable P{View<std::int32_t>(t.data(), 7, std::int64_t(t.size()))};
  std::int32_t count = 4;
  CNPCMP(P, count);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(P(2, 1), 4);
  EXPECT_EQ(P(2, 4), 3);
  std::int32_t v[5] = {3, 1, 5, 2, 4};
  INTSRT(v, 5, 1);
  EXPECT_EQ(Row(v, v + 5), (Row{1, 2, 3, 4, 5}));
  INTSRT(v, 5, 2);
  EXPECT_EQ(Row(v, v + 5), (Row{5, 4, 3, 2, 1}));
  // Two separate runs of segment pairs (a type 4 record is left out).
  std::vector<std::int32_t> s = {5, 1, 2, 3, 2, 1, 1, 5, 1, 2, 7, 6, 1, 1, 4, 1, 2, 9, 0, 0, 0};
  PairTable Q{View<std::int32_t>(s.data(), 7, std::int64_t(s.size()))};
  auto runs = SEGRUN(Q, 3, 1, 2, 9);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].start, 2);
  EXPECT_EQ(runs[0].end, 3);
  EXPECT_EQ(runs[1].start, 6);
  EXPECT_EQ(runs[1].end, 7);
}

}  // namespace
}  // namespace kal

namespace kal {
namespace {

TEST(ContactTracking, SegmentAtASharpDieCornerPullsItsEntitiesTogether) {
  struct Case {
    const char* name;
    test::Line second;
    double bx, by;
    std::int32_t w6, w7;
  };
  const std::vector<Case> cases = {
      {"90 degree corner, first node 0.01 short of it", {1, 1, 1, 0}, 1, 0.5, 2, 2},
      {"90 degree corner, second node near it too", {1, 1, 1, 0}, 1, 0.99, 2, 1},
      {"straight continuation", {1, 1, 2, 1}, 1.5, 1, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ContactFixture f;
    const int a = f.node(0.99, 1), b = f.node(c.bx, c.by), d = f.node(0, 0);
    f.meshBoundary({a, b, d, a});
    f.curve({{0, 1, 1, 1}, c.second});
    f.object(kPlastic, 1, 1);
    f.object(kRigid, 2, 2);
    GLMT = {};
    STEP = {};
    GLMT.words(2) = 0.02;  // threshold: the longer entity (1) x 0.02
    ContactData M = f.data();
    std::vector<std::int32_t> rec = {5, 1, 2, 1, 2, 1, 2};
    PairTable P{View<std::int32_t>(rec.data(), 7, 7)};
    ENTCRN(M, P, 1);
    EXPECT_EQ(rec[5], c.w6);
    EXPECT_EQ(rec[6], c.w7);
  }
  GLMT = {};
}

}  // namespace
}  // namespace kal

namespace kal {
namespace {

TEST(ContactOscillation, TrackingChecksEachNodeOncePerStep) {
  // A node in two type 4 pairs of the same step is checked once; over the steps its entity
  // alternates 1, 2, 1, 2 and sticking is imposed at the third switch (limit 2).
  Track f({{0, 0, 10, 0}, {10, 0, 20, 0}}, {}, 5.0);
  RCWRDS = {};
  RCWRDS.CNTWRD(1) = 2, RCWRDS.CNTWRD(2) = 4;
  std::vector<std::int32_t> osc(5 * 2, 0);
  View<std::int32_t> O(osc.data(), 5, 10);
  std::string listing;
  setListingSink(&listing);
  for (int e : {1, 2, 1, 2}) {
    std::vector<std::int32_t> rec = {4, 1, 2, 2, e, 0, 0, 4, 1, 2, 2, 3 - e, 0, 0};
    ContactData M = f.data();
    NDETRK(M, f.tables(), PairTable{View<std::int32_t>(rec.data(), 7, 14)}, 2, O);
    OSCUPD(0, O);
  }
  setListingSink(nullptr);
  EXPECT_EQ(f.code(f.a, 1), 100);
  EXPECT_EQ(osc[5 * (f.a - 1) + 3], 3);  // four steps of sticking, one already counted down
  EXPECT_NE(listing.find(" NODE     1 IS OSCILLATING ON ENTITIES     1 AND     2."),
            std::string::npos)
      << listing;
  RCWRDS = {};
}

// The change of a segment's end weights as its ends move equals the central difference of the
// weights, plane (tributary lengths) and axisymmetric (radius-weighted), on slanted segments.
TEST(ContactTables, SegmentWeightChangeEqualsTheDifferenceOfTheWeights) {
  struct Case {
    const char* name;
    double seg[4], dseg[4];
    std::int32_t igeotp;
  } cases[] = {
      {"plane", {0.2, 0.1, 1.1, 0.7}, {0.3, -0.2, 0.1, 0.5}, 2},
      {"axisymmetric", {0.2, 0.1, 1.1, 0.7}, {0.3, -0.2, 0.1, 0.5}, 1},
      {"axisymmetric, ends moving radially", {0.5, 0.0, 0.5, 2.0}, {0.7, 0.0, -0.4, 0.0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double h = 1e-6;
    double up[4], down[4], wu[2], wd[2], dw[2];
    for (int i = 0; i < 4; ++i)
      up[i] = c.seg[i] + h * c.dseg[i], down[i] = c.seg[i] - h * c.dseg[i];
    SEGGAU(up, -1.0, 1.0, wu[0], wu[1], c.igeotp);
    SEGGAU(down, -1.0, 1.0, wd[0], wd[1], c.igeotp);
    SEGGAUDX(c.seg, c.dseg, dw[0], dw[1], c.igeotp);
    for (int k = 0; k < 2; ++k) {
      const double fd = (wu[k] - wd[k]) / (2.0 * h);
      EXPECT_NEAR(dw[k], fd, 1e-8 * std::fabs(fd) + 1e-12) << "end " << k + 1;
    }
  }
}

}  // namespace
}  // namespace kal
