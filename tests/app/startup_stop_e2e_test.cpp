// Start-up stops through the engine binary: every stop before the first step (a database
// that cannot be opened or read, a damaged start step, a value the model cannot use)
// lists its message, and the stop report and the job status of this run give a failure,
// never the normal end. A damaged next free record stops the run before a save could write
// over the start step or far past the end of the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>

#include "fem2d/common/item_names.h"
#include "tests/support/engine_run.h"
#include "tests/support/model_builder.h"

namespace kal::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kStatusFile = "KALTRO_RUNNING_JOB_STATUS.TXT";
constexpr const char* kRunning = "jobID=7\nstatus=Running\n";

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Writes a big-endian 32-bit word of the database file at the byte offset.
void patchWord(const fs::path& file, std::int64_t offset, std::int32_t value) {
  std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
  const auto u = static_cast<std::uint32_t>(value);
  const char b[4] = {static_cast<char>(u >> 24), static_cast<char>(u >> 16),
                     static_cast<char>(u >> 8), static_cast<char>(u)};
  f.seekp(offset);
  f.write(b, 4);
}

constexpr std::int64_t kNextFreeOffset = 512 + 31 * 4;  // header word 32

ModelSetup oneStepUpsetting() {
  ModelSetup setup = upsettingSetup(1, 2, 2, 1.0, 1.0, 0.1, 100.0, 0.1);
  setup.stepsToRun = 1;
  return setup;
}

struct StopCase {
  const char* name;
  std::function<void(ScratchDir&)> prepare;  // writes FOR003 (or not)
  const char* message;                       // a part of the listing
  const char* report;                        // records 1 and 2 of the stop report
};

void writeModel(ScratchDir& dir, const std::function<void(DatabaseImage&)>& change) {
  DatabaseImage db = modelDatabase(oneStepUpsetting());
  change(db);
  ASSERT_TRUE(writeDatabaseFile((dir / "FOR003").string(), db));
}

class StartupStopE2E : public ::testing::TestWithParam<StopCase> {};

// Each start-up stop: its message, a stop report of state 5, the job status "Failed", and a
// report left by an earlier run (which said the normal end) is not what remains.
TEST_P(StartupStopE2E, ListsItsMessageAndReportsAFailure) {
  const StopCase& c = GetParam();
  ScratchDir dir(ScratchDir::kStay);
  dir.write(kStatusFile, kRunning);
  dir.write("REMESH.SCR", "      0      0\n     -1      1\n");
  c.prepare(dir);
  const EngineResult r = runEngine(dir.path(), {}, 60.0);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(r.errors.empty()) << r.errors;
  EXPECT_TRUE(contains(r.listing, c.message)) << r.listing;
  EXPECT_FALSE(contains(r.listing, "STEP NUMBER")) << r.listing;
  EXPECT_EQ(dir.read("REMESH.SCR").rfind(c.report, 0), 0u) << dir.read("REMESH.SCR");
  EXPECT_TRUE(contains(dir.read(kStatusFile), "status=Failed\n")) << dir.read(kStatusFile);
}

