// Hyperelastic constitutive routines: HYPCNS, HYPNHK, HYPMNR, CGLEFT, CGRGHT.
#include "fem2d/element/hyperelastic.h"

#include <cmath>

#include "fem2d/common/step_arrays.h"

namespace kal {

void CGLEFT(const double F[3][3], double b[3][3]) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double s = 0.0;
      for (int k = 0; k < 3; ++k) s += F[i][k] * F[j][k];
      b[i][j] = s;
    }
}

void CGRGHT(const double F[3][3], double C[3][3]) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double s = 0.0;
      for (int k = 0; k < 3; ++k) s += F[k][i] * F[k][j];
      C[i][j] = s;
    }
}

void HYPNHK(const double b[3][3], double J, double D[4][4], const double* c, double S[4]) {
  const double mu = c[0], lambda = c[1];
  const double lnJ = std::log(J);
  double lp = lambda;
  if (J > 0.0 && 1.01 * lnJ > mu / lambda) lp = mu / (1.01 * lnJ);
  const double mup = mu - lp * lnJ;
  const double mus = mu - lambda * lnJ;
  for (int i = 0; i < 3; ++i) S[i] = (mu * b[i][i] - mus) / J;
  S[3] = mu * b[0][1] / J;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) D[i][j] = 0.0;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) D[i][j] = lp / J;
    D[i][i] += 2.0 * mup / J;
  }
  D[3][3] = mup / J;
}

void HYPMNR(const double b[3][3], const double C[3][3], const double F[3][3], double J,
            double D[4][4], const double* c, double S[4]) {
  (void)b, (void)C;
  const double C10 = c[0], C01 = c[1], D1 = c[2];
  const double f = J <= 0.0 ? 1.0 : std::pow(J, -1.0 / 3.0);
  double Fb[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) Fb[i][j] = f * F[i][j];
  double bb[3][3], b2[3][3];
  CGLEFT(Fb, bb);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double s = 0.0;
      for (int k = 0; k < 3; ++k) s += bb[i][k] * bb[k][j];
      b2[i][j] = s;
    }
  const double A = bb[0][0], B = bb[0][1], Cc = bb[1][1], Dd = bb[2][2], g = bb[0][2], l = bb[1][2];
  const double I1 = A + Cc + Dd;
  const double I2 = 0.5 * I1 * I1 - 0.5 * (b2[0][0] + b2[1][1] + b2[2][2]);
  const double Q = 2.0 * C01 / J, R = 2.0 * C10 / J, U = (2.0 / D1) * (J - 1.0) / J;
  for (int i = 0; i < 3; ++i)
    S[i] = (bb[i][i] * I1 - (2.0 / 3.0) * I2 - b2[i][i]) * Q + (bb[i][i] - I1 / 3.0) * R + U;
  S[3] = (B * I1 - b2[0][1]) * Q + B * R;

  const double L = A + Cc, M = I1, Sm = M / 3.0, q = (2.0 / 3.0) * Q, w = (2.0 / 3.0) * R;
  const double v = (2.0 * J - 1.0) * (2.0 / D1);
  const double E = A * A, Fq = B * B, G = g * g, H = g * l, I = Cc * Cc, K = G + l * l;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) D[i][j] = 0.0;
  D[0][0] = ((5.0 * (Cc + Dd) + 3.0 * A) * A * (-0.5) + Fq + G) * q + (A + Sm) * w + v;
  D[1][1] = ((3.0 * Cc + 5.0 * A + 5.0 * Dd) * Cc * (-0.5) + Fq + l * l) * q + (Cc + Sm) * w + v;
  D[2][2] = ((5.0 * L + 3.0 * Dd) * Dd * (-0.5) + G + l * l) * q + (Dd + Sm) * w + v;
  D[0][1] = v - (L - Sm) * w + 1.5 * (2.0 * A * Cc - (4.0 / 3.0) * L * M - 2.0 * Fq) * q;
  D[0][2] = v - (A + Dd - Sm) * w + 1.5 * (2.0 * A * Dd - (4.0 / 3.0) * (A + Dd) * M - 2.0 * G) * q;
  D[1][2] = v - (Cc + Dd - Sm) * w +
            1.5 * (2.0 * Cc * Dd - (4.0 / 3.0) * (Cc + Dd) * M - 2.0 * l * l) * q;
  D[0][3] = D[1][3] = 0.5 * w * B + (-0.25 * (5.0 * Dd + 3.0 * L) * B + 0.5 * H) * q;
  D[2][3] = ((Dd - 2.0 * L) * B - 3.0 * g * l) * q - w * B;
  D[3][3] = 0.125 *
                (2.0 * (5.0 * K + 16.0 * Fq) + 3.0 * L * Dd + 13.0 * E - 6.0 * A * Cc + 13.0 * I) *
                q +
            R * L;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < i; ++j) D[i][j] = D[j][i];
}

void HYPCNS(const double F[3][3], int model, const double* c, double S[4], double D[4][4]) {
  const double J = (F[0][0] * F[1][1] - F[0][1] * F[1][0]) * F[2][2];
  if (J < kHyperMinVolume) STPLP.IHYPSZ = 1;
  double b[3][3], C[3][3];
  CGLEFT(F, b);
  CGRGHT(F, C);
  for (int i = 0; i < 4; ++i) {
    S[i] = 0.0;
    for (int j = 0; j < 4; ++j) D[i][j] = 0.0;
  }
  if (model == 1)
    HYPNHK(b, J, D, c, S);
  else if (model == 2)
    HYPMNR(b, C, F, J, D, c, S);
}

}  // namespace kal
