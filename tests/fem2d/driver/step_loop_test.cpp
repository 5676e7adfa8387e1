// The deformation step loop run in process from a builder database, with an increment
// solve that converges at once (the test double takes the increment it is given).
#include "fem2d/common/run_stop.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/database_blocks.h"
#include "fem2d/driver/increment.h"
#include "fem2d/driver/simtop.h"
#include "fem2d/driver/step_start.h"
#include "lib2d/process.h"
#include "lib2d/units.h"
#include "pre2d3d/database.h"
#include "run/job_status.h"
#include "tests/support/model_builder.h"
#include "tests/support/scratch.h"

namespace kal {
namespace {

namespace fs = std::filesystem;

// A stored step: its number and time (run-control real word 1).
struct Stored {
  int stepNo;
  double time;
};

int g_calls = 0;
double g_fraction = 1.0;  // part of the first increment of each step that the judge accepts
int g_stopAfter = 0;      // the monitor writes "Stopped" after this many increments

// Takes the increment it is given (after the loop's increment size), or the first time in
// a step only g_fraction of it, leaving the rest in DTSTEP(2) as the time-step judge does.
void takeSpan(StepArrays& A) {
  // The die movement of the increment start: a constant-speed primary die moves at its
  // speed (word 10) along its direction (words 11, 12).
  const std::int32_t die = DBIS.IPRDIE();
  A.BNDRY(21, die) = A.BNDRY(10, die) * A.BNDRY(11, die);
  A.BNDRY(22, die) = A.BNDRY(10, die) * A.BNDRY(12, die);
  incrementSize(A);
  ++g_calls;
  double dt = SSTU.DTSTEP(1);
  SSTU.DTSTEP(2) = 0.0;
  if (g_fraction < 1.0 && STPLP.INCSTP == 0) {
    SSTU.DTSTEP(2) = dt * (1.0 - g_fraction);
    dt *= g_fraction;
    SSTU.DTSTEP(1) = dt;
  }
  STPLP.INCSTP += 1;
  STEP.DTMAX() -= dt;
  ADS2.TIMNOW += dt;
  ADS2.TLOCAL += dt;
  if (g_stopAfter > 0 && g_calls == g_stopAfter)
    std::ofstream(kJobStatusFile) << "status=Stopped\n";
}

class StepLoopRun : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.emplace();
    setListingSink(&listing);
    throwOnEnd();
    incrementOverride = &takeSpan;
    g_calls = 0;
    g_fraction = 1.0;
    g_stopAfter = 0;
    setup.stepsToRun = 3;
    setup.stepNo = -1;
    setup.keepInterval = 1;  // keep every stored step
  }
  void TearDown() override {
    incrementOverride = nullptr;
    setListingSink(nullptr);
    setEndHandler({});
    closeAllUnits();
    scratch_.reset();
  }
  // Runs the engine in process; returns the exit code.
  int run() {
    EXPECT_TRUE(test::writeDatabase("FOR003", setup));
    std::ofstream(kJobStatusFile) << "status=Starting\n";
    try {
      SIMTOP();
    } catch (const ProcessEnd& e) {
      return e.code;
    }
    ADD_FAILURE() << "the run did not end through the run stop";
    return -1;
  }
  // Loads every stored step back with the database operations.
  std::vector<Stored> stored() {
    std::vector<Stored> out;
    closeAllUnits();
    int status = 0;
    OPNFIL(4, 3, "FOR003", "OLD ", status);
    EXPECT_EQ(status, 0);
    int index = 0, stepNo = 0, hsize = 0, isize = 0, rsize = 0;
    DBOPER(3, 0, index, stepNo, hsize, View<double>(), isize, View<std::int32_t>(), rsize,
           View<double>(), status);
    EXPECT_EQ(status, 0);
    const int n = HEAD.NSTEP();
    std::vector<std::int32_t> table(static_cast<std::size_t>(n) * 10);
    int count = n;
    DBOPER(3, 1, index, stepNo, hsize, View<double>(), count,
           View<std::int32_t>(table.data(), 10, n * 10), rsize, View<double>(), status);
    EXPECT_EQ(status, 0);
    for (int i = 1; i <= n; ++i) {
      if (table[static_cast<std::size_t>(10 * (i - 1) + 3)] == 0) continue;  // superseded
      int s = table[static_cast<std::size_t>(10 * (i - 1) + 1)];
      int ni = 0, nr = 0, hs = 0, ver = 0;
      DBSIZE("FOR003", s, ni, nr, hs, ver, status);
      OPNFIL(4, 3, "FOR003", "OLD ", status);
      DBOPER(3, 0, index, stepNo, hsize, View<double>(), isize, View<std::int32_t>(), rsize,
             View<double>(), status);
      std::vector<std::int32_t> iw(static_cast<std::size_t>(ni) + 8);
      std::vector<double> rw(static_cast<std::size_t>(nr) + 8),
          hw(static_cast<std::size_t>(hs) + 30);
      int idx = i, sn = s, h = hs, a = 0, b = 0;  // 0: the stored lengths
      DBOPER(3, 3, idx, sn, h, View<double>(hw.data(), 1, static_cast<std::int64_t>(hw.size())), a,
             View<std::int32_t>(iw.data(), 1, static_cast<std::int64_t>(iw.size())), b,
             View<double>(rw.data(), 1, static_cast<std::int64_t>(rw.size())), status);
      EXPECT_EQ(status, 0) << "step " << s;
      const int q = iw[1];
      const int pos4 = iw[static_cast<std::size_t>(q + 4 - 2)];  // RPTRTB(4): RUNCTR
      out.push_back({s, rw[static_cast<std::size_t>(pos4 - 1)]});
    }
    closeAllUnits();
    return out;
  }
  bool says(const std::string& t) const { return listing.find(t) != std::string::npos; }

