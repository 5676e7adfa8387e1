#include "run/job_status.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "lib2d/units.h"
#include "run/configuration.h"
#include "tests/support/scratch.h"

namespace fs = std::filesystem;

namespace kal {
namespace {

using testing::slurp;
using testing::spit;

// The ten keys in the order the engine writes them.
std::string record(const std::string& ident, const std::string& total, const std::string& current,
                   const std::string& opr, const std::string& status) {
  return ident + "totalSteps=" + total + "\ncurrentStep=" + current + "\nOprNo=" + opr +
         "\nstatus=" + status + "\n";
}
const std::string kEmptyIdent =
    "processID=\njobID=\nmachineAddress=\ntitle=\ndatabaseName=\nuserName=\n";
const std::string kIdent =
    "processID=4711\njobID=J-12\nmachineAddress=10.0.0.7\ntitle=Upsetting\n"
    "databaseName=/jobs/up/FOR003\nuserName=ana\n";

// Each test runs in its own empty working directory.
class JobStatus : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    char tmpl[] = "/tmp/kal_job_XXXXXX";
    dir_ = mkdtemp(tmpl);
    fs::current_path(dir_);
    listing_.clear();
    setListingSink(&listing_);
  }
  void TearDown() override {
    setListingSink(nullptr);
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  fs::path statusFile() const { return dir_ / kJobStatusFile; }
  std::string content() const { return slurp(statusFile()); }

  fs::path old_, dir_;
  std::string listing_;
};

TEST_F(JobStatus, NoFileStatusWritesNothingFirstStepCreatesFile) {
  int result = 0;
  report_job_status("Running", 7, result);
  EXPECT_EQ(result, -1);
  EXPECT_FALSE(fs::exists(statusFile()));

  result = 0;
  report_job_step(-3, 10, 0, result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(content(), record(kEmptyIdent, "10", "-3", "", ""));
  EXPECT_EQ(std::string(processMonitor().path()), (dir_ / kJobStatusFile).string());
  // Still no status: "Running" is not written into a file without one.
  report_job_status("Running", 7, result);
  EXPECT_EQ(result, -1);
  EXPECT_TRUE(listing_.empty());
}

TEST_F(JobStatus, ProgressKeepsIdentityDropsUnknownKeysKeepsFolders) {
  const std::string folders =
      "[Shared Folders]\n[Group Start]\nGroupName=g\nSharePoint=srv@share\n[Group End]\n"
      "[Shared Folders Finished]\n";
  spit(statusFile(), "  status =  Running \nunknownKey=1\n" + kIdent + "OprNo=7\n" + folders);
  int result = 0;
  report_job_step(4, 20, 0, result);  // operation number 0 keeps the stored OprNo
  EXPECT_EQ(result, 0);
  EXPECT_EQ(content(), record(kIdent, "20", "4", "7", "Running") + folders);
  report_job_step(5, 20, 3, result);
  EXPECT_EQ(content(), record(kIdent, "20", "5", "3", "Running") + folders);

  report_job_status("Remeshing", 9, result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(content(), record(kIdent, "20", "5", "3", "Remeshing") + folders);
}

TEST_F(JobStatus, MonitorRequestsStopTheRunAndSurviveEngineWrites) {
  struct Case {
    const char* status;
    int expected;
  };
  for (const Case& c : {Case{"Stopped", -1}, Case{"Aborting", -1}, Case{"stopped", 0},
                        Case{"ABORTING", 0}, Case{"Running", 0}}) {
    spit(statusFile(), kIdent + "status=" + c.status + "\n");
    int result = 0;
    report_job_step(8, 9, 1, result);
    EXPECT_EQ(result, c.expected) << c.status;
    EXPECT_EQ(content(), record(kIdent, "9", "8", "1", c.status)) << c.status;
    int stResult = 0;
    report_job_status("Remeshing", 9, stResult);
    EXPECT_EQ(stResult, c.expected) << c.status;
  }
}

TEST_F(JobStatus, RequestWrittenAfterEngineReadIsNotOverwritten) {
  spit(statusFile(), kIdent + "status=Running\n");
  CKLTProcessMonitor& m = processMonitor();
  m.refreshStatus();
  ASSERT_STREQ(m.getStatus(), "Running");
  // The monitor writes between the engine's read and its write.
  spit(statusFile(), kIdent + "status=Aborting\n");
  m.setCurrentStep("12");
  m.writeStatusFile();
  EXPECT_STREQ(m.getStatus(), "Aborting");
  EXPECT_NE(content().find("status=Aborting\n"), std::string::npos);
  EXPECT_NE(content().find("currentStep=12\n"), std::string::npos);
  EXPECT_EQ(job_abort_requested(), 1);
  EXPECT_EQ(job_stop_requested(), 0);
}

TEST_F(JobStatus, LongValuesAreCutToTheirFields) {
  const std::string longTitle(300, 't');
  const std::string longUser(80, 'u');
  spit(statusFile(), "title=" + longTitle + "\nuserName=" + longUser + "\nstatus=Running\n" +
                         "machineAddress=localhost\n");
  CKLTProcessMonitor& m = processMonitor();
  m.refreshStatus();
  EXPECT_EQ(std::string(m.record().title), std::string(199, 't'));
  EXPECT_EQ(std::string(m.record().userName), std::string(49, 'u'));
  EXPECT_EQ(std::string(m.record().machineAddress), KALConfiguration::localHostName());
  m.setStatus(std::string(100, 's').c_str());
  EXPECT_EQ(std::string(m.getStatus()), std::string(49, 's'));
  m.setStatus(nullptr);
  EXPECT_EQ(std::string(m.getStatus()), std::string(49, 's'));
}

TEST(JobStatusText, FixedFieldConversion) {
  char buf[kStatusTextSize];
  std::memset(buf, 'x', sizeof buf);
  fstring_to_c("Running  ", buf, 9);
  EXPECT_STREQ(buf, "Running  ");
  fstring_to_c("Remeshing", buf, 4);
  EXPECT_STREQ(buf, "Reme");
  const std::string longField(400, 'a');
  fstring_to_c(longField.c_str(), buf, 400);
  EXPECT_EQ(std::string(buf), std::string(159, 'a'));
  fstring_to_c("abc", buf, 0);
  EXPECT_STREQ(buf, "");
}

}  // namespace
}  // namespace kal
