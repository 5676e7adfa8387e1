// Design derivatives of the contact terms against central differences of the same quantity:
// each case computes a quantity at a design parameter theta (the model moved by theta times
// its design derivatives) and the analytic derivative at theta = 0 from the sensitivity pass.
#include "fem2d/contact/contact_sensitivity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/contact_blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/optimisation_blocks.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/common/step_arrays.h"
#include "fem2d/contact/contact_terms.h"
#include "fem2d/contact/friction_tangent.h"
#include "fem2d/contact/interface_coefficients.h"
#include "fem2d/contact/pair_builders.h"
#include "fem2d/contact/rigid_pair_terms.h"
#include "fem2d/contact/segment_run_sensitivity.h"
#include "fem2d/geometry/blocks.h"
#include "fem2d/thermal/interface_heat.h"
#include "lib2d/process.h"
#include "tests/fem2d/contact/contact_fixture.h"
#include "tests/support/item_run.h"
#include "tests/support/stop_capture.h"

namespace kal {
namespace {

using test::Arc;
using test::ContactFixture;
using test::Line;
using Values = std::vector<double>;

// What every rigid-die case shares: the die (a line whose ends move with the design
// parameter theta, or a fixed arc), the friction law and the derivatives the geometry does
// not give, the rotation of the die and the sticking of the first slave node.
struct DieCase {
  bool lineDie = true;
  Line line;
  double dAB[4] = {0, 0, 0, 0};  // derivatives of the line's ends
  Arc arc{0, 1, 1, 1, -M_PI};    // the upper half circle of radius 1 about (1, 1)
  FrictionLaw law;
  double sbar = 50.0;
  PairDesign D;
  bool rotates = false, sticking = false;
  std::int32_t IGEOTP = 2;
  // A meshed master in place of the die: its nodes (coordinates, derivatives), closed.
  std::vector<std::array<double, 4>> master;
  // The exact friction tangent in place of the design derivative (tangent true): theta moves
  // the slave nodes' velocities along dv, the regularising velocity by da0 and the flow
  // stress of the slave element along sbarRow (over the element's entries, as the element's
  // flow stress moves with its rate).
  bool tangent = false;
  double dv[2][2] = {{0.4, -0.3}, {-0.2, 0.5}};
  double da0 = 0.0;
  std::array<double, 8> sbarRow = {900.0, -450.0, 300.0, 700.0, 0.0, 0.0, 0.0, 0.0};
  explicit DieCase(Line l) : line(l) {
    law.P = 1e4, law.a0 = 1e-3, law.mu = 0.3, law.type = 2, law.residualMode = 1;
  }
};

void resetWords() {
  IFNM = {};
  GLMT = {};
  STEP = {};
  CNTW = {};
  RCWRDS = {};
  GEOOPT = {};
  OPTIM1 = {};
  GETP.IGEOTP = 2;
}

// A slave boundary of mesh nodes at x + theta dx against the die of a case at theta, with the
// arrays the pair elements read; `startPass` sets the words of a sensitivity pass at theta = 0.
struct DieBench {
  ContactFixture f;
  ContactData M;
  std::vector<int> nodes;
  int die = 0;
  std::vector<double> sens, rows, nodtan, nodfrc, urzRef = {0, 0, 0, 0.001, -0.02, 0.05};
  std::vector<std::int32_t> blocks = {1, 2, 0}, eqn, eqnRef = std::vector<std::int32_t>(6, 0),
                            edges;
  RigidPairInputs in;
  FrictionLaw L;

