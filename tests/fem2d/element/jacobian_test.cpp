#include "fem2d/element/jacobian.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "fem2d/element/jacobian.h"
#include "rvp_test_support.h"

namespace kal {
namespace {

using test::ElementTest;

class JacobianTest : public ElementTest {};

constexpr double kUnit[8] = {0, 0, 1, 0, 1, 1, 0, 1};

TEST_F(JacobianTest, Jacq4UnitSquareAtCentreForEveryGeometryWord) {
  struct Case {
    int igeo;
    double dxj;
  } cases[] = {{2, 0.25}, {4, 0.25}, {5, 0.25}, {1, 0.125}, {3, 0.125}, {0, 0.125}, {-1, 0.125}};
  for (const Case& c : cases) {
    double shp[4], dshp[8], dxj = -1;
    JACQ4(kUnit, 0.0, 0.0, 7, c.igeo, shp, dshp, dxj, 2);
    EXPECT_DOUBLE_EQ(dxj, c.dxj) << "IGEO " << c.igeo;
    for (double n : shp) EXPECT_DOUBLE_EQ(n, 0.25);
    const double expected[8] = {-0.5, -0.5, 0.5, -0.5, 0.5, 0.5, -0.5, 0.5};
    for (int i = 0; i < 8; ++i) EXPECT_DOUBLE_EQ(dshp[i], expected[i]) << "IGEO " << c.igeo;
  }
  EXPECT_TRUE(listing.empty());
}

// On a distorted element the global derivatives reproduce the coordinates exactly
// (sum dNk/dx xk = 1, sum dNk/dy xk = 0, ...) and the determinant is the area rate.
TEST_F(JacobianTest, Jacq4DerivativesReproduceLinearFields) {
  const double xy[8] = {0.1, -0.2, 2.3, 0.1, 1.9, 1.7, -0.3, 1.2};
  const double pts[][2] = {{-0.3, 0.7}, {0.57735026918963, -0.57735026918963}, {0.9, 0.9}};
  for (const auto& p : pts) {
    double shp[4], dshp[8], dxj;
    JACQ4(xy, p[0], p[1], 1, 2, shp, dshp, dxj, 1);
    double xx = 0, xy_ = 0, yx = 0, yy = 0, sum = 0;
    for (int k = 0; k < 4; ++k) {
      xx += dshp[2 * k] * xy[2 * k];
      xy_ += dshp[2 * k + 1] * xy[2 * k];
      yx += dshp[2 * k] * xy[2 * k + 1];
      yy += dshp[2 * k + 1] * xy[2 * k + 1];
      sum += shp[k];
    }
    EXPECT_NEAR(xx, 1.0, 1e-14);
    EXPECT_NEAR(yy, 1.0, 1e-14);
    EXPECT_NEAR(xy_, 0.0, 1e-14);
    EXPECT_NEAR(yx, 0.0, 1e-14);
    EXPECT_NEAR(sum, 1.0, 1e-15);
    // The determinant against dx/dS dy/dT - dx/dT dy/dS by finite differences of the map.
    auto map = [&](double s, double t, double& x, double& y) {
      const double n[4] = {(1 - s) * (1 - t) / 4, (1 + s) * (1 - t) / 4, (1 + s) * (1 + t) / 4,
                           (1 - s) * (1 + t) / 4};
      x = y = 0;
      for (int k = 0; k < 4; ++k) {
        x += n[k] * xy[2 * k];
        y += n[k] * xy[2 * k + 1];
      }
    };
    const double h = 1e-6;
    double x1, y1, x2, y2, x3, y3, x4, y4;
    map(p[0] + h, p[1], x1, y1);
    map(p[0] - h, p[1], x2, y2);
    map(p[0], p[1] + h, x3, y3);
    map(p[0], p[1] - h, x4, y4);
    const double det = ((x1 - x2) * (y3 - y4) - (x3 - x4) * (y1 - y2)) / (4 * h * h);
    EXPECT_NEAR(dxj, det, 1e-8);
  }
}

TEST_F(JacobianTest, Jacq4AxisEdgeGivesZeroWithoutStop) {
  double shp[4], dshp[8], dxj = -1;
  JACQ4(kUnit, -1.0, 0.3, 1, 1, shp, dshp, dxj, 1);
  EXPECT_EQ(dxj, 0.0);
  EXPECT_EQ(STOPC.ISTOP, 0);
}

// Design derivatives of a sensitivity solve against finite differences of the
// determinant and the derivatives along the design velocities.
TEST_F(JacobianTest, Jacq4DesignDerivativesMatchFiniteDifferences) {
  const double xy[8] = {0.5, 0.0, 2.0, 0.2, 1.8, 1.5, 0.4, 1.1};
  const double vel[8] = {0.3, -0.1, 0.2, 0.4, -0.5, 0.1, 0.2, 0.3};
  for (int igeo : {1, 2}) {
    OPTIM1.IOPT(3) = 1;
    OPTIM1.ISENS = 1;
    SMTP.IRUNTP = 1;
    for (int i = 0; i < 8; ++i) RVPSNS.DVELEM[i] = vel[i];
    double shp[4], dshp[8], dxj;
    JACQ4(xy, 0.3, -0.4, 1, igeo, shp, dshp, dxj, 1);
    const double ddxj = RVPSNS.DDXJ;
    double ddshp[8];
    for (int i = 0; i < 8; ++i) ddshp[i] = RVPSNS.DDSHP[i];
    OPTIM1 = {};
    const double h = 1e-6;
    double xp[8], xm[8], dp[8], dm[8], jp, jm;
    for (int i = 0; i < 8; ++i) {
      xp[i] = xy[i] + h * vel[i];
      xm[i] = xy[i] - h * vel[i];
    }
    JACQ4(xp, 0.3, -0.4, 1, igeo, shp, dp, jp, 1);
    JACQ4(xm, 0.3, -0.4, 1, igeo, shp, dm, jm, 1);
    EXPECT_NEAR(ddxj, (jp - jm) / (2 * h), 1e-7) << "IGEO " << igeo;
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(ddshp[i], (dp[i] - dm[i]) / (2 * h), 1e-7);
  }
  // A thermal-only run gives zeros; another pass word leaves them untouched.
  OPTIM1.IOPT(3) = 1;
  OPTIM1.ISENS = 1;
  SMTP.IRUNTP = 2;
  RVPSNS.DDXJ = 5.0;
  double shp[4], dshp[8], dxj;
  JACQ4(xy, 0.0, 0.0, 1, 2, shp, dshp, dxj, 1);
  EXPECT_EQ(RVPSNS.DDXJ, 0.0);
  OPTIM1.ISENS = 2;
  RVPSNS.DDXJ = 5.0;
  JACQ4(xy, 0.0, 0.0, 1, 2, shp, dshp, dxj, 1);
  EXPECT_EQ(RVPSNS.DDXJ, 5.0);
}

TEST_F(JacobianTest, JacobjStrainRateMatrixAndDisplacedGeometry) {
  // Unit square, axisymmetric, at the centre: columns of node 3 (x = 1, y = 1).
  double shp[4], B[32], dxj;
  const View<double> none;
  JACOBJ(kUnit, none, 0.0, 0.0, dxj, shp, B, 1, 1, 1, 1);
  EXPECT_DOUBLE_EQ(dxj, 0.125);
  const double col5[4] = {0.5, 0.0, 0.25 / 0.5, 0.5};  // (dN3/dx, 0, N3/r, dN3/dy)
  const double col6[4] = {0.0, 0.5, 0.0, 0.5};
  for (int i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(B[4 * 4 + i], col5[i]);
    EXPECT_DOUBLE_EQ(B[5 * 4 + i], col6[i]);
  }
  // Plane strain: no hoop row.
  JACOBJ(kUnit, none, 0.0, 0.0, dxj, shp, B, 2, 1, 1, 1);
  EXPECT_DOUBLE_EQ(dxj, 0.25);
  for (int m = 0; m < 8; ++m) EXPECT_EQ(B[4 * m + 2], 0.0);
  // MODE 2: the geometry of XY - DU, DU read with its column length (3 here).
  const double xy2[8] = {1, 2, 3, 2, 3, 4, 1, 4};        // the square [1,3]x[2,4]
  double du[12] = {1, 2, 9, 2, 2, 9, 2, 3, 9, 1, 3, 9};  // moves it back to the unit square
  JACOBJ(xy2, View<double>(du, 3, 12), 0.0, 0.0, dxj, shp, B, 1, 2, 1, 1);
  EXPECT_DOUBLE_EQ(dxj, 0.125);  // unit square about r = 0.5
}

// A point on the axis (S = -1 with nodes 1 and 4 at r = 0) has a zero radius-weighted
// determinant; its hoop terms stay finite (zero) instead of N/0.
TEST_F(JacobianTest, PointOnTheAxisKeepsFiniteHoopTerms) {
  double shp[4], b4[32], b6[72], dxj = -1;
  const View<double> none;
  JACOBJ(kUnit, none, -1.0, 0.2, dxj, shp, b4, 1, 1, 1, 1);
  EXPECT_EQ(dxj, 0.0);
  for (double b : b4) EXPECT_TRUE(std::isfinite(b));
  for (int m = 0; m < 8; ++m) EXPECT_EQ(b4[4 * m + 2], 0.0);
  JACTR3(kUnit, none, -1.0, 0.2, dxj, shp, b6, 3, 1, 1, 1);
  EXPECT_EQ(dxj, 0.0);
  for (double b : b6) EXPECT_TRUE(std::isfinite(b));
  EXPECT_EQ(STOPC.ISTOP, 0);
}

TEST_F(JacobianTest, SixComponentMatricesAtTheCentre) {
  const double xy[8] = {1, 0, 2, 0, 2, 1, 1, 1};  // [1,2] x [0,1]
  const View<double> none;
  double shp[4], b[72], dxj;
  auto at = [&](int i, int m) { return b[(m - 1) * 6 + i - 1]; };
  JACTR3(xy, none, 0.0, 0.0, dxj, shp, b, 2, 1, 1, 1);  // radius-weighted whatever IGEO
  EXPECT_DOUBLE_EQ(dxj, 1.5 * 0.25);
  // node 3: u column 7, v column 8, w column 9
  const double u[6] = {0.5, 0, 0.25 / 1.5, 0.5, 0, 0};
  const double v[6] = {0, 0.5, 0, 0.5, 0, 0};
  const double w[6] = {0, 0, 0, 0, 0.5, 0.5 - 0.25 / 1.5};
  for (int i = 1; i <= 6; ++i) {
    EXPECT_DOUBLE_EQ(at(i, 7), u[i - 1]);
    EXPECT_DOUBLE_EQ(at(i, 8), v[i - 1]);
    EXPECT_DOUBLE_EQ(at(i, 9), w[i - 1]);
  }
  JACTR5(xy, none, 0.0, 0.0, dxj, shp, b, 3, 1, 1, 1);  // never radius-weighted
  EXPECT_DOUBLE_EQ(dxj, 0.25);
  for (int m = 1; m <= 12; ++m) EXPECT_EQ(at(3, m), 0.0);
  EXPECT_DOUBLE_EQ(at(6, 9), 0.5);
  // MODE 2: the radius of XY - DU (here the element moved out by 1).
  const double moved[8] = {2, 0, 3, 0, 3, 1, 2, 1};
  double du[8] = {1, 0, 1, 0, 1, 0, 1, 0};
  JACTR3(moved, View<double>(du, 2, 8), 0.0, 0.0, dxj, shp, b, 3, 2, 1, 1);
  EXPECT_DOUBLE_EQ(dxj, 1.5 * 0.25);
  EXPECT_DOUBLE_EQ(at(3, 7), 0.25 / 1.5);
}

TEST_F(JacobianTest, CenjacUnitSquareAndDegenerateElement) {
  CENJAC(kUnit);
  EXPECT_DOUBLE_EQ(CJAC.DET, 0.25);
  const double dx[4] = {-0.5, 0.5, 0.5, -0.5}, dy[4] = {-0.5, -0.5, 0.5, 0.5};
  for (int k = 1; k <= 4; ++k) {
    EXPECT_DOUBLE_EQ(CJAC.DNDX(k), dx[k - 1]);
    EXPECT_DOUBLE_EQ(CJAC.DNDY(k), dy[k - 1]);
  }
  // Folded and degenerate elements: finite outputs with the small positive determinant.
  const double flat[8] = {0, 0, 1, 0, 2, 0, 3, 0};
  const double clockwise[8] = {0, 0, 0, 1, 1, 1, 1, 0};
  for (const double* xy : {flat, clockwise}) {
    CENJAC(xy);
    EXPECT_EQ(CJAC.DET, static_cast<double>(1.0e-8f));
    for (int k = 1; k <= 4; ++k) {
      EXPECT_TRUE(std::isfinite(CJAC.DNDX(k)));
      EXPECT_TRUE(std::isfinite(CJAC.DNDY(k)));
    }
  }
}

// Folded elements: the exact messages, the one-object remesh list, stop state 3, the end
// of the run.
TEST_F(JacobianTest, FoldedElementsStopWithRemeshRequest) {
  const double clockwise[8] = {0, 0, 0, 1, 1, 1, 1, 0};
  const double reentrant[8] = {0, 0, 2, 0, 0.9, 0.9, 0, 2};
  // Flattened onto a line: the determinant is exactly (negative) zero.
  const double collapsed[8] = {0, 0, 1, 0, 1, 0, 0, 0};
  const std::string head = "\n SORRY, NEGATIVE JACOBIAN DETECTED AT ELEMENT NO.    12";
  struct Case {
    const char* name;
    const double* xy;
    int routine;  // 0 JACOBJ, 1 JACQ4, 2 JACTR3, 3 JACTR5
    std::string text;
  } cases[] = {
      // The corner check flags the clockwise and the re-entrant element first: the value
      // printed is the determinant of the previous (valid) evaluation.
      {"clockwise JACOBJ", clockwise, 0,
       head + " OF OBJECT    3\n DXJ,S,T  =        0.2500000     -0.5773503     -0.5773503\n"},
      {"re-entrant JACOBJ", reentrant, 0,
       head + " OF OBJECT    3\n DXJ,S,T  =        0.2500000     -0.5773503     -0.5773503\n"},
      {"collapsed JACOBJ", collapsed, 0,
       head + " OF OBJECT    3\n DXJ,S,T  =       -0.0000000     -0.5773503     -0.5773503\n"},
      {"clockwise JACQ4", clockwise, 1,
       head + "\n DXJ,S,T  =       -0.2500000     -0.5773503     -0.5773503\n"},
      {"collapsed JACQ4", collapsed, 1,
       head + "\n DXJ,S,T  =       -0.0000000     -0.5773503     -0.5773503\n"},
      {"clockwise JACTR3", clockwise, 2,
       head + " OF OBJECT    3\n DXJ,S,T  =        0.2500000     -0.5773503     -0.5773503\n"},
      {"collapsed JACTR5", collapsed, 3,
       head + " OF OBJECT    3\n DXJ,S,T  =       -0.0000000     -0.5773503     -0.5773503\n"},
  };
  const double g = -0.57735026918963;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    STOPC = {};
    double shp[4], b[72], dxj;
    const View<double> none;
    JACOBJ(kUnit, none, 0.0, 0.0, dxj, shp, b, 2, 1, 3, 12);  // a valid evaluation first
    listing.clear();
    const bool ended = ends([&] {
      switch (c.routine) {
        case 0: JACOBJ(c.xy, none, g, g, dxj, shp, b, 2, 1, 3, 12); break;
        case 1: JACQ4(c.xy, g, g, 12, 2, shp, b, dxj, 3); break;
        case 2: JACTR3(c.xy, none, g, g, dxj, shp, b, 3, 1, 3, 12); break;
        default: JACTR5(c.xy, none, g, g, dxj, shp, b, 5, 1, 3, 12); break;
      }
    });
    EXPECT_TRUE(ended);
    EXPECT_EQ(listing, c.text);
    expectRemeshOf(3);
    // The stop report asks for the remesh of object 3.
    std::ifstream in("REMESH.SCR");
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first.substr(0, 7), "      3");
  }
  // The re-entrant element still has positive determinants at the Gauss points: only the
  // corner check stops it.
  STOPC = {};
  double shp[4], dshp[8], dxj;
  for (double s : {g, -g})
    for (double t : {g, -g}) {
      JACQ4(reentrant, s, t, 1, 2, shp, dshp, dxj, 1);
      EXPECT_GT(dxj, 0.0);
    }
}

}  // namespace
}  // namespace kal
