// The first forging steps through the engine binary on builder databases: frictionless
// upsetting and plane-strain compression with prescribed velocities (homogeneous fields
// with analytic rate and force), gravity on a free block, the iteration table and the
// orderly end of the run. The stored step is read back with the database reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "fem2d/common/database_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/view.h"
#include "fem2d/thermal/mesh_checks.h"
#include "lib2d/units.h"
#include "pre2d3d/database.h"
#include "tests/support/engine_run.h"
#include "tests/support/model_builder.h"
#include "tests/support/stored_step.h"

namespace kal::test {
namespace {

// A row of "(I5,E20.10,2E20.10)": an integer right-aligned in 5 characters, then three
// fields of 20 characters holding [-]0.dddddddddd E+dd right-aligned.
bool isIterationRow(const std::string& line) {
  if (line.size() != 65) return false;
  const std::string head = line.substr(0, 5);
  const std::size_t digits = head.find_first_not_of(' ');
  if (digits == std::string::npos ||
      head.find_first_not_of("0123456789", digits) != std::string::npos)
    return false;
  for (int f = 0; f < 3; ++f) {
    const std::string field = line.substr(5 + 20 * static_cast<std::size_t>(f), 20);
    std::size_t i = field.find_first_not_of(' ');
    if (i == std::string::npos || i < 2) return false;
    if (field[i] == '-') ++i;
    const std::string body = field.substr(i);
    if (body.size() != 16 || body.compare(0, 2, "0.") != 0 || body[12] != 'E') return false;
    for (std::size_t k : {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 15})
      if (!std::isdigit(static_cast<unsigned char>(body[k]))) return false;
    if (body[13] != '+' && body[13] != '-') return false;
  }
  return true;
}

constexpr double kK = 100.0, kM = 0.1;
constexpr double kTwoOverRoot3 = 1.1547005383792515;

EngineResult run(const ModelSetup& setup, ScratchDir& dir) {
  EXPECT_TRUE(writeDatabase((dir / "FOR003").string(), setup));
  return runEngine(dir.path());
}

// The iteration table under the " DIRECT METHOD " heading: every line is (I5,E20.10,2E20.10).
void expectIterationTable(const std::string& listing) {
  const std::string heading =
      "\n DIRECT METHOD \n\n ITERATION     VELOCITY      RELATIVE VELOCITY    RELATIVE FORCE\n"
      "  NUMBER         NORM           ERROR NORM          ERROR NORM\n\n";
  const std::size_t at = listing.find(heading);
  ASSERT_NE(at, std::string::npos) << listing;
  std::istringstream lines(listing.substr(at + heading.size()));
  std::string line;
  int n = 0;
  while (std::getline(lines, line) && !line.empty()) {
    EXPECT_EQ(line.size(), 65u) << line;
    EXPECT_TRUE(isIterationRow(line)) << line;
    EXPECT_EQ(std::stoi(line.substr(0, 5)), ++n);
  }
  EXPECT_GE(n, 2);
}

// Frictionless upsetting: homogeneous rate V/H, axial force pi R^2 sigma (R^2 sigma / 2
// per radian from the stored nodal forces).
TEST(ForgingE2E, UpsettingOfACylinderIsHomogeneousWithTheAnalyticForce) {
  ScratchDir dir(ScratchDir::kStay);
  const double R = 1.0, H = 1.0, V = 0.1;
  ModelSetup setup = upsettingSetup(1, 4, 4, R, H, V, kK, kM);
  setup.stepsToRun = 1;
  EngineResult r = run(setup, dir);
  EXPECT_EQ(r.exitCode, 0);
  expectIterationTable(r.listing);
  StoredStep s = lastStep(dir / "FOR003");
  ASSERT_EQ(s.status, 0);
  EXPECT_EQ(s.stepNo, 1);
  const double rate = V / H, sigma = kK * std::pow(rate, kM);
  const std::vector<double> eps = s.real(item::EPSRAT), frc = s.real(item::NODFRC);
  ASSERT_EQ(eps.size(), 16u);
  for (double e : eps) EXPECT_NEAR(e, rate, 3e-5 * rate);
  // The stored effective strain after the first step is the rate times the increment.
  const std::vector<double> strain = s.real(item::EFEPS);
  ASSERT_EQ(strain.size(), 16u);
  for (double e : strain) EXPECT_NEAR(e, rate * setup.timePerStep, 3e-5 * rate * setup.timePerStep);
  double F = 0.0;
  for (int i = 0; i <= setup.nx; ++i)
    F += frc[static_cast<std::size_t>(2 * blockNode(setup, i, setup.ny) - 1)];
  EXPECT_NEAR(2.0 * M_PI * F, -M_PI * R * R * sigma, 1e-5 * M_PI * R * R * sigma);
}

// The same step by Newton-Raphson iteration (after its direct start) stores the same
// velocities and nodal forces as the direct iteration, on a field that is not homogeneous
// (the top is held radially).
TEST(ForgingE2E, NewtonRaphsonStoresTheDirectIterationSolution) {
  std::vector<double> velocity[2], force[2];
  for (int k = 0; k < 2; ++k) {
    ScratchDir dir(ScratchDir::kStay);
    ModelSetup setup = upsettingSetup(1, 4, 4, 1.0, 1.0, 0.1, kK, kM);
    setup.stepsToRun = 1;
    setup.iterationMethod = k == 0 ? 2 : 1;
    for (int i = 0; i <= setup.nx; ++i)
      setup.velocities.push_back({blockNode(setup, i, setup.ny), 1, 0.0, 1, 0});
    EngineResult r = run(setup, dir);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.listing.find(k == 0 ? " DIRECT METHOD" : "NEWTON"), std::string::npos) << r.listing;
    StoredStep s = lastStep(dir / "FOR003");
    ASSERT_EQ(s.status, 0);
    velocity[k] = s.real(item::URZ);
    force[k] = s.real(item::NODFRC);
  }
  ASSERT_EQ(velocity[0].size(), velocity[1].size());
  double vmax = 0.0, fmax = 0.0;
  for (double v : velocity[0]) vmax = std::max(vmax, std::fabs(v));
  for (double f : force[0]) fmax = std::max(fmax, std::fabs(f));
  for (std::size_t i = 0; i < velocity[0].size(); ++i)
    EXPECT_NEAR(velocity[1][i], velocity[0][i], 1e-5 * vmax) << i;
  for (std::size_t i = 0; i < force[0].size(); ++i)
    EXPECT_NEAR(force[1][i], force[0][i], 1e-4 * fmax) << i;
}

// The stored step does not depend on the linear solver (skyline, SPOOLES, MUMPS) nor on
// the node renumbering for profile reduction, on a field that is not homogeneous. The
// 32-bit engine is built without SPOOLES: there the in-process sparse solve stops the run
// in order.
TEST(ForgingE2E, SolversAndRenumberingStoreTheSameStep) {
  const bool withSpooles = !is32BitProgram(testEngine());
  struct Variant {
    const char* name;
    int solver;    // deformation solver code (run-control word 16)
    int renumber;  // per-step renumbering word (run-control word 20)
    bool mumps;    // "MUMPS.DAT" present
  };
  const Variant variants[] = {{"skyline", 0, 0, false},
                              {"skyline renumbered", 0, 1, false},
                              {"SPOOLES", 3, 0, false},
                              {"MUMPS", 3, 0, true}};
  std::vector<double> velocity0, force0;
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.name);
    ScratchDir dir(ScratchDir::kStay);
    if (v.mumps) {
      dir.write("MUMPS.DAT", "");
      dir.write("KAL_DEBUG.DAT", "7\n");  // debug code 7 lists every MUMPS solve
    }
    ModelSetup setup = upsettingSetup(1, 6, 4, 1.0, 1.0, 0.1, kK, kM);
    setup.stepsToRun = 1;
    setup.runcti[16] = v.solver;
    setup.runcti[20] = v.renumber;
    for (int i = 0; i <= setup.nx; ++i)
      setup.velocities.push_back({blockNode(setup, i, setup.ny), 1, 0.0, 1, 0});
    EngineResult r = run(setup, dir);
    EXPECT_EQ(r.exitCode, 0);
    if (v.solver == 3 && !v.mumps && !withSpooles) {
      EXPECT_NE(r.listing.find("\n The in-process sparse direct solver (SPOOLES) is not "
                               "available in this build\n"),
                std::string::npos)
          << r.listing;
      std::istringstream report(dir.read("REMESH.SCR"));
      int state = 0, code = 0;
      report >> state >> code;
      EXPECT_EQ(state, 6);
      EXPECT_EQ(code, 1007);
      continue;
    }
    EXPECT_EQ(r.listing.find("not available"), std::string::npos) << r.listing;
    EXPECT_EQ(v.renumber == 1, r.listing.find(" PROFILE REDUCTION!") != std::string::npos);
    EXPECT_EQ(v.mumps, r.listing.find("MPSSOL") != std::string::npos);
    StoredStep s = lastStep(dir / "FOR003");
    ASSERT_EQ(s.status, 0);
    const std::vector<double> velocity = s.real(item::URZ), force = s.real(item::NODFRC);
    if (velocity0.empty()) {
      velocity0 = velocity;
      force0 = force;
      continue;
    }
    ASSERT_EQ(velocity.size(), velocity0.size());
    double vmax = 0.0, fmax = 0.0;
    for (double x : velocity0) vmax = std::max(vmax, std::fabs(x));
    for (double x : force0) fmax = std::max(fmax, std::fabs(x));
    for (std::size_t i = 0; i < velocity.size(); ++i)
      EXPECT_NEAR(velocity[i], velocity0[i], 1e-6 * vmax) << i;
    for (std::size_t i = 0; i < force.size(); ++i)
      EXPECT_NEAR(force[i], force0[i], 1e-5 * fmax) << i;
  }
}

