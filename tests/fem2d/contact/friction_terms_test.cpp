// The friction and penalty kernels and the rigid-curve pair elements: the tangent matrices
// against central differences of the residual, the closed-form friction force of a sliding
// block, the normal penalty that makes a slave segment follow its die, the friction caps
// and the interface coefficients of the pair record.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/contact_blocks.h"
#include "fem2d/common/object_record.h"
#include "fem2d/common/object_table.h"
#include "fem2d/contact/friction_terms.h"
#include "fem2d/contact/interface_coefficients.h"
#include "fem2d/contact/pair_data.h"
#include "fem2d/contact/rigid_pair_terms.h"
#include "lib2d/process.h"
#include "tests/fem2d/contact/contact_fixture.h"
#include "tests/support/stop_capture.h"

namespace kal {
namespace {

constexpr double kPi = 3.14159265358979323846;

// K and r of one kernel call at velocities v (n entries).
struct Built {
  std::vector<double> K, r;
};
using Kernel = std::function<void(View<double> v, const ElementSystem& E)>;

Built build(const Kernel& f, std::vector<double> v) {
  const int n = static_cast<int>(v.size());
  Built b{std::vector<double>(std::size_t(n * n), 0.0), std::vector<double>(std::size_t(n), 0.0)};
  ElementSystem E{View<double>(b.K.data(), 1, n * n), View<double>(b.r.data(), 1, n), n};
  f(View<double>(v.data(), 1, n), E);
  return b;
}

// The tangent of residual mode 1 is minus the derivative of the residual.
void expectConsistentTangent(const Kernel& f, const std::vector<double>& v, double h, double tol) {
  const int n = static_cast<int>(v.size());
  const Built b = build(f, v);
  for (int j = 0; j < n; ++j) {
    std::vector<double> vp = v, vm = v;
    vp[std::size_t(j)] += h;
    vm[std::size_t(j)] -= h;
    const Built p = build(f, vp), m = build(f, vm);
    for (int i = 0; i < n; ++i) {
      const double fd = -(p.r[std::size_t(i)] - m.r[std::size_t(i)]) / (2 * h);
      const double k = b.K[std::size_t(i + n * j)];
      EXPECT_NEAR(k, fd, tol * (1.0 + std::fabs(k))) << "entry " << i + 1 << "," << j + 1;
    }
  }
}

TEST(FrictionKernels, PenaltyIsTheGradientAndHessianOfItsEnergy) {
  FrictionLaw L;
  L.P = 1e3;
  L.residualMode = 1;
  std::vector<double> g = {0.6, -0.8, -0.6, 0.8, 0.3};
  const Kernel f = [&](View<double> v, const ElementSystem& E) {
    IFINTP(v, E, View<double>(g.data(), 1, 5), L);
  };
  expectConsistentTangent(f, {0.1, -0.2, 0.3, 0.05, -0.4}, 1e-6, 1e-6);
  // Residual mode 2 adds no residual; the stiffness switch leaves the matrix alone.
  L.residualMode = 2;
  Built b = build(f, {1, 1, 1, 1, 1});
  for (double r : b.r) EXPECT_EQ(r, 0.0);
  L.residualMode = 1;
  L.stiffnessSwitch = 1;
  b = build(f, {1, 1, 1, 1, 1});
  for (double k : b.K) EXPECT_EQ(k, 0.0);
}

TEST(FrictionKernels, NodeFrictionTangentMatchesCentralDifferences) {
  std::vector<double> gt = {0.6, 0.8, -0.6, -0.8, 0.2}, gn = {-0.8, 0.6, 0.8, -0.6, 0.1};
  struct Case {
    double vt;  // sliding speed along gt, in units of a0
    double rate;
  };
  for (const Case c : {Case{0.0, 0.0}, Case{1.0, 0.0}, Case{-7.0, 0.0}, Case{3.0, 0.4}}) {
    SCOPED_TRACE(c.vt);
    FrictionLaw L;
    L.a0 = 1e-3;
    L.mu = 0.2;
    L.type = 2;
    L.residualMode = 1;
    L.rateFlag = c.rate > 0 ? 1.0 : 0.0;
    L.rateValue = c.rate;
    const Kernel f = [&](View<double> v, const ElementSystem& E) {
      FRCNOD(v, E, View<double>(gt.data(), 1, 5), View<double>(gn.data(), 1, 5), 100.0, 2.0, 50.0,
             L);
    };
    // v with v.gt = vt a0 (gt has unit length in its first two entries).
    std::vector<double> v = {0.6 * c.vt * L.a0, 0.8 * c.vt * L.a0, 0.0, 0.0, 0.0};
    if (c.rate == 0.0) expectConsistentTangent(f, v, 1e-7 * L.a0, 1e-5);
    const Built b = build(f, v);
    for (double x : b.K) EXPECT_TRUE(std::isfinite(x));
  }
}

TEST(FrictionKernels, SecantFrictionReproducesTheForceAndStartsAtTauOverA0) {
  std::vector<double> gt = {1, 0, -1, 0, 0}, gn = {0, 1, 0, -1, 0};
  FrictionLaw L;
  L.a0 = 1e-3;
  L.mu = 0.1;
  L.type = 2;
  L.residualMode = 2;
  const double w = 2.0, p = 40.0, tauW = 0.1 * 40.0 * w * 0.5 / 3.1415926535898;
  for (double vt : {0.0, 5e-6, 2e-3}) {
    const Kernel f = [&](View<double> v, const ElementSystem& E) {
      FRCNOD(v, E, View<double>(gt.data(), 1, 5), View<double>(gn.data(), 1, 5), 1e6, w, p, L);
    };
    const Built b = build(f, {vt, 0, 0, 0, 0});
    const double Kf = b.K[0];
    if (vt <= 1e-5) {
      EXPECT_NEAR(Kf, tauW * L.a0 / (L.a0 * L.a0 + vt * vt), 1e-9 * Kf);
    } else {
      EXPECT_NEAR(Kf * vt, tauW * std::atan(vt / L.a0), 1e-12);
    }
  }
}

TEST(FrictionKernels, ShearStressCaps) {
  struct Case {
    std::int32_t type;
    double e, mu, p, expected;
    std::int32_t cap;
  };
  const double k = 100.0 / 1.7320508075688772;
  for (const Case c : {Case{1, 0, 0.5, 200, k, 1}, Case{2, 0, 0.1, 200, 20, 0},
                       Case{2, 0, 0.5, 200, k, 1}, Case{3, 0, 0.5, 200, 100, 0},
                       Case{4, 0.5, 0.5, 200, 0.5 * k, 1}, Case{4, 0.0, 0.5, 200, 100, 0}}) {
    FrictionLaw L;
    L.type = c.type;
    L.capE = c.e;
    L.mu = c.mu;
    std::int32_t cap = -1;
    EXPECT_NEAR(FRCMAG(L, c.p, 0.0, k, cap), c.expected, 1e-12) << c.type;
    EXPECT_EQ(cap, c.cap);
  }
}

TEST(FrictionKernels, SegmentLawsTangentsAndReversal) {
  // Seven entries as a segment pair on a rigid curve; columns at the interval's two ends.
  std::vector<double> Ga = {1, 0, 0, 0, -1, 0, 0.1}, Gb = {0, 0, 1, 0, -1, 0, -0.2},
                      GN = {0, 0.5, 0, 0.5, 0, -1, 0};
  Interval I{0.5, 1.0, 1.5, 1.0};
  for (int axi = 0; axi <= 1; ++axi)
    for (int law = 1; law <= 2; ++law) {
      SCOPED_TRACE(law * 10 + axi);
      I.radiusWeighted = I.axisymmetric = axi == 1;
      FrictionLaw L;
      L.a0 = 1e-2;
      L.mu = 0.3;
      L.type = law;
      L.residualMode = 1;
      const Kernel f = [&](View<double> v, const ElementSystem& E) {
        View<double> a(Ga.data(), 1, 7), b(Gb.data(), 1, 7), n(GN.data(), 1, 7);
        if (law == 1)
          FRCSGS(v, E, a, b, 90.0, I, L);
        else
          FRCSGC(v, 7, v, E, a, b, n, 90.0, 60.0, I, L);
      };
      // The two ends slide in opposite directions (five points) and in the same one.
      expectConsistentTangent(f, {0.02, 0.01, -0.015, 0.0, 0.001, 0.0, 0.0}, 1e-7, 1e-5);
      expectConsistentTangent(f, {0.02, 0.01, 0.015, 0.0, 0.001, 0.0, 0.0}, 1e-7, 1e-5);
    }
}

TEST(FrictionKernels, PressureWeightAndGeometryCases) {
  std::vector<double> tan = {1, 0, 1, 0}, frc = {5, 0, 3, 4};
  const std::int32_t one[1] = {1}, two[2] = {1, 2};
  View<double> T(tan.data(), 2, 4), F(frc.data(), 2, 4);
  EXPECT_EQ(CNTPRS(1, one, T, F, 2, 1.0, {}), 0.0);   // purely tangential force
  EXPECT_EQ(CNTPRS(2, two, T, F, 2, 2.0, {}), 1.0);   // inner node: half of 4, over 2
  EXPECT_EQ(CNTPRS(2, two, T, F, 2, 2.0, {2}), 2.0);  // edge node: all of it
  EXPECT_EQ(CNTPRS(2, two, T, F, 2, 0.0, {2}), 0.0);  // zero weight: no pressure
  EXPECT_EQ(SEGWGT(1, 0, 3, 0, true), 4.0);
  EXPECT_EQ(SEGWGT(1, 0, 3, 0, false), 2.0);
  // A master that does not rotate leaves the fifth entries of a node pair's columns at 0.
  std::array<double, 5> gt{}, gn{};
  const double t[2] = {0.6, 0.8}, d0[2] = {0, 0}, d[2] = {2, 1};
  IFGEO4(t, d0, View<double>(gt.data(), 1, 5), View<double>(gn.data(), 1, 5));
  EXPECT_EQ(gt[4], 0.0);
  EXPECT_EQ(gn[4], 0.0);
  IFGEO4(t, d, View<double>(gt.data(), 1, 5), View<double>(gn.data(), 1, 5));
  EXPECT_NEAR(gt[4], -(2 * 0.8 - 1 * 0.6), 1e-15);
  EXPECT_NEAR(gn[4], -(2 * 0.6 + 1 * 0.8), 1e-15);
}

// A slave segment (0, 1)-(L, 1) of a block's top on a flat rigid die at y = 1.
struct SegmentOnDie {
  test::ContactFixture f;
  int s1 = 0, s2 = 0, die = 0;
  std::vector<std::int32_t> pairs, eqn, eqnRef;
  std::vector<double> urzRef, nodtan, nodfrc;
  std::vector<std::int32_t> edges;
  ContactData M;
  RigidPairInputs in;
  explicit SegmentOnDie(double L) {
    s1 = f.node(0.0, 1.0);
    s2 = f.node(L, 1.0);
    const int b0 = f.node(L, 0.0), b1 = f.node(0.0, 0.0);
    f.meshBoundary({b1, b0, s2, s1, b1});
    die = f.curve({{L + 1.0, 1.0, -1.0, 1.0}});
    f.pair(1, die);
    M = f.data();
    pairs = {5, 1, die, 4, 3, 1, 1};
    eqn = {1, 2, 3, 4, 0, 0, 0, 0};
    eqnRef = {0, 0, 0, 0, 0, 0};
    urzRef = {0, 0, 0, 0, 0, 0};
    nodtan.assign(8, 0.0);
    nodfrc.assign(8, 0.0);
    in.M = &M;
    in.URZref = View<double>(urzRef.data(), 1, 6);
    in.EQNNUM = View<std::int32_t>(eqn.data(), 1, 8);
    in.EQNref = View<std::int32_t>(eqnRef.data(), 1, 6);
    in.NODTAN = View<double>(nodtan.data(), 1, 8);
    in.NODFRC = View<double>(nodfrc.data(), 1, 8);
    in.edges = &edges;
    in.IGEOTP = 2;
  }
  PairTable table() { return PairTable{View<std::int32_t>(pairs.data(), 1, 7)}; }
};

TEST(RigidPairs, ShearFrictionOfASlidingBlockHasTheClosedForm) {
  const double L = 2.0, m = 0.4, sbar = 120.0, u = 0.05;
  for (int mode = 1; mode <= 2; ++mode) {
    SegmentOnDie s(L);
    s.f.vx(s.s1) = s.f.vx(s.s2) = u;  // the block slides in +x, the die stands
    FrictionLaw law;
    law.P = 1e6;
    law.a0 = 1e-3;
    law.mu = m;
    law.type = 1;
    law.residualMode = mode;
    s.in.sbar = sbar;
    PairElement E;
    ASSERT_TRUE(FRCTP5(s.table(), 1, s.in, law, E));
    // The force on the block, opposite to its sliding: from the residual (mode 1) or the
    // secant matrix times the velocity (mode 2).
    double fx = 0.0;
    for (int i : {0, 2}) {
      if (mode == 1) {
        fx += E.r[std::size_t(i)];
      } else {
        for (int j = 0; j < 7; ++j) fx -= E.K[std::size_t(i + 7 * j)] * E.v[std::size_t(j)];
      }
    }
    const double expected = -m * sbar / std::sqrt(3.0) * L * (2.0 / kPi) * std::atan(u / 1e-3);
    EXPECT_NEAR(fx, expected, 1e-9 * std::fabs(expected)) << mode;
  }
}

TEST(RigidPairs, NormalPenaltyMakesTheSegmentFollowItsDie) {
  SegmentOnDie s(1.5);
  s.urzRef = {0.0, 0.0, 0.0, 0.0, -0.3, 0.0};  // the die (boundary 2) moves down
  FrictionLaw law;
  law.P = 1e8;
  law.residualMode = 2;
  PairElement E;
  ASSERT_TRUE(FRCTP5(s.table(), 1, s.in, law, E));
  PRSRHS(E, 2);
  // The slave velocities (any sliding, the die's normal speed) satisfy K v = r.
  const std::array<double, 4> vf = {0.2, -0.3, 0.7, -0.3};
  for (int i = 0; i < 4; ++i) {
    double kv = 0.0;
    for (int j = 0; j < 4; ++j) kv += E.K[std::size_t(i + 7 * j)] * vf[std::size_t(j)];
    EXPECT_NEAR(kv, E.r[std::size_t(i)], 1e-6 * law.P) << i;
  }
  EXPECT_GT(E.K[std::size_t(1 + 7 * 1)], 0.0);
}

TEST(RigidPairs, NodeOnCurveTangentAndDerivedRecordsTakeOnlyThePenalty) {
  SegmentOnDie s(1.0);
  s.pairs = {4, 1, s.die, 4, 1, 0, 0};
  s.f.vx(s.s1) = 0.003;
  s.f.vy(s.s1) = -0.01;
  s.nodfrc = {0, 0, 0, 0, 0, -5.0, 0, -5.0};  // the slave node (position 4 = node 1)
  s.nodfrc[0] = 0.5, s.nodfrc[1] = -8.0;
  s.in.sbar = 50.0;
  FrictionLaw law;
  law.P = 1e4;
  law.a0 = 1e-3;
  law.mu = 0.3;
  law.type = 2;
  law.residualMode = 1;
  PairElement E;
  ASSERT_TRUE(FRCTP4(s.table(), 1, s.in, law, E));
  const Kernel f = [&](View<double> v, const ElementSystem& K) {
    PairElement e;
    const double vx = s.f.vx(s.s1), vy = s.f.vy(s.s1);
    s.f.vx(s.s1) = v(1), s.f.vy(s.s1) = v(2);
    s.urzRef[3] = v(3), s.urzRef[4] = v(4), s.urzRef[5] = v(5);
    FRCTP4(s.table(), 1, s.in, law, e);
    s.f.vx(s.s1) = vx, s.f.vy(s.s1) = vy;
    for (int i = 1; i <= 25; ++i) K.K(i) = e.K[std::size_t(i - 1)];
    for (int i = 1; i <= 5; ++i) K.r(i) = e.r[std::size_t(i - 1)];
  };
  expectConsistentTangent(f, {0.003, -0.01, 0.0, 0.0, 0.0}, 1e-8, 1e-5);
  // A derived record: the normal penalty alone.
  s.pairs[0] = -4;
  PairElement D;
  ASSERT_TRUE(FRCTP4(s.table(), 1, s.in, law, D));
  EXPECT_NEAR(D.K[0], 0.0, 1e-12);  // no tangential (x) stiffness on a flat die
  EXPECT_NEAR(D.K[std::size_t(1 + 5)], law.P, 1e-9);
}

// A slave segment of an upper block lying on a run of four master nodes of a lower block.
struct SegmentOnRun {
  test::ContactFixture f;
  std::vector<std::int32_t> pairs, eqn, edges;
  std::vector<double> nodtan, nodfrc;
  ContactData M;
  RigidPairInputs in;
  SegmentOnRun() {
    for (int i = 0; i < 4; ++i) f.node(1.0 * i, 0.0);        // master nodes 1..4
    const int s1 = f.node(2.6, 0.0), s2 = f.node(0.4, 0.0);  // slave segment (5 -> 6)
    f.meshBoundary({4, 3, 2, 1});                            // master list, right to left
    f.meshBoundary({s1, s2});
    M = f.data();
    pairs = {3, 2, 1, 1, 2, 1, 4};
    eqn.resize(12);
    for (int i = 0; i < 12; ++i) eqn[std::size_t(i)] = i + 1;
    nodtan.assign(12, 0.0);
    nodfrc.assign(12, 0.0);
    in.M = &M;
    in.EQNNUM = View<std::int32_t>(eqn.data(), 1, 12);
    in.NODTAN = View<double>(nodtan.data(), 1, 12);
    in.NODFRC = View<double>(nodfrc.data(), 1, 12);
    in.edges = &edges;
    in.IGEOTP = 2;
    in.sbar = 80.0;
  }
  PairTable table() { return PairTable{View<std::int32_t>(pairs.data(), 1, 7)}; }
  // The element at nodal velocities u (12 values), written into the fixture.
  void at(const std::vector<double>& u, PairElement& E, const FrictionLaw& L) {
    for (int n = 1; n <= 6; ++n)
      f.vx(n) = u[std::size_t(2 * n - 2)], f.vy(n) = u[std::size_t(2 * n - 1)];
    const std::int32_t type = pairs[0];
    if (type == 3 || type == 2)
      FRCTP2(table(), 1, in, L, E);
    else
      FRCTP1(table(), 1, in, L, E);
  }
};

// The element's residual and tangent as a kernel over the nodal velocities (the element's
// node list maps them).
Kernel pairKernel(SegmentOnRun& s, const FrictionLaw& L) {
  return [&s, L](View<double> v, const ElementSystem& K) {
    std::vector<double> u(12);
    for (int i = 1; i <= 12; ++i) u[std::size_t(i - 1)] = v(i);
    PairElement E;
    s.at(u, E, L);
    // Scatter the element into the 12 nodal slots by its equation numbers.
    for (int a = 0; a < E.N; ++a) {
      const int i = E.LM[std::size_t(a)];
      K.r(i) += E.r[std::size_t(a)];
      for (int b = 0; b < E.N; ++b) K.k(i, E.LM[std::size_t(b)]) += E.K[std::size_t(a + E.N * b)];
    }
  };
}

TEST(MeshedPairs, TangentsMatchCentralDifferencesAndRigidMotionIsFree) {
  struct Case {
    std::vector<std::int32_t> record;
    std::int32_t frictionType;
  };
  const std::vector<Case> cases = {
      {{3, 2, 1, 1, 2, 1, 4}, 2},  // run of four master nodes: three intervals
      {{3, 2, 1, 1, 2, 1, 3}, 1},  // run of three
      {{2, 2, 1, 1, 2, 2, 3}, 2},  // one master segment
      {{1, 2, 1, 1, 2, 3, 0}, 2},  // the slave node 5 on master segment 2 -> 3
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record[0] * 10 + c.record[6]);
    SegmentOnRun s;
    s.pairs = c.record;
    s.nodfrc[9] = -30.0, s.nodfrc[11] = -20.0;  // normal reactions of the slave nodes
    s.nodtan = {1, 0, 1, 0, 1, 0, 1, 0, -1, 0, -1, 0};
    FrictionLaw L;
    L.P = 1e3;
    L.a0 = 1e-3;
    L.mu = 0.2;
    L.type = c.frictionType;
    L.residualMode = 1;
    const std::vector<double> u = {0.0, 0.0, 0.001,  0.0,  0.0,   0.0,
                                   0.0, 0.0, -0.002, 0.01, 0.003, -0.01};
    expectConsistentTangent(pairKernel(s, L), u, 1e-8, 1e-5);
    // A rigid translation of both blocks along the interface: no residual.
    std::vector<double> t(12);
    for (int i = 0; i < 12; i += 2) t[std::size_t(i)] = 0.04;
    const Built b = build(pairKernel(s, L), t);
    for (double r : b.r) EXPECT_NEAR(r, 0.0, 1e-9);
  }
}

TEST(MeshedPairs, CornerTieBindsBothComponents) {
  SegmentOnRun s;
  s.pairs = {-2, 2, 1, 1, 2, 0, 0};  // slave node 5 tied to master node 3
  FrictionLaw L;
  L.P = 50.0;
  L.residualMode = 1;
  PairElement E;
  s.f.vx(5) = 0.3, s.f.vy(5) = -0.1;
  ASSERT_TRUE(TIEPEN(s.table(), 1, s.in, L, E));
  ASSERT_EQ(E.N, 4);
  EXPECT_NEAR(E.r[0], -50.0 * 0.3, 1e-12);
  EXPECT_NEAR(E.r[1], 50.0 * 0.1, 1e-12);
  EXPECT_NEAR(E.r[2], 50.0 * 0.3, 1e-12);
  EXPECT_NEAR(E.K[0], 50.0, 1e-12);
  EXPECT_NEAR(E.K[2], -50.0, 1e-12);
}

TEST(MeshedPairs, RunGeometry) {
  // Five points: the slave segment over three master nodes has one interior contact point.
  const double P[10] = {2.6, 0.0, 0.4, 0.0, 3.0, 0.0, 2.0, 0.0, 1.0, 0.0};
  std::array<double, 10 * 6> g{};
  std::array<double, 3> xi{};
  ASSERT_TRUE(IFGEO3(P, 5, View<double>(g.data(), 1, 60), 10, xi.data()));
  EXPECT_EQ(xi[0], -1.0);
  EXPECT_NEAR(xi[1], 2.0 * (2.6 - 2.0) / 2.2 - 1.0, 1e-14);
  EXPECT_EQ(xi[2], 1.0);
  // A zero-length first master segment leaves every column at 0.
  const double Q[10] = {2.6, 0.0, 0.4, 0.0, 3.0, 0.0, 3.0, 0.0, 1.0, 0.0};
  g.fill(7.0);
  EXPECT_FALSE(IFGEO3(Q, 5, View<double>(g.data(), 1, 60), 10, xi.data()));
  for (double x : g) EXPECT_EQ(x, 0.0);
  // The master run wraps past the end of a closed master list.
  std::vector<std::int32_t> rec = {3, 1, 2, 1, 2, 7, 2};
  EXPECT_EQ(masterRun(PairTable{View<std::int32_t>(rec.data(), 1, 7)}, 1, 8),
            (std::vector<std::int32_t>{7, 1, 2}));
}

// A run longer than a pair element holds (ten master nodes, here almost the whole of a
// closed list of a million positions) stops the run as not available before it is built.
TEST(MeshedPairTerms, OverlongMasterRunStopsBeforeItIsBuilt) {
  test::StopCapture capture(1);
  std::vector<std::int32_t> rec = {3, 1, 2, 1, 2, 3, 2};
  EXPECT_THROW(masterRun(PairTable{View<std::int32_t>(rec.data(), 1, 7)}, 1, 1000000), ProcessEnd);
  EXPECT_NE(capture.listing.find("more than ten master nodes is not available"), std::string::npos);
}

// The interface record of a pair with the words the friction reads.
struct Record {
  std::vector<double> w = std::vector<double>(40, 0.0);
  InterfaceRecord view() const { return InterfaceRecord{w.data()}; }
};

TEST(InterfaceCoefficients, RecordLaws) {
  View<double> noTab;
  View<std::int32_t> noDir;
  const FrictionWindows noWin;
  const ContactPoint point;
  ContactPointState S;
  FrictionCoefficients c;
  Record r;
  // A pair without interface touches nothing but the flag.
  r.w[ifw::frictionValue - 1] = 0.7;
  c.value = 9.0;
  frictionCoefficients(r.view(), noTab, noDir, S, noWin, point, c);
  EXPECT_EQ(c.flag, 0);
  EXPECT_EQ(c.value, 9.0);
  // Type 3 with a constant: the single-precision square root of 3.
  r.w[ifw::flag - 1] = 1.0;
  r.w[ifw::frictionType - 1] = 3.0;
  r.w[ifw::frictionValue - 1] = 0.3;
  frictionCoefficients(r.view(), noTab, noDir, S, noWin, point, c);
  EXPECT_EQ(c.value, 0.3 * 1.7320507764816284);
  EXPECT_EQ(c.value, 0.5196152329444885);
  // A table number without a model code leaves the value.
  r.w[ifw::frictionTable - 1] = 2.0;
  c.value = 9.0;
  frictionCoefficients(r.view(), noTab, noDir, S, noWin, point, c);
  EXPECT_EQ(c.value, 9.0);
  // Model 6 saturates with the pressure; model 7 grows with the strain rate.
  r.w[ifw::frictionTable - 1] = 0.0;
  r.w[ifw::frictionCode - 1] = 6.0;
  r.w[ifw::modelA - 1] = 0.25;
  r.w[ifw::modelB - 1] = 0.1;
  r.w[ifw::frictionType - 1] = 2.0;
  S.pressure = 0.0;
  frictionCoefficients(r.view(), noTab, noDir, S, noWin, point, c);
  EXPECT_EQ(c.value, 0.0);
  S.pressure = -1e4;
  frictionCoefficients(r.view(), noTab, noDir, S, noWin, point, c);
  EXPECT_NEAR(c.value, 0.25, 1e-15);
  r.w[ifw::frictionCode - 1] = 7.0;
  S.strainRate = 3.0;
  frictionCoefficients(r.view(), noTab, noDir, S, noWin, point, c);
  EXPECT_NEAR(c.value, 0.25 * 1.3, 1e-15);
  // Combined friction: the second coefficient is the cap factor.
  r.w[ifw::frictionCode - 1] = 0.0;
  r.w[ifw::frictionType - 1] = 4.0;
  r.w[ifw::second - 1] = 0.6;
  frictionCoefficients(r.view(), noTab, noDir, S, noWin, point, c);
  EXPECT_EQ(c.type, 4);
  EXPECT_EQ(c.second, 0.6);
  EXPECT_EQ(c.value, 0.3);
}

// Windows: a square outline (counter-clockwise) of kind 1 as the pair's friction window, and a
// kind-7 window attached to boundary segments.
struct Windows {
  std::vector<double> rows = std::vector<double>(3 * 20, 0.0);
  std::vector<double> pts = {0, 0, 1, 0, 1, 1, 0, 1, 0, 0};  // last repeats the first
  std::vector<double> objrec = std::vector<double>(86, 0.0);
  std::vector<double> bndry = std::vector<double>(10, 0.0);
  std::vector<std::int32_t> segcod, wnm, objtbl, bndnod;
  FrictionWindows W;
  double& word(int w, int k) { return rows[std::size_t(20 * (w - 1) + k - 1)]; }
  Windows() {
    word(1, 1) = 1, word(1, 2) = 1, word(1, 3) = 5, word(1, 7) = 3, word(1, 8) = 0.1;
    word(2, 1) = 7, word(2, 14) = 2, word(2, 10) = 0.45;
    word(3, 1) = 1, word(3, 2) = 1, word(3, 3) = 4, word(3, 7) = 2, word(3, 8) = 0.9;
    // Boundary 1: four nodes 11..14 from position 1; segment 3 (13 -> 14) uses window 1 of
    // the object's segment windows, which start at window 2.
    bndnod = {11, 12, 13, 14};
    bndry[2] = 4, bndry[3] = 1;
    segcod = {0, 0, 9};
    wnm = {0, 0, 1};
    objtbl.assign(kObjRowLength, 0);
    objWord(View<std::int32_t>(objtbl.data(), kObjRowLength, kObjRowLength), 1, kObjFirstBdy) = 1;
    objWord(View<std::int32_t>(objtbl.data(), kObjRowLength, kObjRowLength), 1, kObjLastBdy) = 1;
    objrec[orec::firstFrictionWindow - 1] = 2;
    W.BCWIN = View<double>(rows.data(), 20, 60);
    W.WINPTS = View<double>(pts.data(), 2, 10);
    W.OBJREC = View<double>(objrec.data(), 86, 86);
    W.BNDRY = View<double>(bndry.data(), 10, 10);
    W.SEGCOD = View<std::int32_t>(segcod.data(), 1, 3);
    W.BNDWNM = View<std::int32_t>(wnm.data(), 1, 3);
    W.OBJTBL = View<std::int32_t>(objtbl.data(), kObjRowLength, kObjRowLength);
    W.BNDNOD = View<std::int32_t>(bndnod.data(), 1, 4);
    W.NW = 20, W.objRow = 86, W.bndRow = 10, W.count = 3, W.NUMOBJ = 1;
  }
};

TEST(FrictionWindows, PairWindowThenSegmentWindowOverrideTheRecord) {
  Windows w;
  Record r;
  r.w[ifw::flag - 1] = 1.0;
  r.w[ifw::frictionType - 1] = 1.0;
  r.w[ifw::frictionValue - 1] = 0.7;
  r.w[ifw::windowSwitch - 1] = 1.0;
  r.w[ifw::firstWindow - 1] = 1.0;
  r.w[ifw::lastWindow - 1] = 1.0;
  ContactPoint C;
  C.b1 = 1;
  C.count = 2;
  C.nodes[0] = 11, C.nodes[1] = 12;
  C.xy[0][0] = 0.2, C.xy[0][1] = 0.5, C.xy[1][0] = 0.4, C.xy[1][1] = 0.5;
  FrictionCoefficients c;
  ContactPointState S;
  frictionCoefficients(r.view(), {}, {}, S, w.W, C, c);
  EXPECT_EQ(c.type, 3);  // the pair window: constant stress 0.1 x single-precision sqrt 3
  EXPECT_EQ(c.value, 0.1 * 1.7320507764816284);
  // Outside the window the record holds.
  C.xy[0][0] = C.xy[1][0] = 3.0;
  frictionCoefficients(r.view(), {}, {}, S, w.W, C, c);
  EXPECT_EQ(c.type, 1);
  EXPECT_EQ(c.value, 0.7);
  // A one-node contact at node 13, where only the second segment (13 -> 14) carries code 9:
  // the segment's window (object window 1 = window row 2) gives type 2 and 0.45.
  C.count = 1;
  C.nodes[0] = 13;
  frictionCoefficients(r.view(), {}, {}, S, w.W, C, c);
  EXPECT_EQ(c.type, 2);
  EXPECT_EQ(c.value, 0.45);
  // A two-node contact on a segment whose code is not 9 keeps the record's law.
  C.count = 2;
  C.nodes[0] = 12, C.nodes[1] = 11;
  frictionCoefficients(r.view(), {}, {}, S, w.W, C, c);
  EXPECT_EQ(c.type, 1);
}

}  // namespace
}  // namespace kal

