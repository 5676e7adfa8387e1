// The increment's velocity solution with its retries and cuts, and its acceptance, driven
// by a scripted iteration double.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/die_blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/driver/increment.h"
#include "fem2d/driver/increment_steps.h"
#include "fem2d/driver/step_setup.h"
#include "fem2d/driver/switch_files.h"
#include "lib2d/process.h"
#include "lib2d/units.h"
#include "tests/support/scratch.h"

namespace kal {
namespace {

// Scripted iteration: converges on the attempt numbered `convergeAt` (0: never; -1: always).
int attempts = 0;
int convergeAt = 0;
std::vector<double> triedSizes;
bool lastDirect = false;
bool scramble = true;  // false where an attempt repeats without a cut
void scriptedIteration(StepArrays&, std::int32_t& result, bool direct) {
  ++attempts;
  lastDirect = direct;
  triedSizes.push_back(SSTU.DTSTEP(1));
  // The velocities must be those of the step start at every attempt.
  if (scramble) {
    EXPECT_DOUBLE_EQ(ritem(item::URZ)(1), 7.0);
    ritem(item::URZ)(1) = -99.0;  // a failed attempt leaves garbage behind
  }
  result = (convergeAt < 0 || (convergeAt != 0 && attempts == convergeAt)) ? 1 : 2;
}

int preparations = 0, updates = 0;
void countPreparation(StepArrays&) { ++preparations; }
void countUpdate(StepArrays&) { ++updates; }
int judgeCalls = 0, separationCalls = 0;
std::vector<std::int32_t> judgeCodes, separationFlags;
void scriptedJudge(StepArrays&, std::int32_t& code) {
  code = judgeCalls < int(judgeCodes.size()) ? judgeCodes[judgeCalls] : 0;
  ++judgeCalls;
  STEP.DTMAX() -= SSTU.DTSTEP(1);
}
void scriptedSeparation(StepArrays&, std::int32_t& change) {
  change = separationCalls < int(separationFlags.size()) ? separationFlags[separationCalls] : 0;
  ++separationCalls;
}

class Increment : public ::testing::Test {
 protected:
  void SetUp() override {
    listing_.clear();
    setListingSink(&listing_);
    throwOnEnd();
    STOPC = {};
    STPLP = {};
    SSTU = {};
    STEP = {};
    SOLD = {};
    SMTP = {};
    DITR = {};
    HYPR = {};
    INCW = {};
    SWCH = {};
    LPSW = {};
    RSCE = {};
    RSCE.NUMNP() = 2;
    RSCE.NUMOBJ() = 1;
    ADS1 = {};
    ADS2 = {};
    // Real item 14 (URZ) and integer item 4 (one meshed plastic object).
    rwork_.assign(16, 0.0);
    iwork_.assign(40, 0);
    WORK = {};
    WORK.RWORK = rwork_.data();
    WORK.nRWORK = std::int64_t(rwork_.size());
    WORK.IWORK = iwork_.data();
    WORK.nIWORK = std::int64_t(iwork_.size());
    itemStart(item::URZ) = 1;
    rowLength(item::URZ) = 2;
    itemStart(item::OBJTBL) = 1;
    rowLength(item::OBJTBL) = 20;
    iwork_[0] = 1;
    iwork_[1] = 1;
    rwork_[0] = 7.0;
    urzold_.assign(6, 0.0);
    urzold_[0] = 7.0;
    STEPAR = {};
    STEPAR.URZOLD = View<double>(urzold_.data(), 1, 6);
    attempts = 0;
    scramble = true;
    convergeAt = 0;
    triedSizes.clear();
    preparations = updates = judgeCalls = separationCalls = 0;
    judgeCodes.clear();
    separationFlags.clear();
    iterationOverride = scriptedIteration;
    preparationOverride = countPreparation;
    timeStepJudgeOverride = scriptedJudge;
    separationOverride = scriptedSeparation;
    stateUpdateOverride = countUpdate;
  }
  void TearDown() override {
    iterationOverride = nullptr;
    preparationOverride = nullptr;
    timeStepJudgeOverride = nullptr;
    separationOverride = nullptr;
    stateUpdateOverride = nullptr;
    setListingSink(nullptr);
    setEndHandler({});
    WORK = {};
  }
  // Plans an increment and runs it; returns true when the run stopped.
  bool run(double planned, double dtref, double dtmax) {
    SSTU.DTSTEP(1) = planned;
    SSTU.DTSTEP(5) = planned;
    STEP.DTREF = dtref;
    STEP.DTMAX() = dtmax;
    rwork_[0] = 7.0;
    try {
      solveIncrement(STEPAR);
    } catch (const ProcessEnd&) {
      return true;
    }
    return false;
  }
  static int count(const std::string& s, const std::string& what) {
    int n = 0;
    for (auto p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
    return n;
  }
  test::ScratchDir dir_;
  std::string listing_;
  std::vector<double> rwork_, urzold_;
  std::vector<std::int32_t> iwork_;
};

TEST_F(Increment, CutSequencesOfTheNewtonPath) {
  struct Case {
    double planned, dtref, dtmax;
    int converge;
    std::vector<double> sizes;  // DTSTEP(1) of every attempt
    bool stops;
    int cuts;       // records 1013
    int floorStop;  // record 1002
  };
  const Case cases[] = {
      // 0.05 with DTREF 1: one cut to 0.0125, the next lies below the floor.
      {0.05, 1.0, 1.0, 0, {0.05, 0.0125}, true, 1, 1},
      // Planned at DTREF, four failures: 0.25, 0.0625, 0.015625, then the floor.
      {1.0, 1.0, 1.0, 0, {1.0, 0.25, 0.0625, 0.015625}, true, 3, 1},
      // DTMAX below the planned increment: the cut starts from DTMAX.
      {1.0, 1.0, 0.4, 2, {1.0, 0.1}, false, 1, 0},
      // Converges after two cuts.
      {1.0, 1.0, 1.0, 3, {1.0, 0.25, 0.0625}, false, 2, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    convergeAt = c.converge;
    const bool stopped = run(c.planned, c.dtref, c.dtmax);
    EXPECT_EQ(stopped, c.stops) << c.planned;
    ASSERT_EQ(triedSizes.size(), c.sizes.size()) << c.planned;
    for (std::size_t k = 0; k < c.sizes.size(); ++k) EXPECT_DOUBLE_EQ(triedSizes[k], c.sizes[k]);
    EXPECT_EQ(count(listing_, " TIME STEP SIZE IS REDUCED TO "), c.cuts);
    EXPECT_EQ(count(listing_, "STEP SIZE REDUCED LESS THAN 1% of USER DEFINED TIME STEP"),
              c.floorStop);
    EXPECT_FALSE(lastDirect);
    if (c.stops) {
      EXPECT_EQ(STOPC.ISTCOD, 1010);
      EXPECT_EQ(updates, 0);
    } else {
      EXPECT_EQ(updates, 1);
      EXPECT_EQ(SOLD.ISTRTO, 0);
      EXPECT_EQ(STPLP.ITRLST, 100 * c.cuts);
    }
    TearDown();
  }
}

TEST_F(Increment, FourthFailureStopsWithRecord1001AboveTheFloorRange) {
  // Planned 3 x DTREF: 0.75, 0.1875, 0.046875 stay above the floor; the fourth failure
  // cuts to 0.01171875 (still above) and ends the run with record 1001 and code 1010.
  EXPECT_TRUE(run(3.0, 1.0, 3.0));
  EXPECT_EQ(attempts, 4);
  EXPECT_EQ(count(listing_, " TIME STEP SIZE IS REDUCED TO "), 4);
  EXPECT_NE(
      listing_.find("\n\n******WARNING******\nSOLUTION DOES NOT CONVERGE WITHIN THE LIMITS\n"),
      std::string::npos)
      << listing_;
  EXPECT_EQ(STOPC.ISTCOD, 1010);
}

TEST_F(Increment, FloorStopWritesRecord1002WithoutLeadingBlanks) {
  EXPECT_TRUE(run(0.05, 1.0, 1.0));
  EXPECT_NE(listing_.find("\n\n******WARNING******\n"
                          "STEP SIZE REDUCED LESS THAN 1% of USER DEFINED TIME STEP\n"),
            std::string::npos)
      << listing_;
}

TEST_F(Increment, RecordFormatsOfACut) {
  convergeAt = 2;
  EXPECT_FALSE(run(0.05, 1.0, 1.0));
  EXPECT_NE(listing_.find("\n\n TIME STEP SIZE IS REDUCED TO    0.125000E-01\n"), std::string::npos)
      << listing_;
}

TEST_F(Increment, HyperelasticModelGetsOneDampingRetryBelowTheFloor) {
  HYPR.IHYPER = 1;
  EXPECT_TRUE(run(0.05, 1.0, 1.0));
  // 0.05 fails, 0.0125 fails, 0.003125 (below the floor) switches damping on and is tried,
  // then 0.00078125 falls below the floor again and stops.
  ASSERT_EQ(triedSizes.size(), 3u);
  EXPECT_DOUBLE_EQ(triedSizes[2], 0.003125);
  EXPECT_EQ(STPLP.IDAMP, 1);
  EXPECT_EQ(STOPC.ISTCOD, 1010);
}

TEST_F(Increment, DirectIterationFirstFailureRetriedAtTheSameSize) {
  SMTP.IRUNTP = 1;
  DITR.IFULDI = 1;
  scramble = false;
  convergeAt = 2;
  EXPECT_FALSE(run(0.5, 1.0, 1.0));
  ASSERT_EQ(triedSizes.size(), 2u);
  EXPECT_DOUBLE_EQ(triedSizes[1], 0.5);
  EXPECT_EQ(count(listing_, "REDUCED"), 0);
}

TEST_F(Increment, DirectPathTriesTwiceAndNeverCuts) {
  SOLD.ITRMTH = 2;
  scramble = false;
  STOPC.ISTCOD = 77;
  EXPECT_TRUE(run(0.5, 1.0, 1.0));
  EXPECT_TRUE(lastDirect);
  ASSERT_EQ(triedSizes.size(), 2u);
  EXPECT_DOUBLE_EQ(triedSizes[1], 0.5);
  EXPECT_EQ(STOPC.ISTCOD, 77);  // stop code unchanged on the direct path
  EXPECT_EQ(count(listing_, "SOLUTION DOES NOT CONVERGE WITHIN THE LIMITS"), 1);
  EXPECT_EQ(count(listing_, "REDUCED"), 0);
}

TEST_F(Increment, RejectedPassRestartsWithoutUpdate) {
  convergeAt = -1;
  scramble = false;
  judgeCodes = {-1, 0};
  // The judge shortens nothing here but rejects the first pass.
  EXPECT_FALSE(run(0.5, 1.0, 1.0));
  EXPECT_EQ(preparations, 2);  // back to the restart point once
  EXPECT_EQ(judgeCalls, 2);
  EXPECT_EQ(updates, 1);  // only the accepted pass is updated (and then written by the loop)
  EXPECT_EQ(SOLD.ISTRTO, 0);
}

TEST_F(Increment, NodeSeparationRestartRunsOverTheFullSpan) {
  convergeAt = -1;
  scramble = false;
  separationFlags = {1, 0};
  timeStepJudgeOverride = [](StepArrays&, std::int32_t& code) {
    code = 0;
    if (judgeCalls++ == 0) {  // the first pass is shortened from 0.5 to 0.2
      SSTU.DTSTEP(2) = 0.3;
      SSTU.DTSTEP(1) = 0.2;
    }
    STEP.DTMAX() -= SSTU.DTSTEP(1);
  };
  EXPECT_FALSE(run(0.5, 1.0, 1.0));
  EXPECT_EQ(preparations, 2);
  ASSERT_EQ(triedSizes.size(), 2u);
  EXPECT_DOUBLE_EQ(triedSizes[1], 0.5);  // recomputed over DTSTEP(1) + DTSTEP(2)
  EXPECT_DOUBLE_EQ(STEP.DTMAX(), 0.5);   // 1 - 0.2 + 0.2 (restored) - 0.5 (second pass)
  EXPECT_DOUBLE_EQ(SSTU.DTSTEP(2), 0.0);
  EXPECT_EQ(updates, 1);
}

}  // namespace
}  // namespace kal
