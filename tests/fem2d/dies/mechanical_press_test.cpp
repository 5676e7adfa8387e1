#include <gtest/gtest.h>

#include <cmath>

#include "fem2d/dies/blocks.h"
#include "fem2d/dies/die_record.h"
#include "tests/fem2d/driver/die_test_support.h"

namespace kal {
namespace {

using testing::Arr;
using testing::DieTest;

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

TEST_F(CrankPress, RamDataDiesStillStop) {
  bndry(dw::tableArg, 1) = 3;
  bndry(dw::source, 1) = 1;
  setStroke(1.0);
  MPSTRK(bndry.view());
  EXPECT_EQ(bndry(dw::speed, 1), 0.0);  // not a crank die
  Arr<double> dat{1, 4};
  Arr<std::int32_t> dir{1, 4};
  std::int32_t w = 0;
  EXPECT_THROW(MPRAM(bndry.view(), w, dat.view(), dir.view()), ProcessEnd);
  EXPECT_NE(listing_.find("Mechanical press (ram-data model) (die    1) is not available"),
            std::string::npos);
}

}  // namespace
}  // namespace kal
