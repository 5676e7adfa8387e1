// Heat-treatment runs through the engine binary on builder databases, compared with
// analytic solutions: transient conduction into a slab with a fixed surface temperature
// (erfc), the steady linear profile of a bar, Newton cooling of a small conductive block,
// the heat of plastic deformation in a coupled upsetting step, and bad thermal input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fem2d/common/item_names.h"
#include "tests/support/engine_run.h"
#include "tests/support/model_builder.h"
#include "tests/support/stored_step.h"
#include "tests/support/thermal_model.h"

namespace kal::test {
namespace {

// The builder's plane-strain upsetting block of n x n elements (K 100, m 0.1) with heat
// transfer in the deformation run and no deformation heat: 20 degrees, conductivity 30,
// capacity 4, theta 1, 30 iterations of a substep.
ModelSetup heatedUpsetting(int n, int steps) {
  ModelSetup spec = upsettingSetup(2, n, n, 1.0, 1.0, 0.1, 100.0, 0.1);
  spec.stepsToRun = steps;
  spec.temperature = 20.0;
  spec.runcti[45] = 1;
  spec.runcti[24] = 30;
  spec.runctr[16] = 1.0, spec.runctr[17] = 1.0;
  std::vector<std::int32_t> objtbl(20, 0);
  objtbl[0] = 1, objtbl[1] = 1, objtbl[3] = 1, objtbl[4] = 1, objtbl[5] = (n + 1) * (n + 1),
  objtbl[6] = 1, objtbl[7] = n * n, objtbl[8] = 1, objtbl[9] = 1;
  spec.intItems[item::OBJTBL] = objtbl;
  std::vector<double> material(170, 0.0);
  material[10] = 0.9, material[11] = 1, material[12] = 100.0, material[14] = 0.1;
  material[32] = spec.youngs, material[33] = spec.poisson, material[81] = spec.density;
  material[38] = 30.0, material[40] = 4.0;
  spec.realItems[item::MATREC] = material;
  return spec;
}

// Stored temperatures of step number n.
std::vector<double> temperaturesOfStep(const std::filesystem::path& db, int n) {
  const std::vector<int> numbers = storedStepNumbers(db);
  for (std::size_t i = 0; i < numbers.size(); ++i)
    if (numbers[i] == n) return readStep(db, static_cast<int>(i) + 1).real(item::NODTMP);
  ADD_FAILURE() << "step " << n << " not stored";
  return {};
}

TEST(ThermalE2E, SlabWithAFixedSurfaceTemperatureFollowsTheErfcSolution) {
  ScratchDir dir(ScratchDir::kStay);
  const int nx = 100;
  const double L = 1.0, dt = 2.5e-4, T0 = 20.0, Ts = 1020.0;  // alpha = k / c = 1
  ThermalModel m(nx, 1, L, 0.02, 1.0, 1.0, T0, dt, 80);
  m.fix(blockNode(m.spec, 0, 0), Ts);
  m.fix(blockNode(m.spec, 0, 1), Ts);
  EngineResult r = m.run(dir);
  EXPECT_EQ(r.exitCode, 0) << r.listing;
  EXPECT_NE(r.listing.find(" TEMPERATURE CALCULATION FOR STEP :        1"), std::string::npos)
      << r.listing;
  for (int step : {20, 40, 80}) {
    SCOPED_TRACE(step);
    const std::vector<double> T = temperaturesOfStep(dir / "FOR003", step);
    ASSERT_EQ(T.size(), static_cast<std::size_t>(2 * (nx + 1)));
    const double t = step * dt;
    double worst = 0.0;
    for (int i = 0; i <= nx; ++i) {
      const double x = L * i / nx;
      const double exact = T0 + (Ts - T0) * std::erfc(x / (2.0 * std::sqrt(t)));
      for (int j = 0; j <= 1; ++j)
        worst = std::max(worst, std::fabs(T[blockNode(m.spec, i, j) - 1] - exact));
    }
    EXPECT_LT(worst, 0.01 * (Ts - T0));
    std::printf("slab t = %g: largest error %.4f %% of the jump\n", t, 100.0 * worst / (Ts - T0));
  }
}

// A long step of a bar held at both ends gives the linear profile, with each temperature
// solver: skyline, conjugate gradients, the sparse driver and MUMPS ("MUMPS.DAT").
TEST(ThermalE2E, SteadyBarHasTheLinearProfileWithEverySolver) {
  struct Case {
    const char* name;
    int solver;
    bool mumps;
    double tolerance;
  };
  const Case cases[] = {{"skyline", 0, false, 1e-3},
                        {"conjugate gradients", 2, false, 1e-2},
                        {"sparse", 3, false, 1e-3},
                        {"MUMPS", 4, true, 1e-3}};
  // The 32-bit engine is built without SPOOLES: there the sparse driver stops the run in
  // order instead.
  const bool withSpooles = !is32BitProgram(testEngine());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir(ScratchDir::kStay);
    const int nx = 10;
    ThermalModel m(nx, 1, 1.0, 0.1, 50.0, 1.0, 0.0, 1.0e4, 1);
    m.spec.runcti[23] = c.solver;
    m.fix(blockNode(m.spec, 0, 0), 100.0);
    m.fix(blockNode(m.spec, 0, 1), 100.0);
    m.fix(blockNode(m.spec, nx, 0), 300.0);
    m.fix(blockNode(m.spec, nx, 1), 300.0);
    if (c.mumps) dir.write("MUMPS.DAT", "\n");
    EngineResult r = m.run(dir);
    EXPECT_EQ(r.exitCode, 0) << r.listing;
    if (c.solver == 3 && !c.mumps && !withSpooles) {
      EXPECT_NE(r.listing.find("\n The in-process sparse direct solver (SPOOLES) is not "
                               "available in this build\n"),
                std::string::npos)
          << r.listing;
      continue;
    }
    const std::vector<double> T = temperaturesOfStep(dir / "FOR003", 1);
    ASSERT_EQ(T.size(), static_cast<std::size_t>(2 * (nx + 1)));
    for (int i = 0; i <= nx; ++i)
      for (int j = 0; j <= 1; ++j)
        EXPECT_NEAR(T[blockNode(m.spec, i, j) - 1], 100.0 + 200.0 * i / nx, c.tolerance) << i;
  }
}

// Renumbering of the temperature equations reports the profile and changes no result; a
// run with no step left only reports its end.
TEST(ThermalE2E, RenumberedEquationsAndARunWithNoStepLeft) {
  std::vector<double> T[2];
  for (int renumber = 0; renumber <= 1; ++renumber) {
    ScratchDir dir(ScratchDir::kStay);
    ThermalModel m(6, 3, 2.0, 1.0, 3.0, 1.0, 20.0, 0.05, 2);
    m.spec.runcti[25] = renumber;
    m.fix(blockNode(m.spec, 0, 0), 500.0);
    m.fix(blockNode(m.spec, 0, 3), 500.0);
    EngineResult r = m.run(dir);
    EXPECT_EQ(r.exitCode, 0) << r.listing;
    EXPECT_EQ(r.listing.find(" PROFILE REDUCTION!") != std::string::npos, renumber == 1)
        << r.listing;
    if (renumber == 1) {
      EXPECT_NE(r.listing.find(" RENUMBERED COLUMN HEIGHT (SUM)  = "), std::string::npos);
    }
    T[renumber] = temperaturesOfStep(dir / "FOR003", 2);
  }
  ASSERT_EQ(T[0].size(), T[1].size());
  for (std::size_t i = 0; i < T[0].size(); ++i) EXPECT_NEAR(T[0][i], T[1][i], 1e-9) << i;

  ScratchDir dir(ScratchDir::kStay);
  ThermalModel m(2, 1, 1.0, 1.0, 1.0, 1.0, 20.0, 0.1, 0);
  EngineResult r = m.run(dir);
  EXPECT_EQ(r.exitCode, 0) << r.listing;
  EXPECT_EQ(r.listing.find("TEMPERATURE CALCULATION"), std::string::npos) << r.listing;
  EXPECT_NE(r.listing.find("Simulation is completed and stopped at the user specified time step"),
            std::string::npos)
      << r.listing;
  EXPECT_EQ(storedStepNumbers(dir / "FOR003").size(), 1u);
}

// A 1 x 1 plane block, k = 1e4, rho c = 2, h = 1 (Biot 1e-4) cools as one lump:
// T = Tinf + (T0 - Tinf) exp(-h A t / (rho c V)).
//  - the whole outline convects: A / V = 4;
//  - a run without contact pairs still flags the nodes of its convecting segments: the edge
//    beside the one convecting segment (code 2) of the bottom face, whose far node carries
//    the nodal convection code 2, convects through those flags, so the whole bottom face
//    (A / V = 1) cools the block; without the flags only half of it would.
TEST(ThermalE2E, NewtonCoolingOfASmallConductiveBlock) {
  struct Case {
    const char* name;
    bool wholeOutline;
    double AV, dt;
    int steps;
    std::vector<int> checked;
    double tolerance;  // of T - Tinf
  };
  const Case cases[] = {{"whole outline", true, 4.0, 0.0025, 200, {40, 100, 200}, 0.01},
                        {"node-coded edge", false, 1.0, 0.01, 100, {50, 100}, 0.005}};
  const double T0 = 900.0, Tinf = 100.0, h = 1.0, rc = 2.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir(ScratchDir::kStay);
    ThermalModel m(2, 2, 1.0, 1.0, 1.0e4, rc, T0, c.dt, c.steps);
    m.spec.runctr[18] = Tinf;
    m.spec.runctr[19] = h;
    if (c.wholeOutline) {
      for (auto& t : m.edgeTypes) t = 2;
    } else {
      m.edgeTypes[0] = 2;                        // bottom face, first segment
      m.codes[blockNode(m.spec, 2, 0) - 1] = 2;  // the far end of the second segment
    }
    EngineResult r = m.run(dir);
    EXPECT_EQ(r.exitCode, 0) << r.listing;
    for (int step : c.checked) {
      SCOPED_TRACE(step);
      const std::vector<double> T = temperaturesOfStep(dir / "FOR003", step);
      ASSERT_EQ(T.size(), 9u);
      const double exact = Tinf + (T0 - Tinf) * std::exp(-h * c.AV * step * c.dt / rc);
      for (double v : T) EXPECT_NEAR(v, exact, c.tolerance * (exact - Tinf));
      std::printf("cooling (%s) t = %g: T %.4f, exact %.4f\n", c.name, step * c.dt, T[4], exact);
    }
  }
}

