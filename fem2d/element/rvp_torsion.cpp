// Six-component rigid-viscoplastic elements: JACTR3, JACTR5, RVPTR3, RVPTR5, RVPGP6, RVPCT6.
#include "fem2d/element/rvp_torsion.h"

#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/common/object_record.h"
#include "fem2d/element/blocks.h"
#include "fem2d/element/jacobian.h"
#include "fem2d/element/rvp_element.h"
#include "fem2d/material/flow_stress.h"

namespace kal {

namespace {

constexpr int kDof = 12;
constexpr int kCmp = 6;

// Indices are 1-based and columns are contiguous: entry (5, 6) sits at (6-1)*6 + 4 = 34.
inline double& b6(double* B, int i, int m) { return B[(m - 1) * kCmp + (i - 1)]; }
inline double b6(const double* B, int i, int m) { return B[(m - 1) * kCmp + (i - 1)]; }

// Common Jacobian of the two variants: the plane Jacobian (corner check, determinant test
// and stop as JACOBJ), then the six-component matrix.
template <bool Axisymmetric>
void jacobianSix(const double* XY, View<double> DU, double S, double T, double& DXJ, double* SHP,
                 double* BMAT, std::int32_t MODE, std::int32_t IOBJ, std::int32_t NEL) {
  double B4[32];
  double det = 0.0;
  // The plane call fills SHP and the 4 x 8 matrix B4; it has to come first, since the radius below
  // is interpolated with SHP.
  JACOBJ(XY, DU, S, T, det, SHP, B4, 2, MODE, IOBJ, NEL);
  for (int i = 0; i < kCmp * kDof; ++i) BMAT[i] = 0.0;
  double r = 0.0;
  if constexpr (Axisymmetric) {
    for (int k = 1; k <= 4; ++k) {
      double x = XY[2 * k - 2];
      // For any MODE other than 1 the radius is taken at the coordinates less DU. With MODE 1 this
      // function doesn't read DU, so the element routine can hand in an empty view.
      if (MODE != 1) x -= DU(1, k);
      r += SHP[k - 1] * x;
    }
    // The radius goes into the returned determinant, so weights built from DXJ, and the volume
    // summed from them, are radius-weighted.
    DXJ = r * det;
  } else {
    DXJ = det;
  }
  for (int k = 1; k <= 4; ++k) {
    const double dx = B4[(2 * k - 2) * 4 + 0];  // row 1 of column 2k-1
    const double dy = B4[(2 * k - 2) * 4 + 3];  // row 4 of column 2k-1
    // A point on the axis keeps zero hoop terms (no finite value exists there).
    const double nr = Axisymmetric && r != 0.0 ? SHP[k - 1] / r : 0.0;
    // Three unknowns per node, numbered from 1: node 2 owns columns 4, 5 and 6.
    const int cu = 3 * k - 2, cv = 3 * k - 1, cw = 3 * k;
    b6(BMAT, 1, cu) = dx;
    // In the plane variant nr is 0, so row 3 stays zero.
    b6(BMAT, 3, cu) = nr;
    b6(BMAT, 4, cu) = dy;
    b6(BMAT, 2, cv) = dy;
    b6(BMAT, 4, cv) = dx;
    b6(BMAT, 5, cw) = dy;
    // A circumferential velocity proportional to the radius, w = c*r, is a rigid rotation: the dx
    // terms sum to c and the nr terms to c, so component 6 vanishes. Without nr, rigid rotation
    // would produce strain rate.
    b6(BMAT, 6, cw) = dx - nr;
  }
}

// Element routine shared by RVPTR3 (Axisymmetric) and RVPTR5.
// The volumetric-rate term VOLRT is read for RVPTR5 only.
template <bool Axisymmetric>
void elementSix(const RvpElementArgs& a) {
  double* ESTIF = a.ESTIF;
  double* ERES = a.ERES;
  const double* XY = a.XY;
  const double* VEL = a.VEL;
  const double* EFSTN = a.EFSTN;
  const View<double> TABDAT = a.TABDAT, OBJREC = a.OBJREC, MATREC = a.MATREC;
  const View<std::int32_t> TABDIR = a.TABDIR;
  const std::int32_t ITFORM = a.ITFORM, IOBJ = a.IOBJ, NEL = a.NEL, IRESON = a.IRESON,
                     NSTRCP = a.NSTRCP;
  const double VOLRT = Axisymmetric ? 0.0 : a.VOLRT;
  const double dt = SSTU.DTSTEP(1);
  // The kernels add to both arrays, so they must start from zero. The matrix is cleared even when
  // IRESON is 1.
  for (int i = 0; i < kDof * kDof; ++i) ESTIF[i] = 0.0;
  for (int i = 0; i < kDof; ++i) ERES[i] = 0.0;
  double CBAR[kDof] = {};
  double volume = 0.0;

  const double gp[2] = {-kGaussPt, kGaussPt};
  double SHP[4][4];
  double BDEV[4][kCmp * kDof];
  double DV[4];
  double XQ[4], YQ[4];
  double dxj = 0.0;
  const View<double> noDU;
  for (int is = 0; is < 2; ++is) {
    for (int it = 0; it < 2; ++it) {
      // S is the outer loop and T the inner, giving points (-,-), (-,+), (+,-), (+,+). EFSTN,
      // IPRATE and IPSTRS follow this same order.
      const int q = 2 * is + it;
      jacobianSix<Axisymmetric>(XY, noDU, gp[is], gp[it], dxj, SHP[q], BDEV[q], 1, IOBJ, NEL);
      DV[q] = kGaussWt * dxj * kGaussWt;
      volume += DV[q];
      XQ[q] = SHP[q][0] * XY[0] + SHP[q][1] * XY[2] + SHP[q][2] * XY[4] + SHP[q][3] * XY[6];
      YQ[q] = SHP[q][0] * XY[1] + SHP[q][1] * XY[3] + SHP[q][2] * XY[5] + SHP[q][3] * XY[7];
      double* B = BDEV[q];
      for (int m = 1; m <= kDof; ++m) {
        const double vol = b6(B, 1, m) + b6(B, 2, m) + b6(B, 3, m);
        // The volumetric row has to be collected before the subtraction below, after which rows 1
        // to 3 sum to zero in each column.
        CBAR[m - 1] += DV[q] * vol;
        const double v3 = vol / 3.0;
        b6(B, 1, m) -= v3;
        b6(B, 2, m) -= v3;
        b6(B, 3, m) -= v3;
      }
    }
  }
  // A non-positive radius-weighted volume (an element across the axis) has no mean
  // volumetric rate: folded-element stop.
  if (!(volume > 0.0)) negativeJacobianStop(NEL, IOBJ, volume, 0.0, 0.0, true);
  // Dividing by the volume turns the weighted sum into a mean, so CBAR times the velocities is the
  // element's mean volumetric rate. This needs the positive volume tested above.
  for (int m = 0; m < kDof; ++m) CBAR[m] /= volume;

  const std::int64_t base = (static_cast<std::int64_t>(a.IELM) - 1) * 4;
  for (int q = 0; q < 4; ++q) {
    RVPW.IPNUM = q + 1;
    RVPW.IPCOOR(1) = XQ[q];
    RVPW.IPCOOR(2) = YQ[q];
    const double e0 = a.NEFSTN == 4 ? EFSTN[q] : EFSTN[0];
    // The position is 1-based: element 3, second point, with NSTRCP 6 gives base 8 and (8 + 1)*6 +
    // 1 = 55.
    double* strs = a.IPSTRS.at((base + q) * NSTRCP + 1);
    RVPGP6(ERES, ESTIF, TABDAT, VEL, e0, a.TEMP, DV[q], SHP[q], BDEV[q], OBJREC, dt, ITFORM, IRESON,
           TABDIR, MATREC, a.IPRATE[q], strs, NSTRCP);
  }

  // Numbers 1 to 4 mark the integration points and 5 the centre.
  RVPW.IPNUM = 5;
  double SHPC[4];
  double BC[kCmp * kDof];
  // The centre matrix is kept whole, not made deviatoric like those of the points, because RVPCT6
  // needs its volumetric part to swap it for CBAR.
  jacobianSix<Axisymmetric>(XY, noDU, 0.0, 0.0, dxj, SHPC, BC, 1, IOBJ, NEL);
  RVPW.IPCOOR(1) = (XY[0] + XY[2] + XY[4] + XY[6]) / 4.0;
  RVPW.IPCOOR(2) = (XY[1] + XY[3] + XY[5] + XY[7]) / 4.0;
  // With four stored strains the centre uses their plain average, not weighted by DV.
  const double e0 = a.NEFSTN == 4 ? 0.25 * (EFSTN[0] + EFSTN[1] + EFSTN[2] + EFSTN[3]) : EFSTN[0];
  RVPCT6(ERES, ESTIF, TABDAT, VEL, a.ERATE, *a.EFSTR, *a.EFRATE, e0, a.TEMP, volume, SHPC, BC, CBAR,
         OBJREC, dt, ITFORM, IRESON, TABDIR, MATREC, VOLRT);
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

void RVPGP6(double* ERES, double* ESTIF, View<double> TABDAT, const double* VEL, double EFSTN,
            const double* TEMP, double DV, const double* SHP, const double* BDEV,
            View<double> OBJREC, double DT, std::int32_t ITFORM, std::int32_t IRESON,
            View<std::int32_t> TABDIR, View<double> MATREC, double& IPRATE, double* STRS,
            std::int32_t NSTRCP) {
  // Slot 0 is padding, so the index matches the component number. Shears take 1/3 against 2/3 for
  // the normals because they are engineering rates (the sum of both gradients): a lone shear rate
  // g gives an effective rate of g/sqrt(3).
  constexpr double c[7] = {0.0, kPointC1, kPointC1, kPointC1, kPointC4, kPointC4, kPointC4};

  // 1-2. Strain rates and the squared effective rate.
  double e[kCmp + 1];
  rvp::matVec<kCmp, kDof>(BDEV, VEL, e + 1);
  double sq = c[6] * e[6] * e[6] + c[5] * e[5] * e[5] + c[4] * e[4] * e[4] + c[3] * e[3] * e[3] +
              c[2] * e[2] * e[2] + c[1] * e[1] * e[1];

  // 3. Point rate, floor, strain increment, temperature and flow stress.
  const rvp::PointFlow f =
      rvp::pointFlow(sq, IPRATE, OBJREC, DT, EFSTN, SHP, TEMP, TABDAT, TABDIR, MATREC);
  const double sig = f.sig, rate = f.rate;

  // 4. Stresses of the point.
  const double k = (sig * kStressTwoThirds) / rate;
  // BDEV already yields deviatoric rates, so this mean is zero apart from round-off.
  const double em = (e[2] + e[1] + e[3]) / 3.0;
  for (int i = 1; i <= 3; ++i) STRS[i - 1] = (e[i] - em) * k;
  // NSTRCP 4 stores only the in-plane shear, and values above 6 get their extra slots zeroed. The
  // three normals are written regardless, so NSTRCP must be at least 3.
  const int nc = NSTRCP < kCmp ? NSTRCP : kCmp;
  for (int i = 4; i <= nc; ++i) STRS[i - 1] = ((e[i] * sig) / rate) / 3.0;
  for (int i = kCmp + 1; i <= NSTRCP; ++i) STRS[i - 1] = 0.0;

  // 5. P and the matrix weights.
  double P[kDof];
  double CB[kCmp * kDof];
  // P is half the gradient of the squared effective rate with respect to the velocities; its
  // product with VEL gives back sq. CB keeps the weighted matrix for the stiffness product.
  for (int m = 1; m <= kDof; ++m) {
    double p = 0.0;
    for (int i = 1; i <= kCmp; ++i) {
      const double cb = c[i] * b6(BDEV, i, m);
      b6(CB, i, m) = cb;
      p += e[i] * cb;
    }
    P[m - 1] = p;
  }

  // 6-7. Direct or Newton-Raphson form.
  rvp::addPointForm<kCmp, kDof>(ERES, ESTIF, CB, BDEV, P, f, DT, DV, ITFORM, IRESON);
}

void RVPCT6(double* ERES, double* ESTIF, View<double> TABDAT, const double* VEL, double* ERATE,
            double& EFSTR, double& EFRATE, double EFSTN, const double* TEMP, double VOLUME,
            const double* SHP, double* BMAT, const double* CBAR, View<double> OBJREC, double DT,
            std::int32_t ITFORM, std::int32_t IRESON, View<std::int32_t> TABDIR,
            View<double> MATREC, double VOLRT) {
  // 1. B-bar matrix.
  for (int m = 1; m <= kDof; ++m) {
    const double volc = b6(BMAT, 1, m) + b6(BMAT, 2, m) + b6(BMAT, 3, m);
    // Spreading the difference equally over the three normal rows makes them sum to CBAR: with
    // volc 0.3 and CBAR 0.6, g is 0.1 and the sum rises to 0.6. The deviatoric part is unchanged.
    const double g = (CBAR[m - 1] - volc) / 3.0;
    for (int i = 1; i <= 3; ++i) b6(BMAT, i, m) += g;
  }

  // 2. Strain rates and the mean volumetric rate.
  double e[kCmp + 1];
  rvp::matVec<kCmp, kDof>(BMAT, VEL, e + 1);
  for (int i = 1; i <= kCmp; ++i) ERATE[i - 1] = e[i];
  double ev = 0.0;
  // Since the B-bar rows sum to CBAR, ev equals e[1] + e[2] + e[3] up to round-off.
  for (int m = 0; m < kDof; ++m) ev += CBAR[m] * VEL[m];

  // 3. Element rate and the floored rate.
  const double sq = (e[6] * e[6] + e[5] * e[5] + e[4] * e[4]) * (1.0 / 3.0) +
                    (e[3] * e[3] + e[2] * e[2] + e[1] * e[1]) * (2.0 / 3.0);
  EFRATE = sq > 0.0 ? std::sqrt(sq) : 0.0;

  // 4. Effective strain, temperature, flow stress, element flow stress.
  rvp::centreFlow(EFRATE, EFSTR, VOLUME, OBJREC, DT, EFSTN, SHP, TEMP, TABDAT, TABDIR, MATREC);

  // 5. Volumetric penalty.
  rvp::addVolumetricPenalty<kDof>(ERES, ESTIF, CBAR, OBJREC(orec::rateScale) * VOLUME, ev, VOLRT,
                                  0.0, ITFORM, IRESON);
}

void RVPTR3(const RvpElementArgs& a) { elementSix<true>(a); }

void RVPTR5(const RvpElementArgs& a) { elementSix<false>(a); }

}  // namespace kal
