#include "fem2d/driver/die_movement.h"

#include <gtest/gtest.h>

#include <cmath>

#include "fem2d/common/database_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_table.h"
#include "fem2d/dies/die_record.h"
#include "fem2d/driver/step_utils.h"
#include "tests/fem2d/driver/die_test_support.h"

namespace kal {
namespace {

using test::Arr;
using test::DieTest;

constexpr int kLd = 60;  // words per die-control record

// Table store with a directory: speed table 1 (time 0..2 -> speed 0..4), an empty table 2,
// rotation table 3 (0 -> 0, 10 -> 5), path table 4 (triples (0, 0, 0), (1, 1, 0), (2, 1, 1)).
struct Tables {
  Arr<double> dat{1, 40};
  Arr<std::int32_t> dir{1, 12};
  Tables() {
    const double t1[] = {0, 0, 2, 4};
    const double t3[] = {0, 0, 10, 5};
    const double t4[] = {0, 0, 0, 1, 1, 0, 2, 1, 1};
    int p = 1;
    dir(1) = p;
    for (double v : t1) dat(p++) = v;
    dir(3) = p;  // table 2: no pairs
    dir(5) = p;
    for (double v : t3) dat(p++) = v;
    dir(7) = p;
    for (double v : t4) dat(p++) = v;
    dir(9) = p;
  }
};

class DieSet : public DieTest {
 protected:
  Tables tab;
  Arr<double> bndry{kLd, 3};
  Arr<double> hdr{20, 1};
  void run(int numbdy = 1, int primary = 0) {
    RSCE.NUMBDY() = numbdy;
    DIESET(tab.dat.view(), bndry.view(), tab.dir.view(), numbdy, primary, hdr.view());
  }
  void speedDie(int k, int def, double speed, double cx, double cy) {
    bndry(dw::kind, k) = 1;
    bndry(dw::movement, k) = 1;
    bndry(dw::source, k) = def;
    bndry(dw::speed, k) = speed;
    bndry(dw::dirX, k) = cx;
    bndry(dw::dirY, k) = cy;
  }
};

TEST_F(DieSet, ConstantSpeedAlongDirection) {
  speedDie(1, 0, 2.0, 0.0, -1.0);
  run();
  EXPECT_EQ(bndry(dw::velX, 1), 0.0);
  EXPECT_EQ(bndry(dw::velY, 1), -2.0);
  EXPECT_EQ(DIEW.IDVCHG, 0);
}

TEST_F(DieSet, NoSpeedIncreaseKeepsPresentMagnitude) {
  speedDie(1, 0, 2.0, 0.0, -1.0);
  bndry(dw::speedTable, 1) = 1;
  bndry(dw::velY, 1) = -1.0;
  run();
  EXPECT_EQ(bndry(dw::velX, 1), 0.0);
  EXPECT_DOUBLE_EQ(bndry(dw::velY, 1), -1.0);
}

TEST_F(DieSet, FollowingDieIsLeftToFollow) {
  speedDie(1, 2, 5.0, 1.0, 0.0);
  bndry(dw::velX, 1) = 0.25;
  bndry(dw::rotTableSw, 1) = 1;
  bndry(dw::rotTable, 1) = 3;
  bndry(dw::rotKind, 1) = 1;
  ADS2.TIMNOW = 4.0;
  run();
  EXPECT_EQ(bndry(dw::velX, 1), 0.25);
  EXPECT_EQ(bndry(dw::omega, 1), 0.0);  // rotation skipped as well
}

TEST_F(DieSet, TableSpeedAtTimeOrStrokeArgument) {
  // Die 1: table over time (local clock in use); die 2: table over the primary die's stroke.
  speedDie(1, 1, 0.0, 1.0, 0.0);
  bndry(dw::tableArg, 1) = 2;
  bndry(dw::table, 1) = 1;
  speedDie(2, 1, 0.0, 0.0, 1.0);
  bndry(dw::tableArg, 2) = 1;
  bndry(dw::table, 2) = 1;
  bndry(dw::dispX, 2) = 0.3;
  bndry(dw::dispY, 2) = 0.4;  // stroke 0.5
  ADS2.TIMNOW = 99.0;
  ADS2.TLOCAL = 0.75;
  ADS2.ILOCTM = 1;
  run(2, 2);
  EXPECT_DOUBLE_EQ(bndry(dw::velX, 1), 1.5);
  EXPECT_DOUBLE_EQ(bndry(dw::velY, 2), 1.0);
  EXPECT_EQ(DIEW.IDVCHG, 1);
}

TEST_F(DieSet, EmptyTableLeavesRecordUnchangedRotationIncluded) {
  speedDie(1, 1, 0.0, 1.0, 0.0);
  bndry(dw::tableArg, 1) = 2;
  bndry(dw::table, 1) = 2;  // no pairs
  bndry(dw::velX, 1) = 7.0;
  bndry(dw::rotTableSw, 1) = 1;
  bndry(dw::rotTable, 1) = 3;
  bndry(dw::rotKind, 1) = 1;
  ADS2.TIMNOW = 4.0;
  run();
  EXPECT_EQ(bndry(dw::velX, 1), 7.0);
  EXPECT_EQ(bndry(dw::omega, 1), 0.0);
}

TEST_F(DieSet, TableNumberOutsideDirectoryHasNoPairs) {
  speedDie(1, 1, 0.0, 1.0, 0.0);
  bndry(dw::tableArg, 1) = 2;
  bndry(dw::table, 1) = 500;
  bndry(dw::velX, 1) = 7.0;
  run();
  EXPECT_EQ(bndry(dw::velX, 1), 7.0);
}

TEST_F(DieSet, RotationTableToWord32Or33) {
  // Word 31 = 1: the value is the angular velocity; otherwise it goes to word 33.
  for (int rotKind : {1, 0}) {
    bndry = Arr<double>(kLd, 3);
    speedDie(1, 0, 1.0, 1.0, 0.0);
    bndry(dw::rotTableSw, 1) = 2;
    bndry(dw::rotTable, 1) = 3;
    bndry(dw::rotTableArg, 1) = 4.0;
    bndry(dw::rotKind, 1) = rotKind;
    run();
    EXPECT_DOUBLE_EQ(bndry(rotKind == 1 ? dw::omega : dw::rotValue, 1), 2.0);
    EXPECT_EQ(bndry(rotKind == 1 ? dw::rotValue : dw::omega, 1), 0.0);
  }
  // The 2.5D rolling mode ignores rotations.
  bndry = Arr<double>(kLd, 3);
  speedDie(1, 0, 1.0, 1.0, 0.0);
  bndry(dw::rotTableSw, 1) = 2;
  bndry(dw::rotTable, 1) = 3;
  bndry(dw::rotTableArg, 1) = 4.0;
  bndry(dw::rotKind, 1) = 1;
  GETP.IROL25() = 1;
  run();
  EXPECT_EQ(bndry(dw::omega, 1), 0.0);
}

TEST_F(DieSet, LoadControlledRecordGetsLoad) {
  bndry(dw::movement, 1) = 0;
  bndry(dw::source, 1) = 0;
  bndry(dw::speed, 1) = 3.0;
  bndry(dw::dirX, 1) = 0.6;
  bndry(dw::dirY, 1) = -0.8;
  run();
  EXPECT_DOUBLE_EQ(bndry(dw::loadX, 1), 1.8);
  EXPECT_DOUBLE_EQ(bndry(dw::loadY, 1), -2.4);
  EXPECT_EQ(bndry(dw::velX, 1), 0.0);
}

TEST_F(DieSet, PathDieHeadsForTheTablePoint) {
  bndry(dw::movement, 1) = 6;
  bndry(dw::tableArg, 1) = 2;
  bndry(dw::table, 1) = 4;
  bndry(dw::refX, 1) = 0.5;
  bndry(dw::refY, 1) = 0.0;
  ADS2.TIMNOW = 1.0;
  SSTU.DTSTEP(1) = 0.5;  // target at t = 1.5: (1, 0.5)
  run();
  EXPECT_EQ(bndry(dw::dispX, 1), 0.5);
  EXPECT_DOUBLE_EQ(bndry(dw::dirX, 1), std::sqrt(0.5));
  EXPECT_DOUBLE_EQ(bndry(dw::dirY, 1), std::sqrt(0.5));
  EXPECT_NEAR(bndry(dw::velX, 1), 1.0, 1e-15);  // distance sqrt(0.5) over 0.5
  EXPECT_NEAR(bndry(dw::velY, 1), 1.0, 1e-15);
  EXPECT_EQ(DIEW.IDVCHG, 1);
}

TEST_F(DieSet, ModelDiesAreLeftToTheirModels) {
  for (int type : {2, 3, 4, 5, 7, 9, 10}) {
    bndry = Arr<double>(kLd, 3);
    speedDie(1, 0, 2.0, 1.0, 0.0);
    bndry(dw::movement, 1) = type;
    run();
    EXPECT_EQ(bndry(dw::velX, 1), 0.0) << "type " << type;
  }
}

TEST_F(DieSet, UserRoutineReturningZeroIncrementKeepsDtmax) {
  speedDie(1, -1, 9.0, 1.0, 0.0);
  bndry(dw::velX, 1) = 3.0;
  STEP.DTMAX() = 0.125;
  run();
  EXPECT_EQ(STEP.DTMAX(), 0.125);
  EXPECT_EQ(bndry(dw::velX, 1), 0.0);  // the delivered routines leave the speed at 0
  EXPECT_EQ(DIEW.IDVCHG, 1);
}

// ----- RELSPD -----

class RelSpd : public DieTest {
 protected:
  Arr<double> bndry{kLd, 3};
  Arr<double> breltn{12, 9};
  Arr<double> urz{2, 4};
  Arr<double> rz{2, 4};
  Arr<std::int32_t> bndnod{1, 8};
  void run(int nb) {
    RSCE.NUMBDY() = nb;
    RELSPD(bndry.view(), breltn.view(), urz.view(), rz.view(), bndnod.view(), nb);
  }
  double speed(int i, int j, int nb) { return breltn(12, i + (j - 1) * nb); }
};

TEST_F(RelSpd, TwoRigidDies) {
  bndry(dw::kind, 1) = 1;
  bndry(dw::velY, 1) = -1.0;
  bndry(dw::kind, 2) = 2;
  bndry(dw::velY, 2) = 1.0;
  run(2);
  EXPECT_EQ(speed(1, 2, 2), 2.0);
  EXPECT_EQ(speed(2, 1, 2), 2.0);
  EXPECT_EQ(speed(1, 1, 2), 0.0);
}

TEST_F(RelSpd, NodesMovingWithARotatingDieHaveNoRelativeSpeed) {
  // Die 1 translates with (0.5, -0.25) and turns at w = 2 about (1, 1); the nodes of the
  // deformable boundary 2 move exactly with it: v = v0 + w x (r - r0).
  const double w = 2.0, x0 = 1.0, y0 = 1.0;
  bndry(dw::kind, 1) = 1;
  bndry(dw::velX, 1) = 0.5;
  bndry(dw::velY, 1) = -0.25;
  bndry(dw::omega, 1) = w;
  bndry(dw::refX, 1) = x0;
  bndry(dw::refY, 1) = y0;
  bndry(dw::kind, 2) = 3;
  bndry(dw::nodeCount, 2) = 4;
  bndry(dw::firstNode, 2) = 2;
  const double pts[3][2] = {{3, 1}, {1, 4}, {-2, -1}};
  for (int n = 1; n <= 3; ++n) {
    rz(1, n) = pts[n - 1][0];
    rz(2, n) = pts[n - 1][1];
    urz(1, n) = 0.5 - w * (rz(2, n) - y0);
    urz(2, n) = -0.25 + w * (rz(1, n) - x0);
    bndnod(1 + n) = n;
  }
  bndnod(5) = 1;  // closed list
  run(2);
  EXPECT_EQ(speed(1, 2, 2), 0.0);
  EXPECT_EQ(speed(2, 1, 2), 0.0);
  // A node lagging behind by (3, 4) shows as 5.
  urz(1, 2) -= 3.0;
  urz(2, 2) -= 4.0;
  run(2);
  EXPECT_DOUBLE_EQ(speed(1, 2, 2), 5.0);
  // The 2.5D mode takes no rotation: the relative speed grows by w x r at the nodes.
  GETP.IROL25() = 1;
  urz(1, 2) += 3.0;
  urz(2, 2) += 4.0;
  run(2);
  EXPECT_NEAR(speed(1, 2, 2), w * std::hypot(-2 - x0, -1 - y0), 1e-14);
}

TEST_F(RelSpd, TwoDeformableBoundariesTakeTheLargestNodeDifference) {
  for (int k = 1; k <= 2; ++k) {
    bndry(dw::kind, k) = 3;
    bndry(dw::nodeCount, k) = 2;
    bndry(dw::firstNode, k) = 2 * k - 1;
  }
  bndnod(1) = 1, bndnod(2) = 2, bndnod(3) = 3, bndnod(4) = 4;
  urz(1, 1) = 1.0;
  urz(2, 2) = -1.0;
  urz(1, 3) = 1.0;
  urz(1, 4) = -2.0;
  run(2);
  EXPECT_DOUBLE_EQ(speed(1, 2, 2), 3.0);  // node 1 against node 4
  EXPECT_DOUBLE_EQ(speed(2, 1, 2), 3.0);
  EXPECT_DOUBLE_EQ(speed(2, 2, 2), 3.0);  // nodes 3 and 4
}

// ----- DIEMOV on a model held in the work arrays -----

class DieMov : public DieTest {
 protected:
  std::vector<double> rwork;
  std::vector<std::int32_t> iwork;
  Arr<double> hdr{20, 2};
  void SetUp() override {
    DieTest::SetUp();
    // Real items: 1 TABDAT, 7 BNDRY (60 x 2), 8 BRELTN (12 x 4), 9, 12 RZ, 14 URZ, 21 NODTMP.
    rwork.assign(400, 0.0);
    iwork.assign(200, 0);
    ADS2.RPTRTB = {};
    ADS1.IPTRTB = {};
    auto real = [&](item::RealItem k, int pos, int ld) {
      itemStart(k) = pos;
      rowLength(k) = ld;
    };
    auto integer = [&](item::IntItem k, int pos, int ld) {
      itemStart(k) = pos;
      rowLength(k) = ld;
    };
    real(item::TABDAT, 1, 1);
    real(item::BNDRY, 11, kLd);
    real(item::IFPAIR, 131, 12);
    real(item::CRVENT, 179, 6);
    real(item::RZ, 185, 2);
    real(item::URZ, 195, 2);
    real(item::NODTMP, 211, 1);
    rowLength(item::URZ) = 2;  // NDOF
    integer(item::TABDIR, 1, 1);
    integer(item::OBJTBL, 11, 20);
    integer(item::BNDNOD, 51, 1);
    integer(item::NODCOD, 61, 2);
    integer(item::NODTBL, 81, 2);
    WORK.RWORK = rwork.data();
    WORK.nRWORK = static_cast<std::int64_t>(rwork.size());
    WORK.IWORK = iwork.data();
    WORK.nIWORK = static_cast<std::int64_t>(iwork.size());
    RSCE.NUMNP() = 3;
    RSCE.NUMBDY() = 2;
    RSCE.NUMOBJ() = 2;
    // Two rigid dies moving at constant speed towards each other.
    for (int k = 1; k <= 2; ++k) {
      bnd(dw::kind, k) = 1;
      bnd(dw::movement, k) = 1;
      bnd(dw::speed, k) = 1.0;
      bnd(dw::dirY, k) = k == 1 ? -1.0 : 1.0;
      iw(item::OBJTBL, kObjFirstBdy + kObjRowLength * (k - 1)) = k;  // object k owns die row k
      iw(item::OBJTBL, kObjLastBdy + kObjRowLength * (k - 1)) = k;
    }
    rw(item::NODTMP, 1) = 850.0;
    rw(item::NODTMP, 2) = 1200.0;
    rw(item::NODTMP, 3) = -5.0;
  }
  void TearDown() override {
    WORK = {};
    ADS2.RPTRTB = {};
    ADS1.IPTRTB = {};
    DieTest::TearDown();
  }
  double& rw(item::RealItem k, int w) {
    return rwork[static_cast<std::size_t>(itemStart(k) + w - 2)];
  }
  std::int32_t& iw(item::IntItem k, int w) {
    return iwork[static_cast<std::size_t>(itemStart(k) + w - 2)];
  }
  double& bnd(int w, int k) { return rw(item::BNDRY, w + (k - 1) * kLd); }
  double& pairSpeed(int i, int j) { return rw(item::IFPAIR, 12 + (i - 1 + (j - 1) * 2) * 12); }
  void run() {
    DIEMOV(View<double>(rwork.data(), 1, static_cast<std::int64_t>(rwork.size())), hdr.view(),
           View<std::int32_t>(iwork.data(), 1, static_cast<std::int64_t>(iwork.size())));
  }
};

TEST_F(DieMov, SetsSpeedsTemperatureAndRelativeSpeeds) {
  run();
  EXPECT_EQ(bnd(dw::velY, 1), -1.0);
  EXPECT_EQ(bnd(dw::velY, 2), 1.0);
  EXPECT_EQ(pairSpeed(1, 2), 2.0);
  EXPECT_EQ(pairSpeed(2, 1), 2.0);
  EXPECT_EQ(DIEW.DPRVAL(3), 1200.0);
}

TEST_F(DieMov, ModelsReadTheObjectRowsOfTheStepHeader) {
  // Step header of fixed length 34 and 100 values per object: the die load of object 1
  // (values 1 and 2) is (0, 500) and reaches the die-load word of its die row.
  HEAD = {};
  std::vector<double> hw(34 + 2 * 100, 0.0);
  for (std::size_t i = 0; i < 34; ++i) hw[i] = 77.0;  // run-wide values
  hw[34 + 1] = 500.0;
  DIES.DIELDS.clear();
  DIEMOV(View<double>(rwork.data(), 1, static_cast<std::int64_t>(rwork.size())),
         objectHeaderRows(View<double>(hw.data(), 1, static_cast<std::int64_t>(hw.size()))),
         View<std::int32_t>(iwork.data(), 1, static_cast<std::int64_t>(iwork.size())));
  ASSERT_GE(DIES.DIELDS.size(), 2u);
  EXPECT_EQ(DIES.DIELDS[0], 500.0);
  EXPECT_EQ(DIES.DIELDS[1], 0.0);
}

TEST_F(DieMov, DwellEndsThePassBeforeRelativeSpeeds) {
  DIES.DWLSTA = 1;
  bnd(dw::movement, 2) = 5;  // a spring die would stop the run if it were reached
  run();
  EXPECT_EQ(bnd(dw::velY, 1), -1.0);
  EXPECT_EQ(pairSpeed(1, 2), 0.0);
}

TEST_F(DieMov, FollowingDieTakesTheSpeedOfTheFollowedDie) {
  bnd(dw::source, 2) = 2;
  bnd(dw::table, 2) = 1;    // follows object 1 (die row 1)
  bnd(dw::speed, 2) = 0.5;  // ratio
  run();
  EXPECT_DOUBLE_EQ(bnd(dw::velY, 2), 0.5 * 1.0);  // die 1 moves +1 along its own direction
  EXPECT_DOUBLE_EQ(pairSpeed(1, 2), 1.5);
}

TEST_F(DieMov, RotaryDriveSpeedIsSetEveryPass) {
  bnd(dw::driveSw, 2) = 1, bnd(dw::driveKind, 2) = 1, bnd(dw::driveValue, 2) = 2.5;
  run();
  EXPECT_EQ(bnd(dw::driveSpeed, 2), 2.5);
  // A drive of kind 0 is refused.
  bnd(dw::driveKind, 2) = 0;
  EXPECT_THROW(run(), ProcessEnd);
  EXPECT_NE(listing_.find(" This function is not avaiable now"), std::string::npos);
}

// A crank-model press die over a few passes with the geometry update in between: the speed
// follows sqrt(s (H - s)) 2 pi n, the die is held one pass at the bottom dead centre and then
// comes back along the reversed direction.
TEST_F(DieMov, CrankPressDieRunsThroughTheBottomDeadCentre) {
  const double twoPi = static_cast<double>(6.28318f), H = 2.0, dt = 0.1;
  bnd(dw::movement, 1) = 4;
  bnd(dw::totalStroke, 1) = H;
  bnd(dw::crankSpeed, 1) = 1.0;
  bnd(dw::dispY, 1) = -1.0;  // mid stroke
  double s = 1.0;
  for (int pass = 1; pass <= 2; ++pass) {
    run();
    const double v = std::sqrt(s * H - s * s) * twoPi;
    SCOPED_TRACE(pass);
    EXPECT_NEAR(-bnd(dw::velY, 1), v, 1e-12);
    EXPECT_NEAR(pairSpeed(1, 2), v + 1.0, 1e-12);
    bnd(dw::dispY, 1) += bnd(dw::velY, 1) * dt;
    s = -bnd(dw::dispY, 1);
  }
  ASSERT_GE(s, H);  // the second pass went past the bottom dead centre
  run();            // held just short of H
  const double hold = 0.999999 * H;
  EXPECT_DOUBLE_EQ(bnd(dw::dispY, 1), -hold);
  EXPECT_DOUBLE_EQ(bnd(dw::velY, 1), -std::sqrt(H * hold - hold * hold) * twoPi);
  bnd(dw::dispY, 1) += bnd(dw::velY, 1) * dt;
  run();  // turned: the stroke restarts at 1e-5 upwards
  const double small = static_cast<double>(1.0e-5f);
  EXPECT_EQ(bnd(dw::dirY, 1), 1.0);
  EXPECT_DOUBLE_EQ(bnd(dw::dispY, 1), small);
  EXPECT_DOUBLE_EQ(bnd(dw::velY, 1), std::sqrt(H * small - small * small) * twoPi);
  EXPECT_TRUE(listing_.empty()) << listing_;
}

TEST_F(DieMov, NodalTimeTablesSetThePrescribedVelocity) {
  // Table 4 holds one pair (0, 7.5): TABDIR word 7 is its first position in TABDAT and
  // word 9 the start of table 5.
  iw(item::TABDIR, 7) = 1;
  iw(item::TABDIR, 9) = 3;
  rw(item::TABDAT, 1) = 0.0;
  rw(item::TABDAT, 2) = 7.5;
  iw(item::NODTBL, 3) = 4;         // node 2, first DOF, has table 4
  iw(item::NODCOD, 3) = 1;         // a prescribed velocity
  iw(item::OBJTBL, kObjType) = 1;  // object 1 is plastic and owns nodes 1..3
  iw(item::OBJTBL, kObjFirstNode) = 1;
  iw(item::OBJTBL, kObjLastNode) = 3;
  run();
  EXPECT_EQ(rw(item::URZ, 3), 7.5);
  EXPECT_EQ(rw(item::URZ, 1), 0.0);
}

}  // namespace
}  // namespace kal