// Frictionless upsetting of an insulated plane-strain block with deformation heat: the
// homogeneous work rate eta sigma rate (plane strain) heats every node by eta sigma rate dt / (rho
// c).
TEST(ThermalE2E, DeformationHeatOfAnUpsettingStep) {
  ScratchDir dir(ScratchDir::kStay);
  const double K = 100.0, m = 0.1, V = 0.1, H = 1.0, rc = 4.0, eta = 0.9, T0 = 20.0;
  ModelSetup spec = upsettingSetup(2, 4, 4, 1.0, H, V, K, m);
  spec.stepsToRun = 1;
  spec.temperature = T0;
  spec.runcti[45] = 1;  // heat transfer in the deformation run
  spec.runcti[46] = 1;  // deformation heat
  spec.runcti[24] = 30;
  spec.runctr[16] = 1.0, spec.runctr[17] = 1.0;
  std::vector<std::int32_t> objtbl(20, 0);
  objtbl[0] = 1, objtbl[1] = 1, objtbl[3] = 1, objtbl[4] = 1, objtbl[5] = 25, objtbl[6] = 1,
  objtbl[7] = 16, objtbl[8] = 1, objtbl[9] = 1;
  spec.intItems[4] = objtbl;
  std::vector<double> material(170, 0.0);
  material[10] = eta, material[11] = 1, material[12] = K, material[14] = m;
  material[32] = spec.youngs, material[33] = spec.poisson, material[81] = spec.density;
  material[38] = 30.0, material[40] = rc;
  spec.realItems[2] = material;
  EXPECT_TRUE(writeDatabase((dir / "FOR003").string(), spec));
  EngineResult r = runEngine(dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.listing;
  StoredStep s = lastStep(dir / "FOR003");
  ASSERT_EQ(s.status, 0);
  // Plane strain: effective strain rate (2 / sqrt 3) V / H.
  const double rate = 2.0 / std::sqrt(3.0) * V / H, sigma = K * std::pow(rate, m);
  const double rise = eta * sigma * rate * spec.timePerStep / rc;
  const std::vector<double> T = s.real(item::NODTMP);
  ASSERT_EQ(T.size(), 25u);
  for (double v : T) EXPECT_NEAR(v - T0, rise, 0.02 * rise);
  std::printf("deformation heat: rise %.6f, analytic %.6f\n", T[12] - T0, rise);
}

// Radiation to an environment at absolute zero from a small conductive block:
// dT/dt = -e sigma (A / V) T^4 / (rho c), so T^-3 = T0^-3 + 3 e sigma (A / V) t / (rho c)
// in absolute temperature. Radiation makes the problem non-linear: the iteration table is
// printed in the listing's own format.
TEST(ThermalE2E, RadiationCoolingOfASmallBlockAndTheIterationTable) {
  ScratchDir dir(ScratchDir::kStay);
  const double dt = 0.1, T0 = 1000.0, e = 0.8, sigma = 5.67e-8, rc = 1.0e4;
  ThermalModel m(2, 2, 1.0, 1.0, 1.0e6, rc, T0, dt, 100);
  m.spec.runcti[22] = 0;
  m.spec.runctr[18] = -273.0;  // environment at 0 K (metric units)
  m.spec.runctr[23] = sigma;
  m.material[45] = e;
  for (auto& t : m.edgeTypes) t = 2;
  EngineResult r = m.run(dir);
  EXPECT_EQ(r.exitCode, 0) << r.listing;
  const std::string heading =
      "\n TEMPERATURE ITERATION \n\n ITERATION     TEMPERATURE    RELATIVE TEMPERATURE \n"
      "   NUMBER         NORM            ERROR NORM         \n\n";
  const std::size_t at = r.listing.find(heading);
  ASSERT_NE(at, std::string::npos) << r.listing.substr(0, 3000);
  const std::string row = r.listing.substr(at + heading.size(), 46);
  EXPECT_EQ(row.substr(0, 5), "    1") << row;
  EXPECT_EQ(row[45], '\n') << row;
  for (int step : {10, 50, 100}) {
    SCOPED_TRACE(step);
    const std::vector<double> T = temperaturesOfStep(dir / "FOR003", step);
    ASSERT_EQ(T.size(), 9u);
    const double a = e * sigma * 4.0 / rc, Ta = T0 + 273.0;
    const double exact = std::pow(std::pow(Ta, -3.0) + 3.0 * a * step * dt, -1.0 / 3.0) - 273.0;
    for (double v : T) EXPECT_NEAR(v, exact, 0.01 * (exact + 273.0));
    std::printf("radiation t = %g: T %.4f, exact %.4f\n", step * dt, T[4], exact);
  }
}

// One iteration per substep cannot converge on the radiation problem: the step is refined
// once (the iteration limit) and then the run stops in order without storing that step.
TEST(ThermalE2E, NonConvergenceRefinesThenStops) {
  ScratchDir dir(ScratchDir::kStay);
  ThermalModel m(2, 2, 1.0, 1.0, 1.0e4, 1.0e4, 1000.0, 0.1, 5);
  m.spec.runcti[22] = 0;
  m.spec.runcti[24] = 1;
  m.spec.runctr[18] = -273.0;
  m.spec.runctr[23] = 5.67e-8;
  m.material[45] = 0.8;
  for (auto& t : m.edgeTypes) t = 2;
  EngineResult r = m.run(dir);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.listing.find("Program stopped by temperature non-convergence"), std::string::npos)
      << r.listing;
  // The first try of the step, then its first refined substep of ten.
  const std::size_t first = r.listing.find("\n TEMPERATURE ITERATION \n");
  const std::size_t refined = r.listing.find("TEMPERATURE ITERATION (SUBSTEP NO.     1 )");
  ASSERT_NE(first, std::string::npos) << r.listing;
  ASSERT_NE(refined, std::string::npos) << r.listing;
  EXPECT_LT(first, refined);
  EXPECT_EQ(r.listing.find("TEMPERATURE ITERATION (SUBSTEP NO.     2 )"), std::string::npos);
  EXPECT_EQ(storedStepNumbers(dir / "FOR003").size(), 1u);
}