  test::ModelSetup setup;
  std::string listing;
  std::optional<test::ScratchDir> scratch_;
};

constexpr const char* kCompleted =
    " Simulation is completed and stopped at the user specified time step";

TEST_F(StepLoopRun, ThreeStepsFromStepMinusOneWriteEveryStepAndEndWithTheCompletionRecord) {
  std::ofstream("DTSUB.DAT") << "\n";
  std::ofstream("RIGID.DAT") << "\n";
  EXPECT_EQ(run(), 0);
  // Stroke-controlled: 0.05 per step at die speed 1.0.
  EXPECT_EQ(g_calls, 3);
  EXPECT_NEAR(ADS2.TIMNOW, 0.15, 1e-15);
  const std::vector<Stored> s = stored();
  ASSERT_GE(s.size(), 3u);
  const std::size_t b = s.size() - 3;
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(s[b + k].stepNo, k + 1);
    EXPECT_NEAR(s[b + k].time, 0.05 * (k + 1), 1e-15);
  }
  // Records in order: set-up lines, then the completion record at the end of the run.
  const auto rigid = listing.find(" RIGID.DAT was found in the working directory");
  const auto dtsub = listing.find("INFO: DTSUB IS SET TO 1");
  const auto done = listing.find("******Message*******\n" + std::string(kCompleted));
  ASSERT_NE(rigid, std::string::npos) << listing;
  ASSERT_NE(dtsub, std::string::npos);
  ASSERT_NE(done, std::string::npos) << listing;
  EXPECT_LT(rigid, dtsub);
  EXPECT_LT(dtsub, done);
  EXPECT_EQ(DBIS.NSTPLF(), 0);
  EXPECT_EQ(STOPC.ISTOP, 0);
}

TEST_F(StepLoopRun, NoStepsLeftGivesOnlyTheCompletionRecord) {
  setup.stepsToRun = 0;
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(g_calls, 0);
  EXPECT_TRUE(says(kCompleted)) << listing;
  EXPECT_EQ(stored().size(), 1u);
}

