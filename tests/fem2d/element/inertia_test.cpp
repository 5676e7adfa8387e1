// Body loads of one element: the summed load of a constant acceleration equals
// -A x area (plane) or -A x integral of r dA (axisymmetric, per radian).
#include <gtest/gtest.h>

#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/element/inertia.h"

namespace kal {
namespace {

// The coefficients A, C (and the record directions D, E) and one element.
BodyLoadCoefficients coefficients(double A, double C) {
  BodyLoadCoefficients bl;
  bl.A = A, bl.C = C;
  return bl;
}
BodyLoadElement element(const double* XY, double* ERES, double RELDEN, std::int32_t IGEOTP) {
  BodyLoadElement el;
  el.XY = XY, el.ERES = ERES, el.RELDEN = RELDEN, el.IGEOTP = IGEOTP, el.NEL = 1, el.IOBJ = 1;
  return el;
}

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
    INRTM2(coefficients(2.0, 3.0), element(XY, ERES, 0.5, c.igeo));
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
  INRTM2(coefficients(0.0, 0.0), element(XY, ERES, 1.0, 2));
  INRTM2(coefficients(-1.0, -2.0), element(XY, ERES, 1.0, 2));
  for (double v : ERES) EXPECT_EQ(v, 0.0);
}

TEST(InertiaTest, RecordBranchFollowsDirection) {
  const double XY[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  double ERES[8] = {};
  BodyLoadCoefficients bl = coefficients(5.0, 0.0);
  bl.D[0] = 0.6, bl.D[1] = -0.8, bl.D[2] = 0.0;
  INRTR2(bl, element(XY, ERES, 1.0, 2));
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
