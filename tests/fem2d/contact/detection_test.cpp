// Contact detection on hand-built models: the step tolerances from the boundary segments,
// the marks of touching die outlines (entity ends, signs, the information line) and the
// heat-transfer marks of the node codes.
#include "fem2d/contact/detection.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fem2d/common/contact_blocks.h"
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

// A unit square billet (object 1, boundary 1: segments of length 1, so A = 1 and the
// rigid-rigid tolerance is 0.05) and two die objects with the given curves.
struct TwoDies : ContactFixture {
  int b2 = 0, b3 = 0;
  TwoDies(const std::vector<Line>& l2, const std::vector<Line>& l3,
          const std::vector<Arc>& a3 = {}) {
    const int n1 = node(0, 0), n2 = node(1, 0), n3 = node(1, 1), n4 = node(0, 1);
    meshBoundary({n1, n2, n3, n4, n1});
    b2 = curve(l2);
    b3 = curve(l3, a3);
    object(kPlastic, 1, 1);
    object(kRigid, 2, 2);
    object(kRigid, 3, 3);
    pair(1, 2), pair(1, 3), pair(2, 3), pair(3, 2);
  }
};

TEST(ContactDetection, PointDistanceAndEntitySign) {
  const double P[2] = {1.0, 2.0}, Q[2] = {4.0, 6.0};
  double D = 0.0;
  PTDIST(P, Q, D);
  EXPECT_DOUBLE_EQ(D, 5.0);
  const double line[6] = {1.0, 0.0, 0.0, 10.0, 0.0, 0.0};
  const double arc[6] = {2.0, 1.0, 0.0, 0.0, 0.0, 1.0};
  struct Case {
    const double* ent;
    double dx, dy, sign;
  };
  // A cosine just above -0.5 keeps +1.
  for (const Case& c : {Case{line, 1, 0, 1}, Case{line, -1, 0, -1}, Case{line, -1, 1.75, 1},
                        Case{line, -1, 1.7, -1}, Case{arc, -1, 0, 1}}) {
    const double d[2] = {c.dx, c.dy};
    double s = 0.0;
    ENTSGN(c.ent, d, s);
    EXPECT_EQ(s, c.sign) << c.dx << " " << c.dy;
  }
}

TEST(ContactDetection, TolerancesFromTheMeshedBoundaries) {
  ContactFixture f;
  // Object 1: unit square (segments 1). Object 2: a 2 x 3 rectangle (segments 2 and 3).
  const int a1 = f.node(0, 0), a2 = f.node(1, 0), a3 = f.node(1, 1), a4 = f.node(0, 1);
  const int c1 = f.node(5, 0), c2 = f.node(7, 0), c3 = f.node(7, 3), c4 = f.node(5, 3);
  f.meshBoundary({a1, a2, a3, a4, a1});
  f.meshBoundary({c1, c2, c3, c4, c1});
  f.object(kPlastic, 1, 1);
  f.object(kPlastic, 2, 2);
  f.pair(1, 2), f.pair(2, 1);
  ContactData M = f.data();
  CNTW.MSMFLG = 7;
  GLMT.words(2) = 0.01;
  CNTDET(M, f.tables());
  EXPECT_DOUBLE_EQ(CNTW.DETTOL, 0.01);  // 1 % of the smallest segment (1)
  EXPECT_DOUBLE_EQ(CNTW.CNTLEN, 1.0);   // (1 + 3) / 4: the largest of the last object
  EXPECT_EQ(CNTW.MSMFLG, 0);
  EXPECT_EQ(f.segpar[0], 2.0);
  EXPECT_EQ(f.segpar[1], -2.0);
  GLMT.words(2) = -0.02;
  CNTDET(M, f.tables());
  EXPECT_DOUBLE_EQ(CNTW.DETTOL, 0.02);  // absolute
  // Without boundaries: smallest 1e10, largest 0.
  ContactFixture empty;
  ContactData E = empty.data();
  GLMT.words(2) = 0.01;
  CNTDET(E, empty.tables());
  EXPECT_DOUBLE_EQ(CNTW.DETTOL, 1.0e8);
  EXPECT_DOUBLE_EQ(CNTW.CNTLEN, 2.5e9);
  GLMT = {};
}