TEST_F(StepLoopRun, AHalvedIncrementIsWrittenTwiceUnderOneStepNumber) {
  setup.stepsToRun = 2;
  g_fraction = 0.5;
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(g_calls, 4);
  const std::vector<Stored> s = stored();
  // Step 1 written at 0.025 and 0.05, step 2 at 0.075 and 0.1; the database keeps the
  // last write of a step number (the earlier one is superseded).
  ASSERT_GE(s.size(), 2u);
  EXPECT_EQ(s[s.size() - 2].stepNo, 1);
  EXPECT_EQ(s[s.size() - 2].time, 0.05);
  EXPECT_EQ(s.back().stepNo, 2);
  EXPECT_EQ(s.back().time, 0.1);
  EXPECT_NEAR(ADS2.TIMNOW, 0.1, 1e-16);
}

// A "(10I7)" record of two integers, and a free-format integer record.
std::string i7(int a, int b) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%7d%7d\n", a, b);
  return buf;
}
std::string i7(int a) { return i7(0, a).substr(7); }
std::string freeInt(int a) {
  char buf[32];
  std::snprintf(buf, sizeof buf, " %11d\n", a);
  return buf;
}

constexpr const char* kNegativeStep = " Automatic Remeshing At Negative Step is NOT Allowed!";

// Time-step mode 3 without a time increment: the loop asks for a remesh of the deforming
// objects (state 3). A run that looked for an old stop report and found none keeps the
// request even from a negative start step; the report and the job status carry the
// simulation number of the start step.
TEST_F(StepLoopRun, TimeStepModeThreeWithoutIncrementAsksForARemesh) {
  setup.runcti[9] = 3;
  setup.runctr[3] = 0.0;
  setup.runctr[6] = 0.0;
  setup.runctr[27] = 0.0;
  setup.simNo = 4;
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(says("\n\n*** ERROR: Time increment per step should be defined in this case!"))
      << listing;
  EXPECT_FALSE(says(kNegativeStep)) << listing;
  EXPECT_EQ(STOPC.ISTOP, 3);
  EXPECT_EQ(STOPC.ISTCOD, 1010);
  EXPECT_EQ(g_calls, 0);
  EXPECT_EQ(test::slurp("REMESH.SCR"), i7(3, 1010) + i7(-1, 4) + freeInt(1) + i7(1));
  const std::string status = test::slurp(kJobStatusFile);
  EXPECT_NE(status.find("status=Remeshing"), std::string::npos) << status;
  EXPECT_NE(status.find("OprNo=4"), std::string::npos) << status;
}

// The same stop after an old report that asked to remesh the same object: the object was
// remeshed before this run and asks again before a step was finished, so the run stop
// refuses the remesh (state 6).
TEST_F(StepLoopRun, RepeatedRemeshFromANegativeStartStepIsRefused) {
  setup.runcti[9] = 3;
  setup.runctr[3] = 0.0;
  setup.runctr[6] = 0.0;
  setup.runctr[27] = 0.0;
  test::spit("REMESH.SCR", i7(3, 1010) + i7(-1, 1) + freeInt(1) + i7(1));
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(says(kNegativeStep)) << listing;
  EXPECT_EQ(STOPC.ISTOP, 6);
  EXPECT_EQ(test::slurp("REMESH.SCR"), i7(6, 1010) + i7(-1, 1) + freeInt(1) + i7(1));
}

TEST_F(StepLoopRun, StrokeControlledStepWithAStillPrimaryDieStops) {
  setup.top.speed = 0.0;
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(
      says("*** ERROR: The movement control is not set for the primary die\n"
           "Time increment per step should be defined in this case!"))
      << listing;
  EXPECT_EQ(STOPC.ISTOP, 6);
}

