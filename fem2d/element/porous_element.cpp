// Porous plastic element: PORELM, PORGPT, PORCTR.
#include "fem2d/element/porous_element.h"

#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/common/object_record.h"
#include "fem2d/element/blocks.h"
#include "fem2d/element/jacobian.h"
#include "fem2d/element/state_blocks.h"
#include "fem2d/element/state_update.h"
#include "fem2d/material/blocks.h"
#include "fem2d/material/flow_stress.h"
#include "fem2d/material/material_record.h"

namespace kal {

namespace {

// Builds the 8 x 8 matrix and load vector of a four-node porous element from one quadratic measure
// of its rates, deviatoric part plus volumetric part. A first pass over the four Gauss points
// gathers the volume and the mean volumetric vector; a second integrates the terms, and a centre
// evaluation then writes the element results. Density coefficients, material words and object sums
// travel through shared working blocks, so PORW must be filled first and calls cannot overlap.
constexpr int kDof = 8;
constexpr int kCmp = 4;
constexpr double kPorousGaussPt = 0.57735026918963;

// Indices are 1-based: b4(B, 2, 3) is B[9] and k8(K, 2, 3) is K[17].
inline double b4(const double* B, int i, int m) { return B[(m - 1) * kCmp + (i - 1)]; }
inline double& b4(double* B, int i, int m) { return B[(m - 1) * kCmp + (i - 1)]; }
inline double& k8(double* K, int m, int n) { return K[(n - 1) * kDof + (m - 1)]; }

// Plane stress in the porous rate measure: geometry 4 and the geometry words above 5.
inline bool planeStress(std::int32_t igeo) { return igeo == 4 || igeo > 5; }

// The weighted rates W = D e of the deviatoric rates e (1-based, 4 components): the
// diagonal 2/A1, 2/A1, 2/A1, 1/A1, or the plane-stress matrix.
void weightedRates(const double* e, bool pstress, double* W) {
  const double a1 = PORW.PORA1;
  // The weights make e.W the deviatoric part of the squared effective rate. Shear gets 1/A1, half
  // the normal weight, because e[4] enters as an engineering shear rate.
  if (!pstress) {
    for (int i = 1; i <= 3; ++i) W[i] = 2.0 / a1 * e[i];
  } else {
    W[1] = 4.0 / a1 * e[1] + 2.0 / a1 * e[2];
    W[2] = 2.0 / a1 * e[1] + 4.0 / a1 * e[2];
    W[3] = 0.0;
  }
  W[4] = e[4] / a1;
}

}  // namespace

void porousFlowStress(double& SIG, double& DSDE, double& DSDR, double E, double RATE, double T,
                      double RATLIM, View<double> TABDAT, View<std::int32_t> TABDIR,
                      View<double> MATREC) {
  double eps = E;
  SIG = DSDE = DSDR = 0.0;
  if (PHSMTR.NPHASE >= 1) {
    FLWCHK(SIG, DSDE, DSDR, eps, RATE, T, RATLIM, TABDAT, TABDIR, MATREC);
    return;
  }
  // With CURMAT below 1 the material already loaded stays in use. Keep this order: IPTAB is read
  // only after findFlowTables has run.
  if (MATCUR.CURMAT >= 1) MATLOD(materialRow(MATREC, MATCUR.CURMAT), 1);
  findFlowTables(TABDIR);
  FLWSTR(SIG, DSDE, DSDR, eps, RATE, T, RATLIM, TABDAT.tail(FLWSTA.IPTAB, 1), MATREC, TABDIR);
}

void PORGPT(const PorousElementArgs& a, int p, double DV, const double* SHP, const double* BDEV,
            const double* CBAR, double EFSTN0) {
  const double A1 = PORW.PORA1, A2 = PORW.PORA2, A3 = PORW.PORA3, A4 = PORW.PORA4;
  const double R = PORW.RDENS;
  const bool pstress = planeStress(a.IGEOTP);
  // H*dt turns strain hardening into a rate slope, as the step's strain grows by dt times the
  // matrix rate: H 50, dt 0.1 and Rr 20 give 25.
  const double dt = SSTU.DTSTEP(1);

  // 1. Deviatoric rates and the mean volumetric rate.
  const double epslim = a.OBJREC(orec::limitRate);
  double e[kCmp + 1] = {};
  double ev = 0.0;
  for (int m = 1; m <= kDof; ++m) {
    for (int i = 1; i <= kCmp; ++i) e[i] += b4(BDEV, i, m) * a.VEL[m - 1];
    // The element mean replaces the point's own volumetric rate, so all four points share one ev;
    // this avoids volumetric locking.
    ev += CBAR[m - 1] * a.VEL[m - 1];
  }

  // 2. Effective rate; the point keeps its unfloored value.
  const double dev = pstress ? 2.0 * (e[1] * e[1] + e[2] * e[2] + e[1] * e[2])
                             : e[1] * e[1] + e[2] * e[2] + e[3] * e[3];
  double sq = 2.0 / A1 * dev + e[4] * e[4] / A1 + A4 * ev * ev;
  a.IPRATE[p] = std::sqrt(sq);
  const double lim2 = epslim * epslim;
  double rate = std::sqrt(sq);
  // rate and sq are floored together because both are divisors below and sq is later compared with
  // lim2. With a limit of 0.01 and sq 0.00004, IPRATE keeps 0.0063 while the flow stress sees
  // 0.01.
  if (lim2 > sq) {
    rate = epslim;
    sq = lim2;
  }
  // One point above the limit is enough to clear the word; nothing here sets it again.
  if (rate > epslim) RVPW.IRIGID = 0;

  // 3. Flow stress of the matrix at its rate.
  const double T =
      SHP[0] * a.TEMP[0] + SHP[1] * a.TEMP[1] + SHP[2] * a.TEMP[2] + SHP[3] * a.TEMP[3];
  double sig = 0.0, H = 0.0, Rr = 0.0;
  // The matrix rate is rate*A3/R and the apparent stress A3*sig, so both give the same power. With
  // A3 0.8, R 0.9, rate 0.09 and sig 100: 80*0.09 = 0.9*100*0.08 = 7.2.
  porousFlowStress(sig, H, Rr, EFSTN0, rate * A3 / R, T, epslim, a.TABDAT, a.TABDIR, a.MATREC);

  // 4. Secant weight.
  const double eta = sig * A3 / rate;
  double U = DV * eta;
  const bool direct = a.ITFORM == 2;
  if (direct) U += DV * (A3 * A3 / R) * (H * dt + Rr);

  // 5. Point stresses.
  double* s = a.IPSTRS.at(((static_cast<std::int64_t>(a.IELM) - 1) * 4 + p) * a.NSTRCP + 1);
  const double em = (e[1] + e[2] + e[3]) / 3.0;
  const double k = 2.0 / A1 * eta;
  if (!pstress) {
    for (int i = 1; i <= 3; ++i) s[i - 1] = (e[i] - em) * k;
  } else {
    s[0] = (2.0 * (e[1] - em) + (e[2] - em)) * k;
    s[1] = (2.0 * (e[2] - em) + (e[1] - em)) * k;
    s[2] = 0.0;
  }
  s[3] = e[4] * eta / A1;
  for (int i = 5; i <= a.NSTRCP; ++i) s[i - 1] = 0.0;

  // The secant matrix Q and, in the Newton-Raphson form, r = Q v.
  double Q[kDof * kDof];
  // Q is symmetric, and v.Qv equals the squared rate before flooring.
  for (int j = 1; j <= kDof; ++j) {
    double Wj[kCmp + 1];
    double bj[kCmp + 1];
    for (int i = 1; i <= kCmp; ++i) bj[i] = b4(BDEV, i, j);
    weightedRates(bj, pstress, Wj);
    for (int m = 1; m <= kDof; ++m) {
      double q = A4 * CBAR[m - 1] * CBAR[j - 1];
      for (int i = 1; i <= kCmp; ++i) q += b4(BDEV, i, m) * Wj[i];
      Q[(j - 1) * kDof + (m - 1)] = q;
    }
  }
  const double sint = PORW.SINTST;
  if (direct) {
    for (int m = 1; m <= kDof; ++m) {
      // Only the sintering stress loads the vector in this form; a positive value pushes towards a
      // negative volumetric rate, that is, densification.
      a.ERES[m - 1] -= sint * CBAR[m - 1] * DV;
      for (int j = 1; j <= kDof; ++j) k8(a.ESTIF, m, j) += U * Q[(j - 1) * kDof + (m - 1)];
    }
    // IRESON is not consulted on this path: direct iteration builds the matrix every time.
    return;
  }
  double W[kCmp + 1];
  weightedRates(e, pstress, W);
  double r[kDof];
  for (int m = 1; m <= kDof; ++m) {
    double v = A4 * CBAR[m - 1] * ev;
    for (int i = 1; i <= kCmp; ++i) v += b4(BDEV, i, m) * W[i];
    r[m - 1] = v;
    a.ERES[m - 1] -= v * U + sint * CBAR[m - 1] * DV;
  }
  if (a.IRESON == 1) return;
  // At the floor the rate no longer depends on the velocities, so the secant weight is constant
  // and the rank-one term r r' must drop out.
  const bool floored = sq == lim2;
  const double g = (A2 / R) * Rr / sq * DV - U / sq + H * dt * (A3 * A3 / R) / sq * DV;
  for (int j = 1; j <= kDof; ++j)
    for (int m = 1; m <= kDof; ++m) {
      double v = U * Q[(j - 1) * kDof + (m - 1)];
      if (!floored) v += g * r[m - 1] * r[j - 1];
      k8(a.ESTIF, m, j) += v;
    }
}

void PORCTR(const PorousElementArgs& a, const double* BMAT, const double* CBAR, double VOLUME,
            double EFSTN0) {
  const double A1 = PORW.PORA1, A3 = PORW.PORA3, A4 = PORW.PORA4;
  const double R = PORW.RDENS;
  // 1. Centre rates: volumetric at the centre and the element mean, deviatoric normals.
  double evc = 0.0, ev = 0.0;
  double eps[kCmp + 1] = {};
  for (int m = 1; m <= kDof; ++m) {
    const double v = a.VEL[m - 1];
    evc += (b4(BMAT, 1, m) + b4(BMAT, 2, m) + b4(BMAT, 3, m)) * v;
    ev += CBAR[m - 1] * v;
    for (int i = 1; i <= kCmp; ++i) eps[i] += b4(BMAT, i, m) * v;
  }
  double e[4];
  // The deviator removes the centre's own volumetric rate; the element mean is added back later,
  // so the normal components of ERATE sum to ev.
  for (int i = 1; i <= 3; ++i) e[i] = eps[i] - evc / 3.0;

  // 2. The element rate (not floored) and the flow stress at the floored matrix rate.
  const double sq =
      A4 * ev * ev + 2.0 / A1 * (e[1] * e[1] + e[2] * e[2] + e[3] * e[3]) + eps[4] * eps[4] / A1;
  const double rate = std::sqrt(sq);
  *a.EFRATE = rate;
  const double epslim = a.OBJREC(orec::limitRate);
  const double Tbar = 0.25 * (a.TEMP[0] + a.TEMP[1] + a.TEMP[2] + a.TEMP[3]);
  double sig = 0.0, H = 0.0, Rr = 0.0;
  // The floor applies to the element rate before scaling by A3/R, as at the points.
  porousFlowStress(sig, H, Rr, EFSTN0, A3 / R * (rate > epslim ? rate : epslim), Tbar, epslim,
                   a.TABDAT, a.TABDIR, a.MATREC);

  // 3. Element results and the flowing-volume sums of the object.
  *a.EFSTR = A3 * sig;
  // These sums run over the elements and are not cleared here. They weight the matrix stress sig,
  // not the apparent A3*sig, so FLWSGV/FLWVOL is a volume mean of sig.
  RVPW.FLWVOL += VOLUME;
  RVPW.FLWSGV += VOLUME * sig;
  for (int i = 1; i <= 3; ++i) a.ERATE[i - 1] = e[i] + ev / 3.0;
  a.ERATE[3] = eps[4];
}

void porousElementTerms(const PorousElementArgs& a) {
  // 1. Clear the element arrays.
  for (int i = 0; i < kDof * kDof; ++i) a.ESTIF[i] = 0.0;
  // The point kernel only adds to these arrays, so stale values would leak into the element.
  for (int i = 0; i < kDof; ++i) a.ERES[i] = 0.0;
  double CBAR[kDof] = {};

  // 2. Gauss points (S outer, T inner, unit weights): deviatoric matrices and CBAR.
  const double gp[2] = {-kPorousGaussPt, kPorousGaussPt};
  const View<double> noDU;
  double SHP[4][4], BDEV[4][kCmp * kDof], DV[4];
  double volume = 0.0;
  for (int is = 0; is < 2; ++is)
    for (int it = 0; it < 2; ++it) {
      // This numbering also indexes EFSTN, IPRATE and the point stresses, so swapping the loops
      // would mismatch stored point data.
      const int q = 2 * is + it;
      double det = 0.0;
      JACOBJ(a.XY, noDU, gp[is], gp[it], det, SHP[q], BDEV[q], a.IGEOTP, 1, a.IOBJ, a.NEL);
      DV[q] = det;
      volume += DV[q];
      for (int m = 1; m <= kDof; ++m) {
        // Take the trace before the loop below overwrites BDEV in place. CBAR needs all four
        // points, which is why the kernels wait for a second pass.
        const double vol = b4(BDEV[q], 1, m) + b4(BDEV[q], 2, m) + b4(BDEV[q], 3, m);
        CBAR[m - 1] += DV[q] * vol;
        for (int i = 1; i <= 3; ++i) b4(BDEV[q], i, m) -= vol / 3.0;
      }
    }
  // A folded element (volume not positive) has no mean volumetric rate.
  if (!(volume > 0.0)) negativeJacobianStop(a.NEL, a.IOBJ, volume, 0.0, 0.0, true);

  // 3. Mean volumetric vector.
  for (double& c : CBAR) c /= volume;

  // 4. The point kernels.
  for (int q = 0; q < 4; ++q) {
    RVPW.IPNUM = q + 1;
    PORGPT(a, q, DV[q], SHP[q], BDEV[q], CBAR, a.NEFSTN == 4 ? a.EFSTN[q] : a.EFSTN[0]);
  }

  // 5. The centre.
  RVPW.IPNUM = 5;
  double SHPC[4], BC[kCmp * kDof], det = 0.0;
  JACOBJ(a.XY, noDU, 0.0, 0.0, det, SHPC, BC, a.IGEOTP, 1, a.IOBJ, a.NEL);
  // Four point strains are averaged for the centre: 0.1, 0.2, 0.3 and 0.4 give 0.25.
  const double e0 =
      a.NEFSTN == 4 ? 0.25 * (a.EFSTN[0] + a.EFSTN[1] + a.EFSTN[2] + a.EFSTN[3]) : a.EFSTN[0];
  PORCTR(a, BC, CBAR, volume, e0);
}

void PORELM(const PorousElementArgs& a) {
  // Density goes in first because PORCOF receives only the material records and takes it from
  // PORW.
  PORW.RDENS = a.RELDEN;
  PORCOF(a.MATREC);
  porousElementTerms(a);
}

}  // namespace kal
