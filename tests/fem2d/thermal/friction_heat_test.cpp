// Friction heat of sliding contact: a strip sliding over a rigid die (segment pairs) and
// over a second meshed strip, against tau v L (2/pi) atan(v/a0) split by the heat partition.
#include "fem2d/thermal/friction_heat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "fem2d/common/contact_blocks.h"
#include "fem2d/common/die_words.h"
#include "fem2d/common/optimisation_blocks.h"
#include "fem2d/contact/friction_tangent.h"
#include "lib2d/process.h"
#include "tests/support/stop_capture.h"

namespace kal {
namespace {

constexpr double kPi = 3.14159265358979;
constexpr double kSqrt3f = 1.7320507764816284;

// Boundary 1: the bottom edge of a slave strip (n segments over [x0, x0 + W] at y = 0,
// elements 1..n), sliding at v along x. Boundary 2: a flat rigid die (one line entity under
// the strip, at rest) or, with `meshed`, the top edge of a second strip (m = n segments,
// elements n + 1 .. 2n, at rest).
struct SlidingStrip {
  static constexpr int kNW = 40;
  int n, N;
  std::vector<double> rz, urz, tn, bndry = std::vector<double>(2 * 40, 0.0), crvent, ifpair;
  std::vector<double> efstrs, epsrat, nodtrc, nodfrc, nodtan, q,
      matrec = std::vector<double>(2 * 170, 0.0);
  std::vector<std::int32_t> bndnod, bndelm, cnpair, elmmat, tabdir = {1, 0};
  std::vector<double> tabdat = {0.0};
  FrictionHeatArgs a;

  int ndof = 2;

