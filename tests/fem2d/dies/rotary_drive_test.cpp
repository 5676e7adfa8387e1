// Rotary drive about the y axis on die records built by hand: the drive speeds of each
// kind and source, their copy into the driven interfaces, the torque from the nodal
// circumferential forces, and the flywheel energy balance.
#include <gtest/gtest.h>

#include <cmath>

#include "fem2d/common/run_stop.h"
#include "fem2d/dies/die_record.h"
#include "fem2d/dies/press_updates.h"
#include "tests/fem2d/driver/die_test_support.h"

namespace kal {
namespace {

using test::Arr;
using test::DieTest;

// Row 1 the driven die, row 2 the boundary of the workpiece (kind 3, nodes 1..3 listed, the
// last entry not visited), row 3 a die without drive. Table 1: (0, 2), (10, 12).
class RotaryDrive : public DieTest {
 protected:
  Arr<double> bndry{80, 3}, pairs{40, 9}, dat{1, 4}, frc{3, 4}, rz{2, 4};
  Arr<std::int32_t> dir{1, 3}, nodes{1, 4}, codes{3, 4};
  void SetUp() override {
    DieTest::SetUp();
    RSCE.NUMBDY() = 3;
    dat(1) = 0.0, dat(2) = 2.0, dat(3) = 10.0, dat(4) = 12.0;
    dir(1) = 1, dir(3) = 5;
    bndry(dw::kind, 1) = 1, bndry(dw::driveSw, 1) = 1;
    bndry(dw::kind, 2) = 3, bndry(dw::nodeCount, 2) = 4, bndry(dw::firstNode, 2) = 1;
    bndry(dw::kind, 3) = 1;
    pairs(pw::contact, pairRecord(1, 2, 3)) = 2;
    for (int i = 1; i <= 4; ++i) nodes(i) = i;
  }
  void drvvel() { DRVVEL(bndry.view(), pairs.view(), dir.view(), dat.view()); }
  double speed() { return bndry(dw::driveSpeed, 1); }
  void yrotbd() {
    DriveTorqueArrays a;
    a.BNDRY = bndry.view(), a.BDYPAR = pairs.view(), a.NODFRC = frc.view(), a.RZ = rz.view();
    a.BDYNOD = nodes.view(), a.NODCOD = codes.view(), a.NDOF = 3;
    YROTBD(a);
  }
};

TEST_F(RotaryDrive, SpeedOfEachKindReachesTheDrivenInterfaces) {
  struct Case {
    double kind, source, value, inertia, rotation, speed;
  } cases[] = {
      {1, 0, 3.5, 0, 0, 3.5},   // constant
      {1, 1, 1, 0, 0, 7.0},     // table over time (TIMNOW 5)
      {1, 2, 1, 0, 8.0, 10.0},  // table over the rotation
      {2, 0, 100, 2, 0, 10.0},  // flywheel: sqrt(2 E / I)
      {2, 0, -5, 2, 0, 0.0},    // a negative energy is no energy
  };
  ADS2.TIMNOW = 5.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    bndry(dw::driveKind, 1) = c.kind, bndry(dw::driveSource, 1) = c.source;
    bndry(dw::driveValue, 1) = c.value, bndry(dw::driveInertia, 1) = c.inertia;
    bndry(dw::driveRotation, 1) = c.rotation;
    drvvel();
    EXPECT_NEAR(speed(), c.speed, 1e-12);
    EXPECT_EQ(pairs(pw::driveSpeed, pairRecord(1, 2, 3)), speed());
    EXPECT_EQ(pairs(pw::driveSpeed, pairRecord(2, 1, 3)), speed());
    EXPECT_EQ(pairs(pw::driveSpeed, pairRecord(1, 3, 3)), 0.0);
  }
  EXPECT_TRUE(listing_.empty());
}

TEST_F(RotaryDrive, TorqueSumsTheCircumferentialForcesOfTheHeldNodes) {
  // Nodes 1 and 2 held by die 1 in both directions, node 3 in one only, node 4 not visited.
  for (int n = 1; n <= 4; ++n) {
    codes(1, n) = -1, codes(2, n) = n == 3 ? 0 : -1;
    frc(3, n) = -1.0, rz(1, n) = 0.5;
  }
  for (int geometry : {1, 5}) {
    GETP.IGEOTP = geometry;
    yrotbd();
    EXPECT_NEAR(bndry(dw::driveTorque, 1), geometry == 5 ? 2.0 : 2.0 * M_PI, 1e-12);
  }
  // A partner that is itself driven with a speed stops the run.
  bndry(dw::driveSw, 2) = 1, bndry(dw::driveSpeed, 2) = 1.0;
  EXPECT_THROW(yrotbd(), ProcessEnd);
  EXPECT_NE(listing_.find("Can not have two boundary with y-axis rotation"), std::string::npos);
}

TEST_F(RotaryDrive, FlywheelEnergyIsUsedByTheTorque) {
  bndry(dw::driveKind, 1) = 2, bndry(dw::driveValue, 1) = 100.0;
  bndry(dw::driveInertia, 1) = 2.0, bndry(dw::driveEfficiency, 1) = 0.5;
  bndry(dw::driveTorque, 1) = 5.0;
  bndry(dw::driveSpeed, 3) = 0.5;
  SSTU.DTSTEP(1) = 0.1;
  drvvel();
  std::int32_t flag = -1;
  DRVENG(bndry.view(), flag);
  EXPECT_EQ(flag, 0);
  EXPECT_NEAR(bndry(dw::driveValue, 1), 90.0, 1e-12);  // 0.1 x 5 x 10 / 0.5
  EXPECT_NEAR(bndry(dw::driveRotation, 1), 1.0, 1e-12);
  EXPECT_NEAR(bndry(dw::driveRotation, 3), 0.05, 1e-12);  // every record turns
  drvvel();
  EXPECT_NEAR(speed(), std::sqrt(90.0), 1e-12);
  // Used up: the energy stays at 0 and the flag marks the step.
  bndry(dw::driveTorque, 1) = 1000.0;
  DRVENG(bndry.view(), flag);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(bndry(dw::driveValue, 1), 0.0);
  drvvel();
  EXPECT_EQ(speed(), 0.0);
  // Kind 0 is refused.
  bndry(dw::driveKind, 1) = 0;
  EXPECT_THROW(drvvel(), ProcessEnd);
  EXPECT_NE(listing_.find(" This function is not avaiable now"), std::string::npos);
}

}  // namespace
}  // namespace kal
