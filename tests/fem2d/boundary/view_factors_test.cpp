// The view-factor system on hand-made boundaries: closed plane enclosures (rows sum to 1,
// a black or grey enclosure at one temperature has radiosity sigma T^4 and no net
// exchange), facing and blocked plates, the reuse of the factors with new temperatures,
// the emissivity clamp, the table "VIEWFACT.DAT" and the checks of the edge set.
#include "fem2d/boundary/view_factors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fem2d/common/solver_blocks.h"
#include "lib2d/process.h"
#include "tests/support/stop_capture.h"

namespace kal {
namespace {

constexpr double kSigma = 5.67e-8;

// Objects of closed or open node chains; one boundary record per chain.
struct Boundary {
  std::vector<double> RZ, BNDRY, TN, DT;
  std::vector<std::int32_t> BNDNOD, OBJTBL;
  std::vector<double> E1, E2, TE0, TE1;
  int nodes = 0, objects = 0;

  // Adds an object whose record runs through the points in order (closed: back to the first).
  void chain(const std::vector<std::array<double, 2>>& pts, bool closed) {
    const int first = nodes + 1, p = static_cast<int>(BNDNOD.size()) + 1;
    for (const auto& q : pts) {
      RZ.push_back(q[0]), RZ.push_back(q[1]);
      BNDNOD.push_back(++nodes);
    }
    if (closed) BNDNOD.push_back(first);
    const int nn = static_cast<int>(BNDNOD.size()) - p + 1;
    const int b = static_cast<int>(BNDRY.size()) / 10 + 1;
    std::vector<double> rec(10, 0.0);
    rec[2] = nn, rec[3] = p;
    BNDRY.insert(BNDRY.end(), rec.begin(), rec.end());
    std::vector<std::int32_t> row(20, 0);
    row[0] = 1, row[4] = first, row[5] = nodes, row[8] = b, row[9] = b;
    OBJTBL.insert(OBJTBL.end(), row.begin(), row.end());
    ++objects;
  }
  // Points of a polygon side from p to q in n pieces (q excluded).
  static void side(std::vector<std::array<double, 2>>& out, std::array<double, 2> p,
                   std::array<double, 2> q, int n) {
    for (int i = 0; i < n; ++i)
      out.push_back({p[0] + (q[0] - p[0]) * i / n, p[1] + (q[1] - p[1]) * i / n});
  }
  int edges() { return static_cast<int>(EDGNUM(bndry(), bndnod(), objtbl(), objects).size()); }
  void uniform(double T, double e, double Tenv) {
    TN.assign(nodes, T);
    DT.assign(nodes, 0.0);
    const int m = edges();
    E1.assign(m, e), E2.assign(m, e), TE0.assign(m, Tenv), TE1.assign(m, Tenv);
  }
  View<double> bndry() { return View<double>(BNDRY.data(), 10, BNDRY.size()); }
  View<std::int32_t> bndnod() { return View<std::int32_t>(BNDNOD.data(), 1, BNDNOD.size()); }
  View<std::int32_t> objtbl() { return View<std::int32_t>(OBJTBL.data(), 20, OBJTBL.size()); }
  ViewFactorArgs args(int igeo = 2) {
    ViewFactorArgs a;
    a.IGEOTP = igeo;
    a.RZ = View<double>(RZ.data(), 2, RZ.size());
    a.BNDRY = bndry();
    a.BNDNOD = bndnod();
    a.OBJTBL = objtbl();
    a.NUMOBJ = objects;
    a.TN = View<double>(TN.data(), 1, TN.size());
    a.DT = View<double>(DT.data(), 1, DT.size());
    a.offset = 273.0;
    a.SBCONS = kSigma;
    a.E1 = &E1, a.E2 = &E2, a.TE0 = &TE0, a.TE1 = &TE1;
    return a;
  }
};

// The inside of a w x h rectangle, clockwise so that the edges face the cavity.
Boundary cavity(double w, double h, int n) {
  Boundary b;
  std::vector<std::array<double, 2>> pts;
  Boundary::side(pts, {0, 0}, {0, h}, n);
  Boundary::side(pts, {0, h}, {w, h}, n);
  Boundary::side(pts, {w, h}, {w, 0}, n);
  Boundary::side(pts, {w, 0}, {0, 0}, n);
  b.chain(pts, true);
  return b;
}

struct ViewFactorSystem : ::testing::Test {
  test::StopCapture stop{0};
  ViewFactorSystem() {
    resetViewFactors();
    DMPCTL = {};
  }
  ~ViewFactorSystem() override { resetViewFactors(); }
};

TEST_F(ViewFactorSystem, EnclosureRowsSumToOneAndUniformTemperatureExchangesNothing) {
  for (double e : {1.0, 0.6, 0.0}) {
    SCOPED_TRACE(e);
    resetViewFactors();
    Boundary b = cavity(2.0, 1.0, 4);
    const double T = 727.0, Tabs = T + 273.0;
    b.uniform(T, e, 20.0);
    ASSERT_TRUE(calculate_viewfactors(b.args(), 1));
    const int m = viewFactorEdgeCount();
    ASSERT_EQ(m, 16);
    for (int i = 1; i <= m; ++i) {
      double row = 0.0;
      for (int k = 1; k <= m; ++k) row += viewFactor(i, k);
      EXPECT_NEAR(row, 1.0, 1e-3) << i;
      EXPECT_EQ(viewFactor(i, i), 0.0);
      EXPECT_NEAR(viewFactorSum(i), 1.0, 1e-3);
      if (e > 0.0) {
        EXPECT_NEAR(radiosity(i, 0) / (kSigma * std::pow(Tabs, 4)), 1.0, 1e-9) << i;
        EXPECT_NEAR(radiosity(i, 1) / (kSigma * std::pow(Tabs, 4)), 1.0, 1e-9) << i;
      }
    }
    // Net exchange of every edge with all the others: none.
    for (int l = 1; l <= m; ++l) {
      EdgeExchange x;
      ASSERT_TRUE(viewfactorQuery(b.bndry(), 1, l, x));
      EXPECT_NEAR(x.S0, 0.0, 1e-9 * kSigma * std::pow(Tabs, 4)) << l;
      EXPECT_NEAR(x.S1, 0.0, 1e-9 * kSigma * std::pow(Tabs, 4)) << l;
    }
  }
  // The corner edges of the cavity, and the side edges of one wall (collinear), do not see
  // each other's collinear neighbours: row 1 (left wall) sees nothing of its own wall.
  for (int k = 2; k <= 4; ++k) EXPECT_EQ(viewFactor(1, k), 0.0);
}

TEST_F(ViewFactorSystem, CoaxialDisksSeeEachOtherAsTheAnalyticFactorSays) {
  // Axisymmetric: a disk of radius 1 at z = 0 facing up and one at z = 1 facing down, four
  // edges each; a black enclosure of the same disks closed by a cylinder wall.
  Boundary b;
  std::vector<std::array<double, 2>> lower, upper;
  for (int e = 4; e >= 0; --e) lower.push_back({e / 4.0, 0.0});
  for (int e = 0; e <= 4; ++e) upper.push_back({e / 4.0, 1.0});
  b.chain(lower, false);
  b.chain(upper, false);
  b.uniform(500.0, 0.7, 20.0);
  ASSERT_TRUE(calculate_viewfactors(b.args(1), 1));
  double AF = 0.0, A = 0.0;
  for (int i = 1; i <= 4; ++i) {
    const double r1 = b.RZ[2 * (i - 1)], r2 = b.RZ[2 * i];
    const double Ai = M_PI * (r1 * r1 - r2 * r2);
    A += Ai;
    for (int k = 5; k <= 8; ++k) AF += Ai * viewFactor(i, k);
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(viewFactor(i, k), 0.0);  // one plane
  }
  const double X = 3.0, exact = 0.5 * (X - std::sqrt(X * X - 4.0));
  std::printf("coaxial disks through the system: F %.6f, exact %.6f\n", AF / A, exact);
  EXPECT_NEAR(AF / A / exact, 1.0, 0.005);
  // Closed by the wall and black, with a cold environment: radiosity sigma T^4 and no net
  // exchange anywhere.
  resetViewFactors();
  Boundary c;
  // Top axis -> top rim -> down the wall -> bottom rim -> bottom axis: every edge faces
  // the cavity.
  std::vector<std::array<double, 2>> pts;
  for (int e = 0; e <= 4; ++e) pts.push_back({e / 4.0, 1.0});
  for (int e = 1; e <= 4; ++e) pts.push_back({1.0, 1.0 - e / 4.0});
  for (int e = 1; e <= 4; ++e) pts.push_back({1.0 - e / 4.0, 0.0});
  c.chain(pts, false);
  const double T = 600.0, Tabs = T + 273.0;
  c.uniform(T, 1.0, 20.0);
  ASSERT_TRUE(calculate_viewfactors(c.args(1), 1));
  for (int i = 1; i <= viewFactorEdgeCount(); ++i) {
    EXPECT_NEAR(radiosity(i, 0) / (kSigma * std::pow(Tabs, 4)), 1.0, 1e-9) << i;
    EXPECT_GT(viewFactorSum(i), 0.5) << i;
    EdgeExchange x;
    ASSERT_TRUE(viewfactorQuery(c.bndry(), 1, i, x));
    EXPECT_NEAR(x.S0, 0.0, 1e-9 * kSigma * std::pow(Tabs, 4)) << i;
  }
}

// Two facing plates of width 1 at distance 1, each the one edge of an open chain.
Boundary plates(bool withShield) {
  Boundary b;
  b.chain({{1.0, 0.0}, {0.0, 0.0}}, false);  // faces up
  b.chain({{0.0, 1.0}, {1.0, 1.0}}, false);  // faces down
  if (withShield) b.chain({{0.2, 0.5}, {0.8, 0.5}}, false);
  return b;
}

TEST_F(ViewFactorSystem, FacingPlatesAndABlockingShield) {
  Boundary b = plates(false);
  b.uniform(1000.0, 0.8, 20.0);
  b.TN[2] = b.TN[3] = 200.0;  // the upper plate is cold
  ASSERT_TRUE(calculate_viewfactors(b.args(), 1));
  EXPECT_NEAR(viewFactor(1, 2), std::sqrt(2.0) - 1.0, 1e-14);
  EXPECT_NEAR(viewFactor(2, 1), std::sqrt(2.0) - 1.0, 1e-14);
  EXPECT_NEAR(viewFactorSum(1), std::sqrt(2.0) - 1.0, 1e-14);
  // Radiosities against the two-plate system solved by hand:
  // J_i (1/(1-e)) - F J_k = e/(1-e) s T_i^4 + (1 - F) s E^4.
  const double F = std::sqrt(2.0) - 1.0, e = 0.8, c = e / (1 - e);
  const double Eb = kSigma * std::pow(293.0, 4);
  const double r1 = c * kSigma * std::pow(1273.0, 4) + (1 - F) * Eb;
  const double r2 = c * kSigma * std::pow(473.0, 4) + (1 - F) * Eb;
  const double d = 1.0 / (1 - e);
  const double J1 = (r1 * d + F * r2) / (d * d - F * F), J2 = (r2 * d + F * r1) / (d * d - F * F);
  EXPECT_NEAR(radiosity(1, 0) / J1, 1.0, 1e-12);
  EXPECT_NEAR(radiosity(2, 0) / J2, 1.0, 1e-12);
  EdgeExchange x;
  ASSERT_TRUE(viewfactorQuery(b.bndry(), 1, 1, x));
  EXPECT_NEAR(x.S0 / (F * (J1 - J2)), 1.0, 1e-12);
  EXPECT_EQ(x.Fs, viewFactorSum(1));
  // A shield between them: the pair is blocked.
  resetViewFactors();
  Boundary s = plates(true);
  s.uniform(1000.0, 0.8, 20.0);
  ASSERT_TRUE(calculate_viewfactors(s.args(), 1));
  EXPECT_EQ(viewFactor(1, 2), 0.0);
  EXPECT_GT(viewFactor(1, 3), 0.3);
}

// A cavity crowded with obstacles: a square block, a slanted plate, a small triangle and
// a plate lying on the cavity floor's line (collinear edges that touch sight lines). The
// corner x0 shifts the whole model off the axis for the axisymmetric case.
Boundary crowdedCavity(double x0, int perSide = 12) {
  Boundary b;
  std::vector<std::array<double, 2>> pts;
  Boundary::side(pts, {x0, 0}, {x0, 4}, perSide);
  Boundary::side(pts, {x0, 4}, {x0 + 4, 4}, perSide);
  Boundary::side(pts, {x0 + 4, 4}, {x0 + 4, 0}, perSide);
  Boundary::side(pts, {x0 + 4, 0}, {x0, 0}, perSide);
  b.chain(pts, true);
  std::vector<std::array<double, 2>> block;
  Boundary::side(block, {x0 + 1.5, 1.5}, {x0 + 2.5, 1.5}, 4);
  Boundary::side(block, {x0 + 2.5, 1.5}, {x0 + 2.5, 2.5}, 4);
  Boundary::side(block, {x0 + 2.5, 2.5}, {x0 + 1.5, 2.5}, 4);
  Boundary::side(block, {x0 + 1.5, 2.5}, {x0 + 1.5, 1.5}, 4);
  b.chain(block, true);
  b.chain({{x0 + 0.5, 3.0}, {x0 + 1.0, 3.5}, {x0 + 1.5, 3.8}}, false);
  b.chain({{x0 + 3.0, 0.5}, {x0 + 3.5, 1.2}, {x0 + 3.2, 0.6}}, true);
  b.chain({{x0 + 0.25, 0.0}, {x0 + 0.75, 0.0}}, false);
  return b;
}

TEST_F(ViewFactorSystem, TreeOfCandidateBlockersGivesTheFactorsOfTheFullScan) {
  // The blocked pairs, factors and radiosities with the candidate tree (and, for rings, the
  // facet blockers found by their heights and radii) are those of a blocking test of every
  // edge, bit for bit, in plane and axisymmetric geometry, also with an object left out of
  // the system and with a wall lying on the axis.
  struct Case {
    const char* name;
    int igeo;
    double x0;
    bool leaveOut;
    int perSide = 12;
  };
  for (const Case& c : {Case{"plane", 2, 0.0, false}, Case{"axisymmetric", 1, 0.5, false},
                        Case{"plane, block left out", 2, 0.0, true},
                        Case{"axisymmetric, block left out", 1, 0.5, true},
                        Case{"axisymmetric, cavity wall on the axis", 1, 0.0, false},
                        Case{"axisymmetric, finer cavity near the axis", 1, 0.05, false, 29}}) {
    SCOPED_TRACE(c.name);
    Boundary b = crowdedCavity(c.x0, c.perSide);
    b.uniform(900.0, 0.7, 20.0);
    for (int n = 4 * c.perSide + 1; n <= b.nodes; ++n) b.TN[std::size_t(n - 1)] = 300.0;
    std::vector<std::int32_t> objind(std::size_t(b.objects), 0);
    if (c.leaveOut) objind[1] = 2;
    ViewFactorArgs a = b.args(c.igeo);
    a.OBJIND = View<std::int32_t>(objind.data(), 1, static_cast<std::int64_t>(objind.size()));
    std::vector<std::vector<double>> runs;
    for (bool scanAll : {true, false}) {
      resetViewFactors();
      viewFactorsScanAllBlockers = scanAll;
      ASSERT_TRUE(calculate_viewfactors(a, 1));
      std::vector<double> out;
      const int m = viewFactorEdgeCount();
      for (int i = 1; i <= m; ++i) {
        out.push_back(radiosity(i, 0)), out.push_back(radiosity(i, 1));
        for (int k = 1; k <= m; ++k) out.push_back(viewFactor(i, k));
      }
      runs.push_back(out);
    }
    viewFactorsScanAllBlockers = false;
    ASSERT_EQ(runs[0].size(), runs[1].size());
    int zeros = 0;
    for (std::size_t p = 0; p < runs[0].size(); ++p) {
      ASSERT_EQ(runs[0][p], runs[1][p]) << p;
      zeros += runs[0][p] == 0.0;
    }
    EXPECT_GT(zeros, int(runs[0].size() / 4));  // the obstacles block many pairs
  }
}

TEST_F(ViewFactorSystem, KeptFactorSolvesAsAFreshOne) {
  // A reuse call with new temperatures solves with the factor of the first call; its
  // radiosities are those of a first call at those temperatures, bit for bit. New
  // emissivities change the matrix and are factorised anew: again as a first call.
  Boundary b = crowdedCavity(0.0);
  b.uniform(900.0, 0.7, 20.0);
  ASSERT_TRUE(calculate_viewfactors(b.args(), 1));
  struct Change {
    double T, dT, e;
  };
  for (const Change& c : {Change{500.0, 100.0, 0.7}, Change{700.0, -50.0, 0.4}}) {
    SCOPED_TRACE(c.e);
    b.TN.assign(b.TN.size(), c.T);
    b.DT.assign(b.DT.size(), c.dT);
    b.E1.assign(b.E1.size(), c.e), b.E2.assign(b.E2.size(), c.e);
    ASSERT_TRUE(calculate_viewfactors(b.args(), -1));
    std::vector<double> reused;
    for (int i = 1; i <= viewFactorEdgeCount(); ++i)
      reused.push_back(radiosity(i, 0)), reused.push_back(radiosity(i, 1));
    ViewFactorBlock kept = VFSYS;
    resetViewFactors();
    ASSERT_TRUE(calculate_viewfactors(b.args(), 1));
    for (int i = 1; i <= viewFactorEdgeCount(); ++i) {
      ASSERT_EQ(reused[std::size_t(2 * i - 2)], radiosity(i, 0)) << i;
      ASSERT_EQ(reused[std::size_t(2 * i - 1)], radiosity(i, 1)) << i;
    }
    VFSYS = kept;
  }
}

TEST_F(ViewFactorSystem, StoredFactorsServeNewTemperaturesAndEmissivities) {
  Boundary b = plates(false);
  b.uniform(1000.0, 0.8, 20.0);
  ASSERT_TRUE(calculate_viewfactors(b.args(), 1));
  const double J = radiosity(1, 0), F = viewFactor(1, 2);
  for (double& t : b.TN) t = 500.0;
  b.DT.assign(b.DT.size(), 100.0);
  b.E1.assign(2, 0.5), b.E2.assign(2, 0.5);
  ASSERT_TRUE(calculate_viewfactors(b.args(), -1));
  EXPECT_EQ(viewFactor(1, 2), F);
  EXPECT_LT(radiosity(1, 0), 0.5 * J);
  EXPECT_GT(radiosity(1, 1), radiosity(1, 0));  // the end-of-step level is hotter
  EXPECT_EQ(stop.listing.find("Calculate Viewfactor"), stop.listing.rfind("Calculate Viewfactor"));
}

TEST_F(ViewFactorSystem, EmissivityAboveOneIsClampedWithOneWarning) {
  Boundary b = cavity(1.0, 1.0, 2);
  b.uniform(500.0, 1.5, 20.0);
  ASSERT_TRUE(calculate_viewfactors(b.args(), 1));
  ASSERT_TRUE(calculate_viewfactors(b.args(), -1));
  const double Jb = kSigma * std::pow(773.0, 4);
  for (int i = 1; i <= viewFactorEdgeCount(); ++i) EXPECT_NEAR(radiosity(i, 0) / Jb, 1.0, 1e-9);
  const std::string w = "emissivity  1.50000E+00 outside 0 to 1 taken as 1.0";
  EXPECT_NE(stop.listing.find(w), std::string::npos) << stop.listing;
  EXPECT_EQ(stop.listing.find(w), stop.listing.rfind(w));
}

TEST_F(ViewFactorSystem, TableListsTheEdgesThatSeeOthers) {
  Boundary b = plates(false);
  b.chain({{5.0, 0.0}, {6.0, 0.0}}, false);  // faces down, away from everything
  b.uniform(1000.0, 0.8, 20.0);
  ViewFactorArgs a = b.args();
  a.VFWRIT = 1;
  // A link planted at the table's name is replaced, never written through.
  std::ofstream("PRECIOUS.TXT") << "precious\n";
  std::filesystem::create_symlink("PRECIOUS.TXT", "VIEWFACT.DAT");
  ASSERT_TRUE(calculate_viewfactors(a, 1));
  EXPECT_FALSE(std::filesystem::is_symlink("VIEWFACT.DAT"));
  EXPECT_EQ(test::slurp("PRECIOUS.TXT"), "precious\n");
  std::ifstream in("VIEWFACT.DAT");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(),
            "OBJECT NO. BNDRY NO. EDGE NO. NODE1 NODE2  VIEWFACTOR\n\n"
            " 1  1  1  1  2  4.142136e-01\n"
            " 2  2  1  1  2  4.142136e-01\n");
  EXPECT_NE(stop.listing.find(" Edge NO.      1 /      3"), std::string::npos);
}

TEST_F(ViewFactorSystem, AnotherEdgeSetOrShortEdgeDataStopTheRun) {
  Boundary b = plates(false);
  b.uniform(1000.0, 0.8, 20.0);
  ASSERT_TRUE(calculate_viewfactors(b.args(), 1));
  Boundary c = plates(true);
  c.uniform(1000.0, 0.8, 20.0);
  EXPECT_THROW(calculate_viewfactors(c.args(), -1), ProcessEnd);
  EXPECT_NE(stop.listing.find("the boundary edges changed during the run (2 edges in the "
                              "view-factor system, 3 now)"),
            std::string::npos)
      << stop.listing;
  b.E1.pop_back();
  EXPECT_THROW(calculate_viewfactors(b.args(), -1), ProcessEnd);
  EXPECT_NE(stop.listing.find("the per-edge radiation data hold 1 values for 2 edges"),
            std::string::npos);
}

TEST_F(ViewFactorSystem, UnsolvableRadiositySystemFallsBackWithAWarning) {
  // A temperature that is not a number leaves radiosities that are not numbers: the
  // system reports that it has no solution, and the queries say so.
  Boundary b = cavity(1.0, 1.0, 1);
  b.uniform(500.0, 0.5, 20.0);
  b.TN[0] = std::nan("");
  EXPECT_FALSE(calculate_viewfactors(b.args(), 1));
  EXPECT_NE(stop.listing.find("the radiosity system cannot be solved"), std::string::npos)
      << stop.listing;
  EdgeExchange x;
  EXPECT_FALSE(viewfactorQuery(b.bndry(), 1, 1, x));
  EXPECT_EQ(DMPCTL.PIVFLG, 0);
}

}  // namespace
}  // namespace kal