  // With ndof 3 the slave nodes move out of the plane at v instead of along x.
  SlidingStrip(int n_, double x0, double W, double v, bool meshed, int ndof_ = 2)
      : n(n_), ndof(ndof_) {
    N = meshed ? 2 * (n + 1) : n + 1;
    for (int i = 0; i <= n; ++i) rz.insert(rz.end(), {x0 + W * i / n, 0.0});
    for (int i = 0; i <= n && meshed; ++i) rz.insert(rz.end(), {x0 + W * i / n, 0.0});
    urz.assign(ndof * N + (ndof + 1) * 2, 0.0);
    for (int i = 0; i <= n; ++i) urz[ndof * i + (ndof == 3 ? 2 : 0)] = v;
    tn.assign(N, 20.0);
    for (int i = 1; i <= n + 1; ++i) bndnod.push_back(i), bndelm.push_back(std::min(i, n));
    bndry[2] = n + 1, bndry[3] = 1;
    if (meshed) {
      for (int i = 1; i <= n + 1; ++i)
        bndnod.push_back(n + 1 + i), bndelm.push_back(n + std::min(i, n));
      bndry[40 + 2] = n + 1, bndry[40 + 3] = n + 2;
      for (int q_ = 1; q_ <= n; ++q_)
        cnpair.insert(cnpair.end(), {2, 1, 2, q_, q_ + 1, q_, q_ + 1});
    } else {
      bndry[40 + 4] = 1, bndry[40 + 5] = 1;  // one entity, from entity word 1
      crvent = {1.0, x0 > 0.0 ? 0.5 * x0 : x0 - 1.0, 0.0, x0 + W + 1.0, 0.0, 0.0};
      for (int q_ = 1; q_ <= n; ++q_) cnpair.insert(cnpair.end(), {5, 1, 2, q_, q_ + 1, 1, 1});
    }
    const int E = meshed ? 2 * n : n;
    efstrs.assign(E, 0.0), epsrat.assign(E, 0.1), elmmat.assign(E, 1);
    for (int e = n; e < E; ++e) elmmat[e] = 2;
    nodtrc.assign(2 * N, 0.0), nodfrc.assign(2 * N, 0.0), q.assign(N, 0.0);
    ifpair.assign(kNW * 4, 0.0);
    ifpair[kNW * 2] = 1.0, ifpair[kNW * 2 + 11] = 1.0;  // record (1, 2): a0 = 0.001
    crvent.resize(6, 0.0);
    CNTW = {};
  }
  void law(int type, double mu) {
    ifpair[kNW * 2 + 2] = type;
    ifpair[kNW * 2 + 3] = mu;
  }
  void run(double cw, double fr, int IGEOTP) {
    a.CNPAIR = View<std::int32_t>(cnpair.data(), 7, cnpair.size());
    a.NIFREC = static_cast<std::int32_t>(cnpair.size() / 7);
    a.RZ = View<double>(rz.data(), 2, rz.size());
    a.URZ = View<double>(urz.data(), ndof, urz.size());
    a.TN = View<double>(tn.data(), 1, tn.size());
    a.CRVENT = View<double>(crvent.data(), 6, crvent.size());
    a.IFPAIR = View<double>(ifpair.data(), 1, ifpair.size());
    a.BNDRY = View<double>(bndry.data(), 40, bndry.size());
    a.TABDAT = View<double>(tabdat.data(), 1, 1);
    a.TABDIR = View<std::int32_t>(tabdir.data(), 1, 2);
    a.BNDNOD = View<std::int32_t>(bndnod.data(), 1, bndnod.size());
    a.NODTRC = View<double>(nodtrc.data(), 2, nodtrc.size());
    a.NODFRC = View<double>(nodfrc.data(), 2, nodfrc.size());
    a.NODTAN = View<double>(nodtan.data(), 2, nodtan.size());
    a.EFSTRS = View<double>(efstrs.data(), 1, efstrs.size());
    a.EPSRAT = View<double>(epsrat.data(), 1, epsrat.size());
    a.Q = View<double>(q.data(), 1, q.size());
    a.mat.MATREC = View<double>(matrec.data(), 170, matrec.size());
    a.mat.TABDAT = a.TABDAT;
    a.mat.TABDIR = a.TABDIR;
    a.mat.ELMMAT = View<std::int32_t>(elmmat.data(), 1, elmmat.size());
    a.mat.BNDELM = View<std::int32_t>(bndelm.data(), 1, bndelm.size());
    a.pairWords = kNW;
    a.NUMBDY = 2, a.NUMNP = N, a.NDOF = ndof, a.IGEOTP = IGEOTP;
    a.cw = cw, a.fr = fr;
    IFCHGN(a);
  }
  double sum(int from, int to) const {
    double s = 0.0;
    for (int i = from; i <= to; ++i) s += q[i - 1];
    return s;
  }
};

// On a rigid die the slave side keeps half the heat, tau v L (2/pi) atan(v/a0) / 2, shared
// by the nodes as their tributary lengths; the law gives tau: shear factor mu sbar / sqrt 3,
// Coulomb mu p, constant shear stress mu.
TEST(FrictionHeat, StripOnARigidDieKeepsHalfTheFrictionWork) {
  struct Case {
    int type;
    double mu, sbar, p, cw, fr, v;
    int IGEOTP;
    double tau;
  };
  const Case cases[] = {
      {1, 0.4, 150.0, 0.0, 1.0, 0.0, 0.02, 2, 0.4 * 150.0 / kSqrt3f},
      {1, 0.4, 150.0, 0.0, 0.9, 0.25, -0.02, 2, 0.4 * 150.0 / kSqrt3f},
      {2, 0.2, 150.0, 50.0, 1.0, 0.0, 0.5, 2, 0.2 * 50.0},
      {3, 12.0, 150.0, 0.0, 1.0, 0.0, 0.0005, 2, 12.0},
      {1, 0.3, 90.0, 0.0, 1.0, 0.0, 0.1, 1, 0.3 * 90.0 / kSqrt3f},
  };
  const int n = 4;
  const double x0 = 0.01, W = 0.04, a0 = 0.001;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type * 100 + c.IGEOTP * 10 + (c.fr > 0 ? 1 : 0));
    SlidingStrip s(n, x0, W, c.v, false);
    s.law(c.type, c.mu);
    for (double& e : s.efstrs) e = c.sbar;
    for (int i = 0; i <= n; ++i) s.nodtrc[2 * i + 1] = -c.p;
    s.run(c.cw, c.fr, c.IGEOTP);
    const double v = std::fabs(c.v);
    // Contact measure: the length, or the integral of the radius in axisymmetric geometry.
    const double area = c.IGEOTP == 1 ? 0.5 * ((x0 + W) * (x0 + W) - x0 * x0) : W;
    const double Q = c.tau * v * area * 2.0 / kPi * std::atan(v / a0);
    const double expected = 0.5 * c.cw * (1.0 - c.fr) * Q;
    EXPECT_NEAR(s.sum(1, n + 1) / expected, 1.0, 1e-9);
    if (c.IGEOTP == 2) {
      EXPECT_NEAR(s.q[0] / (expected / (2 * n)), 1.0, 1e-9);
      EXPECT_NEAR(s.q[2] / (expected / n), 1.0, 1e-9);
    }
  }
}

