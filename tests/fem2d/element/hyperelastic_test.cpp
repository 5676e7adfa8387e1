// Hyperelastic constitutive routines: the neo-Hookean stress against its closed form in
// uniaxial stretch and pure dilatation, zero stress under rigid rotation, objectivity, and
// the spatial tangent against a finite difference of the Kirchhoff stress.
#include "fem2d/element/hyperelastic.h"

#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/step_arrays.h"
#include "lib2d/process.h"

namespace kal {
namespace {

constexpr double kMu = 80.0, kLambda = 120.0;
const double kNeo[2] = {kMu, kLambda};

struct Point {
  double S[4] = {}, D[4][4] = {};
};

Point evaluate(const double F[3][3], int model = 1, const double* c = kNeo) {
  Point p;
  HYPCNS(F, model, c, p.S, p.D);
  return p;
}

void diag(double F[3][3], double a, double b, double c) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) F[i][j] = 0.0;
  F[0][0] = a, F[1][1] = b, F[2][2] = c;
}

TEST(Hyperelastic, NeoHookeanStretchFollowsTheClosedForm) {
  // F = diag(l1, l2, l3): s_i = (mu (l_i^2 - 1) + lambda ln J) / J, no shear. The lateral
  // stretch of the uniaxial stress state (s2 = s3 = 0) is found by bisection on the closed
  // form, and the element routine gives zero lateral stress there.
  const double l1 = 1.3;
  auto lateral = [&](double l) {
    const double J = l1 * l * l;
    return (kMu * (l * l - 1.0) + kLambda * std::log(J)) / J;
  };
  double lo = 0.5, hi = 1.0;
  for (int k = 0; k < 200; ++k) {
    const double mid = 0.5 * (lo + hi);
    (lateral(mid) > 0.0 ? hi : lo) = mid;
  }
  const double l = 0.5 * (lo + hi), J = l1 * l * l;
  double F[3][3];
  diag(F, l1, l, l);
  const Point p = evaluate(F);
  EXPECT_NEAR(p.S[0], (kMu * (l1 * l1 - 1.0) + kLambda * std::log(J)) / J, 1e-12);
  EXPECT_NEAR(p.S[1], 0.0, 1e-9);
  EXPECT_NEAR(p.S[2], 0.0, 1e-9);
  EXPECT_EQ(p.S[3], 0.0);
  // Pure dilatation k: s = (mu (k^2 - 1) + lambda ln k^3) / k^3 in every direction.
  const double k = 1.05;
  diag(F, k, k, k);
  const Point v = evaluate(F);
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(v.S[i], (kMu * (k * k - 1.0) + kLambda * std::log(k * k * k)) / (k * k * k), 1e-12);
}

TEST(Hyperelastic, RigidRotationGivesZeroStressAndStressTurnsWithTheBody) {
  for (int model : {1, 2}) {
    SCOPED_TRACE(model);
    const double mr[3] = {30.0, 10.0, 0.01};
    const double* c = model == 1 ? kNeo : mr;
    double F[3][3];
    diag(F, 1, 1, 1);
    Point p = evaluate(F, model, c);
    for (double s : p.S) EXPECT_NEAR(s, 0.0, 1e-12);
    const double t = 0.7, cs = std::cos(t), sn = std::sin(t);
    double R[3][3] = {{cs, -sn, 0}, {sn, cs, 0}, {0, 0, 1}};
    p = evaluate(R, model, c);
    for (double s : p.S) EXPECT_NEAR(s, 0.0, 1e-10);
    // A stretch then the rotation: the rotated stress R s R^T.
    double U[3][3];
    diag(U, 1.2, 0.9, 1.0);
    U[0][1] = U[1][0] = 0.1;
    double RU[3][3] = {};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) RU[i][j] += R[i][k] * U[k][j];
    const Point a = evaluate(U, model, c), b = evaluate(RU, model, c);
    const double s11 = a.S[0], s22 = a.S[1], s12 = a.S[3];
    EXPECT_NEAR(b.S[0], cs * cs * s11 - 2 * cs * sn * s12 + sn * sn * s22, 1e-10);
    EXPECT_NEAR(b.S[1], sn * sn * s11 + 2 * cs * sn * s12 + cs * cs * s22, 1e-10);
    EXPECT_NEAR(b.S[3], cs * sn * (s11 - s22) + (cs * cs - sn * sn) * s12, 1e-10);
    EXPECT_NEAR(b.S[2], a.S[2], 1e-10);
  }
}

