// The temperature sensitivity solve through the engine binary: a small plane block cooling
// by convection (h = 1, rho c = 2) in an optimisation run ("KALTRO.OPT", a record file FOR015
// of the test's own writer) with the environment temperature as design variable. The
// accumulated sensitivities stored with the last step record equal the central difference of
// two runs with the environment moved up and down (the problem is linear in it, so the
// difference is exact), and for a nearly isothermal block the lumped solution's derivative
// 1 - exp(-h A t / (rho c V)).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "fem2d/common/item_names.h"
#include "tests/support/engine_run.h"
#include "tests/support/error_stop.h"
#include "tests/support/keyed_file.h"
#include "tests/support/model_builder.h"
#include "tests/support/optimisation_run.h"
#include "tests/support/stored_step.h"
#include "tests/support/thermal_model.h"

namespace kal::test {
namespace {

constexpr int kNodes = 9;  // the 2 x 2 block

// One design variable of kind `kind`, accumulated temperature sensitivities, no objective.
DesignRecord designRecord(int kind) {
  return sensitivityRecord(kind, std::vector<double>(4 * kNodes, 0.0), 4, 4);
}

// The 2 x 2 block of conductivity k, rho c = 2, at 900 degrees, convecting (h = 1) on its
// whole outline to an environment at Tinf, written into the folder.
void writeCoolingBlock(ScratchDir& dir, double Tinf, double k, double dt, int steps, int solver = 0,
                       double h = 1.0) {
  ThermalModel m(2, 2, 1.0, 1.0, k, 2.0, 900.0, dt, steps);
  m.spec.runcti[23] = solver;
  m.spec.runctr[18] = Tinf;
  m.spec.runctr[19] = h;
  for (auto& t : m.edgeTypes) t = 2;
  m.write(dir);
}

// The record of a run with the measured-temperature objective `code` over two measuring
// points (rows of the point table `rows`; records (time, measured, 0), `perPoint` of them a
// point; located points `points`) and the coefficient (21) as design kind.
DesignRecord measuringRecord(int code, const std::vector<double>& rows,
                             const std::vector<double>& records, int perPoint,
                             const std::vector<double>& points) {
  DesignRecord r;
  r.opt(1, 1);
  r.opt(2, 21);
  r.opt(5, 1);  // the objective file
  r.opt(6, code);
  r.opt(7, 2);   // two measuring points
  r.opt(13, 2);  // rows of the point table
  r.intSection(3, std::vector<double>(20, 0.0));
  r.intSection(8, rows);
  r.intSection(10, std::vector<double>(30, 0.0));
  r.realSection(1, {0.0});
  r.realSection(6, records);
  r.v[300 + 6 - 1] = perPoint;  // records per point
  if (!points.empty()) r.realSection(7, points);
  r.realSection(8, {0.0, 0.0});
  return r;
}

struct Cooling {
  std::vector<double> T;     // stored temperatures of the last step
  std::vector<double> dTdp;  // column 1 of the nodal sensitivities of the last record
  std::string listing;
};

Cooling cool(double Tinf, double k, int kind, int steps, double dt, bool optimise, int solver = 0) {
  ScratchDir dir(ScratchDir::kStay);
  writeCoolingBlock(dir, Tinf, k, dt, steps, solver);
  if (solver == 4) dir.write("MUMPS.DAT", "\n");
  const DesignRecord r = designRecord(kind);
  const OptimisationRun o = runOptimisation(dir, r, optimise);
  Cooling c;
  c.listing = o.run.listing;
  const StoredStep last = lastStep(dir / "FOR003");
  EXPECT_EQ(last.stepNo, steps);
  c.T = last.real(item::NODTMP);
  if (o.last.empty()) return c;
  const std::vector<double>& fin = o.last;
  for (int n = 1; n <= kNodes; ++n)
    c.dTdp.push_back(DesignRecord::realValue(fin, r, 99, 4 * (n - 1) + 1));
  return c;
}

TEST(TemperatureSensitivityE2E, EnvironmentSensitivityEqualsTheDifferenceOfTwoRuns) {
  struct Case {
    const char* name;
    double k, dt;
    int steps;
  };
  const Case cases[] = {{"conductive block", 1.0e4, 0.01, 20}, {"slow conduction", 0.5, 0.02, 10}};
  const double Tinf = 100.0, d = 5.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Cooling base = cool(Tinf, c.k, 8, c.steps, c.dt, true);
    ASSERT_EQ(base.dTdp.size(), static_cast<std::size_t>(kNodes)) << base.listing;
    EXPECT_EQ(base.listing.find("not available"), std::string::npos) << base.listing;
    const Cooling up = cool(Tinf + d, c.k, 8, c.steps, c.dt, false);
    const Cooling down = cool(Tinf - d, c.k, 8, c.steps, c.dt, false);
    ASSERT_EQ(up.T.size(), static_cast<std::size_t>(kNodes));
    ASSERT_EQ(down.T.size(), static_cast<std::size_t>(kNodes));
    for (int n = 0; n < kNodes; ++n) {
      const double fd = (up.T[n] - down.T[n]) / (2.0 * d);
      EXPECT_NEAR(base.dTdp[n], fd, 1e-6 * std::fabs(fd)) << "node " << n + 1;
      // The design variable does not change the temperatures of the run.
      EXPECT_NEAR(base.T[n], 0.5 * (up.T[n] + down.T[n]), 1e-9 * base.T[n]);
    }
    if (c.k > 1.0) {  // the lumped block: A / V = 4
      const double exact = 1.0 - std::exp(-4.0 * c.steps * c.dt / 2.0);
      for (int n = 0; n < kNodes; ++n) EXPECT_NEAR(base.dTdp[n], exact, 0.01 * exact);
    }
  }
}

// The sensitivity solve with each temperature solver: the skyline factors reduced again, the
// conjugate gradients from the substep's increments, the sparse solve of the matrix copy (also
// when the temperature solve uses the MUMPS driver).
TEST(TemperatureSensitivityE2E, EverySolverGivesTheDifferenceOfTwoRuns) {
  struct Case {
    const char* name;
    int solver;
    double tolerance;
  };
  const Case cases[] = {{"conjugate gradients", 2, 1e-4}, {"sparse", 3, 1e-6}, {"MUMPS", 4, 1e-6}};
  const double Tinf = 100.0, d = 5.0;
  // The 32-bit engine has no in-process sparse solver (it stops as not available), which the
  // sensitivity solve of both sparse cases uses.
  const bool withSpooles = !is32BitProgram(testEngine());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.solver >= 3 && !withSpooles) continue;
    const Cooling base = cool(Tinf, 0.5, 8, 10, 0.02, true, c.solver);
    ASSERT_EQ(base.dTdp.size(), static_cast<std::size_t>(kNodes)) << base.listing;
    const Cooling up = cool(Tinf + d, 0.5, 8, 10, 0.02, false, c.solver);
    const Cooling down = cool(Tinf - d, 0.5, 8, 10, 0.02, false, c.solver);
    ASSERT_EQ(up.T.size(), static_cast<std::size_t>(kNodes));
    ASSERT_EQ(down.T.size(), static_cast<std::size_t>(kNodes));
    for (int n = 0; n < kNodes; ++n) {
      const double fd = (up.T[n] - down.T[n]) / (2.0 * d);
      EXPECT_NEAR(base.dTdp[n], fd, c.tolerance * std::fabs(fd)) << "node " << n + 1;
    }
  }
}

