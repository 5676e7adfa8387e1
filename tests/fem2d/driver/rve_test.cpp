#include "fem2d/driver/rve.h"
#include "fem2d/boundary/porous_rve.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/object_table.h"
#include "fem2d/material/tables.h"

#include <gtest/gtest.h>

#include <cmath>

#include "fem2d/dies/die_record.h"
#include "tests/fem2d/driver/die_test_support.h"

namespace kal {
namespace {

using test::Arr;
using test::DieTest;

constexpr int kLd = 60;

// Two time points (t = 0 and 10) of a velocity gradient whose in-plane part doubles.
void fillTimeTable(const double L0[9], double scale10) {
  TIMTAB.NPTS = 2;
  TIMTAB.TIMES[0] = 0.0;
  TIMTAB.TIMES[1] = 10.0;
  for (int c = 1; c <= 9; ++c) {
    TIMTAB.grad(c, 1) = L0[c - 1];
    TIMTAB.grad(c, 2) = scale10 * L0[c - 1];
  }
}

TEST_F(DieTest, RvevolMakesEveryTraceItsTarget) {
  Arr<double> objrec{90, 2};
  Arr<std::int32_t> objtbl{20, 2};
  RSCE.NUMOBJ() = 2;
  objrec(4, 2) = 1000.0;  // volumetric modulus of the last object
  const double L0[9] = {0.1, 0.02, 0, -0.03, 0.05, 0, 0, 0, 0};
  fillTimeTable(L0, 2.0);
  for (int p = 1; p <= 2; ++p) {
    TIMTAB.stress(1, p) = 30.0 * p;
    TIMTAB.stress(2, p) = 60.0;
    TIMTAB.stress(3, p) = 90.0;
  }
  RVEVOL(objrec.view(), objtbl.view());
  for (int p = 1; p <= 2; ++p) {
    const double target = (30.0 * p + 150.0) / 3.0 / 1000.0;
    EXPECT_NEAR(TIMTAB.grad(1, p) + TIMTAB.grad(5, p) + TIMTAB.grad(9, p), target, 1e-15);
    EXPECT_EQ(TIMTAB.grad(9, p), 0.0);  // spread over components 1 and 5 only
    EXPECT_NEAR(TIMTAB.grad(1, p) - TIMTAB.grad(5, p), p * (0.1 - 0.05), 1e-15);
    EXPECT_EQ(TIMTAB.grad(2, p), p * 0.02);
  }
  // With an out-of-plane component the correction is shared by three.
  const double L1[9] = {0.1, 0, 0, 0, 0.05, 0, 0, 0, 0.01};
  fillTimeTable(L1, 1.0);
  RVEVOL(objrec.view(), objtbl.view());
  EXPECT_NEAR(TIMTAB.grad(1, 1) + TIMTAB.grad(5, 1) + TIMTAB.grad(9, 1), 0.06, 1e-15);
  EXPECT_NEAR(TIMTAB.grad(9, 1) - 0.01, (0.06 - 0.16) / 3.0, 1e-15);
  // A porous last object keeps the table as it is.
  objWord(objtbl.view(), 2, kObjPorous) = 1;
  fillTimeTable(L1, 1.0);
  RVEVOL(objrec.view(), objtbl.view());
  EXPECT_EQ(TIMTAB.grad(1, 1), 0.1);
}

// A 2 x 2 cell: boundary row 1 runs counter-clockwise through eight nodes (closed list);
// row 2 holds nodes 9 (on the boundary, code 9), 10 (outside two sides) and 11 (inside).
class RveCell : public DieTest {
 protected:
  Arr<double> bndry{kLd, 2}, rz{2, 11}, urz{2, 11};
  Arr<std::int32_t> objtbl{20, 1}, bndnod{1, 12}, nodcod{2, 11};
  void SetUp() override {
    DieTest::SetUp();
    RSCE.NUMOBJ() = 1;
    objWord(objtbl.view(), 1, kObjState) = 1, objWord(objtbl.view(), 1, kObjFirstBdy) = 1,
                              objWord(objtbl.view(), 1, kObjLastBdy) = 1;
    const double p[8][2] = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}};
    for (int n = 1; n <= 8; ++n) {
      rz(1, n) = p[n - 1][0], rz(2, n) = p[n - 1][1];
      bndnod(n) = n;
      nodcod(1, n) = 13, nodcod(2, n) = 13;
    }
    bndnod(9) = 1;
    nodcod(1, 1) = 9;  // corner node where the side walk starts: y follows L
    nodcod(2, 2) = 9;  // bottom mid-side node: x follows L, y held
    nodcod(1, 4) = 9;  // right mid-side node: y follows L
    bndry(dw::nodeCount, 1) = 9, bndry(dw::firstNode, 1) = 1;
    rz(1, 9) = 1.0, rz(2, 9) = 0.0, nodcod(1, 9) = 9;
    rz(1, 10) = 2.5, rz(2, 10) = 2.5;
    rz(1, 11) = 1.0, rz(2, 11) = 1.0;
    bndnod(10) = 9, bndnod(11) = 10, bndnod(12) = 11;
    bndry(dw::nodeCount, 2) = 3, bndry(dw::firstNode, 2) = 10;
  }
  void sides() { RVESID(objtbl.view(), bndry.view(), bndnod.view(), nodcod.view(), rz.view()); }
};

