// Friction laws and terms beyond the plain in-plane pair: the three-variable friction table of
// the pair record and of a pair window turned into the shear stress of a sliding block, and
// the circumferential friction of runs with a third velocity component (a ring turning
// against a rigid die: the summed torque against its closed form).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "fem2d/common/contact_blocks.h"
#include "fem2d/contact/friction_terms.h"
#include "fem2d/contact/interface_coefficients.h"
#include "fem2d/contact/rigid_pair_terms.h"
#include "tests/fem2d/contact/contact_fixture.h"

namespace kal {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Table 1 of the store: shear factor over pressure (0, 200), interface temperature
// (20, 1020) and expansion (1, 3), trilinear in the three: m = 0.1 + p / 1000 + T / 5000 +
// 0.05 (e - 1) + p T / 2e6.
double shearFactor(double p, double T, double e) {
  return 0.1 + p / 1000.0 + T / 5000.0 + 0.05 * (e - 1.0) + p * T / 2.0e6;
}
struct FrictionTable {
  std::vector<double> dat = {0.0, 200.0, 20.0, 1020.0, 1.0, 3.0};
  std::vector<std::int32_t> dir;
  FrictionTable() {
    for (double e : {1.0, 3.0})
      for (double T : {20.0, 1020.0})
        for (double p : {0.0, 200.0}) dat.push_back(shearFactor(p, T, e));
    dir = {1, 0, static_cast<std::int32_t>(dat.size()) + 1, 0};
  }
  View<double> TABDAT() {
    return View<double>(dat.data(), 1, static_cast<std::int64_t>(dat.size()));
  }
  View<std::int32_t> TABDIR() { return View<std::int32_t>(dir.data(), 1, 4); }
};

// A slave segment (0, 1)-(L, 1) of a block's top on a flat rigid die along y = 1 (record
// type 5); with `third` the run has a third velocity component (NDOF 3) and the die turns.
struct RingOnDie {
  test::ContactFixture f;
  std::vector<int> nodes;
  int die = 0;
  std::vector<std::int32_t> pairs, eqn, eqnRef, codes3, edges;
  std::vector<double> urz3, urzRef, nodtan, nodfrc;
  ContactData M;
  RigidPairInputs in;
  // Slave nodes from x = r1 to r2 in n segments.
  RingOnDie(double r1, double r2, int n, bool third) {
    for (int i = 0; i <= n; ++i) nodes.push_back(f.node(r1 + (r2 - r1) * i / n, 1.0));
    const int b0 = f.node(r2, 0.0), b1 = f.node(r1, 0.0);
    std::vector<int> list = {b1, b0};
    for (int i = n; i >= 0; --i) list.push_back(nodes[std::size_t(i)]);
    list.push_back(b1);
    f.meshBoundary(list);
    die = f.curve({{r2 + 1.0, 1.0, r1 - 1.0, 1.0}});
    f.pair(1, die);
    M = f.data();
    const int nodeCount = static_cast<int>(f.rz.size() / 2), ndof = third ? 3 : 2;
    // Slave segment k: list positions (3 + n - k + 1, 3 + n - k), entities 1 and 1.
    for (int k = 0; k < n; ++k) pairs.insert(pairs.end(), {5, 1, die, 3 + k + 1, 3 + k, 1, 1});
    eqn.resize(std::size_t(ndof * nodeCount));
    for (std::size_t i = 0; i < eqn.size(); ++i) eqn[i] = static_cast<std::int32_t>(i + 1);
    eqnRef.assign(std::size_t((ndof + 1) * 2), 0);
    urzRef.assign(std::size_t((ndof + 1) * 2), 0.0);
    nodtan.assign(std::size_t(2 * nodeCount), 0.0);
    nodfrc.assign(std::size_t(2 * nodeCount), 0.0);
    if (third) {
      urz3.assign(std::size_t(3 * nodeCount), 0.0);
      codes3.assign(std::size_t(3 * nodeCount), 0);
      M.NDOF = 3;
      M.URZ = View<double>(urz3.data(), 3, static_cast<std::int64_t>(urz3.size()));
      M.NDCODE = View<std::int32_t>(codes3.data(), 3, static_cast<std::int64_t>(codes3.size()));
    }
    in.M = &M;
    in.URZref = View<double>(urzRef.data(), 1, static_cast<std::int64_t>(urzRef.size()));
    in.EQNNUM = View<std::int32_t>(eqn.data(), 1, static_cast<std::int64_t>(eqn.size()));
    in.EQNref = View<std::int32_t>(eqnRef.data(), 1, static_cast<std::int64_t>(eqnRef.size()));
    in.NODTAN = View<double>(nodtan.data(), 1, static_cast<std::int64_t>(nodtan.size()));
    in.NODFRC = View<double>(nodfrc.data(), 1, static_cast<std::int64_t>(nodfrc.size()));
    in.edges = &edges;
    in.IGEOTP = third ? 3 : 2;
  }
  PairTable table() {
    return PairTable{View<std::int32_t>(pairs.data(), 1, static_cast<std::int64_t>(pairs.size()))};
  }
  // The die's rate about the axis (word 4 of its reference slot).
  void turnDie(double omega) { urzRef[std::size_t(4 + 3)] = omega; }
};

// The tangential force on the slave nodes from the element of one pair: the residual
// (mode 1) or minus the secant matrix times the velocities (mode 2).
double slaveForce(const PairElement& E, int mode, std::array<int, 2> rows, int n) {
  const auto& K = E.K;
  const auto& r = E.r;
  const auto& v = E.v;
  double f = 0.0;
  for (int i : rows) {
    if (mode == 1) {
      f += r[std::size_t(i)];
    } else {
      for (int j = 0; j < n; ++j) f -= K[std::size_t(i + n * j)] * v[std::size_t(j)];
    }
  }
  return f;
}

TEST(FrictionTables, ThreeVariableShearFactorGivesTheTangentialStressOfASlidingBlock) {
  FrictionTable T;
  std::vector<double> rec(40, 0.0);
  rec[ifw::flag - 1] = 1.0;
  rec[ifw::frictionType - 1] = 1.0;
  rec[ifw::frictionTable - 1] = 1.0;
  rec[ifw::frictionCode - 1] = 5.0;
  rec[ifw::modelA - 1] = 2.0, rec[ifw::modelB - 1] = 2.0, rec[ifw::modelN3 - 1] = 2.0;
  ContactPointState S;
  S.pressure = -150.0;  // the law reads its magnitude
  S.temperature = 770.0;
  S.expansion = 1.6;
  FrictionCoefficients c;
  frictionCoefficients(InterfaceRecord{rec.data()}, T.TABDAT(), T.TABDIR(), S, {}, {}, c);
  const double m = shearFactor(150.0, 770.0, 1.6);
  ASSERT_NEAR(c.value, m, 1e-14);
  EXPECT_NEAR(m, 0.1 + 0.15 + 0.154 + 0.03 + 0.05775, 1e-14);
  // The block slides along the die under that factor: the force of the shear stress
  // m sbar / sqrt(3) over its length.
  const double L = 2.0, sbar = 120.0, u = 0.05, a0 = 1e-3;
  for (int mode = 1; mode <= 2; ++mode) {
    RingOnDie s(0.0, L, 1, false);
    for (int n : s.nodes) s.f.vx(n) = u;
    FrictionLaw law;
    law.P = 1e6, law.a0 = a0, law.mu = c.value, law.type = c.type, law.residualMode = mode;
    s.in.sbar = sbar;
    PairElement E;
    ASSERT_TRUE(FRCTP5(s.table(), 1, s.in, law, E));
    const double expected = -m * sbar / std::sqrt(3.0) * L * (2.0 / kPi) * std::atan(u / a0);
    EXPECT_NEAR(slaveForce(E, mode, {0, 2}, 7), expected, 1e-9 * std::fabs(expected));
  }
  // The same table named by a pair window (words 9 table, 10 code, 11-13 the axis counts)
  // over a record of constant friction: the window's law holds inside its outline.
  std::vector<double> win(20, 0.0), pts = {-5, -5, 5, -5, 5, 5, -5, 5};
  win[0] = 1, win[1] = 1, win[2] = 4, win[6] = 1, win[8] = 1, win[9] = 5;
  win[10] = 2, win[11] = 2, win[12] = 2;
  FrictionWindows W;
  W.BCWIN = View<double>(win.data(), 20, 20);
  W.WINPTS = View<double>(pts.data(), 2, 8);
  W.NW = 20, W.count = 1;
  rec[ifw::frictionCode - 1] = 0.0, rec[ifw::frictionTable - 1] = 0.0;
  rec[ifw::frictionValue - 1] = 0.9;
  rec[ifw::windowSwitch - 1] = 1.0, rec[ifw::firstWindow - 1] = 1.0, rec[ifw::lastWindow - 1] = 1.0;
  ContactPoint C;
  frictionCoefficients(InterfaceRecord{rec.data()}, T.TABDAT(), T.TABDIR(), S, W, C, c);
  EXPECT_NEAR(c.value, m, 1e-14);
  C.xy[0][0] = 9.0;  // outside the window: the record's constant
  frictionCoefficients(InterfaceRecord{rec.data()}, T.TABDAT(), T.TABDIR(), S, W, C, c);
  EXPECT_EQ(c.value, 0.9);
}

// A ring face from r1 to r2 held still against a flat die turning at omega about the axis:
// shear friction m k over the face gives the torque 2 pi m k (r2^3 - r1^3) / 3, which is
// m k A r for a thin ring of area A = 2 pi r (r2 - r1).
TEST(CircumferentialFriction, TorqueOfAShearFactorOnATurningRingHasTheClosedForm) {
  const double r1 = 0.9, r2 = 1.1, m = 0.4, sbar = 150.0, omega = 2.0, a0 = 1e-9;
  const double k = sbar / std::sqrt(3.0);
  const double exact = 2.0 * kPi * m * k * (r2 * r2 * r2 - r1 * r1 * r1) / 3.0;
  const double rbar = 0.5 * (r1 + r2), A = 2.0 * kPi * rbar * (r2 - r1);
  const int n = 4;
  for (int mode = 1; mode <= 2; ++mode) {
    SCOPED_TRACE(mode);
    RingOnDie s(r1, r2, n, true);
    s.turnDie(omega);
    FrictionLaw law;
    law.P = 1e6, law.a0 = a0, law.mu = m, law.type = 1, law.residualMode = mode;
    s.in.sbar = sbar;
    double torque = 0.0;
    for (int p = 1; p <= n; ++p) {
      PairElement E;
      ASSERT_TRUE(FRCTP5(s.table(), p, s.in, law, E));
      ASSERT_EQ(E.Nc, 4);
      EXPECT_EQ(E.LMc[2], 0);  // the die's speed is given
      PRSRHS(E, mode);
      // Circumferential force per radian on the two slave nodes (at rest, so the vector is
      // the force in both modes) times their radius.
      for (int j = 0; j < 2; ++j) {
        const double x = s.M.xy(E.NL[std::size_t(j)])[0];
        torque += 2.0 * kPi * x * E.rc[std::size_t(j)];
      }
      // No in-plane sliding: no in-plane friction force.
      EXPECT_NEAR(E.r[0], 0.0, 1e-12);
    }
    // The ring is dragged along with the die (positive circumferential direction).
    EXPECT_NEAR(torque, exact, 1e-6 * exact);
    EXPECT_NEAR(torque, m * k * A * rbar, 0.005 * exact);
  }
}

// The node pair on a turning die: the circumferential element takes the slave's speed
// relative to the die, so a node turning with the die feels no friction; a sticking node is
// held to the die's speed by the penalty.
TEST(CircumferentialFriction, NodePairActsOnTheSpeedRelativeToTheDie) {
  RingOnDie s(1.0, 2.0, 1, true);
  s.turnDie(0.5);
  s.pairs = {4, 1, s.die, 4, 1, 0, 0};  // slave node at list position 4: x = 1
  const int node = s.M.node(1, 4);
  ASSERT_EQ(s.M.xy(node)[0], 1.0);
  s.nodfrc[std::size_t(2 * node - 1)] = -6.0;  // normal reaction of the node
  s.nodtan[std::size_t(2 * node - 2)] = -1.0;
  FrictionLaw law;
  law.P = 1e4, law.a0 = 1e-6, law.mu = 0.3, law.type = 2, law.residualMode = 1;
  s.in.sbar = 100.0;
  PairElement E;
  ASSERT_TRUE(FRCTP4(s.table(), 1, s.in, law, E));
  ASSERT_EQ(E.Nc, 2);
  EXPECT_EQ(E.vc[1], 0.5);                  // the die's rate times the radius 1
  EXPECT_GT(E.rc[0], 0.0);                  // the still node is dragged along
  s.urz3[std::size_t(3 * node - 1)] = 0.5;  // the node turns with the die
  ASSERT_TRUE(FRCTP4(s.table(), 1, s.in, law, E));
  EXPECT_NEAR(E.rc[0], 0.0, 1e-12);
  // Sticking codes: the penalty on the relative speed (zero friction value, node at rest).
  s.urz3[std::size_t(3 * node - 1)] = 0.0;
  s.codes3[std::size_t(3 * node - 3)] = s.codes3[std::size_t(3 * node - 2)] = -3;
  law.mu = 0.0;
  ASSERT_TRUE(FRCTP4(s.table(), 1, s.in, law, E));
  EXPECT_NEAR(E.rc[0], law.P * 0.5, 1e-9);
  EXPECT_NEAR(E.Kc[0], law.P, 1e-9);
}

// A ring face on a meshed master turning about the axis (type 2): the slave's torque has the
// closed form of the rigid die, and the master takes the opposite circumferential force.
TEST(CircumferentialFriction, MeshedMasterTurningUnderARingFace) {
  const double r1 = 0.9, r2 = 1.1, m = 0.4, sbar = 150.0, omega = 2.0;
  test::ContactFixture f;
  const int s1 = f.node(r2, 1.0), s2 = f.node(r1, 1.0), b0 = f.node(r1, 0.0), b1 = f.node(r2, 0.0);
  f.meshBoundary({b0, b1, s1, s2, b0});
  // The master: a closed outline whose first segment a -> b lies under the ring face.
  const int a = f.node(r1 - 0.5, 1.0), b = f.node(r2 + 0.5, 1.0), c = f.node(r2 + 0.5, 2.0),
            d = f.node(r1 - 0.5, 2.0);
  f.meshBoundary({a, b, c, d, a});
  f.pair(1, 2);
  ContactData M = f.data();
  const int n = static_cast<int>(f.rz.size() / 2);
  std::vector<double> urz(std::size_t(3 * n), 0.0), nodtan(std::size_t(2 * n), 0.0),
      nodfrc(std::size_t(2 * n), 0.0);
  std::vector<std::int32_t> codes(std::size_t(3 * n), 0), eqn(std::size_t(3 * n), 0), edges;
  for (std::size_t i = 0; i < eqn.size(); ++i) eqn[i] = static_cast<std::int32_t>(i + 1);
  for (int k : {a, b, c, d}) urz[std::size_t(3 * k - 1)] = omega * f.x(k);
  M.NDOF = 3;
  M.URZ = View<double>(urz.data(), 3, 3 * n);
  M.NDCODE = View<std::int32_t>(codes.data(), 3, 3 * n);
  RigidPairInputs in;
  in.M = &M;
  in.EQNNUM = View<std::int32_t>(eqn.data(), 1, 3 * n);
  in.NODTAN = View<double>(nodtan.data(), 1, 2 * n);
  in.NODFRC = View<double>(nodfrc.data(), 1, 2 * n);
  in.edges = &edges;
  in.IGEOTP = 3;
  in.sbar = sbar;
  std::vector<std::int32_t> rec = {2, 1, 2, 3, 4, 1, 2};
  FrictionLaw law;
  law.P = 1e6, law.a0 = 1e-9, law.mu = m, law.type = 1, law.residualMode = 1;
  PairElement E;
  ASSERT_TRUE(FRCTP2(PairTable{View<std::int32_t>(rec.data(), 1, 7)}, 1, in, law, E));
  ASSERT_EQ(E.Nc, 4);
  double torque = 0.0, total = 0.0;
  for (int j = 0; j < 4; ++j) total += E.rc[std::size_t(j)];
  for (int j = 0; j < 2; ++j)
    torque += 2.0 * kPi * f.x(E.NL[std::size_t(j)]) * E.rc[std::size_t(j)];
  const double exact = 2.0 * kPi * m * sbar / std::sqrt(3.0) * (r2 * r2 * r2 - r1 * r1 * r1) / 3.0;
  EXPECT_NEAR(torque, exact, 1e-6 * exact);
  EXPECT_NEAR(total, 0.0, 1e-9 * exact);
}

// Scalar columns of the meshed pairs are the node factors of the tangential columns.
TEST(CircumferentialFriction, ScalarColumnsOfMeshedPairs) {
  const double P[10] = {2.6, 0.1, 0.4, 0.1, 3.0, 0.0, 2.0, 0.0, 1.0, 0.0};
  std::array<double, 60> g{};
  std::array<double, 15> c{};
  std::array<double, 3> xi{}, xs{};
  ASSERT_TRUE(IFGEO3(P, 5, View<double>(g.data(), 1, 60), 10, xi.data()));
  ASSERT_TRUE(IFGEO3(P, 5, View<double>(c.data(), 1, 15), 5, xs.data(), 1));
  for (int col = 0; col < 3; ++col)
    for (int node = 0; node < 5; ++node) {
      const double gx = g[std::size_t(2 * node + 10 * col)],
                   gy = g[std::size_t(2 * node + 1 + 10 * col)];
      EXPECT_NEAR(std::fabs(c[std::size_t(node + 5 * col)]), std::hypot(gx, gy), 1e-14)
          << col << " " << node;
    }
  EXPECT_EQ(c[0], 1.0);
  EXPECT_EQ(c[11], 1.0);      // slave node 2 in the last column
  EXPECT_EQ(c[5 + 3], -1.0);  // the interior master node in the middle column
}

}  // namespace
}  // namespace kal