// With a third velocity component the sliding speed takes the relative out-of-plane speed:
// on a rigid die the die's rate (plane geometry with an out-of-plane velocity: the rate
// itself), on a meshed master the master's third component.
TEST(FrictionHeat, OutOfPlaneSlidingHeatsLikeInPlaneSliding) {
  const int n = 3;
  const double W = 0.03, a0 = 0.001, mu = 0.3, sbar = 90.0, ws = 0.08, wd = 0.03;
  const double tau = mu * sbar / kSqrt3f, v = ws - wd;
  const double Q = tau * v * W * 2.0 / kPi * std::atan(v / a0);
  for (const bool meshed : {false, true}) {
    SCOPED_TRACE(meshed);
    SlidingStrip s(n, 0.0, W, ws, meshed, 3);
    if (meshed)
      for (int i = 0; i <= n; ++i) s.urz[3 * (n + 1 + i) + 2] = wd;
    else
      s.urz[3 * s.N + 4 + 3] = wd;  // the die (boundary 2): rate, word 4 of its reference row
    s.law(1, mu);
    s.matrec[38] = s.matrec[170 + 38] = 1.0;  // equal conductivities: J = 0.5
    for (double& e : s.efstrs) e = sbar;
    s.run(1.0, 0.0, 5);
    EXPECT_NEAR(s.sum(1, n + 1) / (0.5 * Q), 1.0, 1e-9);
    if (meshed) {
      EXPECT_NEAR(s.sum(n + 2, 2 * n + 2) / (0.5 * Q), 1.0, 1e-9);
    }
  }
}

// No heat without friction or without sliding.
TEST(FrictionHeat, NoFrictionOrNoSlidingGivesNoHeat) {
  for (const double mu : {0.0, 0.3}) {
    SlidingStrip s(3, 0.0, 0.03, mu == 0.0 ? 0.1 : 0.0, false);
    s.law(1, mu);
    for (double& e : s.efstrs) e = 100.0;
    s.run(1.0, 0.0, 2);
    for (double v : s.q) EXPECT_EQ(v, 0.0);
  }
}

