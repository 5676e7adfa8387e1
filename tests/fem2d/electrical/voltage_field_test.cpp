// The potential field of resistance heating against closed forms: a bar between two
// electrodes (linear potential, total Joule heat V^2 / R), two slabs in series across a
// contact resistance (jump j Rc), a bar drained through a rigid contact, current densities on
// coded edges and on segments (with the potential shift and the element current density),
// and the contact-resistance laws.
#include "fem2d/electrical/voltage_field.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/electrical/joule_heat.h"
#include "fem2d/material/blocks.h"
#include "lib2d/process.h"
#include "tests/fem2d/electrical/electric_mesh.h"
#include "tests/support/scratch.h"
#include "tests/support/stop_capture.h"

namespace kal {
namespace {

using test::ElectricMesh;

constexpr double kPi = 3.1415926535898;

// A bar of width w (radially from x0 when axisymmetric) and length L along y, electrodes at
// V on the bottom row and 0 on the top row: phi = V (1 - y / L) at every node, and the Joule
// heat sums to 1000 V^2 / R (per radian in axisymmetric runs), R = rho L / area.
TEST(VoltageField, BarBetweenElectrodesHasLinearPotentialAndJouleHeatVSquaredOverR) {
  struct Case {
    int IGEOTP, nx, ny;
    double x0;
    bool table;  // resistivity from a table over temperature
  };
  const Case cases[] = {
      {2, 1, 4, 0.0, false}, {2, 3, 5, 0.0, true}, {1, 2, 6, 0.01, false}, {1, 3, 4, 0.0, true}};
  const double w = 0.02, L = 0.1, V = 3.0, rho = 2.0e-6;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.IGEOTP * 100 + c.nx * 10 + c.ny);
    test::ScratchDir dir;  // no POWER.DAT
    resetPowerTable();
    ElectricMesh m(rho);
    m.IGEOTP = c.IGEOTP;
    if (c.table) {  // resistivity 1e-6 at 0 degrees, 3e-6 at 40: rho at the 20 degrees
      m.matrec[51] = 1.0, m.matrec[52] = 1.0;
      m.tabdat = {0.0, 1.0e-6, 40.0, 3.0e-6};
      m.tabdir = {1, 1, 5};
    }
    const int first = m.block(c.x0, 0.0, w, L, c.nx, c.ny);
    for (int i = 0; i <= c.nx; ++i) {
      m.code(first + i, 1, V);
      m.code(first + c.ny * (c.nx + 1) + i, 1, 0.0);
    }
    ELVOLT(m.voltageArgs());
    for (int n = 1; n <= m.nodes(); ++n)
      EXPECT_NEAR(m.pot[std::size_t(n - 1)], V * (1.0 - m.rz[std::size_t(2 * n - 1)] / L), 1e-8 * V)
          << n;
    JouleHeatArgs j = m.jouleArgs();
    ELPOWR(j);
    const bool axi = c.IGEOTP == 1;
    const double area = axi ? kPi * ((c.x0 + w) * (c.x0 + w) - c.x0 * c.x0) : w;
    const double R = rho * L / area, P = V * V / R;  // watts
    double sum = 0.0;
    for (double q : m.hgn) sum += q;
    const double expected = 1000.0 * P / (axi ? 2.0 * kPi : 1.0);
    std::printf("bar IGEOTP %d %dx%d: Joule %.10e, V^2/R %.10e\n", c.IGEOTP, c.nx, c.ny, sum,
                expected);
    EXPECT_NEAR(sum / expected, 1.0, 1e-8);
    // The object's heat in kW (per radian, no 2 pi).
    EXPECT_NEAR(m.bndry[47] / (expected / 1.0e6), 1.0, 1e-8);
  }
}

// The electrodes are held by a penalty of 1e9 times the diagonal: potentials agree to about
// 1e-9 relative.