  // slaves: their coordinates and derivatives; list: the closed boundary list (indices into
  // the slaves, -1 for a fixed node at (1, -1)).
  DieBench(const DieCase& d, double theta, const std::vector<std::array<double, 4>>& slaves,
           const std::vector<int>& list) {
    resetWords();
    GETP.IGEOTP = d.IGEOTP;
    for (const auto& x : slaves) {
      nodes.push_back(f.node(x[0] + theta * x[2], x[1] + theta * x[3]));
      derivative.push_back(x);
    }
    const int fixed = f.node(1.0, -1.0);
    std::vector<int> bnd;
    for (int k : list) bnd.push_back(k < 0 ? fixed : nodes[std::size_t(k)]);
    f.meshBoundary(bnd);
    Line l = d.line;
    l.x1 += theta * d.dAB[0], l.y1 += theta * d.dAB[1];
    l.x2 += theta * d.dAB[2], l.y2 += theta * d.dAB[3];
    if (!d.master.empty()) {
      std::vector<int> m;
      for (const auto& x : d.master) m.push_back(f.node(x[0] + theta * x[2], x[1] + theta * x[3]));
      m.push_back(m.front());
      die = f.meshBoundary(m);
      for (const auto& x : d.master) derivative.push_back(x);
    } else {
      die = d.lineDie ? f.curve({l}) : f.curve({}, {d.arc});
    }
    f.object(kPlastic, 1, 1);
    f.object(d.master.empty() ? kRigid : kPlastic, die, die);
    if (d.sticking) f.code(nodes[0], 1) = f.code(nodes[0], 2) = -die;

    rows.assign(d.dAB, d.dAB + 4);
  }
  // The model views and the inputs of the pair elements (call after the codes and
  // velocities are set).
  void inputs(const DieCase& d, double theta) {
    M = f.data();
    const std::int64_t n = 2 * M.NUMNP;
    sens.assign(std::size_t(n), 0.0), nodtan.assign(std::size_t(n), 0.0);
    nodfrc.assign(std::size_t(n), 0.0), eqn.assign(std::size_t(n), 0);
    in.M = &M;
    in.URZref = View<double>(urzRef.data(), 1, 6);
    in.EQNNUM = View<std::int32_t>(eqn.data(), 1, n);
    in.EQNref = View<std::int32_t>(eqnRef.data(), 1, 6);
    in.NODTAN = View<double>(nodtan.data(), 1, n);
    in.NODFRC = View<double>(nodfrc.data(), 1, n);
    in.edges = &edges;
    in.sbar = d.sbar + theta * d.D.dsbar;
    in.rotates = d.rotates;
    in.centre[0] = 0.5, in.centre[1] = 3.0;
    in.IGEOTP = d.IGEOTP;
    L = d.law;
    L.mu += theta * d.D.dmu;
  }
  void startPass() {
    OPTIM1.IOPT(3) = 1, OPTIM1.IOPT(4) = 1, OPTIM1.ISENS = 1, OPTIM1.IDV = 1;
    GEOOPT.NDBLK = 1, GEOOPT.NROWSN = 1;
    GEOOPT.DBLKTB = View<std::int32_t>(blocks.data(), 3, 3);
    for (std::size_t k = 0; k < derivative.size(); ++k) {
      // The slaves, then (behind the fixed node) the master's nodes.
      const int node = k < nodes.size() ? nodes[k] : int(k) + 2;
      const std::size_t i = 2 * std::size_t(node - 1);
      sens[i] = derivative[k][2], sens[i + 1] = derivative[k][3];
    }
    M.SENNOD = View<double>(sens.data(), 2, std::int64_t(sens.size()));
    M.SENENT = View<double>(rows.data(), 4, 4);
  }
  std::vector<std::array<double, 4>> derivative;
};

// The slaves of the pair builder's cases: three nodes a, b, c of a closed list, b (and c in a
// segment case) contacting the die.
struct BuilderCase : DieCase {
  std::vector<std::array<double, 4>> slaves = {
      {0.5, 0.2, 0.1, 0.3}, {1.5, 1.1, -0.4, 0.7}, {2.5, 0.3, 0.2, -0.1}};
  int contacting[3] = {0, 1, 0};
  BuilderCase() : DieCase({0, 1, 4, 1}) { arc = {1, 2, 2, 2, -M_PI}; }
};

// The slave nodes after the rigid pair builder moved them; with `pass` the sensitivity pass
// runs at theta = 0 and the nodal sensitivities after it are returned instead.
Values rigidPairs(const BuilderCase& d, double theta, bool pass) {
  DieBench b(d, theta, d.slaves, {0, 1, 2, 0});
  for (int k = 0; k < 3; ++k)
    if (d.contacting[k]) b.f.code(b.nodes[std::size_t(k)], 2) = -b.die;
  b.inputs(d, theta);
  if (pass) b.startPass();
  std::vector<std::int32_t> pairs(7 * 8, 0);
  std::int32_t nifrec = 0;
  RIGPAR(b.M, b.f.tables(), PairTable{View<std::int32_t>(pairs.data(), 7, 56)}, nifrec, 1, b.die,
         1);
  if (pass) return b.sens;
  return Values(b.f.rz.begin(), b.f.rz.end());
}

// The slaves' velocity move of a tangent case at theta (count slave nodes from entry 0 of
// the element): velocities, flow stress and regularising velocity.
void moveAlongTangent(const DieCase& d, double theta, DieBench& b, int count) {
  if (!d.tangent) return;
  double de = 0.0;
  for (int k = 0; k < count; ++k) {
    const int n = b.nodes[std::size_t(k)];
    b.f.vx(n) += theta * d.dv[k][0], b.f.vy(n) += theta * d.dv[k][1];
    de +=
        d.sbarRow[std::size_t(2 * k)] * d.dv[k][0] + d.sbarRow[std::size_t(2 * k + 1)] * d.dv[k][1];
  }
  b.in.sbar += theta * de;
  b.L.a0 += theta * d.da0;
}

// The derivative of the pair's residual along the move of a tangent case: -K e from the
// Newton matrix of the element, f (g . e) from the shear stress moving with the velocities
// and the derivative in the regularising velocity times da0.
Values tangentDerivative(const DieCase& d, const PairTable& P, DieBench& b, PairElement& E,
                         int count) {
  std::array<double, PairElement::kMax> f{}, g{}, dra0{}, sbarRow{}, e{};
  for (int i = 0; i < 2 * count; ++i) sbarRow[std::size_t(i)] = d.sbarRow[std::size_t(i)];
  for (int k = 0; k < count; ++k)
    e[std::size_t(2 * k)] = d.dv[k][0], e[std::size_t(2 * k + 1)] = d.dv[k][1];
  frictionShearTerms(P, 1, b.in, b.L, sbarRow.data(), E, f.data(), g.data(), dra0.data());
  double ge = 0.0;
  for (int j = 0; j < E.N; ++j) ge += g[std::size_t(j)] * e[std::size_t(j)];
  Values r(std::size_t(E.N), 0.0);
  for (int i = 0; i < E.N; ++i) {
    double Ke = 0.0;
    for (int j = 0; j < E.N; ++j) Ke += E.K[std::size_t(i + E.N * j)] * e[std::size_t(j)];
    r[std::size_t(i)] = -Ke + f[std::size_t(i)] * ge + dra0[std::size_t(i)] * d.da0;
  }
  return r;
}

// A slave node s (neighbours a and b on its boundary) on the die.
struct NodeDesign : DieCase {
  std::vector<std::array<double, 4>> slaves = {
      {1.0, 1.02, 0.3, 0.4}, {0.0, 1.3, 0.2, -0.1}, {2.1, 0.9, -0.5, 0.2}};  // s, a, b
  std::int32_t type = 4;
  NodeDesign() : DieCase({-1, 0.8, 4, 1.3}) {}
};

// The residual of the pair's element at theta, or its pseudo-load from the pass at 0: on the
// die (types 4, -4) or, with a meshed master, on its first segment (types 1, -1).
Values nodePair(const NodeDesign& d, double theta, bool pass) {
  const double at = d.tangent ? 0.0 : theta;  // the design parameter
  DieBench b(d, at, d.slaves, {1, 0, 2, -1, 1});
  const bool meshed = !d.master.empty();
  const int s = b.nodes[0];
  b.f.vx(s) = 0.003, b.f.vy(s) = -0.01;
  if (meshed) b.f.vx(s + 4) = 0.002, b.f.vy(s + 4) = 0.004, b.f.vx(s + 5) = -0.001;
  b.inputs(d, at);
  moveAlongTangent(d, pass ? 0.0 : theta, b, 1);
  b.nodfrc[std::size_t(2 * s - 2)] = 0.5, b.nodfrc[std::size_t(2 * s - 1)] = -8.0;
  // A meshed pair reads the tangent the last traction call left.
  if (meshed) b.nodtan[std::size_t(2 * s - 2)] = 0.6, b.nodtan[std::size_t(2 * s - 1)] = 0.8;
  std::vector<std::int32_t> pairs = {d.type, 1, b.die, 2, 1, meshed ? 2 : 0, 0};
  PairElement E;
  const PairTable P{View<std::int32_t>(pairs.data(), 1, 7)};
  EXPECT_TRUE(meshed ? FRCTP1(P, 1, b.in, b.L, E) : FRCTP4(P, 1, b.in, b.L, E));
  if (pass && d.tangent) return tangentDerivative(d, P, b, E, 1);
  if (pass) {
    b.startPass();
    if (meshed)
      meshedNodePseudoLoad(P, 1, b.in, b.L, d.D, E);
    else
      nodePairPseudoLoad(P, 1, b.in, b.L, d.D, E);
  }
  return Values(E.r.begin(), E.r.begin() + (meshed ? 6 : 5));
}

// A slave segment s1 -> s2 on the die.
struct SegmentDesign : DieCase {
  std::vector<std::array<double, 4>> slaves = {{2.0, 1.25, 0.3, 0.4}, {0.5, 0.97, -0.5, 0.2}};
  double v[2][2] = {{0.01, -0.003}, {0.006, -0.002}};
  std::int32_t type = 0;  // 0: 5 on the die, 2 on a meshed master
  SegmentDesign() : DieCase({3, 1.3, -1, 0.8}) {}
};

// The residual of the pair's element at theta, or its pseudo-load from the pass at 0: on the
// die (type 5) or, with a meshed master, on its first segment (type 2) or on the run of its
// nodes but the last (type 3).
Values segmentPair(const SegmentDesign& d, double theta, bool pass) {
  const double at = d.tangent ? 0.0 : theta;  // the design parameter
  DieBench b(d, at, d.slaves, {-1, 1, 0, -1});
  const bool meshed = !d.master.empty();
  const std::int32_t type = d.type != 0 ? d.type : meshed ? 2 : 5;
  const int s1 = b.nodes[0], s2 = b.nodes[1];
  b.f.vx(s1) = d.v[0][0], b.f.vy(s1) = d.v[0][1], b.f.vx(s2) = d.v[1][0], b.f.vy(s2) = d.v[1][1];
  if (meshed) b.f.vx(4) = 0.002, b.f.vy(4) = 0.004, b.f.vx(5) = -0.001;  // the master's ends
  const int runEnd = meshed ? int(d.master.size()) - 1 : 1;
  for (int k = 3; k <= runEnd; ++k)  // inner master nodes of a run
    b.f.vx(3 + k) = 0.0015 * (k - 3) - 0.0005, b.f.vy(3 + k) = 0.003 - 0.004 * (k - 3);
  b.inputs(d, at);
  moveAlongTangent(d, pass ? 0.0 : theta, b, 2);
  b.edges = {s1};
  b.nodfrc[0] = 0.5, b.nodfrc[1] = -8.0, b.nodfrc[2] = -1.5, b.nodfrc[3] = -6.0;
  // A meshed pair reads the tangents the last traction call left.
  if (meshed) b.nodtan[0] = b.nodtan[2] = -0.8, b.nodtan[1] = b.nodtan[3] = -0.6;
  std::vector<std::int32_t> pairs = {type, 1, b.die, 3, 2, 1, runEnd};
  PairElement E;
  const PairTable P{View<std::int32_t>(pairs.data(), 1, 7)};
  EXPECT_TRUE(meshed ? FRCTP2(P, 1, b.in, b.L, E) : FRCTP5(P, 1, b.in, b.L, E));
  if (pass && d.tangent) return tangentDerivative(d, P, b, E, 2);
  if (pass) {
    b.startPass();
    if (type == 3)
      runSegmentPseudoLoad(P, 1, b.in, b.L, d.D, E);
    else if (meshed)
      meshedSegmentPseudoLoad(P, 1, b.in, b.L, d.D, E);
    else
      segmentPairPseudoLoad(P, 1, b.in, b.L, d.D, E);
  }
  return Values(E.r.begin(), E.r.begin() + (meshed ? 2 * (runEnd + 2) : 7));
}

// A slave node tied to a master corner node (type -2): the residual of the tie at theta, or
// its pseudo-load from the pass at 0.
Values tiePair(double theta, bool pass) {
  NodeDesign d;
  d.master = {{-1.0, 0.8, 0.2, 0.3}, {3.0, 1.3, -0.1, 0.4}, {1.0, 3.0, 0.0, 0.0}};
  DieBench b(d, theta, d.slaves, {1, 0, 2, -1, 1});
  const int s = b.nodes[0];
  b.f.vx(s) = 0.003, b.f.vy(s) = -0.01, b.f.vx(s + 5) = -0.001, b.f.vy(s + 5) = 0.002;
  b.inputs(d, theta);
  std::vector<std::int32_t> pairs = {cnp::corner, 1, b.die, 2, 2, 0, 0};
  PairElement E;
  const PairTable P{View<std::int32_t>(pairs.data(), 1, 7)};
  EXPECT_TRUE(TIEPEN(P, 1, b.in, b.L, E));
  if (pass) {
    b.startPass();
    tiePseudoLoad(E);
  }
  return Values(E.r.begin(), E.r.begin() + 4);
}

// Heat across the interface of a strip (bottom nodes 1-3, top nodes 4-6) on a rigid die of
// temperature 200: a slave segment (positions 1-2, type 5) and a slave node (position 3, type
// 4); node 2 has no equation (its temperature is held). The quantity is the heat inflow of
// the equations, F - K T, at start temperatures T0 + theta dT; the pass gives its derivative.
struct StripOnDie {
  static constexpr int N = 6;
  std::vector<double> rz = {0, 0, 0.01, 0, 0.025, 0, 0, 0.002, 0.01, 0.002, 0.025, 0.002};
  std::vector<double> tn = {900, 850, 700, 910, 860, 720}, dT = {3, -2, 5, 1, 0.5, -4};
  std::vector<std::int32_t> bndnod = {1, 2, 3, 6, 5, 4, 1}, bndseg = {2, 2, 0, 0, 0, 0, 0};
  std::vector<double> bndry = std::vector<double>(20, 0.0), objrec = std::vector<double>(172, 0.0);
  std::vector<double> ifpair = std::vector<double>(160, 0.0), tabdat = {0.0};
  std::vector<std::int32_t> objtbl = std::vector<std::int32_t>(40, 0), tabdir = {1, 0};
  std::vector<std::int32_t> cnpair = {5, 1, 2, 1, 2, 0, 0, 4, 1, 2, 3, 1, 0, 0};
  std::vector<std::int32_t> eqn = {1, 0, 2, 3, 4, 5}, diag, flags = std::vector<std::int32_t>(N, 0);
  std::vector<std::int32_t> nodctn = std::vector<std::int32_t>(N, 0);
  std::vector<double> A = std::vector<double>(15, 0.0), F = std::vector<double>(5, 0.0);
  InterfaceHeatArgs a;
  explicit StripOnDie(double theta) {
    resetWords();
    for (int i = 0; i < N; ++i) tn[std::size_t(i)] += theta * dT[std::size_t(i)];
    bndry[2] = 7, bndry[3] = 1;
    objtbl[8] = 1, objtbl[9] = 1, objtbl[28] = 2, objtbl[29] = 2;
    objrec[86] = 200.0;
    ifpair[80] = 1.0, ifpair[86] = 5000.0;  // record (1, 2): flag and coefficient
    for (int i = 1; i <= 6; ++i) diag.push_back(i * (i - 1) / 2 + 1);
    a.A = MatrixStore::profile(View<double>(A.data(), 1, 15), View<std::int32_t>(diag.data(), 1, 6),
                               5);
    a.F = View<double>(F.data(), 1, 5);
    a.RZ = View<double>(rz.data(), 2, 12);
    a.TN = View<double>(tn.data(), 1, N);
    a.IFNFLG = View<std::int32_t>(flags.data(), 1, N);
    a.EQN = View<std::int32_t>(eqn.data(), 1, N);
    a.CNPAIR = View<std::int32_t>(cnpair.data(), 7, 14);
    a.NIFREC = 2;
    a.BNDRY = View<double>(bndry.data(), 10, 20);
    a.BNDNOD = View<std::int32_t>(bndnod.data(), 1, 7);
    a.BNDSEG = View<std::int32_t>(bndseg.data(), 1, 7);
    a.NODCTN = View<std::int32_t>(nodctn.data(), 1, N);
    a.IFPAIR = View<double>(ifpair.data(), 1, 160);
    a.pairWords = 40;
    a.OBJREC = View<double>(objrec.data(), 86, 172);
    a.OBJTBL = View<std::int32_t>(objtbl.data(), 20, 40);
    a.TABDAT = View<double>(tabdat.data(), 1, 1);
    a.TABDIR = View<std::int32_t>(tabdir.data(), 1, 2);
    a.NUMBDY = 2, a.NUMNP = N, a.NUMOBJ = 2, a.IGEOTP = 1;
  }
  // The pseudo-load of the pass into F (cleared first).
  Values pass() {
    OPTIM1.IOPT(3) = 1, OPTIM1.IOPT(4) = 1, OPTIM1.ISENS = 1, OPTIM1.IDV = 1;
    a.SENSDT = View<double>(dT.data(), 1, N);
    std::fill(F.begin(), F.end(), 0.0);
    IFCHTC(a);
    a.SENSDT = View<double>();
    return F;
  }
  double K(int i, int j) const {
    if (i < j) std::swap(i, j);
    return A[std::size_t(diag[std::size_t(i - 1)] + i - j - 1)];
  }
  // The heat inflow F - K T of the equations after an assembly.
  Values inflow() const {
    Values q(5);
    for (int n = 1; n <= N; ++n) {
      const int i = eqn[std::size_t(n - 1)];
      if (i == 0) continue;
      double f = F[std::size_t(i - 1)];
      for (int m = 1; m <= N; ++m)
        if (eqn[std::size_t(m - 1)] > 0)
          f -= K(i, eqn[std::size_t(m - 1)]) * tn[std::size_t(m - 1)];
      q[std::size_t(i - 1)] = f;
    }
    return q;
  }
};

Values interfaceHeat(double theta, bool pass) {
  StripOnDie s(theta);
  if (pass) return s.pass();
  IFCHTC(s.a);
  return s.inflow();
}

// The same with the pair's constant coefficient as design variable (kind 22, row 1 of the
// interface design table naming boundaries 2 and 1): coefficient and temperatures move by
// 1e4 t each (the quantity is linear in both; the wide step keeps the difference clear of
// rounding).
void designInterfaceCoefficient(std::int32_t b1, std::int32_t b2) {
  OPTIM1.IOPT(2) = 22;
  OPTIM1.DVIFC1.reset(6, 1);
  OPTIM1.DVIFC1(1, 1) = 1, OPTIM1.DVIFC1(2, 1) = 2;
  OPTIM1.DVIFC1(3, 1) = b1, OPTIM1.DVIFC1(4, 1) = b2;
}
Values interfaceHeatCoefficient(double t, bool pass) {
  constexpr double kStretch = 1e4;
  StripOnDie s(kStretch * t);
  s.ifpair[86] += kStretch * t;
  if (pass) {
    designInterfaceCoefficient(2, 1);
    return s.pass();
  }
  IFCHTC(s.a);
  Values q = s.inflow();
  for (double& v : q) v /= kStretch;
  return q;
}

struct Case {
  std::string name;
  std::function<Values(double)> value;  // the quantity at theta
  std::function<Values()> derivative;   // its design derivative at theta = 0
};

BuilderCase movingLine() {
  BuilderCase d;
  d.line = {0, 0.9, 4, 1.3};
  d.dAB[0] = 0.3, d.dAB[1] = -0.2, d.dAB[2] = 0.1, d.dAB[3] = 0.5;
  return d;
}
BuilderCase segmentOnMovingLine() {
  BuilderCase d = movingLine();
  d.contacting[2] = 1;
  d.slaves[2][1] = 1.2;
  return d;
}
BuilderCase arcCase() {
  // Node b on the upper half circle of radius 1 about (2, 2), as the builder leaves it.
  BuilderCase d;
  d.lineDie = false;
  const double a = 2.0;
  d.slaves[1][0] = 2.0 + std::cos(a), d.slaves[1][1] = 2.0 + std::sin(a);
  return d;
}

Case rigidCase(const std::string& name, const BuilderCase& d) {
  return {name, [d](double t) { return rigidPairs(d, t, false); },
          [d] { return rigidPairs(d, 0.0, true); }};
}

Case nodeCase(const std::string& name, const NodeDesign& d) {
  return {name, [d](double t) { return nodePair(d, t, false); },
          [d] { return nodePair(d, 0.0, true); }};
}

NodeDesign fixedLine() {
  NodeDesign d;
  d.D.dmu = 0.2;
  return d;
}
NodeDesign designedLineRotatingSticking() {
  NodeDesign d;
  d.dAB[0] = 0.3, d.dAB[1] = -0.2, d.dAB[2] = 0.1, d.dAB[3] = 0.5;
  d.rotates = true;
  d.sticking = true;
  d.D.dmu = 0.7;
  return d;
}
NodeDesign cappedFriction() {
  NodeDesign d;
  d.law.mu = 40.0;  // mu p far above sbar / sqrt(3)
  d.D.dsbar = 3.0;
  d.D.dmu = 1.0;
  return d;
}
NodeDesign cappedByFactor() {
  NodeDesign d = cappedFriction();
  d.law.type = 4, d.law.capE = 0.5;
  return d;
}
NodeDesign arcPenaltyPressure() {
  NodeDesign d;
  d.lineDie = false;
  const double a = 1.2;
  d.slaves[0] = {1.0 + std::cos(a), 1.0 + std::sin(a), -std::sin(a) * 0.4,
                 std::cos(a) * 0.4};  // s moves along the arc
  d.law.pressureSwitch = 1;
  d.law.mu = 0.01;  // mu P |v_n| below the cap
  d.D.dmu = 0.5;
  d.rotates = true;
  return d;
}
NodeDesign derivedNode() {
  NodeDesign d = designedLineRotatingSticking();
  d.type = -4;
  return d;
}
NodeDesign axisymmetricWeight() {
  NodeDesign d;
  d.dAB[1] = 0.4;
  return d;
}

NodeDesign meshedNode() {
  NodeDesign d;
  d.type = 1;
  d.master = {{-1.0, 0.8, 0.2, 0.3}, {3.0, 1.3, -0.1, 0.4}, {1.0, 3.0, 0.0, 0.0}};
  return d;
}
NodeDesign meshedPressureLaw() {
  NodeDesign d = meshedNode();
  d.D.dmu = 0.2;
  return d;
}
NodeDesign meshedCappedSticking() {
  NodeDesign d = meshedNode();
  d.law.mu = 40.0;
  d.D.dsbar = 3.0;
  d.sticking = true;
  return d;
}
NodeDesign meshedRunEnd() {
  NodeDesign d = meshedNode();
  d.type = -1;
  return d;
}

Case segmentCase(const std::string& name, const SegmentDesign& d) {
  return {name, [d](double t) { return segmentPair(d, t, false); },
          [d] { return segmentPair(d, 0.0, true); }};
}

SegmentDesign segmentOnDesignedLine() {
  SegmentDesign d;
  d.dAB[0] = 0.3, d.dAB[1] = -0.2, d.dAB[2] = 0.1, d.dAB[3] = 0.5;
  d.rotates = true;
  d.D.dmu = 0.2;
  return d;
}
SegmentDesign segmentShearFactor(std::int32_t type) {
  SegmentDesign d = segmentOnDesignedLine();
  d.law.type = type;
  d.D.dsbar = 3.0;
  return d;
}
SegmentDesign segmentCapped() {
  SegmentDesign d;
  d.law.mu = 40.0;
  d.D.dsbar = 3.0;
  d.D.dmu = 1.0;
  return d;
}
SegmentDesign segmentOnArc() {
  SegmentDesign d;
  d.lineDie = false;
  const double a[2] = {0.6, 2.2}, ds[2] = {0.3, -0.5};
  for (int k = 0; k < 2; ++k) {
    d.slaves[std::size_t(k)] = {1.0 + std::cos(a[k]), 1.0 + std::sin(a[k]), -std::sin(a[k]) * ds[k],
                                std::cos(a[k]) * ds[k]};
  }
  d.law.pressureSwitch = 1;
  d.law.mu = 0.01;  // mu P |v_n| below the cap
  d.D.dmu = 0.5;
  d.rotates = true;
  d.sticking = true;
  return d;
}
SegmentDesign meshedSegment(std::int32_t law) {
  SegmentDesign d;
  d.master = {{3.0, 1.3, -0.1, 0.4}, {-1.0, 0.8, 0.2, 0.3}, {1.0, -2.0, 0.0, 0.0}};
  d.law.type = law;
  d.D.dmu = 0.2;
  d.D.dsbar = 3.0;
  return d;
}
SegmentDesign meshedSegmentSticking() {
  SegmentDesign d = meshedSegment(2);
  d.sticking = true;
  d.IGEOTP = 1;
  return d;
}
SegmentDesign segmentReversing() {
  SegmentDesign d = segmentOnDesignedLine();
  d.v[1][0] = -0.02;  // the two ends slide apart: five Simpson points
  return d;
}
SegmentDesign segmentAxisymmetric() {
  SegmentDesign d = segmentOnDesignedLine();
  d.IGEOTP = 1;
  return d;
}

// A slave segment on a run of two (three) meshed master segments: the inner master node(s)
// project into the slave segment; with three segments the third breakpoint's normal carries
// a tenth of the penalty.
SegmentDesign runOfSegments(int segments, std::int32_t law) {
  SegmentDesign d = meshedSegment(law);
  d.type = 3;
  if (segments == 2)
    d.master = {{3.0, 1.3, -0.1, 0.4},
                {1.2, 1.05, 0.25, -0.3},
                {-1.0, 0.8, 0.2, 0.3},
                {1.0, -2.0, 0.0, 0.0}};
  else
    d.master = {{3.0, 1.3, -0.1, 0.4},
                {1.6, 1.12, 0.25, -0.3},
                {0.9, 1.0, -0.2, 0.1},
                {-1.0, 0.8, 0.2, 0.3},
                {1.0, -2.0, 0.0, 0.0}};
  return d;
}
SegmentDesign runStickingAxisymmetric() {
  SegmentDesign d = runOfSegments(3, 2);
  d.sticking = true;
  d.IGEOTP = 1;
  return d;
}
SegmentDesign runCappedPenaltyPressure() {
  SegmentDesign d = runOfSegments(2, 4);
  d.law.capE = 0.5;
  d.law.pressureSwitch = 1;
  d.law.mu = 40.0;  // mu P |v_n| above the cap
  d.D.dmu = 1.0;
  return d;
}
SegmentDesign runPenaltyPressure() {
  SegmentDesign d = runOfSegments(3, 2);
  d.law.pressureSwitch = 1;
  d.law.mu = 0.01;  // mu P |v_n| below the cap
  d.D.dmu = 0.5;
  return d;
}
// The friction value as the design variable at no friction: the terms the law adds with it.
NodeDesign frictionlessNode() {
  NodeDesign d;
  d.law.mu = 0.0;
  d.D.dmu = 1.0;
  return d;
}
SegmentDesign frictionlessSegment(std::int32_t law, int segments) {
  SegmentDesign d = segments == 0 ? segmentOnDesignedLine() : runOfSegments(segments, law);
  d.law.type = law;
  d.law.mu = 0.0;
  d.D = PairDesign{};
  d.D.dmu = 1.0;
  return d;
}
// The tangent cases: the design case with the move of the velocities, of the flow stress and
// of the regularising velocity in place of the design.
template <class D>
D tangentOf(D d, double da0 = 0.0) {
  d.tangent = true;
  d.da0 = da0;
  return d;
}
SegmentDesign segmentSliding() {
  SegmentDesign d = segmentShearFactor(1);
  d.v[0][0] = 0.0004, d.v[1][0] = 0.0002;  // sliding near a0: the arctangent bends
  return d;
}

TEST(ContactSensitivity, AnalyticDerivativesMatchCentralDifferences) {
  const std::vector<Case> cases = {
      rigidCase("foot point on a fixed line", BuilderCase()),
      rigidCase("foot point on a moving line", movingLine()),
      rigidCase("segment on a moving line", segmentOnMovingLine()),
      rigidCase("foot point on an arc", arcCase()),
      nodeCase("node on a fixed line, pressure law", fixedLine()),
      nodeCase("node on a designed line of a rotating die, sticking",
               designedLineRotatingSticking()),
      nodeCase("node with friction capped by the flow stress", cappedFriction()),
      nodeCase("node with friction capped by a factor", cappedByFactor()),
      nodeCase("node on an arc, penalty-pressure law", arcPenaltyPressure()),
      nodeCase("derived node record: normal penalty", derivedNode()),
      nodeCase("node on a tilting line", axisymmetricWeight()),
      nodeCase("node on a meshed segment, pressure law", meshedPressureLaw()),
      nodeCase("node on a meshed segment, capped, sticking", meshedCappedSticking()),
      nodeCase("run end on a meshed segment: normal penalty", meshedRunEnd()),
      segmentCase("segment on a designed line of a rotating die", segmentOnDesignedLine()),
      segmentCase("segment, shear-factor law", segmentShearFactor(1)),
      segmentCase("segment, constant shear stress", segmentShearFactor(3)),
      segmentCase("segment with friction capped by the flow stress", segmentCapped()),
      segmentCase("segment on an arc, penalty-pressure law, sticking", segmentOnArc()),
      segmentCase("segment whose sliding reverses", segmentReversing()),
      segmentCase("axisymmetric segment", segmentAxisymmetric()),
      segmentCase("segment on a meshed segment, pressure law", meshedSegment(2)),
      segmentCase("segment on a meshed segment, shear-factor law", meshedSegment(1)),
      segmentCase("axisymmetric segment on a meshed segment, sticking", meshedSegmentSticking()),
      segmentCase("segment on a run of two master segments, pressure law", runOfSegments(2, 2)),
      segmentCase("segment on a run of two master segments, shear-factor law", runOfSegments(2, 1)),
      segmentCase("segment on a run of three master segments, constant shear stress",
                  runOfSegments(3, 3)),
      segmentCase("axisymmetric segment on a run of three master segments, sticking",
                  runStickingAxisymmetric()),
      segmentCase("segment on a run, penalty-pressure law capped by a factor",
                  runCappedPenaltyPressure()),
      {"slave node tied to a master corner", [](double t) { return tiePair(t, false); },
       [] { return tiePair(0.0, true); }},
      nodeCase("friction value at no friction: node, pressure law", frictionlessNode()),
      segmentCase("friction value at no friction: segment on a die, shear-factor law",
                  frictionlessSegment(1, 0)),
      segmentCase("friction value at no friction: segment on a die, pressure law",
                  frictionlessSegment(2, 0)),
      segmentCase("friction value at no friction: segment on a run, shear-factor law",
                  frictionlessSegment(1, 3)),
      segmentCase("friction value at no friction: segment on a run, pressure law",
                  frictionlessSegment(2, 2)),
      nodeCase("tangent: node, pressure of fixed nodal forces", tangentOf(fixedLine(), 2e-4)),
      nodeCase("tangent: node capped by the flow stress", tangentOf(cappedFriction())),
      nodeCase("tangent: node capped by a factor", tangentOf(cappedByFactor(), 1e-4)),
      nodeCase("tangent: node on an arc, penalty-pressure law", tangentOf(arcPenaltyPressure())),
      nodeCase("tangent: node on a meshed segment, capped, sticking",
               tangentOf(meshedCappedSticking())),
      segmentCase("tangent: segment, shear-factor law", tangentOf(segmentShearFactor(1), 3e-4)),
      segmentCase("tangent: segment sliding near a0", tangentOf(segmentSliding(), 1e-4)),
      segmentCase("tangent: segment, constant shear stress", tangentOf(segmentShearFactor(3))),
      segmentCase("tangent: segment capped by the flow stress", tangentOf(segmentCapped())),
      segmentCase("tangent: segment on an arc, penalty-pressure law", tangentOf(segmentOnArc())),
      segmentCase("tangent: axisymmetric segment on a meshed segment",
                  tangentOf(meshedSegmentSticking(), 2e-4)),
      segmentCase("tangent: segment on a meshed segment, shear-factor law",
                  tangentOf(meshedSegment(1))),
      segmentCase("tangent: segment on a run of two master segments, shear-factor law",
                  tangentOf(runOfSegments(2, 1), 2e-4)),
      segmentCase("tangent: segment on a run of three master segments, constant shear stress",
                  tangentOf(runOfSegments(3, 3), 1e-4)),
      segmentCase("tangent: segment on a run, penalty-pressure law below the cap",
                  tangentOf(runPenaltyPressure())),
      segmentCase("tangent: segment on a run, penalty-pressure law capped by a factor",
                  tangentOf(runCappedPenaltyPressure(), 1e-4)),
      segmentCase("tangent: axisymmetric segment on a run of three master segments, sticking",
                  tangentOf(runStickingAxisymmetric(), 2e-4)),
      {"interface heat of a segment and a node on a die",
       [](double t) { return interfaceHeat(t, false); }, [] { return interfaceHeat(0.0, true); }},
      {"interface heat, its coefficient as design variable",
       [](double t) { return interfaceHeatCoefficient(t, false); },
       [] { return interfaceHeatCoefficient(0.0, true); }},
  };
  const double h = 1e-6;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Values p = c.value(h), m = c.value(-h), d = c.derivative();
    ASSERT_EQ(p.size(), d.size());
    // A derivative that vanishes (a tie) is measured against the quantity itself.
    double scale = 0.0;
    for (double v : d) scale = std::max(scale, std::fabs(v));
    if (scale == 0.0)
      for (double v : p) scale = std::max(scale, std::fabs(v));
    ASSERT_GT(scale, 0.0);
    for (std::size_t i = 0; i < d.size(); ++i)
      EXPECT_NEAR(d[i], (p[i] - m[i]) / (2 * h), 1e-6 * scale) << "entry " << i;
  }
  resetWords();
}

// The pass leaves the matrix and the node flags of the assembly as they were. With the
// interface coefficient as design variable a pair its row does not name keeps the plain
// pass; a named coefficient of a table or a user routine, whose derivatives the design data
// do not give, stops.
TEST(ContactSensitivity, InterfaceHeatPassKeepsTheAssembly) {
  StripOnDie s(0.0);
  IFCHTC(s.a);
  const std::vector<double> A = s.A;
  const std::vector<std::int32_t> flags = s.flags;
  const Values plain = s.pass();
  EXPECT_NE(plain, Values(5, 0.0));
  EXPECT_EQ(s.A, A);
  EXPECT_EQ(s.flags, flags);
  EXPECT_EQ(flags[0], -2);  // the slave nodes marked by the assembly
  designInterfaceCoefficient(1, 3);
  EXPECT_EQ(s.pass(), plain);
  struct Stop {
    const char* name;
    int word;
    double value;
    const char* text;
  };
  const Stop stops[] = {
      {"tabled coefficient", 8, 1.0, "The design sensitivity of tabled interface heat-transfer"},
      {"user routine", 9, -2.0, "interface coefficients of user routines and windows"},
  };
  for (const Stop& c : stops) {
    SCOPED_TRACE(c.name);
    StripOnDie t(0.0);
    t.ifpair[std::size_t(80 + c.word - 1)] = c.value;
    t.tabdat = {0.0, 4000.0, 1.0e6, 6000.0};  // table 1 over the pressure
    t.tabdir = {1, 1, 5};
    t.a.TABDAT = View<double>(t.tabdat.data(), 1, 4);
    t.a.TABDIR = View<std::int32_t>(t.tabdir.data(), 1, 3);
    designInterfaceCoefficient(1, 2);
    test::StopCapture stop(5);
    EXPECT_THROW(t.pass(), ProcessEnd);
    EXPECT_NE(stop.listing.find(c.text), std::string::npos) << stop.listing;
  }
  resetWords();
}

// Three slave nodes of a block's top on a rigid die line through the friction assembly: a
// segment pair (nodes 1, 2) and a node pair (node 3), node 4 held. The pass of IFCSTF
// assembles, with the matrix of the ordinary call bit for bit and the contact results left
// as they were, the central difference of the ordinary right-hand side as the nodes move
// along their design derivatives (velocities and nodal forces held).
struct DieAssembly {
  static constexpr int kNW = 40, kNeq = 6;
  test::ItemRun run;
  std::vector<double> bndry = std::vector<double>(2 * 70, 0.0);
  std::vector<std::int32_t> pairs = {5, 1, 2, 4, 3, 1, 1, 4, 1, 2, 2, 1, 0, 0};
  std::vector<double> sens = {0.3, 0.4, -0.5, 0.2, 0.1, -0.3, 0.0, 0.0};
  std::vector<double> coefficients = std::vector<double>(19 * 3, 0.0);
  std::vector<double> rscr = std::vector<double>(12, 0.0);
  std::vector<std::int32_t> iscr = std::vector<std::int32_t>(25, 0);
  StepArrays A;
  std::vector<double> K = std::vector<double>(22, 0.0), R = std::vector<double>(kNeq, 0.0);

