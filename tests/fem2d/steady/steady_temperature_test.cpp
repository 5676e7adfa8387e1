// The steady temperature step of the machining mode against analytic fields: conduction at
// rest, a field that the flow does not change, one-dimensional advection-diffusion, and
// convection at a boundary edge; the temperature floor and the thermal steady-state test.
#include "fem2d/steady/steady_temperature.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "fem2d/common/object_record.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/steady/steady_elements.h"
#include "fem2d/steady/steady_heat.h"
#include "lib2d/process.h"
#include "tests/fem2d/steady/steady_model.h"
#include "tests/support/listing.h"
#include "tests/support/scratch.h"

namespace kal {
namespace {

using test::SteadyModel;

// The held temperatures are imposed by a penalty of 1e9 times the diagonal: the fields below
// are exact to about 1e-9 of the temperature scale.
constexpr double kExact = 1e-8;

// Conduction at rest between two held faces: the linear profile, at every node of a
// distorted mesh, whether the step solves once (linear data, also with no passes asked for:
// one is made) or iterates to the tolerance (relaxed passes from zero temperatures).
TEST(SteadyTemperature, ConductionAtRestGivesTheExactLinearProfile) {
  const struct { int linear, passes; } cases[] = {{1, 60}, {1, 0}, {0, 60}};
  for (const auto [linear, passes] : cases) {
    SCOPED_TRACE(testing::Message() << linear << " " << passes);
    test::ListingCapture capture;
    SteadyModel m(6, 3, 3.0, 1.5, 2.0, 4.0, 0.0, 0.0, 2, 0.25);
    SOLT.ITHPRP() = linear;
    SOLT.words(4) = passes;
    for (int j = 0; j <= 3; ++j) {
      m.fix(m.mesh.node(0, j), 100.0);
      m.fix(m.mesh.node(6, j), 20.0);
    }
    m.solve();
    for (int n = 1; n <= m.mesh.nodes(); ++n)
      EXPECT_NEAR(m.T(n), 100.0 - 80.0 * m.mesh.x(n) / 3.0, 100.0 * kExact) << n;
    // The iteration prints its table; a linear problem solves once without one.
    EXPECT_EQ(capture.listing.find(" TEMPERATURE ITERATION ") != std::string::npos, linear == 0);
  }
}

// A field linear across the flow: transport along x leaves it as it is, and the upwind
// weights must not disturb it (distorted mesh, element Peclet number 1.5).
TEST(SteadyTemperature, FieldLinearAcrossTheFlowIsExact) {
  SteadyModel m(6, 4, 3.0, 2.0, 0.5, 1.0, 3.0, 0.0, 2, 0.25);
  for (int i = 0; i <= 6; ++i) {
    m.fix(m.mesh.node(i, 0), 50.0);
    m.fix(m.mesh.node(i, 4), 250.0);
  }
  m.solve();
  for (int n = 1; n <= m.mesh.nodes(); ++n)
    EXPECT_NEAR(m.T(n), 50.0 + 100.0 * m.mesh.y(n), 250.0 * kExact) << n;
}

// One-dimensional advection-diffusion between T(0) = 0 and T(L) = 1 at element Peclet
// numbers rc V h / (2 k) of 0.1, 1 and 10: T(x) = (exp(P x / L) - 1) / (exp(P) - 1),
// P = rc V L / k; the heat capacity takes part in the Peclet number.
TEST(SteadyTemperature, AdvectionDiffusionMatchesTheExponentialProfile) {
  const double L = 1.0, h = 0.1, V = 1.0;
  const struct { double Pe, rc; } cases[] = {{0.1, 1.0}, {1.0, 1.0}, {10.0, 1.0}, {1.0, 4.0}};
  for (const auto [Pe, rc] : cases) {
    SCOPED_TRACE(testing::Message() << Pe << " " << rc);
    const double k = rc * V * h / (2.0 * Pe), P = rc * V * L / k;
    SteadyModel m(10, 1, L, h, k, rc, V, 0.0);
    for (int j = 0; j <= 1; ++j) {
      m.fix(m.mesh.node(0, j), 0.0);
      m.fix(m.mesh.node(10, j), 1.0);
    }
    m.solve();
    double worst = 0.0;
    for (int n = 1; n <= m.mesh.nodes(); ++n) {
      const double exact = std::expm1(P * m.mesh.x(n) / L) / std::expm1(P);
      worst = std::max(worst, std::fabs(m.T(n) - exact));
    }
    std::printf("advection-diffusion at element Peclet %.1f (rc %.0f): largest nodal error %.2e\n",
                Pe, rc, worst);
    EXPECT_LT(worst, 0.01);
    // The optimal upwind weights make the one-dimensional solution exact at the nodes.
    EXPECT_LT(worst, kExact);
  }
}

// Convection at the right face to an environment at TE with coefficient hc, the left face
// held at T0: 1-D conduction gives T(L) = (k T0 / L + hc TE) / (k / L + hc), linear in x.
// Radiation-free boundary terms that vary with the temperature (no linear shortcut) converge
// to the same field.
TEST(SteadyTemperature, ConvectionAtAFaceGivesTheOneDimensionalField) {
  const double L = 2.0, k = 3.0, hc = 4.0, T0 = 400.0, TE = 25.0;
  const double TL = (k * T0 / L + hc * TE) / (k / L + hc);
  for (int linear : {1, 0}) {
    SCOPED_TRACE(linear);
    test::ListingCapture capture;
    SteadyModel m(4, 2, L, 1.0, k, 1.0, 0.0, 0.0);
    SOLT.ITHPRP() = linear;
    HTBC.HTCVAL = hc;
    HTBC.TENV = TE;
    m.edges(4 + 1, 4 + 2, 2);  // the right face: outline positions nx + 1 .. nx + ny
    for (int j = 0; j <= 2; ++j) m.fix(m.mesh.node(0, j), T0);
    m.solve();
    for (int n = 1; n <= m.mesh.nodes(); ++n)
      EXPECT_NEAR(m.T(n), T0 + (TL - T0) * m.mesh.x(n) / L, T0 * kExact) << n;
  }
}

// Uniform deformation heat q = |eta sigma rate f| in a plastic strip at rest between two faces
// held at 0: -k T'' = q gives T = q x (L - x) / (2 k), exact at the nodes. The heat of the step
// weighs THETA against that of the previous step: with THETA 0.5 the first step (no previous
// heat) reaches half the parabola, the second all of it.
TEST(SteadyTemperature, UniformDeformationHeatGivesTheParabola) {
  const double L = 2.0, k = 3.0, eta = 0.9, sigma = 50.0, rate = 0.4, f = 0.5;
  const double q = eta * sigma * rate * f;
  const struct {
    double theta;
    std::vector<double> share;  // of the parabola after each step
  } cases[] = {{1.0, {1.0, 1.0}}, {0.5, {0.5, 1.0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.theta);
    SteadyModel m(8, 2, L, 0.5, k, 1.0, 0.0, 0.0, 1);
    const int nn = m.mesh.nodes();
    std::vector<double> previous(static_cast<std::size_t>(nn), 0.0);  // heat of the last step
    WORK.RSCR = previous.data();
    WORK.nRSCR = nn;
    itemStart(item::NODHSP) = 1;
    rowLength(item::NODHSP) = 1;
    for (int e = 1; e <= m.mesh.elements(); ++e) {
      m.run->r(item::EFSTRS, e) = sigma;
      m.run->r(item::EPSRAT, e) = -rate;  // the heat does not depend on the sign
    }
    PTYP.FLWCOF(1) = eta;
    HTBC.HTWFAC = f;
    HTBC.THETA = c.theta;
    HTTM.IDHGSW() = 1;
    m.run->rr(item::OBJREC, orec::limitRate, 1) = -1.0;  // every element deforms
    for (int j = 0; j <= 2; ++j) {
      m.fix(m.mesh.node(0, j), 0.0);
      m.fix(m.mesh.node(8, j), 0.0);
    }
    steadySystemSetup(m.S);
    for (double share : c.share) {
      SSTIFH(m.S);
      SSTITR(m.S, 1, m.steady);
      for (int n = 1; n <= nn; ++n) {
        const double x = m.mesh.x(n);
        EXPECT_NEAR(m.T(n), share * q * x * (L - x) / (2.0 * k), 1e-8 * q) << n;
      }
    }
    WORK.RSCR = nullptr;
    WORK.nRSCR = 0;
  }
}

// The floor of a plastic object: every temperature is raised to the lowest held temperature
// of the object, whatever the order of its nodes; the largest temperature settles the thermal
// flag once it changes by less than 2 %.
TEST(SteadyTemperature, FloorAndThermalSteadyStateTest) {
  std::vector<std::int32_t> objtbl(kObjRowLength, 0), codes{1, 0, 1, 0, 1};
  View<std::int32_t> OT(objtbl.data(), 1, kObjRowLength);
  objWord(OT, 1, kObjType) = 1;
  objWord(OT, 1, kObjFirstNode) = 1, objWord(OT, 1, kObjLastNode) = 5;
  std::vector<double> T{15.0, 10.0, 20.0, 500.0, 30.0};
  SteadyRun run;
  View<double> TN(T.data(), 1, 5);
  const View<std::int32_t> C(codes.data(), 1, 5);
  SSTFLR(OT, C, TN, 1, run);
  // Held nodes 1, 3, 5: the lowest is node 1 at 15.
  EXPECT_EQ(T, (std::vector<double>{15.0, 15.0, 20.0, 500.0, 30.0}));
  EXPECT_EQ(run.SSNORM(1), 500.0);
  EXPECT_EQ(run.SSCONV(1), 0);
  T[3] = 495.0;  // 1 % below the last largest temperature
  SSTFLR(OT, C, TN, 1, run);
  EXPECT_EQ(run.SSCONV(1), 1);
  EXPECT_EQ(run.SSNORM(1), 495.0);
  // Held nodes at the smallest temperature leave every node as it is.
  T = {10.0, 12.0, 500.0, 11.0, 10.0};
  SSTFLR(OT, C, TN, 1, run);
  EXPECT_EQ(T, (std::vector<double>{10.0, 12.0, 500.0, 11.0, 10.0}));
  // Another object type: neither floor nor test.
  objWord(OT, 1, kObjType) = 2;
  SteadyRun other;
  T = {30.0, 10.0, 20.0, 500.0, 15.0};
  SSTFLR(OT, C, TN, 1, other);
  EXPECT_EQ(T[1], 10.0);
  EXPECT_EQ(other.SSNORM(1), 0.0);
}

// An object that takes no part in the heat transfer has no equations: its temperatures stay
// as they are, held or not, and the step solves nothing.
TEST(SteadyTemperature, ObjectWithoutHeatTransferKeepsItsTemperatures) {
  SteadyModel m(3, 2, 3.0, 2.0, 1.0, 1.0, 1.0, 0.0);
  objWord(iitem(item::OBJTBL), 1, kObjThermal) = 0;
  for (int n = 1; n <= m.mesh.nodes(); ++n) ritem(item::NODTMP)(n) = 300.0 + n;
  m.fix(1, 20.0);
  m.solve();
  EXPECT_EQ(m.S.sys.NEQ, 0);
  EXPECT_EQ(m.T(1), 20.0);
  for (int n = 2; n <= m.mesh.nodes(); ++n) EXPECT_EQ(m.T(n), 300.0 + n) << n;
}

// The deformation heat of an element: the upwind weights of a moving element sum to 1 at every
// point, so the element takes the whole heat Q times its volume (times the radius in
// axisymmetric runs), and at rest a rectangle gives each corner a quarter.
TEST(SteadyTemperature, DeformationHeatOfAnElementIsItsVolumeTimesTheRate) {
  const double eta = 0.8, sigma = 30.0, rate = 0.5, f = 1.0, Q = eta * sigma * rate * f;
  PTYP.FLWCOF(1) = eta;
  HTBC.HTWFAC = f;
  // A trapezoid 1 <= x <= 3 between y = 0 and y = 1 + 0.5 (x - 1) / 2.
  const double XY[8] = {1.0, 0.0, 3.0, 0.0, 3.0, 1.5, 1.0, 1.0};
  const double area = 2.5, moment = 31.0 / 6.0;  // the integrals of 1 and x
  const struct {
    int geometry;
    double v[2];
    double total;
  } cases[] = {{2, {0.0, 0.0}, Q * area}, {2, {4.0, -1.0}, Q * area}, {1, {4.0, -1.0}, Q * moment}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.geometry << " " << c.v[0]);
    double V[8];
    for (int i = 0; i < 4; ++i) V[2 * i] = c.v[0], V[2 * i + 1] = c.v[1];
    double QE[4];
    SSHGEL(XY, V, sigma, rate, QE, c.geometry, 1, 1, 0.5, 2.0);
    EXPECT_NEAR(QE[0] + QE[1] + QE[2] + QE[3], c.total, 1e-12 * c.total);
  }
  const double square[8] = {0.0, 0.0, 2.0, 0.0, 2.0, 2.0, 0.0, 2.0}, rest[8] = {};
  double QE[4];
  SSHGEL(square, rest, sigma, -rate, QE, 2, 1, 1, 0.5, 2.0);
  for (double v : QE) EXPECT_NEAR(v, Q, 1e-12 * Q);
  PTYP = {};
  HTBC = {};
}

// A folded element stops the run with a remesh request of its object, from the weights of
// the temperature and of the strain element alike.
TEST(SteadyTemperature, FoldedElementStopsWithARemeshRequest) {
  const double folded[8] = {0.0, 0.0, 1.0, 0.0, 0.0, 1.0, 1.0, 1.0}, V[8] = {};
  for (int routine : {4, 2}) {
    SCOPED_TRACE(routine);
    const test::ScratchDir folder;  // the stop report goes there
    test::ListingCapture capture;
    throwOnEnd();
    STOPC = {};
    DBIS.NSTPLF() = 5;  // steps still to run: the request is not turned into the normal end
    double W[4], DN[8], dV = 0.0;
    EXPECT_THROW(routine == 4 ? SSJAC4(folded, V, -0.5, 0.5, 7, 2, 2, 1.0, 1.0, W, DN, dV)
                              : SSJAC2(folded, V, -0.5, 0.5, 7, 2, 2, 1.0, W, DN, dV),
                 ProcessEnd);
    setEndHandler({});
    EXPECT_NE(capture.listing.find("\n SORRY, NEGATIVE JACOBIAN DETECTED AT ELEMENT NO.     7\n"
                                   " DXJ,S,T  =  "),
              std::string::npos)
        << capture.listing;
    // The stop report: a remesh request (state 3) of object 2.
    EXPECT_EQ(folder.read("REMESH.SCR").rfind("      3      0\n", 0), 0u)
        << folder.read("REMESH.SCR");
    EXPECT_NE(folder.read("REMESH.SCR").find("\n           1\n      2\n"), std::string::npos)
        << folder.read("REMESH.SCR");
  }
  STOPC = {};
  DBIS = {};
}

TEST(SteadyTemperature, UpwindFactorLimits) {
  EXPECT_EQ(upwindFactor(0.0), 0.0);
  EXPECT_NEAR(upwindFactor(1.0e-6), 1.0e-6 / 3.0, 1e-18);
  EXPECT_NEAR(upwindFactor(1.0), 1.0 / std::tanh(1.0) - 1.0, 1e-15);
  EXPECT_NEAR(upwindFactor(2.0e-3), 1.0 / std::tanh(2.0e-3) - 500.0, 1e-9);
  EXPECT_EQ(upwindFactor(INFINITY), 1.0);
  EXPECT_NEAR(upwindFactor(1.0e3), 0.999, 1e-12);
}

}  // namespace
}  // namespace kal
