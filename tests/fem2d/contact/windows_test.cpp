// The friction a boundary-condition window gives a contact inside it.
#include <gtest/gtest.h>

#include <vector>

#include "fem2d/contact/windows.h"

namespace kal {
namespace {

// Window 2 over the unit square (points 5-8) is the friction window; window 1 (points 1-4)
// is a pressure window that the friction search passes over.
struct Fixture {
  static constexpr int NW = 20;
  std::vector<double> rows = std::vector<double>(2 * NW, 0.0);
  std::vector<double> pts = {0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1};
  FrictionWindows W;
  double& word(int w, int k) { return rows[std::size_t(NW * (w - 1) + k - 1)]; }
  Fixture() {
    word(1, 1) = 8, word(1, 2) = 1, word(1, 3) = 4;
    word(2, 1) = 1, word(2, 2) = 5, word(2, 3) = 8;
    W.BCWIN = View<double>(rows.data(), NW, 2 * NW);
    W.WINPTS = View<double>(pts.data(), 2, 16);
    W.NW = NW, W.count = 2;
  }
};

TEST(ContactWindows, PairWindowGivesTheContactFriction) {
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