// Each stored step carries its start and end time and the object's temperature range in
// the step header.
TEST(ThermalE2E, StoredStepsCarryTheirTimesAndTemperatureRange) {
  ScratchDir dir(ScratchDir::kStay);
  const double dt = 0.05;
  ThermalModel m(4, 1, 1.0, 0.25, 1.0, 1.0, 20.0, dt, 3);
  m.fix(blockNode(m.spec, 0, 0), 500.0);
  m.fix(blockNode(m.spec, 0, 1), 500.0);
  EngineResult r = m.run(dir);
  EXPECT_EQ(r.exitCode, 0) << r.listing;
  EXPECT_NE(r.listing.find("Simulation is completed and stopped at the user specified time step"),
            std::string::npos);
  const std::vector<int> numbers = storedStepNumbers(dir / "FOR003");
  ASSERT_EQ(numbers.size(), 4u);
  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(numbers[static_cast<std::size_t>(k)], k);
    StoredStep s = readStep(dir / "FOR003", k + 1);
    ASSERT_GE(s.header.size(), 46u);
    EXPECT_NEAR(s.header[2], (k - 1) * dt, 1e-12);  // value 3: start of the step
    EXPECT_NEAR(s.header[3], k * dt, 1e-12);        // value 4: end of the step
    const std::vector<double> T = s.real(item::NODTMP);
    const double lo = *std::min_element(T.begin(), T.end());
    const double hi = *std::max_element(T.begin(), T.end());
    EXPECT_DOUBLE_EQ(s.header[34 + 10], lo);  // object 1, values 11 and 12
    EXPECT_DOUBLE_EQ(s.header[34 + 11], hi);
    EXPECT_DOUBLE_EQ(hi, 500.0);
  }
}

