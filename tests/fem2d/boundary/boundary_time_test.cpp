// Nodal boundary values from the global time history: the velocity gradient on code-9
// nodes, the plane-strain rate, the stress history on code-13 nodes and the edge traction.
#include "fem2d/boundary/boundary_time.h"

#include <gtest/gtest.h>

#include <string>

#include "fem2d/common/blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/items.h"
#include "lib2d/process.h"
#include "tests/support/item_run.h"
#include "tests/support/stop_capture.h"

namespace kal {
namespace {

using item::IntItem;
using item::RealItem;

// One object: a unit square of nodes 1 (0,0), 2 (2,0), 3 (2,1), 4 (0,1), its closed
// boundary list 1 2 3 4 1 in one record; two degrees of freedom per node.
struct Square : test::ItemRun {
  Square()
      : ItemRun(
            {{RealItem::OBJREC, {20, 20}},
             {RealItem::BNDRY, {10, 10}},
             {RealItem::RZ, {8, 2}},
             {RealItem::URZ, {8, 2}},
             {RealItem::NODPRF, {8, 2}}},
            {{IntItem::OBJTBL, {20, 20}}, {IntItem::BNDNOD, {5, 1}}, {IntItem::NODCOD, {8, 2}}}) {
    const double xy[8] = {0, 0, 2, 0, 2, 1, 0, 1};
    for (int k = 1; k <= 8; ++k) r(RealItem::RZ, k) = xy[k - 1];
    const int list[5] = {1, 2, 3, 4, 1};
    for (int k = 1; k <= 5; ++k) i(IntItem::BNDNOD, k) = list[k - 1];
    r(RealItem::BNDRY, 3) = 5, r(RealItem::BNDRY, 4) = 1;
    ir(IntItem::OBJTBL, 1, 1) = 1, ir(IntItem::OBJTBL, 9, 1) = 1, ir(IntItem::OBJTBL, 10, 1) = 1;
    RSCE = {};
    RSCE.NUMOBJ() = 1;
    RSCE.NUMNP() = 4;
    GETP.IGEOTP = 1;
    ADS2.TIMNOW = 0.5;
    SSTU.DTSTEP(1) = 0.5;  // the history is read at t = 1
    TIMTAB = {};
  }
  // A history of two points (t = 0 and 2) whose value at t = 1 is v.
  static void column(double* c, double v) { c[0] = 0.0, c[1] = 2.0 * v; }
  View<std::int32_t> OBJTBL() { return iitem(IntItem::OBJTBL); }
  View<std::int32_t> NODCOD() { return iitem(IntItem::NODCOD); }
};

TEST(BoundaryTimeTables, WithoutAHistoryNothingChanges) {
  Square q;
  q.i(IntItem::NODCOD, 1) = 9;
  q.i(IntItem::NODCOD, 5) = 13;
  q.r(RealItem::URZ, 1) = 7.0;
  q.r(RealItem::NODPRF, 5) = 3.0;
  RVEBCT(q.OBJTBL(), 1);
  BCTEDG(q.NODCOD(), 4);
  EXPECT_EQ(q.r(RealItem::URZ, 1), 7.0);
  EXPECT_EQ(q.r(RealItem::NODPRF, 5), 3.0);
}

TEST(BoundaryTimeTables, Code9NodesFollowTheVelocityGradientAndPlaneObjectsGetTheRate) {
  Square q;
  TIMTAB.NPTS = 2;
  TIMTAB.TIMES[0] = 0.0, TIMTAB.TIMES[1] = 2.0;
  Square::column(TIMTAB.VELGRD[0], 0.1);                     // L11
  Square::column(TIMTAB.VELGRD[4], -0.1);                    // L22
  Square::column(TIMTAB.VELGRD[8], 0.05);                    // L33
  q.i(IntItem::NODCOD, 5) = 9, q.i(IntItem::NODCOD, 6) = 9;  // node 3 at (2, 1)
  RVEBCT(q.OBJTBL(), 1);
  EXPECT_NEAR(q.r(RealItem::URZ, 5), 0.2, 1e-15);
  EXPECT_NEAR(q.r(RealItem::URZ, 6), -0.1, 1e-15);
  EXPECT_EQ(q.r(RealItem::URZ, 1), 0.0);
  EXPECT_EQ(q.rr(RealItem::OBJREC, 19, 1), 0.0);  // axisymmetric: no plane-strain rate
  GETP.IGEOTP = 2;
  RVEBCT(q.OBJTBL(), 1);
  EXPECT_EQ(q.rr(RealItem::OBJREC, 19, 1), 1.0);
  EXPECT_NEAR(q.rr(RealItem::OBJREC, 20, 1), 0.05, 1e-15);
}

TEST(BoundaryTimeTables, StressHistoryLoadsTheCode13EdgesOfARecord) {
  const double s[4] = {0.0, -100.0, 0.0, 0.0};
  double F[2];
  const double vertical[4] = {0, 0, 0, 2}, horizontal[4] = {0, 0, 2, 0};
  EDGTRC(F, s, vertical);
  EXPECT_NEAR(F[0], 0.0, 1e-12);
  EXPECT_NEAR(F[1], 0.0, 1e-12);
  EDGTRC(F, s, horizontal);
  EXPECT_NEAR(F[0], 0.0, 1e-12);
  EXPECT_NEAR(F[1], 200.0, 1e-12);
  // An edge of no length (two nodes on one point) carries no force, not an undefined one.
  const double point[4] = {1, 1, 1, 1}, shear[4] = {50.0, -100.0, 0.0, 30.0};
  EDGTRC(F, shear, point);
  EXPECT_EQ(F[0], 0.0);
  EXPECT_EQ(F[1], 0.0);

  Square q;
  TIMTAB.NPTS = 2;
  TIMTAB.TIMES[0] = 0.0, TIMTAB.TIMES[1] = 2.0;
  Square::column(TIMTAB.STRESS[1], -100.0);
  // The top edge 3-4 (from (2,1) to (0,1)) loaded in y: node 3 code 13, node 4 code 9.
  q.i(IntItem::NODCOD, 6) = 13, q.i(IntItem::NODCOD, 8) = 9;
  q.r(RealItem::NODPRF, 1) = 5.0;  // cleared: the record has a code-13 node
  BCTEDG(q.NODCOD(), 4);
  // Traction of the top edge: L s.n with n = (0, 1): (0, -200); half to node 3.
  EXPECT_NEAR(q.r(RealItem::NODPRF, 6), -100.0, 1e-12);
  EXPECT_EQ(q.r(RealItem::NODPRF, 8), 0.0);
  EXPECT_EQ(q.r(RealItem::NODPRF, 1), 0.0);
}

TEST(BoundaryTimeTables, AHistoryOfOnePointStopsInOrder) {
  Square q;
  TIMTAB.NPTS = 1;
  q.i(IntItem::NODCOD, 6) = 13;
  test::StopCapture stop(1);
  EXPECT_THROW(BCTEDG(q.NODCOD(), 4), ProcessEnd);
  EXPECT_NE(stop.listing.find("the global time history has     1 point; it needs two"),
            std::string::npos)
      << stop.listing;
  EXPECT_NE(stop.listing.find("MOXT1012"), std::string::npos);
}

}  // namespace
}  // namespace kal