// The sparse solvers, which take the temperature matrix in their pattern (and the copy of it
// for the sensitivity solve), give the temperatures and sensitivities of the skyline solver.
TEST(TemperatureSensitivityE2E, SparseSolversGiveTheSkylineSensitivities) {
  if (is32BitProgram(testEngine())) GTEST_SKIP() << "no in-process sparse solver";
  const Cooling skyline = cool(100.0, 0.5, 8, 10, 0.02, true, 0);
  ASSERT_EQ(skyline.dTdp.size(), static_cast<std::size_t>(kNodes)) << skyline.listing;
  for (const int solver : {3, 4}) {
    SCOPED_TRACE(solver);
    const Cooling sparse = cool(100.0, 0.5, 8, 10, 0.02, true, solver);
    ASSERT_EQ(sparse.dTdp.size(), static_cast<std::size_t>(kNodes)) << sparse.listing;
    for (int n = 0; n < kNodes; ++n) {
      EXPECT_NEAR(sparse.T[n], skyline.T[n], 1e-10 * std::fabs(skyline.T[n])) << "node " << n + 1;
      EXPECT_NEAR(sparse.dTdp[n], skyline.dTdp[n], 1e-9 * std::fabs(skyline.dTdp[n]))
          << "node " << n + 1;
    }
  }
}

