/*
 * Checks the run's CPU timers and their printed report. TIMER(-k) stores a start reading for timer
 * k, TIMER(k) stores a stop reading and adds the difference to the total, and TIMER(0) clears the
 * readings. Totals, readings and counts live in the global CLOK, where count slot c belongs to
 * timer c + 4. CPUREP prints them, choosing its sections by the run type in SMTP.
 */
#include "fem2d/common/timers.h"

#include <gtest/gtest.h>

#include <string>

#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "lib2d/units.h"

namespace kal {
namespace {

class TimerTest : public ::testing::Test {
 protected:
  // Both blocks are global, so totals, counts and the run type would otherwise carry over from the
  // test before.
  void SetUp() override {
    CLOK = {};
    SMTP = {};
  }
};

TEST_F(TimerTest, StopWithoutStartAddsTheClockReading) {
  const double before = timerClock();
  TIMER(7);
  const double after = timerClock();
  // The start reading is still 0, so the total is the clock reading itself and lies between the
  // two taken around the call.
  EXPECT_GE(CLOK.total(7), before);
  EXPECT_LE(CLOK.total(7), after);
  EXPECT_EQ(CLOK.stop(7), CLOK.total(7));
  EXPECT_EQ(CLOK.count(3), 1);
}

TEST_F(TimerTest, OnlyTimersFiveAndAboveCount) {
  for (int k = 1; k <= 20; ++k) {
    TIMER(-k);
    TIMER(k);
  }
  for (int k = 1; k <= 20; ++k) {
    EXPECT_GE(CLOK.total(k), 0.0);
    EXPECT_LT(CLOK.total(k), 1.0);
  }
  for (int c = 1; c <= 16; ++c) EXPECT_EQ(CLOK.count(c), 1) << "timer " << c + 4;
  // Timers 1 to 4 have no count slot (4 - 4 = 0 lies before the first), so these stops must leave
  // all 16 counts alone.
  TIMER(4);
  TIMER(1);
  for (int c = 1; c <= 16; ++c) EXPECT_EQ(CLOK.count(c), 1);
}

TEST_F(TimerTest, ResetClearsOnlyTheReadings) {
  TIMER(-5);
  TIMER(5);
  // A planted total gives an exact value to look for after the reset.
  CLOK.total(5) = 3.5;
  TIMER(0);
  for (int k = 1; k <= 20; ++k) {
    EXPECT_EQ(CLOK.start(k), 0.0);
    EXPECT_EQ(CLOK.stop(k), 0.0);
  }
  EXPECT_EQ(CLOK.total(5), 3.5);
  EXPECT_EQ(CLOK.count(1), 1);
}

TEST_F(TimerTest, ReadingsAreSinglePrecisionMilliseconds) {
  const double t = timerClock();
  EXPECT_EQ(t, static_cast<double>(static_cast<float>(t)));
  EXPECT_GT(t, 0.0);
}

TEST_F(TimerTest, CodesOutsideTheTableDoNothing) {
  const ClokBlock before = CLOK;
  TIMER(21);
  TIMER(-21);
  TIMER(1000);
  for (int k = 1; k <= 20; ++k) EXPECT_EQ(CLOK.total(k), before.total(k));
}

TEST_F(TimerTest, CpuReportOfADeformationAndHeatTransferRun) {
  // Each total names its timer and each count its slot: 19.5 with 150 is timer 19, slot 15. The
  // report shows 1.5 and 4.5 without counts, and 2.5 and 3.5 do not appear.
  for (int k = 1; k <= 19; ++k) CLOK.total(k) = k + 0.5;
  for (int c = 1; c <= 15; ++c) CLOK.count(c) = 10 * c;
  SMTP.IRUNTP = 3;
  std::string out;
  setListingSink(&out);
  CPUREP();
  setListingSink(nullptr);
  const std::string expected =
      "\n\n TOTAL CPU     =           1.5000\n\n"
      " CPU FOR RESULT I/O                  ,         4.5000\n"
      " CPU FOR DEFORMATION \n\n"
      " CPU FOR PLASTIC MATRIX GENERATION   ,         5.5000     10\n"
      " CPU FOR ELASTIC MATRIX GENERATION   ,         6.5000     20\n"
      " CPU FOR CONTACT STIFFNESS MATRIX    ,         7.5000     30\n"
      " CPU FOR GEN. OF INTERFACE ELEMENTS  ,         8.5000     40\n"
      " CPU FOR DEF. SOLVER                 ,         9.5000     50\n"
      " CPU FOR I/O OF LINEAR MATRIX        ,        10.5000     60\n"
      " CPU FOR STRESS EVALUATION           ,        11.5000     70\n"
      " CPU FOR TIME STEP CALCULATION       ,        12.5000     80\n"
      "\n CPU FOR HEAT TRANSFER \n\n"
      " CPU FOR NONLINEAR H. T. MATRIX      ,        13.5000     90\n"
      " CPU FOR LINEAR H. T. MATRIX         ,        14.5000    100\n"
      " CPU FOR INTERFACE H. T. MTRIX       ,        15.5000    110\n"
      " CPU FOR GEN INT. ELEMENT            ,        16.5000    120\n"
      " CPU FOR HEAT TRANSFER SOLVER        ,        17.5000    130\n"
      " CPU FOR I/O FOR L. H. T.            ,        18.5000    140\n"
      " CPU FOR ELEMENT HEAT FLUX           ,        19.5000    150\n";
  EXPECT_EQ(out, expected);
}

TEST_F(TimerTest, CpuReportSectionsFollowTheRunType) {
  struct Case {
    std::int32_t runType;
    bool deformation, heat;
  };
  for (const Case& c : {Case{0, false, false}, Case{1, true, false}, Case{2, false, true}}) {
    SMTP.IRUNTP = c.runType;
    std::string out;
    setListingSink(&out);
    CPUREP();
    // The sink points at the local string, so it is detached before that string goes out of scope.
    setListingSink(nullptr);
    EXPECT_EQ(out.find("TOTAL CPU"), 3u);
    EXPECT_EQ(out.find("CPU FOR DEFORMATION") != std::string::npos, c.deformation);
    // The result I/O line goes with the deformation section, so a run of type 2 does not print it.
    EXPECT_EQ(out.find("CPU FOR RESULT I/O") != std::string::npos, c.deformation);
    EXPECT_EQ(out.find("CPU FOR HEAT TRANSFER ") != std::string::npos, c.heat);
  }
}

}  // namespace
}  // namespace kal
