// Hyperelastic constitutive routines: HYPCNS, HYPNHK, HYPMNR, CGLEFT, CGRGHT.
#include "fem2d/element/hyperelastic.h"

#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/object_record.h"
#include "fem2d/common/step_arrays.h"
#include "fem2d/element/jacobian.h"
#include "fem2d/element/state_blocks.h"
#include "fem2d/element/state_update.h"
#include "fem2d/material/blocks.h"

namespace kal {

// Turns the motion of a four-node hyperelastic element into its stresses, residual and tangent.
// HYPSTF builds the reference, mid-step and end configurations, and HYPINT forms the deformation
// gradient at four Gauss points and calls HYPCNS, which picks the neo-Hookean or Mooney-Rivlin
// law. Stress follows from the total deformation, so no stress history is read. HYPINT hands its
// sums back to HYPSTF, which stores point stresses and step results and forms the residual. Stress
// and strain components run in the order 11, 22, 33, 12.
void CGLEFT(const double F[3][3], double b[3][3]) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double s = 0.0;
      for (int k = 0; k < 3; ++k) s += F[i][k] * F[j][k];
      b[i][j] = s;
    }
}

// The sum runs over the first index of F, giving F^T F, where CGLEFT sums over the second and
// gives F F^T.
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
  // Caps lambda in the tangent so that the shear term mup stays positive under large expansion.
  // With mu = 1, lambda = 10 and lnJ = 0.2, lp becomes 1 / 0.202 = 4.95 and mup about 0.0099,
  // where the uncapped value would be -1.
  if (J > 0.0 && 1.01 * lnJ > mu / lambda) lp = mu / (1.01 * lnJ);
  const double mup = mu - lp * lnJ;
  // The stress keeps the uncapped lambda, so the cap alters the tangent and not the stress. At F =
  // I, mus equals mu and the stress vanishes.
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
  // Scales F to unit volume; J = 8 gives f = 0.5. A non-positive J has no usable power here, so F
  // is then left unscaled.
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
  // Q weights the C01 terms, R the C10 terms, and U is the volumetric stress, which is zero at J =
  // 1. D1 is a divisor and must not be zero.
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
  // The assignments above fill the diagonal and upper triangle; the rest is copied from them.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < i; ++j) D[i][j] = D[j][i];
}

