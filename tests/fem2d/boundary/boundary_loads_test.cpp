// Mechanical boundary loads on small fixtures: uniform edge pressures against their
// consistent nodal forces (p L / 2 per node on a plane edge, p times the first moments
// of the edge about the axis on an axisymmetric one), node-based pressure and shear,
// tabled pressures, nodes with frame angles, and the penalty of prescribed velocities in
// rotated frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "fem2d/boundary/boundary_terms.h"
#include "fem2d/boundary/condition_windows.h"
#include "fem2d/common/blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/common/step_arrays.h"
#include "fem2d/element/plastic_stiffness.h"
#include "lib2d/process.h"
#include "tests/support/stop_capture.h"

namespace kal {
namespace {

template <class T>
View<T> vec(std::vector<T>& v, std::int64_t ld = 1) {
  return View<T>(v.data(), ld, static_cast<std::int64_t>(v.size()));
}

// Nodes 1..n on an open or closed list, two velocity equations per node (node k: 2k - 1,
// 2k), every edge slot of one record.
struct EdgeFixture {
  std::vector<double> rz, prs, ang, val, rhs, tab;
  std::vector<std::int32_t> list, cod, tbn, eqn, bct, tbc, dir;
  PressureRecord r;

  EdgeFixture(const std::vector<double>& coords, const std::vector<std::int32_t>& nodes, int igeo) {
    const std::size_t n = coords.size() / 2;
    rz = coords;
    prs.assign(2 * n, 0.0);
    ang.assign(n, 0.0);
    rhs.assign(2 * n, 0.0);
    cod.assign(2 * n, 0);
    tbn.assign(2 * n, 0);
    eqn.resize(2 * n);
    for (std::size_t i = 0; i < 2 * n; ++i) eqn[i] = static_cast<std::int32_t>(i + 1);
    list = nodes;
    bct.assign(list.size(), 0);
    tbc.assign(list.size(), 0);
    val.assign(list.size(), 0.0);
    // Table 1: pressure over time, (0, 10) to (2, 30).
    tab = {0.0, 10.0, 2.0, 30.0};
    dir = {1, 0, 5, 0};
    RSCE = {};
    r.nodes = vec(list);
    r.count = static_cast<std::int32_t>(list.size());
    r.firstSlot = 1;
    r.RZ = vec(rz, 2);
    r.NODPRS = vec(prs, 2);
    r.NODANG = vec(ang);
    r.NODCOD = vec(cod, 2);
    r.NODTBN = vec(tbn, 2);
    r.EQNNUM = vec(eqn, 2);
    r.EDGBCT = vec(bct);
    r.EDGTBC = vec(tbc);
    r.EDGVAL = vec(val);
    r.TABDAT = vec(tab);
    r.TABDIR = vec(dir);
    r.RHS = vec(rhs);
    r.IGEO = igeo;
  }
  double fr(int node) const { return rhs[static_cast<std::size_t>(2 * node - 2)]; }
  double fz(int node) const { return rhs[static_cast<std::size_t>(2 * node - 1)]; }
};

// A uniform pressure p on one edge: node loads along ((z2 - z1), (r1 - r2)) / L of
// p L / 2 each (plane) or p L (2 r1 + r2) / 6 and p L (r1 + 2 r2) / 6 (axisymmetric, by
// radian), summing to p L or p times the integral of r ds.
struct UniformCase {
  const char* name;
  int igeo;
  double r1, z1, r2, z2;
};

void PrintTo(const UniformCase& c, std::ostream* os) { *os << c.name; }

class UniformPressure : public ::testing::TestWithParam<UniformCase> {};

TEST_P(UniformPressure, GivesTheConsistentNodalForces) {
  const UniformCase& c = GetParam();
  EdgeFixture f({c.r1, c.z1, c.r2, c.z2}, {1, 2}, c.igeo);
  const double p = 7.0;
  f.bct[0] = 2;
  f.val[0] = p;
  BCPSEG(f.r);
  const double L = std::hypot(c.r2 - c.r1, c.z2 - c.z1);
  const double nr = (c.z2 - c.z1) / L, nz = (c.r1 - c.r2) / L;
  double w1 = L / 2, w2 = L / 2;
  if (c.igeo == 1) w1 = L * (2 * c.r1 + c.r2) / 6, w2 = L * (c.r1 + 2 * c.r2) / 6;
  const double tol = 1e-12 * p * (w1 + w2);
  EXPECT_NEAR(f.fr(1), p * w1 * nr, tol);
  EXPECT_NEAR(f.fz(1), p * w1 * nz, tol);
  EXPECT_NEAR(f.fr(2), p * w2 * nr, tol);
  EXPECT_NEAR(f.fz(2), p * w2 * nz, tol);
  // Sum: p L (plane) or p L (r1 + r2) / 2 (axisymmetric) along the normal.
  const double total = c.igeo == 1 ? p * L * (c.r1 + c.r2) / 2 : p * L;
  EXPECT_NEAR((f.fr(1) + f.fr(2)) * nr + (f.fz(1) + f.fz(2)) * nz, total, tol);
}

INSTANTIATE_TEST_SUITE_P(Edges, UniformPressure,
                         ::testing::Values(UniformCase{"PlaneHorizontal", 2, 3.0, 1.0, 0.0, 1.0},
                                           UniformCase{"PlaneInclined", 2, 0.0, 0.0, 3.0, 4.0},
                                           UniformCase{"AxisymmetricRadial", 1, 1.0, 1.0, 3.0, 1.0},
                                           UniformCase{"AxisymmetricAxial", 1, 2.0, 0.0, 2.0, 3.0},
                                           UniformCase{"AxisymmetricInclined", 1, 1.0, 0.0, 4.0,
                                                       4.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A tabled edge pressure takes the table's value at the time of the boundary values; the
// constant is not used.
TEST(EdgePressure, TabledPressureAtTheCurrentTime) {
  EdgeFixture f({0.0, 0.0, 2.0, 0.0}, {1, 2}, 2);
  f.bct[0] = 2;
  f.tbc[0] = 1;
  f.val[0] = 1e6;
  f.r.t = 0.5;  // table value 15
  BCPSEG(f.r);
  EXPECT_NEAR(f.fz(1), -15.0, 1e-12);
  EXPECT_NEAR(f.fz(2), -15.0, 1e-12);
  EXPECT_EQ(f.fr(1), 0.0);
}

// Node-based pressure and shear: linear between the two code-2 nodes, F = M (v1, v2)
// with M = L/6 [[2, 1], [1, 2]] on a plane edge; the pressure of a node with a table is
// the table's value, stored back; an edge with only one code-2 node gets nothing.
TEST(NodePressure, LinearBetweenCodeTwoNodes) {
  // Closed list 1 -> 2 -> 3 -> 1; edge 1-2 runs along r at z = 0 with length 3.
  EdgeFixture f({0.0, 0.0, 3.0, 0.0, 6.0, 2.0}, {1, 2, 3, 1}, 2);
  f.cod[1] = 2;  // node 1, second degree of freedom
  f.cod[2] = 2;  // node 2, first
  f.prs = {1.0, 4.0, 2.0, 8.0, 5.0, 5.0};
  f.tbn[2] = 1;  // node 2's pressure from table 1 at t = 1: 20
  f.r.t = 1.0;
  BCPSEG(f.r);
  EXPECT_EQ(f.prs[3], 20.0);  // stored back
  // Pressure along (0, -1) for an edge running along +r; shear along (-1, 0).
  const double L = 3.0;
  EXPECT_NEAR(f.fz(1), -L / 6 * (2 * 4.0 + 20.0), 1e-12);
  EXPECT_NEAR(f.fz(2), -L / 6 * (4.0 + 2 * 20.0), 1e-12);
  EXPECT_NEAR(f.fr(1), -L / 6 * (2 * 1.0 + 2.0), 1e-12);
  EXPECT_NEAR(f.fr(2), -L / 6 * (1.0 + 2 * 2.0), 1e-12);
  EXPECT_EQ(f.fr(3), 0.0);  // node 3 carries no code 2: edges 2-3 and 3-1 add nothing
  EXPECT_EQ(f.fz(3), 0.0);
}

// The last edge of a closed list takes list(1) as its second node.
TEST(NodePressure, ClosedListWrapsToTheFirstEntry) {
  EdgeFixture f({0.0, 0.0, 2.0, 0.0, 2.0, 2.0}, {1, 2, 3, 1}, 2);
  for (int n : {1, 3}) f.cod[static_cast<std::size_t>(2 * n - 1)] = 2;
  f.prs = {0.0, 6.0, 0.0, 0.0, 0.0, 6.0};
  BCPSEG(f.r);
  // Only edge 3 -> 1 (length 2 sqrt 2, normal (-1, 1)/sqrt 2) is loaded: 6 L / 2 per node.
  const double L = 2.0 * std::sqrt(2.0), w = 6.0 * L / 2 / std::sqrt(2.0);
  EXPECT_NEAR(f.fr(3), -w, 1e-12);
  EXPECT_NEAR(f.fz(3), w, 1e-12);
  EXPECT_NEAR(f.fr(1), -w, 1e-12);
  EXPECT_NEAR(f.fz(1), w, 1e-12);
  EXPECT_EQ(f.fr(2), 0.0);
}

// Degrees of freedom with code 1 or without an equation take no load; a node with a frame
// angle takes its whole global load (its constraint acts on the rotated axis).
TEST(EdgePressure, PrescribedAndRotatedNodes) {
  EdgeFixture f({0.0, 0.0, 2.0, 0.0}, {1, 2}, 2);
  f.bct[0] = 2;
  f.val[0] = 1.0;
  f.cod[1] = 1;  // node 1 axial velocity prescribed
  f.cod[3] = 1;  // node 2 too, but node 2 has a frame angle
  f.ang[1] = 30.0;
  f.eqn[0] = 0;  // node 1 radial: no equation
  BCPSEG(f.r);   // the load is (0, -1) per node
  EXPECT_EQ(f.rhs[0], 0.0);
  EXPECT_EQ(f.rhs[1], 0.0);
  EXPECT_NEAR(f.fz(2), -1.0, 1e-12);
}

// A negative value code asks the user boundary routine for the pressure (the delivered
// routine gives 0; the stored constant is not used), its edge must be an element side. With
// the pressure user-value switch on the routine still runs, but the stored constant is the
// load.
TEST(EdgePressure, UserRoutinePressure) {
  for (const std::int32_t sw : {0, 1}) {
    SCOPED_TRACE(sw);
    PRSUSW = sw;
    auto edge = [](std::vector<std::int32_t>& con) {
      EdgeFixture f({0.0, 0.0, 2.0, 0.0}, {1, 2}, 2);
      f.bct[0] = 2;
      f.tbc[0] = -1;
      f.val[0] = 5.0;
      f.r.ELMCON = vec(con);
      f.r.NUMEL = 1;
      return f;
    };
    {
      std::vector<std::int32_t> con = {2, 1, 7, 8};
      EdgeFixture f = edge(con);
      BCPSEG(f.r);
      EXPECT_NEAR(f.fz(1), sw == 1 ? -5.0 : 0.0, 1e-12);
      EXPECT_NEAR(f.fz(2), sw == 1 ? -5.0 : 0.0, 1e-12);
      EXPECT_EQ(f.fr(1), 0.0);
    }
    test::StopCapture capture(1);
    std::vector<std::int32_t> con = {1, 7, 2, 8};  // nodes 1 and 2 are not consecutive corners
    EdgeFixture f = edge(con);
    EXPECT_THROW(BCPSEG(f.r), ProcessEnd);
    EXPECT_NE(capture.listing.find("FAIL TO FIND ELEMENT WITH EDGE NODES     1    2"),
              std::string::npos)
        << capture.listing;
  }
  PRSUSW = 0;
}

// Pressure windows: a kind-8 window (constant pressure and shear) over the middle of a plane
// strip of three edges on the axis z = 0 (nodes at r = 0, 1, 2, 3; window over 0.8 < r < 2.2,
// so only the midpoint of edge 2-3 lies in it).
struct WindowFixture {
  std::vector<double> rows = std::vector<double>(20, 0.0);
  std::vector<double> pts = {0.8, -1.0, 2.2, -1.0, 2.2, 1.0, 0.8, 1.0};
  BoundaryWindows W;
  WindowFixture(double p, double shear) {
    rows[0] = 8, rows[1] = 1, rows[2] = 4, rows[7] = p, rows[9] = shear;
    W.BCWIN = View<double>(rows.data(), 20, 20);
    W.WINPTS = View<double>(pts.data(), 2, 8);
    W.NW = 20, W.count = 1;
  }
};

// The window's pressure on an edge gives the same nodal loads as the same edge pressure (sum
// p L along the normal, p times the first moment about the axis when axisymmetric); the edges
// outside the window keep their own loads, and the window overrides the edge's own pressure.
TEST(EdgePressure, PressureWindowGivesTheLoadOfTheEqualEdgePressure) {
  for (int igeo : {2, 1}) {
    const double p = 7.0;
    EdgeFixture win({0, 0, 1, 0, 2, 0, 3, 0}, {1, 2, 3, 4}, igeo);
    WindowFixture w(p, 0.0);
    win.r.windows = w.W;
    win.r.winFirst = win.r.winLast = 1;
    win.bct[1] = 2, win.val[1] = 1e6;  // overridden by the window
    win.bct[2] = 2, win.val[2] = 3.0;  // outside the window: its own pressure
    BCPSEG(win.r);
    EdgeFixture ref({0, 0, 1, 0, 2, 0, 3, 0}, {1, 2, 3, 4}, igeo);
    ref.bct[1] = 2, ref.val[1] = p;
    ref.bct[2] = 2, ref.val[2] = 3.0;
    BCPSEG(ref.r);
    for (std::size_t i = 0; i < ref.rhs.size(); ++i)
      EXPECT_NEAR(win.rhs[i], ref.rhs[i], 1e-12) << igeo << " " << i;
    // The window alone: edge 2-3 with the normal (0, -1) takes p L = 7 (plane) or
    // p L (r1 + r2) / 2 = 10.5 (axisymmetric); the other edges nothing.
    EdgeFixture only({0, 0, 1, 0, 2, 0, 3, 0}, {1, 2, 3, 4}, igeo);
    only.r.windows = w.W;
    only.r.winFirst = only.r.winLast = 1;
    BCPSEG(only.r);
    EXPECT_NEAR(-(only.fz(2) + only.fz(3)), igeo == 2 ? p : p * 1.5, 1e-12);
    EXPECT_EQ(only.fz(1), 0.0);
    EXPECT_EQ(only.fz(4), 0.0);
    // A window range outside the model's windows, or an empty range, leaves every edge alone.
    EdgeFixture none({0, 0, 1, 0, 2, 0, 3, 0}, {1, 2, 3, 4}, igeo);
    none.r.windows = w.W;
    none.r.winFirst = 2, none.r.winLast = 2;
    BCPSEG(none.r);
    for (double v : none.rhs) EXPECT_EQ(v, 0.0);
  }
}

// The window's shear acts along (r1 - r2, z1 - z2) / L, uniform like its pressure.
TEST(EdgePressure, PressureWindowShear) {
  EdgeFixture f({0, 0, 1, 0, 2, 0, 3, 0}, {1, 2, 3, 4}, 2);
  WindowFixture w(0.0, 4.0);
  f.r.windows = w.W;
  f.r.winFirst = f.r.winLast = 1;
  BCPSEG(f.r);
  EXPECT_NEAR(f.fr(2), -2.0, 1e-12);
  EXPECT_NEAR(f.fr(3), -2.0, 1e-12);
  EXPECT_NEAR(f.fz(2), 0.0, 1e-12);
  EXPECT_EQ(f.fr(1), 0.0);
}

// The design derivative of the edge loads in a sensitivity pass: the nodes move with the design
// by the design velocities (columns 3 and 4 of the nodal sensitivities, design variable 2;
// columns 1 and 2 hold values that must not be read). The pass adds the load and its
// derivative; the derivative equals the central difference of the loads of the edges moved
// by +- h times the design velocities.
enum class LoadKind { edge, node, window };

struct SensitivityCase {
  const char* name;
  int igeo;
  LoadKind kind;
  std::vector<double> rz, drz;
  std::vector<std::int32_t> list;
};

void PrintTo(const SensitivityCase& c, std::ostream* os) { *os << c.name; }

// The loads of the case's edges at the coordinates rz + h drz; with `pass` the sensitivity
// pass's loads at rz.
std::vector<double> caseLoads(const SensitivityCase& c, double h, bool pass) {
  std::vector<double> rz = c.rz;
  for (std::size_t i = 0; i < rz.size(); ++i) rz[i] += h * c.drz[i];
  EdgeFixture f(rz, c.list, c.igeo);
  WindowFixture w(7.0, 4.0);
  const std::size_t n = rz.size() / 2;
  switch (c.kind) {
    case LoadKind::edge:  // constant 7 on every edge but the second, tabled (15 at t = 0.5)
      for (std::size_t j = 0; j < f.bct.size(); ++j) f.bct[j] = 2, f.val[j] = 7.0;
      if (f.tbc.size() > 1) f.tbc[1] = 1;
      f.r.t = 0.5;
      break;
    case LoadKind::node:  // shear and pressure varying from node to node; node 1 prescribed in r
      for (std::size_t k = 0; k < n; ++k) {
        f.cod[2 * k + 1] = 2;
        f.prs[2 * k] = 1.0 + double(k);
        f.prs[2 * k + 1] = 5.0 - 3.0 * double(k);
      }
      f.cod[0] = 1;
      break;
    case LoadKind::window:  // the window over edge 2-3 and a pressure of 3 on edge 3-4
      f.r.windows = w.W;
      f.r.winFirst = f.r.winLast = 1;
      f.bct[2] = 2, f.val[2] = 3.0;
      break;
  }
  std::vector<double> sen(4 * n, 99.0);
  if (pass) {
    for (std::size_t k = 0; k < n; ++k)
      sen[4 * k + 2] = c.drz[2 * k], sen[4 * k + 3] = c.drz[2 * k + 1];
    f.r.SENNOD = vec(sen, 4);
    f.r.IDV = 2;
  }
  BCPSEG(f.r);
  return f.rhs;
}

class EdgeLoadSensitivity : public ::testing::TestWithParam<SensitivityCase> {};

TEST_P(EdgeLoadSensitivity, EqualsTheCentralDifferenceOfTheLoads) {
  const SensitivityCase& c = GetParam();
  const double h = 1e-5;
  const std::vector<double> base = caseLoads(c, 0.0, false), pass = caseLoads(c, 0.0, true);
  const std::vector<double> up = caseLoads(c, h, false), down = caseLoads(c, -h, false);
  double scale = 0.0;
  for (std::size_t i = 0; i < up.size(); ++i)
    scale = std::max(scale, std::fabs(up[i] - down[i]) / (2 * h));
  ASSERT_GT(scale, 0.1);
  for (std::size_t i = 0; i < up.size(); ++i)
    EXPECT_NEAR(pass[i] - base[i], (up[i] - down[i]) / (2 * h), 1e-6 * scale) << "slot " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Edges, EdgeLoadSensitivity,
    ::testing::Values(SensitivityCase{"PlaneEdges",
                                      2,
                                      LoadKind::edge,
                                      {0, 0, 3, 1, 4, 3},
                                      {0.3, -0.2, 1.0, 0.5, -0.4, 0.8},
                                      {1, 2, 3}},
                      SensitivityCase{"AxisymmetricEdges",
                                      1,
                                      LoadKind::edge,
                                      {1, 0, 3, 1, 4, 3},
                                      {0.3, -0.2, 1.0, 0.5, -0.4, 0.8},
                                      {1, 2, 3}},
                      SensitivityCase{"PlaneNodeBasedClosedList",
                                      2,
                                      LoadKind::node,
                                      {0, 0, 2, 0.5, 1, 2},
                                      {0.5, 0.1, -0.3, 0.7, 0.2, -0.6},
                                      {1, 2, 3, 1}},
                      SensitivityCase{"AxisymmetricNodeBasedClosedList",
                                      1,
                                      LoadKind::node,
                                      {0.5, 0, 2, 0.5, 1, 2},
                                      {0.5, 0.1, -0.3, 0.7, 0.2, -0.6},
                                      {1, 2, 3, 1}},
                      SensitivityCase{"AxisymmetricWindow",
                                      1,
                                      LoadKind::window,
                                      {0, 0, 1, 0.1, 2, -0.1, 3, 0},
                                      {0.0, 0.2, 0.3, -0.4, 0.6, 0.5, -0.2, 0.9},
                                      {1, 2, 3, 4}},
                      SensitivityCase{"PlaneWindow",
                                      2,
                                      LoadKind::window,
                                      {0, 0, 1, 0.1, 2, -0.1, 3, 0},
                                      {0.0, 0.2, 0.3, -0.4, 0.6, 0.5, -0.2, 0.9},
                                      {1, 2, 3, 4}}),
    [](const auto& info) { return std::string(info.param.name); });

// A uniform pressure p on one edge loads it in all with p (z2 - z1, r1 - r2) (plane) or that
// times (r1 + r2) / 2 (axisymmetric, by radian): the derivative of the sum of the nodal loads
// follows by hand. An edge that only translates keeps its plane load.
TEST(EdgeLoadSensitivity, TotalOfAUniformPressure) {
  const double p = 7.0, r1 = 1.0, z1 = 0.5, r2 = 3.0, z2 = 2.0;
  const double d[4] = {0.3, -0.2, 1.1, 0.4};  // dr1, dz1, dr2, dz2
  for (int igeo : {2, 1}) {
    SCOPED_TRACE(igeo);
    EdgeFixture f({r1, z1, r2, z2}, {1, 2}, igeo);
    f.bct[0] = 2, f.val[0] = p;
    std::vector<double> sen = {d[0], d[1], d[2], d[3]};
    f.r.SENNOD = vec(sen, 2);
    f.r.IDV = 1;
    BCPSEG(f.r);
    double a = 1.0, da = 0.0;  // the radius factor and its derivative
    if (igeo == 1) a = (r1 + r2) / 2, da = (d[0] + d[2]) / 2;
    const double load[2] = {p * a * (z2 - z1), p * a * (r1 - r2)};
    const double dload[2] = {p * (da * (z2 - z1) + a * (d[3] - d[1])),
                             p * (da * (r1 - r2) + a * (d[0] - d[2]))};
    EXPECT_NEAR(f.fr(1) + f.fr(2), load[0] + dload[0], 1e-12 * p * 10);
    EXPECT_NEAR(f.fz(1) + f.fz(2), load[1] + dload[1], 1e-12 * p * 10);
  }
  EdgeFixture f({r1, z1, r2, z2}, {1, 2}, 2);
  f.bct[0] = 2, f.val[0] = p;
  std::vector<double> sen = {0.4, -0.7, 0.4, -0.7};
  f.r.SENNOD = vec(sen, 2);
  f.r.IDV = 1;
  BCPSEG(f.r);
  EXPECT_NEAR(f.fr(1), p * (z2 - z1) / 2, 1e-12 * p);
  EXPECT_NEAR(f.fz(2), p * (r1 - r2) / 2, 1e-12 * p);
}

// The user routine's pressure may change with the edge's nodes, and the pass has no derivative
// of it: an edge that moves with the design stops the pass as not available; an edge that
// stays, or the switch that keeps the stored pressure, goes through.
TEST(EdgeLoadSensitivity, UserRoutinePressureOnAMovingEdgeStops) {
  struct Case {
    double dr2;
    std::int32_t sw;
    bool stops;
  };
  for (const Case& c : {Case{0.5, 0, true}, Case{0.0, 0, false}, Case{0.5, 1, false}}) {
    SCOPED_TRACE(testing::Message() << c.dr2 << " " << c.sw);
    PRSUSW = c.sw;
    std::vector<std::int32_t> con = {2, 1, 7, 8};
    EdgeFixture f({0.0, 0.0, 2.0, 0.0}, {1, 2}, 2);
    f.bct[0] = 2, f.tbc[0] = -1, f.val[0] = 5.0;
    f.r.ELMCON = vec(con);
    f.r.NUMEL = 1;
    std::vector<double> sen = {0.0, 0.0, c.dr2, 0.0};
    f.r.SENNOD = vec(sen, 2);
    f.r.IDV = 1;
    test::StopCapture capture(1);
    if (c.stops) {
      EXPECT_THROW(BCPSEG(f.r), ProcessEnd);
      EXPECT_NE(capture.listing.find("The design sensitivity of user-routine pressures on moving "
                                     "edges is not available in this build"),
                std::string::npos)
          << capture.listing;
    } else {
      EXPECT_NO_THROW(BCPSEG(f.r));
    }
  }
  PRSUSW = 0;
}

TEST(Cosgrd, GuardsTinyAngles) {
  EXPECT_EQ(COSGRD(1e-16), 1.0);
  EXPECT_EQ(COSGRD(-5e-16), 1.0);
  EXPECT_EQ(COSGRD(1e-15), std::cos(1e-15));
  EXPECT_EQ(COSGRD(0.5), std::cos(0.5));
}

// One node with two equations for BCROTN, laid out in the work arrays: items URZ, RZ,
// TABDAT, NODANG; NODCOD, NODTBL, TABDIR; scratch EQNNUM and SKYDIA (a full 2 x 2 profile).
struct NodeFixture {
  std::vector<double> rw, rs;
  std::vector<std::int32_t> iw, is;
  std::vector<double> K, R;
  StepArrays A;
  NodeFixture() {
    ADS1 = {};
    ADS2 = {};
    rw.assign(8, 0.0);  // URZ 1-2, RZ 3-4, TABDAT 5-6, NODANG 7
    itemStart(item::URZ) = 1, rowLength(item::URZ) = 2;
    itemStart(item::RZ) = 3, rowLength(item::RZ) = 2;
    itemStart(item::TABDAT) = 5, rowLength(item::TABDAT) = 1;
    itemStart(item::NODANG) = 7, rowLength(item::NODANG) = 1;
    itemStart(item::NODPRF) = 8, rowLength(item::NODPRF) = 1;
    iw.assign(7, 0);  // NODCOD 1-2, NODTBL 3-4, TABDIR 5-6
    itemStart(item::NODCOD) = 1, rowLength(item::NODCOD) = 2;
    itemStart(item::NODTBL) = 3, rowLength(item::NODTBL) = 2;
    itemStart(item::TABDIR) = 5, rowLength(item::TABDIR) = 1;
    itemStart(item::ELMCON) = 7, rowLength(item::ELMCON) = 4;
    is = {1, 2, 1, 2, 4};  // EQNNUM 1-2, SKYDIA 3-5
    itemStart(item::EQNNUM) = 1, rowLength(item::EQNNUM) = 1;
    itemStart(item::SKYDIA) = 3, rowLength(item::SKYDIA) = 1;
    WORK = {};
    WORK.RWORK = rw.data(), WORK.nRWORK = 8;
    WORK.IWORK = iw.data(), WORK.nIWORK = 7;
    WORK.ISCR = is.data(), WORK.nISCR = 5;
    WORK.RSCR = rs.data(), WORK.nRSCR = 0;
    RSCE = {};
    RSCE.NUMNP() = 1;
    GETP = {};
    GETP.IGEOTP = 2;
    SOLCTL = {};
    SOLCTL.PENVAL() = 10.0;  // p = 1000
    SMTP = {};
    ALEW = {};
    K.assign(3, 0.0);
    R.assign(2, 0.0);
  }
  ~NodeFixture() { WORK = {}; }
  double k11() const { return K[0]; }
  double k22() const { return K[1]; }
  double k12() const { return K[2]; }
  void run(int mode) {
    BCROTN(A, MatrixStore::profile(vec(K), iitem(item::SKYDIA), 2), vec(R), mode, 0);
  }
};

TEST(Bcrotn, UnrotatedPrescribedValueInLoadForm) {
  NodeFixture f;
  f.iw[0] = 1;     // code 1 on the radial velocity
  f.rw[0] = 2.0;   // its prescribed value
  f.rw[1] = 99.0;  // free axial velocity: no term
  f.run(2);
  EXPECT_DOUBLE_EQ(f.k11(), 1000.0);
  EXPECT_EQ(f.k12(), 0.0);
  EXPECT_EQ(f.k22(), 0.0);
  EXPECT_DOUBLE_EQ(f.R[0], 2000.0);
  EXPECT_EQ(f.R[1], 0.0);
}

// A node with frame angle 30 degrees and code 1 on its first rotated velocity is held on
// that axis (prescribed value 0 whatever URZ holds): K = p g g^T with g = (cos, sin), and
// in residual form the vector is -p (g.u) g.
TEST(Bcrotn, RotatedNodeIsHeldOnItsAxis) {
  const double a = 30.0 * 3.1415926535898 / 180.0, c = std::cos(a), s = std::sin(a);
  for (int mode : {1, 2}) {
    NodeFixture f;
    f.iw[0] = 1;
    f.rw[0] = 5.0, f.rw[1] = -1.0;  // URZ
    f.rw[6] = 30.0;                 // NODANG
    f.R = {0.25, 0.5};
    f.run(mode);
    EXPECT_NEAR(f.k11(), 1000.0 * c * c, 1e-9) << mode;
    EXPECT_NEAR(f.k12(), 1000.0 * c * s, 1e-9) << mode;
    EXPECT_NEAR(f.k22(), 1000.0 * s * s, 1e-9) << mode;
    // Residual form keeps the residual entries (rotated) and adds -p (g.u) g; the load
    // form moves nothing to the right-hand side.
    const double gu = mode == 1 ? c * 5.0 + s * -1.0 : 0.0;
    EXPECT_NEAR(f.R[0], 0.25 - 1000.0 * gu * c, 1e-9) << mode;
    EXPECT_NEAR(f.R[1], 0.5 - 1000.0 * gu * s, 1e-9) << mode;
  }
}

// A code-4 node outside process mode 3, with an ALE interval word of at least 1, is skipped.
TEST(Bcrotn, PrescribedPositionOnlyInItsModes) {
  NodeFixture f;
  f.iw[0] = 4;
  f.rw[0] = 3.0;
  ALEW.NALEST = 1;
  f.run(2);
  EXPECT_EQ(f.k11(), 0.0);
  EXPECT_EQ(f.R[0], 0.0);
}

// With incremental displacements as the unknowns (PLADRV.IDSPSW 1, DSPSCL = 1/dt) a tabled
// prescribed velocity is imposed as its increment over the step, a tabled position as the
// distance to its target; a value held in URZ is already an increment and stands as it is.
TEST(Bcrotn, TabledValuesBecomeIncrementsOfTheStep) {
  struct Case {
    std::int32_t code, table;
    double urz, want;
  } cases[] = {
      {1, 1, 0.0, 3.0 * 0.1},  // velocity 3 over dt = 0.1
      {4, 1, 0.0, 3.0 - 1.0},  // target 3 from the position 1
      {1, 0, 0.5, 0.5},        // held in URZ
  };
  for (const Case& c : cases) {
    NodeFixture f;
    f.iw[0] = c.code;
    f.iw[2] = c.table;  // NODTBL of the radial velocity
    f.iw[4] = 1;        // table 1 at TABDAT(1): the single pair (0, 3)
    f.rw[5] = 3.0;
    f.rw[2] = 1.0;  // radial position
    f.rw[0] = c.urz;
    SSTU = {};
    SSTU.DTSTEP(1) = 0.1;
    PLADRV = {};
    PLADRV.IDSPSW = 1;
    PLADRV.DSPSCL = 1.0 / 0.1;
    f.run(2);
    SCOPED_TRACE(c.code * 10 + c.table);
    EXPECT_DOUBLE_EQ(f.k11(), 1000.0);
    EXPECT_NEAR(f.R[0], 1000.0 * c.want, 1e-9);
  }
  PLADRV = {};
  SSTU = {};
}

// Items laid out one after the other in number order, as a database holds them.
struct ItemStore {
  std::vector<std::pair<item::RealItem, std::vector<double>>> reals;
  std::vector<std::pair<item::IntItem, std::vector<std::int32_t>>> ints;
  std::vector<double> rw, rs;
  std::vector<std::int32_t> iw, is;
  void install(const std::vector<std::int32_t>& scratch, item::IntItem scratchItem) {
    ADS1 = {};
    ADS2 = {};
    for (auto& [k, v] : reals) {
      itemStart(k) = static_cast<std::int32_t>(rw.size()) + 1;
      rowLength(k) = k == item::RZ || k == item::NODBC2 || k == item::URZ
                         ? 2
                         : (k == item::BNDRY ? 4 : (k == item::OBJREC ? 100 : 1));
      rw.insert(rw.end(), v.begin(), v.end());
    }
    for (auto& [k, v] : ints) {
      itemStart(k) = static_cast<std::int32_t>(iw.size()) + 1;
      rowLength(k) = k == item::NODCOD || k == item::NODTBL ? 2 : (k == item::OBJTBL ? 20 : 1);
      iw.insert(iw.end(), v.begin(), v.end());
    }
    is = scratch;
    itemStart(scratchItem) = 1, rowLength(scratchItem) = 1;
    WORK = {};
    WORK.RWORK = rw.data(), WORK.nRWORK = static_cast<std::int64_t>(rw.size());
    WORK.IWORK = iw.data(), WORK.nIWORK = static_cast<std::int64_t>(iw.size());
    WORK.ISCR = is.data(), WORK.nISCR = static_cast<std::int64_t>(is.size());
  }
  ~ItemStore() { WORK = {}; }
};

// BCPRES walks every record of every object: edge slots count from the record's first
// list position plus its offset among the object's records, and die outlines (kind 1)
// are skipped.
TEST(Bcpres, EdgeSlotsOfLaterRecordsAndDieOutlinesSkipped) {
  ItemStore st;
  std::vector<std::int32_t> obj(40, 0);
  obj[0] = 1, obj[4] = 1, obj[5] = 4, obj[8] = 1, obj[9] = 2;  // object 1: records 1-2
  obj[20 + 8] = 3, obj[20 + 9] = 3;                            // object 2 (die): record 3
  std::vector<double> bndry(3 * 4, 0.0);
  const double rec[3][4] = {{3, 0, 3, 1}, {3, 0, 3, 4}, {1, 0, 2, 7}};  // kind, -, count, first
  for (int b = 0; b < 3; ++b)
    for (int w = 0; w < 4; ++w) bndry[static_cast<std::size_t>(4 * b + w)] = rec[b][w];
  std::vector<std::int32_t> segcod(8, 0);
  std::vector<double> segprs(8, 0.0);
  segcod[4] = 2, segprs[4] = -10.0;  // slot 5: edge 3-4 of record 2 (the top edge)
  segcod[3] = 2, segprs[3] = 999.0;  // slot 4: the list position of that edge
  segcod[6] = 2, segprs[6] = 1e6;    // slot 7: the die outline
  st.reals = {{item::TABDAT, {0.0}},
              {item::OBJREC, std::vector<double>(200, 0.0)},
              {item::BNDRY, bndry},
              {item::RZ, {0, 0, 1, 0, 1, 1, 0, 1}},
              {item::URZ, std::vector<double>(8, 0.0)},
              {item::NODBC2, std::vector<double>(8, 0.0)},
              {item::NODANG, std::vector<double>(4, 0.0)},
              {item::SEGPRS, segprs}};
  st.ints = {{item::TABDIR, {1, 0, 1, 0}},
             {item::OBJTBL, obj},
             {item::BNDNOD, {1, 2, 3, 3, 4, 1, 1, 2}},
             {item::NODCOD, std::vector<std::int32_t>(8, 0)},
             {item::NODTBL, std::vector<std::int32_t>(8, 0)},
             {item::SEGCOD, segcod},
             {item::BNDWNM, std::vector<std::int32_t>(8, 0)}};
  st.install({1, 2, 3, 4, 5, 6, 7, 8}, item::EQNNUM);
  RSCE = {};
  RSCE.NUMNP() = 4;
  RSCE.NUMOBJ() = 2;
  GETP = {};
  GETP.IGEOTP = 2;
  ADS2.TIMNOW = 0.0;
  std::vector<double> rhs(8, 0.0);
  StepArrays A;
  BCPRES(A, MatrixStore(), vec(rhs), 2);
  // Top edge (1, 1) -> (0, 1): normal (0, 1), value -10, half to each node.
  const std::vector<double> expected = {0, 0, 0, 0, 0, -5, 0, -5};
  for (std::size_t i = 0; i < rhs.size(); ++i) EXPECT_NEAR(rhs[i], expected[i], 1e-12) << i;
}

}  // namespace
}  // namespace kal