// Heat transfer in a deformation run without deformation heat: the deformation step loop
// closes every step once, so the stored steps follow one another with the loop's times.
TEST(ThermalE2E, TemperatureStepsOfADeformationRunLeaveTheStepsToTheLoop) {
  ScratchDir dir(ScratchDir::kStay);
  ModelSetup spec = heatedUpsetting(4, 2);
  EXPECT_TRUE(writeDatabase((dir / "FOR003").string(), spec));
  EngineResult r = runEngine(dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.listing;
  EXPECT_EQ(storedStepNumbers(dir / "FOR003"), (std::vector<int>{-1, 1, 2}));
  StoredStep s = lastStep(dir / "FOR003");
  ASSERT_GE(s.header.size(), 4u);
  EXPECT_NEAR(s.header[3], 2 * spec.timePerStep, 1e-12);
  for (double v : s.real(item::NODTMP)) EXPECT_NEAR(v, 20.0, 1e-9);
}

// Temperature-controlled stepping: after the first step each step is scaled so that the
// largest nodal change is the allowed change (here 20 degrees), within the step limits.
TEST(ThermalE2E, AdaptiveStepsFollowTheAllowedTemperatureChange) {
  ScratchDir dir(ScratchDir::kStay);
  const double T0 = 900.0, Tinf = 100.0, rc = 2.0;
  ThermalModel m(2, 2, 1.0, 1.0, 1.0e4, rc, T0, 0.01, 4);
  m.spec.runcti[9] = 3;
  m.spec.runctr[18] = Tinf;
  m.spec.runctr[19] = 1.0;
  m.spec.runctr[33] = 0.001;  // smallest step
  m.spec.runctr[34] = 20.0;   // allowed change
  m.spec.runctr[35] = 0.5;    // largest step
  for (auto& t : m.edgeTypes) t = 2;
  EngineResult r = m.run(dir);
  EXPECT_EQ(r.exitCode, 0) << r.listing;
  EXPECT_NE(r.listing.find(" *** INFO:    NEW TIME STEP SIZE FOR                     NEXT STEP = "),
            std::string::npos)
      << r.listing;
  const std::vector<int> numbers = storedStepNumbers(dir / "FOR003");
  ASSERT_EQ(numbers.size(), 5u);
  // Step k + 1 takes 20 / (largest change of step k) times the increment of step k.
  auto step = [&](int k) { return readStep(dir / "FOR003", k + 1); };
  auto largestChange = [&](int k) {
    const std::vector<double> a = step(k - 1).real(item::NODTMP), b = step(k).real(item::NODTMP);
    double d = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) d = std::max(d, std::fabs(b[i] - a[i]));
    return d;
  };
  auto increment = [&](int k) {
    const StoredStep s = step(k);
    return s.header[3] - s.header[2];
  };
  EXPECT_NEAR(increment(1), 0.01, 1e-12);
  for (int k = 2; k <= 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(increment(k), 20.0 / largestChange(k - 1) * increment(k - 1), 1e-9);
    EXPECT_NEAR(largestChange(k), 20.0, 1.0);  // the cooling slows a little within a step
  }
}