// A job monitor's status file: the engine reports "Running" at the start, the progress of
// every step, and leaves "Running" at an orderly normal end.
TEST(ForgingE2E, JobStatusFileFollowsTheRun) {
  ScratchDir dir(ScratchDir::kStay);
  dir.write("KALTRO_RUNNING_JOB_STATUS.TXT",
            "processID=\njobID=7\nmachineAddress=\ntitle=\ndatabaseName=\nuserName=\n"
            "totalSteps=0\ncurrentStep=0\nOprNo=1\nstatus=Queued\n");
  ModelSetup setup = upsettingSetup(2, 2, 2, 1.0, 1.0, 0.1, kK, kM);
  setup.stepsToRun = 2;
  EngineResult r = run(setup, dir);
  EXPECT_EQ(r.exitCode, 0);
  const std::string status = dir.read("KALTRO_RUNNING_JOB_STATUS.TXT");
  EXPECT_NE(status.find("jobID=7\n"), std::string::npos) << status;
  EXPECT_NE(status.find("status=Running\n"), std::string::npos) << status;
  EXPECT_NE(status.find("currentStep=2\n"), std::string::npos) << status;
}

TEST(ForgingE2E, PlaneStrainCompressionGivesTwoOverRootThreeSigma) {
  ScratchDir dir(ScratchDir::kStay);
  const double W = 1.0, H = 1.0, V = 0.1;
  ModelSetup setup = upsettingSetup(2, 4, 3, W, H, V, kK, kM);
  setup.stepsToRun = 1;
  EngineResult r = run(setup, dir);
  EXPECT_EQ(r.exitCode, 0);
  StoredStep s = lastStep(dir / "FOR003");
  ASSERT_EQ(s.status, 0);
  const double rate = kTwoOverRoot3 * V / H, sigma = kK * std::pow(rate, kM);
  const std::vector<double> frc = s.real(item::NODFRC);
  double F = 0.0;
  for (int i = 0; i <= setup.nx; ++i)
    F += frc[static_cast<std::size_t>(2 * blockNode(setup, i, setup.ny) - 1)];
  EXPECT_NEAR(-F / W, kTwoOverRoot3 * sigma, 1e-5 * sigma);
}

