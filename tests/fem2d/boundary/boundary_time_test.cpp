// Nodal boundary values from the global time history: the velocity gradient on code-9
// nodes, the plane-strain rate, the stress history on code-13 nodes and the edge traction.
#include "fem2d/boundary/boundary_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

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

// The temperature column of the history sets every node of every object at t + dt; a
// history without that column leaves the temperatures alone.
TEST(BoundaryTimeTables, TheTemperatureColumnSetsTheNodesOfEveryObject) {
  Square q;
  q.ir(IntItem::OBJTBL, 5, 1) = 1, q.ir(IntItem::OBJTBL, 6, 1) = 4;
  q.ir(IntItem::OBJTBL, 1, 1) = 0;  // whatever the object's state
  TIMTAB.NPTS = 2;
  TIMTAB.TIMES[0] = 0.0, TIMTAB.TIMES[1] = 2.0;
  TIMTAB.TEMP[0] = 100.0, TIMTAB.TEMP[1] = 900.0;
  std::vector<double> T = {20.0, 20.0, 20.0, 20.0};
  View<double> A(T.data(), 1, 4);
  BCTIME(A, q.OBJTBL(), 1.0, 0.5);  // 1.5: 700
  for (double v : T) EXPECT_EQ(v, 20.0);
  TIMTAB.HASTMP = true;
  BCTIME(A, q.OBJTBL(), 1.0, 0.5);
  for (double v : T) EXPECT_DOUBLE_EQ(v, 700.0);
  TIMTAB.NPTS = 0;
  BCTIME(A, q.OBJTBL(), 0.0, 0.5);
  for (double v : T) EXPECT_DOUBLE_EQ(v, 700.0);
}

// A die's own table at its travel along its direction (record words 23-24), the stored
// step's values of its object when the record's words give nothing along the direction.
TEST(BoundaryTimeTables, DieTableAtTheTravelAlongTheDirection) {
  test::ItemRun run({{RealItem::BNDRY, {60, 30}}, {RealItem::TABDAT, {4, 1}}},
                    {{IntItem::OBJTBL, {40, 20}}, {IntItem::TABDIR, {6, 1}}});
  RSCE = {};
  RSCE.NUMOBJ() = 2;
  RSCE.NUMBDY() = 2;
  const double pairs[4] = {0.0, 1.0, 100.0, 3.0};  // table 1: 1 + s / 50
  for (int k = 1; k <= 4; ++k) run.r(RealItem::TABDAT, k) = pairs[k - 1];
  const std::int32_t dir[6] = {1, 0, 5, 0, 5, 0};  // table 2 holds no pair
  for (int k = 1; k <= 6; ++k) run.i(IntItem::TABDIR, k) = dir[k - 1];
  run.ir(IntItem::OBJTBL, 9, 2) = 2, run.ir(IntItem::OBJTBL, 10, 2) = 2;  // object 2: die row 2
  View<double> BNDRY(ritem(RealItem::BNDRY).data(), 30, 60);
  BNDRY(11, 2) = 0.0, BNDRY(12, 2) = -1.0, BNDRY(15, 2) = 1.0;
  BNDRY(23, 2) = 0.0, BNDRY(24, 2) = -60.0;
  std::vector<double> header(200, 0.0);
  header[100 + 1] = -40.0;  // object 2, value 2
  View<double> OBJHDR(header.data(), 100, 200);
  auto table = [&](std::int32_t k, double start) {
    double v = start;
    DIETAB(v, BNDRY, OBJHDR, iitem(IntItem::OBJTBL), ritem(RealItem::TABDAT),
           iitem(IntItem::TABDIR), k);
    return v;
  };
  EXPECT_DOUBLE_EQ(table(2, 0.0), 2.2);
  BNDRY(23, 2) = 30.0, BNDRY(24, 2) = 0.0;  // across the direction: the stored step's load
  EXPECT_DOUBLE_EQ(table(2, 0.0), 1.8);
  BNDRY(15, 2) = 0.0;  // no table: the caller's value stays
  EXPECT_EQ(table(2, 7.0), 7.0);
  BNDRY(15, 2) = 2.0;  // a table of no pairs
  EXPECT_EQ(table(2, 7.0), 0.0);
  EXPECT_EQ(table(0, 7.0), 0.0);
}

