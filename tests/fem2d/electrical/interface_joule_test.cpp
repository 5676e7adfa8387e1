// The heat of the current crossing a contact resistance: two slabs in series give the
// interface heat I^2 Rc (shared half and half) beside the bulk Joule heat I^2 R, for
// matching and non-matching meshes; a slave node on the middle of its master segment sends
// half its heat to itself and a quarter to each master node; equal potentials and rigid dies
// give none; the listing shows the total.
#include "fem2d/electrical/interface_joule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "fem2d/electrical/joule_heat.h"
#include "lib2d/units.h"
#include "tests/fem2d/electrical/electric_mesh.h"
#include "tests/support/scratch.h"

namespace kal {
namespace {

using test::ElectricMesh;

// The slave slab below y = 0 (at V on its far face), the master slab above (at 0), both of
// thickness H and width W, the contact pairs of type `type` between the interface rows.
struct SeriesSlabs {
  ElectricMesh m;
  std::vector<std::int32_t> slave, master;
  SeriesSlabs(int type, int n, int nm, double W, double H, double rho, double Rc, double V)
      : m(rho) {
    const int s = m.block(0.0, -H, W, H, n, 1), mf = m.block(0.0, 0.0, W, H, nm, 1);
    for (int i = 0; i <= n; ++i) m.code(s + i, 1, V), slave.push_back(s + n + 1 + i);
    for (int i = 0; i <= nm; ++i) m.code(mf + nm + 1 + i, 1, 0.0), master.push_back(mf + i);
    m.boundary(1, slave);
    m.boundary(2, master);
    m.laws.push_back({1, 2, 1.0, 0.0, Rc});
    const double hm = W / nm;
    for (int q = 1; q <= n; ++q) {
      const double x1 = W * (q - 1) / n, x2 = W * q / n;
      const int a = static_cast<int>(std::floor(x1 / hm + 1e-9)) + 1;
      const int b = static_cast<int>(std::ceil(x2 / hm - 1e-9)) + 1;
      m.cnpair.insert(m.cnpair.end(), {type, 1, 2, q, q + 1, a, b});
    }
  }
  double sum(const std::vector<std::int32_t>& nodes) const {
    double s = 0.0;
    for (std::int32_t n : nodes) s += m.hgn[std::size_t(n - 1)];
    return s;
  }
};

TEST(InterfaceJoule, SeriesContactHeatsAtISquaredRc) {
  struct Case {
    int type, n, m;
  };
  const double W = 0.06, H = 0.01, rho = 2.0e-5, Rc = 3.0e-7, V = 1.5;
  for (const Case c : {Case{2, 4, 4}, Case{3, 3, 4}, Case{3, 4, 7}, Case{3, 2, 5}}) {
    SCOPED_TRACE(c.type * 100 + c.n * 10 + c.m);
    test::ScratchDir dir;
    resetPowerTable();
    SeriesSlabs s(c.type, c.n, c.m, W, H, rho, Rc, V);
    ELVOLT(s.m.voltageArgs());
    JouleHeatArgs j = s.m.jouleArgs();
    ELPOWR(j);
    double bulk = 0.0;
    for (double q : s.m.hgn) bulk += q;
    const double before = s.sum(s.slave), beforeM = s.sum(s.master);
    std::string listing;
    setListingSink(&listing);
    VoltageFieldArgs a = s.m.voltageArgs();
    ELIFHT(a, test::view(s.m.hgn), 1);
    setListingSink(nullptr);
    double after = 0.0;
    for (double q : s.m.hgn) after += q;
    // Current per unit depth I = j W; R = 2 rho H / W, Rc / W.
    const double jd = V / (2.0 * rho * H + Rc), I = jd * W;
    const double bulkExact = 1000.0 * I * I * 2.0 * rho * H / W;
    const double iface = 1000.0 * I * I * Rc / W;
    std::printf(
        "series slabs type %d, %d on %d: Joule %.10e (I^2 R %.10e), interface %.10e "
        "(I^2 Rc %.10e)\n",
        c.type, c.n, c.m, bulk, bulkExact, after - bulk, iface);
    EXPECT_NEAR(bulk / bulkExact, 1.0, 1e-8);
    EXPECT_NEAR((after - bulk) / iface, 1.0, 1e-8);
    EXPECT_NEAR((s.sum(s.slave) - before) / (0.5 * iface), 1.0, 1e-8);
    EXPECT_NEAR((s.sum(s.master) - beforeM) / (0.5 * iface), 1.0, 1e-8);
    EXPECT_NE(listing.find("Interface Heat Generation  = "), std::string::npos) << listing;
  }
}

// The master boundary as a closed list that starts at its third node: the run of the pair
// on the second slave segment wraps past the end of the list (positions 5 to 1) and the
// potential and the heat stay those of the open list.
TEST(InterfaceJoule, AMasterRunWrapsPastTheEndOfAClosedList) {
  const double W = 0.06, H = 0.01, rho = 2.0e-5, Rc = 3.0e-7, V = 1.5;
  double totals[2] = {0.0, 0.0}, slaveShare[2] = {0.0, 0.0};
  for (int closed = 0; closed < 2; ++closed) {
    test::ScratchDir dir;
    resetPowerTable();
    SeriesSlabs s(2, 4, 4, W, H, rho, Rc, V);
    if (closed == 1) {
      const std::vector<std::int32_t> M = s.master;
      s.m.lists[1] = {M[2], M[3], M[4], M[0], M[1], M[2]};
      s.m.cnpair = {2, 1, 2, 1, 2, 4, 5, 2, 1, 2, 2, 3, 5, 1,
                    2, 1, 2, 3, 4, 1, 2, 2, 1, 2, 4, 5, 2, 3};
    }
    ELVOLT(s.m.voltageArgs());
    s.m.hgn.assign(std::size_t(s.m.nodes()), 0.0);
    std::string listing;
    setListingSink(&listing);
    ELIFHT(s.m.voltageArgs(), test::view(s.m.hgn), 1);
    setListingSink(nullptr);
    for (double q : s.m.hgn) totals[closed] += q;
    slaveShare[closed] = s.sum(s.slave);
  }
  const double jd = V / (2.0 * rho * H + Rc), I = jd * W;
  EXPECT_NEAR(totals[0] / (1000.0 * I * I * Rc / W), 1.0, 1e-8);
  EXPECT_NEAR(totals[1] / totals[0], 1.0, 1e-10);
  EXPECT_NEAR(slaveShare[1] / slaveShare[0], 1.0, 1e-10);
}

// A type-1 pair: slave node s (boundary 1: a, s, b at x = -1, 0, 1) on the master segment
// from (-1, 0) to (1, 0) (boundary 2): jump d = phi_s - (phi_1 + phi_2) / 2, weight 2, heat
// Q1 = 1000 d^2 / Rc x 2: half to s, a quarter to each master node. Equal potentials, a
// switched-off pair and rigid dies (types 4 and 5) give nothing.
TEST(InterfaceJoule, NodeOnSegmentSharesHalfAndQuarters) {
  struct Case {
    const char* name;
    int type;
    double flag, phiS, Q1;
  };
  const double Rc = 0.5;
  const Case cases[] = {{"jump 2", 1, 1.0, 3.0, 1000.0 * 4.0 / Rc * 2.0},
                        {"equal potentials", 1, 1.0, 1.0, 0.0},
                        {"switched off", 1, 0.0, 3.0, 0.0},
                        {"node on a rigid die", 4, 1.0, 3.0, 0.0},
                        {"segment on a rigid die", 5, 1.0, 3.0, 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ElectricMesh m(1.0);
    m.block(-1.0, -1.0, 2.0, 1.0, 2, 1);  // nodes 1..6: the slave row is 4, 5, 6
    m.block(-1.0, 0.0, 2.0, 1.0, 1, 1);   // nodes 7..10: the master segment 7 -> 8
    for (double& p : m.pot) p = 1.0;
    m.pot[4] = c.phiS;
    m.boundary(1, {4, 5, 6});
    m.boundary(2, {7, 8});
    m.laws.push_back({1, 2, c.flag, 0.0, Rc});
    if (c.type == 5)
      m.cnpair = {5, 1, 2, 1, 2, 0, 0};
    else
      m.cnpair = {c.type, 1, 2, 2, 1, 2, 0};
    VoltageFieldArgs a = m.voltageArgs();
    m.hgn.assign(std::size_t(m.nodes()), 0.0);
    std::string listing;
    setListingSink(&listing);
    ELIFHT(a, test::view(m.hgn), 1);
    setListingSink(nullptr);
    for (int n = 1; n <= m.nodes(); ++n) {
      const double want = n == 5 ? 0.5 * c.Q1 : (n == 7 || n == 8 ? 0.25 * c.Q1 : 0.0);
      EXPECT_NEAR(m.hgn[std::size_t(n - 1)], want, 1e-9 * (1.0 + c.Q1)) << n;
    }
  }
}

// The total on the listing: kW in SI units (times 2 pi when axisymmetric), Btu/s and kW
// otherwise.
TEST(InterfaceJoule, ThePrintedTotal) {
  struct Case {
    int IGEOTP, IUNIT;
    const char* text;
  };
  // Plane: Q1 = 1000 x 4 / 0.5 x 2 = 16000 -> 0.016 kW.
  const Case cases[] = {
      {2, 1, "Interface Heat Generation  =  0.16000E-01 kW"},
      {2, 2, "Interface Heat Generation  =  0.15166E-01 Btu/s ( 0.15924E-01 kW)"}};
  for (const Case& c : cases) {
    ElectricMesh m(1.0);
    m.IGEOTP = c.IGEOTP;
    m.block(-1.0, -1.0, 2.0, 1.0, 2, 1);
    m.block(-1.0, 0.0, 2.0, 1.0, 1, 1);
    for (double& p : m.pot) p = 1.0;
    m.pot[4] = 3.0;
    m.boundary(1, {4, 5, 6});
    m.boundary(2, {7, 8});
    m.laws.push_back({1, 2, 1.0, 0.0, 0.5});
    m.cnpair = {1, 1, 2, 2, 1, 2, 0};
    VoltageFieldArgs a = m.voltageArgs();
    m.hgn.assign(std::size_t(m.nodes()), 0.0);
    std::string listing;
    setListingSink(&listing);
    ELIFHT(a, test::view(m.hgn), c.IUNIT);
    setListingSink(nullptr);
    EXPECT_NE(listing.find(c.text), std::string::npos) << listing;
  }
}

}  // namespace
}  // namespace kal