// The time limit of the stop criteria: the last step is shortened to end on the limit and
// the run stops there, however many steps were asked for.
TEST(ThermalE2E, TheTimeLimitShortensTheLastStepAndEndsTheRun) {
  ScratchDir dir(ScratchDir::kStay);
  ThermalModel m(2, 1, 1.0, 0.5, 1.0, 1.0, 20.0, 0.1, 10);
  m.fix(blockNode(m.spec, 0, 0), 100.0);
  m.fix(blockNode(m.spec, 0, 1), 100.0);
  m.spec.runctr[22] = 0.25;
  EngineResult r = m.run(dir);
  EXPECT_EQ(r.exitCode, 0) << r.listing;
  EXPECT_EQ(storedStepNumbers(dir / "FOR003"), (std::vector<int>{-1, 1, 2, 3}));
  const StoredStep s = lastStep(dir / "FOR003");
  ASSERT_GE(s.header.size(), 4u);
  EXPECT_NEAR(s.header[2], 0.2, 1e-12);
  EXPECT_NEAR(s.header[3], 0.25, 1e-12);
}

// A quench of a small part whose nodes follow the cooling T = 1000 - 10 t (a prescribed
// temperature table), hardness by the cooling-time method between 495.5 and 804.5: each
// element passes 804.5 at t = 19.55 and 495.5 at t = 50.45, which the tracking sees at
// the first tenth of a step past each (19.6 and 50.5): a cooling time of 30.9. The
// cooling-time table (0, 0), (100, 1) gives X1 = 0.309 and the hardness table 600 - 300 X1
// (over X1 and a second argument 0) the hardness 507.3.
TEST(ThermalE2E, QuenchedPartGetsTheHardnessOfItsCoolingTime) {
  ScratchDir dir(ScratchDir::kStay);
  const int steps = 52;
  ThermalModel m(2, 1, 2.0, 1.0, 1.0, 1.0, 1000.0, 1.0, steps);
  const int N = 6, E = 2;
  for (int n = 1; n <= N; ++n) m.fix(n, 1000.0);
  m.spec.intItems[item::NODTTB] = std::vector<std::int32_t>(N, 1);
  // Tables: 1 the temperature history, 2 the cooling-time table, 3 the hardness table.
  m.spec.realItems[item::TABDAT] = {0, 1000, 100, 0, 0, 0, 100, 1, 0, 1, 0, 1, 600, 300, 600, 300};
  m.spec.intItems[item::TABDIR] = {1, 0, 5, 0, 9, 0, 17, 0};
  m.material[95] = 2, m.material[96] = 2, m.material[97] = 2, m.material[98] = 3;
  std::vector<double> objrec(100, 0.0);
  objrec[0] = 1000.0, objrec[2] = 1e-3;
  objrec[56] = 1.0, objrec[58] = 495.5, objrec[59] = 804.5;  // method, the two temperatures
  m.spec.realItems[item::OBJREC] = objrec;
  m.spec.realItems[item::HRDREC] = std::vector<double>(2 * E, 0.0);
  m.spec.realRowLengths[item::HRDREC] = 2;
  EngineResult r = m.run(dir);
  ASSERT_EQ(r.exitCode, 0) << r.listing;
  const std::vector<int> numbers = storedStepNumbers(dir / "FOR003");
  ASSERT_EQ(numbers.size(), static_cast<std::size_t>(steps + 1));
  auto hardness = [&](int step) { return readStep(dir / "FOR003", step + 1).real(item::HRDREC); };
  // Step 30: cooled below 804.5, not yet below 495.5: state -3 and the time of the crossing
  // (the tracking's times run one step behind the end of the step, which no difference sees).
  std::vector<double> h = hardness(30);
  ASSERT_EQ(h.size(), static_cast<std::size_t>(2 * E));
  const std::vector<double> T30 = temperaturesOfStep(dir / "FOR003", 30);
  EXPECT_DOUBLE_EQ(T30[0], 700.0);
  for (int e = 0; e < E; ++e) {
    EXPECT_EQ(h[2 * e], -3.0);
    EXPECT_NEAR(h[2 * e + 1], 19.6 - 1.0, 1e-9);
  }
  h = hardness(steps);
  for (int e = 0; e < E; ++e) {
    EXPECT_NEAR(h[2 * e], 600.0 - 300.0 * 0.309, 1e-9);
    EXPECT_NEAR(h[2 * e + 1], 30.9, 1e-9);
  }
  std::printf("quench: hardness %.6f, cooling time %.6f (by hand 507.3, 30.9)\n", h[0], h[1]);
}

