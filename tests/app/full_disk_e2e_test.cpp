// The engine binary on a disk that runs full during the run: the step whose save fails is
// an error stop that the listing, the stop report and the job-status file tell, and the
// steps stored before it stay loadable.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lib2d/units.h"
#include "pre2d3d/database.h"
#include "tests/support/engine_run.h"
#include "tests/support/model_builder.h"
#include "tests/support/small_disk.h"

namespace kal::test {
namespace {

namespace fs = std::filesystem;

// The step numbers of the loadable steps of the database.
std::vector<int> loadableSteps(const fs::path& db) {
  std::vector<int> steps;
  int st = 0;
  OPNFIL(5, 3, db.string(), "OLD", st);
  if (st != 0) return steps;
  int index = 0, stepNo = 0, hsize = 0, isize = 0, rsize = 0;
  DBOPER(3, 0, index, stepNo, hsize, {}, isize, {}, rsize, {}, st);
  const int n = st == 0 ? HEAD.NSTEP() : 0;
  std::vector<std::int32_t> table(static_cast<std::size_t>(n) * 10 + 10);
  int count = n;
  DBOPER(3, 1, index, stepNo, hsize, {}, count, View<std::int32_t>(table.data(), 10, n * 10), rsize,
         {}, st);
  for (int i = 1; i <= n && st == 0; ++i) {
    std::vector<double> h(4000), rw(200000);
    std::vector<std::int32_t> iw(200000);
    int idx = i, sn = 0, hs = 0, is = 0, rs = 0, ls = 0;
    DBOPER(3, 2, idx, sn, hs, View<double>(h.data(), 1, 4000), is, {}, rs, {}, ls);
    if (ls == 0) {
      DBOPER(3, 3, idx, sn, hs, View<double>(h.data(), 1, 4000), is,
             View<std::int32_t>(iw.data(), 1, 200000), rs, View<double>(rw.data(), 1, 200000), ls);
    }
    if (ls == 0) steps.push_back(table[static_cast<std::size_t>(10 * (i - 1) + 1)]);
  }
  int cs = 0;
  OPNFIL(0, 3, "", "", cs);
  return steps;
}

TEST(FullDiskE2E, AFailedSaveIsAnErrorStopThatKeepsTheStoredSteps) {
  SmallDisk disk(512 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << "no right to mount a small disk";
  ScratchDir out(ScratchDir::kStay);
  // The bundled example: five steps of upsetting, each written back.
  ModelSetup setup = upsettingSetup(1, 8, 12, 10.0, 15.0, 1.0, 100.0, 0.1);
  setup.stepsToRun = 5;
  setup.keepInterval = 1;
  setup.timePerStep = 0.1;
  ASSERT_TRUE(writeDatabase((disk / "FOR003").string(), setup));
  std::ofstream(disk / "KALTRO_RUNNING_JOB_STATUS.TXT") << "status=Starting\n";
  // Room for the stop report, the job-status file and about two of the five steps.
  disk.fillLeaving(96 * 1024);

  EngineResult r = runEngine(disk.path(), out.path());
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(r.errors.empty()) << r.errors;
  const std::size_t at = r.listing.find(" ***ERROR: Step ");
  ASSERT_NE(at, std::string::npos) << r.listing;
  EXPECT_NE(r.listing.find(" could not be stored in FOR003: ", at), std::string::npos);
  EXPECT_EQ(r.listing.find(" Simulation is completed"), std::string::npos);

  std::ifstream in(disk / "REMESH.SCR");
  int state = -1, code = -1, lastStored = -99, simNo = -1, count = -1;
  in >> state >> code >> lastStored >> simNo >> count;
  EXPECT_EQ(state, 5);
  EXPECT_TRUE(code >= 111 && code <= 117) << code;
  EXPECT_EQ(count, 0);
  std::ifstream js(disk / "KALTRO_RUNNING_JOB_STATUS.TXT");
  const std::string status((std::istreambuf_iterator<char>(js)), {});
  EXPECT_NE(status.find("status=Failed"), std::string::npos) << status;

  // The start step and every step up to the one the report names are loadable.
  const std::vector<int> steps = loadableSteps(disk / "FOR003");
  ASSERT_GE(lastStored, 1);
  ASSERT_LT(lastStored, 5);
  ASSERT_EQ(steps.size(), static_cast<std::size_t>(lastStored) + 1);
  EXPECT_EQ(steps.front(), -1);
  EXPECT_EQ(steps.back(), lastStored);
}

}  // namespace
}  // namespace kal::test
