// Four-node element Jacobians: JACOBJ, JACQ4, CENJAC and the folded-element stop.
#include "fem2d/element/jacobian.h"

#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/common/optimisation_blocks.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/element/blocks.h"
#include "fem2d/material/blocks.h"
#include "lib2d/format.h"

namespace kal {

namespace {

// Coordinate differences of the four corners and the scaled numerator w = 8 det.
struct Corners {
  double x12, x13, x14, x23, x24, x34;
  double y12, y13, y14, y23, y24, y34;
};

inline Corners cornerDiffs(const double x[4], const double y[4]) {
  Corners c;
  c.x12 = x[0] - x[1];
  c.x13 = x[0] - x[2];
  c.x14 = x[0] - x[3];
  c.x23 = x[1] - x[2];
  c.x24 = x[1] - x[3];
  c.x34 = x[2] - x[3];
  c.y12 = y[0] - y[1];
  c.y13 = y[0] - y[2];
  c.y14 = y[0] - y[3];
  c.y23 = y[1] - y[2];
  c.y24 = y[1] - y[3];
  c.y34 = y[2] - y[3];
  return c;
}

inline double wNumerator(const Corners& c, double S, double T) {
  return (c.x13 * c.y24 - c.x24 * c.y13) + S * (c.x34 * c.y12 - c.x12 * c.y34) +
         T * (c.x23 * c.y14 - c.x14 * c.y23);
}

// Numerators of the global derivatives (divided by w by the callers).
inline void derivNumerators(const Corners& c, double S, double T, double dx[4], double dy[4]) {
  dx[0] = c.y24 - S * c.y34 - T * c.y23;
  dx[1] = -c.y13 + S * c.y34 + T * c.y14;
  dx[2] = -c.y24 + S * c.y12 - T * c.y14;
  dx[3] = c.y13 - S * c.y12 + T * c.y23;
  dy[0] = -c.x24 + S * c.x34 + T * c.x23;
  dy[1] = c.x13 - S * c.x34 - T * c.x14;
  dy[2] = c.x24 - S * c.x12 + T * c.x14;
  dy[3] = -c.x13 + S * c.x12 - T * c.x23;
}

inline void shapes(double S, double T, double* SHP) {
  SHP[0] = (1.0 - S) * (1.0 - T) * 0.25;
  SHP[1] = (1.0 + S) * (1.0 - T) * 0.25;
  SHP[2] = (1.0 + S) * (1.0 + T) * 0.25;
  SHP[3] = (1.0 - S) * (1.0 + T) * 0.25;
}

}  // namespace

void cornerCheck(const double* XY, double LIMIT, std::int32_t& FLAG) {
  for (int k = 0; k < 4; ++k) {
    const int p = (k + 3) % 4;
    const int n = (k + 1) % 4;
    const double ax = XY[2 * k] - XY[2 * p];
    const double ay = XY[2 * k + 1] - XY[2 * p + 1];
    const double bx = XY[2 * n] - XY[2 * k];
    const double by = XY[2 * n + 1] - XY[2 * k + 1];
    const double la = std::sqrt(ax * ax + ay * ay);
    const double lb = std::sqrt(bx * bx + by * by);
    if (la == 0.0 || lb == 0.0) return;
    if (LIMIT > (ax * by - bx * ay) / la / lb) {
      FLAG = 1;
      return;
    }
  }
}

void negativeJacobianStop(std::int32_t NEL, std::int32_t IOBJ, double det, double S, double T,
                          bool withObject) {
  if (withObject) {
    writeFmt(
        IOUT,
        "(/,' SORRY, NEGATIVE JACOBIAN DETECTED AT ELEMENT NO. ',          I5,' OF OBJECT ',I4)",
        {NEL, IOBJ});
  } else {
    writeFmt(IOUT, "(/,' SORRY, NEGATIVE JACOBIAN DETECTED AT ELEMENT NO. ',          I5)", {NEL});
  }
  writeFmt(IOUT, "(' DXJ,S,T  =  ',3F15.7)", {det, S, T});
  STOPC.IRMLST[0] = 1;
  STOPC.IRMLST[1] = IOBJ;
  STOPC.ISTOP = 3;
  STOPRM();
}

void JACOBJ(const double* XY, View<double> DU, double S, double T, double& DXJ, double* SHP,
            double* BMAT, std::int32_t IGEO, std::int32_t MODE, std::int32_t IOBJ,
            std::int32_t NEL) {
  // 1. Corner check on XY, before any determinant.
  std::int32_t flag = 0;
  cornerCheck(XY, 0.0, flag);
  if (flag != 0) negativeJacobianStop(NEL, IOBJ, JACSTA.lastDet, S, T, true);

  // 2. Geometry of XY, or of XY - DU.
  double x[4], y[4];
  for (int k = 0; k < 4; ++k) {
    x[k] = XY[2 * k];
    y[k] = XY[2 * k + 1];
  }
  if (MODE != 1) {
    for (int k = 0; k < 4; ++k) {
      x[k] -= DU(1, k + 1);
      y[k] -= DU(2, k + 1);
    }
  }
  const Corners c = cornerDiffs(x, y);

  // 3. Determinant and its test (zero and not-a-number included).
  const double w = wNumerator(c, S, T);
  const double det = w * 0.125;
  JACSTA.lastDet = det;
  if (!(det > 0.0)) negativeJacobianStop(NEL, IOBJ, det, S, T, true);

  // 4. Global derivatives.
  double dx[4], dy[4];
  derivNumerators(c, S, T, dx, dy);
  for (int k = 0; k < 4; ++k) {
    dx[k] /= w;
    dy[k] /= w;
  }

  // 5. Strain-rate matrix, shape functions, determinant.
  for (int i = 0; i < 32; ++i) BMAT[i] = 0.0;
  shapes(S, T, SHP);
  for (int k = 0; k < 4; ++k) {
    double* cu = BMAT + 8 * k;      // column 2k-1
    double* cv = BMAT + 8 * k + 4;  // column 2k
    cu[0] = dx[k];
    cu[3] = dy[k];
    cv[1] = dy[k];
    cv[3] = dx[k];
  }
  DXJ = det;

  // 7. Radius weighting and the hoop row.
  if (radiusWeighted(IGEO)) {
    const double r = SHP[0] * x[0] + SHP[1] * x[1] + SHP[2] * x[2] + SHP[3] * x[3];
    // A point on the axis has no finite hoop term; it keeps a zero hoop row there.
    if (r != 0.0) {
      for (int k = 0; k < 4; ++k) BMAT[8 * k + 2] = SHP[k] / r;
    }
    DXJ = r * det;
  }
}

namespace {

// Column-major 6 x 12 matrix entry (i, m), 1-based.
inline double& b6(double* B, int i, int m) { return B[(m - 1) * 6 + (i - 1)]; }

// Common Jacobian of the two variants: the plane Jacobian (corner check, determinant test
// and stop as JACOBJ), then the six-component matrix.
template <bool Axisymmetric>
void jacobianSix(const double* XY, View<double> DU, double S, double T, double& DXJ, double* SHP,
                 double* BMAT, std::int32_t MODE, std::int32_t IOBJ, std::int32_t NEL) {
  double B4[32];
  double det = 0.0;
  JACOBJ(XY, DU, S, T, det, SHP, B4, 2, MODE, IOBJ, NEL);
  for (int i = 0; i < 6 * 12; ++i) BMAT[i] = 0.0;
  double r = 0.0;
  if constexpr (Axisymmetric) {
    for (int k = 1; k <= 4; ++k) {
      double x = XY[2 * k - 2];
      if (MODE != 1) x -= DU(1, k);
      r += SHP[k - 1] * x;
    }
    DXJ = r * det;
  } else {
    DXJ = det;
  }
  for (int k = 1; k <= 4; ++k) {
    const double dx = B4[(2 * k - 2) * 4 + 0];  // row 1 of column 2k-1
    const double dy = B4[(2 * k - 2) * 4 + 3];  // row 4 of column 2k-1
    // A point on the axis keeps zero hoop terms (no finite value exists there).
    const double nr = Axisymmetric && r != 0.0 ? SHP[k - 1] / r : 0.0;
    const int cu = 3 * k - 2, cv = 3 * k - 1, cw = 3 * k;
    b6(BMAT, 1, cu) = dx;
    b6(BMAT, 3, cu) = nr;
    b6(BMAT, 4, cu) = dy;
    b6(BMAT, 2, cv) = dy;
    b6(BMAT, 4, cv) = dx;
    b6(BMAT, 5, cw) = dy;
    b6(BMAT, 6, cw) = dx - nr;
  }
}

}  // namespace

void JACTR3(const double* XY, View<double> DU, double S, double T, double& DXJ, double* SHP,
            double* BMAT, std::int32_t IGEO, std::int32_t MODE, std::int32_t IOBJ,
            std::int32_t NEL) {
  (void)IGEO;
  jacobianSix<true>(XY, DU, S, T, DXJ, SHP, BMAT, MODE, IOBJ, NEL);
}

void JACTR5(const double* XY, View<double> DU, double S, double T, double& DXJ, double* SHP,
            double* BMAT, std::int32_t IGEO, std::int32_t MODE, std::int32_t IOBJ,
            std::int32_t NEL) {
  (void)IGEO;
  jacobianSix<false>(XY, DU, S, T, DXJ, SHP, BMAT, MODE, IOBJ, NEL);
}

namespace {

// The numerator w = 8 det of the element XY at (S, T) and, when it is positive, the global
// derivatives DSHP of the four shape functions (node by node).
double globalDerivatives(const double* XY, double S, double T, double* DSHP) {
  double x[4], y[4];
  for (int k = 0; k < 4; ++k) {
    x[k] = XY[2 * k];
    y[k] = XY[2 * k + 1];
  }
  const Corners c = cornerDiffs(x, y);
  const double w = wNumerator(c, S, T);
  if (!(w > 0.0)) return w;
  double dx[4], dy[4];
  derivNumerators(c, S, T, dx, dy);
  for (int k = 0; k < 4; ++k) {
    DSHP[2 * k] = dx[k] / w;
    DSHP[2 * k + 1] = dy[k] / w;
  }
  return w;
}

}  // namespace

void JACQ4(const double* XY, double S, double T, std::int32_t NEL, std::int32_t IGEO, double* SHP,
           double* DSHP, double& DXJ, std::int32_t IOBJ) {
  const double det = globalDerivatives(XY, S, T, DSHP) * 0.125;
  if (!(det > 0.0)) negativeJacobianStop(NEL, IOBJ, det, S, T, false);
  DXJ = det;
  shapes(S, T, SHP);
  const bool weighted = !(IGEO == 2 || IGEO >= 4);
  const double r = SHP[0] * XY[0] + SHP[1] * XY[2] + SHP[2] * XY[4] + SHP[3] * XY[6];

  // Design derivatives of a sensitivity solve.
  if (OPTIM1.IOPT(3) == 1 && OPTIM1.ISENS == 1) {
    if (SMTP.IRUNTP == 2) {
      RVPSNS.DDXJ = 0.0;
      for (int i = 0; i < 8; ++i) RVPSNS.DDSHP[i] = 0.0;
    } else {
      // d(det)/dX(m,k) = det dNk/dm; d(dNi/dj)/dX(m,k) = -(dNi/dm)(dNk/dj).
      double ddxj = 0.0;
      double ddshp[8] = {};
      for (int k = 0; k < 4; ++k) {
        const double vx = RVPSNS.DVELEM[2 * k];
        const double vy = RVPSNS.DVELEM[2 * k + 1];
        double px = det * DSHP[2 * k];
        double py = det * DSHP[2 * k + 1];
        if (weighted) {
          px = px * r + det * SHP[k];
          py = py * r;
        }
        ddxj += px * vx + py * vy;
        for (int i = 0; i < 4; ++i) {
          for (int j = 0; j < 2; ++j) {
            const double dkj = DSHP[2 * k + j];
            ddshp[2 * i + j] += -(DSHP[2 * i] * dkj) * vx - (DSHP[2 * i + 1] * dkj) * vy;
          }
        }
      }
      RVPSNS.DDXJ = ddxj;
      for (int i = 0; i < 8; ++i) RVPSNS.DDSHP[i] = ddshp[i];
    }
  }

  if (!weighted) return;
  DXJ = det * r;
}

bool shapeDerivatives(const double* XY, double S, double T, double* DSHP) {
  return globalDerivatives(XY, S, T, DSHP) > 0.0;
}

void CENJAC() {
  const auto& X = CJAC.XC;
  const auto& Y = CJAC.YC;
  const double a = 0.25 * ((X(1) - X(2)) - (X(3) - X(4)));
  const double b = 0.25 * ((Y(2) - Y(3)) + (Y(1) - Y(4)));
  const double c = 0.25 * ((Y(1) - Y(2)) - (Y(3) - Y(4)));
  const double d = 0.25 * ((X(2) - X(3)) + (X(1) - X(4)));
  double J = a * b - c * d;
  // A folded element (negative determinant) and a degenerate one (zero) are both given
  // the small positive value, so that no infinity or not-a-number leaves this routine.
  if (!(J > 0.0)) J = static_cast<double>(1.0e-8f);
  CJAC.DET = J;
  const double h = 1.0 / J;
  const double ap = a * h / 4.0;
  const double bp = b * h / 4.0;
  const double cp = c * h / 4.0;
  const double dp = d * h / 4.0;
  CJAC.AI = ap;
  CJAC.BI = bp;
  CJAC.CI = cp;
  CJAC.DI = dp;
  CJAC.DNDX(1) = bp - cp;
  CJAC.DNDX(2) = -(bp + cp);
  CJAC.DNDX(3) = cp - bp;
  CJAC.DNDX(4) = bp + cp;
  CJAC.DNDY(1) = ap - dp;
  CJAC.DNDY(2) = ap + dp;
  CJAC.DNDY(3) = dp - ap;
  CJAC.DNDY(4) = -(ap + dp);
}

void CENJAC(const double* XY) {
  for (int k = 1; k <= 4; ++k) {
    CJAC.XC(k) = XY[2 * k - 2];
    CJAC.YC(k) = XY[2 * k - 1];
  }
  CENJAC();
}

}  // namespace kal
