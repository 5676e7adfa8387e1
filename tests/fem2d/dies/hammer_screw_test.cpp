// Hammer and screw press on die records built by hand: speeds from the blow and flywheel
// energy against their closed forms, the counterblow momentum balance, the energy update
// and the energy limit of the time step (the deformation work of a blow equals efficiency
// times blow energy).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "fem2d/common/blocks.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/dies/blocks.h"
#include "fem2d/dies/die_record.h"
#include "fem2d/dies/press_controls.h"
#include "fem2d/dies/press_updates.h"
#include "fem2d/dies/time_step_criteria.h"
#include "tests/fem2d/driver/die_test_support.h"

namespace kal {
namespace {

using test::Arr;
using test::DieTest;

constexpr int kLd = 80;
constexpr double kPi = 3.1415926535898;

// Three die rows: row 3 a plain speed die that the press routines must leave alone.
// Efficiency table 1: (0, 0.5), (100, 0.9).
class Presses : public DieTest {
 protected:
  Arr<double> bndry{kLd, 3}, frc{3, 3}, dat{1, 4};
  Arr<std::int32_t> dir{1, 3};
  void SetUp() override {
    DieTest::SetUp();
    RSCE.NUMBDY() = 3;
    dat(1) = 0.0, dat(2) = 0.5, dat(3) = 100.0, dat(4) = 0.9;
    dir(1) = 1, dir(3) = 5;
    bndry(dw::movement, 3) = mt::speed;
    bndry(dw::velX, 3) = 7.0;
  }
  // Die k of movement type `type` moving along -y with energy E, mass (or inertia) m and
  // efficiency eta.
  void die(int k, int type, double E, double m, double eta = 1.0) {
    bndry(dw::movement, k) = type;
    bndry(dw::dirY, k) = -1.0;
    bndry(dw::speed, k) = E;
    bndry(dw::pressMass, k) = m;
    bndry(dw::efficiency, k) = eta;
  }
  double v(int k) { return -bndry(dw::velY, k); }
  std::int32_t hameff() {
    std::int32_t flag = -1;
    HAMEFF(bndry.view(), flag, dat.view(), dir.view());
    return flag;
  }
  std::int32_t screff() {
    std::int32_t flag = -1;
    SCREFF(bndry.view(), flag, dat.view(), dir.view());
    return flag;
  }
  // A step of length dt in which the dies moved and carried the load F along -y.
  void stepOf(double dt, int k, double F) {
    SSTU.DTSTEP(1) = dt;
    DIES.DTMOVE = dt;
    bndry(dw::loadY, k) = -F;
  }
};

TEST_F(Presses, SingleHammerSpeedIsSqrtOfTwiceTheEnergyOverTheMass) {
  struct Case {
    double E, m, stiffness, stretch, eta, want;
  } cases[] = {
      {100.0, 2.0, 0.0, 0.0, 1.0, 10.0},
      // stretch energy 0.5 x 0.2^2 x 1000 / 0.5 = 40 is not available to the blow
      {100.0, 2.0, 1000.0, 0.2, 0.5, std::sqrt(60.0)},
      {30.0, 2.0, 1000.0, 0.2, 0.5, 0.0},  // all energy in the stretch: the ram stands
      {0.0, 2.0, 0.0, 0.0, 1.0, 0.0},
  };
  for (const Case& c : cases) {
    die(1, mt::hammer, c.E, c.m, c.eta);
    bndry(dw::stretchStiffness, 1) = c.stiffness;
    bndry(dw::stretch, 1) = c.stretch;
    HAMENG(bndry.view());
    SCOPED_TRACE(c.E);
    EXPECT_NEAR(v(1), c.want, 1e-13 * (1.0 + c.want));
    EXPECT_EQ(bndry(dw::velX, 1), 0.0);
  }
  EXPECT_EQ(bndry(dw::velX, 3), 7.0);
  EXPECT_TRUE(listing_.empty());
}

TEST_F(Presses, CounterblowSharesTheEnergyUnderMomentumBalance) {
  struct Case {
    double EA, EB, mA, mB, vA;
  } cases[] = {
      {100.0, 0.0, 1.0, 4.0, std::sqrt(2.0 * 100.0 * 4.0 / 5.0)},  // 12.649...
      {0.0, 100.0, 1.0, 4.0, std::sqrt(2.0 * 100.0 * 4.0 / 5.0)},  // energy on B alike
      {50.0, 0.0, 3.0, 3.0, std::sqrt(2.0 * 50.0 / 6.0)},
      {6000.0, 4000.0, 1.0, 4.0, std::sqrt(2.0 * 1e4 * 4.0 / 5.0)},  // 2 x 4000 <= 1e4
  };
  for (const Case& c : cases) {
    die(1, mt::hammer, c.EA, c.mA);
    die(2, mt::hammer, c.EB, c.mB);
    bndry(dw::dirY, 2) = 1.0;  // the lower ram moves up
    HAMENG(bndry.view());
    const double vA = v(1), vB = bndry(dw::velY, 2);
    SCOPED_TRACE(c.mB);
    EXPECT_NEAR(vA, c.vA, 1e-12 * c.vA);
    EXPECT_NEAR(c.mA * vA, c.mB * vB, 1e-12 * c.mA * vA);  // momentum balance
    EXPECT_NEAR(0.5 * c.mA * vA * vA + 0.5 * c.mB * vB * vB, c.EA + c.EB,
                1e-12 * (c.EA + c.EB));  // kinetic energy of the two rams
  }
  EXPECT_TRUE(listing_.empty());
}

TEST_F(Presses, CounterblowWithEnergyOnBothDiesStopsTheRun) {
  die(1, mt::hammer, 6000.0, 1.0);
  die(2, mt::hammer, 6000.0, 4.0);
  EXPECT_THROW(HAMENG(bndry.view()), ProcessEnd);
  EXPECT_NE(listing_.find("\n HAMMER ENERGY HAS BEEN SPECIFIED TWICE.\n ONE FOR OBJECT    1\n"
                          " THE OTHER FOR OBJECT     2\n"),
            std::string::npos);
  EXPECT_EQ(STOPC.ISTOP, kErrorStopState);  // not the normal end of the run
}

// A press value the energy models divide by that is not above 0 (a ram mass or flywheel
// inertia of 0, an efficiency of 0 that no table replaces) stops the run through the error
// stop with a line naming the value and the die, instead of an infinite speed or an
// undefined energy.
TEST_F(Presses, ValuesThatTheEnergyIsDividedByMustBePositive) {
  struct Case {
    const char* name;
    int type;
    double m, eta;
    std::function<void()> call;
    const char* line;
  };
  const Case cases[] = {
      {"hammer of mass 0", mt::hammer, 0.0, 1.0, [this] { HAMENG(bndry.view()); },
       " THE RAM MASS OF DIE    1 MUST BE ABOVE ZERO"},
      {"hammer of efficiency 0", mt::hammer, 2.0, 0.0, [this] { hameff(); },
       " THE EFFICIENCY OF DIE    1 MUST BE ABOVE ZERO"},
      {"screw press of inertia 0", mt::screwPress, 0.0, 1.0, [this] { SCRVEL(bndry.view()); },
       " THE FLYWHEEL INERTIA OF DIE    1 MUST BE ABOVE ZERO"},
      {"screw press of efficiency 0 without power", mt::screwPress, 2.0, 0.0, [this] { screff(); },
       " THE EFFICIENCY OF DIE    1 MUST BE ABOVE ZERO"},
      {"screw-press limit at efficiency 0", mt::screwPress, 2.0, 0.0,
       [this] {
         double dt = 1.0;
         std::int32_t flag = 0;
         SCRDTS(bndry.view(), frc.view(), dt, flag, dat.view(), dir.view());
       },
       " THE EFFICIENCY OF DIE    1 MUST BE ABOVE ZERO"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    listing_.clear();
    STOPC = {};
    die(1, c.type, 100.0, c.m, c.eta);
    EXPECT_THROW(c.call(), ProcessEnd);
    EXPECT_NE(listing_.find(c.line), std::string::npos) << listing_;
    EXPECT_EQ(STOPC.ISTOP, kErrorStopState);
    EXPECT_EQ(STOPC.ISTCOD, kStopInvalidValue);
  }
}

TEST_F(Presses, ThirdHammerDieTakesNoPart) {
  die(1, mt::hammer, 100.0, 2.0);
  die(2, mt::hammer, 0.0, 2.0);
  die(3, mt::hammer, 5e5, 1.0);  // energy that would stop a counterblow of A and C
  HAMENG(bndry.view());
  EXPECT_NEAR(v(1), std::sqrt(2.0 * 100.0 / 4.0), 1e-13);
  EXPECT_EQ(bndry(dw::velY, 3), 0.0);
}

// Flywheel of inertia I with energy E turns at w = sqrt(2 E / I); the screw of lead h
// moves the ram by h per revolution: v = w h / 2 pi.
TEST_F(Presses, ScrewPressSpeedFollowsTheFlywheelEnergy) {
  struct Case {
    double E, I, lead, stiffness, stretch, eta;
  } cases[] = {
      {400.0, 2.0, 0.05, 0.0, 0.0, 1.0},
      {2.5e6, 1250.0, 0.2, 0.0, 0.0, 0.7},
      {400.0, 2.0, 0.05, 1000.0, 0.4, 0.8},  // stretch energy 100 held back
      {90.0, 2.0, 0.05, 1000.0, 0.4, 0.8},   // less than the stretch energy: speed 0
  };
  for (const Case& c : cases) {
    die(1, mt::screwPress, c.E, c.I, c.eta);
    die(2, mt::screwPress, 2.0 * c.E, c.I, c.eta);
    for (int k = 1; k <= 2; ++k) {
      bndry(dw::screwLead, k) = c.lead;
      bndry(dw::stretchStiffness, k) = c.stiffness;
      bndry(dw::stretch, k) = c.stretch;
    }
    SCRVEL(bndry.view());
    const double es = 0.5 * c.stretch * c.stretch * c.stiffness / c.eta;
    for (int k = 1; k <= 2; ++k) {
      const double E = k * c.E - es;
      const double w = E > 0.0 ? std::sqrt(2.0 * E / c.I) : 0.0;
      const double want = w * c.lead / (2.0 * kPi);
      SCOPED_TRACE(::testing::Message() << "E " << c.E << " die " << k);
      EXPECT_NEAR(v(k), want, 1e-13 * (1.0 + want));
      if (E > 0.0) {  // the flywheel holds the available energy at that speed
        const double omega = 2.0 * kPi * v(k) / c.lead;
        EXPECT_NEAR(0.5 * c.I * omega * omega, E, 1e-10 * E);
      }
    }
  }
  EXPECT_EQ(bndry(dw::velX, 3), 7.0);
}

TEST_F(Presses, EfficiencyTableAtTheDieLoadAlongItsDirection) {
  die(1, mt::hammer, 100.0, 1.0, 0.3);
  bndry(dw::effTableArg, 1) = 4;
  struct Case {
    double loadX, loadY, want;
  } cases[] = {{0.0, -50.0, 0.7},
               {80.0, 0.0, 0.5},  // no load along the direction: the first value
               {0.0, 0.0, 0.5},
               {0.0, 150.0, 1.1}};  // linear beyond the last pair
  for (const Case& c : cases) {
    bndry(dw::loadX, 1) = c.loadX;
    bndry(dw::loadY, 1) = c.loadY;
    double eff = 0.3;
    EFFTAB(bndry.view(), 1, 1, dat.view(), dir.view(), eff);
    EXPECT_NEAR(eff, c.want, 1e-14) << c.loadX << " " << c.loadY;
  }
  double eff = 0.3;
  bndry(dw::effTableArg, 1) = 3;  // another argument: no value
  EFFTAB(bndry.view(), 1, 1, dat.view(), dir.view(), eff);
  EXPECT_EQ(eff, 0.3);
  bndry(dw::effTableArg, 1) = 4;
  EFFTAB(bndry.view(), 1, 2, dat.view(), dir.view(), eff);  // no such table
  EXPECT_EQ(eff, 0.3);
  EXPECT_TRUE(listing_.empty());
  bndry(dw::loadX, 1) = 0.0, bndry(dw::loadY, 1) = 0.0;
  dat(2) = -0.5;  // below 1e-10 at load 0
  EFFTAB(bndry.view(), 1, 1, dat.view(), dir.view(), eff);
  EXPECT_EQ(eff, 1e-05);
  EXPECT_NE(listing_.find("Calculated Efficiency is"), std::string::npos);
  EXPECT_NE(listing_.find("Using:"), std::string::npos);
}

// A blow against a billet whose resistance grows with the ram travel: steps of 1e-3 cut
// by the energy limit until the ram stands. The deformation work of the blow equals the
// efficiency times the blow energy.
TEST_F(Presses, BlowWorkEqualsEfficiencyTimesEnergy) {
  for (const double eta : {1.0, 0.8, 0.35}) {
    die(1, mt::hammer, 2000.0, 5.0, eta);
    bndry(dw::loadY, 1) = 0.0;
    DIES = {};
    EXPECT_EQ(hameff(), 0);  // before the first step: no movement time, no energy used
    EXPECT_EQ(bndry(dw::speed, 1), 2000.0);
    double work = 0.0, travel = 0.0;
    int steps = 0, flags = 0;
    for (; steps < 10000; ++steps) {
      HAMENG(bndry.view());
      if (v(1) == 0.0) break;
      const double F = 2e4 + 5e6 * travel;
      frc(2, 1) = -F;
      double dt = 1e-3;
      std::int32_t cut = -1;
      HAMDTS(bndry.view(), frc.view(), dt, cut, dat.view(), dir.view());
      stepOf(dt, 1, F);
      work += F * v(1) * dt;
      travel += v(1) * dt;
      flags += hameff();
    }
    SCOPED_TRACE(eta);
    EXPECT_LT(steps, 10000);
    EXPECT_NEAR(work, eta * 2000.0, 1e-9 * 2000.0);
    EXPECT_GE(bndry(dw::speed, 1), 0.0);
    EXPECT_LT(bndry(dw::speed, 1), 1e-9);
    EXPECT_LE(flags, 1);
  }
}

// Without a stretched die the energy updates charge the full increment of the step.
TEST_F(Presses, MovementTimeIsTheIncrementOfTheStepWithoutStretch) {
  die(1, mt::hammer, 100.0, 1.0);
  bndry(dw::velY, 1) = -1.0, bndry(dw::loadY, 1) = -10.0;
  SSTU.DTSTEP(1) = 0.25;
  EXPECT_EQ(hameff(), 0);  // the call before the first step
  EXPECT_EQ(bndry(dw::speed, 1), 100.0);
  PSTRCH(bndry.view(), 0);
  PSTRCH(bndry.view(), 1);
  EXPECT_EQ(DIES.DTMOVE, 0.25);
  EXPECT_EQ(hameff(), 0);
  EXPECT_NEAR(bndry(dw::speed, 1), 100.0 - 2.5, 1e-13);
  EXPECT_TRUE(listing_.empty());
}

TEST_F(Presses, EnergyUpdateFlagsTheStepThatUsesTheEnergyUp) {
  struct Case {
    bool counterblow;
    double stiffness, stretch, work, word10, flag;
  } cases[] = {
      {false, 0.0, 0.0, 40.0, 60.0, 0},        // energy left
      {false, 0.0, 0.0, 100.0, 0.0, 0},        // exactly used: R = 0 is not below 0
      {true, 0.0, 0.0, 100.0, 0.0, 1},         // a counterblow hammer flags R <= 0
      {false, 0.0, 0.0, 130.0, 0.0, 1},        // overdrawn: the word is cleared
      {false, 1000.0, 0.1, 94.995, 5.005, 1},  // R = 0.005 with stiffness: kept positive
      {false, 1000.0, 0.1, 90.0, 10.0, 0},     // R = 5
  };
  for (const Case& c : cases) {
    die(1, mt::hammer, 100.0, 1.0);
    die(2, c.counterblow ? mt::hammer : mt::speed, 0.0, 1.0);
    bndry(dw::stretchStiffness, 1) = c.stiffness;
    bndry(dw::stretch, 1) = c.stretch;
    bndry(dw::velY, 1) = -1.0;
    stepOf(2.0, 1, c.work / 2.0);
    SCOPED_TRACE(c.work);
    EXPECT_EQ(hameff(), c.flag);
    EXPECT_NEAR(bndry(dw::speed, 1), c.word10, 1e-12);
  }
}

TEST_F(Presses, CounterblowUpdateChargesBothRamsToTheEnergyDie) {
  die(1, mt::hammer, 0.0, 1.0, 0.5);
  die(2, mt::hammer, 100.0, 4.0, 0.5);
  bndry(dw::velY, 1) = -2.0, bndry(dw::loadY, 1) = -3.0;  // power 6
  bndry(dw::velY, 2) = 1.0, bndry(dw::loadY, 2) = 4.0;    // power 4
  SSTU.DTSTEP(1) = 2.0;
  DIES.DTMOVE = 1.5;  // the smaller of the two times
  EXPECT_EQ(hameff(), 0);
  EXPECT_NEAR(bndry(dw::speed, 2), 100.0 - 10.0 * 1.5 / 0.5, 1e-12);
  EXPECT_EQ(bndry(dw::speed, 1), 0.0);
  EXPECT_EQ(DIES.HAMDIE, 2);
  // Both loaded now (an energy put on A by hand): B stays the energy die.
  bndry(dw::speed, 1) = 1.0;
  EXPECT_EQ(hameff(), 0);
  EXPECT_NEAR(bndry(dw::speed, 2), 70.0 - 30.0, 1e-12);
  EXPECT_EQ(bndry(dw::speed, 1), 1.0);
}

TEST_F(Presses, EfficiencyTableUpdatesTheEfficiencyOfTheStep) {
  die(1, mt::hammer, 100.0, 1.0, 0.3);
  bndry(dw::effTable, 1) = 1;
  bndry(dw::effTableArg, 1) = 4;
  bndry(dw::velY, 1) = -1.0;
  stepOf(1.0, 1, 50.0);  // efficiency 0.7 at load 50
  EXPECT_EQ(hameff(), 0);
  EXPECT_NEAR(bndry(dw::efficiency, 1), 0.7, 1e-14);
  EXPECT_NEAR(DIES.CUREFF, 0.7, 1e-14);
  EXPECT_NEAR(bndry(dw::speed, 1), 100.0 - 50.0 / 0.7, 1e-12);
  EXPECT_NE(listing_.find("Info: current hammer efficiency="), std::string::npos);
}

TEST_F(Presses, ScrewPressUpdateTakesTheWorkOfEveryPress) {
  die(1, mt::screwPress, 100.0, 1.0, 0.5);
  die(2, mt::screwPress, 100.0, 1.0, 0.5);
  bndry(dw::velY, 1) = -1.0, bndry(dw::loadY, 1) = -10.0;  // W = 10 x 2 / 0.5 = 40
  bndry(dw::velY, 2) = -1.0, bndry(dw::loadY, 2) = -60.0;  // W = 240: overdrawn
  SSTU.DTSTEP(1) = 2.0;
  DIES.DTMOVE = 2.0;
  EXPECT_EQ(screff(), 1);
  EXPECT_NEAR(bndry(dw::speed, 1), 60.0, 1e-12);
  EXPECT_EQ(bndry(dw::speed, 2), 0.0);
  bndry(dw::loadY, 2) = 0.0;
  EXPECT_EQ(screff(), 0);  // cleared at entry
  EXPECT_NEAR(bndry(dw::speed, 1), 20.0, 1e-12);
  bndry(dw::effTable, 1) = 1, bndry(dw::effTableArg, 1) = 4;
  bndry(dw::loadY, 1) = -50.0;  // efficiency 0.7
  DIES.DTMOVE = 0.0;            // no movement: no work
  EXPECT_EQ(screff(), 0);
  EXPECT_NEAR(bndry(dw::efficiency, 1), 0.7, 1e-14);
  EXPECT_NEAR(bndry(dw::speed, 1), 20.0, 1e-12);
  EXPECT_NE(listing_.find("Info: current screw efficiency="), std::string::npos);
}

TEST_F(Presses, EnergyLimitsOfTheTimeStep) {
  // Hammer: energy 100, efficiency 0.5, speed 2 along -y against a force of 10 per radian.
  die(1, mt::hammer, 100.0, 1.0, 0.5);
  bndry(dw::velY, 1) = -2.0;
  frc(2, 1) = -10.0;
  struct Case {
    int geo;
    double dt, want;
    int flag;
  } cases[] = {{2, 10.0, 2.5, 1}, {2, 1.0, 1.0, 0}, {1, 10.0, 2.5 / (2.0 * kPi), 1}};
  for (const Case& c : cases) {
    GETP.IGEOTP = c.geo;
    double dt = c.dt;
    std::int32_t flag = 7;
    HAMDTS(bndry.view(), frc.view(), dt, flag, dat.view(), dir.view());
    EXPECT_NEAR(dt, c.want, 1e-13);
    EXPECT_EQ(flag, c.flag);
  }
  GETP.IGEOTP = 2;
  // The table efficiency of the step (0.25 here) replaces word 17.
  bndry(dw::effTable, 1) = 1, bndry(dw::effTableArg, 1) = 4;
  DIES.CUREFF = 0.25;
  double dt = 10.0;
  std::int32_t flag = 0;
  HAMDTS(bndry.view(), frc.view(), dt, flag, dat.view(), dir.view());
  EXPECT_NEAR(dt, 100.0 / (20.0 / 0.25), 1e-13);

  // Screw press: absolute powers of both components; no force, no limit; the flag is kept.
  die(1, mt::screwPress, 100.0, 1.0, 0.5);
  bndry(dw::effTable, 1) = 0;
  bndry(dw::velX, 1) = 1.0;
  frc(1, 1) = -5.0;  // |1 x -5| + |-2 x -10| = 25, / 0.5 = 50: limit 2
  dt = 10.0, flag = 0;
  SCRDTS(bndry.view(), frc.view(), dt, flag, dat.view(), dir.view());
  EXPECT_NEAR(dt, 2.0, 1e-13);
  EXPECT_EQ(flag, 1);
  dt = 1.0, flag = 1;
  SCRDTS(bndry.view(), frc.view(), dt, flag, dat.view(), dir.view());
  EXPECT_EQ(dt, 1.0);
  EXPECT_EQ(flag, 1);  // not cleared
  frc(1, 1) = 0.0, frc(2, 1) = 0.0;
  dt = 1.0, flag = 0;
  SCRDTS(bndry.view(), frc.view(), dt, flag, dat.view(), dir.view());
  EXPECT_EQ(dt, 1.0);
  EXPECT_EQ(flag, 0);
}

}  // namespace
}  // namespace kal

namespace kal {
namespace {

// Press stretch of a screw press pushing along -y against the load F at speed 1, stiffness
// 1000, step 1: the stroke of the step is shortened by the change of the stretch F g / K.
TEST_F(Presses, PressStretchTakesTheChangeOfStretchOffTheStroke) {
  struct Case {
    int geometry;
    double load, oldStretch, stretch, moveTime;
  } cases[] = {
      {2, 500.0, 0.2, 0.5, 0.7},  // loading: tau 0.3
      {2, 500.0, 0.8, 0.5, 1.0},  // unloading: never longer than the step
      {1, 500.0, 0.2, 500.0 * 6.2831853071796 / 1000.0, 0.0},  // axisymmetric: too large
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.oldStretch);
    listing_.clear();
    GETP.IGEOTP = c.geometry;
    die(1, mt::screwPress, 100.0, 1.0);
    bndry(dw::stretchStiffness, 1) = 1000.0, bndry(dw::stretch, 1) = c.oldStretch;
    bndry(dw::velY, 1) = -1.0, bndry(dw::loadY, 1) = c.load;
    RUNLIM.NOMOVE() = 0;
    SSTU.DTSTEP(1) = 1.0;
    PSTRCH(bndry.view(), 0);
    EXPECT_NEAR(bndry(dw::stretch, 1), c.stretch, 1e-12);
    EXPECT_NEAR(SSTU.DTSTEP(1), c.moveTime, 1e-12);
    EXPECT_EQ(RUNLIM.NOMOVE(), c.moveTime == 0.0 ? 1 : 0);
    EXPECT_EQ(listing_.find("Warning: The press stretch is too large so there will be no die "
                            "movement.") != std::string::npos,
              c.moveTime == 0.0);
    PSTRCH(bndry.view(), 1);
    EXPECT_EQ(SSTU.DTSTEP(1), 1.0);
    EXPECT_NEAR(DIES.DTMOVE, c.moveTime, 1e-12);
    // The die moves over the full increment what it moved over the shortened one.
    EXPECT_NEAR(bndry(dw::velY, 1), -c.moveTime, 1e-12);
    EXPECT_EQ(bndry(dw::velX, 3), 7.0);
  }
}

TEST_F(Presses, PressStretchActsOnOneMovingDieOnly) {
  GETP.IGEOTP = 2;
  die(1, mt::hammer, 100.0, 1.0);
  die(2, mt::hammer, 0.0, 1.0);
  for (int k : {1, 2}) {
    bndry(dw::stretchStiffness, k) = 1000.0, bndry(dw::stretch, k) = 0.3;
    bndry(dw::loadY, k) = 500.0;
  }
  bndry(dw::velY, 2) = -1.0;
  SSTU.DTSTEP(1) = 1.0;
  PSTRCH(bndry.view(), 0);
  // Die 1 stands still: its stretch stays; die 2 is skipped with the warning.
  EXPECT_EQ(bndry(dw::stretch, 1), 0.3);
  EXPECT_EQ(bndry(dw::stretch, 2), 0.3);
  EXPECT_EQ(SSTU.DTSTEP(1), 1.0);
  EXPECT_NE(listing_.find("Warning: The stretch only works for one object.  The others will be "
                          "skipped."),
            std::string::npos);
  PSTRCH(bndry.view(), 1);
  EXPECT_EQ(DIES.DTMOVE, 1.0);
  EXPECT_EQ(bndry(dw::velY, 2), -1.0);
}

}  // namespace
}  // namespace kal