// The time-step table of a heat-treatment run (selector 3: the step over the time): each
// step takes the table's value at the time it starts, dt = 0.1 + 0.2 t.
TEST(ThermalE2E, TheTimeStepTableGivesEachStepItsIncrement) {
  ScratchDir dir(ScratchDir::kStay);
  ThermalModel m(2, 1, 1.0, 0.5, 1.0, 1.0, 20.0, 0.0, 3);
  m.fix(blockNode(m.spec, 0, 0), 100.0);
  m.spec.runcti[70] = 3, m.spec.runcti[71] = 1;
  m.spec.realItems[item::TABDAT] = {0.0, 0.1, 1.0, 0.3};
  m.spec.intItems[item::TABDIR] = {1, 0, 5, 0};
  EngineResult r = m.run(dir);
  ASSERT_EQ(r.exitCode, 0) << r.listing;
  EXPECT_EQ(storedStepNumbers(dir / "FOR003"), (std::vector<int>{-1, 1, 2, 3}));
  double t = 0.0;
  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    const StoredStep s = readStep(dir / "FOR003", k + 1);
    ASSERT_GE(s.header.size(), 4u);
    EXPECT_NEAR(s.header[2], t, 1e-12);
    t += 0.1 + 0.2 * t;
    EXPECT_NEAR(s.header[3], t, 1e-12);
  }
}