// A porous plane-strain cell of two elements (areas 1 and 2, relative densities 0.8 and
// 0.9, effective strains 0.1 and 0.4) of a material with the flow stress 100 sqrt(strain):
// the history's gradient is corrected to the trace that the porous yield condition gives
// under the trace of the stress history, at the cell's volume means of density and strain.
// Equal corrections of the three normal rates keep the deviator, so the trace solves
// J = k sqrt(B J^2 + Q), k = (3 - A) P / Y, in closed form.
TEST(BoundaryTimeTables, APorousCellTakesTheTraceOfItsYieldCondition) {
  test::ItemRun q({{RealItem::OBJREC, {20, 20}},
                   {RealItem::BNDRY, {10, 10}},
                   {RealItem::RZ, {12, 2}},
                   {RealItem::URZ, {12, 2}},
                   {RealItem::MATREC, {160, 160}},
                   {RealItem::RELDEN, {2, 1}},
                   {RealItem::EFEPS, {2, 1}},
                   {RealItem::TABDAT, {2, 1}}},
                  {{IntItem::OBJTBL, {20, 20}},
                   {IntItem::BNDNOD, {7, 1}},
                   {IntItem::NODCOD, {12, 2}},
                   {IntItem::ELMCON, {8, 4}},
                   {IntItem::ELMMAT, {2, 1}},
                   {IntItem::TABDIR, {2, 1}}});
  const double xy[12] = {0, 0, 1, 0, 3, 0, 0, 1, 1, 1, 3, 1};
  for (int k = 1; k <= 12; ++k) q.r(RealItem::RZ, k) = xy[k - 1];
  const int con[8] = {1, 2, 5, 4, 2, 3, 6, 5}, list[7] = {1, 2, 3, 6, 5, 4, 1};
  for (int k = 1; k <= 8; ++k) q.i(IntItem::ELMCON, k) = con[k - 1];
  for (int k = 1; k <= 7; ++k) q.i(IntItem::BNDNOD, k) = list[k - 1];
  q.i(IntItem::ELMMAT, 1) = q.i(IntItem::ELMMAT, 2) = 1;
  q.i(IntItem::TABDIR, 1) = 1;
  q.r(RealItem::BNDRY, 3) = 7, q.r(RealItem::BNDRY, 4) = 1;
  const int words[][2] = {{1, 1}, {2, 1}, {3, 1}, {5, 1}, {6, 6}, {7, 1}, {8, 2}, {9, 1}, {10, 1}};
  for (const auto& w : words) q.ir(IntItem::OBJTBL, w[0], 1) = w[1];
  q.i(IntItem::NODCOD, 5) = 9, q.i(IntItem::NODCOD, 6) = 9;  // node 3 at (3, 0)
  q.r(RealItem::RELDEN, 1) = 0.8, q.r(RealItem::RELDEN, 2) = 0.9;
  q.r(RealItem::EFEPS, 1) = 0.1, q.r(RealItem::EFEPS, 2) = 0.4;
  q.rr(RealItem::OBJREC, 3, 1) = 1e-6;  // limiting strain rate
  const double K = 100.0;
  q.r(RealItem::MATREC, 12) = 1, q.r(RealItem::MATREC, 13) = K, q.r(RealItem::MATREC, 14) = 0.5;
  RSCE = {};
  RSCE.NUMOBJ() = 1, RSCE.NUMNP() = 6, RSCE.NUMEL() = 2, RSCE.NMSZLS() = 1;
  GETP.IGEOTP = 2;
  ADS2.TIMNOW = 0.5;
  SSTU.DTSTEP(1) = 0.5;
  TIMTAB = {};
  TIMTAB.NPTS = 2;
  TIMTAB.TIMES[0] = 0.0, TIMTAB.TIMES[1] = 2.0;
  const double L0[9] = {0.1, 0.02, 0, 0.02, -0.05, 0, 0, 0, 0.03};
  for (int c = 0; c < 9; ++c) Square::column(TIMTAB.VELGRD[c], L0[c]);
  for (int c = 0; c < 3; ++c) Square::column(TIMTAB.STRESS[c], -30.0);
  const double P = -90.0;

  // The cell's means by hand, the porous coefficients at the mean density.
  double R = 0.0, eps = 0.0, sum = 0.0;
  View<std::int32_t> row(iitem(IntItem::OBJTBL).data(), 1, 20);
  OBJWAV(ritem(RealItem::RZ), row, ritem(RealItem::RELDEN), iitem(IntItem::ELMCON), 2, R,
         ritem(RealItem::EFEPS), sum);
  EXPECT_DOUBLE_EQ(R, (0.8 * 1 + 0.9 * 2) / 3);
  EXPECT_DOUBLE_EQ(sum, 0.1 * 1 + 0.4 * 2);
  eps = sum / 3.0;
  const double c = 1.0 + 1.0 / (9.0 * 0.16 / (1.0 - R)), A = 3.0 / c;
  const double B = 1.0 / (3.0 * (3.0 - 3.0 / c));
  const double x[3] = {0.1, -0.05, 0.03}, J0 = x[0] + x[1] + x[2];
  double Q = 0.0;
  for (double v : x) Q += (v - J0 / 3.0) * (v - J0 / 3.0);
  Q = (2.0 / A) * Q + (4.0 / A) * 0.02 * 0.02;
  const double k = (3.0 - A) * P / (K * std::sqrt(eps));
  const double J = k * std::sqrt(Q / (1.0 - k * k * B));

  RVEBCT(iitem(IntItem::OBJTBL), 1);
  const double L33 = q.rr(RealItem::OBJREC, 20, 1);
  const double L11 = q.r(RealItem::URZ, 5) / 3.0;
  EXPECT_EQ(q.rr(RealItem::OBJREC, 19, 1), 1.0);
  EXPECT_NEAR(q.r(RealItem::URZ, 6), 3.0 * 0.02, 1e-15);  // L21 is not corrected
  const double L22 = L11 - 0.15;                          // the deviator is kept
  EXPECT_NEAR(L22 - L33, -0.08, 1e-12);
  EXPECT_NEAR(L11 + L22 + L33, J, 2e-4 * std::fabs(J));
  EXPECT_LT(J, J0);  // compression densifies the cell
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