TEST_F(RveCell, SidesFromTheBoundaryList) {
  sides();
  const double n[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
  const double q[4][2] = {{2, 0}, {2, 2}, {0, 2}, {0, 0}};
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(RVEB.normal(1, k), n[k - 1][0]) << k;
    EXPECT_EQ(RVEB.normal(2, k), n[k - 1][1]) << k;
    EXPECT_EQ(RVEB.point(1, k), q[k - 1][0]) << k;
    EXPECT_EQ(RVEB.point(2, k), q[k - 1][1]) << k;
  }
}

TEST_F(RveCell, ListWhoseOnlyCode9NodeIsLastRecordsNoSide) {
  for (int n = 1; n <= 8; ++n) nodcod(1, n) = nodcod(2, n) = 13;
  bndnod(9) = 9;  // last entry: node 9, the only code-9 node
  sides();
  for (int k = 1; k <= 8; ++k) EXPECT_EQ(RVEB.RVENRM(k), 0.0);
}

TEST_F(RveCell, HomogeneousGradientGivesLxOnTheCodedDofs) {
  sides();
  const double L0[9] = {0.2, 0.1, 0, -0.05, -0.3, 0, 0, 0, 0};
  fillTimeTable(L0, 2.0);
  ADS2.TIMNOW = 4.0;
  SSTU.DTSTEP(1) = 1.0;  // t = 5: half-way, L = 1.5 L0
  RVEMOV(objtbl.view(), bndry.view(), bndnod.view(), nodcod.view(), urz.view(), rz.view());
  const double a = 0.3, b = 0.15, c = -0.075, d = -0.45;
  for (int n = 1; n <= 8; ++n) {
    const double x = rz(1, n), y = rz(2, n);
    if (nodcod(1, n) == 13) {
      EXPECT_NEAR(urz(1, n), a * x + b * y, 1e-15) << n;
    } else {
      EXPECT_EQ(urz(1, n), 0.0) << n;
    }
    if (nodcod(2, n) == 13) {
      EXPECT_NEAR(urz(2, n), c * x + d * y, 1e-15) << n;
    } else {
      EXPECT_EQ(urz(2, n), 0.0) << n;
    }
  }
  // Side 1 (point (2, 0), normal (0, -1)) moves with the cell: P + dt L P, and its normal
  // stays perpendicular to the advanced tangent (1 + a, c).
  EXPECT_NEAR(RVEB.point(1, 1), 2.0 + 2.0 * a, 1e-15);
  EXPECT_NEAR(RVEB.point(2, 1), 2.0 * c, 1e-15);
  const double len = std::hypot(1.0 + a, c);
  EXPECT_NEAR(RVEB.normal(1, 1), c / len, 1e-15);
  EXPECT_NEAR(RVEB.normal(2, 1), -(1.0 + a) / len, 1e-15);
  // Without time points nothing moves.
  TIMTAB.NPTS = 0;
  urz(1, 1) = 7.0;
  RVEMOV(objtbl.view(), bndry.view(), bndnod.view(), nodcod.view(), urz.view(), rz.view());
  EXPECT_EQ(urz(1, 1), 7.0);
}

