// Boundary-edge kernels and the thermal boundary conditions against hand-computed values.
#include "fem2d/thermal/edge_integration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "fem2d/boundary/trapped_gas.h"
#include "fem2d/common/blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/object_record.h"
#include "fem2d/common/optimisation_blocks.h"
#include "fem2d/thermal/blocks.h"
#include "fem2d/thermal/thermal_boundary.h"
#include "lib2d/units.h"
#include "tests/support/stop_capture.h"

namespace kal {
namespace {

TEST(EdgeKernels, ConsistentMatrixOfPlaneAndAxisymmetricEdges) {
  const double XY[4] = {0, 0, 3, 4};  // length 5
  double M[4];
  EDGMAT(XY, M, 2);
  EXPECT_NEAR(M[0], 5.0 / 3.0, 1e-12);
  EXPECT_NEAR(M[1], 5.0 / 6.0, 1e-12);
  EXPECT_NEAR(M[2], 5.0 / 6.0, 1e-12);
  EXPECT_NEAR(M[3], 5.0 / 3.0, 1e-12);
  const double R[4] = {2, 0, 2, 5};  // constant radius 2
  EDGMAT(R, M, 1);
  EXPECT_NEAR(M[0], 2.0 * 5.0 / 3.0, 1e-12);
  EXPECT_NEAR(M[1], 2.0 * 5.0 / 6.0, 1e-12);
}

TEST(EdgeKernels, LoadAndAccumulateOfAZeroValueTouchNothing) {
  const double XY[4] = {0, 0, 2, 0}, Z[2] = {0, 0}, V[2] = {3, 3};
  double P[3] = {9, 9, 9}, F[2] = {9, 9};
  EDGLOD(2, XY, Z, P, F);
  EXPECT_EQ(F[0], 0.0);
  EXPECT_EQ(P[2], 0.0);
  EDGACC(2, XY, Z, F);
  EXPECT_EQ(F[1], 0.0);
  EDGLOD(2, XY, V, P, F);  // uniform flux 3 over length 2: 3 per node
  EXPECT_NEAR(F[0], 3.0, 1e-12);
  EXPECT_NEAR(F[1], 3.0, 1e-12);
}

TEST(EdgeKernels, ConvectionWithThetaWeighting) {
  const double XY[4] = {0, 0, 2, 0};
  const double A[4] = {5, 5, 10, 10}, TA[2] = {100, 100}, TB[2] = {200, 200}, TC[2] = {50, 50};
  double S[3], F[2];
  EDGINT(2, XY, A, TA, TB, TC, S, F, 1.0);  // theta 1: old level ignored
  EXPECT_NEAR(S[0], 10.0 * 2.0 / 3.0, 1e-12);
  EXPECT_NEAR(S[1], 10.0 * 2.0 / 6.0, 1e-12);
  EXPECT_NEAR(F[0], 10.0 * 150.0 * 1.0, 1e-9);
  EDGINT(2, XY, A, TA, TB, TC, S, F, 0.0);  // theta 0: old load, new coefficient in S
  EXPECT_NEAR(F[0], 5.0 * 50.0, 1e-9);
  EXPECT_NEAR(S[2], 10.0 * 2.0 / 3.0, 1e-12);
}

TEST(EdgeKernels, RadiationLoadAndItsEquilibrium) {
  ADS2.IUNITS = 1;
  const double XY[4] = {0, 0, 1, 0}, E[2] = {1e-8, 1e-8}, TE[4] = {27, 27, 27, 27};
  const double Th[2] = {327, 327}, J[2] = {0, 0};
  double F[2] = {0, 0};
  EDGHTM(2, XY, E, 1.0, TE, Th, Th, F, 0.0, J, 5.67e-8);
  // -e (600^4 - 300^4) per unit length, half to each node.
  const double q = -1e-8 * (std::pow(600.0, 4) - std::pow(300.0, 4));
  EXPECT_NEAR(F[0], 0.5 * q, 1e-9 * std::fabs(q));
  double G[2] = {0, 0};
  EDGHTM(2, XY, E, 1.0, TE, TE, TE, G, 0.0, J, 5.67e-8);
  EXPECT_EQ(G[0], 0.0);
  // With view factors and no emissivity, nothing whatever the radiosities hold.
  const double E0[2] = {0, 0}, Jb[2] = {1e5, 1e5};
  EDGHTM(2, XY, E0, 1.0, TE, Th, Th, G, 0.0, Jb, 5.67e-8, 1);
  EXPECT_EQ(G[0], 0.0);
  ADS2.IUNITS = 0;
}

TEST(EdgeKernels, LookupsAndTheThetaUpdate) {
  std::vector<std::int32_t> elmcon = {1, 2, 5, 4, 2, 3, 6, 5};
  View<std::int32_t> E(elmcon.data(), 4, 8);
  EXPECT_EQ(EDGELM(4, 1, E, 2), 1);  // closing side corner 4 to corner 1
  EXPECT_EQ(EDGELM(5, 2, E, 2), 1);  // shared edge: the smaller element
  EXPECT_EQ(EDGELM(3, 6, E, 2), 2);
  std::vector<std::int32_t> objtbl(40);
  objtbl[8] = 1, objtbl[9] = 3, objtbl[28] = 2, objtbl[29] = 4;
  EXPECT_EQ(BNDOBJ(2, View<std::int32_t>(objtbl.data(), 20, 40), 2), 1);
  EXPECT_EQ(BNDOBJ(4, View<std::int32_t>(objtbl.data(), 20, 40), 2), 2);
  {
    test::StopCapture stop(1);
    EXPECT_THROW(EDGELM(1, 3, E, 2), ProcessEnd);
    EXPECT_NE(stop.listing.find("FAIL TO FIND ELEMENT WITH EDGE NODES     1    3"),
              std::string::npos)
        << stop.listing;
  }
  std::vector<double> B = {1, 1, 1}, X = {-7, -7, -7}, U1 = {4, 4, 4}, U0 = {2, 2, 2}, R = {10, 20};
  std::vector<std::int32_t> eq = {2, 0, 1};
  THTUPD(3, View<double>(B.data(), 1, 3), View<double>(X.data(), 1, 3),
         View<double>(U1.data(), 1, 3), View<double>(U0.data(), 1, 3), View<double>(R.data(), 1, 2),
         View<std::int32_t>(eq.data(), 1, 3), 0.5);
  EXPECT_DOUBLE_EQ(X[0], 3.0 + 1.0 + 20.0);
  EXPECT_DOUBLE_EQ(X[1], -7.0);
  EXPECT_DOUBLE_EQ(R[0], 14.0);
}

// One 2 x 1 plane block (nodes 1..6, elements 1..2), its closed boundary list
// 1 2 3 6 5 4 1, one equation per node, full profile of 6 equations.
struct Strip {
  std::vector<double> rz = {0, 0, 1, 0, 2, 0, 0, 1, 1, 1, 2, 1};
  std::vector<double> tn = std::vector<double>(6, 100.0), dt = std::vector<double>(6, 0.0);
  std::vector<std::int32_t> elmcon = {1, 2, 5, 4, 2, 3, 6, 5}, elmmat = {1, 1};
  std::vector<std::int32_t> bndnod = {1, 2, 3, 6, 5, 4, 1};
  std::vector<double> bndry = std::vector<double>(10);
  std::vector<std::int32_t> objtbl = std::vector<std::int32_t>(20);
  std::vector<std::int32_t> edgtyp = std::vector<std::int32_t>(7),
                            edgcod = std::vector<std::int32_t>(7);
  std::vector<std::int32_t> nodthc = std::vector<std::int32_t>(6), eqn = {1, 2, 3, 4, 5, 6};
  std::vector<std::int32_t> diag = {1, 2, 4, 7, 11, 16, 22};
  std::vector<double> A = std::vector<double>(21), F = std::vector<double>(6);
  std::vector<double> matrec = std::vector<double>(100);
  std::vector<double> tabdat = {0.0};
  std::vector<std::int32_t> tabdir = {1, 0};
  ThermalBoundaryArgs a;
  Strip() {
    bndry[2] = 7, bndry[3] = 1;
    objtbl[0] = 1, objtbl[3] = 1, objtbl[4] = 1, objtbl[5] = 6, objtbl[6] = 1, objtbl[7] = 2,
    objtbl[8] = 1, objtbl[9] = 1;
    a.A = MatrixStore::profile(View<double>(A.data(), 1, 21), View<std::int32_t>(diag.data(), 1, 7),
                               6);
    a.F = View<double>(F.data(), 1, 6);
    a.BNDRY = View<double>(bndry.data(), 10, 10);
    a.BNDNOD = View<std::int32_t>(bndnod.data(), 1, 7);
    a.RZ = View<double>(rz.data(), 2, 12);
    a.TN = View<double>(tn.data(), 1, 6);
    a.DT = View<double>(dt.data(), 1, 6);
    a.TABDAT = View<double>(tabdat.data(), 1, 1);
    a.TABDIR = View<std::int32_t>(tabdir.data(), 1, 2);
    a.MATREC = View<double>(matrec.data(), 100, 100);
    a.ELMMAT = View<std::int32_t>(elmmat.data(), 1, 2);
    a.ELMCON = View<std::int32_t>(elmcon.data(), 4, 8);
    a.EQN = View<std::int32_t>(eqn.data(), 1, 6);
    a.OBJTBL = View<std::int32_t>(objtbl.data(), 20, 20);
    a.EDGTYP = View<std::int32_t>(edgtyp.data(), 1, 7);
    a.EDGCOD = View<std::int32_t>(edgcod.data(), 1, 7);
    a.NODTHC = View<std::int32_t>(nodthc.data(), 1, 6);
    a.NUMOBJ = 1;
    a.NUMEL = 2;
    a.IGEOTP = 2;
    HTBC = {};
    HTBC.THETA = 1.0;
    HTBC.HTCVAL = 10.0;
    HTBC.TENV = 20.0;
  }
  double K(int i, int j) { return A[diag[j - 1] - 1 + (j - i)]; }
};

TEST(ThermalBoundary, ConvectionEdgeAddsHMAndTheEnvironmentLoad) {
  Strip s;
  s.edgtyp[0] = 2;  // edge 1-2 (position 1) only
  THBCND(s.a);
  EXPECT_NEAR(s.K(1, 1), 10.0 / 3.0, 1e-12);
  EXPECT_NEAR(s.K(1, 2), 10.0 / 6.0, 1e-12);
  EXPECT_NEAR(s.K(2, 2), 10.0 / 3.0, 1e-12);
  // Load h (Tenv - T0) over the edge: 10 x (20 - 100) x 1/2 per node.
  EXPECT_NEAR(s.F[0], -400.0, 1e-9);
  EXPECT_NEAR(s.F[1], -400.0, 1e-9);
  EXPECT_EQ(s.F[2], 0.0);
  // Equal surface and environment temperature: matrix only.
  Strip e;
  e.edgtyp[0] = 2;
  HTBC.TENV = 100.0;
  THBCND(e.a);
  EXPECT_NEAR(e.F[0], 0.0, 1e-12);
  EXPECT_NEAR(e.K(1, 1), 10.0 / 3.0, 1e-12);
}

TEST(ThermalBoundary, FluxEdgesNodeCodesAndContactReset) {
  Strip s;
  std::vector<double> val(7);
  s.a.EDGVAL = View<double>(val.data(), 1, 7);
  s.edgtyp[1] = 3, val[1] = 6.0;  // edge 2-3: flux 6
  s.edgtyp[2] = 3;                // edge 3-6: flux 0 adds nothing
  THBCND(s.a);
  EXPECT_NEAR(s.F[1], 3.0, 1e-12);
  EXPECT_NEAR(s.F[2], 3.0, 1e-12);
  EXPECT_EQ(s.F[5], 0.0);
  EXPECT_EQ(s.A[0], 0.0);
  // A contact node on a convection edge gets its code reset; two contact nodes add nothing.
  Strip c;
  c.edgtyp[0] = 2;
  c.nodthc[0] = -2, c.nodthc[1] = -2;
  THBCND(c.a);
  EXPECT_EQ(c.K(1, 1), 0.0);
  EXPECT_EQ(c.nodthc[0], 0);
  // While induction is solved by finite elements every edge takes part, contact or not.
  Strip ind;
  ind.edgtyp[0] = 2;
  ind.nodthc[0] = -2, ind.nodthc[1] = -2;
  HTTM.IHEATK() = 2;
  DRVSW.INDSW = 1;
  THBCND(ind.a);
  HTTM = {};
  DRVSW = {};
  EXPECT_NEAR(ind.K(1, 1), 10.0 / 3.0, 1e-12);
  // Node codes on an edge of no type: code 2 convects with the node's table code.
  Strip n;
  n.nodthc[3] = 2, n.nodthc[4] = 2;  // edge 6-5-4: positions 4 (6-5) and 5 (5-4)
  THBCND(n.a);
  EXPECT_NEAR(n.K(4, 4), 10.0 / 3.0, 1e-12);
  EXPECT_NEAR(n.K(4, 5), 10.0 / 6.0, 1e-12);
  EXPECT_EQ(n.K(6, 6), 0.0);  // edge 6-5 has node 6 with code 0
}

TEST(ThermalBoundary, RecordEdgeTakesItsValuesFromTheBoundaryConditionRecord) {
  Strip s;
  // Record 2 of the object (OBJREC word 76 = 1, edge value code 2): environment 40,
  // h = 5, no emissivity, flux 3.
  std::vector<double> objrec(80), bcwin(2 * 16);
  objrec[75] = 1.0;
  double* rec = &bcwin[16];
  rec[7] = 40.0, rec[9] = 5.0, rec[15] = 3.0;
  s.a.OBJREC = View<double>(objrec.data(), 80, 80);
  s.a.BCWIN = View<double>(bcwin.data(), 16, 32);
  s.edgtyp[0] = 4, s.edgcod[0] = 2;
  THBCND(s.a);
  EXPECT_NEAR(s.K(1, 1), 5.0 / 3.0, 1e-12);
  // Load 5 (40 - 100) / 2 + flux 3 / 2 per node.
  EXPECT_NEAR(s.F[0], -150.0 + 1.5, 1e-9);
  EXPECT_NEAR(s.F[1], -150.0 + 1.5, 1e-9);
  // The geometry-factor emissivity is reported and ignored.
  std::string listing;
  setListingSink(&listing);
  rec[12] = 4.0;
  Strip g;
  g.a.OBJREC = s.a.OBJREC;
  g.a.BCWIN = s.a.BCWIN;
  g.edgtyp[0] = 4, g.edgcod[0] = 2;
  THBCND(g.a);
  setListingSink(nullptr);
  EXPECT_NE(listing.find(" GEOMETRY FACTOR IS NOT IMPLEMENTED"), std::string::npos);
  EXPECT_NEAR(g.F[0], -148.5, 1e-9);
  // A value code beyond the records stops in order.
  Strip b;
  b.a.OBJREC = s.a.OBJREC;
  b.a.BCWIN = s.a.BCWIN;
  b.edgtyp[0] = 4, b.edgcod[0] = 7;
  test::StopCapture stop(1);
  EXPECT_THROW(THBCND(b.a), ProcessEnd);
  EXPECT_NE(stop.listing.find("names boundary-condition record 7"), std::string::npos);
}

// A heat-exchange window (kind 3) of the object's range (OBJREC words 61 and 62) over the
// midpoint of edge 2-3 gives that edge the window's environment 40, coefficient 5 and flux 3:
// the same terms as a type-4 edge with a record of those values, while edge 1-2 keeps the
// run's convection (h 10, environment 20). Without the object's range the window is not
// searched.
TEST(ThermalBoundary, HeatExchangeWindowActsExactlyOnTheEdgesInside) {
  std::vector<double> objrec(80), bcwin(40);
  std::vector<double> pts = {0.9, -0.5, 2.1, -0.5, 2.1, 0.25, 0.9, 0.25};
  bcwin[0] = 3, bcwin[1] = 1, bcwin[2] = 4;  // kind 3, outline points 1-4
  bcwin[7] = 40.0, bcwin[9] = 5.0;           // environment, coefficient
  bcwin[15] = 3.0, bcwin[17] = 3.0;          // flux: of the record (16), of the window (18)
  // Row 2: a boundary-condition record of the same values (word 2, a user routine, is 0).
  std::copy(bcwin.begin(), bcwin.begin() + 20, bcwin.begin() + 20);
  bcwin[21] = 0.0;
  objrec[orec::exchangeFirst - 1] = 1.0;  // the object's heat-exchange windows: 1 to 1
  objrec[orec::exchangeLast - 1] = 1.0;
  objrec[orec::firstHeatWindow - 1] = 1.0;  // its first boundary-condition record
  BoundaryWindows W;
  W.BCWIN = View<double>(bcwin.data(), 20, 40);
  W.WINPTS = View<double>(pts.data(), 2, 8);
  W.NW = 20, W.count = 1;
  auto strip = [&](Strip& s) {
    s.a.OBJREC = View<double>(objrec.data(), 80, 80);
    s.a.BCWIN = W.BCWIN;
    s.a.windows = W;
  };
  Strip win;
  strip(win);
  win.edgtyp[0] = 2, win.edgtyp[1] = 2;
  THBCND(win.a);
  Strip ref;
  strip(ref);
  ref.a.windows = {};
  ref.edgtyp[0] = 2, ref.edgtyp[1] = 4, ref.edgcod[1] = 2;
  THBCND(ref.a);
  for (std::size_t i = 0; i < win.A.size(); ++i) EXPECT_NEAR(win.A[i], ref.A[i], 1e-12) << i;
  for (std::size_t i = 0; i < win.F.size(); ++i) EXPECT_NEAR(win.F[i], ref.F[i], 1e-9) << i;
  EXPECT_NEAR(win.K(3, 3), 5.0 / 3.0, 1e-12);
  EXPECT_NEAR(win.F[2], 5.0 * (40.0 - 100.0) / 2 + 1.5, 1e-9);
  EXPECT_NEAR(win.F[0], 10.0 * (20.0 - 100.0) / 2, 1e-9);
  EXPECT_NEAR(win.K(1, 1), 10.0 / 3.0, 1e-12);
  // No range for the object: the window is not searched.
  objrec[orec::exchangeFirst - 1] = objrec[orec::exchangeLast - 1] = 0.0;
  Strip off;
  strip(off);
  off.edgtyp[0] = 2, off.edgtyp[1] = 2;
  THBCND(off.a);
  EXPECT_NEAR(off.K(3, 3), 10.0 / 3.0, 1e-12);
  EXPECT_NEAR(off.F[2], 10.0 * (20.0 - 100.0) / 2, 1e-9);
}

// Trapped-gas pockets: edge 1-2 (row 1) lies in pocket 3, whose gas is at 300 degrees;
// edge 2-3 (row 2) is a die side of that pocket; edge 3-6 (row 3) names a pocket that no row
// carries; edge 6-5 (row 4) sees no pocket. The first two take the gas temperature as their
// environment (the same terms as with an environment of 300), the others keep the run's 20.
TEST(ThermalBoundary, EdgesOfATrappedPocketSeeItsGasTemperature) {
  struct Case {
    std::int32_t units;
    double absolute;  // the pocket's gas temperature in the pocket arrays
  };
  const std::int32_t units = ADS2.IUNITS;
  for (const Case& c : {Case{1, 573.0}, Case{2, 760.0}}) {
    SCOPED_TRACE(c.units);
    ADS2.IUNITS = c.units;
    std::vector<std::int32_t> pktnd(4 * 7);
    std::vector<double> pktrl(6 * 7);
    pktnd[4 * 0 + pnd::pocket - 1] = 3, pktrl[6 * 0 + prl::T - 1] = c.absolute;
    pktnd[4 * 1 + pnd::dieSide - 1] = 3;
    pktnd[4 * 2 + pnd::dieSide - 1] = 9;
    const PocketArrays pk =
        pocketArrays(View<std::int32_t>(pktnd.data(), 1, 28), View<double>(pktrl.data(), 1, 42));
    Strip gas;
    gas.a.GASMOD = 1;
    gas.a.pockets = pk;
    for (int r : {0, 1, 2, 3}) gas.edgtyp[r] = 2;
    THBCND(gas.a);
    Strip hot;  // the pocket's edges with an environment of 300
    HTBC.TENV = 300.0;
    hot.edgtyp[0] = hot.edgtyp[1] = 2;
    THBCND(hot.a);
    for (int i = 1; i <= 3; ++i) {
      EXPECT_NEAR(gas.F[i - 1], hot.F[i - 1] + (i == 3 ? 10.0 * (20.0 - 100.0) / 2 : 0.0), 1e-9);
      for (int j = i; j <= 3; ++j)
        EXPECT_NEAR(gas.K(i, j), hot.K(i, j) + (i == 3 && j == 3 ? 10.0 / 3.0 : 0.0), 1e-12);
    }
    EXPECT_NEAR(gas.F[0], 10.0 * (300.0 - 100.0) / 2, 1e-9);
    EXPECT_NEAR(gas.F[4], 10.0 * (20.0 - 100.0) / 2, 1e-9);  // edge 6-5: no pocket
    EXPECT_NEAR(gas.F[5], 10.0 * (20.0 - 100.0) / 2 * 2, 1e-9);
    // With the pocket computations off the arrays are not read.
    Strip off;
    off.a.pockets = pk;
    off.edgtyp[0] = 2;
    THBCND(off.a);
    EXPECT_NEAR(off.F[0], 10.0 * (20.0 - 100.0) / 2, 1e-9);
  }
  // A record edge in the pocket: the gas replaces the record's environment (40).
  ADS2.IUNITS = 1;
  std::vector<std::int32_t> pktnd(4 * 7);
  std::vector<double> pktrl(6 * 7);
  pktnd[pnd::pocket - 1] = 1, pktrl[prl::T - 1] = 573.0;
  std::vector<double> objrec(80), bcwin(2 * 16);
  objrec[75] = 1.0;
  bcwin[16 + 7] = 40.0, bcwin[16 + 9] = 5.0;
  Strip rec;
  rec.a.GASMOD = 1;
  rec.a.pockets =
      pocketArrays(View<std::int32_t>(pktnd.data(), 1, 28), View<double>(pktrl.data(), 1, 42));
  rec.a.OBJREC = View<double>(objrec.data(), 80, 80);
  rec.a.BCWIN = View<double>(bcwin.data(), 16, 32);
  rec.edgtyp[0] = 4, rec.edgcod[0] = 2;
  THBCND(rec.a);
  EXPECT_NEAR(rec.F[0], 5.0 * (300.0 - 100.0) / 2, 1e-9);
  // Edges marked only by their nodal codes take no part while pockets are on.
  Strip n;
  n.a.GASMOD = 1;
  n.a.pockets = rec.a.pockets;
  n.nodthc[3] = 2, n.nodthc[4] = 2;
  THBCND(n.a);
  EXPECT_EQ(n.K(4, 4), 0.0);
  ADS2.IUNITS = units;
}

// The design-sensitivity pass of the boundary terms against the central difference of the
// quantity it differentiates: the inflow r = F - theta S DT of the edges (S the assembled
// edge matrix) as the start temperatures move by dT0, the increments by dInc and the design
// variable by one; the pass gives dr + theta S dInc (the matrix of the solve carries the
// rest). Convection edges 1-2 and 2-3 radiate (emissivity 0.6 of the material) at theta 0.5;
// tables: 1 a coefficient and 2 an emissivity over the temperature, 3 an environment over
// the time (20, 60, 80 at times 0, 1, 2); record 2 of the object: environment 40, flux 3,
// coefficient (table 1) and emissivity (table 2) over the mean edge temperature.
struct BoundaryDesignCase {
  const char* name;
  std::int32_t kind, variable;              // design kind and index IDV
  std::function<void(Strip&, double)> set;  // the model, its design variable moved by p
  enum Over { none, window, pocket } over = none;
};

struct BoundaryDesign {
  std::vector<double> dT0 = {2.0, -1.0, 3.0, 0.5, 0.0, 1.5};
  std::vector<double> dInc = {-0.7, 1.2, 0.4, 0.0, 2.0, 1.0};
  std::vector<double> objrec = std::vector<double>(80), bcwin = std::vector<double>(32);
  // A heat-exchange window over edge 2-3: environment 40, flux 3, coefficient (table 1) and
  // emissivity (table 2) over the mean edge temperature.
  std::vector<double> winrec = std::vector<double>(80), win = std::vector<double>(20);
  std::vector<double> pts = {0.9, -0.5, 2.1, -0.5, 2.1, 0.25, 0.9, 0.25};
  // Edge 1-2 in a pocket of gas at 573 K.
  std::vector<std::int32_t> pktnd = std::vector<std::int32_t>(28);
  std::vector<double> pktrl = std::vector<double>(42);
  BoundaryDesign() {
    objrec[75] = 1.0;
    double* rec = &bcwin[16];
    rec[7] = 40.0, rec[8] = 2.0, rec[9] = 1.0, rec[12] = 2.0, rec[13] = 2.0, rec[15] = 3.0;
    win[0] = 3, win[1] = 1, win[2] = 4;
    win[7] = 40.0, win[8] = 2.0, win[9] = 1.0, win[12] = 2.0, win[13] = 2.0, win[17] = 3.0;
    winrec[orec::exchangeFirst - 1] = winrec[orec::exchangeLast - 1] = 1.0;
    pktnd[pnd::pocket - 1] = 1, pktrl[prl::T - 1] = 573.0;
  }
  void override(Strip& s, BoundaryDesignCase::Over over) {
    if (over == BoundaryDesignCase::window) {
      win[8] = 2.0, win[9] = 1.0, win[10] = win[11] = 0.0;
      BoundaryWindows W;
      W.BCWIN = View<double>(win.data(), 20, 20);
      W.WINPTS = View<double>(pts.data(), 2, 8);
      W.NW = 20, W.count = 1;
      s.a.OBJREC = View<double>(winrec.data(), 80, 80);
      s.a.BCWIN = W.BCWIN;
      s.a.windows = W;
    } else if (over == BoundaryDesignCase::pocket) {
      s.a.GASMOD = 1;
      s.a.pockets =
          pocketArrays(View<std::int32_t>(pktnd.data(), 1, 28), View<double>(pktrl.data(), 1, 42));
    }
  }
  // A strip of the case at design p with the temperatures moved by eps along dT0 and dInc.
  void prepare(Strip& s, const BoundaryDesignCase& c, double p, double eps) {
    ADS2.IUNITS = 1;
    HTBC.THETA = 0.5;
    HTBC.SBCONS = 5.67e-8;
    HTBC.RADSW = 1;
    for (std::size_t n = 0; n < 6; ++n) {
      s.tn[n] = 300.0 + 40.0 * double(n) + eps * dT0[n];
      s.dt[n] = -20.0 + 7.0 * double(n) + eps * dInc[n];
    }
    s.matrec[45] = 0.6;
    s.edgtyp[0] = s.edgtyp[1] = 2;
    s.tabdat = {0.0, 5.0, 1000.0, 25.0, 0.0, 0.2, 1000.0, 0.9, 0.0, 20.0, 1.0, 60.0, 2.0, 80.0};
    s.tabdir = {1, 0, 5, 0, 9, 0, 15, 0};
    s.a.OBJREC = View<double>(objrec.data(), 80, 80);
    s.a.BCWIN = View<double>(bcwin.data(), 16, 32);
    s.a.t = 0.5, s.a.dt = 0.8;
    override(s, c.over);
    c.set(s, p);
    s.a.TABDAT = View<double>(s.tabdat.data(), 1, std::int64_t(s.tabdat.size()));
    s.a.TABDIR = View<std::int32_t>(s.tabdir.data(), 1, std::int64_t(s.tabdir.size()));
  }
  std::vector<double> inflow(const BoundaryDesignCase& c, double eps) {
    Strip s;
    prepare(s, c, eps, eps);
    THBCND(s.a);
    std::vector<double> r(s.F);
    for (int i = 1; i <= 6; ++i)
      for (int j = 1; j <= 6; ++j)
        r[std::size_t(i - 1)] -=
            0.5 * s.K(std::min(i, j), std::max(i, j)) * s.dt[std::size_t(j - 1)];
    return r;
  }
  // The pass less theta S dInc with the matrix of the unmoved strip: dr.
  std::vector<double> pass(const BoundaryDesignCase& c) {
    Strip m;
    prepare(m, c, 0.0, 0.0);
    THBCND(m.a);
    Strip s;
    prepare(s, c, 0.0, 0.0);
    OPTIM1.IOPT(1) = 1, OPTIM1.IOPT(2) = c.kind, OPTIM1.IOPT(3) = 1, OPTIM1.IOPT(4) = 2;
    OPTIM1.ISENS = 1, OPTIM1.IDV = c.variable;
    OPTIM1.DVBCT1.reset(4, 2);  // the constant coefficient for both variables
    s.a.SENSDT = View<double>(dT0.data(), 1, 6);
    s.a.SENSDI = View<double>(dInc.data(), 1, 6);
    bool increments = false;
    s.a.incrementTerms = &increments;
    THBCND(s.a);
    OPTIM1 = {};
    EXPECT_TRUE(increments);
    EXPECT_EQ(s.A, std::vector<double>(21, 0.0));
    std::vector<double> d(s.F);
    for (int i = 1; i <= 6; ++i)
      for (int j = 1; j <= 6; ++j)
        d[std::size_t(i - 1)] -=
            0.5 * m.K(std::min(i, j), std::max(i, j)) * dInc[std::size_t(j - 1)];
    return d;
  }
};

TEST(ThermalBoundary, DesignDerivativesOfTheEdgeExchangeMatchCentralDifferences) {
  const BoundaryDesignCase cases[] = {
      {"radiation, the environment temperature", 8, 1, [](Strip&, double p) { HTBC.TENV += p; }},
      {"radiation, the constant coefficient", 21, 1, [](Strip&, double p) { HTBC.HTCVAL += p; }},
      {"coefficient and material emissivity over the temperature", 8, 1,
       [](Strip& s, double p) {
         HTBC.HTCCOD = 1;
         s.matrec[46] = 2.0;
         HTBC.TENV += p;
       }},
      {"coefficient table of the edge, no radiation", 8, 1,
       [](Strip& s, double p) {
         s.edgcod[0] = 1;  // edge 1-2 takes table 1
         s.matrec[45] = 0.0;
         HTBC.TENV += p;
       }},
      {"environment over the time, its second ordinate", 8, 2,
       [](Strip& s, double p) {
         HTBC.TENVTB = 3;
         s.tabdat[11] += p;
       }},
      {"record edge: coefficient and emissivity over the mean temperature", 24, 1,
       [](Strip& s, double) {
         s.edgtyp[0] = s.edgtyp[1] = 0;
         s.edgtyp[2] = 4, s.edgcod[2] = 2;  // edge 3-6 exchanges by record 2
       }},
      {"window over edge 2-3, the environment temperature of edge 1-2", 8, 1,
       [](Strip&, double p) { HTBC.TENV += p; }, BoundaryDesignCase::window},
      {"window coefficient over time and temperature", 8, 1,
       [](Strip& s, double p) {
         // Table 4: time axis 0, 1; temperature axis 0, 1000; values, time fastest.
         s.tabdat.insert(s.tabdat.end(), {0.0, 1.0, 0.0, 1000.0, 5.0, 7.0, 25.0, 35.0});
         s.tabdir = {1, 0, 5, 0, 9, 0, 15, 0, 23, 0};
         View<double> w = s.a.windows.BCWIN;
         w(9) = 3.0, w(10) = 4.0, w(11) = 2.0, w(12) = 2.0;
         HTBC.TENV += p;
       },
       BoundaryDesignCase::window},
      {"pocket over edge 1-2, the environment temperature of edge 2-3", 8, 1,
       [](Strip&, double p) { HTBC.TENV += p; }, BoundaryDesignCase::pocket},
  };
  const std::int32_t units = ADS2.IUNITS;
  const double eps = 1e-5;
  for (const BoundaryDesignCase& c : cases) {
    SCOPED_TRACE(c.name);
    BoundaryDesign d;
    const std::vector<double> up = d.inflow(c, eps), down = d.inflow(c, -eps), dr = d.pass(c);
    double scale = 0.0;
    for (double v : dr) scale = std::max(scale, std::fabs(v));
    ASSERT_GT(scale, 0.0);
    for (std::size_t i = 0; i < 6; ++i)
      EXPECT_NEAR(dr[i], (up[i] - down[i]) / (2 * eps), 1e-6 * scale) << "equation " << i + 1;
  }
  ADS2.IUNITS = units;
  HTBC = {};
}

}  // namespace
}  // namespace kal