// The second damping word is the damping kind of "KAL_DAMP.DAT" (1: the coefficient of the
// file). It is no stop switch of the temperature iteration: a coupled run that damps with
// the file's coefficient solves its temperatures in every step and ends normally.
TEST(ThermalE2E, DampingKindOneOfTheControlFileLeavesTheTemperatureStepsAlone) {
  ScratchDir dir(ScratchDir::kStay);
  ModelSetup spec = heatedUpsetting(2, 2);
  ASSERT_TRUE(writeDatabase((dir / "FOR003").string(), spec));
  dir.write("KAL_DAMP.DAT", "1\n1\n1.0e-6\n");
  EngineResult r = runEngine(dir.path());
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.listing.find("PROGRAM STOP!"), std::string::npos) << r.listing;
  EXPECT_NE(r.listing.find(" TEMPERATURE CALCULATION FOR STEP :        2"), std::string::npos)
      << r.listing;
  EXPECT_EQ(storedStepNumbers(dir / "FOR003"), (std::vector<int>{-1, 1, 2}));
  EXPECT_EQ(dir.read("REMESH.SCR").substr(0, 14), "      0      0");
}

// A small conductive block radiating with view factors: its outline is convex, so no edge
// sees another and the block cools by radiation to the environment alone, as the lumped
// law rho c V dT/dt = -e sigma A (T^4 - Te^4) says (A / V = 4, absolute temperatures
// T + 273 in the builder's unit system).
TEST(ThermalE2E, ConvexBlockWithViewFactorsCoolsByRadiationToTheEnvironment) {
  ScratchDir dir(ScratchDir::kStay);
  const double dt = 0.02, T0 = 1200.0, Te = 300.0, e = 0.8, sigma = 5.67e-8, rc = 2000.0;
  ThermalModel m(2, 2, 1.0, 1.0, 1.0e6, rc, T0, dt, 100);
  m.spec.runcti[52] = 1;  // view-factor radiation
  m.spec.runctr[18] = Te;
  m.spec.runctr[23] = sigma;
  m.material[45] = e;
  for (auto& t : m.edgeTypes) t = 2;
  EngineResult r = m.run(dir);
  EXPECT_EQ(r.exitCode, 0) << r.listing;
  // The factors are computed on the first step and reused on the other 99.
  EXPECT_NE(r.listing.find(" Calculate Viewfactor"), std::string::npos) << r.listing;
  EXPECT_EQ(r.listing.find(" Calculate Viewfactor"), r.listing.rfind(" Calculate Viewfactor"));
  EXPECT_EQ(r.listing.find("not available"), std::string::npos) << r.listing;
  // The lumped law by small Runge-Kutta steps.
  // The builder's unit system 1: absolute temperatures add 273.
  auto rate = [&](double T) {
    return -e * sigma * 4.0 * (std::pow(T + 273.0, 4) - std::pow(Te + 273.0, 4)) / rc;
  };
  double T = T0;
  for (int step = 1; step <= 100; ++step) {
    for (int s = 0; s < 100; ++s) {
      const double hs = dt / 100.0;
      const double k1 = rate(T), k2 = rate(T + 0.5 * hs * k1), k3 = rate(T + 0.5 * hs * k2),
                   k4 = rate(T + hs * k3);
      T += hs * (k1 + 2 * k2 + 2 * k3 + k4) / 6.0;
    }
    if (step % 50 != 0) continue;
    SCOPED_TRACE(step);
    const std::vector<double> Ts = temperaturesOfStep(dir / "FOR003", step);
    ASSERT_EQ(Ts.size(), 9u);
    for (double v : Ts) EXPECT_NEAR(v, T, 0.01 * (T - Te));
    std::printf("radiative cooling t = %g: T %.3f, lumped law %.3f\n", step * dt, Ts[4], T);
  }
}