TEST(ContactDetection, TouchingDieOutlines) {
  std::string listing;
  setListingSink(&listing);
  struct Case {
    const char* name;
    std::vector<Line> l2, l3;
    std::vector<Arc> a3;
    // ENTEND words 1-4 of boundary 2's entity and of boundary 3's first entity.
    std::int32_t e2[4], e3[4];
    const char* lines;
  };
  const std::string info23 = " Info: Boundary    2 is contacting with Boundary    3\n";
  const std::string info32 = " Info: Boundary    3 is contacting with Boundary    2\n";
  const std::vector<Case> cases = {
      {"overlapping lines, same direction",
       {{0, 5, 10, 5}},
       {{5, 5, 20, 5}},
       {},
       {0, 0, -3, 1},
       {-2, 1, 0, 0},
       ""},
      {"overlapping lines running against each other",
       {{0, 5, 10, 5}},
       {{20, 5, 5, 5}},
       {},
       {0, 0, -3, -1},
       {0, 0, -2, -1},
       ""},
      {"end on the master but the line leaves it inward",
       {{0, 5, 10, 5}},
       {{10, 5, 11, 15}},
       {},
       {0, 0, 0, 0},
       {0, 0, 0, 0},
       ""},
      {"end on a flat arc that the line follows",
       {{0, 5, 10, 5}},
       {},
       {{10, 5, 10, -995, 0.006}},
       {0, 0, -3, 1},
       {0, 0, 0, 0},
       ""},
      {"apart", {{0, 5, 10, 5}}, {{0, 6, 10, 6}}, {}, {0, 0, 0, 0}, {0, 0, 0, 0}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    listing.clear();
    TwoDies f(c.l2, c.l3, c.a3);
    ContactData M = f.data();
    CNTDET(M, f.tables());
    for (int w = 1; w <= 4; ++w) {
      EXPECT_EQ(f.entEnd(f.b2, 1, w), c.e2[w - 1]) << "boundary 2 word " << w;
      EXPECT_EQ(f.entEnd(f.b3, 1, w), c.e3[w - 1]) << "boundary 3 word " << w;
    }
    std::string expected;
    if (c.e2[0] != 0 || c.e2[2] != 0) expected += info23;
    if (c.e3[0] != 0 || c.e3[2] != 0) expected += info32;
    EXPECT_EQ(listing, expected);
  }
  setListingSink(nullptr);
}

TEST(ContactDetection, ShortSlaveLinesAndArcsAreNotTested) {
  // A slave line shorter than 0.05 (A = 1) lying on the master, and a slave arc on it.
  TwoDies f({{4, 5, 4.04, 5}}, {{0, 5, 20, 5}});
  ContactData M = f.data();
  CNTDET(M, f.tables());
  for (int w = 1; w <= 4; ++w) EXPECT_EQ(f.entEnd(f.b2, 1, w), 0);
}

TEST(ContactDetection, BadInputStopsInOrder) {
  test::StopCapture capture(3);
  ASSERT_TRUE(capture.dir.ok());
  struct Case {
    const char* name;
    std::function<void(TwoDies&)> damage;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"a die curve of zero length", [](TwoDies& f) { f.crvent[3] = 0, f.crvent[4] = 5; },
       "Boundary 2: the die curve has zero length"},
      {"a boundary with one node", [](TwoDies& f) { f.rows[0][2] = 1; },
       "Boundary 1: a contact boundary needs at least two nodes"},
      {"a node list past the node array", [](TwoDies& f) { f.rows[0][3] = 3; },
       "Boundary 1: its node list lies outside the boundary node array"},
      {"entities past the entity store", [](TwoDies& f) { f.rows[2][4] = 9; },
       "Boundary 3: its curve entities lie outside the entity store"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    capture.listing.clear();
    STOPC = {};
    TwoDies f({{0, 5, 10, 5}}, {{5, 5, 20, 5}});
    c.damage(f);
    ContactData M = f.data();
    bool stopped = false;
    try {
      CNTDET(M, f.tables());
    } catch (const ProcessEnd&) {
      stopped = true;
    }
    ASSERT_TRUE(stopped);
    EXPECT_NE(capture.listing.find(std::string(" ***ERROR: ") + c.text), std::string::npos)
        << capture.listing;
    EXPECT_EQ(STOPC.ISTCOD, kStopInvalidValue);
    EXPECT_EQ(STOPC.ISTOP, 6);
  }
}

TEST(HeatTransferDetection, MarksFollowTheTouch) {
  ContactFixture f;
  const int n1 = f.node(0, 0), n2 = f.node(1, 0), n3 = f.node(1, 1), n4 = f.node(0, 1);
  f.meshBoundary({n1, n2, n3, n4, n1}, 2);   // kind 2: a node polyline
  const int die = f.curve({{-1, 1, 2, 1}});  // the line y = 1, the square on its right
  f.object(kPlastic, 1, 1);
  f.object(kRigid, 2, 2);
  f.pair(1, die);
  ContactData M = f.data();
  GLMT.words(2) = 0.001, GLMT.words(3) = 1.0;
  f.code(n2, 1) = -2;  // a stale mark of the die: removed
  HTCDET(M, 0);
  EXPECT_EQ(f.code(n2, 1), 0);
  EXPECT_EQ(f.code(n3, 1), -2);
  EXPECT_EQ(f.code(n4, 1), -2);
  EXPECT_EQ(f.code(n1, 1), 0);  // the first and the last position are not tested
  // A node with two other marks gets no third; a pair flag other than 1.0 is not examined.
  f.code(n3, 1) = -5, f.code(n3, 2) = -6;
  HTCDET(M, 0);
  EXPECT_EQ(f.code(n3, 1), -5);
  EXPECT_EQ(f.code(n3, 2), -6);
  f.pair(1, die, 2.0);
  M = f.data();
  f.y(n4) = -5.0;  // far on the positive side
  HTCDET(M, 0);
  EXPECT_EQ(f.code(n4, 1), -2);
  GLMT = {};
}

}  // namespace
}  // namespace kal
