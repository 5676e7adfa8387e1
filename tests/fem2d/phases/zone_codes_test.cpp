// The zone of a temperature against two limits and the code of a temperature change.
#include <gtest/gtest.h>

#include "fem2d/common/solidification_blocks.h"
#include "fem2d/phases/zone_codes.h"

namespace kal::test {
namespace {

TEST(ZoneCodes, ZonesAndTransitions) {
  // Limits in either order give the same zones; a value at a limit lies on its upper side.
  EXPECT_EQ(TZONE3(1500.0, 1400.0, 1450.0), 1);
  EXPECT_EQ(TZONE3(1450.0, 1400.0, 1450.0), 1);
  EXPECT_EQ(TZONE3(1450.0, 1450.0, 1400.0), 1);
  EXPECT_EQ(TZONE3(1400.0, 1450.0, 1400.0), 2);
  EXPECT_EQ(TZONE3(1399.0, 1400.0, 1450.0), 3);
  struct Case {
    double T, dT;
    int direction, code;
  };
  const Case cases[] = {
      {1500.0, -200.0, 1, 2},                          // cooling through the whole interval
      {1500.0, -200.0, 2, -2}, {1420.0, 10.0, 1, 3},   // staying inside
      {1420.0, 10.0, 2, 3},    {1500.0, -80.0, 1, 1},  // entering from the liquid side
      {1420.0, -30.0, 1, 4},                           // leaving on the far side
      {1300.0, 300.0, 2, 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TZNTRN(c.T, c.dT, 0.0, 0, 1450.0, 1400.0, c.direction), c.code) << c.T << " " << c.dT;
  // Mode above 2: the reference is taken off the end value.
  EXPECT_EQ(TZNTRN(1500.0, 0.0, 80.0, 3, 1450.0, 1400.0, 1), 1);
  EXPECT_EQ(TZNTRN(1500.0, 0.0, 80.0, 2, 1450.0, 1400.0, 1), 0);
  // TZNTR2 zones the end value against both limits minus the shift: 1470 against 1400 and
  // 1350 lies on the liquid side (a move out of the interval against direction 1), while a
  // shift of -50 keeps it inside.
  EXPECT_EQ(TZNTR2(1420.0, 50.0, 0.0, 0, 1450.0, 1400.0, 50.0, 1), -1);
  EXPECT_EQ(TZNTR2(1420.0, 50.0, 0.0, 0, 1450.0, 1400.0, -50.0, 1), 3);
  // Liquidus and solidus of the solidification data; the table of the pair under evaluation.
  SOLID = {};
  SOLID.TLIQ = 1450.0, SOLID.TSOL = 1400.0;
  EXPECT_EQ(SLZONE(1425.0), 2);
  SOLID.LHTDIR = 2;
  EXPECT_EQ(SLZTRN(1500.0, -200.0, 0.0, 0), -2);
  SOLID.LHTDIR = 1;
  EXPECT_EQ(SLZTRN(1500.0, -200.0, 0.0, 0), 2);
}

}  // namespace
}  // namespace kal::test