TEST(ThermalE2E, NegativeConductivityStopsInOrderAndStoresNoStep) {
  ScratchDir dir(ScratchDir::kStay);
  ThermalModel m(2, 1, 1.0, 1.0, -3.0, 1.0, 20.0, 0.1, 3);
  EngineResult r = m.run(dir);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.listing.find("has conductivity -3"), std::string::npos) << r.listing;
  EXPECT_NE(r.listing.find("MOXT1012"), std::string::npos) << r.listing;
  EXPECT_EQ(storedStepNumbers(dir / "FOR003").size(), 1u);
}

TEST(ThermalE2E, OnePointConvectionTableStopsInOrder) {
  ScratchDir dir(ScratchDir::kStay);
  ThermalModel m(2, 1, 1.0, 1.0, 1.0, 1.0, 20.0, 0.1, 3);
  m.spec.runctr[20] = 1;  // convection coefficient from table 1
  m.spec.realItems[1] = {500.0, 10.0};
  m.spec.intItems[3] = {1, 0, 3, 0};
  for (auto& t : m.edgeTypes) t = 2;
  EngineResult r = m.run(dir);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.listing.find("table 1 needs at least two points"), std::string::npos) << r.listing;
  EXPECT_NE(r.listing.find("MOXT1012"), std::string::npos) << r.listing;
  EXPECT_EQ(storedStepNumbers(dir / "FOR003").size(), 1u);
}

}  // namespace
}  // namespace kal::test