TEST_F(StepLoopRun, MonitorStopEndsTheRunAtTheNextStepStart) {
  g_stopAfter = 2;
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(g_calls, 2);
  EXPECT_TRUE(says(" ***  Simulation Aborted by User  ***\n")) << listing;
  EXPECT_FALSE(says(kCompleted));
  EXPECT_FALSE(fs::exists("REMESH.SCR"));
  const std::vector<Stored> s = stored();
  ASSERT_FALSE(s.empty());
  EXPECT_EQ(s.back().stepNo, 2);
  EXPECT_EQ(s.back().time, 0.1);
}

// A run killed when its second increment starts (after step 1 was stored): the stop report
// that the start-up reserved reads as an error stop without a code, never as the normal
// end, and step 1 stays stored.
TEST_F(StepLoopRun, AKilledRunLeavesAnErrorStopReportAndItsStoredSteps) {
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    incrementOverride = [](StepArrays& A) {
      if (g_calls == 1) ::raise(SIGKILL);
      takeSpan(A);
    };
    run();
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status));
  std::ifstream in("REMESH.SCR");
  int state = -1, code = -1;
  in >> state >> code;
  EXPECT_EQ(state, 5);
  EXPECT_EQ(code, 0);
  const std::vector<Stored> s = stored();
  ASSERT_FALSE(s.empty());
  EXPECT_EQ(s.back().stepNo, 1);
}

// A save that fails (its first record cannot be written: the step header) is an error
// stop: the listing names it, the stop report gives the error state with the save status
// as stop code and the last stored step, and the job status is not left at "Running".
// g_failAt: the increment whose save fails.
int g_failAt = 0;

class FailedSave : public StepLoopRun {
 protected:
  void runFailing(int failAt) {
    setup.stepsToRun = 3;
    STOPC = {};
    g_failAt = failAt;
    incrementOverride = [](StepArrays& A) {
      takeSpan(A);
      if (g_calls == g_failAt) setDatabaseWriteFault(1);
    };
    EXPECT_EQ(run(), 0);
    setDatabaseWriteFault(0);
  }
  void expectErrorStop(int failedStep) {
    EXPECT_EQ(STOPC.ISTOP, 5);
    EXPECT_EQ(STOPC.ISTCOD, 112);
    EXPECT_TRUE(says(" ***ERROR: Step " + std::to_string(failedStep) +
                     " could not be stored in FOR003: Step Header Output Error (status 112)\n"))
        << listing;
    EXPECT_FALSE(says(kCompleted));
    std::ifstream in("REMESH.SCR");
    std::string r1, r2, r3, rest;
    std::getline(in, r1);
    std::getline(in, r2);
    std::getline(in, r3);
    std::getline(in, rest);
    EXPECT_EQ(r1, "      5    112");
    // The last stored step and the simulation number.
    EXPECT_EQ(r2,
              "      " + std::to_string(failedStep - 1) + "      " + std::to_string(DBIS.SimNo()));
    EXPECT_EQ(r3, "           0");
    EXPECT_TRUE(rest.empty() && in.eof());
    std::ifstream st(kJobStatusFile);
    std::string status((std::istreambuf_iterator<char>(st)), {});
    EXPECT_NE(status.find("status=Failed"), std::string::npos) << status;
    const std::vector<Stored> s = stored();
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(s.back().stepNo, failedStep - 1);
    EXPECT_NEAR(s.back().time, 0.05 * (failedStep - 1), 1e-15);
  }
};

TEST_F(FailedSave, InAStepBeforeTheLastIsAnErrorStopThatKeepsEarlierSteps) {
  runFailing(2);
  expectErrorStop(2);
}

TEST_F(FailedSave, OfTheLastStepIsNoNormalEnd) {
  runFailing(3);
  EXPECT_EQ(DBIS.NSTPLF(), 0);  // the step was computed; only its save failed
  expectErrorStop(3);
}

}  // namespace
}  // namespace kal
