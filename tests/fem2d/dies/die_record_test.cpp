/*
 * Checks how die speeds are derived from load tables, load limits, billet height and drive
 * settings, and how those tables are located in a packed store. The speed tests share one fixture:
 * a die row in bndry, an object table linking it to object 1, and step-header words holding the
 * object's load. Each routine rewrites velocity words in place, so consecutive calls within a test
 * build on the previous result.
 */
#include "fem2d/dies/die_record.h"

#include <gtest/gtest.h>

#include "fem2d/common/object_table.h"
#include "fem2d/dies/blocks.h"
#include "tests/fem2d/driver/die_test_support.h"

namespace kal {
namespace {

using test::Arr;
using test::DieTest;

constexpr int kLd = 60;

TEST(TableEntries, CountsAreBoundedByDirectoryAndStore) {
  Arr<double> dat{1, 10};
  Arr<std::int32_t> dir{1, 5};
  // Table k starts at dir(2k - 1) and is closed by the start of table k + 1. Table 1 thus covers
  // positions 1 to 4: two entries of width 2, but only one whole entry of width 3.
  dir(1) = 1, dir(3) = 5, dir(5) = 40;  // table 2 claims more than the store holds
  EXPECT_EQ(tableEntries(dat.view(), dir.view(), 1, 2).n, 2);
  EXPECT_EQ(tableEntries(dat.view(), dir.view(), 1, 3).n, 1);
  EXPECT_EQ(tableEntries(dat.view(), dir.view(), 2, 2).n, 3);  // positions 5..10
  // Start position 5 counts from one, hence the offset of 4.
  EXPECT_EQ(tableEntries(dat.view(), dir.view(), 2, 2).data, dat.v.data() + 4);
  EXPECT_EQ(tableEntries(dat.view(), dir.view(), 3, 2).n, 0);  // no closing entry
  EXPECT_EQ(tableEntries(dat.view(), dir.view(), 0, 2).n, 0);
  EXPECT_EQ(tableEntries(dat.view(), dir.view(), -4, 2).n, 0);
  // Plain truncation would give 6 here; halves round away from zero, so -2.5 becomes -3.
  EXPECT_EQ(nearestWord(6.9999999), 7);
  EXPECT_EQ(nearestWord(-2.5), -3);
}

// One die (row 1) owned by object 1, with load-speed table 1: speed 10 at loads 1 to 100.
class SpeedControls : public DieTest {
 protected:
  Arr<double> bndry{kLd, 2}, hdr{20, 2}, dat{1, 8}, breltn{12, 4};
  Arr<std::int32_t> dir{1, 4}, objtbl{20, 2};
  // Starts at a value neither outcome produces, so a 0 or 1 proves SPDTAB set it.
  std::int32_t flag = -1;
  void SetUp() override {
    DieTest::SetUp();
    RSCE.NUMBDY() = 1;
    RSCE.NUMOBJ() = 1;
    // Load and speed alternate. Both speeds are 10, so the die load of 50 looks up 10 without
    // depending on interpolation.
    const double t[] = {1, 10, 100, 10};
    for (int i = 0; i < 4; ++i) dat(i + 1) = t[i];
    dir(1) = 1, dir(3) = 5;
    objWord(objtbl.view(), 1, kObjType) = 1, objWord(objtbl.view(), 1, kObjFirstBdy) = 1,
                              objWord(objtbl.view(), 1, kObjLastBdy) = 1;
    bndry(dw::movement, 1) = 1;
    bndry(dw::speedTable, 1) = 1;
    bndry(dw::dirX, 1) = 1.0;
    bndry(dw::loadX, 1) = 50.0;
  }
  void spdtab() { SPDTAB(bndry.view(), dat.view(), hdr.view(), objtbl.view(), dir.view(), flag); }
};

TEST_F(SpeedControls, FastDieApproachesTheTableSpeed) {
  bndry(dw::velX, 1) = 40.0;
  spdtab();
  EXPECT_DOUBLE_EQ(bndry(dw::velX, 1), 17.5);  // 0.25 (2T + 4T + T) with T = 10
  EXPECT_EQ(flag, 0);
  spdtab();
  // The excess over T shrinks fourfold per call: 30, then 7.5, then 1.875, giving 11.875.
  EXPECT_DOUBLE_EQ(bndry(dw::velX, 1), 0.25 * (20.0 + 17.5 + 10.0));
}

TEST_F(SpeedControls, SlowDieKeepsItsSpeedUnlessType9AtRest) {
  bndry(dw::velX, 1) = 4.0;
  spdtab();
  EXPECT_EQ(bndry(dw::velX, 1), 4.0);
  bndry(dw::velX, 1) = 0.0;
  bndry(dw::movement, 1) = 9;
  spdtab();
  EXPECT_DOUBLE_EQ(bndry(dw::velX, 1), 10.0);
}

TEST_F(SpeedControls, LoadCapActsAtTheLimitInSpdtabAndAboveItInLodlim) {
  bndry(dw::velX, 1) = 4.0;
  bndry(dw::loadLimit, 1) = 200.0;
  // At equality the speed stays 4, so only the flag shows that the cap acted.
  hdr(18, 1) = 200.0;  // object load equals the limit
  spdtab();
  EXPECT_EQ(flag, 1);
  EXPECT_DOUBLE_EQ(bndry(dw::velX, 1), 4.0);
  bndry(dw::movement, 1) = 8;
  LODLIM(bndry.view(), breltn.view(), objtbl.view(), hdr.view(), 1);
  EXPECT_DOUBLE_EQ(bndry(dw::velX, 1), 4.0);  // not above the limit
  hdr(18, 1) = 400.0;
  LODLIM(bndry.view(), breltn.view(), objtbl.view(), hdr.view(), 1);
  // Load 400 is twice the limit of 200, so the speed halves from 4 to 2.
  EXPECT_DOUBLE_EQ(bndry(dw::velX, 1), 2.0);
}

TEST_F(SpeedControls, FollowAndStrainRateWarnings) {
  // Row 2 comes into play only once NUMBDY is raised; the fixture already allocates it.
  RSCE.NUMBDY() = 2;
  bndry(dw::movement, 2) = 1;
  bndry(dw::source, 2) = 2;
  bndry(dw::table, 2) = 5;  // no such object
  bndry(dw::dirY, 2) = 1.0;
  bndry(dw::velY, 2) = 3.0;
  FOLLOW(bndry.view(), objtbl.view());
  EXPECT_EQ(bndry(dw::velY, 2), 0.0);
  EXPECT_NE(listing_.find("Warning: The object to be followed is notdefined for #    2\n"
                          "         A zero speed is used instead.\n"),
            std::string::npos);
  listing_.clear();
  bndry(dw::movement, 2) = 7;
  bndry(dw::height, 2) = 2.0;
  bndry(dw::source, 2) = 0;
  bndry(dw::speed, 2) = 0.5;
  SRCTRL(bndry.view(), dat.view(), dir.view());
  // Speed is rate times height, 0.5 * 2.0, along dirY. Being nonzero, it also makes the later drop
  // to 0 meaningful.
  EXPECT_DOUBLE_EQ(bndry(dw::velY, 2), 1.0);
  bndry(dw::height, 2) = 0.0;
  SRCTRL(bndry.view(), dat.view(), dir.view());
  EXPECT_EQ(bndry(dw::velY, 2), 0.0);
  EXPECT_NE(
      listing_.find("did not work for #    2 due to lack of\n         current billet height."),
      std::string::npos);
}

TEST_F(SpeedControls, PressModelsStopOnlyForTheirDies) {
  MPSTRK(bndry.view());
  HAMENG(bndry.view());
  SCRVEL(bndry.view());
  std::int32_t w = 0;
  MPRAM(bndry.view(), w, dat.view(), dir.view());
  DRVVEL(bndry.view(), breltn.view(), dir.view(), dat.view());
  EXPECT_FALSE(springDiesInModel(bndry.view()));
  // Must precede the drive case below, which writes to the same listing.
  EXPECT_TRUE(listing_.empty());
  bndry(dw::driveSw, 1) = 1;
  EXPECT_THROW(DRVVEL(bndry.view(), breltn.view(), dir.view(), dat.view()), ProcessEnd);
  // A drive of kind 0 is refused.
  EXPECT_NE(listing_.find(" This function is not avaiable now"), std::string::npos);
  bndry(dw::driveSw, 1) = 0;
  bndry(dw::movement, 1) = 5;
  EXPECT_TRUE(springDiesInModel(bndry.view()));
}

}  // namespace
}  // namespace kal