TEST(Hyperelastic, NeoHookeanTangentIsTheDerivativeOfTheKirchhoffStress) {
  // With F(e) = (I + e h) F and h symmetric, (d tau / de - h tau - tau h) = J D : h, where
  // D acts on (h11, h22, h33, 2 h12).
  double F[3][3];
  diag(F, 1.1, 0.92, 1.03);
  F[0][1] = 0.15;
  F[1][0] = -0.05;
  const double hs[4][4] = {
      {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 0.5}};  // h11, h22, h33, h12
  const Point p = evaluate(F);
  const double J = (F[0][0] * F[1][1] - F[0][1] * F[1][0]) * F[2][2];
  for (int c = 0; c < 4; ++c) {
    SCOPED_TRACE(c);
    double h[3][3] = {{hs[c][0], hs[c][3], 0}, {hs[c][3], hs[c][1], 0}, {0, 0, hs[c][2]}};
    auto kirchhoff = [&](double e, double tau[3][3]) {
      double Fe[3][3] = {};
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
          for (int k = 0; k < 3; ++k) Fe[i][j] += ((i == k) + e * h[i][k]) * F[k][j];
      const Point q = evaluate(Fe);
      const double Je = (Fe[0][0] * Fe[1][1] - Fe[0][1] * Fe[1][0]) * Fe[2][2];
      const double s[3][3] = {{q.S[0], q.S[3], 0}, {q.S[3], q.S[1], 0}, {0, 0, q.S[2]}};
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) tau[i][j] = Je * s[i][j];
    };
    const double e = 1e-6;
    double tp[3][3], tm[3][3], t0[3][3];
    kirchhoff(e, tp);
    kirchhoff(-e, tm);
    kirchhoff(0.0, t0);
    double lie[3][3];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        double ht = 0.0;
        for (int k = 0; k < 3; ++k) ht += h[i][k] * t0[k][j] + t0[i][k] * h[k][j];
        lie[i][j] = (tp[i][j] - tm[i][j]) / (2 * e) - ht;
      }
    const double voigt[4] = {hs[c][0], hs[c][1], hs[c][2], 2 * hs[c][3]};
    const int idx[4][2] = {{0, 0}, {1, 1}, {2, 2}, {0, 1}};
    for (int r = 0; r < 4; ++r) {
      double Dh = 0.0;
      for (int k = 0; k < 4; ++k) Dh += p.D[r][k] * voigt[k];
      EXPECT_NEAR(lie[idx[r][0]][idx[r][1]], J * Dh, 1e-5 * kLambda) << "row " << r;
    }
  }
}

TEST(Hyperelastic, VolumeFlagAndOtherModels) {
  STPLP.IHYPSZ = 0;
  double F[3][3];
  diag(F, 1.0, 5.0e-8, 1.0);
  evaluate(F);
  EXPECT_EQ(STPLP.IHYPSZ, 1);
  STPLP.IHYPSZ = 0;
  diag(F, 1.2, 1.0, 1.0);
  const Point z = evaluate(F, 3);
  for (double s : z.S) EXPECT_EQ(s, 0.0);
  for (auto& row : z.D)
    for (double d : row) EXPECT_EQ(d, 0.0);
  EXPECT_EQ(STPLP.IHYPSZ, 0);
  // Strong dilatation: 1.01 ln J > mu / lambda reduces lambda in the tangent only.
  const double k = 1.5;
  diag(F, k, k, k);
  const Point s = evaluate(F);
  const double J = k * k * k, lp = kMu / (1.01 * std::log(J));
  EXPECT_NEAR(s.D[0][1], lp / J, 1e-12);
  EXPECT_NEAR(s.S[0], (kMu * (k * k - 1.0) + kLambda * std::log(J)) / J, 1e-12);
}

}  // namespace
}  // namespace kal

// ---------------------------------------------------------------------------------------
// The hyperelastic element.