// Two slabs of thickness H, the lower one (slave) at V on its far face and the upper one
// (master) at 0, in contact across y = 0 with the resistance Rc: the current density is
// j = V / (2 rho H + Rc) and the potential jumps by j Rc at the interface, for matching
// (type 2) and non-matching (type 3) meshes; a resistance of 0 or below stands for 1e-5.
TEST(VoltageField, ContactResistanceAddsInSeriesAndJumpsByJTimesRc) {
  struct Case {
    int type, n, m;
    double Rc, effective;
  };
  const Case cases[] = {{2, 4, 4, 3.0e-7, 3.0e-7},
                        {3, 3, 4, 3.0e-7, 3.0e-7},
                        {3, 4, 7, 1.0e-6, 1.0e-6},
                        {2, 2, 2, 0.0, 1.0e-5},
                        {2, 2, 2, -1.0, 1.0e-5}};
  const double W = 0.06, H = 0.01, rho = 2.0e-5, V = 1.5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type * 100 + c.n * 10 + c.m);
    ElectricMesh m(rho);
    const int s = m.block(0.0, -H, W, H, c.n, 1), mf = m.block(0.0, 0.0, W, H, c.m, 1);
    std::vector<std::int32_t> slave, master;
    for (int i = 0; i <= c.n; ++i) {
      m.code(s + i, 1, V);
      slave.push_back(s + c.n + 1 + i);
    }
    for (int i = 0; i <= c.m; ++i) {
      m.code(mf + c.m + 1 + i, 1, 0.0);
      master.push_back(mf + i);
    }
    m.boundary(1, slave);
    m.boundary(2, master);
    m.laws.push_back({1, 2, 1.0, 0.0, c.Rc});
    const double hm = W / c.m;
    for (int q = 1; q <= c.n; ++q) {
      const double x1 = W * (q - 1) / c.n, x2 = W * q / c.n;
      const int a = static_cast<int>(std::floor(x1 / hm + 1e-9)) + 1;
      const int b = static_cast<int>(std::ceil(x2 / hm - 1e-9)) + 1;
      m.cnpair.insert(m.cnpair.end(), {c.type, 1, 2, q, q + 1, a, b});
    }
    ELVOLT(m.voltageArgs());
    const double j = V / (2.0 * rho * H + c.effective);
    for (std::int32_t n : slave) EXPECT_NEAR(m.pot[std::size_t(n - 1)], V - j * rho * H, 1e-9 * V);
    for (std::int32_t n : master) EXPECT_NEAR(m.pot[std::size_t(n - 1)], j * rho * H, 1e-9 * V);
    const double jump = m.pot[std::size_t(slave[0] - 1)] - m.pot[std::size_t(master[0] - 1)];
    std::printf("series contact type %d, %d on %d: jump %.10e, j Rc %.10e\n", c.type, c.n, c.m,
                jump, j * c.effective);
    EXPECT_NEAR(jump / (j * c.effective), 1.0, 1e-8);
  }
}

// A pair whose record switch is 0 conducts nothing: the slave slab floats at its electrode
// potential.
TEST(VoltageField, APairSwitchedOffConductsNothing) {
  ElectricMesh m(1.0e-5);
  const int s = m.block(0.0, -1.0, 2.0, 1.0, 2, 1), mf = m.block(0.0, 0.0, 2.0, 1.0, 2, 1);
  for (int i = 0; i <= 2; ++i) m.code(s + i, 1, 2.0), m.code(mf + 3 + i, 1, 0.0);
  m.boundary(1, {s + 3, s + 4, s + 5});
  m.boundary(2, {mf, mf + 1, mf + 2});
  m.laws.push_back({1, 2, 0.0, 0.0, 1.0e-6});
  for (int q = 1; q <= 2; ++q) m.cnpair.insert(m.cnpair.end(), {2, 1, 2, q, q + 1, q, q + 1});
  ELVOLT(m.voltageArgs());
  for (int i = 0; i <= 2; ++i) {
    EXPECT_NEAR(m.pot[std::size_t(s + 3 + i - 1)], 2.0, 1e-8);
    EXPECT_NEAR(m.pot[std::size_t(mf + i - 1)], 0.0, 1e-8);
  }
}

