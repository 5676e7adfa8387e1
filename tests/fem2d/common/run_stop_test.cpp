/*
 * Checks how a run ends and how the next run picks that end up again. The tests fill the global
 * blocks STOPC and RMSC, let the stop end the process as a caught exception, and compare
 * REMESH.SCR, the job status file and the listing. The other direction goes through RDRMSC, which
 * turns an earlier report into the old remesh list that a later stop compares with its own. Order
 * matters between the two: the earlier report has to be taken before reserveStopReport puts this
 * run's placeholder under the same name.
 */
#include "fem2d/common/run_stop.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/database_blocks.h"
#include "fem2d/common/remesh_blocks.h"
#include "lib2d/process.h"
#include "lib2d/runsvc.h"
#include "lib2d/units.h"
#include "tests/support/scratch.h"
#include "tests/support/small_disk.h"

namespace fs = std::filesystem;

namespace kal {
namespace {

using test::slurp;
using test::spit;

// A "(10I7)" record of one or two integers.
std::string i7(int a) {
  // Right-aligns in seven columns, so i7(104) is four blanks, 104 and a newline. The text may have
  // at most seven characters: the width is an unsigned subtraction, which would wrap for a longer
  // one.
  std::string s = std::to_string(a);
  return std::string(7 - s.size(), ' ') + s + "\n";
}
// Taking seven characters drops the first newline, which joins both fields in one record of 15
// characters.
std::string i7(int a, int b) { return i7(a).substr(0, 7) + i7(b); }
// A free-format integer record as the engine writes it.
std::string freeInt(int a) {
  // One blank and eleven right-aligned columns: freeInt(3) is eleven blanks, 3 and a newline.
  // Counts in this form differ from i7 counts, and the report tests compare the difference
  // exactly.
  std::string s = std::to_string(a);
  return " " + std::string(11 - s.size(), ' ') + s + "\n";
}

const char* kStatusFile = "KALTRO_RUNNING_JOB_STATUS.TXT";

// Each test runs in its own working directory with the stop blocks reset, the listing
// captured and the process end turned into an exception.
class RunStop : public ::testing::Test {
 protected:
  // The blocks are globals and outlive a test, so what one test leaves in them would otherwise
  // steer the next stop.
  void SetUp() override {
    scratch_.emplace();
    dir_ = scratch_->path();
    listing_.clear();
    setListingSink(&listing_);
    throwOnEnd();
    STOPC = {};
    RMSC = {};
    RSCE = {};
  }
  // The sink points into this fixture, so it is detached before listing_ is destroyed.
  void TearDown() override {
    setListingSink(nullptr);
    setEndHandler({});
    scratch_.reset();
  }
  // Word 0 holds the count and the objects follow: {2, 5} is stored as 2, 2, 5. Words beyond the
  // count keep their old values.
  void setList(std::vector<int> objects) {
    STOPC.IRMLST[0] = static_cast<int>(objects.size());
    for (std::size_t k = 0; k < objects.size(); ++k) STOPC.IRMLST[k + 1] = objects[k];
  }
  // Same layout as setList, but IOLDRM is indexed from 1, so the count is in word 1 and the first
  // object in word 2.
  void setOldList(std::vector<int> objects) {
    RMSC.IOLDRM(1) = static_cast<int>(objects.size());
    for (std::size_t k = 0; k < objects.size(); ++k)
      RMSC.IOLDRM(static_cast<int>(k) + 2) = objects[k];
  }
  // Runs the stop and returns its exit code.
  int stop(int simNo, int stepsLeft) {
    // The stop must not return. Its only regular way out here is the exception thrown by the end
    // handler, and -99 keeps a return from passing as exit code 0.
    try {
      stopRun(simNo, stepsLeft);
    } catch (const ProcessEnd& e) {
      return e.code;
    }
    ADD_FAILURE() << "the run stop returned";
    return -99;
  }
  std::string report() const { return slurp(dir_ / "REMESH.SCR"); }
  std::string jobStatus() const {
    // Gives the text between "status=" and the end of that line, or an empty string if the key is
    // absent. Without a closing newline the length becomes huge and substr takes the rest.
    std::string c = slurp(dir_ / kStatusFile);
    std::size_t p = c.find("status=");
    return p == std::string::npos ? "" : c.substr(p + 7, c.find('\n', p) - p - 7);
  }

