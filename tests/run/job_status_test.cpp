/*
 * Checks the job-status file through which the engine reports its progress and an outside monitor
 * asks the run to stop. Tests write the monitor's side of the file by hand, call the report
 * functions and compare the whole file, the result code and the listing. A result of -1 stands for
 * a request to stop or for a status that was not written, and 0 lets the run go on. The process
 * monitor is reached through one accessor and keeps its record between calls, so each test starts
 * from a new directory and rereads the file before it relies on the record.
 */
#include "run/job_status.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <sstream>
#include <string>

#include "lib2d/units.h"
#include "run/configuration.h"
#include "tests/support/scratch.h"

namespace fs = std::filesystem;

namespace kal {
namespace {

using test::slurp;
using test::spit;

// The ten keys in the order the engine writes them.
std::string record(const std::string& ident, const std::string& total, const std::string& current,
                   const std::string& opr, const std::string& status) {
  // The status comes last and each line ends in a line feed, so a folder section can be appended
  // directly to the result.
  return ident + "totalSteps=" + total + "\ncurrentStep=" + current + "\nOprNo=" + opr +
         "\nstatus=" + status + "\n";
}
// The identity lines of a file the engine created itself: the keys are written even though no
// value is known.
const std::string kEmptyIdent =
    "processID=\njobID=\nmachineAddress=\ntitle=\ndatabaseName=\nuserName=\n";
// The same six keys filled in as a monitor would leave them, in the order of writing, so that
// record(kIdent, ...) matches a rewritten file exactly.
const std::string kIdent =
    "processID=4711\njobID=J-12\nmachineAddress=10.0.0.7\ntitle=Upsetting\n"
    "databaseName=/jobs/up/FOR003\nuserName=ana\n";

// Each test runs in its own empty working directory.
class JobStatus : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.emplace();
    dir_ = scratch_->path();
    listing_.clear();
    setListingSink(&listing_);
  }
  void TearDown() override {
    setListingSink(nullptr);
    scratch_.reset();
  }
  fs::path statusFile() const { return dir_ / kJobStatusFile; }
  std::string content() const { return slurp(statusFile()); }

  std::optional<test::ScratchDir> scratch_;
  fs::path dir_;
  std::string listing_;
};

