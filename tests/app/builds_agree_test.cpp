// The steps that the test engine stores agree with those of this build's KAL_SIM_64: the
// 32-bit KAL_SIM in the "m32." tests, a second run of KAL_SIM_64 otherwise (runs are
// reproducible bit for bit). Models: the bundled example, the golden plane-strain
// Newton-Raphson database and the forging models of the end-to-end tests.
//
// The two builds compute with the same SSE2 double arithmetic, and their C math libraries
// round alike: the 32-bit program leaves the x87 unit, which only the i386 math library
// uses, at the full precision those routines are written for. Direct iteration then
// stores the same bits; Newton-Raphson steps on penalty-held boundaries differ at most in
// the last bit of a few words (about 1e-16 of their scale). MUMPS factorises through the
// OpenBLAS of each architecture, whose kernels sum in other orders; each library picks its
// kernels by the processor it finds (the i386 one under the user-mode emulator takes its
// Nehalem kernels): there the stored values agree within about 1e-9 of their scale (1.1e-9
// seen under the emulator), checked at 1e-8.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/database_compare.h"
#include "tests/support/engine_run.h"
#include "tests/support/model_builder.h"

namespace kal::test {
namespace {

namespace fs = std::filesystem;

constexpr double kK = 100.0, kM = 0.1;
constexpr double kDirect = 0.0, kNewton = 1e-15, kMumps = 1e-8;  // between the two builds

struct AgreeCase {
  const char* name;
  double tolerance;                   // between the builds (see compareStoredSteps)
  const char* database;               // a stored database below the source folder, or
  std::function<ModelSetup()> model;  // a builder model
  std::vector<const char*> switches;  // control files written empty
};

void PrintTo(const AgreeCase& c, std::ostream* os) { *os << c.name; }

// The forging model with its top held radially (a field that is not homogeneous).
ModelSetup heldTop(int iterationMethod, int solver, int renumber) {
  ModelSetup setup = upsettingSetup(1, 6, 4, 1.0, 1.0, 0.1, kK, kM);
  setup.stepsToRun = 1;
  setup.iterationMethod = iterationMethod;
  setup.runcti[16] = solver;
  setup.runcti[20] = renumber;
  for (int i = 0; i <= setup.nx; ++i)
    setup.velocities.push_back({blockNode(setup, i, setup.ny), 1, 0.0, 1, 0});
  return setup;
}

ModelSetup plain(int geometry, int nx, int ny, int steps) {
  ModelSetup setup = upsettingSetup(geometry, nx, ny, 1.0, 1.0, 0.1, kK, kM);
  setup.stepsToRun = steps;
  return setup;
}

class BuildsAgree : public ::testing::TestWithParam<AgreeCase> {};

TEST_P(BuildsAgree, StoredStepsAreTheSame) {
  const AgreeCase& c = GetParam();
  ScratchDir reference(ScratchDir::kStay), tested(ScratchDir::kStay);
  for (const ScratchDir* dir : {&reference, &tested}) {
    if (c.database) {
      fs::copy_file(fs::path(KAL_SOURCE_DIR) / c.database, *dir / "FOR003");
    } else {
      ASSERT_TRUE(writeDatabase((*dir / "FOR003").string(), c.model()));
    }
    for (const char* name : c.switches) dir->write(name, "");
  }
  const EngineResult a = runEngine(reference.path(), {}, 0.0, buildEngine());
  const EngineResult b = runEngine(tested.path());
  EXPECT_EQ(a.exitCode, 0) << a.listing;
  EXPECT_EQ(b.exitCode, 0) << b.listing;
  EXPECT_EQ(a.listing.find("not available"), std::string::npos) << a.listing;
  const bool otherBuild = is32BitProgram(testEngine()) != is32BitProgram(buildEngine());
  const StoredStepComparison cmp =
      compareStoredSteps(reference / "FOR003", tested / "FOR003", otherBuild ? c.tolerance : 0.0);
  std::string report;
  for (const std::string& line : cmp.differences) report += line + "\n";
  EXPECT_TRUE(report.empty()) << testEngine() << " against " << buildEngine() << ":\n" << report;
  char deviation[32];
  std::snprintf(deviation, sizeof deviation, "%.3g", cmp.largestDeviation);
  RecordProperty("largest_deviation", deviation);
}

INSTANTIATE_TEST_SUITE_P(
    Models, BuildsAgree,
    ::testing::Values(
        AgreeCase{"Example", kDirect, "examples/upsetting/FOR003", nullptr, {}},
        AgreeCase{"PlaneStrainNewtonCase",
                  kDirect,
                  "tests/cases/plane-strain-newton/FOR003",
                  nullptr,
                  {}},
        AgreeCase{"Upsetting", kDirect, nullptr, [] { return plain(1, 4, 4, 1); }, {}},
        AgreeCase{"PlaneStrain", kDirect, nullptr, [] { return plain(2, 4, 3, 1); }, {}},
        AgreeCase{"TwoSteps", kDirect, nullptr, [] { return plain(1, 3, 3, 2); }, {}},
        AgreeCase{"DirectIteration", kDirect, nullptr, [] { return heldTop(2, 0, 0); }, {}},
        AgreeCase{"NewtonRaphson", kNewton, nullptr, [] { return heldTop(1, 0, 0); }, {}},
        AgreeCase{"SkylineRenumbered", kNewton, nullptr, [] { return heldTop(1, 0, 1); }, {}},
        AgreeCase{"Mumps", kMumps, nullptr, [] { return heldTop(1, 3, 0); }, {"MUMPS.DAT"}},
        AgreeCase{"GravityAxisymmetric",
                  kDirect,
                  nullptr,
                  [] { return gravitySetup(1, 4, 2, 2.0, 1.0, 7.7e-5, kK, kM); },
                  {}},
        AgreeCase{"GravityPlaneStrain",
                  kDirect,
                  nullptr,
                  [] { return gravitySetup(2, 4, 2, 2.0, 1.0, 7.7e-5, kK, kM); },
                  {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kal::test
