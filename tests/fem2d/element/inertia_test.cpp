// Body loads of one element: the summed load of a constant acceleration equals
// -A x area (plane) or -A x integral of r dA (axisymmetric, per radian).
#include <gtest/gtest.h>

#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/element/inertia.h"

namespace kal {
namespace {

struct Case {
  std::int32_t igeo;
  double expectedY;  // summed vertical load for A = 2, R = 0.5 (plus C y in plane geometry)
  double expectedX;  // summed radial / x load for C = 3
};

TEST(InertiaTest, SummedGravityAndRotationLoads) {
  // Element [1,3] x [0,2]: area 4, integral of r dA = 8, of r^2 dA = 52/3 * ... (below).
  const double XY[8] = {1, 0, 3, 0, 3, 2, 1, 2};
  const double intR2 = 2.0 * (27.0 - 1.0) / 3.0;  // integral of r^2 over the element
  const Case cases[] = {{2, -2.0 * 0.5 * 4.0 + 3.0 * 0.5 * 4.0, 3.0 * 0.5 * 8.0},
                        {1, -2.0 * 0.5 * 8.0, 3.0 * 0.5 * intR2}};
  for (const Case& c : cases) {
    double ERES[8] = {};
    INRTM2(XY, ERES, 2.0, 3.0, 0.5, c.igeo, 1, 1);
    double fx = 0.0, fy = 0.0;
    for (int k = 0; k < 4; ++k) {
      fx += ERES[2 * k];
      fy += ERES[2 * k + 1];
    }
    EXPECT_NEAR(fy, c.expectedY, 1e-12) << "geometry " << c.igeo;
    EXPECT_NEAR(fx, c.expectedX, 1e-12) << "geometry " << c.igeo;
  }
}

TEST(InertiaTest, ZeroOrNegativeCoefficientsAddNothing) {
  const double XY[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  double ERES[8] = {};
  INRTM2(XY, ERES, 0.0, 0.0, 1.0, 2, 1, 1);
  INRTM2(XY, ERES, -1.0, -2.0, 1.0, 2, 1, 1);
  for (double v : ERES) EXPECT_EQ(v, 0.0);
}

TEST(InertiaTest, RecordBranchFollowsDirection) {
  const double XY[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  double ERES[8] = {};
  const double D[3] = {0.6, -0.8, 0.0};
  double E[3] = {1.0, 0.0, 0.0};
  INRTR2(XY, ERES, 5.0, 0.0, 1.0, 2, 1, 1, D, E, 0.0, 0.0);
  double fx = 0.0, fy = 0.0;
  for (int k = 0; k < 4; ++k) {
    fx += ERES[2 * k];
    fy += ERES[2 * k + 1];
  }
  EXPECT_NEAR(fx, 3.0, 1e-12);
  EXPECT_NEAR(fy, -4.0, 1e-12);
}

}  // namespace
}  // namespace kal