TEST_F(JobStatus, NoFileStatusWritesNothingFirstStepCreatesFile) {
  int result = 0;
  report_job_status("Running", 7, result);
  // The -1 here means that nothing was written, not that a stop was requested.
  EXPECT_EQ(result, -1);
  EXPECT_FALSE(fs::exists(statusFile()));

  result = 0;
  // A step report, unlike a status report, creates the file. The negative step is written as it
  // is, and operation number 0 leaves OprNo empty.
  report_job_step(-3, 10, 0, result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(content(), record(kEmptyIdent, "10", "-3", "", ""));
  EXPECT_EQ(std::string(processMonitor().path()), (dir_ / kJobStatusFile).string());
  // Still no status: "Running" is not written into a file without one.
  report_job_status("Running", 7, result);
  EXPECT_EQ(result, -1);
  EXPECT_TRUE(listing_.empty());
}

// The failure of the run is written into every file there is, also the one the engine's
// own step report created without a status; never without a file, never over a monitor's
// request.
TEST_F(JobStatus, FailedIsWrittenIntoAnyFileButOverNoRequest) {
  EXPECT_EQ(update_job_failed("Failed"), -1);  // no file
  EXPECT_FALSE(fs::exists(statusFile()));
  int result = 0;
  report_job_step(2, 10, 0, result);
  // Here the empty status is no obstacle, unlike for report_job_status, which refuses such a file.
  EXPECT_EQ(update_job_failed("Failed"), 0);
  EXPECT_EQ(content(), record(kEmptyIdent, "10", "2", "", "Failed"));
  for (const char* request : {"Stopped", "Aborting"}) {
    spit(statusFile(), kIdent + "status=" + request + "\n");
    EXPECT_EQ(update_job_failed("Failed"), -1) << request;
    // Comparing the full text shows that a refused update does not even reorder the file or add
    // the missing step keys.
    EXPECT_EQ(content(), kIdent + "status=" + request + "\n") << request;
  }
}

TEST_F(JobStatus, ProgressKeepsIdentityDropsUnknownKeysKeepsFolders) {
  const std::string folders =
      "[Shared Folders]\n[Group Start]\nGroupName=g\nSharePoint=srv@share\n[Group End]\n"
      "[Shared Folders Finished]\n";
  // The status stands first and is padded with blanks, so the comparison also proves that the
  // rewrite trims it and restores the fixed order.
  spit(statusFile(), "  status =  Running \nunknownKey=1\n" + kIdent + "OprNo=7\n" + folders);
  int result = 0;
  report_job_step(4, 20, 0, result);  // operation number 0 keeps the stored OprNo
  EXPECT_EQ(result, 0);
  EXPECT_EQ(content(), record(kIdent, "20", "4", "7", "Running") + folders);
  report_job_step(5, 20, 3, result);
  EXPECT_EQ(content(), record(kIdent, "20", "5", "3", "Running") + folders);

  // The 9 is the length of the text "Remeshing", not an operation number, so OprNo stays 3.
  report_job_status("Remeshing", 9, result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(content(), record(kIdent, "20", "5", "3", "Remeshing") + folders);
}

TEST_F(JobStatus, MonitorRequestsStopTheRunAndSurviveEngineWrites) {
  struct Case {
    const char* status;
    int expected;
  };
  // Requests are matched with exact case: "stopped" and "ABORTING" are ordinary statuses and let
  // the run go on.
  for (const Case& c : {Case{"Stopped", -1}, Case{"Aborting", -1}, Case{"stopped", 0},
                        Case{"ABORTING", 0}, Case{"Running", 0}}) {
    spit(statusFile(), kIdent + "status=" + c.status + "\n");
    int result = 0;
    report_job_step(8, 9, 1, result);
    EXPECT_EQ(result, c.expected) << c.status;
    // The step is recorded even when a stop was requested, and the request itself stays in the
    // file for the next read.
    EXPECT_EQ(content(), record(kIdent, "9", "8", "1", c.status)) << c.status;
    int stResult = 0;
    report_job_status("Remeshing", 9, stResult);
    EXPECT_EQ(stResult, c.expected) << c.status;
  }
}

TEST_F(JobStatus, RequestWrittenAfterEngineReadIsNotOverwritten) {
  spit(statusFile(), kIdent + "status=Running\n");
  CKLTProcessMonitor& m = processMonitor();
  // Loads "Running" into the record, which is the outdated value that the later write must not put
  // back.
  m.refreshStatus();
  ASSERT_STREQ(m.getStatus(), "Running");
  // The monitor writes between the engine's read and its write.
  spit(statusFile(), kIdent + "status=Aborting\n");
  m.setCurrentStep("12");
  m.writeStatusFile();
  // The write has to look at the file again first: it takes over the request found there and still
  // stores step 12. The record then holds the request too.
  EXPECT_STREQ(m.getStatus(), "Aborting");
  EXPECT_NE(content().find("status=Aborting\n"), std::string::npos);
  EXPECT_NE(content().find("currentStep=12\n"), std::string::npos);
  // Abort and stop are told apart, so "Aborting" must set only the first of the two queries.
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
  // Each field keeps one place for the terminator: 300 characters are cut to 199 for the title,
  // and 80 to 49 for the user name.
  EXPECT_EQ(std::string(m.record().title), std::string(199, 't'));
  EXPECT_EQ(std::string(m.record().userName), std::string(49, 'u'));
  EXPECT_EQ(std::string(m.record().machineAddress), KALConfiguration::localHostName());
  m.setStatus(std::string(100, 's').c_str());
  EXPECT_EQ(std::string(m.getStatus()), std::string(49, 's'));
  // A null status is ignored and leaves the previous text in place.
  m.setStatus(nullptr);
  EXPECT_EQ(std::string(m.getStatus()), std::string(49, 's'));
}

// Runs f on another thread and tells whether it finished on its own. A call blocked in
// opening the pipe at path is released by opening the pipe for writing, so that a fault
// fails the test rather than hanging it.
bool finishesWithoutBlocking(const fs::path& path, const std::function<void()>& f) {
  // The future returned by std::async waits for its thread when destroyed, so returning while f is
  // still blocked would hang here. The loop below therefore runs until f has ended.
  auto done = std::async(std::launch::async, f);
  if (done.wait_for(std::chrono::seconds(5)) == std::future_status::ready) return true;
  while (done.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
    // With O_NONBLOCK, opening a pipe for writing fails at once if no reader is there, so this
    // thread cannot block itself. It is repeated because f may open the pipe several times.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  }
  return false;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  // The search resumes one character after each hit, so overlapping matches count as well: "aa"
  // occurs twice in "aaa".
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST_F(JobStatus, PathThatIsNoRegularFileIsListedOnceAndLeftAlone) {
  struct Case {
    const char* kind;
    std::function<void(const fs::path&)> make;
    std::function<bool(const fs::file_status&)> intact;
  };
  const std::vector<Case> cases = {
      {"pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       [](const fs::file_status& st) { return fs::is_fifo(st); }},
      {"device", [](const fs::path& p) { fs::create_symlink("/dev/null", p); },
       [](const fs::file_status& st) { return fs::is_symlink(st); }},
      {"folder", [](const fs::path& p) { fs::create_directory(p); },
       [](const fs::file_status& st) { return fs::is_directory(st); }},
  };
  const std::string note = "The job-status file " + statusFile().string() +
                           " is not a regular file: it is neither read nor written";
  for (const Case& c : cases) {
    // Removes the link itself and not /dev/null behind it, and does nothing if the path is absent.
    fs::remove_all(statusFile());
    c.make(statusFile());
    listing_.clear();
    int stepResult = 0, statusResult = 0;
    // Three reports run in one go, so the single note expected below also proves that repeated
    // calls stay quiet. Both result variables are settled on return, because the helper waits for
    // the thread in either case.
    EXPECT_TRUE(finishesWithoutBlocking(statusFile(), [&] {
      report_job_step(3, 10, 1, stepResult);
      report_job_status("Running", 7, statusResult);
      report_job_step(4, 10, 1, stepResult);
    })) << c.kind;
    EXPECT_EQ(stepResult, 0) << c.kind;     // no request can be read: the run goes on
    EXPECT_EQ(statusResult, -1) << c.kind;  // nothing written
    // symlink_status looks at the link and not at its target, so a link replaced by a regular file
    // would be noticed.
    EXPECT_TRUE(c.intact(fs::symlink_status(statusFile()))) << c.kind;
    EXPECT_EQ(occurrences(listing_, note), 1u) << c.kind << ":\n" << listing_;

    // A regular file in its place is used again, without a further note.
    fs::remove_all(statusFile());
    // This also prepares the next kind: after a regular file has been used, a path that is none
    // must be listed anew.
    spit(statusFile(), kIdent + "status=Running\n");
    listing_.clear();
    report_job_step(5, 10, 1, stepResult);
    EXPECT_EQ(content(), record(kIdent, "10", "5", "1", "Running")) << c.kind;
    EXPECT_EQ(listing_, "") << c.kind;
  }
}

TEST(JobStatusText, FixedFieldConversion) {
  char buf[kStatusTextSize];
  // The buffer is filled with 'x' so that a missing terminator shows up as extra characters.
  std::memset(buf, 'x', sizeof buf);
  // The given length decides, not the content: the two trailing blanks are kept.
  fstring_to_c("Running  ", buf, 9);
  EXPECT_STREQ(buf, "Running  ");
  fstring_to_c("Remeshing", buf, 4);
  EXPECT_STREQ(buf, "Reme");
  const std::string longField(400, 'a');
  // The length exceeds the buffer, so the copy stops at 159 characters and leaves room for the
  // terminator.
  fstring_to_c(longField.c_str(), buf, 400);
  EXPECT_EQ(std::string(buf), std::string(159, 'a'));
  fstring_to_c("abc", buf, 0);
  EXPECT_STREQ(buf, "");
}

}  // namespace
}  // namespace kal
