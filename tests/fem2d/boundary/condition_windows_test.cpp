// Boundary-condition windows: the search rules, a window moving with its velocity or with an
// object (by v dt per step, through the loaded model's items), and the values a window gives
// at a point inside it.
#include "fem2d/boundary/condition_windows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/die_words.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_table.h"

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
  BoundaryWindows W;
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

TEST(BoundaryWindows, SearchRules) {
  Fixture f;
  f.word(1, 1) = 1, f.word(1, 3) = 5;  // window 1: points 1-5, the last repeating the first
  f.pts = {0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1};
  const double inside[2] = {0.5, 0.5}, edge[2] = {1.0, 0.5}, outside[2] = {1.5, 0.5};
  EXPECT_EQ(BCWFND(inside, f.W, 1, 2, 1), 1);
  EXPECT_EQ(BCWFND(edge, f.W, 1, 2, 1), 1);  // on the outline counts as inside
  EXPECT_EQ(BCWFND(outside, f.W, 1, 2, 1), 0);
  EXPECT_EQ(BCWFND(inside, f.W, 2, 2, 1), 2);  // the same square without its repeated point
  EXPECT_EQ(BCWFND(inside, f.W, 1, 2, 8), 0);  // no window of that kind
  f.word(1, 1) = 9;                            // a kind above 8 hides every later window
  EXPECT_EQ(BCWFND(inside, f.W, 1, 2, 1), 0);
  f.word(1, 1) = 1;
  f.word(1, 3) = 1;  // one outline point: the search ends without a window
  EXPECT_EQ(BCWFND(inside, f.W, 1, 2, 1), 0);
}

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