// Gravity on a block resting on its bottom, nothing else moving: the summed vertical load
// (minus the sum of the stored nodal forces, which hold internal minus external forces)
// is -rho g A, times the centroid radius per radian in axisymmetric runs.
struct GravityCase {
  const char* name;
  int geometry;
};
class GravityE2E : public ::testing::TestWithParam<GravityCase> {};

TEST_P(GravityE2E, SummedVerticalLoadIsWeight) {
  const GravityCase& c = GetParam();
  ScratchDir dir(ScratchDir::kStay);
  const double W = 2.0, H = 1.0, rhog = 7.7e-5;
  ModelSetup setup = gravitySetup(c.geometry, 4, 2, W, H, rhog, kK, kM);
  EngineResult r = run(setup, dir);
  EXPECT_EQ(r.exitCode, 0);
  StoredStep s = lastStep(dir / "FOR003");
  ASSERT_EQ(s.status, 0);
  const std::vector<double> frc = s.real(item::NODFRC);
  double load = 0.0;
  for (std::size_t k = 1; k < frc.size(); k += 2) load -= frc[k];
  const double area = W * H;
  const double expected = -rhog * area * (c.geometry == 1 ? 0.5 * W : 1.0);
  EXPECT_NEAR(load, expected, 1e-9 * std::fabs(expected));
}