namespace kal {
namespace {

struct HyperElement {
  double xy[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  double du[8] = {};
  double vel[8] = {};
  double temp[4] = {20, 20, 20, 20}, dtmp[4] = {};
  double K[64] = {}, R[8] = {}, efstr = 0.0;
  std::vector<double> hyipst = std::vector<double>(32, 0.0), resinc = std::vector<double>(26, 0.0);
  std::vector<double> objrec = std::vector<double>(100, 0.0), mat = std::vector<double>(160, 0.0);
  std::vector<double> tab = {0.0};
  std::vector<std::int32_t> dir = {1, 0};

  void run(int igeo, int itform = 1, int ireson = 0) {
    HyperElementArgs a;
    a.ESTIF = K, a.ERES = R, a.MATREC = View<double>(mat.data(), 160, 160);
    a.TABDAT = View<double>(tab.data(), 1, 1), a.TABDIR = View<std::int32_t>(dir.data(), 2, 2);
    a.XY = xy, a.DU = du, a.VEL = vel, a.OBJREC = View<double>(objrec.data(), 100, 100);
    a.TEMP = temp, a.DTMP = dtmp, a.EFSTR = &efstr, a.IGEOTP = igeo, a.ITFORM = itform;
    a.IOBJ = 1, a.IELM = 2, a.NEL = 2, a.IRESON = ireson, a.MAT = 1;
    a.RESINC = View<double>(resinc.data(), 13, 26), a.HYIPST = View<double>(hyipst.data(), 4, 32);
    HYPSTF(a);
  }
  // Stress component i (1..4) of point p (1..4) of the element (number 2).
  double stress(int p, int i) const { return hyipst[(4 + p - 1) * 4 + i - 1]; }
};

class HyperElementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SSTU = {};
    SSTU.DTSTEP(1) = 0.5;
    SMTP = {};
    SMTP.IRUNTP = 1;  // no thermal strain
    HYPR = {};
    HYPR.HYPMDL = 1;
    HYPR.HYPCOF(1) = kMu;
    HYPR.HYPCOF(2) = kLambda;
    STPLP.IHYPSZ = 0;
    ADS2 = {};
    throwOnEnd();
  }
};

TEST_F(HyperElementTest, UniaxialStretchOfABlockGivesTheClosedFormStress) {
  // A unit block (axisymmetric: a cylinder of radius 1) stretched axially by 1.3 with the
  // lateral stretch of zero lateral stress: every point carries the closed-form stress, the
  // lateral nodal forces vanish and the axial force is s_axial times the current end area.
  for (int igeo : {2, 1}) {
    SCOPED_TRACE(igeo);
    const double la = 1.3;
    auto lateral = [&](double l) {
      const double J = igeo == 1 ? la * l * l : la * l;  // plane strain: F33 = 1
      return (kMu * (l * l - 1.0) + kLambda * std::log(J)) / J;
    };
    double lo = 0.5, hi = 1.0;
    for (int k = 0; k < 200; ++k) {
      const double mid = 0.5 * (lo + hi);
      (lateral(mid) > 0.0 ? hi : lo) = mid;
    }
    const double l = 0.5 * (lo + hi), J = igeo == 1 ? la * l * l : la * l;
    const double sa = (kMu * (la * la - 1.0) + kLambda * std::log(J)) / J;
    HyperElement h;
    // Half of the deformation already done (DU), the other half in this step.
    for (int k = 0; k < 4; ++k) {
      const double X = h.xy[2 * k], Y = h.xy[2 * k + 1];
      h.du[2 * k] = 0.5 * (l - 1.0) * X, h.du[2 * k + 1] = 0.5 * (la - 1.0) * Y;
      h.xy[2 * k] = X + h.du[2 * k], h.xy[2 * k + 1] = Y + h.du[2 * k + 1];
      h.vel[2 * k] = h.du[2 * k] / 0.5, h.vel[2 * k + 1] = h.du[2 * k + 1] / 0.5;
    }
    h.run(igeo);
    for (int p = 1; p <= 4; ++p) {
      EXPECT_NEAR(h.stress(p, 2), sa, 1e-9 * sa);
      EXPECT_NEAR(h.stress(p, 1), 0.0, 1e-8 * sa);
      // The out-of-plane stress: the lateral one of the cylinder, the plane-strain one else.
      const double s3 = igeo == 1 ? 0.0 : (kLambda * std::log(J)) / J;
      EXPECT_NEAR(h.stress(p, 3), s3, 1e-8 * sa);
      EXPECT_NEAR(h.stress(p, 4), 0.0, 1e-9 * sa);
    }
    // Top nodes 3 and 4: the axial force over the current end area (per radian: l^2 / 2).
    const double area = igeo == 1 ? 0.5 * l * l : l;
    EXPECT_NEAR(-(h.R[5] + h.R[7]), sa * area, 1e-9 * sa);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(h.R[2 * k], 0.0, 1e-8 * sa) << "lateral " << k;
    const double s3 = igeo == 1 ? 0.0 : (kLambda * std::log(J)) / J;
    const double mises = std::sqrt(0.5 * (sa * sa + (sa - s3) * (sa - s3) + s3 * s3));
    EXPECT_NEAR(h.efstr, mises, 1e-8 * sa);
    EXPECT_EQ(STPLP.IHYPSZ, 0);
  }
}

TEST_F(HyperElementTest, RigidRotationGivesNoStressAndNoForce) {
  const double t = 0.6, c = std::cos(t), s = std::sin(t);
  HyperElement h;
  for (int k = 0; k < 4; ++k) {
    const double X = h.xy[2 * k], Y = h.xy[2 * k + 1];
    h.vel[2 * k] = (c * X - s * Y - X) / 0.5, h.vel[2 * k + 1] = (s * X + c * Y - Y) / 0.5;
  }
  h.run(2);
  for (double v : h.hyipst) EXPECT_NEAR(v, 0.0, 1e-10);
  for (double r : h.R) EXPECT_NEAR(r, 0.0, 1e-10);
  EXPECT_NEAR(h.efstr, 0.0, 1e-10);
}

TEST_F(HyperElementTest, TangentIsTheDerivativeOfTheElementVector) {
  // A distorted element, part of the way through a deformation: the matrix equals minus the
  // derivative of the element vector with respect to the velocities (central differences).
  for (int igeo : {2, 1}) {
    SCOPED_TRACE(igeo);
    HyperElement base;
    const double xy[8] = {0.5, 0.0, 1.6, 0.1, 1.5, 1.2, 0.6, 0.9};
    const double du[8] = {0.02, -0.01, 0.05, 0.03, -0.02, 0.04, 0.01, -0.03};
    const double v[8] = {0.1, -0.2, 0.3, 0.1, -0.2, -0.4, 0.15, -0.3};
    std::copy(xy, xy + 8, base.xy), std::copy(du, du + 8, base.du), std::copy(v, v + 8, base.vel);
    base.run(igeo);
    double kmax = 0.0;
    for (double k : base.K) kmax = std::max(kmax, std::fabs(k));
    for (int j = 0; j < 8; ++j) {
      HyperElement a = base, b = base;
      const double hstep = 1e-6;
      a.vel[j] += hstep, b.vel[j] -= hstep;
      a.run(igeo), b.run(igeo);
      for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(base.K[j * 8 + i], -(a.R[i] - b.R[i]) / (2 * hstep), 1e-6 * kmax)
            << i + 1 << "," << j + 1;
    }
    // The matrix is symmetric; the vector-only call leaves it empty and the vector as is.
    for (int i = 0; i < 8; ++i)
      for (int j = 0; j < 8; ++j) EXPECT_NEAR(base.K[j * 8 + i], base.K[i * 8 + j], 1e-9 * kmax);
    HyperElement r = base;
    r.run(igeo, 1, 1);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(r.K[i], 0.0);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(r.R[i], base.R[i]);
    // The secant form solves for the velocities: its vector is K v - f.
    HyperElement d = base;
    d.run(igeo, 2);
    for (int i = 0; i < 8; ++i) {
      double kv = 0.0;
      for (int j = 0; j < 8; ++j) kv += base.K[j * 8 + i] * base.vel[j];
      EXPECT_NEAR(d.R[i], base.R[i] + kv, 1e-9 * kmax);
    }
  }
}

TEST_F(HyperElementTest, StepStrainsGoToTheResultIncrements) {
  // Result slices 54 and 57 on (53 before them takes its 4 positions): the step's strains
  // of a uniform stretch; slice 58 holds the thermal strain (none here).
  ADS2.FEATUR(53 - 52) = 1;
  ADS2.FEATUR(54 - 52) = 1;
  ADS2.FEATUR(57 - 52) = 1;
  ADS2.FEATUR(58 - 52) = 1;
  HyperElement h;
  for (int k = 0; k < 4; ++k) h.vel[2 * k + 1] = 0.2 * h.xy[2 * k + 1];  // dy = 0.1 y
  h.run(2);
  const double e = 0.1 / 1.05;                  // the increment over the mid-step height
  EXPECT_NEAR(h.resinc[13 + 4 + 1], e, 1e-12);  // element 2, slice 54, component 2
  EXPECT_NEAR(h.resinc[13 + 8 + 1], e, 1e-12);  // slice 57
  EXPECT_EQ(h.resinc[13 + 12], 0.0);            // slice 58
}

}  // namespace
}  // namespace kal