TEST(BoundaryWindows, ARowWithoutAnOutlineInTheItemDoesNotMove) {
  // Word 2 of a window attached to segments names a user routine: a moving row whose range
  // is not in the outline points leaves every point where it is.
  for (auto range : {std::pair{0, 0}, std::pair{5, 9}}) {
    Fixture f;
    f.word(1, 2) = range.first, f.word(1, 3) = range.second;  // moving, velocity (2, 0)
    f.word(2, 4) = 0;                                         // fixed
    const std::vector<double> before = f.pts;
    WINMOV(f.W, f.move(0.5));
    EXPECT_EQ(f.pts, before) << range.first << " " << range.second;
  }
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

// While GETP word 1 is not 0 a window that follows an object turns by the angular speed of
// the last turn taken with the word at 0, not by the object's current speed.
TEST(BoundaryWindows, TheLastTurnIsKeptWhileGetpWordOneIsSet) {
  Fixture f;
  double last = 0.0;
  WindowMove M = f.move(1.0);
  M.lastOmega = &last;
  f.bndry[dw::omega - 1] = M_PI / 2;
  WINMOV(f.W, M);  // word 0: a quarter turn, remembered
  EXPECT_EQ(last, M_PI / 2);
  f.bndry[dw::omega - 1] = 0.0;
  M.getpWord1 = 1;
  WINMOV(f.W, M);  // the remembered quarter turn again: point 6 from (0, 1) to (-1, 0)
  EXPECT_NEAR(f.pts[10], -1.0, 1e-12);
  EXPECT_NEAR(f.pts[11], 0.0, 1e-12);
}

// Without windows the values and the window number stay as the caller had them.
TEST(BoundaryWindows, NoWindowsLeaveTheOutputsAlone) {
  Fixture f;
  f.W.count = 0;
  const double Q[2] = {0.5, 0.5};
  std::int32_t w = -7;
  double p[2] = {1, 2}, h[4] = {3, 4, 5, 6};
  PRSWIN(0.0, Q, f.W, {}, {}, 1, 2, w, p);
  ENVHTX(0.0, Q, f.W, {}, {}, 1, 2, w, 0.0, h, 1);
  EXPECT_EQ(w, -7);
  EXPECT_EQ(p[0], 1.0);
  EXPECT_EQ(h[0], 3.0);
  EXPECT_EQ(h[3], 6.0);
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

// Code 3 of the transfer coefficient: a two-variable table over (time, temperature), the
// time axis (word 11 points) first, then the temperature axis (word 12 points), then the
// values with the time index running fastest; bilinear inside a cell.
TEST(BoundaryWindows, TransferCoefficientFromATwoVariableTable) {
  Fixture f;
  f.word(2, 9) = 3, f.word(2, 10) = 1, f.word(2, 11) = 2, f.word(2, 12) = 3;
  // h(t, T) = 1 + 2 t + 0.01 T at t = 0, 10 and T = 0, 100, 300: bilinear in every cell.
  std::vector<double> tab = {0, 10, 0, 100, 300};
  for (double T : {0.0, 100.0, 300.0})
    for (double t : {0.0, 10.0}) tab.push_back(1 + 2 * t + 0.01 * T);
  std::vector<std::int32_t> dir = {1, 0, static_cast<std::int32_t>(tab.size()) + 1, 0};
  const View<double> TABDAT(tab.data(), 1, static_cast<std::int64_t>(tab.size()));
  const View<std::int32_t> TABDIR(dir.data(), 1, 4);
  const double Q[2] = {0.5, 0.5};
  std::int32_t w = 0;
  for (const auto& [t, T] : {std::pair{2.5, 50.0}, {7.0, 250.0}, {0.0, 300.0}}) {
    double h[4] = {0, 0, 0, 0};
    ENVHTX(t, Q, f.W, TABDAT, TABDIR, 2, 2, w, T, h, 1);
    EXPECT_EQ(w, 2);
    EXPECT_NEAR(h[1], 1 + 2 * t + 0.01 * T, 1e-12) << t << " " << T;
  }
}

// Items laid out one after the other, as a loaded model holds them: the windows of the model
// follow their die step by step.
struct ModelItems {
  std::vector<double> rw;
  std::vector<std::int32_t> iw;
  void install(const std::vector<double>& bcwin, const std::vector<double>& pts,
               const std::vector<double>& bndry, const std::vector<std::int32_t>& objtbl) {
    ADS1 = {};
    ADS2 = {};
    auto real = [&](item::RealItem k, const std::vector<double>& v, std::int32_t ld) {
      itemStart(k) = static_cast<std::int32_t>(rw.size()) + 1;
      rowLength(k) = ld;
      rw.insert(rw.end(), v.begin(), v.end());
    };
    real(item::OBJREC, std::vector<double>(100, 0.0), 100);
    real(item::BNDRY, bndry, 40);
    real(item::BCWIN, bcwin, 20);
    real(item::WINPTS, pts, 2);
    itemStart(item::OBJTBL) = 1, rowLength(item::OBJTBL) = kObjRowLength;
    iw = objtbl;
    itemStart(item::BNDNOD) = static_cast<std::int32_t>(iw.size()) + 1;
    rowLength(item::BNDNOD) = 1;
    iw.push_back(0);
    WORK = {};
    WORK.RWORK = rw.data(), WORK.nRWORK = static_cast<std::int64_t>(rw.size());
    WORK.IWORK = iw.data(), WORK.nIWORK = static_cast<std::int64_t>(iw.size());
  }
  ~ModelItems() {
    WORK = {};
    RSCE = {};
    GETP = {};
  }
};

TEST(BoundaryWindows, AWindowFollowingADieMovesWithItByItsVelocityTimesTheStep) {
  Fixture f;
  f.word(1, 4) = 0;  // window 1 stands still
  std::vector<double> bndry(80, 0.0);
  bndry[40 + dw::velX - 1] = 0.25, bndry[40 + dw::velY - 1] = -3.0;  // the die: record 2
  std::vector<std::int32_t> objtbl(kObjRowLength, 0);
  objtbl[kObjFirstBdy - 1] = 2, objtbl[kObjLastBdy - 1] = 2;
  ModelItems m;
  m.install(f.rows, f.pts, bndry, objtbl);
  RSCE = {};
  RSCE.NUMOBJ() = 1;
  const double dt = 0.1;
  // Without windows in the model nothing moves.
  moveModelWindows(dt);
  const std::int64_t pts = itemStart(item::WINPTS);
  EXPECT_EQ(m.rw[std::size_t(pts - 1 + 8)], 0.0);
  RSCE.NUMWIN() = 2;
  for (int step = 1; step <= 4; ++step) {
    moveModelWindows(dt);
    for (int p = 0; p < 4; ++p) {
      const double x0 = f.pts[std::size_t(8 + 2 * p)], y0 = f.pts[std::size_t(9 + 2 * p)];
      EXPECT_NEAR(m.rw[std::size_t(pts - 1 + 8 + 2 * p)], x0 + 0.25 * dt * step, 1e-12);
      EXPECT_NEAR(m.rw[std::size_t(pts - 1 + 9 + 2 * p)], y0 - 3.0 * dt * step, 1e-12);
      EXPECT_EQ(m.rw[std::size_t(pts - 1 + 2 * p)], f.pts[std::size_t(2 * p)]);  // window 1
    }
  }
  // The model's window is found where the die has taken it.
  const BoundaryWindows W = modelWindows();
  const double atDie[2] = {0.6, 0.5 - 1.2}, left[2] = {0.5, 0.5};
  EXPECT_EQ(BCWFND(atDie, W, 2, 2, 1), 2);
  EXPECT_EQ(BCWFND(left, W, 2, 2, 1), 0);
}

}  // namespace
}  // namespace kal
