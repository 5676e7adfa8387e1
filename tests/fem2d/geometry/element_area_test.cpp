#include "fem2d/geometry/element_area.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kal {
namespace {

constexpr double kPiSingle = 3.141590118408203;

TEST(Trigeo, UnitSquareAreaAndVolume) {
  const double square[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  double r = 0;
  for (int type : {2, 4, 5}) {
    TRIGEO(square, r, type);
    EXPECT_DOUBLE_EQ(r, 1.0) << type;
  }
  for (int type : {1, 3}) {
    TRIGEO(square, r, type);
    EXPECT_DOUBLE_EQ(r, kPiSingle) << type;  // area 1 x radius 0.5 x 2 x pi
  }
}

TEST(Trigeo, TrapezoidRingFollowsPappus) {
  // Cross-section r in [1, 3 - z], z in [0, 1]: area 1.5, first moment about the axis 8/3,
  // so the ring's volume is 2 pi x 8/3 (Pappus) with the single-precision pi.
  const double trapezoid[8] = {1, 0, 3, 0, 2, 1, 1, 1};
  double area = 0, volume = 0;
  TRIGEO(trapezoid, area, 2);
  TRIGEO(trapezoid, volume, 1);
  EXPECT_NEAR(area, 1.5, 1e-14);
  EXPECT_NEAR(volume, 2.0 * kPiSingle * 8.0 / 3.0, 1e-13);
  // Every starting node of the same element gives the same measures.
  const double rotated[8] = {3, 0, 2, 1, 1, 1, 1, 0};
  double v2 = 0;
  TRIGEO(rotated, v2, 1);
  EXPECT_NEAR(v2, volume, 1e-13);
  // Far from the axis the volume is the area times the circle of the centroid radius.
  const double far[8] = {101, 0, 103, 0, 102, 1, 101, 1};
  TRIGEO(far, v2, 3);
  EXPECT_NEAR(v2, 2.0 * kPiSingle * 1.5 * (100.0 + 16.0 / 9.0), 1e-10);
}

}  // namespace
}  // namespace kal
