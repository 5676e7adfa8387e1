// Model and input errors met after the start-up, through the engine binary: each damaged
// database or control file ends the run through the error stop. The process exits with 0,
// the stop report of this run gives the error state and the code of the stop, the job
// status says "Failed", and the start step stays stored; none of them may end as a plain
// process end that deletes the reserved report and leaves a blank status.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fem2d/common/item_names.h"
#include "tests/support/engine_run.h"
#include "tests/support/error_stop.h"
#include "tests/support/model_builder.h"
#include "tests/support/stored_step.h"
#include "tests/support/thermal_model.h"

namespace kal::test {
namespace {

constexpr const char* kStatusFile = kJobStatusFileName;

ModelSetup oneStepUpsetting() {
  ModelSetup setup = upsettingSetup(1, 2, 2, 1.0, 1.0, 0.1, 100.0, 0.1);
  setup.stepsToRun = 1;
  return setup;
}

void writeSetup(ScratchDir& dir, const ModelSetup& setup) {
  ASSERT_TRUE(writeDatabase((dir / "FOR003").string(), setup));
}

// The upsetting step with deformation solver code `solver` (run-control word 16) and, when
// given, the text of "KAL_MPI.DAT" (the external sparse solver).
std::function<void(ScratchDir&)> upsettingWithSolver(int solver, const char* mpi = nullptr) {
  return [solver, mpi](ScratchDir& dir) {
    ModelSetup setup = oneStepUpsetting();
    setup.runcti[16] = solver;
    writeSetup(dir, setup);
    if (mpi != nullptr) dir.write("KAL_MPI.DAT", mpi);
  };
}

// A thermal block of 2 x 2 elements cooled on its whole outline, whose boundary list names
// the centre node 5 in place of node 2 and gives no element of its edges: the edges 1-5 and
// 5-3 are sides of no element.
void thermalEdgeOfNoElement(ScratchDir& dir) {
  ThermalModel m(2, 2, 1.0, 1.0, 1.0, 1.0, 900.0, 0.01, 3);
  m.spec.runctr[18] = 100.0;
  m.spec.runctr[19] = 1.0;
  for (auto& t : m.edgeTypes) t = 2;
  m.spec.intItems[item::BNDNOD] = {1, 5, 3, 6, 9, 8, 7, 4, 1};
  m.spec.intItems[item::BNDELM] = std::vector<std::int32_t>(9, 0);
  m.write(dir);
}

// The block with word 3 of its object row (porous) set, in plane stress.
void planeStressPorousBlock(ScratchDir& dir) {
  ModelSetup setup = oneStepUpsetting();
  setup.geometry = 4;
  BuiltModel m = buildModel(setup);
  m.step.iwork[static_cast<std::size_t>(m.iptr[item::OBJTBL - 1] - 1 + 2)] = 1;
  DatabaseImage db;
  db.steps.push_back(m.step);
  ASSERT_TRUE(writeDatabaseFile((dir / "FOR003").string(), db));
}

// A twisted cylinder (the geometry with a circumferential velocity) whose object is
// hyperelastic.
void hyperelasticTorsion(ScratchDir& dir) {
  ModelSetup setup = upsettingSetup(3, 2, 1, 1.0, 1.0, 0.0, 100.0, 0.0);
  setup.stepsToRun = 1;
  for (int i = 1; i <= setup.nx; ++i)
    setup.velocities.push_back({blockNode(setup, i, setup.ny), 3, 0.5 * i, 1, 0});
  writeSetup(dir, setup);
  dir.write("HYPERELAST.DAT", "1\n1 2\n100.0 10.0\n");
}

struct ErrorRun {
  const char* name;
  std::function<void(ScratchDir&)> prepare;  // the database and control files
  const char* message;                       // a part of the listing
  const char* report;                        // record 1 of the stop report
};

const ErrorRun kRuns[] = {
    {"ThermalBoundaryEdgeOfNoElement", thermalEdgeOfNoElement,
     "FAIL TO FIND ELEMENT WITH EDGE NODES     1    5\n", "      5   1011\n"},
    {"DeformationSolverCodeTwo", upsettingWithSolver(2),
     " ERROR: deformation solver code     2 selects no equation solver\n", "      5   1012\n"},
    {"EmptyProcessCountOfTheExternalSolver", upsettingWithSolver(3, ""),
     "You need to include number of processor in KAL_MPI.DAT\n", "      5   1012\n"},
    {"TextForTheProcessCountOfTheExternalSolver", upsettingWithSolver(3, "four\n"),
     "You need to include number of processor in KAL_MPI.DAT\n", "      5   1012\n"},
    {"PorousObjectInPlaneStress", planeStressPorousBlock,
     "***ERROR: Plane stress is not supported with Porous object type\n", "      6   1007\n"},
    {"HyperelasticObjectInTorsion", hyperelasticTorsion,
     "Error: Hyperelasticity has not been implemented for torsion\n", "      6   1007\n"},
};

class ErrorStopE2E : public ::testing::TestWithParam<ErrorRun> {};

TEST_P(ErrorStopE2E, EndsThroughTheErrorStop) {
  const ErrorRun& c = GetParam();
  ScratchDir dir(ScratchDir::kStay);
  dir.write(kStatusFile, "jobID=7\nstatus=Running\n");
  c.prepare(dir);
  expectErrorStop(dir, runEngine(dir.path(), {}, 60.0), c.message, c.report);
}

INSTANTIATE_TEST_SUITE_P(Runs, ErrorStopE2E, ::testing::ValuesIn(kRuns),
                         [](const auto& info) { return std::string(info.param.name); });

// Without a monitor the first step report creates the job-status file with an empty status;
// the error stop in that step still writes "Failed" into it.
TEST(ErrorStopStatusE2E, FailedAlsoInTheFileTheEngineCreated) {
  ScratchDir dir(ScratchDir::kStay);
  thermalEdgeOfNoElement(dir);
  ASSERT_FALSE(std::filesystem::exists(dir / kStatusFile));
  const EngineResult r = runEngine(dir.path(), {}, 60.0);
  expectErrorStop(dir, r, "FAIL TO FIND ELEMENT WITH EDGE NODES", "      5   1011\n");
  EXPECT_NE(dir.read(kStatusFile).find("currentStep=1\n"), std::string::npos)
      << dir.read(kStatusFile);
}

}  // namespace
}  // namespace kal::test