INSTANTIATE_TEST_SUITE_P(Geometries, GravityE2E,
                         ::testing::Values(GravityCase{"Axisymmetric", 1},
                                           GravityCase{"PlaneStrain", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// The largest effective-strain increment per step (run-control real word 5) limits each
// increment of homogeneous upsetting to DSTMAX / rate, rate = V / H of the current height:
// 0.02, then 0.002 x 0.998 / 0.1 = 0.01996, then the rest of the planned 0.05.
TEST(ForgingE2E, StrainIncrementLimitSetsTheIncrements) {
  ScratchDir dir(ScratchDir::kStay);
  const double H = 1.0, V = 0.1, dstmax = 0.002;
  ModelSetup setup = upsettingSetup(1, 4, 4, 1.0, H, V, kK, kM);
  setup.stepsToRun = 1;
  setup.runctr[5] = dstmax;
  EngineResult r = run(setup, dir);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.listing.find("not available"), std::string::npos) << r.listing;
  const double dt1 = dstmax * H / V, dt2 = dstmax * (H - V * dt1) / V;
  const double expected[3] = {dt1, dt2, setup.timePerStep - dt1 - dt2};
  std::vector<double> increments;
  const std::string label = " TIME INCREMENT     =  ";
  for (std::size_t at = r.listing.find(label); at != std::string::npos;
       at = r.listing.find(label, at + 1))
    increments.push_back(std::stod(r.listing.substr(at + label.size(), 15)));
  ASSERT_EQ(increments.size(), 3u) << r.listing;
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(increments[i], expected[i], 2e-7) << "increment " << i + 1;
  std::size_t decided = 0;
  for (std::size_t at = r.listing.find(" TIME STEP IS DETERMINED BY STRAIN INCREMENT");
       at != std::string::npos;
       at = r.listing.find(" TIME STEP IS DETERMINED BY STRAIN INCREMENT", at + 1))
    ++decided;
  EXPECT_EQ(decided, 2u);
  StoredStep s = lastStep(dir / "FOR003");
  ASSERT_EQ(s.status, 0);
  const std::vector<double> runctr = s.real(item::RUNCTR);
  ASSERT_GE(runctr.size(), 5u);
  EXPECT_NEAR(runctr[0], setup.timePerStep, 1e-12);  // the step's planned span is covered
  EXPECT_EQ(runctr[4], dstmax);                      // the limit is stored back unchanged
}

// Two steps: both written in order, then the orderly end of the run.
TEST(ForgingE2E, StepsAreWrittenAndTheRunStopsInOrder) {
  ScratchDir dir(ScratchDir::kStay);
  ModelSetup setup = upsettingSetup(1, 3, 3, 1.0, 1.0, 0.1, kK, kM);
  setup.stepsToRun = 2;
  EngineResult r = run(setup, dir);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(r.errors.empty());
  const std::size_t s1 = r.listing.find(" STEP NUMBER         =          1");
  const std::size_t s2 = r.listing.find(" STEP NUMBER         =          2");
  ASSERT_NE(s1, std::string::npos) << r.listing;
  ASSERT_NE(s2, std::string::npos) << r.listing;
  EXPECT_LT(s1, s2);
  EXPECT_EQ(r.listing.find("not available"), std::string::npos) << r.listing;
  StoredStep s = lastStep(dir / "FOR003");
  ASSERT_EQ(s.status, 0);
  EXPECT_EQ(s.stepNo, 2);
  // The stop report names an orderly stop of this run, not an error state.
  const std::string report = dir.read("REMESH.SCR");
  EXPECT_FALSE(report.empty());
  EXPECT_EQ(report.find("1007"), std::string::npos) << report;
}

// Time-step mode 3: the planned span of each step follows the iterations of the step
// before it (the direct iteration leaves its count for the rule): the first step from the
// zero field needs more than 20 iterations and halves the next span, the later ones need 4
// and let the next span grow by 1.25.
TEST(ForgingE2E, TimeStepModeThreeAdaptsTheStepToTheIterationsOfTheLastOne) {
  ScratchDir dir(ScratchDir::kStay);
  ModelSetup setup = upsettingSetup(1, 2, 2, 1.0, 1.0, 0.1, kK, kM);
  setup.stepsToRun = 4;
  setup.runcti[9] = 3;      // time-step mode 3
  setup.runctr[48] = 0.01;  // lower and upper bound of the rule
  setup.runctr[49] = 1.0;
  EngineResult r = run(setup, dir);
  EXPECT_EQ(r.exitCode, 0);
  const std::string lines[] = {"\n DECREASE TIME STEP FROM  0.50000E-01 TO  0.25000E-01\n\n",
                               "\n INCREASE TIME STEP FROM  0.25000E-01 TO  0.31250E-01\n\n",
                               "\n INCREASE TIME STEP FROM  0.31250E-01 TO  0.39062E-01\n\n",
                               " UPDATED TIME       =     0.145313E+00\n"};
  std::size_t at = 0;
  for (const std::string& line : lines) {
    at = r.listing.find(line, at);
    ASSERT_NE(at, std::string::npos) << line << r.listing;
  }
}

// Sticking upsetting of a fine mesh (top and bottom held radially): the material rolls
// over at the free corners until an element folds. The run then ends with the remesh
// request of the workpiece: the listing names the folded element, the stop report says
// state 3 with the object list and the last written step, the job status is "Remeshing",
// and the stored step holds the folded element (by the engine's own corner test).
TEST(ForgingE2E, StickingUpsettingEndsWithTheRemeshRequestWhenAnElementFolds) {
  ScratchDir dir(ScratchDir::kStay);
  dir.write("KALTRO_RUNNING_JOB_STATUS.TXT", "jobID=3\nstatus=Queued\n");
  ModelSetup setup = upsettingSetup(1, 12, 8, 1.0, 1.0, 0.1, kK, kM);
  setup.timePerStep = 0.2;  // 2 % of the height per step
  setup.stepsToRun = 40;
  for (int j : {0, setup.ny})
    for (int i = 0; i <= setup.nx; ++i)
      setup.velocities.push_back({blockNode(setup, i, j), 1, 0.0, 1, 0});
  EngineResult r = run(setup, dir);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.listing.find("not available"), std::string::npos) << r.listing;
  EXPECT_EQ(r.listing.find("Simulation is completed"), std::string::npos);
  const std::string head = " PROGRAM STOPPED!\n NEGATIVE JACOBIAN DETECTED AT ELEMENT NO. ";
  const std::size_t at = r.listing.find(head);
  ASSERT_NE(at, std::string::npos) << r.listing;
  const int element = std::stoi(r.listing.substr(at + head.size(), 5));
  EXPECT_EQ(r.listing.substr(at + head.size() + 5),
            " OF OBJECT NO.   1.\n Please check the mesh for folds, check die \n"
            " geometry, and die-workpiece interaction.\n");

  const StoredStep s = lastStep(dir / "FOR003");
  ASSERT_EQ(s.status, 0);
  EXPECT_GT(s.stepNo, 5);  // a fold only after the corners have rolled over
  EXPECT_LT(s.stepNo, 40);
  char expected[64];
  std::snprintf(expected, sizeof expected, "      3      0\n%7d      1\n           1\n      1\n",
                s.stepNo);
  EXPECT_EQ(dir.read("REMESH.SCR"), expected);
  EXPECT_NE(dir.read("KALTRO_RUNNING_JOB_STATUS.TXT").find("status=Remeshing"), std::string::npos);

  // The stored coordinates fold the named element, and no element before it.
  const std::vector<double> rz = s.real(item::RZ);
  const std::vector<std::int32_t> con = s.integer(item::ELMCON, 4 * setup.nx * setup.ny);
  ASSERT_EQ(con.size(), static_cast<std::size_t>(4 * setup.nx * setup.ny));
  for (int e = 1; e <= element; ++e) {
    double corners[8];
    for (int c = 0; c < 4; ++c) {
      const int n = con[static_cast<std::size_t>(4 * (e - 1) + c)];
      corners[2 * c] = rz[static_cast<std::size_t>(2 * n - 2)];
      corners[2 * c + 1] = rz[static_cast<std::size_t>(2 * n - 1)];
    }
    std::int32_t flag = 0;
    CRNCHK(corners, -0.002, flag);
    EXPECT_EQ(flag, e == element ? 1 : 0) << e;
  }
}

// A time limit inside a step: the last increment is shortened to reach it, written, and
// the run ends normally with stop code 101 (not an error state).
TEST(ForgingE2E, ReachedTimeLimitEndsTheRunNormally) {
  ScratchDir dir(ScratchDir::kStay);
  ModelSetup setup = upsettingSetup(1, 2, 2, 1.0, 1.0, 0.1, kK, kM);
  setup.stepsToRun = 10;
  setup.runctr[22] = 0.125;  // time limit
  EngineResult r = run(setup, dir);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.listing.find("\n PROGRAM STOPPED!\n THE CURRENT TIME       0.1250000 HAS \n"
                           " REACHED THE SPECIFIED LIMIT       0.1250000\n"),
            std::string::npos)
      << r.listing;
  EXPECT_NE(r.listing.find(" TIME INCREMENT     =     0.250000E-01"), std::string::npos);
  const StoredStep s = lastStep(dir / "FOR003");
  ASSERT_EQ(s.status, 0);
  EXPECT_EQ(s.stepNo, 3);
  EXPECT_EQ(dir.read("REMESH.SCR"), "      0    101\n      3      1\n");
}

// A database of the 2.5D rolling mode (run-control word 87) whose die merely touches the
// block is no pass (no roll reaches into the plate): the run stops on the input error before
// its first step.
TEST(ForgingE2E, RollingDatabaseWithoutABiteStopsOnTheInputError) {
  ScratchDir dir(ScratchDir::kStay);
  ModelSetup setup = upsettingSetup(2, 2, 2, 1.0, 1.0, 0.1, kK, kM);
  setup.runcti[87] = 1;
  EngineResult r = run(setup, dir);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.listing.find(" *2.5D ROLLING INPUT ERROR"), std::string::npos) << r.listing;
  EXPECT_EQ(r.listing.find(" STEP NUMBER"), std::string::npos);
  EXPECT_EQ(dir.read("REMESH.SCR").substr(0, 7), "      5");
}

}  // namespace
}  // namespace kal::test