// A bar at V on its bottom row whose top segments touch a rigid die (type 5) through the
// resistance Rc: the die drains the current to potential 0, so the top row sits at
// V Rc / (rho L + Rc).
TEST(VoltageField, RigidContactDrainsTheCurrentToZeroPotential) {
  const double w = 0.04, L = 0.05, rho = 1.0e-5, Rc = 2.0e-7, V = 2.0;
  for (int nx : {1, 3}) {
    ElectricMesh m(rho);
    const int first = m.block(0.0, 0.0, w, L, nx, 4);
    std::vector<std::int32_t> top;
    for (int i = 0; i <= nx; ++i) m.code(first + i, 1, V), top.push_back(first + 4 * (nx + 1) + i);
    m.boundary(1, top);
    m.lists.push_back({});  // boundary 2: the die
    m.laws.push_back({1, 2, 1.0, 0.0, Rc});
    for (int q = 1; q <= nx; ++q) m.cnpair.insert(m.cnpair.end(), {5, 1, 2, q, q + 1, 0, 0});
    ELVOLT(m.voltageArgs());
    for (std::int32_t n : top)
      EXPECT_NEAR(m.pot[std::size_t(n - 1)], V * Rc / (rho * L + Rc), 1e-9 * V) << nx;
  }
}

// A normal current density j on the top edge of a bar held at 0 on its bottom row raises
// the potential linearly, phi = j rho y; an edge with one current-density node carries none.
TEST(VoltageField, CurrentDensityOnEdgesBetweenCodedNodes) {
  const double w = 0.02, L = 0.08, rho = 4.0e-6, j = 5.0e4;
  struct Case {
    int nx;
    bool bothEnds;
  };
  for (const Case c : {Case{2, true}, Case{1, false}}) {
    ElectricMesh m(rho);
    const int first = m.block(0.0, 0.0, w, L, c.nx, 3);
    std::vector<std::int32_t> top;
    for (int i = 0; i <= c.nx; ++i) {
      m.code(first + i, 1, 0.0);
      const int n = first + 3 * (c.nx + 1) + i;
      top.push_back(n);
      if (c.bothEnds || i == 0) m.code(n, 3, j);
    }
    m.boundary(1, top);
    ELVOLT(m.voltageArgs());
    for (int n = 1; n <= m.nodes(); ++n) {
      const double y = m.rz[std::size_t(2 * n - 1)];
      EXPECT_NEAR(m.pot[std::size_t(n - 1)], c.bothEnds ? j * rho * y : 0.0, 1e-12) << n;
    }
  }
}

// Current densities on the segments of a bar's closed boundary: j0 from a time table into the
// top, a constant j0 out of the bottom, one node of code 9 holding the level at 5. Without an
// electrode node the potential is shifted to a minimum of 0: phi = j0 rho y, and every element
// carries the current density (0, -j0).
TEST(VoltageField, SegmentCurrentsShiftThePotentialAndGiveTheElementCurrent) {
  const int nx = 2, ny = 4;
  const double w = 0.02, L = 0.08, rho = 4.0e-6, j0 = 3.0e4;
  ElectricMesh m(rho);
  const int f = m.block(0.0, 0.0, w, L, nx, ny);
  auto node = [&](int i, int jj) { return f + jj * (nx + 1) + i; };
  std::vector<std::int32_t> loop;
  for (int i = 0; i <= nx; ++i) loop.push_back(node(i, 0));
  for (int jj = 1; jj <= ny; ++jj) loop.push_back(node(nx, jj));
  for (int i = nx - 1; i >= 0; --i) loop.push_back(node(i, ny));
  for (int jj = ny - 1; jj >= 0; --jj) loop.push_back(node(0, jj));
  m.boundary(1, loop);
  const std::size_t segs = loop.size() - 1;
  m.segecd.assign(segs, 0), m.segetb.assign(segs, 0), m.segecv.assign(segs, 0.0);
  for (int q = 0; q < nx; ++q) {
    m.segecd[std::size_t(q)] = 3, m.segecv[std::size_t(q)] = -j0;  // bottom: out
    const std::size_t t = std::size_t(nx + ny + q);
    m.segecd[t] = 3, m.segetb[t] = 1;  // top: in, from the table
  }
  m.tabdat = {0.0, 0.0, 1.0, 2.0 * j0};
  m.tabdir = {1, 1, 5};
  m.TIMNOW = 0.5;
  m.code(node(0, 0), 9, 5.0);
  ELVOLT(m.voltageArgs());
  for (int n = 1; n <= m.nodes(); ++n)
    EXPECT_NEAR(m.pot[std::size_t(n - 1)], j0 * rho * m.rz[std::size_t(2 * n - 1)], 1e-9) << n;
  for (int e = 1; e <= m.elements(); ++e) {
    EXPECT_NEAR(m.elmcur[std::size_t(2 * e - 2)], 0.0, 1e-6 * j0) << e;
    EXPECT_NEAR(m.elmcur[std::size_t(2 * e - 1)], -j0, 1e-6 * j0) << e;
  }
  // With an electrode node the potential keeps its level.
  m.code(node(0, 0), 1, 5.0);
  ELVOLT(m.voltageArgs());
  EXPECT_NEAR(m.pot[std::size_t(node(0, 0) - 1)], 5.0, 1e-7);
  EXPECT_NEAR(m.pot[std::size_t(node(0, ny) - 1)], 5.0 + j0 * rho * L, 1e-7);
}