void HYPCNS(const double F[3][3], int model, const double* c, double S[4], double D[4][4]) {
  // This product is the full determinant as long as the out-of-plane shear terms of F are zero, as
  // they are in the F that HYPINT builds.
  const double J = (F[0][0] * F[1][1] - F[0][1] * F[1][0]) * F[2][2];
  // Raises a flag for a nearly collapsed volume and carries on with the evaluation; nothing in
  // these routines resets it.
  if (J < kHyperMinVolume) STPLP.IHYPSZ = 1;
  double b[3][3], C[3][3];
  CGLEFT(F, b);
  CGRGHT(F, C);
  // Cleared first, so a model number other than 1 or 2 returns zero stress and zero tangent.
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

namespace kal {

namespace {

// 1/sqrt(3) in single precision: the points (g, g), (-g, g), (-g, -g), (g, -g).
constexpr double kHyperGauss = 0.5773502588272095;
constexpr double kPointS[4] = {kHyperGauss, -kHyperGauss, -kHyperGauss, kHyperGauss};
constexpr double kPointT[4] = {kHyperGauss, kHyperGauss, -kHyperGauss, -kHyperGauss};

// Shape functions and parent derivatives of the bilinear element at (s, t).
void SHPQ4(double s, double t, double N[4], double dNs[4], double dNt[4]) {
  // Corner signs fix the node order (-1,-1), (1,-1), (1,1), (-1,1). The element must be numbered
  // in this sense for a positive determinant.
  const double cs[4] = {-1, 1, 1, -1}, ct[4] = {-1, -1, 1, 1};
  for (int a = 0; a < 4; ++a) {
    N[a] = 0.25 * (1 + cs[a] * s) * (1 + ct[a] * t);
    dNs[a] = 0.25 * cs[a] * (1 + ct[a] * t);
    dNt[a] = 0.25 * ct[a] * (1 + cs[a] * s);
  }
}

// Global derivatives of the shape functions over the configuration x (8 values) and the
// Jacobian determinant.
double globalDerivatives(const double* x, const double dNs[4], const double dNt[4], double dNx[4],
                         double dNy[4]) {
  double j11 = 0, j12 = 0, j21 = 0, j22 = 0;  // d(x, y)/d(s, t)
  for (int a = 0; a < 4; ++a) {
    j11 += dNs[a] * x[2 * a], j12 += dNs[a] * x[2 * a + 1];
    j21 += dNt[a] * x[2 * a], j22 += dNt[a] * x[2 * a + 1];
  }
  const double det = j11 * j22 - j12 * j21;
  for (int a = 0; a < 4; ++a) {
    // Applies the inverse Jacobian without testing det; HYPINT checks the returned determinants
    // before it uses the derivatives.
    dNx[a] = (j22 * dNs[a] - j12 * dNt[a]) / det;
    dNy[a] = (-j21 * dNs[a] + j11 * dNt[a]) / det;
  }
  return det;
}

// The configurations of the element: reference, mid-step and end.
struct Configurations {
  double X0[8], xm[8], xe[8], du[8];
};

// What HYPINT hands back to HYPSTF: the internal force, the point stresses and the point
// values of the result slices (the step's strains less the thermal strain, with it, and the
// thermal strain).
struct PointResults {
  double fint[8] = {};
  double S[4][4] = {};
  double strain[4][4] = {}, thermal[4] = {};
};

double thermalStrain(const HyperElementArgs& a) {
  if (SMTP.IRUNTP == 1) return 0.0;
  double Ts = 0.0, Te = 0.0;
  for (int k = 0; k < 4; ++k) {
    // DTMP is the temperature change of the step, so the start value is the end value less DTMP.
    // With nodes at 120 and DTMP = 20, properties are taken at 110 and the strain is 20 times
    // TEXPAN.
    Te += 0.25 * a.TEMP[k];
    Ts += 0.25 * (a.TEMP[k] - a.DTMP[k]);
  }
  std::int32_t cached = 0;
  elasticProperties(0.5 * (Ts + Te), a.RELDEN, a.ELMXVL, a.MATREC, cached, a.MAT, a.TABDAT,
                    a.TABDIR);
  return PTYE.TEXPAN * (Te - Ts);
}

void HYPINT(const HyperElementArgs& a, const Configurations& c, bool axi, double F33plane,
            double dF33, PointResults& r) {
  const double dt = SSTU.DTSTEP(1);
  // One value serves the four points. It goes into the reported strains and does not enter F or
  // the stress.
  const double eth = thermalStrain(a);
  const int model = HYPR.HYPMDL;
  const double* coef = HYPR.HYPCOF.data();
  for (int p = 0; p < 4; ++p) {
    double N[4], dNs[4], dNt[4];
    SHPQ4(kPointS[p], kPointT[p], N, dNs, dNt);
    // Deformation gradient of the end configuration over the reference one.
    double dX[4], dY[4], dx[4], dy[4], mx[4], my[4];
    // The reference gradients build F, the end gradients the force and tangent, and the mid-step
    // gradients the strain increment.
    const double det0 = globalDerivatives(c.X0, dNs, dNt, dX, dY);
    const double dete = globalDerivatives(c.xe, dNs, dNt, dx, dy);
    const double detm = globalDerivatives(c.xm, dNs, dNt, mx, my);
    // Written as negated comparisons so that a NaN determinant also stops the run.
    if (!(det0 > 0.0) || !(dete > 0.0) || !(detm > 0.0))
      negativeJacobianStop(a.NEL, a.IOBJ, det0 > 0.0 ? dete : det0, kPointS[p], kPointT[p], true);
    double F[3][3] = {};
    double r0 = 0.0, re = 0.0, rm = 0.0;
    for (int k = 0; k < 4; ++k) {
      F[0][0] += c.xe[2 * k] * dX[k], F[0][1] += c.xe[2 * k] * dY[k];
      F[1][0] += c.xe[2 * k + 1] * dX[k], F[1][1] += c.xe[2 * k + 1] * dY[k];
      r0 += N[k] * c.X0[2 * k], re += N[k] * c.xe[2 * k], rm += N[k] * c.xm[2 * k];
    }
    // The hoop stretch is the ratio of radii: a point moving from 10 to 10.5 gets 1.05. Otherwise
    // the stretch supplied by HYPSTF is used.
    F[2][2] = axi ? re / r0 : F33plane;
    double D[4][4];
    HYPCNS(F, model, coef, r.S[p], D);
    // The step's strains on the mid-step configuration.
    double e[4] = {};
    // The shear term is the engineering strain, the sum of both cross derivatives, matching the
    // fourth row of B below.
    for (int k = 0; k < 4; ++k) {
      e[0] += c.du[2 * k] * mx[k];
      e[1] += c.du[2 * k + 1] * my[k];
      e[3] += c.du[2 * k] * my[k] + c.du[2 * k + 1] * mx[k];
      if (axi) e[2] += N[k] * c.du[2 * k] / rm;
    }
    if (!axi) e[2] = dF33;
    for (int i = 0; i < 4; ++i) r.strain[p][i] = e[i];
    r.thermal[p] = eth;
    // Internal force and tangent over the end configuration.
    const double dv = dete * (axi ? re : 1.0);
    double B[4][8] = {};
    for (int k = 0; k < 4; ++k) {
      B[0][2 * k] = dx[k];
      B[1][2 * k + 1] = dy[k];
      if (axi) B[2][2 * k] = N[k] / re;
      B[3][2 * k] = dy[k];
      B[3][2 * k + 1] = dx[k];
    }
    for (int m = 0; m < 8; ++m)
      for (int i = 0; i < 4; ++i) r.fint[m] += B[i][m] * r.S[p][i] * dv;
    // A residual-only call skips the tangent, leaving ESTIF at the zeros set by HYPSTF.
    if (a.IRESON == 1) continue;
    const double* s = r.S[p];
    for (int m = 0; m < 8; ++m)
      for (int n = 0; n < 8; ++n) {
        double k = 0.0;
        for (int i = 0; i < 4; ++i)
          for (int j = 0; j < 4; ++j) k += B[i][m] * D[i][j] * B[j][n];
        // The factor dt makes this the derivative with respect to velocity; ESTIF is stored by
        // columns.
        a.ESTIF[n * 8 + m] += dt * k * dv;
      }
    // Stiffness from the current stress acting on the changing geometry. The same g serves both
    // directions of a node pair, while the hoop part gr acts on the radial direction alone.
    for (int ka = 0; ka < 4; ++ka)
      for (int kb = 0; kb < 4; ++kb) {
        double g =
            dx[ka] * (s[0] * dx[kb] + s[3] * dy[kb]) + dy[ka] * (s[3] * dx[kb] + s[1] * dy[kb]);
        const double gr = axi ? s[2] * N[ka] * N[kb] / (re * re) : 0.0;
        a.ESTIF[(2 * kb) * 8 + 2 * ka] += dt * (g + gr) * dv;
        a.ESTIF[(2 * kb + 1) * 8 + 2 * ka + 1] += dt * g * dv;
      }
  }
}

}  // namespace

void HYPSTF(const HyperElementArgs& a) {
  // 1. Clear the element arrays.
  for (int i = 0; i < 64; ++i) a.ESTIF[i] = 0.0;
  for (int i = 0; i < 8; ++i) a.ERES[i] = 0.0;
  // 3. The configurations.
  const double dt = SSTU.DTSTEP(1);
  Configurations c;
  // XY is the start of the step. With XY = 5, DU = 1, dt = 0.1 and VEL = 2, the reference is 4,
  // the mid-step 5.1 and the end 5.2.
  for (int i = 0; i < 8; ++i) {
    c.X0[i] = a.XY[i] - a.DU[i];
    c.du[i] = dt * a.VEL[i];
    c.xe[i] = a.XY[i] + c.du[i];
    c.xm[i] = a.XY[i] + 0.5 * c.du[i];
  }
  // 4-5. Geometry and the out-of-plane stretch of a generalized-plane-strain object.
  const bool axi = a.IGEOTP < 2;
  double F33 = 1.0, dF33 = 0.0;
  if (!axi && a.OBJREC(orec::gpsMode) > 0.0 && a.IOBJ >= 1) {
    // Total out-of-plane strain plus the increment of this step, added to a unit stretch; without
    // this mode plane strain keeps F33 = 1.
    F33 = 1.0 + GPSTAB.GPSTOT(a.IOBJ) + GPSTAB.GPSDEL(a.IOBJ);
    dF33 = GPSTAB.GPSDEL(a.IOBJ);
  }
  // 6. The points.
  PointResults r;
  HYPINT(a, c, axi, F33, dF33, r);
  // Point stresses and the element's effective stress (mean of the point values).
  double mises = 0.0;
  for (int p = 0; p < 4; ++p) {
    if (!a.HYIPST.empty()) {
      // One-based column of the point: element 3 begins at column 9. Components beyond the fourth
      // are stored as zero.
      const std::int64_t row = 4 * (static_cast<std::int64_t>(a.IELM) - 1) + p + 1;
      for (int i = 1; i <= a.NSTRCP; ++i) a.HYIPST(i, row) = i <= 4 ? r.S[p][i - 1] : 0.0;
    }
    double e = 0.0;
    EFFSTR(r.S[p], &e, 1, 4);
    mises += 0.25 * e;
  }
  *a.EFSTR = mises;
  // 7, 9. The result increments of the step in the layout of the element result record.
  if (!a.RESINC.empty()) {
    // A selected slice takes four words even when nothing is written to it, which keeps later
    // slices in place. With 53, 54, 57 and 58 selected, 54 starts at word 5, 57 at 9 and 58 is
    // word 13.
    std::int64_t pos = 1;
    for (int w = 53; w <= 57; ++w) {
      if (!resultSlice(w)) continue;
      if (w == 54 || w == 57) {
        for (int i = 0; i < 4; ++i) {
          double s = 0.0;
          // Word 54 removes the thermal strain from the three normal components and leaves the
          // shear as it is; word 57 keeps the whole strain.
          for (int p = 0; p < 4; ++p) s += r.strain[p][i] - (w == 54 && i < 3 ? r.thermal[p] : 0.0);
          a.RESINC(pos + i, a.IELM) = 0.25 * s;
        }
      }
      pos += 4;
    }
    if (resultSlice(58))
      a.RESINC(pos, a.IELM) = 0.25 * (r.thermal[0] + r.thermal[1] + r.thermal[2] + r.thermal[3]);
  }
  // 10. The element vector: minus the internal force (the secant form also ESTIF VEL).
  for (int m = 0; m < 8; ++m) {
    a.ERES[m] -= r.fint[m];
    // Adding ESTIF times VEL turns the right-hand side from one for a velocity correction into one
    // for the total velocity.
    if (a.ITFORM == 2)
      for (int n = 0; n < 8; ++n) a.ERES[m] += a.ESTIF[n * 8 + m] * a.VEL[n];
  }
}

}  // namespace kal
