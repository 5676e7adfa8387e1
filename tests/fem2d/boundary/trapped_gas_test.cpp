// The pocket pressure law on hand-set pocket rows, and the pocket loads of a dent.
#include "fem2d/boundary/trapped_gas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fem2d/boundary/boundary_terms.h"
#include "fem2d/common/blocks.h"

namespace kal {
namespace {

// Pocket rows 1..n of one boundary; row r: (pocket, previous) and (p, V, T, p0, V0, T0).
struct Rows {
  std::vector<std::int32_t> nd;
  std::vector<double> rl;
  PocketArrays pk;
  explicit Rows(int n) : nd(4u * n, 0), rl(6u * n, 0.0) {
    pk = pocketArrays(View<std::int32_t>(nd.data(), 1, 4 * n), View<double>(rl.data(), 1, 6 * n));
  }
  void set(std::int32_t r, std::int32_t pocket, std::int32_t previous, double V, double T,
           double p0, double V0, double T0) {
    pk.ND(pnd::pocket, r) = pocket, pk.ND(pnd::previous, r) = previous;
    pk.RL(prl::V, r) = V, pk.RL(prl::T, r) = T;
    pk.RL(prl::p0, r) = p0, pk.RL(prl::V0, r) = V0, pk.RL(prl::T0, r) = T0;
  }
  double p(std::int32_t r) const { return pk.RL(prl::p, r); }
};

class PocketLaw : public ::testing::Test {
 protected:
  void SetUp() override {
    ADS2.IUNITS = 1;
    GASBLK = GasBlock{};
  }
  void TearDown() override {
    ADS2 = {};
    GASBLK = GasBlock{};
  }
};

TEST_F(PocketLaw, GasAndLubricantPressuresOfAContinuedPocket) {
  struct Case {
    const char* what;
    std::int32_t mode, units;
    double V, T, p0, V0, T0, expected;
  };
  const Case cases[] = {
      {"new pocket, metric", 1, 1, 3.0, 300, 0, 0, 0, 0.1},
      {"new pocket, English", 1, 2, 3.0, 300, 0, 0, 0, 0.014509997388200472},
      {"half the volume", 1, 1, 1.0, 300, 0.3, 2.0, 300, 0.6},
      {"twice the temperature", 1, 1, 2.0, 600, 0.3, 2.0, 300, 0.6},
      {"lubricant, limited to 10 p0", 2, 1, 0.99, 300, 0.1, 1.0, 300, 1.0},
      {"lubricant, small rise", 2, 1, 0.99999, 300, 0.1, 1.0, 300,
       0.1 + 2000 * (1.0 - 0.99999) / 0.99999},
      {"lubricant, expanding: ambient floor", 2, 1, 2.0, 300, 0.2, 1.0, 300, 0.1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ADS2.IUNITS = c.units;
    GASBLK.BLKMOD = 2000.0;
    Rows rows(3);
    const std::int32_t previous = c.p0 > 0.0 ? 4 : 0;
    rows.set(1, 1, previous, c.V, c.T, c.p0, c.V0, c.T0);
    rows.set(2, 1, previous, c.V, c.T, c.p0, c.V0, c.T0);
    updatePocketPressures(rows.pk, 1, 3, 0, 1, c.mode);
    EXPECT_NEAR(rows.p(1), c.expected, 1e-14 * c.expected);
    EXPECT_EQ(rows.p(2), rows.p(1));
    EXPECT_EQ(rows.p(3), 0.0);  // not in the pocket
    EXPECT_EQ(GASBLK.PATM, c.units == 2 ? 0.014509997388200472 : 0.1);
  }
}

TEST_F(PocketLaw, RestoredPressureAndMergedLubricant) {
  Rows rows(4);
  // Restored: no predecessor, a stored p0 on the rows (the last non-zero one wins).
  rows.set(1, 1, 0, 1.0, 300, 0.5, 0, 0);
  rows.set(2, 1, 0, 1.0, 300, 0.7, 0, 0);
  // Merged lubricant: volume-weighted mean of the predecessors' pressures.
  rows.set(3, 2, 5, 1.0, 300, 0.4, 1.0, 300);
  rows.set(4, 2, 6, 1.0, 300, 1.0, 3.0, 300);
  updatePocketPressures(rows.pk, 1, 4, 0, 2, 2);
  EXPECT_EQ(rows.p(1), 0.7);
  EXPECT_NEAR(rows.p(3), (0.4 * 1.0 + 1.0 * 3.0) / 4.0, 1e-15);
}

// A trapezoid dent from (3, 1) down to (2.5, 0.6), (1.5, 0.6) and up to (1, 1), the material
// below it, traversed right to left (counter-clockwise for the block): one record of four
// nodes whose three segments hold pocket 1 at 2.1, closed by die 2, ambient 0.1.
struct Dent {
  std::vector<double> rz = {3, 1, 2.5, 0.6, 1.5, 0.6, 1, 1};
  std::vector<std::int32_t> bnd = {1, 2, 3, 4}, code = std::vector<std::int32_t>(8, 0),
                            eq = {1, 2, 3, 4, 5, 6, 7, 8};
  Rows rows{4};
  Dent() {
    for (std::int32_t r = 1; r <= 3; ++r)
      rows.pk.ND(pnd::pocket, r) = 1, rows.pk.RL(prl::p, r) = 2.1;
    GASBLK.PATM = 0.1;
    GASBLK.die(1) = 2;
  }
  // The pocket loads of the record into rhs (eight values).
  PocketLoad load(std::vector<double>& rhs) {
    PocketLoad L;
    L.pk = rows.pk;
    L.RZ = View<double>(rz.data(), 2, 8);
    L.BNDNOD = View<std::int32_t>(bnd.data(), 1, 4);
    L.NODCOD = View<std::int32_t>(code.data(), 2, 8);
    L.EQNNUM = View<std::int32_t>(eq.data(), 2, 8);
    L.RHS = View<double>(rhs.data(), 1, 8);
    L.GASMOD = 1;
    L.fd = 1, L.nd = 4, L.slot = 1;
    return L;
  }
};

TEST_F(PocketLaw, ThePressureLoadsSumToTheNetPressureTimesTheProjectedArea) {
  Dent d;
  struct Case {
    std::int32_t geometry;
    double projected;  // chord length (plane), (3^2 - 1^2) / 2 per radian (axisymmetric)
  };
  for (const Case& c : {Case{2, 2.0}, Case{1, 4.0}}) {
    SCOPED_TRACE(c.geometry);
    GETP.IGEOTP = c.geometry;
    std::vector<double> rhs(8, 0.0), forces(6, 0.0);
    const PocketLoad L = d.load(rhs);
    PKTLOD(L, View<double>(forces.data(), 2, 6));
    double fx = 0.0, fy = 0.0;
    for (int n = 0; n < 4; ++n) fx += rhs[2 * n], fy += rhs[2 * n + 1];
    if (c.geometry == 2) {
      EXPECT_NEAR(fx, 0.0, 1e-14);
    }                                                    // the radial sum has hoop terms
    EXPECT_NEAR(fy, -(2.1 - 0.1) * c.projected, 1e-12);  // pushes the material down
    EXPECT_NEAR(forces[3], fy, 1e-12);                   // summed on the closing die
    // A node touching a die takes no load, a held direction none either.
    d.code[0] = -2, d.code[5] = 1;
    rhs.assign(8, 0.0);
    PKTLOD(L, View<double>(forces.data(), 2, 6));
    EXPECT_EQ(rhs[0], 0.0);
    EXPECT_EQ(rhs[1], 0.0);
    EXPECT_EQ(rhs[5], 0.0);
    d.code.assign(8, 0);
  }
  GETP = {};
}

// A pocket over a node with a frame angle: the pocket loads enter the velocity system as the
// pressure loads of the boundary conditions do (global components at the node's equations,
// also along a direction held in the rotated frame), so a pocket of net pressure q loads
// the dent exactly as an edge pressure q on its three edges.
TEST_F(PocketLaw, PocketOverARotatedNodeLoadsAsTheEqualEdgePressure) {
  Dent d;
  std::vector<double> ang = {0, 30, 0, 0};
  d.code[3] = 1;  // node 2 held along its rotated second axis
  const double q = 0.1 - 2.1;
  for (std::int32_t geometry : {2, 1}) {
    SCOPED_TRACE(geometry);
    GETP.IGEOTP = geometry;
    std::vector<double> gas(8, 0.0), edge(8, 0.0), forces(6, 0.0);
    PocketLoad L = d.load(gas);
    L.NODANG = View<double>(ang.data(), 1, 4);
    PKTLOD(L, View<double>(forces.data(), 2, 6));
    std::vector<std::int32_t> bct(4, 2), tbc(4, 0);
    std::vector<double> val(4, q);
    PressureRecord r;
    r.nodes = L.BNDNOD, r.count = 4, r.firstSlot = 1;
    r.RZ = L.RZ, r.NODANG = L.NODANG, r.NODCOD = L.NODCOD, r.EQNNUM = L.EQNNUM;
    r.EDGBCT = View<std::int32_t>(bct.data(), 1, 4),
    r.EDGTBC = View<std::int32_t>(tbc.data(), 1, 4);
    r.EDGVAL = View<double>(val.data(), 1, 4);
    r.RHS = View<double>(edge.data(), 1, 8);
    r.IGEO = geometry;
    BCPSEG(r);
    for (std::size_t i = 0; i < 8; ++i) EXPECT_NEAR(gas[i], edge[i], 1e-12) << i;
    EXPECT_NE(gas[3], 0.0);  // the held rotated direction is loaded too
    // The closing die takes the global sum of the loads.
    double fx = 0.0, fy = 0.0;
    for (int n = 0; n < 4; ++n) fx += gas[2 * n], fy += gas[2 * n + 1];
    EXPECT_NEAR(forces[2], fx, 1e-12);
    EXPECT_NEAR(forces[3], fy, 1e-12);
  }
  GETP = {};
}

TEST_F(PocketLaw, NetPressureIsCappedAndGoesToTheTractionsOfFreeNodes) {
  // Segment 1 (nodes 1-2) in pocket 1 at 1e6, segment 2 (nodes 2-3) in none, segment 3
  // (nodes 3-4) the die side of pocket 1; node 4 touches a die.
  std::vector<double> rz = {3, 1, 2, 0.6, 1, 1, 0, 1}, trc(8, 0.0), rhs(8, 0.0), forces(2, 0.0);
  std::vector<std::int32_t> bnd = {1, 2, 3, 4}, code(8, 0), eq = {1, 2, 3, 4, 5, 6, 7, 8};
  code[7] = -2;
  Rows rows(4);
  rows.pk.ND(pnd::pocket, 1) = 1;
  rows.pk.RL(prl::p, 1) = 1.0e6;
  rows.pk.ND(pnd::dieSide, 3) = 1;
  rows.pk.RL(prl::p, 3) = 7.0;  // its own stale pressure: the pocket's is used
  GASBLK.PATM = 0.1;
  PocketLoad L;
  L.pk = rows.pk;
  L.RZ = View<double>(rz.data(), 2, 8);
  L.NODTRC = View<double>(trc.data(), 2, 8);
  L.BNDNOD = View<std::int32_t>(bnd.data(), 1, 4);
  L.NODCOD = View<std::int32_t>(code.data(), 2, 8);
  L.EQNNUM = View<std::int32_t>(eq.data(), 2, 8);
  L.RHS = View<double>(rhs.data(), 1, 8);
  L.fd = 1, L.nd = 4, L.slot = 1;
  GETP.IGEOTP = 2;
  for (std::int32_t mode : {1, 2}) {
    SCOPED_TRACE(mode);
    L.GASMOD = mode;
    const double q = 0.1 - (mode == 1 ? 1000.0 : 100000.0) * 0.1;  // capped
    trc.assign(8, 0.0);
    trc[5] = 0.5;  // node 3 holds a traction: the die side leaves it
    pocketTractions(L);
    EXPECT_EQ(trc[1], q);
    EXPECT_EQ(trc[3], q);
    EXPECT_EQ(trc[5], 0.5);
    EXPECT_EQ(trc[7], 0.0);  // touches a die
    trc[5] = 0.0;
    pocketTractions(L);
    EXPECT_EQ(trc[5], q);
    // Node 1 takes half the load of segment 1 (plane): q times half its length.
    rhs.assign(8, 0.0);
    PKTLOD(L, View<double>(forces.data(), 2, 2));
    EXPECT_NEAR(std::hypot(rhs[0], rhs[1]), std::fabs(q) * std::hypot(1.0, 0.4) / 2.0,
                1e-12 * std::fabs(q));
    // The die side is loaded with the pocket's pressure: node 3 from segment 3 alone.
    EXPECT_NEAR(std::hypot(rhs[4], rhs[5]), std::fabs(q) * 1.0 / 2.0, 1e-12 * std::fabs(q));
    EXPECT_EQ(rhs[6], 0.0);
    EXPECT_EQ(rhs[7], 0.0);
  }
  GETP = {};
}

}  // namespace
}  // namespace kal