  std::optional<test::ScratchDir> scratch_;
  fs::path dir_;
  std::string listing_;
};

const char* kNegativeStep = " Automatic Remeshing At Negative Step is NOT Allowed!\n";

// The rows pin down how the requested state becomes the reported one. With no steps left, state 3
// is reported as 0, but 5 and 6 stay errors. With a negative start step, state 3 becomes 6 if the
// new and old lists share an object: {2, 5} against {7, 5} is refused, against {7, 3} accepted.
// States 0 and -1 end after two records; the other reported states add a count, which is 0 for
// states 1 and 2 even when a list is set.
TEST_F(RunStop, ReportForEachStopState) {
  struct Case {
    const char* name;
    int istop, code, startStep, simNo, stepsLeft;
    std::vector<int> list, oldList;
    // Set to 1 when an old report was looked for. With 0, a negative start step is refused even
    // though the old list is empty.
    int irmflg;
    // Puts an RMSTOP.DAT in the directory. State 4 is then reported as 4 with no objects; without
    // the file it is reported as 3 with its list.
    bool rmstop;
    std::string expected;
    const char* status;  // job status afterwards
    bool negativeMessage;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"normal end", 0, 113, 12, 2, 0, {}, {}, 0, false, i7(0, 113) + i7(12, 2), "Running", false},
      {"stroke limit from state 3", 3, 104, 5, 1, 7, {1, 2}, {}, 1, false, i7(0, 104) + i7(5, 1),
       "Running", false},
      {"state 3 with no steps left", 3, 1010, 5, 1, 0, {1}, {}, 1, false, i7(0, 1010) + i7(5, 1),
       "Remeshing", false},
      {"negative start, object remeshed before", 3, 1010, -15, 1, 4, {2, 5}, {7, 5}, 1, false,
       i7(6, 1010) + i7(-15, 1) + freeInt(2) + i7(2) + i7(5), "Failed", true},
      {"negative start, lists disjoint", 3, 1010, -15, 1, 4, {2, 5}, {7, 3}, 1, false,
       i7(3, 1010) + i7(-15, 1) + freeInt(2) + i7(2) + i7(5), "Remeshing", false},
      {"negative start, no old report read", 3, 1010, -15, 1, 4, {2}, {}, 0, false,
       i7(6, 1010) + i7(-15, 1) + freeInt(1) + i7(2), "Failed", true},
      {"state 4 withdrawn", 4, 1010, 9, 3, 2, {1, 3}, {}, 0, true,
       i7(4, 1010) + i7(9, 3) + freeInt(0), "Running", false},
      {"state 4 not withdrawn", 4, 1010, 9, 3, 2, {2, 1, 3}, {}, 0, false,
       i7(3, 1010) + i7(9, 3) + i7(3) + i7(2) + i7(1) + i7(3), "Remeshing", false},
      {"state 3 empty list", 3, 1010, 9, 3, 2, {}, {}, 1, false, i7(3, 1010) + i7(9, 3) + freeInt(0),
       "Remeshing", false},
      {"state 1", 1, 111, 9, 3, 2, {4}, {}, 0, false, i7(1, 111) + i7(9, 3) + freeInt(0), "Running",
       false},
      {"state 2", 2, 0, 9, 3, 2, {4}, {}, 0, false, i7(2, 0) + i7(9, 3) + freeInt(0), "Running", false},
      {"state 7 with list", 7, 0, 9, 3, 2, {4}, {}, 0, false, i7(7, 0) + i7(9, 3) + freeInt(1) + i7(4),
       "Running", false},
      {"state 6 error", 6, 1006, 9, 3, 2, {4}, {}, 0, false, i7(6, 1006) + i7(9, 3) + freeInt(1) + i7(4),
       "Failed", false},
      {"stand-in stop after the last step", 6, 1007, 12, 2, 0, {}, {}, 0, false,
       i7(6, 1007) + i7(12, 2) + freeInt(0), "Failed", false},
      {"negative state", -1, 0, 9, 3, 2, {4}, {}, 0, false, i7(-1, 0) + i7(9, 3), "Running", false},
      {"error stop", 5, 114, 9, 3, 2, {}, {}, 0, false, i7(5, 114) + i7(9, 3) + freeInt(0),
       "Failed", false},
      {"error stop after the last step", 5, 112, 12, 2, 0, {}, {}, 0, false,
       i7(5, 112) + i7(12, 2) + freeInt(0), "Failed", false},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    STOPC = {};
    RMSC = {};
    listing_.clear();
    // An old report of another run is replaced whole.
    spit(dir_ / "REMESH.SCR", std::string(400, '9') + "\n");
    // Starting from Running, an expected Running means that the stop left the status as it was.
    spit(dir_ / kStatusFile, "status=Running\n");
    if (c.rmstop) spit(dir_ / "RMSTOP.DAT", "");
    STOPC.ISTOP = c.istop;
    STOPC.ISTCOD = c.code;
    STOPC.ISTPST = c.startStep;
    setList(c.list);
    setOldList(c.oldList);
    RMSC.IRMFLG = c.irmflg;
    // The exit code is 0 for failed runs too, so only the report and the job status tell the
    // outcomes apart.
    EXPECT_EQ(stop(c.simNo, c.stepsLeft), 0);
    EXPECT_EQ(report(), c.expected);
    EXPECT_EQ(jobStatus(), c.status);
    EXPECT_EQ(listing_.find(kNegativeStep) != std::string::npos, c.negativeMessage);
    // The stop leaves the old list empty, also in the rows that filled it.
    EXPECT_EQ(RMSC.IOLDRM(1), 0);
    // Removed so that the next row does not see a withdrawal; removing a file that is not there is
    // no error.
    fs::remove(dir_ / "RMSTOP.DAT");
  }
}

TEST_F(RunStop, StopMessages) {
  struct Case {
    int code;
    std::string lines;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {1004, " Program stopped by ERROR MOXT1004\n\n Zero or negative Young's modulus\n"
             " for elastic or elastic-plastic material.\n Check your elastic material properties.\n"},
      {1005, " Program stopped by ERROR MOXT1005\n Flow stress is less than zero.\n"
             " Check your flow stress material properties.\n"},
      {1006, " Program stopped by ERROR MOXT1006\n Zero or negative value in log interpolation.\n"
             " Check your flow stress material properties.\n"},
      {1007, " Program stopped by ERROR MOXT1007\n Capability has been disabled !\n"
             " Check with MOXT for an Update.\n"},
      {1008, " Program stopped by ERROR MOXT1008\n Zero total volume fraction.\n"
             " Check the initial volume fraction for each phase.\n"},
      {1009, " Program stopped by ERROR MOXT1009\n Possible problem in the Die Geometry.\n"
             " Check the Die Geometry.\n"},
      {1010, ""},
      {104, ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    STOPC = {};
    listing_.clear();
    STOPC.ISTOP = 6;
    STOPC.ISTCOD = c.code;
    EXPECT_EQ(stop(1, 1), 0);
    // Compared whole, so codes 1010 and 104 must add nothing to the listing even in state 6.
    EXPECT_EQ(listing_, c.lines) << c.code;
  }
}

TEST_F(RunStop, FailedOpenOfReportIsListed) {
  // A directory of that name makes opening the report for writing fail. The stop must still end
  // with code 0 and name the file in the listing.
  fs::create_directory(dir_ / "REMESH.SCR");  // a folder where the report should go
  STOPC.ISTOP = 0;
  STOPC.ISTCOD = 113;
  EXPECT_EQ(stop(1, 0), 0);
  EXPECT_NE(listing_.find("REMESH.SCR"), std::string::npos);
}

TEST_F(RunStop, OversizedRemeshCountIsBounded) {
  STOPC.ISTOP = 3;
  STOPC.ISTCOD = 1010;
  STOPC.ISTPST = 2;
  // The count claims far more than the 200 entries filled below. The report must give 200 as its
  // count and stop after that many objects.
  STOPC.IRMLST[0] = 5000;
  for (int k = 1; k <= 200; ++k) STOPC.IRMLST[k] = k;
  EXPECT_EQ(stop(1, 1), 0);
  std::string expected = i7(3, 1010) + i7(2, 1) + freeInt(200);
  for (int k = 1; k <= 200; ++k) expected += i7(k);
  EXPECT_EQ(report(), expected);
}

TEST_F(RunStop, RemeshListOfMeshedDeformingObjects) {
  // Objects: 1 plastic meshed, 2 rigid, 3 elasto-plastic meshed, 4 plastic unmeshed,
  // 5 elastic meshed, 6 elasto-plastic meshed.
  const int meshed[] = {1, 1, 1, 0, 1, 1};
  const int type[] = {1, 0, 3, 1, 2, 3};
  // Twenty words per object, the mesh flag first and the type second; for object 3 these are
  // offsets 40 and 41.
  std::vector<std::int32_t> objtbl(20 * 6, 0);
  for (int i = 0; i < 6; ++i) {
    objtbl[20 * i] = meshed[i];
    objtbl[20 * i + 1] = type[i];
  }
  RSCE.NUMOBJ() = 6;
  // A stale count, which RMLIST has to replace rather than add to.
  STOPC.IRMLST[0] = 9;
  RMLIST(View<std::int32_t>(objtbl.data(), 20, static_cast<std::int64_t>(objtbl.size())));
  ASSERT_EQ(STOPC.IRMLST[0], 3);
  EXPECT_EQ(STOPC.IRMLST[1], 1);
  EXPECT_EQ(STOPC.IRMLST[2], 3);
  EXPECT_EQ(STOPC.IRMLST[3], 6);
}

// Step list: ten words per step, word 1 MeshNo, word 2 StepNo.
std::vector<std::int32_t> stepList(const std::vector<std::pair<int, int>>& steps) {
  std::vector<std::int32_t> list(10 * steps.size(), 0);
  for (std::size_t k = 0; k < steps.size(); ++k) {
    list[10 * k] = steps[k].first;
    list[10 * k + 1] = steps[k].second;
  }
  return list;
}

// The largest report: state 3 with a list of 200 objects.
std::string largestReport() {
  std::string r = i7(3, 1010) + i7(2, 1) + freeInt(200);
  for (int k = 1; k <= 200; ++k) r += i7(k);
  return r;
}
void setLargestList() {
  STOPC.ISTOP = 3;
  STOPC.ISTCOD = 1010;
  STOPC.ISTPST = 2;
  STOPC.IRMLST[0] = 200;
  // The positive start step set above keeps the rule for negative steps out of play, so all 200
  // objects reach the report.
  for (int k = 1; k <= 200; ++k) STOPC.IRMLST[k] = k;
}
// An unchanged number means that the file was rewritten in place and not replaced by a new one. A
// missing file gives 0.
ino_t inode(const fs::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST_F(RunStop, ReservedReportReadsAsAnErrorUntilTheStopWritesItInPlace) {
  reserveStopReport();
  const std::string reserved = report();
  // The largest report takes 15 + 15 + 13 + 200 * 8 = 1643 bytes, and the reserved file must
  // already hold that much.
  EXPECT_GE(reserved.size(), largestReport().size());
  // A run killed now leaves an error stop without objects, never the normal end.
  std::istringstream in(reserved);
  // If the text ends early, the unread values stay at -1, so a missing count cannot pass for 0.
  int state = -1, code = -1, start = -1, sim = -1, count = -1;
  in >> state >> code >> start >> sim >> count;
  EXPECT_EQ(state, 5);
  EXPECT_EQ(count, 0);
  // The stop writes the report over the reserved one, cut to its own length.
  const ino_t before = inode(dir_ / "REMESH.SCR");
  setLargestList();
  EXPECT_EQ(stop(1, 1), 0);
  EXPECT_EQ(report(), largestReport());
  EXPECT_EQ(inode(dir_ / "REMESH.SCR"), before);
}

TEST_F(RunStop, ReservedReportGoesWithAProcessEndThatIsNoRunStop) {
  reserveStopReport();
  ASSERT_TRUE(fs::exists(dir_ / "REMESH.SCR"));
  try {
    FSTOP();  // a global stop (or a user abort) leaves no stop report
  } catch (const ProcessEnd&) {
  }
  EXPECT_FALSE(fs::exists(dir_ / "REMESH.SCR"));
  // Counterpart to the global stop: after a second reservation a run stop keeps the file and fills
  // it.
  reserveStopReport();
  STOPC.ISTOP = 0;
  STOPC.ISTCOD = 0;
  STOPC.ISTPST = 7;
  EXPECT_EQ(stop(2, 0), 0);
  EXPECT_EQ(report(), i7(0, 0) + i7(7, 2));
}

TEST_F(RunStop, ReservedReportAndJobStatusAreWrittenOnAFullDisk) {
  test::SmallDisk disk(64 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << "no right to mount a small disk";
  // The stop opens its files by bare name, so the working directory has to be on the small disk.
  fs::current_path(disk.path());
  spit(disk / kStatusFile, "status=Running\n");
  // Both files must exist before the disk is filled, because the stop can then only reuse the
  // space they already hold.
  reserveStopReport();
  disk.fillLeaving(0);
  // Nothing new fits on the disk any more.
  EXPECT_FALSE(
      static_cast<bool>(std::ofstream(disk / "NEW.TXT") << std::string(8192, 'x') << std::flush));
  STOPC.ISTOP = 5;
  STOPC.ISTCOD = 114;
  STOPC.ISTPST = 3;
  EXPECT_EQ(stop(1, 0), 0);
  EXPECT_EQ(slurp(disk / "REMESH.SCR"), i7(5, 114) + i7(3, 1) + freeInt(0));
  std::string status = slurp(disk / kStatusFile);
  EXPECT_NE(status.find("status=Failed"), std::string::npos) << status;
  // Leaves the small disk before it goes out of scope, so that it is no longer the working
  // directory.
  fs::current_path(dir_);
}

TEST_F(RunStop, OldReportIsReadAndDeleted) {
  RSCE.NUMOBJ() = 10;
  // The position picks the current step, which is compared with the one before it. Position 3
  // gives previous step 10 and a changed mesh (1 to 2), position 2 gives -1 and the same mesh, and
  // position 1 has no predecessor and gives 0 for both.
  auto steps = stepList({{1, -1}, {1, 10}, {2, -11}});
  View<std::int32_t> v(steps.data(), 10, static_cast<std::int64_t>(steps.size()));
  struct Case {
    const char* name;
    const char* file;  // null: no report
    int position;
    // The list is limited by the file and by NUMOBJ: a count of 500 with 10 objects yields ten
    // entries, and a count of 5 followed by two numbers yields two.
    std::vector<int> list;
    int meshChanged, previousStep;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"state 3 with list", "      3   1010\n    -11      1\n           3\n      2\n      7\n      9\n", 3,
       {2, 7, 9}, 1, 10},
      {"state 0", "      0    113\n     12      1\n", 2, {}, 0, -1},
      {"state 4 withdrawn", "      4   1010\n      9      3\n           0\n", 1, {}, 0, 0},
      {"count beyond objects", "3 0\n1 1\n500\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n", 1,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0, 0},
      {"cut short", "3 0\n1 1\n5\n4\n6\n", 1, {4, 6}, 0, 0},
      {"unreadable", "garbage\n", 1, {}, 0, 0},
      {"no report", nullptr, 3, {}, 1, 10},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RMSC = {};
    // A leftover count that must be replaced in each case, also when the report is unreadable or
    // absent.
    RMSC.IOLDRM(1) = 99;
    if (c.file) spit(dir_ / "REMESH.SCR", c.file);
    // None of these starting values is an expected result, so an output left unset is noticed.
    int repeat = 0, meshChanged = -1, previous = -99;
    RDRMSC(v, c.position, repeat, meshChanged, previous);
    EXPECT_EQ(repeat, 1);
    EXPECT_EQ(meshChanged, c.meshChanged);
    EXPECT_EQ(previous, c.previousStep);
    ASSERT_EQ(RMSC.IOLDRM(1), static_cast<int>(c.list.size()));
    for (std::size_t k = 0; k < c.list.size(); ++k)
      EXPECT_EQ(RMSC.IOLDRM(static_cast<int>(k) + 2), c.list[k]);
    EXPECT_FALSE(fs::exists(dir_ / "REMESH.SCR"));
  }
}

TEST_F(RunStop, ReportTakenAtStartUpFeedsTheStepLoop) {
  spit(dir_ / "REMESH.SCR", "      3   1010\n    -11      1\n           2\n      2\n      5\n");
  // Deleting also keeps the list in memory, from where RDRMSC hands it out further down.
  removeOldStopReport();
  EXPECT_FALSE(fs::exists(dir_ / "REMESH.SCR"));  // never mistaken for this run's report
  removeOldStopReport();                          // nothing more to take: the list stays
  // This run's report is reserved: the step loop takes the old list and leaves it alone.
  reserveStopReport();
  const std::string reserved = report();
  RSCE.NUMOBJ() = 5;
  auto steps = stepList({{1, -11}});
  int repeat = 0, meshChanged = 0, previous = 0;
  RDRMSC(View<std::int32_t>(steps.data(), 10, 10), 1, repeat, meshChanged, previous);
  ASSERT_EQ(RMSC.IOLDRM(1), 2);
  EXPECT_EQ(RMSC.IOLDRM(2), 2);
  EXPECT_EQ(RMSC.IOLDRM(3), 5);
  EXPECT_EQ(report(), reserved);
  // The flag tells the stop that an old report was looked for, so from here on the lists
  // themselves decide.
  RMSC.IRMFLG = repeat;

  // The same object asks again for a remesh before a step was finished: refused.
  STOPC.ISTOP = 3;
  STOPC.ISTCOD = 1010;
  STOPC.ISTPST = -11;
  // Object 5 is also in the old list {2, 5} and the start step is -11, so the requested state 3 is
  // reported as 6.
  setList({5});
  EXPECT_EQ(stop(1, 3), 0);
  EXPECT_EQ(report(), i7(6, 1010) + i7(-11, 1) + freeInt(1) + i7(5));
  EXPECT_NE(listing_.find(kNegativeStep), std::string::npos);
}

TEST_F(RunStop, ReportWrittenIsReadBack) {
  RSCE.NUMOBJ() = 8;
  // State 4 is written as 3 with its count in seven columns instead of twelve; reading it back
  // shows that RDRMSC takes this form too and keeps the order 8, 1.
  STOPC.ISTOP = 4;
  STOPC.ISTCOD = 1010;
  STOPC.ISTPST = 14;
  setList({8, 1});
  EXPECT_EQ(stop(2, 5), 0);
  auto steps = stepList({{1, 14}});
  int repeat = 0, meshChanged = 0, previous = 0;
  RDRMSC(View<std::int32_t>(steps.data(), 10, 10), 1, repeat, meshChanged, previous);
  ASSERT_EQ(RMSC.IOLDRM(1), 2);
  EXPECT_EQ(RMSC.IOLDRM(2), 8);
  EXPECT_EQ(RMSC.IOLDRM(3), 1);
}

TEST_F(RunStop, StoprmTakesTheCurrentStepWords) {
  // The fixture does not reset DBIS, so this test clears it before and after use.
  DBIS = {};
  DBIS.SimNo() = 4;
  DBIS.NSTPLF() = 0;  // all requested steps done: a normal end whatever was asked
  STOPC.ISTOP = 3;
  STOPC.ISTCOD = 1010;
  STOPC.ISTPST = 21;
  setList({1});
  try {
    STOPRM();
    ADD_FAILURE() << "STOPRM returned";
  } catch (const ProcessEnd& e) {
    EXPECT_EQ(e.code, 0);
  }
  // The 4 comes from SimNo, and the zero in NSTPLF turns state 3 into 0. The code 1010 stays, and
  // no object list follows.
  EXPECT_EQ(report(), i7(0, 1010) + i7(21, 4));
  DBIS = {};
}

}  // namespace
}  // namespace kal