// With numerical damping on, the solver reports a zero pivot and returns; a potential
// system without any conductance (an infinite resistivity) then stops the run.
TEST(VoltageField, ASingularSystemStopsTheRunAlsoWithDamping) {
  for (int damping : {0, 1}) {
    ElectricMesh m(std::numeric_limits<double>::infinity());
    const int f = m.block(0.0, 0.0, 1.0, 1.0, 1, 1);
    m.code(f, 1, 1.0);
    test::StopCapture capture(1);
    DMPCTL.DMPMOD = damping;
    EXPECT_THROW(ELVOLT(m.voltageArgs()), ProcessEnd);
    DMPCTL.DMPMOD = 0;
    EXPECT_EQ(capture.listing.find(" VOLTAGE CALCULATION DONE"), std::string::npos);
    EXPECT_NE(capture.listing.find("NON-POSITIVE PIVOT FOR EQUATION NO"), std::string::npos)
        << capture.listing;
    if (damping == 1) {
      EXPECT_NE(capture.listing.find("the electric potential system is singular"),
                std::string::npos)
          << capture.listing;
    }
  }
}

TEST(VoltageField, ANegativeSegmentTableStopsTheRun) {
  ElectricMesh m(1.0e-5);
  const int f = m.block(0.0, 0.0, 1.0, 1.0, 1, 1);
  m.boundary(1, {f, f + 1, f + 3, f + 2, f});
  m.segecd = {3, 0, 0, 0}, m.segetb = {-2, 0, 0, 0}, m.segecv = {0.0, 0.0, 0.0, 0.0};
  m.code(f, 1, 0.0);
  test::StopCapture capture(1);
  EXPECT_THROW(ELVOLT(m.voltageArgs()), ProcessEnd);
  EXPECT_NE(capture.listing.find("current-density table number -2"), std::string::npos)
      << capture.listing;
}

// The element of a slave node (node 5 of boundary 1: 4, 5, 6 at x = -1, 0, 1; weight 2) with
// Rc = 0.5 on the middle of a master segment (7 -> 8, boundary 2): h w N N^T with
// N = (1, -1/2, -1/2); a node on a rigid die (type 4) keeps only its slave diagonal h w, the
// die's node having no equation. A derived pair (type -2) adds nothing: the equation profile
// holds no coupling for it.
TEST(VoltageField, ContactElementsOfNodePairs) {
  struct Case {
    int type;
    double K55, K57, K78;
  };
  const double hw = 2.0 * 2.0;
  for (const Case c :
       {Case{1, hw, -0.5 * hw, 0.25 * hw}, Case{-2, 0.0, 0.0, 0.0}, Case{4, hw, 0.0, 0.0}}) {
    SCOPED_TRACE(c.type);
    ElectricMesh m(1.0);
    m.block(-1.0, -1.0, 2.0, 1.0, 2, 1);
    m.block(-1.0, 0.0, 2.0, 1.0, 1, 1);
    m.boundary(1, {4, 5, 6});
    m.boundary(2, {7, 8});
    m.laws.push_back({1, 2, 1.0, 0.0, 0.5});
    m.cnpair = {c.type, 1, 2, 2, 1, 2, 0};
    VoltageFieldArgs a = m.voltageArgs();
    ELCCNT(a);
    EXPECT_NEAR(m.K(5, 5), c.K55, 1e-12);
    EXPECT_NEAR(m.K(5, 7), c.K57, 1e-12);
    EXPECT_NEAR(m.K(7, 8), c.K78, 1e-12);
    double rest = 0.0;
    for (int i = 1; i <= m.nodes(); ++i)
      for (int j = i; j <= m.nodes(); ++j)
        if (i != 5 && i != 7 && i != 8 && j != 5 && j != 7 && j != 8) rest += std::fabs(m.K(i, j));
    EXPECT_EQ(rest, 0.0);
  }
}