namespace kal {
namespace {

TEST(PairData, ExpansionSlidingAndPartnerSegment) {
  // Slave segment (0, 1)-(2, 1) of boundary 1, doubled in length over the step.
  test::ContactFixture f;
  const int a = f.node(0.0, 1.0), b = f.node(2.0, 1.0);
  f.meshBoundary({a, b});
  // A closed partner run of four nodes around (0..2, 1..0): last segment 8 -> 5 under P.
  const int p1 = f.node(2.0, 1.0), p2 = f.node(2.0, 0.0), p3 = f.node(0.0, 0.0),
            p4 = f.node(0.0, 1.0);
  f.meshBoundary({p1, p2, p3, p4, p1});
  const int die = f.curve({{-1.0, 1.0, 3.0, 1.0}});
  ContactData M = f.data();
  std::vector<double> bcv(2 * 6, 0.0), tmp = {100, 300, 0, 0, 0, 0}, trc(12, 0.0), ref(9, 0.0);
  bcv[2] = 1.0;  // node b moved by 1 in x during the step
  PairDataInputs in;
  in.NODBCV = View<double>(bcv.data(), 1, 12);
  in.NODTMP = View<double>(tmp.data(), 1, 6);
  in.NODTRC = View<double>(trc.data(), 1, 12);
  in.URZref = View<double>(ref.data(), 1, 9);
  std::vector<std::int32_t> rec = {3, 1, 2, 1, 2, 4, 1};
  PairTable P{View<std::int32_t>(rec.data(), 1, 7)};
  PairData d = IFPDAT(M, P, 1, in);
  EXPECT_DOUBLE_EQ(d.sexp, 2.0);
  EXPECT_DOUBLE_EQ(d.tmp2, 200.0);
  EXPECT_EQ(d.pnod[0], p4);  // the closing segment: (last, first)
  EXPECT_EQ(d.pnod[1], p1);
  // A one-node contact: the same node twice and no expansion.
  rec = {1, 1, 2, 2, 3, 4, 0};
  d = IFPDAT(M, P, 1, in);
  EXPECT_EQ(d.n1, b);
  EXPECT_EQ(d.n2, b);
  EXPECT_EQ(d.sexp, 1.0);
  // Against the rigid die moving at 0.3 in x: slave nodes at 1.0 slide at +0.7 along it.
  f.vx(a) = f.vx(b) = 1.0;
  ref[6] = 0.3;  // the die is boundary 3: reference slots 7 to 9
  rec = {5, 1, die, 1, 2, 1, 1};
  d = IFPDAT(M, P, 1, in);
  EXPECT_NEAR(d.slide, 0.7, 1e-14);
  EXPECT_DOUBLE_EQ(d.tmp1, d.tmp2);
  rec[5] = 0;  // no entity for the first node: no sliding
  EXPECT_EQ(SLDRIG(M, P, 1, in.URZref, 2), 0.0);
}

TEST(InterfaceCoefficients, PairDataLaws) {
  Record r;
  r.w[ifw::flag - 1] = 1.0;
  r.w[ifw::frictionType - 1] = 2.0;
  r.w[ifw::frictionCode - 1] = 8.0;
  r.w[ifw::modelA - 1] = 0.2;
  r.w[ifw::modelB - 1] = -0.5;
  ContactPointState S;
  FrictionCoefficients c;
  CNTW = {};
  frictionCoefficients(r.view(), {}, {}, S, {}, {}, c);  // no sliding: raised to 1e-8
  EXPECT_NEAR(c.value, 0.2 * std::pow(1e-8, -0.5), 1e-6);
  EXPECT_EQ(CNTW.IFPWFL, 1.0);
  EXPECT_EQ(CNTW.IFPWEX, -0.5);
  r.w[ifw::modelB - 1] = 0.5;
  frictionCoefficients(r.view(), {}, {}, S, {}, {}, c);
  EXPECT_EQ(c.value, 0.0);
  // A table over the interface temperature (table 1: (0, 0.1), (1000, 0.5)).
  std::vector<double> tab = {0.0, 0.1, 1000.0, 0.5};
  std::vector<std::int32_t> dir = {1, 0, 5, 0};
  r.w[ifw::frictionCode - 1] = 3.0;
  r.w[ifw::frictionTable - 1] = 1.0;
  S.temperature = 500.0;
  frictionCoefficients(r.view(), View<double>(tab.data(), 1, 4),
                       View<std::int32_t>(dir.data(), 1, 4), S, {}, {}, c);
  EXPECT_NEAR(c.value, 0.3, 1e-14);
  CNTW = {};
}

}  // namespace
}  // namespace kal