// A strip sliding over a meshed strip: the heat is split by the conductivities, J = k_s /
// (k_s + k_m) to the slave side and the rest to the master side.
TEST(FrictionHeat, MeshedStripsShareTheHeatByTheirConductivities) {
  const int n = 3;
  const double W = 0.03, v = 0.05, a0 = 0.001, mu = 0.5, sbar = 120.0, ks = 10.0, km = 30.0;
  SlidingStrip s(n, 0.0, W, v, true);
  s.law(1, mu);
  s.matrec[38] = ks, s.matrec[170 + 38] = km;
  s.matrec[40] = 1.0, s.matrec[170 + 40] = 1.0;
  for (double& e : s.efstrs) e = sbar;
  s.run(1.0, 0.0, 2);
  const double Q = mu * sbar / kSqrt3f * v * W * 2.0 / kPi * std::atan(v / a0);
  const double J = ks / (ks + km);
  EXPECT_NEAR(s.sum(1, n + 1) / (J * Q), 1.0, 1e-9);
  EXPECT_NEAR(s.sum(n + 2, 2 * n + 2) / ((1 - J) * Q), 1.0, 1e-9);
  EXPECT_NEAR(s.q[1] / (J * Q / n), 1.0, 1e-9);
  EXPECT_NEAR(s.q[n + 2] / ((1 - J) * Q / n), 1.0, 1e-9);
  std::printf("meshed strips: slave %.6g master %.6g of %.6g\n", s.sum(1, n + 1),
              s.sum(n + 2, 2 * n + 2), Q);
  // One slave segment over a run of three master nodes (type 3): the master nodes share the
  // master part as their tributary lengths.
  SlidingStrip r(2, 0.0, W, v, true);
  r.cnpair = {3, 1, 2, 1, 3, 1, 3};
  r.law(1, mu);
  r.matrec[38] = ks, r.matrec[170 + 38] = km;
  for (double& e : r.efstrs) e = sbar;
  r.run(1.0, 0.0, 2);
  EXPECT_NEAR(r.q[0] / (0.5 * J * Q), 1.0, 1e-9);
  EXPECT_NEAR(r.q[2] / (0.5 * J * Q), 1.0, 1e-9);
  EXPECT_EQ(r.q[1], 0.0);
  EXPECT_NEAR(r.q[3] / (0.25 * (1 - J) * Q), 1.0, 1e-9);
  EXPECT_NEAR(r.q[4] / (0.5 * (1 - J) * Q), 1.0, 1e-9);
  EXPECT_NEAR(r.q[5] / (0.25 * (1 - J) * Q), 1.0, 1e-9);
}

// Node pairs take the heat from the slave node's tangential force: Q = mu |c_w F_t v|; on a
// rigid die (type 4) the slave node keeps half of it, on a meshed master segment (type 1) the
// slave side keeps J Q and the master nodes share the rest by the slave node's position.
TEST(FrictionHeat, NodePairsTakeTheHeatOfTheTangentialForce) {
  const double W = 0.03, v = 0.05, mu = 0.4, Fx = 6.0, cw = 0.9;
  {
    SlidingStrip s(3, 0.0, W, v, false);
    s.cnpair = {4, 1, 2, 2, 1, 0, 0};
    s.law(1, mu);
    s.nodfrc[2] = Fx, s.nodfrc[3] = -20.0;  // node 2
    s.run(cw, 0.5, 2);                      // the reduction does not touch type 4
    EXPECT_NEAR(s.q[1], 0.5 * mu * cw * Fx * v, 1e-12);
    EXPECT_NEAR(s.sum(1, 4), s.q[1], 1e-15);
  }
  {
    const int n = 3;
    const double ks = 10.0, km = 30.0, J = ks / (ks + km), h = W / n;
    SlidingStrip s(n, 0.0, W, v, true);
    for (int i = n + 1; i < 2 * (n + 1); ++i) s.rz[2 * i] += 0.25 * h;  // master shifted
    s.cnpair = {1, 1, 2, 2, 1, 2, 0};  // slave node 2 (x = h) on master 0.25 h .. 1.25 h
    s.law(1, mu);
    s.matrec[38] = ks, s.matrec[170 + 38] = km;
    s.nodfrc[2] = Fx;
    s.run(cw, 0.0, 2);
    const double Q = mu * cw * Fx * v;
    EXPECT_NEAR(s.q[1], J * Q, 1e-12);
    EXPECT_NEAR(s.q[n + 1], 0.25 * (1 - J) * Q, 1e-12);
    EXPECT_NEAR(s.q[n + 2], 0.75 * (1 - J) * Q, 1e-12);
  }
}

