#include <gtest/gtest.h>

#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/table_helpers.h"
#include "fem2d/dies/blocks.h"
#include "fem2d/dies/die_record.h"
#include "tests/fem2d/driver/die_test_support.h"

namespace kal {
namespace {

using test::Arr;
using test::DieTest;

constexpr int kLd = 60;
constexpr double kTwoPi = static_cast<double>(6.28318f);  // the crank's stored 2 pi
constexpr double kPi = 3.1415926535898;

// One crank-model die (row 1) moving down along -y, and a die of another type (row 2).
class CrankPress : public DieTest {
 protected:
  Arr<double> bndry{kLd, 2};
  void SetUp() override {
    DieTest::SetUp();
    RSCE.NUMBDY() = 2;
    bndry(dw::movement, 1) = mt::mechPress;
    bndry(dw::dirY, 1) = -1.0;
    bndry(dw::totalStroke, 1) = 2.0;
    bndry(dw::crankSpeed, 1) = 1.0;
    bndry(dw::movement, 2) = mt::speed;
    bndry(dw::dirX, 2) = 1.0;
    bndry(dw::velX, 2) = 3.0;
  }
  void setStroke(double s) { bndry(dw::dispY, 1) = -s; }
  double stroke() { return std::hypot(bndry(dw::dispX, 1), bndry(dw::dispY, 1)); }
  // The geometry update of a step: the displacement grows by velocity x dt.
  void move(double dt) {
    bndry(dw::dispX, 1) += bndry(dw::velX, 1) * dt;
    bndry(dw::dispY, 1) += bndry(dw::velY, 1) * dt;
  }
};

// Slider-crank with crank radius R = H / 2 and rod ratio lambda = R / L at crank angle theta:
// travel to the bottom dead centre R (1 - cos theta) + (lambda R / 2) sin^2 theta, ram speed
// 2 pi n R (sin theta + (lambda / 2) sin 2 theta); without a rod lambda = 0.
struct Crank {
  double H, rod, n;
  double R() const { return 0.5 * H; }
  double lambda() const { return rod > 0.0 ? R() / rod : 0.0; }
  double stroke(double th) const {
    const double sn = std::sin(th);
    return H - (R() * (1.0 - std::cos(th)) + 0.5 * lambda() * R() * sn * sn);
  }
  double speed(double th, double twoPi) const {
    return twoPi * n * R() * (std::sin(th) + 0.5 * lambda() * std::sin(2.0 * th));
  }
};

TEST_F(CrankPress, SpeedFollowsTheSliderCrankAtTenCrankAngles) {
  const Crank cases[] = {{2.0, 0.0, 1.0}, {2.0, 4.0, 1.0}, {150.0, 450.0, 0.75}};
  for (const Crank& c : cases) {
    bndry(dw::totalStroke, 1) = c.H;
    bndry(dw::rodLength, 1) = c.rod;
    bndry(dw::crankSpeed, 1) = c.n;
    for (int i = 1; i <= 10; ++i) {
      const double th = kPi * (i - 0.5) / 10.0;  // 9 to 171 degrees
      const double s = c.stroke(th);
      setStroke(s);
      MPSTRK(bndry.view());
      const double want = c.speed(th, c.rod > 0.0 ? 2.0 * kPi : kTwoPi);
      SCOPED_TRACE(::testing::Message() << "H " << c.H << " rod " << c.rod << " theta " << th);
      EXPECT_NEAR(bndry(dw::speed, 1), want, 1e-10 * std::fabs(want));
      EXPECT_EQ(bndry(dw::velX, 1), 0.0);
      EXPECT_NEAR(bndry(dw::velY, 1), -want, 1e-10 * std::fabs(want));
      EXPECT_NEAR(stroke(), s, 1e-15 * c.H);  // the stroke words are left as they are
    }
  }
  EXPECT_EQ(bndry(dw::velX, 2), 3.0);  // other dies untouched
  EXPECT_TRUE(listing_.empty());
}

TEST_F(CrankPress, MidStrokeSpeedsWithAndWithoutRod) {
  setStroke(1.0);
  MPSTRK(bndry.view());
  EXPECT_DOUBLE_EQ(bndry(dw::speed, 1), kTwoPi);
  bndry(dw::rodLength, 1) = 4.0;  // lambda = 0.25: c = (sqrt(1 + 0.0625) - 1) / 0.25
  MPSTRK(bndry.view());
  const double c = (std::sqrt(1.0625) - 1.0) / 0.25, th = std::acos(c);
  EXPECT_NEAR(c, 0.1231, 1e-4);
  EXPECT_DOUBLE_EQ(bndry(dw::speed, 1), kPi * 2.0 * (std::sin(th) + 0.125 * std::sin(2 * th)));
  EXPECT_GT(bndry(dw::speed, 1), 2.0 * kPi);
  bndry(dw::rodLength, 1) = 5e-9;  // below 1e-8: no rod term
  MPSTRK(bndry.view());
  EXPECT_DOUBLE_EQ(bndry(dw::speed, 1), kTwoPi);
}

TEST_F(CrankPress, StretchAddsToTheStrokeOnTheDownstroke) {
  setStroke(0.5);
  bndry(dw::stretch, 1) = 0.5;
  MPSTRK(bndry.view());
  EXPECT_DOUBLE_EQ(bndry(dw::speed, 1), kTwoPi);  // s = 1 = H / 2
}

TEST_F(CrankPress, ZeroStrokeWarnsAndStartsFromTheSmallStroke) {
  MPSTRK(bndry.view());
  const double s = static_cast<double>(1.0e-5f);
  EXPECT_DOUBLE_EQ(bndry(dw::speed, 1), std::sqrt(2.0 * s - s * s) * kTwoPi);
  EXPECT_EQ(bndry(dw::dispY, 1), 0.0);
  EXPECT_NE(listing_.find(" WARNING !!  CURRENT STROKE EQUALS TO ZERO ! THE DIRECTION OF THE DIE "
                          "MOVEMENT IS UN-DETERMINED.\n A SMALL POSITIVE NUMBER IS ASSIGNED TO "
                          "THE CURRENT DISPLACEMENT\n"),
            std::string::npos)
      << listing_;
}

// Passing the bottom dead centre takes two passes: the pass that reaches H holds the die
// just short of it at a small speed along the old direction; the next pass turns the die
// and the return stroke runs the downstroke's speed curve in the opposite direction.
TEST_F(CrankPress, BottomDeadCentreHoldsOnePassThenTurns) {
  const double H = 2.0, hold = 0.999999 * H, small = static_cast<double>(1.0e-5f);
  bndry(dw::stretch, 1) = 0.25;
  setStroke(1.9);
  MPSTRK(bndry.view());  // 1.9 + stretch 0.25 >= H
  EXPECT_DOUBLE_EQ(bndry(dw::dispY, 1), -hold);
  const double vHold = std::sqrt(H * hold - hold * hold) * kTwoPi;
  EXPECT_DOUBLE_EQ(bndry(dw::speed, 1), vHold);
  EXPECT_NEAR(vHold / (kTwoPi * H), std::sqrt(0.999999 * 0.000001), 1e-12);
  EXPECT_EQ(bndry(dw::dirY, 1), -1.0);
  EXPECT_DOUBLE_EQ(bndry(dw::velY, 1), -vHold);
  EXPECT_EQ(DIES.MPSDIR.at(0), -1);

  move(0.01);  // still further along the old direction
  MPSTRK(bndry.view());
  EXPECT_EQ(bndry(dw::dirY, 1), 1.0);
  EXPECT_DOUBLE_EQ(bndry(dw::dispY, 1), small);
  EXPECT_DOUBLE_EQ(bndry(dw::speed, 1), std::sqrt(H * small - small * small) * kTwoPi);
  EXPECT_GT(bndry(dw::velY, 1), 0.0);
  EXPECT_EQ(DIES.MPSDIR.at(0), 1);

  // On the way back the speed curve is the downstroke's, stretch included again.
  bndry(dw::dispY, 1) = 0.75;
  MPSTRK(bndry.view());
  EXPECT_DOUBLE_EQ(bndry(dw::velY, 1), kTwoPi);
  EXPECT_TRUE(listing_.empty());
}

// The held pass ignores the stretch; a die held at the bottom dead centre whose displacement
// does not point along its direction is not turned.
TEST_F(CrankPress, HeldDieTurnsOnlyWhenStillMovingForward) {
  setStroke(2.5);
  MPSTRK(bndry.view());
  ASSERT_EQ(DIES.MPSDIR.at(0), -1);
  bndry(dw::dispY, 1) = 0.5;  // behind the top dead centre along the old direction
  bndry(dw::stretch, 1) = 10.0;
  MPSTRK(bndry.view());
  EXPECT_EQ(bndry(dw::dirY, 1), -1.0);
  EXPECT_DOUBLE_EQ(bndry(dw::speed, 1), std::sqrt(2.0 * 0.5 - 0.25) * kTwoPi);
}

TEST(Spline, NaturalSplineValuesAndSlopes) {
  // Through (0, 0), (1, 1), (2, 0): y2 = (0, -3, 0); on [0, 1] y = x + (x^3 - x) (-3) / 6.
  const double xa[] = {0, 1, 2}, ya[] = {0, 1, 0};
  double y2[3] = {9, 9, 9}, y = 0, d = 0;
  SPLINE(xa, ya, 3, y2);
  EXPECT_EQ(y2[0], 0.0);
  EXPECT_DOUBLE_EQ(y2[1], -3.0);
  EXPECT_EQ(y2[2], 0.0);
  SPLINT2(xa, ya, y2, 3, 0.5, y, d);
  EXPECT_DOUBLE_EQ(y, 0.6875);
  EXPECT_DOUBLE_EQ(d, 1.0 - 0.5 * (0.75 - 1.0));
  SPLINT2(xa, ya, y2, 3, 0.0, y, d);
  EXPECT_DOUBLE_EQ(d, 1.5);
  SPLINT2(xa, ya, y2, 3, 1.0, y, d);
  EXPECT_DOUBLE_EQ(y, 1.0);
  EXPECT_NEAR(d, 0.0, 1e-15);
  double y1 = 0;
  SPLINT(xa, ya, y2, 3, 1.5, y1);
  SPLINT2(xa, ya, y2, 3, 1.5, y, d);
  EXPECT_EQ(y, y1);
  // A straight line is reproduced exactly, also outside the points.
  const double lx[] = {0, 1, 3, 4}, ly[] = {1, 3, 7, 9};
  double l2[4];
  SPLINE(lx, ly, 4, l2);
  for (const double x : {-1.0, 0.5, 2.0, 6.0}) {
    SPLINT2(lx, ly, l2, 4, x, y, d);
    EXPECT_NEAR(y, 1.0 + 2.0 * x, 1e-13);
    EXPECT_NEAR(d, 2.0, 1e-13);
  }
}

TEST_F(CrankPress, SplineWithEqualAbscissaeStops) {
  const double xa[] = {0, 1, 1}, ya[] = {0, 1, 2}, y2[] = {0, 0, 0};
  double y = 0, d = 0;
  EXPECT_THROW(SPLINT2(xa, ya, y2, 3, 1.0, y, d), ProcessEnd);
  EXPECT_NE(listing_.find(" BAD XA INPUT IN SPLINT2, THE XA                        MUST BE "
                          "DISTINCT. PROGRAM STOPPED.\n\n"),
            std::string::npos)
      << listing_;
  EXPECT_THROW(SPLINT(xa, ya, y2, 1, 0.5, y), ProcessEnd);
  EXPECT_NE(listing_.find(" BAD XA INPUT IN SPLINT, THE XA                         MUST"),
            std::string::npos);
}

// Ram-data die (row 1) on table 1: the ram height of a crank without rod, y = R (1 + cos x)
// over the crank position x in degrees, 0 to 360 by 15 (37 pairs), H from the table.
class RamPress : public CrankPress {
 protected:
  Arr<double> dat{1, 80};
  Arr<std::int32_t> dir{1, 4};
  static constexpr double kR = 1.0;
  void SetUp() override {
    CrankPress::SetUp();
    bndry(dw::source, 1) = 1;
    bndry(dw::tableArg, 1) = 3;
    bndry(dw::table, 1) = 1;
    bndry(dw::totalStroke, 1) = 0.0;
    for (int i = 0; i <= 24; ++i) {
      dat(2 * i + 1) = 15.0 * i;
      dat(2 * i + 2) = kR * (1.0 + std::cos(kPi * i / 12.0));
    }
    dir(1) = 1, dir(3) = 51;
  }
  void mpram() {
    std::int32_t w = 0;
    MPRAM(bndry.view(), w, dat.view(), dir.view());
  }
  // Slope of y over the crank position at height y0 on the downstroke, times 180 n.
  static double closedForm(double y0, double n) {
    const double x = std::acos(y0 / kR - 1.0);  // radians
    return 180.0 * n * kR * std::sin(x) * kPi / 180.0;
  }
};

TEST_F(RamPress, SpeedIsTheSplineSlopeOfTheRamTable) {
  bndry(dw::crankSpeed, 1) = 0.5;
  for (const double s : {0.2, 0.7, 1.0, 1.5, 1.9}) {
    setStroke(s);
    mpram();
    SCOPED_TRACE(s);
    EXPECT_EQ(bndry(dw::totalStroke, 1), 2.0);  // largest table height, written back
    EXPECT_EQ(bndry(dw::dirY, 1), -1.0);
    // The crank position is the inverse linear interpolation of the height in its segment;
    // the spline slope there matches the exact derivative pi n R sin x0.
    double x0 = 0, slope = 0;
    RAMSLP(2.0 - s, x0, slope, 1, 13, &dat(1), 25);
    const int i = static_cast<int>(x0 / 15.0);
    const double y0 = dat(2 * i + 2) + (x0 - 15.0 * i) / 15.0 * (dat(2 * i + 4) - dat(2 * i + 2));
    EXPECT_NEAR(y0, 2.0 - s, 1e-12);
    EXPECT_NEAR(-bndry(dw::velY, 1), kPi * 0.5 * kR * std::sin(x0 * kPi / 180.0), 1e-3);
    EXPECT_NEAR(-bndry(dw::velY, 1), closedForm(2.0 - s, 0.5), 0.03);
    EXPECT_GT(-bndry(dw::velY, 1), 0.0);
  }
  // Inverse interpolation then the spline slope at that crank position.
  double v = 0, ymin = 0, x0 = 0, slope = 0;
  RAMVEL(v, 1.0, 0.5, ymin, &dat(1), 25, 1);
  RAMSLP(1.0, x0, slope, 1, 13, &dat(1), 25);
  EXPECT_NEAR(x0, 90.0, 1e-12);
  EXPECT_DOUBLE_EQ(v, 90.0 * slope);
  EXPECT_NEAR(ymin, 0.0, 1e-15);
  // The upstroke branch finds the rising crossing.
  RAMSLP(1.5, x0, slope, 13, 25, &dat(1), 25);
  EXPECT_GT(x0, 270.0);
  EXPECT_LT(x0, 315.0);
  EXPECT_GT(slope, 0.0);
  EXPECT_TRUE(listing_.empty());
}

TEST_F(RamPress, BottomDeadCentreTurnsInTheSamePass) {
  bndry(dw::crankSpeed, 1) = 1.0;
  setStroke(2.1);
  mpram();
  EXPECT_DOUBLE_EQ(bndry(dw::dispY, 1), -0.999999 * 2.0);
  EXPECT_EQ(bndry(dw::dirY, 1), 1.0);  // reversed at once
  EXPECT_GE(bndry(dw::velY, 1), 0.0);
  EXPECT_LT(bndry(dw::velY, 1), 0.01);
  EXPECT_EQ(DIES.MPRDIR.at(0), -1);
  // On the way back the height rises; past the top the die turns down again.
  bndry(dw::dispY, 1) = -1.0;
  mpram();
  EXPECT_NEAR(bndry(dw::velY, 1), closedForm(1.0, 1.0), 2e-3);
  bndry(dw::dispY, 1) = 0.01;
  mpram();
  EXPECT_EQ(bndry(dw::dirY, 1), -1.0);
  EXPECT_EQ(DIES.MPRDIR.at(0), 1);
  EXPECT_DOUBLE_EQ(bndry(dw::dispY, 1), -static_cast<double>(1.0e-5f));
}

// A ram-data die whose table holds no pair has no stroke to follow: the run stops through
// the error stop, leaving its stroke and displacement words as they were.
TEST_F(RamPress, MissingRamTableStopsTheRun) {
  for (const int table : {0, 7}) {
    SCOPED_TRACE(table);
    listing_.clear();
    STOPC = {};
    bndry(dw::table, 1) = table;
    bndry(dw::dispY, 1) = -0.5;
    EXPECT_THROW(mpram(), ProcessEnd);
    EXPECT_NE(listing_.find(" THE MECHANICAL PRESS OF DIE    1 HAS NO RAM-DATA TABLE"),
              std::string::npos)
        << listing_;
    EXPECT_EQ(STOPC.ISTOP, kErrorStopState);
    EXPECT_EQ(bndry(dw::totalStroke, 1), 0.0);
    EXPECT_EQ(bndry(dw::dispY, 1), -0.5);
  }
}

TEST_F(RamPress, ZeroRamStrokeWarns) {
  mpram();
  EXPECT_NE(listing_.find(" WARNING: CURRENT RAM STROKE REACHES ZERO ! THE DIRECTION"),
            std::string::npos);
  EXPECT_EQ(bndry(dw::dispY, 1), 0.0);
}

}  // namespace
}  // namespace kal