// The coefficient kind without a row of the coefficient design table names no coefficient:
// the sensitivities stay 0; with a coefficient tabled over the temperature, whose ordinates
// the design data do not name as design variables, the run stops.
TEST(TemperatureSensitivityE2E, ConstantCoefficientAndUnbuiltKinds) {
  const Cooling h = cool(100.0, 1.0e4, 21, 5, 0.01, true);
  ASSERT_EQ(h.dTdp.size(), static_cast<std::size_t>(kNodes)) << h.listing;
  for (double v : h.dTdp) EXPECT_EQ(v, 0.0);

  ScratchDir dir(ScratchDir::kStay);
  ThermalModel m(2, 2, 1.0, 1.0, 1.0e4, 2.0, 900.0, 0.01, 5);
  m.spec.runctr[18] = 100.0;
  m.spec.runctr[19] = 1.0;
  m.spec.runctr[20] = 1;  // the coefficient of table 1, over the temperature
  m.spec.realItems[item::TABDAT] = {0.0, 0.5, 1000.0, 1.5};
  m.spec.intItems[item::TABDIR] = {1, 0, 5, 0};
  for (auto& t : m.edgeTypes) t = 2;
  m.write(dir);
  dir.write("KALTRO.OPT", "");
  ASSERT_TRUE(writeKeyedFile((dir / "FOR015").string(), {{0, designRecord(21).v}}));
  const EngineResult run = runEngine(dir.path());
  EXPECT_NE(run.listing.find("The design sensitivity of tabled boundary coefficients and fluxes "
                             "is not available"),
            std::string::npos)
      << run.listing;
  // The stop of a feature not built, never a plain end.
  EXPECT_EQ(dir.read("REMESH.SCR").rfind("      6   1007", 0), 0u) << dir.read("REMESH.SCR");
}

// The constant convection coefficient named as design variable (a row of the coefficient
// design table without a table): dT/dh equals the central difference of two runs with h moved
// up and down, and for the nearly isothermal block the derivative of the lumped solution of
// n fully implicit steps, T = Tinf + (T0 - Tinf) (1 + h a)^-n with a = A dt / (rho c V).
TEST(TemperatureSensitivityE2E, ConvectionCoefficientSensitivityEqualsTheDifferenceOfTwoRuns) {
  struct Case {
    const char* name;
    double k, dt;
    int steps;
  };
  const Case cases[] = {{"conductive block", 1.0e4, 0.01, 20}, {"slow conduction", 0.5, 0.02, 10}};
  const double Tinf = 100.0, h = 1.0, d = 1e-3;
  auto run = [&](const Case& c, double hh, bool optimise, std::vector<double>& dTdh) {
    ScratchDir dir(ScratchDir::kStay);
    writeCoolingBlock(dir, Tinf, c.k, c.dt, c.steps, 0, hh);
    DesignRecord r = designRecord(21);
    r.opt(12, 1);
    r.intSection(7, {0, 0, 0, 0});  // the constant coefficient
    const OptimisationRun o = runOptimisation(dir, r, optimise);
    EXPECT_EQ(o.run.listing.find("not available"), std::string::npos) << o.run.listing;
    for (int n = 1; n <= kNodes && !o.last.empty(); ++n)
      dTdh.push_back(DesignRecord::realValue(o.last, r, 99, 4 * (n - 1) + 1));
    return lastStep(dir / "FOR003").real(item::NODTMP);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> dTdh, none;
    run(c, h, true, dTdh);
    const std::vector<double> up = run(c, h + d, false, none), down = run(c, h - d, false, none);
    ASSERT_EQ(dTdh.size(), static_cast<std::size_t>(kNodes));
    ASSERT_EQ(up.size(), static_cast<std::size_t>(kNodes));
    ASSERT_EQ(down.size(), static_cast<std::size_t>(kNodes));
    for (int n = 0; n < kNodes; ++n) {
      const double fd = (up[n] - down[n]) / (2.0 * d);
      EXPECT_NEAR(dTdh[n], fd, 1e-6 * std::fabs(fd)) << "node " << n + 1;
    }
    if (c.k > 1.0) {  // the lumped block (A / V = 4, rho c = 2) of the fully implicit steps
      const double a = 4.0 * c.dt / 2.0;
      const double exact = -(900.0 - Tinf) * c.steps * a * std::pow(1.0 + h * a, -c.steps - 1);
      for (int n = 0; n < kNodes; ++n) EXPECT_NEAR(dTdh[n], exact, 1e-3 * std::fabs(exact));
    }
  }
}

