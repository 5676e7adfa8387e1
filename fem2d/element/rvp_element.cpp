// Rigid-viscoplastic element of plane and axisymmetric objects: RVPELM, RVPGPT, RVPCTR.
#include "fem2d/element/rvp_element.h"

#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/common/object_record.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/element/blocks.h"
#include "fem2d/element/jacobian.h"
#include "fem2d/element/object_table.h"
#include "fem2d/material/blocks.h"
#include "fem2d/material/flow_stress.h"
#include "fem2d/material/material_record.h"
#include "lib2d/format.h"

namespace kal {

namespace {

constexpr int kDof = 8;
constexpr int kCmp = 4;

// Entry (i, m) of a column-major 4 x 8 matrix, 1-based.
inline double& b4(double* B, int i, int m) { return B[(m - 1) * kCmp + (i - 1)]; }
inline double b4(const double* B, int i, int m) { return B[(m - 1) * kCmp + (i - 1)]; }

// Effective-strain-rate coefficients c(1..6) and, for the point kernel, the matrix DANI.
struct Coefficients {
  double c[7];
  double D[5][5];  // 1-based
};

// Anisotropic coefficients from the six anisotropy values of the current material.
inline void anisotropicTable(double* c) {
  const double a1 = ANISO.ANICOF(1), a2 = ANISO.ANICOF(2), a3 = ANISO.ANICOF(3);
  const double s = a1 * a3 + a2 * a3 + a1 * a2;
  c[1] = a1 / s;
  c[2] = a2 / s;
  c[3] = a3 / s;
  c[4] = 1.0 / ANISO.ANICOF(4);
  c[5] = 1.0 / ANISO.ANICOF(5);
  c[6] = 1.0 / ANISO.ANICOF(6);
}

// Out-of-plane rate mode of the object record (rounded).
inline std::int32_t outOfPlaneMode(View<double> OBJREC) {
  return nearestWord(OBJREC(orec::gpsMode));
}

// The out-of-plane strain rate e3 of a point: the prescribed rate of the step (mode 1) or
// the user routine's (mode 2); other modes leave e3. Returns the mode.
std::int32_t outOfPlaneRate(View<double> OBJREC, double& e3) {
  const std::int32_t mode = outOfPlaneMode(OBJREC);
  if (mode == 1) {
    e3 = RVPW.ZRATE;
  } else if (mode == 2) {
    USRZRT(RVPW.ZRATE);
    e3 = RVPW.ZRATE;
  }
  return mode;
}

}  // namespace

void RVPGPT(double* ERES, double* ESTIF, View<double> TABDAT, const double* VEL, double EFSTN,
            const double* TEMP, double DV, const double* SHP, double* BDEV, View<double> OBJREC,
            double DT, std::int32_t IGEOTP, std::int32_t ITFORM, std::int32_t IRESON,
            View<std::int32_t> TABDIR, View<double> MATREC, double& IPRATE, double* STRS,
            std::int32_t NSTRCP) {
  // 1. Coefficient table and DANI. The table follows the anisotropy word of the current
  //    material, so an isotropic material after an anisotropic one gets its own values.
  const bool aniso = ANISO.IANISO == 1;
  const bool pstress = IGEOTP == 4;
  double c[7];
  double D[5][5] = {};
  if (aniso) {
    anisotropicTable(c);
    D[1][1] = (2.0 * c[1] + c[2] + c[3]) / 3.0;
    D[2][2] = (2.0 * c[2] + c[1] + c[3]) / 3.0;
    D[3][3] = (2.0 * c[3] + c[1] + c[2]) / 3.0;
    D[1][2] = D[2][1] = c[3] / 3.0;
    D[1][3] = D[3][1] = c[2] / 3.0;
    D[2][3] = D[3][2] = c[1] / 3.0;
    D[4][4] = c[4];
  } else {
    c[1] = c[2] = c[3] = kPointC1;
    c[4] = c[5] = c[6] = kPointC4;
  }
  if (pstress) {
    for (auto& row : D)
      for (double& d : row) d = 0.0;
    D[1][1] = D[2][2] = 1.3333333333333333;
    D[1][2] = D[2][1] = 0.6666666666666666;
    D[4][4] = c[4];
    for (int m = 1; m <= kDof; ++m) b4(BDEV, 3, m) = 0.0;
  }
  const bool useD = aniso || pstress;

  // 2-3. Strain rates of the point.
  double e[kCmp + 1];
  rvp::matVec<kCmp, kDof>(BDEV, VEL, e + 1);
  outOfPlaneRate(OBJREC, e[3]);
  if (pstress) e[3] = -(e[1] + e[2]);

  // 4-6. Squared effective strain rate, the point's rate and the floor.
  double sq;
  if (!pstress) {
    sq = c[3] * e[3] * e[3] + c[2] * e[2] * e[2] + c[1] * e[1] * e[1];
  } else {
    sq = c[1] * 2.0 * (e[1] * e[2] + e[2] * e[2] + e[1] * e[1]);
  }
  sq += c[4] * e[4] * e[4];
  const rvp::PointFlow f =
      rvp::pointFlow(sq, IPRATE, OBJREC, DT, EFSTN, SHP, TEMP, TABDAT, TABDIR, MATREC);
  const double sig = f.sig, rate = f.rate;

  // 10. Stresses of the point.
  const double k = (sig * kStressTwoThirds) / rate;
  const double em = (e[1] + e[2] + e[3]) / 3.0;
  if (!pstress) {
    if (!aniso) {
      for (int i = 1; i <= 3; ++i) STRS[i - 1] = (e[i] - em) * k;
    } else {
      for (int i = 1; i <= 3; ++i) {
        double s = 0.0;
        for (int j = 1; j <= 3; ++j) s += (e[j] - em) * D[i][j] * k;
        STRS[i - 1] = s;
      }
    }
  } else {
    STRS[0] = (e[2] - em) * k + (e[1] - em) * k * 2.0;
    STRS[1] = (e[1] - em) * k + (e[2] - em) * k * 2.0;
    STRS[2] = 0.0;
  }
  if (NSTRCP >= 4) {
    STRS[3] = (!aniso && !pstress) ? ((sig * e[4]) / rate) / 3.0 : sig * D[4][4] * e[4] / rate;
    for (int i = 5; i <= NSTRCP; ++i) STRS[i - 1] = 0.0;
  }

  // 11-12. Weighted rates, P = rate x d(rate)/dv, and the matrix weights CB(i, m) such
  //        that S(m, n) = sum_i CB(i, m) BDEV(i, n).
  double W[kCmp + 1];
  double CB[kCmp * kDof];
  if (!useD) {
    for (int i = 1; i <= kCmp; ++i) W[i] = e[i] * c[i];
    for (int m = 1; m <= kDof; ++m)
      for (int i = 1; i <= kCmp; ++i) b4(CB, i, m) = c[i] * b4(BDEV, i, m);
  } else {
    for (int i = 1; i <= kCmp; ++i) {
      double w = 0.0;
      for (int j = 1; j <= kCmp; ++j) w += D[i][j] * e[j];
      W[i] = w;
    }
    for (int m = 1; m <= kDof; ++m)
      for (int j = 1; j <= kCmp; ++j) {
        double s = 0.0;
        for (int i = 1; i <= kCmp; ++i) s += D[i][j] * b4(BDEV, i, m);
        b4(CB, j, m) = s;
      }
  }
  double P[kDof];
  for (int m = 1; m <= kDof; ++m) {
    double p = 0.0;
    for (int i = 1; i <= kCmp; ++i) p += W[i] * b4(BDEV, i, m);
    P[m - 1] = p;
  }
  rvp::addPointForm<kCmp, kDof>(ERES, ESTIF, CB, BDEV, P, f, DT, DV, ITFORM, IRESON);
}

void RVPCTR(double* ERES, double* ESTIF, View<double> TABDAT, const double* VEL, double* ERATE,
            double& EFSTR, double& EFRATE, double EFSTN, const double* TEMP, double VOLUME,
            const double* SHP, double* BMAT, const double* CBAR, View<double> OBJREC, double DT,
            std::int32_t IGEOTP, std::int32_t ITFORM, std::int32_t IRESON,
            View<std::int32_t> TABDIR, View<double> MATREC, double VOLRT) {
  const bool aniso = ANISO.IANISO == 1;
  const bool pstress = IGEOTP == 4;
  double c[7];
  if (aniso) {
    anisotropicTable(c);
  } else {
    c[1] = c[2] = c[3] = 2.0 / 3.0;
    c[4] = c[5] = c[6] = 1.0 / 3.0;
  }

  // 2. B-bar matrix.
  for (int m = 1; m <= kDof; ++m) {
    const double volc = pstress ? 0.0 : b4(BMAT, 1, m) + b4(BMAT, 2, m) + b4(BMAT, 3, m);
    const double g = (CBAR[m - 1] - volc) / 3.0;
    for (int i = 1; i <= 3; ++i) b4(BMAT, i, m) += g;
    if (pstress) b4(BMAT, 3, m) = 0.0;
  }

  // 4-5. Mean volumetric rate and strain rates.
  double ev = 0.0;
  for (int m = 0; m < kDof; ++m) ev += CBAR[m] * VEL[m];
  double e[kCmp + 1];
  rvp::matVec<kCmp, kDof>(BMAT, VEL, e + 1);
  const std::int32_t mode = outOfPlaneRate(OBJREC, e[3]);
  if (pstress) {
    e[3] = -(e[1] + e[2]);
    ev += e[3];
  }
  for (int i = 1; i <= kCmp; ++i) ERATE[i - 1] = e[i];

  // 6-7. Squared rate, the element rate and the floored rate.
  double sq;
  if (pstress) {
    sq = e[4] * e[4] * 0.3333333432674408 +
         (e[2] * e[1] + e[1] * e[1] + e[2] * e[2]) * 1.3333333730697632;
  } else if (aniso) {
    sq = c[4] * e[4] * e[4] + c[3] * e[3] * e[3] + c[1] * e[1] * e[1] + c[2] * e[2] * e[2];
  } else {
    sq = c[4] * e[4] * e[4] + (e[3] * e[3] + e[1] * e[1] + e[2] * e[2]) * c[1];
  }
  EFRATE = sq > 0.0 ? std::sqrt(sq) : 0.0;

  // 8-10. Effective strain, temperature, flow stress and the element flow stress.
  const double ratef =
      rvp::centreFlow(EFRATE, EFSTR, VOLUME, OBJREC, DT, EFSTN, SHP, TEMP, TABDAT, TABDIR, MATREC);

  // 11. Out-of-plane accumulators.
  const double pen = OBJREC(orec::rateScale);
  {
    const double k = EFSTR * kStressTwoThirds / ratef;
    const double em = pstress ? 0.0 : (e[2] + e[1] + RVPW.ZRATE) / 3.0;
    const double s33 = (RVPW.ZRATE - em) * k;
    RVPW.ZACCK += VOLUME * k;
    RVPW.ZACCS += VOLUME * s33;
    RVPW.ZACCF += (em * pen * RVPW.ZFACT + s33) * VOLUME;
  }

  // 12. Volumetric penalty.
  const double PV = pen * VOLUME;
  rvp::addVolumetricPenalty<kDof>(ERES, ESTIF, CBAR, PV, ev, VOLRT, mode != 0 ? RVPW.ZRATE : 0.0,
                                  ITFORM, IRESON);
}

namespace rvp {

PointFlow pointFlow(double sq, double& IPRATE, View<double> OBJREC, double DT, double EFSTN,
                    const double* SHP, const double* TEMP, View<double> TABDAT,
                    View<std::int32_t> TABDIR, View<double> MATREC) {
  PointFlow f;
  if (SOLD.ISTRTO == 2) sq = OBJREC(orec::referenceRate) * OBJREC(orec::referenceRate);
  IPRATE = std::sqrt(sq);
  const double epslim = OBJREC(orec::limitRate);
  f.lim2 = epslim * epslim;
  if (sq < f.lim2) {
    f.rate = std::fabs(epslim);
    sq = f.lim2;
  } else {
    f.rate = std::sqrt(sq);
  }
  f.sq = sq;
  double deps = 0.0;
  if (f.rate > epslim) {
    RVPW.IRIGID = 0;
    deps = DT * f.rate;
  }
  double ebar = EFSTN + deps;
  const double T = SHP[0] * TEMP[0] + SHP[1] * TEMP[1] + SHP[2] * TEMP[2] + SHP[3] * TEMP[3];
  FLWCHK(f.sig, f.H, f.R, ebar, f.rate, T, epslim, TABDAT, TABDIR, MATREC);
  return f;
}

double centreFlow(double EFRATE, double& EFSTR, double VOLUME, View<double> OBJREC, double DT,
                  double EFSTN, const double* SHP, const double* TEMP, View<double> TABDAT,
                  View<std::int32_t> TABDIR, View<double> MATREC) {
  const double epslim = OBJREC(orec::limitRate);
  const double ratef = EFRATE < epslim ? epslim : EFRATE;
  double ebar = DT * EFRATE + EFSTN;
  const double T = SHP[0] * TEMP[0] + SHP[1] * TEMP[1] + SHP[2] * TEMP[2] + SHP[3] * TEMP[3];
  double sig = 0.0, H = 0.0, R = 0.0;
  FLWCHK(sig, H, R, ebar, ratef, T, epslim, TABDAT, TABDIR, MATREC);
  if (ratef <= epslim) {
    EFSTR = (sig * EFRATE) / epslim;
  } else {
    EFSTR = sig;
    RVPW.FLWVOL += VOLUME;
    RVPW.FLWSGV += sig * VOLUME;
  }
  return ratef;
}

}  // namespace rvp

void RVPELM(const RvpElementArgs& a) {
  // The design velocities a.DVEL are read only by the design-sensitivity terms.
  double* ESTIF = a.ESTIF;
  double* ERES = a.ERES;
  double* XY = a.XY;
  const double* VEL = a.VEL;
  const double* EFSTN = a.EFSTN;
  const View<double> TABDAT = a.TABDAT, OBJREC = a.OBJREC, MATREC = a.MATREC;
  const View<std::int32_t> TABDIR = a.TABDIR;
  const std::int32_t IGEOTP = a.IGEOTP, ITFORM = a.ITFORM, IOBJ = a.IOBJ, NEL = a.NEL,
                     IRESON = a.IRESON, NSTRCP = a.NSTRCP;
  const double dt = SSTU.DTSTEP(1);

  // 1. Mid-step geometry.
  if (RVPW.MIDON == 1) {
    for (int i = 0; i < kDof; ++i) {
      const double xr = a.XYREF[i];
      XY[i] = ((XY[i] - xr) + (dt * VEL[i] + xr)) - 0.5 * dt * VEL[i];
    }
  }

  // 2. Prescribed out-of-plane rate.
  RVPW.ZRATE = outOfPlaneMode(OBJREC) == 1 ? OBJREC(orec::gpsValue) : 0.0;

  // 3. Clear the element arrays.
  for (int i = 0; i < kDof * kDof; ++i) ESTIF[i] = 0.0;
  for (int i = 0; i < kDof; ++i) ERES[i] = 0.0;
  double CBAR[kDof] = {};
  double volume = 0.0;

  // 4. The four Gauss points: S outer, T inner.
  const double gp[2] = {-kGaussPt, kGaussPt};
  double SHP[4][4];
  double BDEV[4][kCmp * kDof];
  double DV[4];
  double XQ[4], YQ[4];
  double dxj = 0.0;
  const View<double> noDU;
  for (int is = 0; is < 2; ++is) {
    for (int it = 0; it < 2; ++it) {
      const int q = 2 * is + it;
      JACOBJ(XY, noDU, gp[is], gp[it], dxj, SHP[q], BDEV[q], IGEOTP, 1, IOBJ, NEL);
      DV[q] = kGaussWt * dxj * kGaussWt;
      volume += DV[q];
      XQ[q] = SHP[q][0] * XY[0] + SHP[q][1] * XY[2] + SHP[q][2] * XY[4] + SHP[q][3] * XY[6];
      YQ[q] = SHP[q][0] * XY[1] + SHP[q][1] * XY[3] + SHP[q][2] * XY[5] + SHP[q][3] * XY[7];
      double* B = BDEV[q];
      for (int m = 1; m <= kDof; ++m) {
        double vol = b4(B, 1, m) + b4(B, 2, m) + b4(B, 3, m);
        if (IGEOTP == 4) {
          vol = 0.0;
          b4(B, 3, m) = 0.0;
        } else {
          const double v3 = vol / 3.0;
          b4(B, 1, m) -= v3;
          b4(B, 2, m) -= v3;
          b4(B, 3, m) -= v3;
        }
        CBAR[m - 1] += DV[q] * vol;
      }
    }
  }

  // An element whose (radius-weighted) volume is not positive has no mean volumetric
  // rate: it is folded across the axis and gets the folded-element stop.
  if (!(volume > 0.0)) negativeJacobianStop(NEL, IOBJ, volume, 0.0, 0.0, true);

  // 5. Mean volumetric vector.
  for (int m = 0; m < kDof; ++m) CBAR[m] /= volume;

  // 7. The point kernels.
  const std::int64_t base = (static_cast<std::int64_t>(a.IELM) - 1) * 4;
  for (int q = 0; q < 4; ++q) {
    RVPW.IPNUM = q + 1;
    RVPW.IPCOOR(1) = XQ[q];
    RVPW.IPCOOR(2) = YQ[q];
    const double e0 = a.NEFSTN == 4 ? EFSTN[q] : EFSTN[0];
    double* strs = a.IPSTRS.at((base + q) * NSTRCP + 1);
    RVPGPT(ERES, ESTIF, TABDAT, VEL, e0, a.TEMP, DV[q], SHP[q], BDEV[q], OBJREC, dt, IGEOTP, ITFORM,
           IRESON, TABDIR, MATREC, a.IPRATE[q], strs, NSTRCP);
  }

  // 8. The centre.
  RVPW.IPNUM = 5;
  double SHPC[4];
  double BC[kCmp * kDof];
  JACOBJ(XY, noDU, 0.0, 0.0, dxj, SHPC, BC, IGEOTP, 1, IOBJ, NEL);
  RVPW.IPCOOR(1) = (XY[0] + XY[2] + XY[4] + XY[6]) / 4.0;
  RVPW.IPCOOR(2) = (XY[1] + XY[3] + XY[5] + XY[7]) / 4.0;
  const double e0 = a.NEFSTN == 4 ? 0.25 * (EFSTN[0] + EFSTN[1] + EFSTN[2] + EFSTN[3]) : EFSTN[0];
  RVPCTR(ERES, ESTIF, TABDAT, VEL, a.ERATE, *a.EFSTR, *a.EFRATE, e0, a.TEMP, volume, SHPC, BC, CBAR,
         OBJREC, dt, IGEOTP, ITFORM, IRESON, TABDIR, MATREC, a.VOLRT);
}

int checkLimitingRates(View<double> OBJREC, View<std::int32_t> OBJTBL, std::int32_t NUMOBJ) {
  int rejected = 0;
  const std::int64_t ld = OBJREC.ld();
  for (std::int32_t o = 1; o <= NUMOBJ; ++o) {
    if (objWord(OBJTBL, o, kObjType) != kPlastic) continue;
    const double epslim = OBJREC(orec::limitRate + (o - 1) * ld);
    if (epslim > 0.0) continue;
    ++rejected;
    writeFmt(IOUT, "(/,' ERROR: LIMITING STRAIN RATE OF OBJECT ',I4,' IS NOT POSITIVE:',1PE13.5)",
             {o, epslim});
  }
  return rejected;
}

}  // namespace kal