TEST_F(RveCell, NodeOutsideTwoSidesGoesBackOnTheFirst) {
  sides();
  objWord(objtbl.view(), 1, kObjLastBdy) = 2;
  const double L0[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  fillTimeTable(L0, 1.0);
  RVEFIX(objtbl.view(), bndry.view(), bndnod.view(), nodcod.view(), rz.view());
  EXPECT_DOUBLE_EQ(rz(1, 10), 2.0);  // side 2 (x = 2) comes before side 3 (y = 2)
  EXPECT_DOUBLE_EQ(rz(2, 10), 2.5);
  EXPECT_EQ(nodcod(1, 10), 9);
  EXPECT_EQ(nodcod(2, 10), 9);
  EXPECT_EQ(rz(1, 11), 1.0);  // inside: unchanged
  EXPECT_EQ(nodcod(1, 11), 0);
}

// ----- PORRVE -----

class PorRve : public DieTest {
 protected:
  Arr<double> matrec{160, 1}, objrc{90, 1}, tabdat{1, 4};
  Arr<std::int32_t> objrow{20, 1}, matnum{1, 1}, tabdir{1, 4};
  const double Y = 100.0, R = 0.8;
  void SetUp() override {
    DieTest::SetUp();
    matrec(12) = 1;  // power law ...
    matrec(13) = Y;  // ... with K = Y and no hardening or rate terms: constant flow stress
    objrc(3) = 1e-6;
    objrow(7) = 1;
    matnum(1) = 1;
  }
  void run(double* D, double& D33, double P, int n) {
    PORRVE(matrec.view(), R, D, D33, objrc.view(), 20.0, objrow.view(), matnum.view(),
           tabdat.view(), tabdir.view(), 0.1, P, n);
  }
  // Porous coefficients at R.
  void coefficients(double& A, double& B) const {
    const double c = 1.0 + 1.0 / (9.0 * 0.16 / (1.0 - R));
    A = 3.0 / c;
    B = 1.0 / (3.0 * (3.0 - 3.0 / c));
  }
};

TEST_F(PorRve, ThreeComponentsConvergeToTheClosedForm) {
  double A = 0, B = 0;
  coefficients(A, B);
  const double P = 50.0;
  double D[4] = {1.0, 0.2, 0.2, -0.5};
  double D33 = -0.3;
  // Equal corrections keep the deviator: Q is fixed and J = k sqrt(B J^2 + Q), k = (3 - A) P / Y.
  const double J0 = D[0] + D[3] + D33;
  double Q = 0.0;
  for (double x : {D[0], D[3], D33}) Q += (x - J0 / 3.0) * (x - J0 / 3.0);
  Q = (2.0 / A) * Q + (4.0 / A) * 0.2 * 0.2;
  const double k = (3.0 - A) * P / Y;
  const double J = k * std::sqrt(Q / (1.0 - k * k * B));
  run(D, D33, P, 3);
  EXPECT_NEAR(D[0] + D[3] + D33, J, 2e-4 * std::fabs(J));
  EXPECT_NEAR(D[0] - D[3], 1.5, 1e-12);
  EXPECT_NEAR(D[3] - D33, -0.2, 1e-12);
  EXPECT_EQ(D[1], 0.2);
  EXPECT_EQ(D[2], 0.2);
  EXPECT_EQ(RVEB.PORDRT(1), D[0]);
  EXPECT_LE(RVEB.PORCNV, 1e-4);
}

TEST_F(PorRve, ConvergedStartLeavesTheTensor) {
  double A = 0, B = 0;
  coefficients(A, B);
  // Choose P so that the starting trace is the target: J = (3 - A) e P / Y.
  double D[4] = {0.4, 0.0, 0.0, 0.1};
  double D33 = 0.05;
  const double J = 0.55;
  double Q = 0.0;
  for (double x : {0.4, 0.1, 0.05}) Q += (x - J / 3.0) * (x - J / 3.0);
  Q *= 2.0 / A;
  const double e = std::sqrt(B * J * J + Q);
  run(D, D33, J * Y / ((3.0 - A) * e), 3);
  EXPECT_EQ(D[0], 0.4);
  EXPECT_EQ(D[3], 0.1);
  EXPECT_EQ(D33, 0.05);
}

TEST_F(PorRve, NoConvergenceEndsTheRunWithItsMessage) {
  double D[4] = {1.0, 0.0, 0.0, -0.5};
  double D33 = 0.0;
  EXPECT_THROW(run(D, D33, 50.0, 0), ProcessEnd);  // no component may be corrected
  EXPECT_NE(
      listing_.find("\n\n ******ERROR******\n SOLUTION FOR VOLUMETRIC STRAIN DOES NOT CONVERGE\n"
                    " FOR THE POROUS RVE MODEL\n"),
      std::string::npos);
  EXPECT_EQ(STOPC.ISTOP, 6);
  EXPECT_TRUE(fileExists("REMESH.SCR"));
}

// ----- LINTAB -----

TEST(Lintab, AscendingDescendingAndShortTables) {
  const double x[] = {0.0, 1.0, 3.0};
  const double y[] = {1.0, 3.0, 7.0};
  const double xd[] = {3.0, 1.0, 0.0};
  const double yd[] = {7.0, 3.0, 1.0};
  // Mode 1 extrapolates the first segment before the table and holds the last value after
  // it; mode 2 (descending) the same from the other end.
  struct Case {
    double v, asc, desc;
  };
  const Case cases[] = {
      {0.5, 2.0, 2.0}, {2.0, 5.0, 5.0}, {-1.0, -1.0, 1.0}, {9.0, 7.0, 19.0}, {1.0, 3.0, 3.0}};
  for (const Case& c : cases) {
    double out = -99;
    std::int32_t st = 5;
    LINTAB(c.v, out, x, y, 3, 1, st);
    EXPECT_DOUBLE_EQ(out, c.asc) << c.v;
    EXPECT_EQ(st, 0);
    LINTAB(c.v, out, xd, yd, 3, 2, st);
    EXPECT_DOUBLE_EQ(out, c.desc) << c.v;
  }
  double out = 4.0;
  std::int32_t st = 0;
  LINTAB(0.5, out, x, y, 1, 1, st);
  EXPECT_EQ(st, -1);
  EXPECT_EQ(out, 4.0);
}

}  // namespace
}  // namespace kal
