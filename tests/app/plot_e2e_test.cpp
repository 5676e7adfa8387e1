// The plot file through the engine binary on the bundled example: no plot without a viewer,
// and a plot file that cannot be written costs the run nothing but a warning per step.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fem2d/common/item_names.h"
#include "tests/support/engine_run.h"
#include "tests/support/listing.h"
#include "tests/support/stored_step.h"

namespace kal::test {
namespace {

namespace fs = std::filesystem;

EngineResult runExample(ScratchDir& dir) {
  fs::copy_file(fs::path(KAL_SOURCE_DIR) / "examples/upsetting/FOR003", dir / "FOR003");
  return runEngine(dir.path());
}

TEST(PlotE2E, FailedPlotFileLeavesTheRunAndItsStepsAsWithoutViewer) {
  ScratchDir plain(ScratchDir::kStay);
  const EngineResult r0 = runExample(plain);
  ASSERT_EQ(r0.exitCode, 0);
  EXPECT_FALSE(fs::exists(plain / "KAL_SIM.PLT"));
  EXPECT_FALSE(fs::exists(plain / "KAL_SIM.ANI"));

  ScratchDir failing(ScratchDir::kStay);
  fs::create_directory(failing / "KAL_SIM.PLT");  // a plot file that cannot be opened
  failing.write("KAL_SIM.ANI", "0\n3\n5\n0\n");
  const EngineResult r1 = runExample(failing);
  EXPECT_EQ(r1.exitCode, 0);
  EXPECT_TRUE(r1.errors.empty());
  // One warning per stored step; the run ends as the plain one does.
  EXPECT_EQ(occurrences(r1.listing, " Warning: the plot file KAL_SIM.PLT could not be written"), 5)
      << r1.listing;
  EXPECT_EQ(plain.read("REMESH.SCR"), failing.read("REMESH.SCR"));
  EXPECT_EQ(failing.read("KAL_SIM.ANI"),
            "           2\n           3\n           5\n           0\n");
  EXPECT_EQ(storedStepNumbers(failing / "FOR003"), storedStepNumbers(plain / "FOR003"));
  const StoredStep a = lastStep(plain / "FOR003"), b = lastStep(failing / "FOR003");
  ASSERT_EQ(b.status, 0);
  EXPECT_EQ(b.stepNo, 5);
  for (item::RealItem k : {item::RZ, item::EPSRAT, item::EFSTRS, item::NODDTM})
    EXPECT_EQ(a.real(k), b.real(k)) << k;
}

}  // namespace
}  // namespace kal::test