  DieAssembly()
      : run({{item::RZ, {8, 2}},
             {item::URZ, {14, 2}},
             {item::NODFRC, {14, 2}},
             {item::NODTRC, {8, 2}},
             {item::EFSTRS, {3, 1}},
             {item::EPSRAT, {3, 1}},
             {item::TABDAT, {1, 1}},
             {item::CRVENT, {6, 6}},
             {item::IFPAIR, {4 * kNW, kNW}},
             {item::NODBCV, {14, 2}}},
            {{item::BNDELM, {5, 1}},
             {item::TABDIR, {2, 2}},
             {item::BNDNOD, {5, 1}},
             {item::OBJTBL, {40, 20}},
             {item::NODCOD, {8, 2}},
             {item::ELMCON, {12, 4}}}) {
    resetWords();
    // The scratch items: the tangents (8 values) and weights (4) of the nodes; their
    // contact-segment counters, the equation numbers and the diagonal addresses.
    itemStart(item::NODTAN) = 1, rowLength(item::NODTAN) = 2;
    itemStart(item::NODCTW) = 9, rowLength(item::NODCTW) = 1;
    WORK.RSCR = rscr.data(), WORK.nRSCR = std::int64_t(rscr.size());
    itemStart(item::NODCTN) = 1, rowLength(item::NODCTN) = 1;
    itemStart(item::EQNNUM) = 5, rowLength(item::EQNNUM) = 2;
    itemStart(item::SKYDIA) = 19, rowLength(item::SKYDIA) = 1;
    WORK.ISCR = iscr.data(), WORK.nISCR = std::int64_t(iscr.size());
    RSCE.NUMNP() = 4, RSCE.NUMBDY() = 2, RSCE.NUMOBJ() = 2, RSCE.NUMEL() = 3;
    SOLCTL.PENVAL() = 1e4;
    const double xy[4][2] = {{0.2, 1.0}, {1.0, 1.05}, {1.8, 0.98}, {1.0, 0.0}};
    const double v[3][2] = {{0.01, -0.003}, {0.006, -0.002}, {-0.004, 0.001}};
    const double f[3][2] = {{0.5, -8.0}, {-1.5, -6.0}, {0.2, -5.0}};
    for (int n = 1; n <= 4; ++n) {
      run.rr(item::RZ, 1, n) = xy[n - 1][0], run.rr(item::RZ, 2, n) = xy[n - 1][1];
      run.i(item::ELMCON, n) = n;
    }
    for (int n = 1; n <= 3; ++n)
      for (int k = 1; k <= 2; ++k) {
        run.rr(item::URZ, k, n) = v[n - 1][k - 1];
        run.rr(item::NODFRC, k, n) = f[n - 1][k - 1];
        run.ir(item::EQNNUM, k, n) = 2 * (n - 1) + k;
      }
    run.r(item::URZ, 12) = 0.001, run.r(item::URZ, 13) = -0.02;  // the die's reference slots
    for (int e = 1; e <= kNeq + 1; ++e) run.i(item::SKYDIA, e) = e * (e - 1) / 2 + 1;
    const std::int32_t list[5] = {4, 3, 2, 1, 4};
    for (int p = 1; p <= 5; ++p) run.i(item::BNDNOD, p) = list[p - 1], run.i(item::BNDELM, p) = 1;
    for (int e = 1; e <= 3; ++e) run.r(item::EFSTRS, e) = 50.0, run.r(item::EPSRAT, e) = 0.1;
    const double line[6] = {1.0, 3.0, 1.1, -1.0, 0.9, 0.0};
    for (int w = 1; w <= 6; ++w) run.r(item::CRVENT, w) = line[w - 1];
    run.i(item::TABDIR, 1) = 1;
    View<std::int32_t> OT = iitem(item::OBJTBL);
    objWord(OT, 1, kObjState) = 1, objWord(OT, 1, kObjType) = kPlastic;
    objWord(OT, 1, kObjFirstBdy) = objWord(OT, 1, kObjLastBdy) = 1;
    objWord(OT, 2, kObjState) = 1, objWord(OT, 2, kObjType) = kRigid;
    objWord(OT, 2, kObjFirstBdy) = objWord(OT, 2, kObjLastBdy) = 2;
    for (int c = 1; c <= 2; ++c) run.ir(item::NODCOD, c, 4) = 1;
    bndry[0] = 3, bndry[2] = 5, bndry[3] = 1;     // the block's boundary
    bndry[70] = 1, bndry[74] = 1, bndry[75] = 1;  // the die: one entity from word 1
    bndry[70 + 30] = 1.0;                         // no rotation
    const std::int64_t rec = 1 + kNW * 2;         // the record (1, 2)
    run.r(item::IFPAIR, rec) = 1.0;               // interface
    run.r(item::IFPAIR, rec + ifw::frictionType - 1) = 2;
    run.r(item::IFPAIR, rec + ifw::frictionValue - 1) = 0.3;
    run.r(item::IFPAIR, rec + ifw::slidingSpeed - 1) = 1.0;
    A.BNDRY = View<double>(bndry.data(), 70, 140);
    A.RUNA = View<std::int32_t>(pairs.data(), 1, 14);
    IFNM.NIFREC = IFNM.NIFTOT = 2;
  }
  // The right-hand side and matrix of one assembly (residual terms, tangent friction).
  void assemble() {
    std::fill(K.begin(), K.end(), 0.0), std::fill(R.begin(), R.end(), 0.0);
    IFCSTF(A, MatrixStore::profile(View<double>(K.data(), 1, 21), iitem(item::SKYDIA), kNeq),
           View<double>(R.data(), 1, kNeq), 1, 0);
  }
  void move(double theta) {
    for (int n = 1; n <= 4; ++n)
      for (int k = 1; k <= 2; ++k)
        run.rr(item::RZ, k, n) += theta * sens[std::size_t(2 * n + k - 3)];
  }
  // kind 13: the friction value of the interface that row 1 of the design table names (the
  // block's boundary and the die's, in the order `pair` gives).
  void pass(std::int32_t kind = 1, std::array<std::int32_t, 2> pair = {1, 2}) {
    OPTIM1.IOPT(1) = 1, OPTIM1.IOPT(2) = kind, OPTIM1.IOPT(3) = 1, OPTIM1.IOPT(4) = 1;
    OPTIM1.ISENS = 1, OPTIM1.IDV = 1;
    OPTIM1.DVIFC2.reset(6, 1);
    OPTIM1.DVIFC2(3, 1) = pair[0], OPTIM1.DVIFC2(4, 1) = pair[1];
    OPTIM1.PASNOD = View<double>(sens.data(), 2, 8);
    OPTIM1.PASCOF = View<double>(coefficients.data(), 19, 57);
    assemble();
    OPTIM1 = {};
  }
  double& frictionWord(int w) { return run.r(item::IFPAIR, 1 + kNW * 2 + w - 1); }
  std::vector<double> contactResults() const {
    std::vector<double> out;
    out.insert(out.end(), rscr.begin(), rscr.end());
    out.insert(out.end(), iscr.begin(), iscr.end());
    for (item::RealItem k : {item::NODTRC, item::NODFRC}) {
      const View<double> v = ritem(k);
      out.insert(out.end(), v.data(), v.data() + 8);
    }
    return out;
  }
};

// The right-hand side R of a pass against the central difference of the ordinary ones (up and
// down, a step h apart either way).
void expectCentralDifference(const std::vector<double>& R, const std::vector<double>& up,
                             const std::vector<double>& down, double h) {
  double scale = 0.0;
  for (double x : R) scale = std::max(scale, std::fabs(x));
  ASSERT_GT(scale, 0.0);
  for (std::size_t i = 0; i < R.size(); ++i)
    EXPECT_NEAR(R[i], (up[i] - down[i]) / (2 * h), 1e-6 * scale) << "equation " << i + 1;
}

// The pass of design kind `kind` (the design table's row naming `pair`) on assembly a gives
// the central difference of the ordinary right-hand side as `set` moves the design by its
// argument, and leaves the matrix.
void expectPassGivesTheDifference(DieAssembly& a, const std::function<void(double)>& set,
                                  std::int32_t kind, std::array<std::int32_t, 2> pair = {1, 2}) {
  const double h = 1e-6;
  set(h);
  a.assemble();
  const std::vector<double> up = a.R;
  set(-h);
  a.assemble();
  const std::vector<double> down = a.R;
  set(0.0);
  a.assemble();
  const std::vector<double> K = a.K;
  a.pass(kind, pair);
  EXPECT_EQ(a.K, K);
  expectCentralDifference(a.R, up, down, h);
}

// The pass takes the rows of the nodal forces before the contact terms; a Coulomb pair
// assembled without them (as IFCSTF alone here) is counted as not built, and with them its
// shear stress follows the forces: a term of rank one, none counted.
TEST(ContactSensitivity, CoulombPairNeedsTheRowsOfTheNodalForces) {
  for (bool taken : {false, true}) {
    SCOPED_TRACE(taken);
    DieAssembly a;
    FTANG.clear();
    FTANG.forces.taken = taken;
    for (std::int32_t n = 1; n <= 3; ++n)
      for (int k = 0; k < 2; ++k) {
        NodalForceRows::Node& rows = FTANG.forces.rows[n];
        rows.row[k].add(2 * (n - 1) + k + 1, 3.0), rows.known[k] = true;
      }
    a.pass();
    EXPECT_EQ(FTANG.nodalPressurePairs > 0, !taken);
    EXPECT_EQ(FTANG.terms.empty(), !taken);
    FTANG.clear();
  }
  resetWords();
}

TEST(ContactSensitivity, FrictionAssemblyPassGivesTheDerivativeOfItsRightHandSide) {
  DieAssembly a;
  const double h = 1e-6;
  a.move(h);
  a.assemble();
  const std::vector<double> up = a.R;
  a.move(-2 * h);
  a.assemble();
  const std::vector<double> down = a.R;
  a.move(h);
  a.assemble();
  const std::vector<double> K = a.K, results = a.contactResults();
  a.pass();
  EXPECT_EQ(a.K, K);
  EXPECT_EQ(a.contactResults(), results);
  expectCentralDifference(a.R, up, down, h);
  resetWords();
}

// The friction value of the die's interface as the design variable (kind 13): the pass of
// IFCSTF assembles the central difference of the ordinary right-hand side as the record's
// constant friction value moves (the segment pair and the node pair on the die), for the
// pressure law, the shear-factor law and a constant shear stress, with friction and from no
// friction, where the law's terms start with the value.
TEST(ContactSensitivity, FrictionValuePassGivesTheDerivativeOfItsRightHandSide) {
  struct Case {
    const char* name;
    int type;
    double value;
    std::array<std::int32_t, 2> pair;
  };
  const Case cases[] = {
      {"pressure law", 2, 0.3, {1, 2}},
      {"pressure law, from no friction", 2, 0.0, {1, 2}},
      {"shear-factor law, boundaries named die first", 1, 0.3, {2, 1}},
      {"shear-factor law, from no friction", 1, 0.0, {1, 2}},
      {"constant shear stress", 3, 5.0, {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DieAssembly a;
    std::fill(a.sens.begin(), a.sens.end(), 0.0);  // the nodes do not move
    a.frictionWord(ifw::frictionType) = c.type;
    expectPassGivesTheDifference(
        a, [&](double t) { a.frictionWord(ifw::frictionValue) = c.value + t; }, 13, c.pair);
    resetWords();
  }
}

// The die's speed as the design variable (kinds 31, 32): the die's reference velocity moves
// along dV (its row of the dies' design motion). The pass of IFCSTF assembles the central
// difference of the ordinary right-hand side as the die's velocity moves (the segment pair
// and the node pair on the die): the penalty on the normal velocity, the friction along the
// sliding velocity and, under the penalty pressure, the shear stress that follows the normal
// velocity (the friction's term of rank one over the die's entries).
TEST(ContactSensitivity, DieSpeedPassGivesTheDerivativeOfItsRightHandSide) {
  struct Case {
    const char* name;
    int type;
    double value;
    std::int32_t penaltyPressure;
    double dV[2];
  };
  const Case cases[] = {
      {"frictionless, the die moving across", 1, 0.0, 0, {0.0, -1.0}},
      {"shear-factor law, the die moving across", 1, 0.3, 0, {0.0, -1.0}},
      {"shear-factor law, the die moving aslant", 1, 0.3, 0, {0.6, -0.8}},
      {"pressure law of the nodal forces, the die aslant", 2, 0.3, 0, {0.6, -0.8}},
      {"pressure law of the penalty pressure below the cap, the die aslant",
       2,
       0.05,
       1,
       {0.6, -0.8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DieAssembly a;
    std::fill(a.sens.begin(), a.sens.end(), 0.0);  // the nodes do not move
    a.frictionWord(ifw::frictionType) = c.type;
    a.frictionWord(ifw::frictionValue) = c.value;
    CNTW.IPENFR = c.penaltyPressure;
    double& Vx = a.run.r(item::URZ, 12);  // the die's reference slots
    double& Vy = a.run.r(item::URZ, 13);
    const double V[2] = {Vx, Vy};
    OPTIM1.DIEMOT.size(1, 2);
    OPTIM1.DIEMOT.velocity[OPTIM1.DIEMOT.at(1, 2, 1)] = c.dV[0];
    OPTIM1.DIEMOT.velocity[OPTIM1.DIEMOT.at(1, 2, 2)] = c.dV[1];
    expectPassGivesTheDifference(
        a, [&](double t) { Vx = V[0] + t * c.dV[0], Vy = V[1] + t * c.dV[1]; }, 31);
    resetWords();
  }
}

// Which pairs the friction value of a design variable moves: the pair of boundaries its row
// of the design table names, in either order, with a constant value (the square root of 3
// for a constant shear stress, which the record holds divided by it); not another pair,
// another design variable's, another kind, a user friction routine or a run outside a pass.
// A tabled or modelled value and a model with windows stop as not available.
TEST(ContactSensitivity, FrictionValueDerivativeOfTheNamedInterface) {
  struct Case {
    const char* name;
    std::int32_t kind, idv, S, M;
    int type, table, code, windows;
    double expected;   // the derivative
    const char* stop;  // or the stop
  };
  const double root3 = static_cast<double>(1.7320508f);
  const Case cases[] = {
      {"named pair", 13, 1, 1, 2, 2, 0, 0, 0, 1.0, nullptr},
      {"named in the other order", 14, 1, 2, 1, 1, 0, 0, 0, 1.0, nullptr},
      {"constant shear stress", 13, 1, 1, 2, 3, 0, 0, 0, root3, nullptr},
      {"another pair", 13, 1, 1, 3, 2, 0, 0, 0, 0.0, nullptr},
      {"another design variable's pair", 13, 2, 1, 2, 2, 0, 0, 0, 0.0, nullptr},
      {"a shape design variable", 1, 1, 1, 2, 2, 0, 0, 0, 0.0, nullptr},
      {"outside a pass", 0, 1, 1, 2, 2, 0, 0, 0, 0.0, nullptr},
      {"user friction routine", 13, 1, 1, 2, 2, 0, -3, 0, 0.0, nullptr},
      {"tabled value", 13, 1, 1, 2, 2, 4, 1, 0, 0.0, "tabled and modelled friction values"},
      {"modelled value", 13, 1, 1, 2, 2, 0, 6, 0, 0.0, "tabled and modelled friction values"},
      {"friction windows", 13, 1, 1, 2, 2, 0, 0, 2, 0.0, "under friction windows"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetWords();
    OPTIM1.IOPT(2) = c.kind, OPTIM1.IOPT(3) = 1, OPTIM1.IOPT(4) = 2;
    OPTIM1.ISENS = c.kind == 0 ? 0 : 1, OPTIM1.IDV = c.idv;
    OPTIM1.DVIFC2.reset(6, 2);
    OPTIM1.DVIFC2(3, 1) = 1, OPTIM1.DVIFC2(4, 1) = 2;
    OPTIM1.DVIFC2(3, 2) = 1, OPTIM1.DVIFC2(4, 2) = 3;
    std::vector<double> words(40, 0.0);
    words[0] = 1.0, words[ifw::frictionType - 1] = c.type, words[ifw::frictionValue - 1] = 0.2;
    words[ifw::frictionTable - 1] = c.table, words[ifw::frictionCode - 1] = c.code;
    InterfaceRecord R{words.data()};
    FrictionWindows W;
    W.count = c.windows;
    if (c.stop == nullptr) {
      EXPECT_EQ(frictionValueDerivative(R, c.S, c.M, c.type, W), c.expected);
      continue;
    }
    test::StopCapture stop(5);
    EXPECT_THROW(frictionValueDerivative(R, c.S, c.M, c.type, W), ProcessEnd);
    EXPECT_NE(stop.listing.find(std::string(c.stop) + " is not available in this build"),
              std::string::npos)
        << stop.listing;
  }
  resetWords();
}

}  // namespace
}  // namespace kal