const StopCase kStops[] = {
    {"MissingDatabase", [](ScratchDir&) {}, "\n E101: Direct-Access Sequential File Open Failed",
     "      5      0\n"},
    {"DatabaseIsAFolder", [](ScratchDir& d) { fs::create_directory(d / "FOR003"); },
     "\n E101: Direct-Access Sequential File Open Failed", "      5      0\n"},
    {"DamagedHeader",
     [](ScratchDir& d) {
       writeModel(d, [](DatabaseImage&) {});
       patchWord(d / "FOR003", 512 + 30 * 4, 0x7f7f7f7f);  // the step count
     },
     "\n    ERROR in reading Header Information\n", "      5      0\n"},
    {"NoUsableStep",
     [](ScratchDir& d) {
       writeModel(d, [](DatabaseImage& db) { db.steps.back().superseded = true; });
     },
     "\n    ERROR in reading Database\n", "      5      0\n"},
    {"StepNumberAboveZero",
     [](ScratchDir& d) { writeModel(d, [](DatabaseImage& db) { db.steps.back().stepNo = 1; }); },
     " Inconsistent Step No.!\n", "      5      0\n"},
    {"OldVersion",
     [](ScratchDir& d) { writeModel(d, [](DatabaseImage& db) { db.steps.back().ver = 10999; }); },
     " Program stopped! -- KALTRO-2D V11.0 does not support\n", "      5      0\n"},
    {"StartIndexBeyondTheSteps",
     [](ScratchDir& d) { writeModel(d, [](DatabaseImage& db) { db.startIndex = 2; }); },
     "\n    ERROR in reading Start Step\n", "      5      0\n"},
    {"NodeOfAnElementOutsideTheMesh",
     [](ScratchDir& d) {
       ModelSetup setup = oneStepUpsetting();
       BuiltModel m = buildModel(setup);
       m.step.iwork[static_cast<std::size_t>(m.iptr[6] - 1 + 5)] = 1006;  // element 2, node 2
       DatabaseImage db;
       db.steps.push_back(m.step);
       ASSERT_TRUE(writeDatabaseFile((d / "FOR003").string(), db));
     },
     " *** ERROR: node 1006 of element 2 is outside 1..9\n Program stopped by ERROR MOXT1011\n"
     " The database is damaged.\n Please Go Through Preprocessor to Prepare Data!\n",
     "      5   1011\n"},
    {"TimeStepZeroInARunPlannedByTime",
     [](ScratchDir& d) {
       ModelSetup setup = oneStepUpsetting();
       setup.timePerStep = 0.0;  // before the check the step never ended
       ASSERT_TRUE(writeDatabase((d / "FOR003").string(), setup));
     },
     " *** ERROR: the time step is 0; a run planned by time needs a positive one\n"
     " Program stopped by ERROR MOXT1012\n",
     "      5   1012\n"},
    {"DeformationHeatWithoutHeatSources",
     [](ScratchDir& d) {
       ModelSetup setup = oneStepUpsetting();
       setup.runcti[45] = 1;                // heat transfer in the deformation run
       setup.runcti[46] = 1;                // with the heat of deformation
       setup.realItems[item::NODHGN] = {};  // but no heat sources in the model
       ASSERT_TRUE(writeDatabase((d / "FOR003").string(), setup));
     },
     " *** ERROR: real item 38 holds 0 heat sources, the heat of deformation needs one per node "
     "(9)\n Program stopped by ERROR MOXT1011\n",
     "      5   1011\n"},
    {"NaNFlowStressCoefficient",
     [](ScratchDir& d) {
       ModelSetup setup = oneStepUpsetting();
       setup.flowCoefficients[0] = std::numeric_limits<double>::quiet_NaN();
       ASSERT_TRUE(writeDatabase((d / "FOR003").string(), setup));
     },
     " *** ERROR: material records, value 13: NaN\n", "      5   1012\n"},
    {"NoDeformingObjectInADeformationRun",
     [](ScratchDir& d) {
       ModelSetup setup = oneStepUpsetting();
       setup.objectType = 0;  // the block is rigid like the dies
       ASSERT_TRUE(writeDatabase((d / "FOR003").string(), setup));
     },
     " *** ERROR: no object of the model deforms: the deformation run\n"
     " has no step to compute\n Program stopped by ERROR MOXT1012\n",
     "      5   1012\n"},
};

INSTANTIATE_TEST_SUITE_P(Stops, StartupStopE2E, ::testing::ValuesIn(kStops),
                         [](const auto& info) { return std::string(info.param.name); });

// The bytes of a file.
std::string bytes(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// A next free record that points into the start step, or far past the end of the file:
// the run stops before its first save, and FOR003 is left exactly as it was.
TEST(StartupStopE2E, DamagedNextFreeRecordLeavesTheDatabaseAlone) {
  for (std::int32_t next : {17, 1000000}) {
    SCOPED_TRACE(next);
    ScratchDir dir(ScratchDir::kStay);
    ASSERT_TRUE(writeDatabase((dir / "FOR003").string(), oneStepUpsetting()));
    patchWord(dir / "FOR003", kNextFreeOffset, next);
    const std::string before = bytes(dir / "FOR003");
    const EngineResult r = runEngine(dir.path(), {}, 60.0);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(contains(r.listing, " *** ERROR: the next free record " + std::to_string(next) +
                                        " of the database header must lie in "))
        << r.listing;
    EXPECT_TRUE(contains(r.listing, " Program stopped by ERROR MOXT1011\n")) << r.listing;
    EXPECT_EQ(dir.read("REMESH.SCR").rfind("      5   1011\n", 0), 0u);
    EXPECT_EQ(fs::file_size(dir / "FOR003"), before.size());
    EXPECT_TRUE(bytes(dir / "FOR003") == before);
  }
}

// The undamaged model with its next free record as written still runs its step.
TEST(StartupStopE2E, TheUndamagedModelRunsItsStep) {
  ScratchDir dir(ScratchDir::kStay);
  ASSERT_TRUE(writeDatabase((dir / "FOR003").string(), oneStepUpsetting()));
  const EngineResult r = runEngine(dir.path(), {}, 60.0);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(contains(r.listing, "Simulation is completed")) << r.listing;
  EXPECT_EQ(dir.read("REMESH.SCR").rfind("      0      0\n", 0), 0u);
}

}  // namespace
}  // namespace kal::test