// The contact-resistance laws: a constant, tables over the contact temperature and over the
// contact pressure and a two-variable table; a switch of 0 gives no conductance, a resistance
// of 0 or below gives 1e5. Boundary 1 (slave) holds nodes 4 (20 degrees) and 3 (50 degrees,
// pressure 5), boundary 2 (master) nodes 5 and 6 (20 degrees). A type-1 pair on slave node 3
// reads 50 degrees and pressure 5; a type-2 pair the mean of its two slave and two master
// nodes (27.5) and half the slave pressures (2.5); a segment on a rigid die (type 5) the mean
// of its two slave nodes (35).
TEST(VoltageField, ContactResistanceLaws) {
  struct Case {
    double flag, mode, value, nx, ny;
    std::int32_t expectFlag;
    double h;
    std::vector<std::int32_t> pair = {1, 1, 2, 2, 1, 2, 0};
  };
  const std::vector<std::int32_t> segment = {2, 1, 2, 1, 2, 1, 2}, rigid = {5, 1, 2, 1, 2, 0, 0};
  const Case cases[] = {
      {0.0, 0.0, 2.0, 0, 0, 0, 0.0},
      {1.0, 0.0, 2.0, 0, 0, 1, 0.5},
      {1.0, 0.0, 0.0, 0, 0, 1, 1.0e5},
      {1.0, 0.0, -3.0, 0, 0, 1, 1.0e5},
      {1.0, 1.0, 1.0, 0, 0, 1, 1.0 / 2.0},
      {1.0, 2.0, 2.0, 0, 0, 1, 1.0 / 3.0},
      {1.0, 3.0, 3.0, 2, 2, 1, 1.0 / 4.0},
      {1.0, 4.0, 3.0, 2, 2, 1, 1.0 / 4.0},
      {1.0, 1.0, 1.0, 0, 0, 1, 1.0 / 1.55, segment},
      {1.0, 2.0, 2.0, 0, 0, 1, 1.0 / 3.5, segment},
      {1.0, 3.0, 3.0, 2, 2, 1, 1.0 / 2.55, segment},
      {1.0, 1.0, 1.0, 0, 0, 1, 1.0 / 1.7, rigid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode * 10 + c.value + 100 * c.pair[0]);
    ElectricMesh m(1.0);
    const int f = m.block(0.0, 0.0, 1.0, 1.0, 1, 1);
    m.block(0.0, 1.0, 1.0, 1.0, 1, 1);
    m.tn[std::size_t(f + 1)] = 50.0;  // the slave node f + 2
    m.pressure.assign(std::size_t(2 * m.nodes()), 0.0);
    m.pressure[std::size_t(2 * (f + 2) - 1)] = -5.0;
    m.boundary(1, {f + 3, f + 2});
    m.boundary(2, {f + 4, f + 5});
    m.tabdat = {0.0, 1.0,   100.0, 3.0,                        // over temperature
                0.0, 4.0,   10.0,  2.0,                        // over pressure
                0.0, 100.0, 0.0,   10.0, 1.0, 3.0, 5.0, 7.0};  // two variables
    m.tabdir = {1, 1, 5, 2, 9, 3, 17};
    m.laws.push_back({1, 2, c.flag, c.mode, c.value, c.nx, c.ny});
    VoltageFieldArgs a = m.voltageArgs();
    std::vector<std::int32_t> p = c.pair;
    const ContactConductance r =
        ELCRES(test::view(p), a.IFPAIR, a.pairWords, a.NUMBDY, a.BNDRY, a.BNDNOD, a.TABDAT,
               a.TABDIR, a.NODTMP, a.pressure, a.pressureRow);
    EXPECT_EQ(r.flag, c.expectFlag);
    EXPECT_NEAR(r.h, c.h, 1e-12 * c.h);
  }
}

}  // namespace
}  // namespace kal