// Measured temperatures against the computed ones: objective 60 at a corner node (at the
// end of step 5 and in the middle of step 8) and the centre node (at the start of the run
// and in step 10); objective 61 at two located points: (0.25, 0.5), on the edge between two
// elements (the mean of nodes 4 and 5), and (1.2, 0.5) outside the block (its foot on the
// boundary, node 6). The objective is the mean squared deviation over the four records; each
// record's computed temperature (linear over its step) is stored beside it and each point's
// share in real section 8.
TEST(TemperatureSensitivityE2E, MeasuredTemperaturesOfNodesAndPoints) {
  struct Case {
    int code;
    std::vector<double> intRows, points;
    std::vector<std::vector<std::pair<int, double>>> places;  // (node, weight) per point
  };
  const Case cases[] = {
      {60, {0, 2, 1, 0, 2, 5}, {}, {{{1, 1.0}}, {{5, 1.0}}}},
      {61,
       {0, 2, 1, 0, 2, 2},
       {0.25, 0.5, 0, 0, 0, 1.2, 0.5, 0, 0, 0},
       {{{4, 0.5}, {5, 0.5}}, {{6, 1.0}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    ScratchDir dir(ScratchDir::kStay);
    writeCoolingBlock(dir, 100.0, 0.5, 0.01, 10);
    const DesignRecord r = measuringRecord(
        c.code, c.intRows,
        {0.05, 500.0, 0.0, 0.075, 400.0, 0.0, 0.0, 880.0, 0.0, 0.095, 450.0, 0.0}, 2, c.points);
    dir.write("KALTRO.OPT", "");
    ASSERT_TRUE(writeKeyedFile((dir / "FOR015").string(), {{0, r.v}}));
    const EngineResult run = runEngine(dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.listing;
    EXPECT_EQ(run.listing.find("not available"), std::string::npos) << run.listing;

    auto T = [&](int step, int point) {
      if (step == 0) return 900.0;
      const std::vector<int> numbers = storedStepNumbers(dir / "FOR003");
      for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (numbers[i] != step) continue;
        const std::vector<double> Tn =
            readStep(dir / "FOR003", static_cast<int>(i) + 1).real(item::NODTMP);
        double v = 0.0;
        for (const auto& [node, w] : c.places[static_cast<std::size_t>(point)])
          v += w * Tn[static_cast<std::size_t>(node - 1)];
        return v;
      }
      ADD_FAILURE() << "step " << step << " not stored";
      return 0.0;
    };
    const double Tc[4] = {T(5, 0), 0.5 * (T(7, 0) + T(8, 0)), T(0, 1), 0.5 * (T(9, 1) + T(10, 1))};
    const double Tm[4] = {500.0, 400.0, 880.0, 450.0};
    double share[2] = {0.0, 0.0};
    for (int i = 0; i < 4; ++i) share[i / 2] += (Tc[i] - Tm[i]) * (Tc[i] - Tm[i]) / 4.0;
    const double objective = share[0] + share[1];

    const KeyedFile f = readKeyedFile((dir / "FOR015").string());
    ASSERT_GE(f.count, 2);
    const std::vector<double>& fin = f.entries.back().data;
    EXPECT_NEAR(DesignRecord::realValue(fin, r, 1, 1), objective, 1e-9 * objective);
    for (int i = 0; i < 4; ++i)
      EXPECT_NEAR(DesignRecord::realValue(fin, r, 6, 3 * i + 3), Tc[i], 1e-9 * Tc[i]) << i;
    for (int p = 0; p < 2; ++p)
      EXPECT_NEAR(DesignRecord::realValue(fin, r, 8, p + 1), share[p], 1e-9 * objective) << p;
    const std::string obj = dir.read("KALTRO.OBJ");
    EXPECT_NEAR(std::stod(obj), objective, 1e-6 * objective) << obj;
  }
}

// A measuring point that no element holds and no boundary reaches is an error of the model
// data: the run ends through the error stop with the point named.
TEST(TemperatureSensitivityE2E, MeasuringPointOutsideTheMeshIsAnError) {
  ScratchDir dir(ScratchDir::kStay);
  writeCoolingBlock(dir, 100.0, 0.5, 0.01, 3);
  const DesignRecord r =
      measuringRecord(61, {0, 1, 1, 0, 1, 2}, {0.01, 500.0, 0.0, 0.01, 400.0, 0.0}, 1,
                      {0.5, 0.5, 0, 0, 0, 3.0e6, 0.0, 0, 0, 0});
  dir.write("KALTRO.OPT", "");
  ASSERT_TRUE(writeKeyedFile((dir / "FOR015").string(), {{0, r.v}}));
  const EngineResult run = runEngine(dir.path());
  EXPECT_NE(run.listing.find("EXPERIMENTAL POINT OUTSIDE BOUNDARY :"), std::string::npos)
      << run.listing;
  EXPECT_EQ(dir.read("REMESH.SCR").rfind("      5   1012", 0), 0u) << dir.read("REMESH.SCR");
}

// A conductivity and a heat capacity tabled over the temperature: the substep's matrix is
// not the tangent of the heat balance, and the pseudo-load takes the slopes of the
// properties at each element's mean temperature times the derivative of that temperature
// (the increments' derivatives found by repeated solves). dT/dp equals the central
// difference of two runs (iterations to 1e-13) for the convection coefficient and the
// environment temperature; without the slope terms it missed by 9 %. The tables may also sit
// in the rows of the phases of a mixture (fractions 0.6 and 0.4, the mixture's own row
// constant), and a volumetric capacity may take a density tabled over the temperature. With
// no table in the material's own row the problem counts as linear: each substep is solved
// once with the properties at its start temperatures (with the prescribed increments of a
// face that follows a table over time), and the slopes follow those (taken at the solved
// temperatures they missed by 1 to 2 %; without the face's increments by up to 1e-3).
TEST(TemperatureSensitivityE2E, TabledPropertiesGiveTheDifferenceOfTwoRuns) {
  // The phases' rows, also with a conductivity table named in the mixture's own row, which
  // the mixing passes over but which makes the problem non-linear (iterated substeps).
  enum Rows { kOwnRow, kPhaseRows, kPhaseRowsIterated };
  struct Case {
    const char* name;
    bool conductivity, capacity, density;
    Rows rows;
    bool face;  // the nodes at x = 0 follow a table over time (900 - 1000 t)  // where the tables
                // sit: the material's row or the rows of its phases
    int kind;   // design kind: 21 the coefficient h, 8 the environment temperature
    double d;   // its step for the difference
  };
  const Case cases[] = {
      {"conductivity, coefficient", true, false, false, kOwnRow, false, 21, 1e-3},
      {"capacity, environment", false, true, false, kOwnRow, false, 8, 1e-2},
      {"both, coefficient", true, true, false, kOwnRow, false, 21, 1e-3},
      {"density, coefficient", false, false, true, kOwnRow, false, 21, 1e-3},
      {"density and capacity, environment", false, true, true, kOwnRow, false, 8, 1e-2},
      {"conductivity of a phase, coefficient", true, false, false, kPhaseRows, false, 21, 1e-3},
      {"capacity of a phase, environment", false, true, false, kPhaseRows, false, 8, 1e-2},
      {"all three in the phases, coefficient", true, true, true, kPhaseRows, false, 21, 1e-3},
      {"all three in the phases, iterated", true, true, true, kPhaseRowsIterated, false, 21, 1e-3},
      {"phases, a face on a table", true, true, true, kPhaseRows, true, 21, 1e-3}};
  constexpr int kMatWords = 170;
  const double Tinf = 100.0, h = 1.0;
  // Tables: 1 k (0.2 at 0 to 1.2 at 1000), 2 c (1 to 3), 3 the density (0.5 to 1.5), 4 the
  // phase list (materials 2 and 3), 5 the face's temperature over time.
  auto run = [&](const Case* c, double dp, bool optimise, std::vector<double>& dTdp) {
    ScratchDir dir(ScratchDir::kStay);
    ThermalModel m(2, 2, 1.0, 1.0, 0.5, 2.0, 900.0, 0.02, 10);
    const int kind = c != nullptr ? c->kind : 21;
    m.spec.runctr[8] = 1.0e-13;  // the iteration's tolerance
    m.spec.runctr[18] = Tinf + (kind == 8 ? dp : 0.0);
    m.spec.runctr[19] = h + (kind == 21 ? dp : 0.0);
    for (auto& t : m.edgeTypes) t = 2;
    m.spec.realItems[item::TABDAT] = {0.0, 0.2,    1000.0, 1.2, 0.0, 1.0, 1000.0, 3.0, 0.0,
                                      0.5, 1000.0, 1.5,    2.0, 3.0, 0.0, 900.0,  1.0, -100.0};
    m.spec.intItems[item::TABDIR] = {1, 0, 5, 0, 9, 0, 13, 0, 15, 0, 19, 0};
    if (c != nullptr && c->face) {
      m.spec.intItems[item::NODTTB] = std::vector<std::int32_t>(kNodes, 0);
      for (const int n : {1, 4, 7}) m.fix(n, 900.0), m.spec.intItems[item::NODTTB][n - 1] = 5;
    }
    const bool phases = c != nullptr && c->rows != kOwnRow;
    if (phases) {
      const std::vector<double> row = m.material;
      m.material.clear();
      for (int i = 0; i < 3; ++i) m.material.insert(m.material.end(), row.begin(), row.end());
      m.material[93] = 2, m.material[94] = 4;  // two phases, listed in table 4
      if (c->rows == kPhaseRowsIterated) m.material[39] = 1;
      m.spec.runcti[30] = 3;
      m.spec.realItems[item::VFRACT].clear();
      for (int e = 0; e < 4; ++e)
        m.spec.realItems[item::VFRACT].insert(m.spec.realItems[item::VFRACT].end(),
                                              {0.0, 0.6, 0.4});
      m.spec.realRowLengths[item::VFRACT] = 3;
    }
    // The conductivity into the first phase, capacity and density into the last.
    const int kRow = phases ? kMatWords : 0, cRow = phases ? 2 * kMatWords : 0;
    if (c != nullptr && c->conductivity) m.material[kRow + 39] = 1;
    if (c != nullptr && c->capacity) m.material[cRow + 41] = 2;
    if (c != nullptr && c->density)  // a volumetric capacity, the density of table 3
      m.material[cRow + 99] = 1, m.material[cRow + 82] = 3;
    m.write(dir);
    DesignRecord r = designRecord(kind);
    if (kind == 21) r.opt(12, 1), r.intSection(7, {0, 0, 0, 0});  // the constant h
    const OptimisationRun o = runOptimisation(dir, r, optimise);
    EXPECT_EQ(o.run.listing.find("not available"), std::string::npos) << o.run.listing;
    for (int n = 1; n <= kNodes && !o.last.empty(); ++n)
      dTdp.push_back(DesignRecord::realValue(o.last, r, 99, 4 * (n - 1) + 1));
    return lastStep(dir / "FOR003").real(item::NODTMP);
  };
  std::vector<double> none;
  const std::vector<double> constant = run(nullptr, 0.0, false, none);
  ASSERT_EQ(constant.size(), static_cast<std::size_t>(kNodes));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> dTdp;
    const std::vector<double> T = run(&c, 0.0, true, dTdp);
    const std::vector<double> up = run(&c, c.d, false, none), down = run(&c, -c.d, false, none);
    ASSERT_EQ(dTdp.size(), static_cast<std::size_t>(kNodes));
    ASSERT_EQ(T.size(), static_cast<std::size_t>(kNodes));
    ASSERT_EQ(up.size(), static_cast<std::size_t>(kNodes));
    ASSERT_EQ(down.size(), static_cast<std::size_t>(kNodes));
    for (int n = 0; n < kNodes; ++n) {
      const double fd = (up[n] - down[n]) / (2.0 * c.d);
      EXPECT_NEAR(dTdp[n], fd, 1e-6 * std::fabs(fd)) << "node " << n + 1;
      // The tables reach the run: it cools otherwise than with constant properties.
      EXPECT_GT(std::fabs(T[n] - constant[n]), 1.0) << "node " << n + 1;
    }
  }
}

// A mixture whose phases transform while the block cools (austenite k 0.5, c 2 into pearlite
// k 1.5, c 3 by the JMAK rate of table 2 between 500 and 700, with and without latent heat):
// the fractions follow the temperatures and the pass has no derivative of them (dT/dh missed
// the difference of two runs by 6 to 16 %). The optimisation run stops through the error
// stop at the first pass; the same run without the optimisation ends normally.
TEST(TemperatureSensitivityE2E, TransformingPhasesStopThePass) {
  constexpr int kMatWords = 170, kPairWords = 40, kMats = 3;
  auto write = [&](ScratchDir& dir, double L) {
    ThermalModel m(2, 2, 1.0, 1.0, 0.5, 2.0, 900.0, 0.02, 25);
    m.spec.runctr[18] = 100.0;
    m.spec.runctr[19] = 1.0;
    for (auto& t : m.edgeTypes) t = 2;
    const std::vector<double> row = m.material;
    m.material.clear();
    for (int i = 0; i < kMats; ++i) m.material.insert(m.material.end(), row.begin(), row.end());
    m.material[93] = 2, m.material[94] = 1;  // two phases, listed in table 1
    m.material[2 * kMatWords + 38] = 1.5, m.material[2 * kMatWords + 40] = 3.0;
    m.objtbl[12] = 1;       // the object transforms
    m.spec.runcti[47] = 1;  // phase transformation, second manager
    m.spec.runcti[30] = kMats;
    std::vector<double> trn(kPairWords * kMats * kMats, 0.0);
    double* p = &trn[kPairWords * ((3 - 1) * kMats + 2 - 1)];  // 2 -> 3 while cooling
    p[0] = 1, p[1] = 2, p[2] = 0, p[3] = L, p[6] = 3, p[7] = 2, p[30] = 1;
    m.spec.realItems[item::TABDAT] = {2.0,   3.0, 400.0, 500.0, 100.0, 1.0, 700.0,
                                      100.0, 1.0, 0.0,   0.0,   0.0,   2.0};
    m.spec.intItems[item::TABDIR] = {1, 0, 3, 0, 14, 0};
    m.spec.realItems[item::TRNREC] = trn;
    m.spec.realRowLengths[item::TRNREC] = kPairWords;
    std::vector<double> vf;
    for (int e = 0; e < 4; ++e) vf.insert(vf.end(), {0.0, 1.0, 0.0});
    m.spec.realItems[item::VFRACT] = vf;
    m.spec.realRowLengths[item::VFRACT] = kMats;
    m.spec.realItems[item::TRNINC].assign(8, 0.0);
    m.spec.realRowLengths[item::TRNINC] = 2;
    m.write(dir);
  };
  for (const double L : {0.0, 20.0}) {
    SCOPED_TRACE(L);
    ScratchDir plain(ScratchDir::kStay);
    write(plain, L);
    const EngineResult ok = runEngine(plain.path());
    ASSERT_EQ(ok.exitCode, 0) << ok.listing;
    EXPECT_NE(ok.listing.find("Simulation is completed"), std::string::npos) << ok.listing;
    // The run transforms: the last step holds pearlite.
    EXPECT_GT(lastStep(plain / "FOR003").real(item::VFRACT)[2], 0.5);

    ScratchDir dir(ScratchDir::kStay);
    write(dir, L);
    dir.write("KALTRO.OPT", "");
    DesignRecord r = designRecord(21);
    r.opt(12, 1), r.intSection(7, {0, 0, 0, 0});  // the constant h
    ASSERT_TRUE(writeKeyedFile((dir / "FOR015").string(), {{0, r.v}}));
    dir.write(kJobStatusFileName, "jobID=7\nstatus=Running\n");
    const EngineResult run = runEngine(dir.path());
    expectErrorStop(dir, run,
                    " The design sensitivity of phase transformations is not available in this "
                    "build",
                    "      6   1007\n");
  }
}

}  // namespace
}  // namespace kal::test
