/*
 * Checks the steps that place a point in a mesh of 4-node elements. PNTQD4 turns a point into
 * natural coordinates of one quadrilateral; FNDELM, with boxes filled by ELMBOX, and
 * ElementLocator search a whole mesh and must agree; FNDBND works from the closed boundary loops
 * that SSEDGE builds. Expected values come from mapping known natural coordinates forward or from
 * grids simple enough to work out by hand. Element, node and loop positions count from 1.
 */
#include "fem2d/steady/point_location.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "tests/fem2d/steady/mesh_support.h"
#include "tests/support/listing.h"

namespace kal {
namespace {

using test::bilinearPoint;
using test::GridMesh;

// Quadrilaterals of the round trip: each row gives the corners (counter-clockwise).
struct QuadCase {
  const char* name;
  std::vector<double> xy;
};

// Hand-picked shapes come first, then 40 unit squares with every coordinate shifted by up to 0.3.
// Neighbouring corners therefore stay at least 0.4 apart, and the fixed seed repeats the same
// shapes on every run.
std::vector<QuadCase> quadCases() {
  std::vector<QuadCase> cases = {
      {"square", {0, 0, 1, 0, 1, 1, 0, 1}},
      {"parallelogram", {0, 0, 2, 0, 2.7, 1.3, 0.7, 1.3}},
      {"trapezoid", {0, 0, 3, 0, 2, 1, 1, 1}},
      {"kite", {0, 0, 1, -0.4, 2.2, 0.3, 0.4, 1.5}},
      {"thin sliver", {0, 0, 1, 0, 1.02, 0.05, 0.01, 0.04}},
      {"far from the origin", {1000, 500, 1001.2, 500.1, 1000.9, 501.3, 999.8, 501.1}},
      // A parallelogram whose corners carry rounding noise: the bilinear terms are tiny but
      // not zero, which the plain quadratic formula turns into cancellation.
      {"nearly a parallelogram", {0.1, 0.2, 0.7, 0.3 + 3e-13, 1.1, 0.9, 0.5 - 2e-13, 0.8}},
  };
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-0.3, 0.3);
  for (int i = 0; i < 40; ++i) {
    std::vector<double> xy = {0, 0, 1, 0, 1, 1, 0, 1};
    for (double& v : xy) v += u(rng);
    cases.push_back({"random", xy});
  }
  return cases;
}

TEST(PointLocation, NaturalCoordinatesRoundTripOnDistortedQuadrilaterals) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (const QuadCase& q : quadCases()) {
    for (int i = 0; i < 300; ++i) {
      const double s = u(rng), t = u(rng);
      double p[2], back[2];
      bilinearPoint(q.xy.data(), s, t, p);
      // The starting values are ones a correct call cannot leave behind: 9 lies far outside the
      // element and status 1 means not inside.
      double s2 = 9.0, t2 = 9.0;
      std::int32_t status = 1;
      PNTQD4(q.xy.data(), p, s2, t2, status);
      ASSERT_EQ(status, 0) << q.name << " s=" << s << " t=" << t;
      bilinearPoint(q.xy.data(), s2, t2, back);
      // The position is held to a tighter limit than s and t because a thin element magnifies
      // rounding. The sliver is 0.04 to 0.05 high, so a position error of 1e-12 can become about
      // 5e-11 in t.
      EXPECT_LE(std::hypot(back[0] - p[0], back[1] - p[1]), 1e-12) << q.name;
      EXPECT_NEAR(s2, s, 1e-9) << q.name;
      EXPECT_NEAR(t2, t, 1e-9) << q.name;
    }
  }
}

