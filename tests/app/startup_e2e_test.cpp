// The engine binary in a fresh working folder: build-information mode and a missing database.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/engine_run.h"

namespace kal::test {
namespace {

namespace fs = std::filesystem;

TEST(StartupE2E, MissingDatabasePrintsTheOpenErrorAndStopsInOrder) {
  ScratchDir dir(ScratchDir::kStay);
  EngineResult r = runEngine(dir.path());
  // The exit code is 0 even though the open fails, so only the listing tells this stop from a good
  // run.
  EXPECT_EQ(r.exitCode, 0);
  // The match includes the padding blanks and the empty line after the message, so a change of
  // spacing alone fails the test.
  EXPECT_NE(r.listing.find("\n E101: Direct-Access Sequential File Open Failed         \n\n"),
            std::string::npos)
      << r.listing;
  EXPECT_TRUE(r.errors.empty()) << r.errors;
  // A failed open must not leave a new, empty database behind.
  EXPECT_FALSE(fs::exists(dir / "FOR003"));
}

TEST(StartupE2E, GuiMarkerPrintsTheBuildRecordAndIsDeleted) {
  ScratchDir dir(ScratchDir::kStay);
  dir.write("KAL_GUI_CHK_BINFO.DAT", "");
  EngineResult r = runEngine(dir.path());
  EXPECT_EQ(r.exitCode, 0);
  // rfind from position 0 can match only at the very start, so no output may precede the record.
  EXPECT_EQ(r.listing.rfind("Building time : ", 0), 0u) << r.listing;
  EXPECT_NE(r.listing.find("Source code tree : main trunk"), std::string::npos);
  EXPECT_EQ(r.listing.find("E101"), std::string::npos);  // nothing after the build record
  EXPECT_FALSE(fs::exists(dir / "KAL_GUI_CHK_BINFO.DAT"));
  // A second start runs normally.
  EngineResult again = runEngine(dir.path());
  // With the marker gone and no database in the folder, E101 shows that this start went past the
  // build-information mode.
  EXPECT_NE(again.listing.find("E101"), std::string::npos);
}

TEST(StartupE2E, PlainMarkerStaysAndWinsOverTheGuiMarker) {
  ScratchDir dir(ScratchDir::kStay);
  dir.write("KAL_CHK_BINFO.DAT", "");
  dir.write("KAL_GUI_CHK_BINFO.DAT", "");
  EngineResult r = runEngine(dir.path());
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.listing.rfind("Building time : ", 0), 0u) << r.listing;
  EXPECT_TRUE(fs::exists(dir / "KAL_CHK_BINFO.DAT"));
  // The GUI marker is deleted when it is acted on, as the test above shows, so its survival means
  // the plain marker was taken first.
  EXPECT_TRUE(fs::exists(dir / "KAL_GUI_CHK_BINFO.DAT"));
}

}  // namespace
}  // namespace kal::test
