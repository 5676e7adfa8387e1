#include "fem2d/dies/dwell.h"

#include <gtest/gtest.h>

#include <string>

#include "fem2d/common/object_table.h"
#include "fem2d/dies/die_record.h"
#include "tests/fem2d/driver/die_test_support.h"

namespace kal {
namespace {

using test::Arr;
using test::DieTest;

constexpr int kLd = 60;

// Two die rows; object 1 owns row 1, the primary die. Row 1 is a speed-controlled die
// (movement type 8) pressing down (direction (0, -1)) with a load limit of 100 along y and
// a dwell time of 0.25. RUNCTR word 40 holds the accumulated dwell time.
class Dwell : public DieTest {
 protected:
  Arr<double> bndry{kLd, 2}, hdr{20, 1}, runctr{50, 1};
  Arr<std::int32_t> objtbl{20, 1};
  std::int32_t state = 0;

  void SetUp() override {
    DieTest::SetUp();
    RSCE.NUMBDY() = 2;
    RSCE.NUMOBJ() = 1;
    DBIS.IPRDIE() = 1;
    objWord(objtbl.view(), 1, kObjType) = 1, objWord(objtbl.view(), 1, kObjFirstBdy) = 1,
                              objWord(objtbl.view(), 1, kObjLastBdy) = 1;
    bndry(dw::movement, 1) = mt::speed8;
    bndry(dw::dirY, 1) = -1.0;
    bndry(dw::loadLimY, 1) = 100.0;
    bndry(dw::dwellTime, 1) = 0.25;
    bndry(dw::movement, 2) = mt::speed;
  }
  void stepHead() {
    if (state == 0)
      DWELL(bndry.view(), runctr.view(), hdr.view(), objtbl.view(), DBIS.IPRDIE(), state);
  }
  void stepEnd(double dt) {
    SRCCHK(bndry.view(), dt, runctr.view(), hdr.view(), objtbl.view(), state);
  }
  int count(const std::string& text) const {
    int n = 0;
    for (std::size_t at = listing_.find(text); at != std::string::npos;
         at = listing_.find(text, at + 1))
      ++n;
    return n;
  }
};

// Steps of 0.1: the load reaches the limit at the end of step 1; the dies dwell through
// steps 2, 3 and 4 (accumulated 0.1, 0.2, 0.3) and the dwell ends at the end of step 4,
// the first time the accumulated time (0.3) reaches the dwell time 0.25. While dwelling the
// load words stay pinned to the limit whatever the die load found by the solution.
TEST_F(Dwell, TimelineOfADwell) {
  const double dt = 0.1;
  bndry(dw::loadY, 1) = -40.0;
  stepHead();
  EXPECT_EQ(state, 0);
  bndry(dw::loadY, 1) = -100.0;  // the solution of step 1 reaches the limit
  stepEnd(dt);
  EXPECT_EQ(state, 1);
  EXPECT_EQ(runctr(40), 0.0);
  EXPECT_EQ(count("Info:  Dwelling starts"), 1);

  const int expectedState[3] = {1, 1, -1};
  for (int step = 2; step <= 4; ++step) {
    stepHead();
    bndry(dw::loadY, 1) = -130.0;  // the die load of the step's solution
    stepEnd(dt);
    EXPECT_EQ(state, expectedState[step - 2]) << "step " << step;
    EXPECT_DOUBLE_EQ(runctr(40), dt * (step - 1)) << "step " << step;
    if (state == 1) {
      EXPECT_EQ(bndry(dw::loadY, 1), -100.0) << "step " << step;
    }
  }
  // A finished dwell is not started again by its accumulated time: a run that goes on
  // after the end of the dwell presses without dwelling.
  for (int step = 5; step <= 6; ++step) {
    stepHead();
    bndry(dw::loadY, 1) = -130.0;
    stepEnd(dt);
    EXPECT_EQ(state, -1) << "step " << step;
    EXPECT_EQ(bndry(dw::loadY, 1), -130.0) << "step " << step;
  }
  EXPECT_DOUBLE_EQ(runctr(40), 0.3);
  EXPECT_EQ(count("Info :  Dwelling Calculation"), 2);
  EXPECT_EQ(count("Infor:  Dwelling End"), 1);
  EXPECT_LT(listing_.find("Info:  Dwelling starts"), listing_.find("Infor:  Dwelling End"));
}

TEST_F(Dwell, NoDwellTimeNeverStarts) {
  bndry(dw::dwellTime, 1) = 1e-11;
  bndry(dw::loadY, 1) = -500.0;
  for (int step = 1; step <= 3; ++step) {
    stepHead();
    stepEnd(0.1);
  }
  EXPECT_EQ(state, 0);
  EXPECT_EQ(runctr(40), 0.0);
  EXPECT_EQ(bndry(dw::loadY, 1), -500.0);
  EXPECT_EQ(listing_.find("Dwelling"), std::string::npos);
}

// The time grows once per controlled die of types 7 to 10 in each dwelling step, and not
// at all when the only controlled die is of type 6.
TEST_F(Dwell, DwellTimeGrowsOncePerControlledDie) {
  struct Case {
    int primary, second;
    double after;
  };
  const Case cases[] = {{mt::speed8, mt::loadSpeed, 0.2},
                        {mt::speed8, mt::speed, 0.1},
                        {mt::path, mt::speed, 0.0},
                        {mt::path, mt::strainRate, 0.1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.primary * 100 + c.second);
    state = 1;
    runctr(40) = 0.0;
    bndry(dw::movement, 1) = c.primary;
    bndry(dw::movement, 2) = c.second;
    bndry(dw::height, 2) = 5.0;
    stepEnd(0.1);
    EXPECT_DOUBLE_EQ(runctr(40), c.after);
    EXPECT_EQ(state, 1);
  }
}

TEST_F(Dwell, RestartDuringADwellResumesAtOnce) {
  runctr(40) = 0.15;
  bndry(dw::loadY, 1) = -20.0;
  stepHead();
  EXPECT_EQ(state, 1);
  EXPECT_EQ(bndry(dw::loadY, 1), -100.0);
  EXPECT_NE(listing_.find("Info :  Dwelling Calculation"), std::string::npos);
  EXPECT_EQ(listing_.find("Dwelling starts"), std::string::npos);
}

// Only the components the die moves in are pinned, with the sign of the direction.
TEST_F(Dwell, LoadIsPinnedAlongTheMovingComponents) {
  struct Case {
    double dirX, dirY, limX, limY, loadX, loadY;
  };
  const Case cases[] = {{0.0, -1.0, 0.0, 100.0, 7.0, -100.0},
                        {0.6, -0.8, -30.0, 40.0, 30.0, -40.0},
                        {-1.0, 0.0, 25.0, 0.0, -25.0, 9.0}};
  for (const Case& c : cases) {
    state = 0;
    bndry(dw::dirX, 1) = c.dirX, bndry(dw::dirY, 1) = c.dirY;
    bndry(dw::loadLimX, 1) = c.limX, bndry(dw::loadLimY, 1) = c.limY;
    bndry(dw::loadX, 1) = 7.0, bndry(dw::loadY, 1) = 9.0;
    runctr(40) = 0.5;  // dwelling already (restart), so the load is pinned at once
    stepHead();
    EXPECT_EQ(bndry(dw::loadX, 1), c.loadX);
    EXPECT_EQ(bndry(dw::loadY, 1), c.loadY);
  }
}

// Without die load words the object's load along the direction (step-header words 1, 2)
// decides the start.
TEST_F(Dwell, ObjectLoadDecidesWhenTheDieCarriesNone) {
  const std::pair<double, std::int32_t> cases[] = {{-99.0, 0}, {-100.0, 1}, {-150.0, 1}};
  for (const auto& [load, expected] : cases) {
    state = 0;
    bndry(dw::loadX, 1) = bndry(dw::loadY, 1) = 0.0;
    hdr(2, 1) = load;
    stepHead();
    EXPECT_EQ(state, expected) << load;
  }
}

TEST_F(Dwell, OnlyAControlledPrimaryDieDwells) {
  bndry(dw::loadY, 1) = -500.0;
  for (const int type : {mt::speed, mt::mechPress, 11}) {
    bndry(dw::movement, 1) = type;
    stepHead();
    EXPECT_EQ(state, 0) << type;
  }
  bndry(dw::movement, 1) = mt::speed8;
  DBIS.IPRDIE() = 0;  // no primary die
  stepHead();
  EXPECT_EQ(state, 0);
}

// A strain-rate-controlled die without billet height is stopped with a warning and the
// run goes on; the check of the controlled dies itself never stops the run.
TEST_F(Dwell, StrainRateDieWithoutHeightStops) {
  bndry(dw::movement, 2) = mt::strainRate;
  bndry(dw::velX, 2) = 1.0, bndry(dw::velY, 2) = -2.0;
  bndry(dw::height, 2) = 0.0;
  bndry(dw::loadY, 1) = -10.0;
  stepEnd(0.1);
  EXPECT_EQ(bndry(dw::velX, 2), 0.0);
  EXPECT_EQ(bndry(dw::velY, 2), 0.0);
  EXPECT_NE(listing_.find("Warning: the strain rate control did not work for #    2 due to "
                          "lack of\n         current billet height."),
            std::string::npos)
      << listing_;
  EXPECT_EQ(listing_.find("not available"), std::string::npos);
  bndry(dw::height, 2) = 4.0;
  bndry(dw::velY, 2) = -2.0;
  stepEnd(0.1);
  EXPECT_EQ(bndry(dw::velY, 2), -2.0);
}

}  // namespace
}  // namespace kal
