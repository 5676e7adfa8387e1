// A bounds failure found during a run ends through the run stop on an error (stop report
// and job status say the run failed), never in an abort; a second failure inside that stop
// ends the process at once instead of recursing.
#include <gtest/gtest.h>

#include <string>

#include "fem2d/common/blocks.h"
#include "fem2d/common/database_blocks.h"
#include "fem2d/common/remesh_blocks.h"
#include "fem2d/common/view.h"
#include "fem2d/driver/simtop.h"
#include "lib2d/process.h"
#include "lib2d/runsvc.h"
#include "lib2d/units.h"
#include "tests/support/scratch.h"

namespace kal {
namespace {

using test::slurp;
using test::spit;

class BoundsStop : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.ok());
    setListingSink(&listing);
    throwOnEnd();
    STOPC = {};
    RMSC = {};
    RSCE = {};
    DBIS = {};
  }
  void TearDown() override {
    setErrorStop(nullptr);
    setListingSink(nullptr);
    setEndHandler({});
  }
  // Reads word 4 of a three-word view; returns the exit code of the process end.
  int outsideAView() {
    int words[3] = {1, 2, 3};
    View<int> v(words, 1, 3);
    try {
      (void)v(4);
    } catch (const ProcessEnd& e) {
      return e.code;
    }
    ADD_FAILURE() << "no stop";
    return -99;
  }
  test::ScratchDir dir;
  std::string listing;
};

TEST_F(BoundsStop, EndsThroughTheRunStopWithAFailureState) {
  spit("KALTRO_RUNNING_JOB_STATUS.TXT", "jobID=7\nstatus=Running\n");
  DBIS.NSTPLF() = 0;  // even after the last requested step the stop is no normal end
  DBIS.SimNo() = 2;
  setErrorStop(stopOnError);
  EXPECT_EQ(outsideAView(), 0);
  EXPECT_NE(listing.find(" INTERNAL ERROR: View index 4 outside 1..3\n"
                         " Program stopped by ERROR MOXT1013\n"
                         " Internal error: an array index is out of range.\n"),
            std::string::npos)
      << listing;
  EXPECT_EQ(slurp("REMESH.SCR"), "      5   1013\n      0      2\n           0\n");
  EXPECT_NE(slurp("KALTRO_RUNNING_JOB_STATUS.TXT").find("status=Failed"), std::string::npos);
}

// The handler itself fails (as a fault inside the run stop would): the second failure ends
// the process at once with exit code -1.
TEST_F(BoundsStop, AFailureInsideTheStopEndsAtOnce) {
  setErrorStop([](int) {
    int word = 0;
    (void)View<int>(&word, 1, 1)(2);
  });
  EXPECT_EQ(outsideAView(), -1);
  EXPECT_NE(listing.find("View index 2 outside 1..1"), std::string::npos) << listing;
  // The stop is usable again afterwards (a test process goes on).
  setErrorStop(nullptr);
  EXPECT_EQ(outsideAView(), 0);
}

// Without a run stop (a program that never installed it) the failure ends like the global
// stop, after its listing line.
TEST_F(BoundsStop, WithoutARunStopEndsLikeTheGlobalStop) {
  EXPECT_EQ(outsideAView(), 0);
  EXPECT_NE(listing.find(" INTERNAL ERROR: View index 4 outside 1..3\n"), std::string::npos);
  EXPECT_FALSE(test::exists("REMESH.SCR"));
}

}  // namespace
}  // namespace kal
