// The measured-temperature objective at a node over the substeps of a temperature step: the
// window of each call (the run's start counted on its first call only, a record at a
// substep's end counted in that substep), the linear interpolation over the substep, a
// refined step whose state is put back so that its records count once, and the objective's
// sensitivities from a one-equation sensitivity solve; the pseudo-load of the increment terms
// of a plate against the full pseudo-load.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/optimisation_blocks.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/element/scalar_kernels.h"
#include "fem2d/solver/skyline.h"
#include "fem2d/thermal/blocks.h"
#include "fem2d/thermal/heat_matrices.h"
#include "fem2d/thermal/temperature_sensitivity.h"
#include "tests/support/plate_model.h"
#include "tests/support/stop_capture.h"

namespace kal {
namespace {

// One node; records (time, measured, computed) in real section 6 at position 2, the
// objective in section 1 at position 1.
struct OneNode {
  ThermalSystem sys;
  std::vector<double> design;
  std::vector<double> TN{100.0}, DT{-10.0};
  std::vector<std::int32_t> codes{0};

  explicit OneNode(const std::vector<double>& records) {
    RSCE = {};
    RSCE.NUMNP() = 1;
    SMTP = {};
    SMTP.IRUNTP = 2;
    IFNM = {};
    SOLT = {};
    DMPCTL = {};
    OPTIM1 = {};
    OPTIM1.IOPT(1) = 1;
    OPTIM1.IOPT(2) = 21;
    OPTIM1.IOPT(6) = 60;
    OPTIM1.IOPT(7) = 1;
    OPTIM1.zeroObjective();
    OPTIM1.OPTI08.reset(3, 1);
    OPTIM1.OPTI08(2, 1) = static_cast<std::int32_t>(records.size() / 3);
    OPTIM1.OPTI08(3, 1) = 1;
    OPTIM1.RSECT(1) = 1;
    OPTIM1.RSECT(6) = 2;
    OPTIM1.RSECTN(6) = OPTIM1.OPTI08(2, 1);
    design = {0.0};
    design.insert(design.end(), records.begin(), records.end());
    sys.DESIGN = View<double>(design.data(), 1, static_cast<std::int64_t>(design.size()));
    resetTemperatureSensitivity();
  }
  // The record in `design`, one equation of matrix 4 factorised, and the substep from 0 over 1.
  SubstepTemperatures oneEquation() {
    sys.DESIGN = View<double>(design.data(), 1, static_cast<std::int64_t>(design.size()));
    sys.EQN = {1};
    sys.DIAG = {1, 2};
    sys.NEQ = 1;
    sys.A = {4.0};
    sys.F = {0.0};
    SKYSOL(View<double>(sys.A.data(), 1, 1), View<double>(sys.F.data(), 1, 1),
           View<std::int32_t>(sys.DIAG.data(), 1, 2), 1, 1);
    SubstepTemperatures s;
    s.TN = View<double>(TN.data(), 1, 1), s.DT = View<double>(DT.data(), 1, 1);
    s.codes = View<std::int32_t>(codes.data(), 1, 1);
    s.t0 = 0.0, s.dt = 1.0;
    return s;
  }
  // A substep from t0 over dt starting at T with increment dT.
  void substep(double t0, double dt, double T, double dT) {
    TN[0] = T, DT[0] = dT;
    SubstepTemperatures s;
    s.TN = View<double>(TN.data(), 1, 1), s.DT = View<double>(DT.data(), 1, 1);
    s.codes = View<std::int32_t>(codes.data(), 1, 1);
    s.t0 = t0, s.dt = dt;
    SENTMP(sys, s, [](View<double>, View<double>, View<double>) { return false; });
  }
};

TEST(MeasuredTemperatures, WindowsOfTheSubstepsCountEachRecordOnce) {
  // Records at the run's start, at the end of the first substep and inside the second.
  OneNode m({0.0, 95.0, 0.0, 0.5, 80.0, 0.0, 0.75, 70.0, 0.0});
  m.substep(0.0, 0.5, 100.0, -10.0);  // 100 -> 90: C = 5 at t = 0, 10 at t = 0.5
  m.substep(0.5, 0.5, 90.0, -20.0);   // 90 -> 70: t = 0.75 gives 80, C = 10
  const double objective = (25.0 + 100.0 + 100.0) / 3.0;
  EXPECT_DOUBLE_EQ(OPTIM1.OBJVAL(0), objective);
  EXPECT_DOUBLE_EQ(m.design[0], objective);  // section 1
  EXPECT_DOUBLE_EQ(m.design[3], 100.0);      // the computed temperatures
  EXPECT_DOUBLE_EQ(m.design[6], 90.0);
  EXPECT_DOUBLE_EQ(m.design[9], 80.0);

  // A refined step puts back what its failed pass accumulated: the records count once.
  OneNode r({0.25, 85.0, 0.0});
  const TemperatureSensitivityState kept = keepTemperatureSensitivity(r.sys);
  r.substep(0.0, 0.5, 100.0, -10.0);  // the failed pass took the record: 95 against 85
  EXPECT_DOUBLE_EQ(OPTIM1.OBJVAL(0), 100.0);
  restoreTemperatureSensitivity(r.sys, kept);
  r.substep(0.0, 0.25, 100.0, -10.0);  // the refined pass: 100 -> 90 at t = 0.25
  EXPECT_DOUBLE_EQ(OPTIM1.OBJVAL(0), 25.0);
  EXPECT_DOUBLE_EQ(r.design[0], 25.0);
  EXPECT_DOUBLE_EQ(r.design[3], 90.0);
}

// With the sensitivity switch: one equation (matrix 4, factorised), a pseudo-load of 2
// gives the increment sensitivity 0.5, accumulated into the temperature sensitivity; the
// record in the middle of the substep takes sigma = f sa + (1 - f)(sa - sb) = 0.25 and adds
// C sigma / N to the objective's sensitivity, to the point's share (section 9) and to the
// trace of section 13.
TEST(MeasuredTemperatures, SensitivitiesOfTheObjective) {
  OneNode m({0.5, 90.0, 0.0});
  OPTIM1.IOPT(3) = 1;
  OPTIM1.IOPT(4) = 1;
  OPTIM1.IOPT(9) = 1;
  OPTIM1.IOPT(16) = 2;
  OPTIM1.zeroObjective();
  // Sections after the record: 99 (4 per node), 8, 9 and 13 (one value each).
  m.design = {0.0, 0.0, 0.5, 90.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  OPTIM1.RSECT(6) = 3;
  OPTIM1.RSECT(99) = 6, OPTIM1.RSECTN(99) = 4;
  OPTIM1.RSECT(8) = 10, OPTIM1.RSECTN(8) = 1;
  OPTIM1.RSECT(9) = 11, OPTIM1.RSECTN(9) = 1;
  OPTIM1.RSECT(13) = 12, OPTIM1.RSECTN(13) = 1;
  m.TN[0] = 100.0, m.DT[0] = -10.0;
  const SubstepTemperatures s = m.oneEquation();
  SENTMP(m.sys, s, [&](View<double>, View<double>, View<double>) {
    m.sys.F[0] = 2.0;
    return false;
  });
  EXPECT_DOUBLE_EQ(m.design[5 + 1], 0.5);  // column 2: the increment's sensitivity
  EXPECT_DOUBLE_EQ(m.design[5 + 0], 0.5);  // column 1: accumulated
  EXPECT_DOUBLE_EQ(OPTIM1.OBJVAL(0), 25.0);
  EXPECT_DOUBLE_EQ(OPTIM1.OBJVAL(1), 5.0 * 0.25);
  EXPECT_DOUBLE_EQ(m.design[0], 25.0);  // section 1
  EXPECT_DOUBLE_EQ(m.design[1], 1.25);
  EXPECT_DOUBLE_EQ(m.design[9], 25.0);   // section 8
  EXPECT_DOUBLE_EQ(m.design[10], 1.25);  // section 9
  EXPECT_DOUBLE_EQ(m.design[11], 0.25);  // section 13
  EXPECT_EQ(OPTIM1.ISENS, 0);
  EXPECT_EQ(OPTIM1.IDV, 1);
}

// A pseudo-load that depends on the derivative of the increments, 2 + c x with the last
// solution x, solved with the one factorised equation 4 x = load: solved again until it
// settles at the root of (4 - c) x = 2 (c = 2: 1; c = -3: 2/7; c = 5: -2, where repeating
// x := (2 + c x) / 4 would grow); with c = 4 there is no root, and a load that is no number
// settles nowhere: the run ends through the error stop (code 1012).
TEST(MeasuredTemperatures, IncrementTermsAreSolvedUntilTheySettle) {
  struct Case {
    double c, x;
    bool stops;
  };
  for (const Case& c : {Case{2.0, 1.0, false}, Case{-3.0, 2.0 / 7.0, false}, Case{5.0, -2.0, false},
                        Case{4.0, 0.0, true}, Case{std::nan(""), 0.0, true}}) {
    SCOPED_TRACE(c.c);
    OneNode m({0.5, 90.0, 0.0});
    OPTIM1.IOPT(2) = 8;
    OPTIM1.IOPT(3) = 1;
    OPTIM1.IOPT(4) = 1;
    m.design = {0.0, 0.0, 0.5, 90.0, 0.0, 0.0, 0.0, 0.0};
    OPTIM1.RSECT(99) = 6, OPTIM1.RSECTN(99) = 3;
    const SubstepTemperatures s = m.oneEquation();
    int passes = 0;
    auto load = [&](View<double>, View<double> dInc, View<double>) {
      ++passes;
      m.sys.F[0] = 2.0 + c.c * dInc(1);
      return true;
    };
    if (c.stops) {
      test::StopCapture stop(1);
      EXPECT_THROW(SENTMP(m.sys, s, load), ProcessEnd);
      EXPECT_NE(stop.listing.find("DOES NOT SETTLE"), std::string::npos) << stop.listing;
      EXPECT_EQ(stop.dir.read("REMESH.SCR").rfind("      5   1012", 0), 0u)
          << stop.dir.read("REMESH.SCR");
      continue;
    }
    SENTMP(m.sys, s, load);
    EXPECT_NEAR(m.design[5 + 1], c.x, 1e-13);  // column 2: the increment's sensitivity
    EXPECT_GE(passes, 3);                      // g(0), one product and the check
    EXPECT_LE(passes, 4);
  }
}

// Three nodes whose equations run in another order (node n has equation e(n) = 2, 3, 1), a
// full symmetric matrix K factorised, and a pseudo-load b + N dInc (node order) with N large
// enough that repeating the solve would grow: the increment sensitivities are the solution of
// the dense system (K - N) x = b in node order, for two design variables of their own loads.
TEST(MeasuredTemperatures, IncrementTermsOfSeveralNodesSolveTheDenseSystem) {
  const int eq[3] = {2, 3, 1};
  const double K[3][3] = {{4.0, 1.0, 0.5}, {1.0, 5.0, -1.0}, {0.5, -1.0, 3.0}};  // node order
  const double N[3][3] = {{3.0, 2.5, 0.0}, {-1.0, 4.0, 2.0}, {1.0, 0.5, 2.0}};
  const double b[2][3] = {{1.0, -2.0, 0.5}, {0.0, 3.0, 1.0}};
  OneNode m({});
  RSCE.NUMNP() = 3;
  OPTIM1.IOPT(2) = 8;
  OPTIM1.IOPT(3) = 1;
  OPTIM1.IOPT(4) = 2;
  OPTIM1.IOPT(6) = 0;
  OPTIM1.zeroObjective();
  m.design.assign(1 + 4 * 3, 0.0);  // section 99 from 2: rows of 4 (columns 1-2, 3-4)
  OPTIM1.RSECT(99) = 2, OPTIM1.RSECTN(99) = 4;
  m.TN = {100.0, 100.0, 100.0}, m.DT = {0.0, 0.0, 0.0};
  m.codes = {0, 0, 0};
  SubstepTemperatures s = m.oneEquation();
  s.TN = View<double>(m.TN.data(), 1, 3), s.DT = View<double>(m.DT.data(), 1, 3);
  s.codes = View<std::int32_t>(m.codes.data(), 1, 3);
  // The skyline profile in equation order: column j holds rows j, j - 1, ..., 1.
  m.sys.EQN = {eq[0], eq[1], eq[2]};
  m.sys.DIAG = {1, 2, 4, 7};
  m.sys.NEQ = 3;
  m.sys.A.assign(6, 0.0);
  int node[3];
  for (int n = 0; n < 3; ++n) node[eq[n] - 1] = n;
  for (int j = 1; j <= 3; ++j)
    for (int i = j; i >= 1; --i)
      m.sys.A[m.sys.DIAG[j - 1] + (j - i) - 1] = K[node[i - 1]][node[j - 1]];
  m.sys.F.assign(3, 0.0);
  SKYSOL(View<double>(m.sys.A.data(), 1, 6), View<double>(m.sys.F.data(), 1, 3),
         View<std::int32_t>(m.sys.DIAG.data(), 1, 4), 3, 1);
  SENTMP(m.sys, s, [&](View<double>, View<double> dInc, View<double>) {
    for (int n = 0; n < 3; ++n) {
      double f = b[OPTIM1.IDV - 1][n];
      for (int k = 0; k < 3; ++k) f += N[n][k] * dInc(k + 1);
      m.sys.F[eq[n] - 1] = f;
    }
    return true;
  });
  for (int v = 0; v < 2; ++v) {
    SCOPED_TRACE(v + 1);
    // (K - N) x = b by Cramer's rule.
    double A[3][3];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) A[i][j] = K[i][j] - N[i][j];
    auto det = [](const double M[3][3]) {
      return M[0][0] * (M[1][1] * M[2][2] - M[1][2] * M[2][1]) -
             M[0][1] * (M[1][0] * M[2][2] - M[1][2] * M[2][0]) +
             M[0][2] * (M[1][0] * M[2][1] - M[1][1] * M[2][0]);
    };
    const double D = det(A);
    for (int n = 0; n < 3; ++n) {
      double An[3][3];
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) An[i][j] = j == n ? b[v][i] : A[i][j];
      const double x = det(An) / D;
      EXPECT_NEAR(m.design[1 + 4 * n + 2 + v], x, 1e-12 * std::fabs(x)) << "node " << n + 1;
    }
  }
}

// A run with deformation (one node, one design variable, no deformation heat): the columns
// 5 (accumulated), 6 (substep), 7 and 8 (heat-source derivative of this and the previous step)
// of rows of 8; the pseudo-load receives the coordinate columns 1 and 2 and gains theta c7 +
// (1 - theta) c8. At the first substep of a step column 8 takes column 7, which restarts at 0
// (no heat source); later substeps of the step keep column 8. The Joule heat of the heating
// kinds stops the pass.
TEST(DeformingRunSensitivities, ColumnsOfTheHeatSourcesAndTheCoordinates) {
  const HtbcBlock htbc = HTBC;
  struct Case {
    bool firstOfStep;
    double c8;  // column 8 after the call
  };
  for (const Case& c : {Case{true, 3.0}, Case{false, 1.0}}) {
    SCOPED_TRACE(c.firstOfStep);
    OneNode m({});
    SMTP.IRUNTP = 1;
    HTTM = {};
    HTBC.THETA = 0.25;
    OPTIM1.IOPT(2) = 1;
    OPTIM1.IOPT(3) = 1, OPTIM1.IOPT(4) = 1, OPTIM1.IOPT(9) = 1;
    OPTIM1.IOPT(6) = 0;
    OPTIM1.zeroObjective();
    // Section 99: coordinates (0.1, -0.2), velocities, columns 5-8 (2, 0, 3, 1).
    m.design = {0.0, 0.1, -0.2, 0.0, 0.0, 2.0, 0.0, 3.0, 1.0};
    OPTIM1.RSECT(99) = 2, OPTIM1.RSECTN(99) = 8;
    SubstepTemperatures s = m.oneEquation();
    s.firstOfStep = c.firstOfStep;
    double dT0 = 0.0, dx = 0.0, dy = 0.0;
    SENTMP(m.sys, s, [&](View<double> d0, View<double>, View<double> dXY) {
      dT0 = d0(1), dx = dXY(1), dy = dXY(2);
      m.sys.F[0] = 2.0;
      return false;
    });
    EXPECT_EQ(dT0, 2.0);
    EXPECT_EQ(dx, 0.1);
    EXPECT_EQ(dy, -0.2);
    EXPECT_EQ(m.design[1 + 6], 0.0);   // column 7: no heat source
    EXPECT_EQ(m.design[1 + 7], c.c8);  // column 8
    const double x = (2.0 + 0.75 * c.c8) / 4.0;
    EXPECT_DOUBLE_EQ(m.design[1 + 5], x);        // column 6: the substep
    EXPECT_DOUBLE_EQ(m.design[1 + 4], 2.0 + x);  // column 5: accumulated
  }
  OneNode m({});
  SMTP.IRUNTP = 1;
  HTTM = {};
  HTTM.IHEATK() = 1;
  OPTIM1.IOPT(3) = 1, OPTIM1.IOPT(4) = 1;
  test::StopCapture stop(3);
  EXPECT_THROW(SENTMP(m.sys, m.oneEquation(),
                      [](View<double>, View<double>, View<double>) { return false; }),
               ProcessEnd);
  EXPECT_NE(stop.listing.find("The design sensitivity of resistance and induction heating with "
                              "deformation is not available"),
            std::string::npos)
      << stop.listing;
  HTTM = {};
  OPTIM1 = {};
  HTBC = htbc;
  SMTP = {};
}

// The substep's pseudo-load of the increment terms alone (increments(v)) against the full
// pseudo-load with the estimate v less that with zeros, on a plate of 4 x 4 elements cooling
// from about 1000 degrees (theta 0.75, increments of -30 to -70) with the environment
// temperature as the design variable, whose own change is no increment term: radiation, the
// conductivity tabled over the temperature (properties iterated) and the convection
// coefficient tabled over the surface temperature each make the load follow v; convection
// with constant values does not, nor does a tabled conductivity in a substep solved once
// (its properties are taken at the start increments), and the increment terms are then zero.
TEST(SubstepPseudoLoads, IncrementTermsAreTheFullLoadLessTheLoadWithZeros) {
  struct Case {
    const char* name;
    bool radiating, tabledConductivity, tabledCoefficient, iterated, follows;
  };
  const Case cases[] = {
      {"radiation", true, false, false, true, true},
      {"tabled conductivity", false, true, false, true, true},
      {"tabled coefficient", false, false, true, true, true},
      {"radiation, tabled conductivity and coefficient", true, true, true, true, true},
      {"constant convection", false, false, false, true, false},
      {"tabled conductivity, solved once", false, true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::RadiatingPlate plate(4, c.tabledConductivity);
    if (!c.radiating) HTBC.SBCONS = 0.0, HTBC.RADSW = 0;
    if (c.tabledCoefficient) HTBC.HTCCOD = 1;  // table 1: 30 at 0 to 60 at 1000 degrees
    HTBC.THETA = 0.75;
    SOLT.TSOLVR() = 0;
    SOLT.ITHPRP() = c.iterated ? 0 : 1;
    ThermalSystem sys;
    thermalSystemSetup(sys);
    const int N = 25;
    std::vector<double> TN(N), DT(N), dT0(N), v(N), zeros(N, 0.0);
    std::vector<std::int32_t> codes(N, 0);
    for (int n = 0; n < N; ++n) {
      TN[n] = 1000.0 - 4.0 * n;
      DT[n] = -50.0 + 20.0 * std::sin(1.0 + n);
      dT0[n] = 0.3 + 0.1 * std::cos(2.0 * n);
      v[n] = 0.5 * std::sin(1.7 * n) - 0.2;
    }
    auto view = [](std::vector<double>& x) {
      return View<double>(x.data(), 1, std::int64_t(x.size()));
    };
    SubstepTemperatures s;
    s.TN = view(TN), s.DT = view(DT), s.codes = View<std::int32_t>(codes.data(), 1, N);
    s.t0 = 0.0, s.dt = 100.0;
    OPTIM1 = {};
    OPTIM1.IOPT(1) = 1, OPTIM1.IOPT(2) = 8, OPTIM1.IOPT(3) = 1, OPTIM1.IOPT(4) = 1;
    OPTIM1.ISENS = 1, OPTIM1.IDV = 1;
    SubstepPseudoLoad load(sys, s, View<double>(), 1);
    auto F = [&] { return std::vector<double>(sys.F.begin(), sys.F.begin() + sys.NEQ); };
    load.full(view(dT0), view(zeros), View<double>());
    const std::vector<double> F0 = F();
    const bool follows = load.full(view(dT0), view(v), View<double>());
    const std::vector<double> Fv = F();
    load.increments(view(v));
    const std::vector<double> Fi = F();
    EXPECT_EQ(follows, c.follows);
    double size = 0.0, terms = 0.0;
    for (int i = 0; i < sys.NEQ; ++i)
      size = std::max(size, std::fabs(Fv[i])), terms = std::max(terms, std::fabs(Fi[i]));
    ASSERT_GT(size, 0.0);
    if (c.follows) {
      EXPECT_GT(terms, 1e-3 * size);
    } else {
      EXPECT_EQ(terms, 0.0);
    }
    for (int i = 0; i < sys.NEQ; ++i) EXPECT_NEAR(Fi[i], Fv[i] - F0[i], 1e-12 * size) << i;
  }
  OPTIM1 = {};
  SMTP = {};
}

// The sensitivity solve of the plate (radiation, conductivity and coefficient tabled over the
// temperature; the environment temperature as the design variable) with the substep's matrix
// theta K + C / dt factorised: the products from the increment terms alone give the
// derivatives that the products from full pseudo-loads give, with fewer solves.
TEST(SubstepPseudoLoads, ProductsOfTheIncrementTermsGiveTheFullLoadsDerivatives) {
  test::RadiatingPlate plate(4, true);
  HTBC.HTCCOD = 1;
  HTBC.THETA = 0.75;
  SOLT.TSOLVR() = 0;
  SOLT.ITHPRP() = 0;
  ThermalSystem sys;
  thermalSystemSetup(sys);
  const int N = 25;
  std::vector<double> TN(N), DT(N), cap(N, 0.0), design(2 * N, 0.0);
  std::vector<std::int32_t> codes(N, 0);
  for (int n = 0; n < N; ++n) {
    TN[n] = 1000.0 - 4.0 * n;
    DT[n] = -50.0 + 20.0 * std::sin(1.0 + n);
  }
  auto view = [](std::vector<double>& x) {
    return View<double>(x.data(), 1, std::int64_t(x.size()));
  };
  OPTIM1 = {};
  HTCSTF(elementArgs(sys, view(TN), view(DT), view(cap)));
  SKYSCL(sys.matrix(), view(cap), N, View<std::int32_t>(sys.EQN.data(), 1, N), 100.0, 0.75);
  SKYSOL(view(sys.A), view(sys.F), View<std::int32_t>(sys.DIAG.data(), 1, sys.NEQ + 1), sys.NEQ, 1);
  sys.DESIGN = view(design);
  OPTIM1.IOPT(1) = 1, OPTIM1.IOPT(2) = 8, OPTIM1.IOPT(3) = 1, OPTIM1.IOPT(4) = 1;
  OPTIM1.zeroObjective();
  OPTIM1.RSECT(99) = 1, OPTIM1.RSECTN(99) = 2;
  SubstepTemperatures s;
  s.TN = view(TN), s.DT = view(DT), s.codes = View<std::int32_t>(codes.data(), 1, N);
  s.t0 = 0.0, s.dt = 100.0;
  SubstepPseudoLoad load(sys, s, View<double>(), 1);
  const TemperaturePseudoLoad full = [&](View<double> dT0, View<double> dInc, View<double> dXY) {
    return load.full(dT0, dInc, dXY);
  };
  // Column 2 (the increments' derivatives) and the solves of one variable.
  auto solve = [&](const TemperatureIncrementLoad& increments) {
    for (int n = 0; n < N; ++n)
      design[2 * n] = 0.3 + 0.1 * std::cos(2.0 * n), design[2 * n + 1] = 0;
    const std::int64_t solves = temperatureSensitivityWork().solves;
    SENTMP(sys, s, full, increments);
    std::vector<double> column(N);
    for (int n = 0; n < N; ++n) column[n] = design[2 * n + 1];
    return std::make_pair(column, temperatureSensitivityWork().solves - solves);
  };
  const auto [reference, fullSolves] = solve({});
  const auto [column, solves] = solve([&](View<double> dInc) { load.increments(dInc); });
  double size = 0.0;
  for (double v : reference) size = std::max(size, std::fabs(v));
  ASSERT_GT(size, 0.0);
  for (int n = 0; n < N; ++n) EXPECT_NEAR(column[n], reference[n], 1e-12 * size) << n + 1;
  EXPECT_GE(fullSolves, 3);
  EXPECT_LT(solves, fullSolves);
  OPTIM1 = {};
  SMTP = {};
}

}  // namespace
}  // namespace kal
