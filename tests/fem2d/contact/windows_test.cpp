// Boundary-condition windows: a window moving with its velocity or with an object, and the
// values a window gives at a point inside it.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fem2d/common/die_words.h"
#include "fem2d/common/object_table.h"
#include "fem2d/contact/windows.h"

namespace kal {
namespace {

// Two windows over the unit square (points 1-4, then the same square as points 5-8). Window 1
// a pressure window (kind 8) moving with velocity (2, 0); window 2 a heat-exchange window
// (kind 1) following object 1.
struct Fixture {
  static constexpr int NW = 20;
  std::vector<double> rows = std::vector<double>(2 * NW, 0.0);
  std::vector<double> pts = {0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1};
  std::vector<double> bndry = std::vector<double>(40, 0.0);
  std::vector<std::int32_t> objtbl = std::vector<std::int32_t>(kObjRowLength, 0);
  FrictionWindows W;
  double& word(int w, int k) { return rows[std::size_t(NW * (w - 1) + k - 1)]; }
  Fixture() {
    word(1, 1) = 8, word(1, 2) = 1, word(1, 3) = 4, word(1, 4) = 1, word(1, 5) = 2.0;
    word(1, 8) = 5.0, word(1, 10) = 7.0;
    word(2, 1) = 1, word(2, 2) = 5, word(2, 3) = 8, word(2, 4) = -1;
    word(2, 8) = 20.0, word(2, 10) = 0.5, word(2, 13) = 0, word(2, 14) = 0.8, word(2, 18) = 3.0;
    W.BCWIN = View<double>(rows.data(), NW, 2 * NW);
    W.WINPTS = View<double>(pts.data(), 2, 16);
    W.NW = NW, W.count = 2;
    objWord(View<std::int32_t>(objtbl.data(), kObjRowLength, kObjRowLength), 1, kObjFirstBdy) = 1;
  }
  WindowMove move(double dt) {
    return {View<double>(bndry.data(), 40, 40),
            View<std::int32_t>(objtbl.data(), kObjRowLength, kObjRowLength),
            40,
            dt,
            0,
            nullptr};
  }
};

TEST(BoundaryWindows, APointEntersAndLeavesAMovingWindow) {
  Fixture f;
  const double P[2] = {1.5, 0.5}, Q[2] = {0.5, 0.5};
  double v[2] = {-1.0, -1.0};
  std::int32_t w = -1;
  PRSWIN(0.0, P, f.W, {}, {}, 1, 2, w, v);
  EXPECT_EQ(w, 0);  // outside: the caller's values stay
  EXPECT_EQ(v[0], -1.0);
  WINMOV(f.W, f.move(0.5));  // the pressure window moves by (1, 0)
  PRSWIN(0.0, P, f.W, {}, {}, 1, 2, w, v);
  EXPECT_EQ(w, 1);
  EXPECT_EQ(v[0], 5.0);
  EXPECT_EQ(v[1], 7.0);
  PRSWIN(0.0, Q, f.W, {}, {}, 1, 2, w, v);
  EXPECT_EQ(w, 0);
  // A window following an object with zero angular speed only translates.
  f.bndry[dw::velY - 1] = -4.0;
  WINMOV(f.W, f.move(0.5));
  const double below[2] = {0.5, -1.5};
  double h[4] = {9, 9, 9, 9};
  ENVHTX(0.0, Q, f.W, {}, {}, 1, 2, w, 100.0, h, 1);
  EXPECT_EQ(w, 0);
  ENVHTX(0.0, below, f.W, {}, {}, 1, 2, w, 100.0, h, 1);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h[0], 20.0);
  EXPECT_EQ(h[1], 0.5);
  EXPECT_EQ(h[2], 0.8);
  EXPECT_EQ(h[3], 3.0);
  EXPECT_NEAR(f.pts[9], -2.0, 1e-15);
}

TEST(BoundaryWindows, AnObjectWindowTurnsAboutTheRotationCentre) {
  Fixture f;
  f.bndry[dw::omega - 1] = M_PI / 2;  // a quarter turn about the origin in one step
  WINMOV(f.W, f.move(1.0));
  // Point 6 (1, 0) goes to (0, 1); the square now covers [-1, 0] x [0, 1].
  EXPECT_NEAR(f.pts[10], 0.0, 1e-12);
  EXPECT_NEAR(f.pts[11], 1.0, 1e-12);
  const double in[2] = {-0.5, 0.5}, out[2] = {0.5, 0.5};
  double h[4] = {0, 0, 0, 0};
  std::int32_t w = 0;
  ENVHTX(0.0, in, f.W, {}, {}, 2, 2, w, 0.0, h, 1);
  EXPECT_EQ(w, 2);
  ENVHTX(0.0, out, f.W, {}, {}, 2, 2, w, 0.0, h, 1);
  EXPECT_EQ(w, 0);
}

TEST(BoundaryWindows, HeatKindFourKeepsValuesThreeAndFour) {
  Fixture f;
  f.word(2, 1) = 4;
  const double Q[2] = {0.5, 0.5};
  double h[4] = {9, 9, 9, 9};
  std::int32_t w = 0;
  ENVHTX(0.0, Q, f.W, {}, {}, 1, 2, w, 0.0, h, 4);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h[1], 0.5);
  EXPECT_EQ(h[2], 9.0);
  EXPECT_EQ(h[3], 9.0);
}

TEST(BoundaryWindows, PairWindowGivesTheContactFriction) {
  Fixture f;
  f.word(2, 7) = 2, f.word(2, 8) = 0.25;  // window 2 as a friction window: Coulomb 0.25
  std::vector<double> rec(40, 0.0);
  rec[ifw::flag - 1] = 1, rec[ifw::windowSwitch - 1] = 1;
  rec[ifw::firstWindow - 1] = 1, rec[ifw::lastWindow - 1] = 2;
  ContactPoint C;
  C.count = 2, C.nodes[0] = 1, C.nodes[1] = 2;
  C.xy[0][0] = 0.2, C.xy[0][1] = 0.5, C.xy[1][0] = 0.6, C.xy[1][1] = 0.5;
  std::vector<double> pressures = {0, -3.0, 0, 1.0};
  std::int32_t flag = 0, type = 1;
  double value = 0.7;
  IFHTWN(InterfaceRecord{rec.data()}, C, View<double>(pressures.data(), 2, 4), f.W, {}, {}, {},
         flag, type, value);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(type, 2);
  EXPECT_EQ(value, 0.25);
  // Outside the window, or with the window switch off, the pair's law stays.
  C.xy[0][0] = C.xy[1][0] = 3.0;
  type = 1, value = 0.7;
  IFHTWN(InterfaceRecord{rec.data()}, C, View<double>(pressures.data(), 2, 4), f.W, {}, {}, {},
         flag, type, value);
  EXPECT_EQ(type, 1);
  EXPECT_EQ(value, 0.7);
}

}  // namespace
}  // namespace kal
