// Hyperelastic constitutive routines: the neo-Hookean stress against its closed form in
// uniaxial stretch and pure dilatation, zero stress under rigid rotation, objectivity, and
// the spatial tangent against a finite difference of the Kirchhoff stress.
#include "fem2d/element/hyperelastic.h"

#include <gtest/gtest.h>

#include <cmath>

#include "fem2d/common/step_arrays.h"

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