// A temperature sensitivity pass of a run with deformation: the derivative of the heat of
// slave segments and nodes on a rigid die of a line or an arc equals the central difference of the
// heat along the design change: the nodes move, the slave velocities change by their sensitivities,
// the flow stress by R1 drate + R2 dstrain of the element, the nodal forces by theirs, and
// (segments) the regularising velocity by the derivative of the pair's reference sliding speed
// that the deformation pass kept. Under a pressure law the contact pressure is the nodes' normal
// force (across the held contact tangent) over their contact weights, the tributary lengths
// (plane: L/2 per end) or radius-weighted lengths (axisymmetric: L (2 r1 + r2) / 6, L (r1 +
// 2 r2) / 6) of their segments, both following the design. With the friction value of the
// pair as the design variable (kind 14) the heat per unit value joins, and with the flow stress
// as well (kind 16) the flow stress's own derivative. On an arc (centre (0.025, 0.2), radius
// 0.2, the strip near its lowest point, drawn either way) the tangent at each slave node turns as
// the node moves; with the die's speed as the design variable the die moves (its translation and
// velocity sensitivities) and its arc with it. Against a meshed master strip (slave segments on
// its segments or on a run of its nodes, a slave node on its segment) the columns, breakpoints
// and projections move with the nodes of both strips, and the sliding speed follows both strips'
// velocity sensitivities. Without friction nothing is added; a pressure law on an arc, a
// turning die, a traction that is not the
// force over those weights and a node without nodal force sensitivities stop the pass.
TEST(FrictionHeat, SensitivityPassGivesTheDerivativeOfTheHeat) {
  struct Case {
    const char* name;
    int type, law, IGEOTP;
    double mu;
    const char* stop;           // nullptr: built
    double ds = 0.0;            // design derivative of the reference sliding speed (a0 = 0.001 s)
    bool heldTraction = false;  // the traction stays -40 (another pass set it)
    bool value = false;         // the friction value is the design variable (kind 14)
    int arc = 0;                // the die an arc, drawn counter-clockwise (1) or clockwise (-1)
    bool dieMoves = false;      // the die's translation and velocity follow the design
    bool turns = false;         // the die turns about its centre
    bool flow = false;          // with the flow stress of the elements too (kind 16)
    bool forces = true;         // the deformation pass gave nodal force sensitivities
  };
  const Case cases[] = {
      {"segments, shear factor, plane", 5, 1, 2, 0.3, nullptr},
      {"segments, shear factor, axisymmetric", 5, 1, 1, 0.3, nullptr},
      {"segments, constant shear stress, axisymmetric", 5, 3, 1, 12.0, nullptr},
      {"segments, shear factor, axisymmetric, moving sliding speed", 5, 1, 1, 0.3, nullptr, 0.8},
      {"node, plane", 4, 1, 2, 0.4, nullptr},
      {"node, axisymmetric", 4, 1, 1, 0.4, nullptr},
      {"no friction", 5, 1, 2, 0.0, nullptr},
      {"segments, Coulomb, plane", 5, 2, 2, 0.3, nullptr},
      {"segments, Coulomb, axisymmetric", 5, 2, 1, 0.3, nullptr},
      {"segments, Coulomb, axisymmetric, moving sliding speed", 5, 2, 1, 0.3, nullptr, 0.8},
      {"segments, Coulomb with a shear limit, axisymmetric", 5, 4, 1, 0.2, nullptr},
      {"segments, Coulomb, traction not from the weights", 5, 2, 2, 0.3,
       "friction heat of slave segments under a pressure law", 0.0, true},
      {"segments on an arc", 5, 1, 2, 0.3, nullptr, 0.0, false, false, 1},
      {"segments on an arc drawn clockwise, axisymmetric", 5, 1, 1, 0.3, nullptr, 0.0, false, false,
       -1},
      {"segments on an arc, constant shear stress, moving sliding speed", 5, 3, 2, 12.0, nullptr,
       0.8, false, false, 1},
      {"segments on an arc, the die moving", 5, 1, 1, 0.3, nullptr, 0.0, false, false, 1, true},
      {"node on an arc", 4, 1, 2, 0.4, nullptr, 0.0, false, false, 1},
      {"node on an arc drawn clockwise, axisymmetric, the die moving", 4, 1, 1, 0.4, nullptr, 0.0,
       false, false, -1, true},
      {"node on a line, the die moving", 4, 1, 2, 0.4, nullptr, 0.0, false, false, 0, true},
      {"segments on an arc, friction value", 5, 1, 1, 0.3, nullptr, 0.0, false, true, 1},
      {"segments on an arc, Coulomb", 5, 2, 2, 0.3, "under a pressure law on curved rigid dies",
       0.0, false, false, 1},
      {"segments on a turning die", 5, 1, 2, 0.3, "friction heat other than", 0.0, false, false, 0,
       false, true},
      {"node on a turning arc", 4, 1, 2, 0.4, "friction heat other than", 0.0, false, false, 1,
       false, true},
      {"segments, shear factor, plane, friction value", 5, 1, 2, 0.3, nullptr, 0.0, false, true},
      {"segments, constant shear stress, axisymmetric, friction value", 5, 3, 1, 12.0, nullptr, 0.0,
       false, true},
      {"segments, Coulomb, axisymmetric, friction value", 5, 2, 1, 0.3, nullptr, 0.0, false, true},
      {"node, plane, friction value", 4, 1, 2, 0.4, nullptr, 0.0, false, true},
      // Pairs between meshes: the master strip (shifted by a quarter segment along x, sliding
      // back) moves with the design as well.
      {"meshed segments, shear factor, plane", 2, 1, 2, 0.3, nullptr},
      {"meshed segments, shear factor, axisymmetric, moving sliding speed", 2, 1, 1, 0.3, nullptr,
       0.8},
      {"meshed segments, Coulomb, axisymmetric", 2, 2, 1, 0.3, nullptr},
      {"meshed segments, constant shear stress, plane, friction value", 2, 3, 2, 12.0, nullptr, 0.0,
       false, true},
      {"segment on a run, shear factor, axisymmetric", 3, 1, 1, 0.3, nullptr, 0.8},
      {"segment on a run, Coulomb, plane", 3, 2, 2, 0.3, nullptr},
      {"segment on a run, shear factor, plane, friction value", 3, 1, 2, 0.3, nullptr, 0.0, false,
       true},
      {"node on a meshed segment, plane", 1, 1, 2, 0.4, nullptr},
      {"node on a meshed segment, axisymmetric, friction value", 1, 1, 1, 0.4, nullptr, 0.0, false,
       true},
      {"node on a meshed segment without nodal force sensitivities", 1, 1, 2, 0.4,
       "friction heat other than", 0.0, false, false, 0, false, false, false, false},
      // Friction value and flow stress together (kind 16).
      {"segments, shear factor, axisymmetric, friction value and flow stress", 5, 1, 1, 0.3,
       nullptr, 0.0, false, true, 0, false, false, true},
      {"meshed segments, shear factor, plane, friction value and flow stress", 2, 1, 2, 0.3,
       nullptr, 0.0, false, true, 0, false, false, true},
      {"segment on a run, Coulomb, plane, friction value and flow stress", 3, 2, 2, 0.3, nullptr,
       0.0, false, true, 0, false, false, true},
      {"node on a meshed segment, plane, friction value and flow stress", 1, 1, 2, 0.4, nullptr,
       0.0, false, true, 0, false, false, true},
  };
  const int n = 3;
  const double W = 0.03, x0 = 0.01, v = 0.002;
  // Design data of one variable: rows of 10 per node (coordinates 1-2, velocities 3-4, the
  // heat's derivative 7, forces 9-10), element rows (dstrain, drate, the flow stress's own
  // derivative), R1 = 5, R2 = 2.
  const int most = 2 * (n + 1);
  std::vector<double> dx(2 * most), dv(2 * most), dF(2 * most);
  for (int i = 0; i < most; ++i) {
    dx[2 * i] = 0.004 * std::sin(1.0 + i), dx[2 * i + 1] = 0.003 * std::cos(2.0 * i);
    dv[2 * i] = 0.0007 * (i - 1.3), dv[2 * i + 1] = 0.0002 * i;
    dF[2 * i] = 0.5 + i, dF[2 * i + 1] = -1.0 - 0.3 * i;
  }
  const std::vector<double> dstrain = {0.4, -0.7, 0.2, 0.3, -0.2, 0.5};
  const std::vector<double> drate = {-0.3, 0.6, 0.1, 0.2, 0.4, -0.5};
  const std::vector<double> dflow = {3.0, -2.0, 1.5, 0.7, -1.1, 2.4};  // the flow stress's own
  const double tangent[2] = {0.8, -0.6};  // the held contact tangent of every slave node
  // The die's translation and velocity sensitivities, and its velocity.
  const double dT[2] = {0.003, -0.002}, dV[2] = {0.0004, 0.0009}, V[2] = {0.001, -0.0005};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool meshed = c.type <= 3;
    const int N = meshed ? 2 * (n + 1) : n + 1, E = meshed ? 2 * n : n;
    auto strip = [&](double t) {
      auto s = std::make_unique<SlidingStrip>(n, x0, W, v, meshed);
      if (c.type == 4) s->cnpair = {4, 1, 2, 2, 1, 0, 0};
      const double Cx = 0.025 + (c.dieMoves ? t * dT[0] : 0.0),
                   Cy = 0.2 + (c.dieMoves ? t * dT[1] : 0.0);
      const double a = c.arc > 0 ? -5.0 * kPi / 6.0 : -kPi / 6.0, sweep = c.arc * 2.0 * kPi / 3.0;
      if (c.arc != 0)
        s->crvent = {2.0, Cx + 0.2 * std::cos(a), Cy + 0.2 * std::sin(a), Cx, Cy, sweep};
      if (c.dieMoves && c.arc == 0) s->crvent[2] += t * dT[1], s->crvent[4] += t * dT[1];
      if (c.dieMoves)
        for (int k = 0; k < 2; ++k) s->urz[2 * N + 3 + k] = V[k] + t * dV[k];
      if (c.turns) s->bndry[40 + dw::omega - 1] = 0.5;
      if (c.type == 3) s->cnpair = {3, 1, 2, 1, 4, 1, 4};  // the slave's ends on the whole run
      if (c.type == 1) s->cnpair = {1, 1, 2, 2, 1, 2, 0};  // slave node 2 on master 1 -> 2
      if (meshed) {
        s->matrec[38] = 10.0, s->matrec[170 + 38] = 30.0;  // J = 1/4
        // Velocities that differ from node to node, so that the turn of the segments and the
        // shift of the points along them change the relative velocities.
        for (int i = 0; i <= n; ++i) s->urz[2 * i + 1] = 0.0003 * (i % 2);
        for (int i = n + 1; i < N; ++i) {
          s->rz[2 * i] += 0.25 * W / n;
          s->urz[2 * i] = -0.5 * v * (1.0 + 0.3 * (i - n - 1)),
                     s->urz[2 * i + 1] = 0.0004 * (i % 3);
        }
      }
      s->law(c.law, c.mu + (c.value ? t : 0.0));
      s->ifpair[SlidingStrip::kNW * 2 + 11] = 1.0 + t * c.ds;
      for (int i = 0; i < N; ++i) {
        s->rz[2 * i] += t * dx[2 * i], s->rz[2 * i + 1] += t * dx[2 * i + 1];
        s->urz[2 * i] += t * dv[2 * i], s->urz[2 * i + 1] += t * dv[2 * i + 1];
        s->nodfrc[2 * i] = 3.0 + i + t * dF[2 * i], s->nodfrc[2 * i + 1] = -8.0 + t * dF[2 * i + 1];
        s->nodtrc[2 * i + 1] = -40.0;
      }
      for (int e = 0; e < E; ++e)
        s->efstrs[e] =
            100.0 + 10.0 * e + t * (5.0 * drate[e] + 2.0 * dstrain[e] + (c.flow ? dflow[e] : 0.0));
      s->nodtan.clear();
      for (int i = 0; i < N; ++i) s->nodtan.insert(s->nodtan.end(), {tangent[0], tangent[1]});
      if ((c.law == 2 || c.law == 4) && !c.heldTraction) {
        // The traction the contact pass leaves: the normal force over the contact weight.
        // (The slave strip's nodes: the master's tractions are not read.)
        // The slave segments of the pairs: each segment, or the one over the run (type 3).
        std::vector<double> w(N, 0.0);
        for (int i = 0; i < n; ++i) {
          const int j = c.type == 3 ? n : i + 1;
          const double *A = &s->rz[2 * i], *B = &s->rz[2 * j];
          const double L = std::hypot(B[0] - A[0], B[1] - A[1]);
          w[i] += c.IGEOTP == 1 ? L * (2.0 * A[0] + B[0]) / 6.0 : 0.5 * L;
          w[j] += c.IGEOTP == 1 ? L * (A[0] + 2.0 * B[0]) / 6.0 : 0.5 * L;
          if (c.type == 3) break;
        }
        for (int i = 0; i < N; ++i)
          s->nodtrc[2 * i + 1] =
              (tangent[0] * s->nodfrc[2 * i + 1] - tangent[1] * s->nodfrc[2 * i]) / w[i];
      }
      return s;
    };
    const double h = 1e-6;
    auto up = strip(h), down = strip(-h), base = strip(0.0);
    up->run(0.9, 0.1, c.IGEOTP);
    down->run(0.9, 0.1, c.IGEOTP);
    std::vector<double> sennod(10 * N, 0.0), senelm(3 * E), ec(19 * E, 0.0);
    for (int i = 0; i < N; ++i) {
      sennod[10 * i] = dx[2 * i], sennod[10 * i + 1] = dx[2 * i + 1];
      sennod[10 * i + 2] = dv[2 * i], sennod[10 * i + 3] = dv[2 * i + 1];
      sennod[10 * i + 6] = 1.0;  // added to
      sennod[10 * i + 8] = dF[2 * i], sennod[10 * i + 9] = dF[2 * i + 1];
    }
    for (int e = 0; e < E; ++e) {
      senelm[3 * e] = dstrain[e], senelm[3 * e + 1] = drate[e], senelm[3 * e + 2] = dflow[e];
      ec[19 * e] = 5.0, ec[19 * e + 1] = 2.0;
    }
    const DeformationHeatDesign d{View<double>(sennod.data(), 10, 10 * N),
                                  View<double>(senelm.data(), 3, 3 * E),
                                  View<double>(ec.data(), 19, 19 * E)};
    base->a.design = &d;
    OPTIM1 = {};
    OPTIM1.IOPT(3) = 1, OPTIM1.IOPT(4) = 1, OPTIM1.ISENS = 1, OPTIM1.IDV = 1;
    OPTIM1.IOPT(9) = c.forces ? 1 : 0;
    if (c.dieMoves) {
      OPTIM1.DIEMOT.size(1, 2);
      for (int k = 1; k <= 2; ++k)
        OPTIM1.DIEMOT.velocity[OPTIM1.DIEMOT.at(1, 2, k)] = dV[k - 1],
                                                      OPTIM1.DIEMOT
                                                          .translation[OPTIM1.DIEMOT.at(1, 2, k)] =
                                                          dT[k - 1];
    }
    if (c.value) {
      OPTIM1.IOPT(2) = c.flow ? 16 : 14;  // the friction value of the pair (strip, die)
      OPTIM1.DVIFC2.reset(6, 1);
      OPTIM1.DVIFC2(3, 1) = 1, OPTIM1.DVIFC2(4, 1) = 2;
    }
    SLIDSRC.assign(4, SlidingSpeedSource{});
    SLIDSRC[2].ds = {c.ds};  // pair record (1, 2)
    test::StopCapture stop(3);
    bool stopped = false;
    try {
      base->run(0.9, 0.1, c.IGEOTP);
    } catch (const ProcessEnd&) {
      stopped = true;
    }
    OPTIM1 = {};
    SLIDSRC.clear();
    EXPECT_EQ(stopped, c.stop != nullptr) << stop.listing;
    for (double q : base->q) EXPECT_EQ(q, 0.0);  // the heat itself is not added
    if (c.stop != nullptr) {
      EXPECT_NE(stop.listing.find(c.stop), std::string::npos) << stop.listing;
      continue;
    }
    double scale = 0.0;
    for (int i = 0; i < N; ++i) scale = std::max(scale, std::fabs(sennod[10 * i + 6] - 1.0));
    EXPECT_EQ(scale > 0.0, c.mu != 0.0);
    for (int i = 0; i < N; ++i) {
      const double fd = (up->q[i] - down->q[i]) / (2.0 * h);
      EXPECT_NEAR(sennod[10 * i + 6] - 1.0, fd, 1e-6 * std::max(std::fabs(fd), 1e-3 * scale))
          << "node " << i + 1;
    }
  }
}

}  // namespace
}  // namespace kal