TEST(PointLocation, PointsJustBeyondTheSidesAreCutOrRefused) {
  const double xy[8] = {0, 0, 2, 0, 2.5, 1.5, -0.2, 1.2};
  double p[2], s = 0, t = 0;
  std::int32_t status = 1;
  bilinearPoint(xy, 1.0005, -0.3, p);  // within 1.001: taken, s cut to 1
  PNTQD4(xy, p, s, t, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(s, 1.0);
  EXPECT_NEAR(t, -0.3, 1e-12);
  bilinearPoint(xy, 0.2, -1.01, p);  // beyond 1.001: not inside
  // Status still holds 0 from the call before, so the 1 expected below has to be written by this
  // call.
  PNTQD4(xy, p, s, t, status);
  EXPECT_EQ(status, 1);
}

// The grid search gives the element and natural coordinates of the scan over all elements,
// inside the mesh, on its edges and far outside it.
TEST(PointLocation, BucketSearchAgreesWithTheScanOverAllElements) {
  GridMesh mesh(20, 15, 4.0, 3.0, 0.3, 5);
  const std::int32_t n = mesh.elements();
  std::vector<double> box(4 * static_cast<std::size_t>(n));
  View<double> BOX(box.data(), 4, static_cast<std::int64_t>(box.size()));
  // FNDELM reads these boxes, so they must be filled before the first search.
  ELMBOX(mesh.X(), BOX, mesh.ELMCON(), 1, n);
  ElementLocator locator(mesh.X(), mesh.ELMCON(), 1, n);
  std::mt19937 rng(3);
  // The mesh covers 0..4 by 0..3 and the points reach 1.5 beyond it on each side, so about two in
  // seven fall inside and the rest test the outside case.
  std::uniform_real_distribution<double> ux(-1.5, 5.5), uy(-1.5, 4.5);
  std::vector<std::array<double, 2>> points;
  for (int i = 0; i < 3000; ++i) points.push_back({ux(rng), uy(rng)});
  // An interior node is a corner of four elements, so these points check that both searches settle
  // ties in the same way.
  for (int i = 1; i <= mesh.nodes(); ++i) points.push_back({mesh.x(i), mesh.y(i)});
  for (const auto& p : points) {
    double st1[2] = {7, 7}, st2[2] = {7, 7};
    std::int32_t e1 = -1;
    FNDELM(mesh.X(), BOX, p.data(), st1, mesh.ELMCON(), 1, n, e1);
    const std::int32_t e2 = locator.locate(p.data(), st2);
    ASSERT_EQ(e2, e1) << p[0] << " " << p[1];
    EXPECT_EQ(st2[0], st1[0]);
    EXPECT_EQ(st2[1], st1[1]);
  }
}

TEST(PointLocation, SharedEdgeAndOutsidePoints) {
  GridMesh mesh(2, 2, 2.0, 2.0);
  ElementLocator locator(mesh.X(), mesh.ELMCON(), 1, 4);
  double st[2];
  // On the edge shared by elements 1 and 2: the lower number.
  const double onEdge[2] = {1.0, 0.5};
  // Element 2 would give s = -1 for the same point, so the sign of s also shows which element was
  // taken.
  EXPECT_EQ(locator.locate(onEdge, st), 1);
  EXPECT_NEAR(st[0], 1.0, 1e-15);
  EXPECT_NEAR(st[1], 0.0, 1e-15);
  // Left of the mesh beside element 3: that element, on its left side.
  const double left[2] = {-0.5, 1.25};
  // Element 3 spans y = 1..2, so t = 2 * 0.25 - 1 = -0.5, while s is cut to the left side.
  EXPECT_EQ(locator.locate(left, st), 3);
  EXPECT_EQ(st[0], -1.0);
  EXPECT_NEAR(st[1], -0.5, 1e-15);
  // Below and right of the mesh: the corner of element 2, the projection cut to the side end.
  const double corner[2] = {3.0, -1.0};
  EXPECT_EQ(locator.locate(corner, st), 2);
  EXPECT_EQ(st[0], 1.0);
  EXPECT_EQ(st[1], -1.0);
}

TEST(BoundaryLoops, OneElementGivesOneClosedLoop) {
  GridMesh mesh(1, 1, 1.0, 1.0);
  const BoundaryLoops b = BNDEDG(1, mesh.ELMCON(), 1);
  // The loop repeats its first node at the end and -1 closes the list. The pair in loops holds the
  // positions of the first node and of its repeat, here 1 and 5.
  EXPECT_EQ(b.nodes, (std::vector<std::int32_t>{1, 2, 4, 3, 1, -1}));
  ASSERT_EQ(b.loops.size(), 1u);
  EXPECT_EQ(b.loops[0][0], 1);
  EXPECT_EQ(b.loops[0][1], 5);
}

TEST(BoundaryLoops, MeshWithAHoleGivesTwoLoops) {
  GridMesh mesh(3, 3, 3.0, 3.0);
  std::vector<std::int32_t> con;
  // Leaving out the centre element packs the other eight together, so old elements 6 to 9 become 5
  // to 8. Node numbers stay as they were.
  for (int e = 1; e <= 9; ++e)
    if (e != 5)
      for (int k = 0; k < 4; ++k) con.push_back(mesh.con[4 * static_cast<std::size_t>(e - 1) + k]);
  const BoundaryLoops b = BNDEDG(8, View<std::int32_t>(con.data(), 4, 32), 1);
  ASSERT_EQ(b.loops.size(), 2u);
  for (const auto& l : b.loops) EXPECT_EQ(b.node(l[0]), b.node(l[1]));
  EXPECT_EQ(b.loops[0][1] - b.loops[0][0], 12);  // outer loop: 12 nodes
  EXPECT_EQ(b.loops[1][1] - b.loops[1][0], 4);   // the hole
  // A 0 separates two loops and -1 follows the last one. With the outer loop at positions 1 to 13,
  // the 0 stands at 14, the hole at 15 to 19 and the -1 at 20, which is also the size of the list.
  EXPECT_EQ(b.node(b.loops[0][1] + 1), 0);
  EXPECT_EQ(b.node(b.loops[1][1] + 1), -1);
  EXPECT_EQ(static_cast<std::int32_t>(b.nodes.size()), b.loops[1][1] + 1);
}

// The fourth corner repeats the third, which makes a triangle with one side running from node 3 to
// node 3. BNDEDG keeps that side, so node 3 appears twice in its loop.
TEST(BoundaryLoops, CollapsedSideIsDroppedOnlyBySsedge) {
  const std::vector<std::int32_t> con = {1, 2, 3, 3};
  // The view takes a pointer to non-const data although con is const, so the edge routines may
  // only read through it.
  View<std::int32_t> ELMCON(const_cast<std::int32_t*>(con.data()), 4, 4);
  EXPECT_EQ(SSEDGE(1, ELMCON, 1).nodes, (std::vector<std::int32_t>{1, 2, 3, 1, -1}));
  EXPECT_EQ(BNDEDG(1, ELMCON, 1).nodes, (std::vector<std::int32_t>{1, 2, 3, 3, 1, -1}));
  const std::vector<std::int32_t> none;
  // Without elements there is no loop, and the list is just its closing -1.
  EXPECT_EQ(BNDEDG(0, ELMCON, 1).nodes, (std::vector<std::int32_t>{-1}));
}

TEST(PointLocation, BoundaryFallbackFindsTheSideOfTheNearestLoopSegment) {
  GridMesh mesh(2, 2, 2.0, 2.0);
  const BoundaryLoops b = SSEDGE(4, mesh.ELMCON(), 1);
  const double below[2] = {1.5, -0.25};
  double st[2] = {0, 0};
  std::int32_t e = 0;
  // The nearest boundary segment is the bottom of element 2, from x = 1 to 2. The foot of the
  // point at x = 1.5 is its middle, hence s = 0 and t = -1.
  FNDBND(mesh.X(), below, b, mesh.ELMCON(), st, 1, 4, e);
  EXPECT_EQ(e, 2);
  EXPECT_NEAR(st[0], 0.0, 1e-15);
  EXPECT_EQ(st[1], -1.0);
}

TEST(PointLocation, FndstReportsPointsWithoutElement) {
  test::ListingCapture cap;
  GridMesh mesh(1, 1, 1.0, 1.0);
  std::vector<double> pts = {0.5, 0.5, 0.2, 0.7}, st(4, 0.0);
  std::vector<std::int32_t> els(2, -1);
  FNDST(mesh.X(), View<double>(pts.data(), 2, 4), View<double>(st.data(), 2, 4), 1, 2,
        mesh.ELMCON(), 1, 1, View<std::int32_t>(els.data(), 1, 2));
  EXPECT_EQ(els, (std::vector<std::int32_t>{1, 1}));
  // On the unit square s = 2x - 1 and t = 2y - 1, so the second point (0.2, 0.7) gives -0.6 and
  // 0.4.
  EXPECT_NEAR(st[2], -0.6, 1e-14);
  EXPECT_NEAR(st[3], 0.4, 1e-14);
  EXPECT_EQ(cap.listing.find("Fail"), std::string::npos);
  // The element range 1 to 0 is empty, so the search must fail even for a point inside the mesh.
  // The entry held 1 from the first call and has to be overwritten with 0.
  FNDST(mesh.X(), View<double>(pts.data(), 2, 4), View<double>(st.data(), 2, 4), 1, 1,
        mesh.ELMCON(), 1, 0, View<std::int32_t>(els.data(), 1, 2));
  EXPECT_EQ(els[0], 0);
  EXPECT_NE(cap.listing.find(" Fail to find element in FNDST"), std::string::npos);
}

}  // namespace
}  // namespace kal
