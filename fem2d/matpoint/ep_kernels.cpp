/*
 * Supplies the arithmetic steps of a von Mises material-point update as free functions on short
 * stress, strain and matrix arrays. As EPRETC strings them together, stress is turned to the
 * unrotated frame, a thermoelastic trial is built, YLDFUN tests it, and YLDCRS, RADRET and PLDIRN
 * bring it back to the surface before a tangent is formed and the results are turned forward.
 * Geometry, hardening and creep choices come from shared blocks, which must be set first. YLDFUN
 * must precede YLDCRS, which needs its deviator and yield value.
 */
#include "fem2d/matpoint/ep_kernels.h"

#include <algorithm>
#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/common/plasticity_blocks.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/material/blocks.h"
#include "fem2d/material/flow_stress.h"
#include "fem2d/material/properties.h"

namespace kal {

namespace {

bool planeStress() { return GETP.IGEOTP == 4; }

// Normal block of the elastic matrix: c11 on the diagonal, c12 between 1 and 2, c13 with 3.
void normalBlock(double G, double lam, double lam2G, double& c11, double& c12, double& c13) {
  if (GETP.IGEOTP > 3) {
    const double nu = ELPBLK.NU;
    // Equals E / (1 - nu^2): with nu = 0.3, 2G is E / 1.3, and dividing by 0.7 gives E / 0.91. The
    // lam and lam2G arguments are ignored on this branch.
    c11 = 2.0 * G / (1.0 - nu);
    c12 = nu * 2.0 * G / (1.0 - nu);
    c13 = 0.0;
  } else {
    c11 = lam2G;
    c12 = lam;
    c13 = lam;
  }
}

// Writes the normal block and the shear diagonal and nothing else, so the caller must have cleared
// the remaining entries.
void fillElastic(double G, double lam, double lam2G, int nc, double* D) {
  double c11, c12, c13;
  normalBlock(G, lam, lam2G, c11, c12, c13);
  for (int i = 1; i <= 3; ++i) mat(D, nc, i, i) = c11;
  mat(D, nc, 1, 2) = mat(D, nc, 2, 1) = c12;
  mat(D, nc, 1, 3) = mat(D, nc, 3, 1) = mat(D, nc, 2, 3) = mat(D, nc, 3, 2) = c13;
  for (int k = 4; k <= nc; ++k) mat(D, nc, k, k) = G;
}

// Rotation R as a 2 x 2 array from the stored order R11, R22, R12, R21.
struct Rot {
  double r11, r12, r21, r22;
  explicit Rot(const Words<double, 4>& w) : r11(w(1)), r12(w(3)), r21(w(4)), r22(w(2)) {}
};

// t' = R t R^T for the symmetric tensor [[t1, t4], [t4, t2]].
void rotateForward(const Rot& R, double* t) {
  // All three results need the old values, so they are copied before t is overwritten. The 33
  // component does not change under an in-plane rotation.
  const double a = t[0], b = t[1], c = t[3];
  t[0] = R.r11 * R.r11 * a + 2.0 * R.r11 * R.r12 * c + R.r12 * R.r12 * b;
  t[1] = R.r21 * R.r21 * a + 2.0 * R.r21 * R.r22 * c + R.r22 * R.r22 * b;
  t[3] = R.r11 * R.r21 * a + (R.r11 * R.r22 + R.r12 * R.r21) * c + R.r12 * R.r22 * b;
}

// t' = R^T t R.
void rotateBack(const Rot& R, double* t) {
  Rot Rt = R;
  // Swapping the off-diagonal terms transposes R, which lets the forward formula serve for the
  // inverse turn.
  std::swap(Rt.r12, Rt.r21);
  rotateForward(Rt, t);
}

}  // namespace

// Product rule on lambda + 2G = E a2 and lambda = nu E / a1, using d(a1)/d(nu) = -(1 + 4 nu). The
// results are linear in dE and dnu, which PHELMO relies on. nu must stay off 0.5, where a1 is
// zero.
void solidRates(double E, double nu, double dE, double dnu, double& r11, double& r12, double& rG) {
  const double a1 = (1.0 + nu) * (1.0 - 2.0 * nu), a2 = (1.0 - nu) / a1;
  r11 = ((1.0 + 4.0 * nu) * a2 * E - E) / a1 * dnu + a2 * dE;
  r12 = (nu * E * (1.0 + 4.0 * nu) / a1 + E) / a1 * dnu + nu * dE / a1;
  rG = (dE - dnu * E / (1.0 + nu)) / (2.0 * (1.0 + nu));
}

void ELCONS(double E, double nu, double dE, double dnu, ElasticConstants& c) {
  c.a1 = (1.0 + nu) * (1.0 - 2.0 * nu);
  c.a2 = (1.0 - nu) / c.a1;
  c.G2 = E / (1.0 + nu);
  c.G = E / (2.0 * (1.0 + nu));
  c.w = E / c.a1;
  c.lam = nu * c.w;
  c.lam2G = (1.0 - nu) * c.w;
  c.invE = 1.0 / E;
  c.mnuE = -nu / E;
  if (GETP.IGEOTP <= 3) {
    double rG;
    solidRates(E, nu, dE, dnu, c.r11, c.r12, rG);
  } else {
    // Plane stress differentiates E / D and nu E / D instead, with D = 1 - nu^2. The shear rate is
    // the same for both geometries and is set after the branch.
    const double D = 1.0 - nu * nu;
    c.r11 = (2.0 * E * nu * dnu + dE * D) / (D * D);
    c.r12 = ((E * dnu + nu * dE) * D + 2.0 * E * nu * nu * dnu) / (D * D);
  }
  c.rG = (dE - dnu * E / (1.0 + nu)) / (2.0 * (1.0 + nu));
}

void THEXPN(double alpha, double dalpha, double Tm, double Tref, double dT, double& alphas,
            double& deT) {
  // At Tm = Tref, x is zero, so alphas is alpha itself and the increment is simply alpha dT.
  // Elsewhere the divisor 1 + alpha x refers the strain to the already expanded length.
  const double x = Tm - Tref;
  alphas = (alpha + dalpha * x) / (1.0 + alpha * x);
  deT = x * (ELPBLK.DX3 * ELPBLK.DADX3) / (1.0 + alpha * x) + dT * alphas;
}

void ELCOMP(double invE, double mnuE, double G, const double* s, double* e, int nc) {
  // mnuE already carries the minus sign, hence the plus before it.
  e[0] = s[0] * invE + mnuE * (s[1] + s[2]);
  e[1] = s[1] * invE + mnuE * (s[0] + s[2]);
  e[2] = s[2] * invE + mnuE * (s[0] + s[1]);
  for (int k = 3; k < nc; ++k) e[k] = s[k] / G;
}

void ELSTIF(double a, double b, double d, const double* e, double* s, int nc) {
  s[0] = a * e[0] + b * (e[1] + e[2]);
  s[1] = a * e[1] + b * (e[0] + e[2]);
  s[2] = a * e[2] + b * (e[0] + e[1]);
  for (int k = 3; k < nc; ++k) s[k] = d * e[k];
}

void ELMATZ(double G, double lam, double lam2G, int nc, double* D) {
  // For nc = 6, rows 5 and 6 of columns 1 to 4 are not written here. EPRETC zeroes the whole of D
  // before calling.
  for (int j = 1; j <= nc; ++j)
    for (int i = 1; i <= std::min(nc, 4); ++i) mat(D, nc, i, j) = 0.0;
  for (int j = 5; j <= nc; ++j)
    for (int i = 5; i <= nc; ++i) mat(D, nc, i, j) = 0.0;
  fillElastic(G, lam, lam2G, nc, D);
  IPKIN.DOUT33 = mat(D, nc, 3, 3);
}

void ELMATX(double G, double lam, double lam2G, int nc, double* D) {
  fillElastic(G, lam, lam2G, nc, D);
}

void THSUBS(const double* in, double s, double* out, int nc) {
  for (int i = 0; i < 3; ++i) out[i] = in[i] - s * EPRUN.EXPFAC(i + 1);
  for (int k = 3; k < nc; ++k) out[k] = in[k];
}

double TRDILT(double* e, int nc) {
  (void)nc;
  // The sum is a strain per direction, not a volume change: DF = 0.1 with BETA = 0.004 takes
  // 0.0004 off each normal strain.
  double eV = 0.0;
  for (int i = 1; i <= EPTRN.NTRN; ++i)
    if (EPTRN.LIST(i) != 0 && EPTRN.DF(i) != 0.0 && EPTRN.BETA(i) != 0.0)
      eV += EPTRN.DF(i) * EPTRN.BETA(i);
  for (int i = 0; i < 3; ++i) e[i] -= eV;
  return eV;
}

void TRPLST(const double* dev, double* e, double* out, int nc) {
  // Each contribution fades as its fraction approaches one: TPK = 1e-5, FRAC = 0.5 and DF = 0.1
  // give 3 x 1e-5 x 0.5 x 0.1 = 1.5e-6.
  double f = 0.0;
  for (int i = 1; i <= EPTRN.NTRN; ++i)
    if (EPTRN.LIST(i) != 0 && EPTRN.TPFLG(i) != 0 && EPTRN.DF(i) != 0.0 && EPTRN.TPK(i) != 0.0)
      f += 3.0 * EPTRN.TPK(i) * (1.0 - EPTRN.FRAC(i)) * EPTRN.DF(i);
  for (int k = 0; k < nc; ++k) out[k] = f * dev[k];
  if (planeStress()) out[2] = 0.0;
  for (int i = 0; i < 3; ++i) e[i] -= out[i];
  // out keeps tensor shears while e holds engineering shears, hence the factor two; EPRETC doubles
  // them likewise when it stores them.
  for (int k = 3; k < nc; ++k) e[k] -= 2.0 * out[k];
}

void TRIALS(const double* s, double G, double lam, double lam2G, const double* de, const double* q,
            double dT, double* trial, int nc) {
  double c11, c12, c13;
  normalBlock(G, lam, lam2G, c11, c12, c13);
  trial[0] = s[0] + c11 * de[0] + c12 * de[1] + c13 * de[2] + q[0] * dT;
  trial[1] = s[1] + c12 * de[0] + c11 * de[1] + c13 * de[2] + q[1] * dT;
  // In plane stress this can still be nonzero through c11 de[2] and q[2] dT; YLDFUN clears it in
  // the copy it tests.
  trial[2] = s[2] + c13 * de[0] + c13 * de[1] + c11 * de[2] + q[2] * dT;
  for (int k = 3; k < nc; ++k) trial[k] = s[k] + G * de[k] + q[k] * dT;
}

void PHELMO(std::int32_t p, double Tm, const double* e, double* s, int nc) {
  std::int32_t fresh = 0;
  elasticProperties(Tm, EPTRN.X2, EPTRN.X3, EPTRN.MATREC, fresh, p, EPTRN.TABDAT, EPTRN.TABDIR);
  const double Ep = PTYE.EMOD, nup = PTYE.POISNU;
  double r11, r12, rG;
  // The phase's full E and nu go in where rates are expected. ELPBLK.E and NU must therefore hold
  // the constants of the point about which the stiffness is taken.
  solidRates(ELPBLK.E, ELPBLK.NU, Ep, nup, r11, r12, rG);
  ELSTIF(r11, r12, rG, e, s, nc);
  // After PHELST these hold the values of the last phase it evaluated, no longer the rates of the
  // point.
  ELPBLK.DE = Ep;
  ELPBLK.DNU = nup;
}

void PHELST(const double* eS, double Tm, double* trial, int nc) {
  double sum[6] = {}, s[6] = {};
  for (int i = 1; i <= EPTRN.NPHS; ++i) {
    const std::int32_t p = EPTRN.PHASES(i);
    // Phase numbers outside the weight table are passed over, and a zero weight avoids a property
    // lookup that would add nothing.
    if (p < 1 || p > EPTRN.WEIGHT.size() || EPTRN.WEIGHT(p) == 0.0) continue;
    PHELMO(p, Tm, eS, s, nc);
    for (int k = 0; k < nc; ++k) sum[k] += EPTRN.WEIGHT(p) * s[k];
  }
  for (int k = 0; k < nc; ++k) trial[k] += sum[k];
}

void YLDFUN(double* s, const double* alpha, double c, YieldValue& y, double* Dzero, int nc) {
  if (planeStress()) s[2] = 0.0;
  // pm is minus the mean stress, so adding it yields the deviator.
  y.pm = -(s[0] + s[1] + s[2]) * kThirdF;
  for (int i = 0; i < 3; ++i) y.d[i] = s[i] + y.pm;
  double shear = 0.0;
  for (int k = 3; k < nc; ++k) shear += s[k] * s[k];
  if (MATCUR.EPMODL == 1) {
    for (int i = 0; i < 3; ++i) y.d[i] -= alpha[i];
    for (int k = 3; k < nc; ++k) s[k] -= alpha[k];
  }
  y.ss = y.d[0] * y.d[0] + y.d[1] * y.d[1] + y.d[2] * y.d[2] + 2.0 * shear;
  // With c = 1.5 / sy^2, f is zero on the surface and positive outside. Uniaxial stress 300
  // against sy = 200 gives the deviator 200, -100, -100, ss = 60000 and f = 3.75e-5 x 60000 - 1 =
  // 1.25.
  y.f = c * y.ss - 1.0;
  // Clearing the full matrix here lets EPRETC fill it later with ELMATX, which leaves the other
  // entries alone.
  for (int k = 0; k < nc * nc; ++k) Dzero[k] = 0.0;
  y.rp = 0.0;
  y.re = 1.0;
}

void YLDCRS(YieldCrossing& x, const YieldValue& y, int nc) {
  const bool kin = MATCUR.EPMODL == 1;
  // Mode 3 skips the crossing and leaves rp and re as they were; plasticReturn leaves before its
  // tangent in that mode.
  if (x.mode != 3) {
    double ds[6] = {}, dd[6] = {};
    for (int k = 0; k < nc; ++k) ds[k] = x.trial[k] - x.start[k];
    if (planeStress()) ds[2] = 0.0;
    const double pm = -(ds[0] + ds[1] + ds[2]) * kThirdF;
    for (int k = 0; k < nc; ++k) dd[k] = k < 3 ? ds[k] + pm : ds[k];
    if (kin)
      for (int k = 0; k < nc; ++k) dd[k] -= x.alpha[k];
    double A = dd[0] * dd[0] + dd[1] * dd[1] + dd[2] * dd[2];
    double B = y.d[0] * dd[0] + y.d[1] * dd[1] + y.d[2] * dd[2];
    for (int k = 3; k < nc; ++k) {
      A += 2.0 * dd[k] * dd[k];
      B += 2.0 * dd[k] * x.trial[k];
    }
    A *= x.c;
    B *= x.c;
    // The factor r solves A r^2 + 2 B r + f = 0, counted back from the trial state: 0 is the trial
    // and -1 the start. Loading from 0 to 300 with sy = 200 gives A = B = 2.25, f = 1.25 and r =
    // -1/3, so one third of the step is plastic.
    const double disc = B * B - A * y.f;
    // Without a real root, or when the stress hardly changes and A is near zero, the whole step
    // counts as plastic. The clamp at -1 does the same for a start outside the surface.
    double r = -1.0;
    if (std::min(disc, A - kTinyF) >= 0.0) r = std::max((std::sqrt(disc) - B) / A, -1.0);
    x.rp = -r;
    x.re = 1.0 + r;
  }
  // Trial deviator: normal components from the yield function, shears as it left them.
  for (int i = 0; i < 3; ++i) x.s[i] = y.d[i];
  for (int k = 3; k < nc; ++k) x.s[k] = x.trial[k];
  double seq2 = 1.5 * (x.s[0] * x.s[0] + x.s[1] * x.s[1] + x.s[2] * x.s[2]);
  for (int k = 3; k < nc; ++k) seq2 += 3.0 * x.s[k] * x.s[k];
  const double phi = seq2 - x.sy * x.sy >= 0.0 ? 1.0 : 0.0;
  // Below yield phi is zero: dp vanishes, and the added one keeps seq off zero for the divisions
  // in RADRET.
  x.seq = std::sqrt(seq2) + 1.0 - phi;
  // Exact for a constant slope H: an excess of 100 with H = 1000 and 3G = 240000 gives 100 /
  // 241000 = 4.149e-4.
  x.dp = phi * (x.seq - x.sy) / (x.H + 3.0 * x.G);
  x.G3 = 3.0 * x.G;
  x.theta = 1.0;
}

void RADRET(RadialReturn& r, int nc) {
  // This is the length of the trial deviator, so N is a unit tensor. seq must not be zero.
  const double norm = kSqrt23F * r.seq;
  double N[6];
  for (int k = 0; k < nc; ++k) N[k] = r.s[k] / norm;
  if (MATCUR.EPMODL == 0) {
    const std::int32_t crp = CRPDAT.CRPMDL;
    // For creep laws outside 0 to 2 the stored strain is the plastic part alone, while the stress
    // below is relaxed by the whole dp, creep included.
    const double dpp = (crp < 0 || crp > 2) ? r.dpPlastic : r.dp;
    const double scale = kSqrt32 * dpp;
    // Pulls the stress back along its deviator, leaving the mean stress alone. With seq = 300, 3G
    // = 240000 and dp = 4.149e-4 the drop is 99.6, landing at 200.4, which is sy + H dp for sy =
    // 200 and H = 1000.
    const double k = 3.0 * r.G * r.dp / r.seq;
    for (int i = 0; i < nc; ++i) r.stress[i] -= k * r.s[i];
    if (planeStress()) {
      // Zero 33 stress makes the mean equal to d11 + d22, so s11 = 2 d11 + d22. The direction
      // comes from N and the size from sy; the 12 shear keeps the radial correction above.
      r.stress[0] = (2.0 * N[0] + N[1]) * r.sy / kSqrt32;
      r.stress[1] = (2.0 * N[1] + N[0]) * r.sy / kSqrt32;
      r.stress[2] = 0.0;
    }
    r.deps[0] = scale * N[0];
    r.deps[1] = scale * N[1];
    // Plastic flow keeps volume, so the 33 strain follows from the other two.
    r.deps[2] = planeStress() ? -(r.deps[0] + r.deps[1]) : scale * N[2];
    for (int k2 = 3; k2 < nc; ++k2) r.deps[k2] = 2.0 * scale * N[k2];
  } else if (MATCUR.EPMODL == 1) {
    // The back stress moves along N while the stress is drawn towards it. The plastic strain of
    // this model is formed later by PLDIRN, from the returned stress and the moved back stress.
    const double da = kSqrt23F * r.Hk * r.dp;
    const double b2 = 2.0 * r.G * kSqrt32F * r.dp;
    for (int i = 0; i < nc; ++i) {
      const double n = i < 3 ? N[i] : N[3];
      r.alpha[i] += da * n;
      r.stress[i] -= b2 * n;
    }
  }
  if (planeStress()) r.stress[2] = 0.0;
}

void flowAt(const FlowArgs& a, double eps, double& sy, double& H) {
  // FLWCHK works on a copy of eps, so the caller's strain cannot change; the rate slope is
  // dropped.
  double dsdr = 0.0, e = eps;
  FLWCHK(sy, H, dsdr, e, a.rate, a.temp, a.ratlim, a.TABDAT, a.TABDIR, a.MATREC);
}

void PLDIRN(PlasticDirection& p, int nc) {
  if (planeStress()) p.stress[2] = 0.0;
  const double pm = -(p.stress[0] + p.stress[1] + p.stress[2]) * kThirdF;
  for (int k = 0; k < nc; ++k) p.d[k] = k < 3 ? p.stress[k] + pm : p.stress[k];
  if (MATCUR.EPMODL == 1) {
    for (int k = 0; k < std::min(nc, 4); ++k) p.d[k] -= p.alpha[k];
    // Scales the deviator so that the increment has equivalent strain dp. The relative deviator
    // must not vanish.
    const double h =
        kSqrt32 * p.dp /
        std::sqrt(p.d[0] * p.d[0] + p.d[1] * p.d[1] + p.d[2] * p.d[2] + 2.0 * p.d[3] * p.d[3]);
    for (int i = 0; i < 3; ++i) p.deps[i] = h * p.d[i];
    if (planeStress()) p.deps[2] = -(p.deps[0] + p.deps[1]);
    for (int k = 3; k < nc; ++k) p.deps[k] = 2.0 * h * p.d[k];
  } else if (MATCUR.EPMODL == 0 && (EPRUN.CNSFLG == 0 || p.newton == 0)) {
    flowAt(*p.flow, p.eps, p.sy, p.H);
  }
}

void EPTANC(const double* De, double* d, const double* stress, double G, double sy, double H,
            double rp, double re, double* D, int nc) {
  const double* E = De;
  auto de = [&](int i, int j) { return E[(j - 1) * nc + (i - 1)]; };
  double Da[4];
  for (int i = 1; i <= 3; ++i) Da[i - 1] = de(i, 1) * d[0] + de(i, 2) * d[1] + de(i, 3) * d[2];
  if (planeStress()) Da[2] = 0.0;
  // Doubled so that the product with Da counts both the 12 and 21 terms.
  d[3] = 2.0 * stress[3];
  Da[3] = G * d[3];
  // The hardening term is 4/9 sy^2 H; with H = 0 only the elastic product of the flow direction
  // remains.
  double den = sy * sy * H / 2.25;
  for (int i = 0; i < 4; ++i) den += d[i] * Da[i];
  // rp and re from YLDCRS weight the plastic and elastic matrices: a crossing two thirds into the
  // step gives one third plastic and two thirds elastic.
  auto blend = [&](int i, int j, double dep) { mat(D, nc, i, j) = rp * dep + re * de(i, j); };
  for (int j = 1; j <= 4; ++j)
    for (int i = 1; i <= 4; ++i) blend(i, j, de(i, j) - Da[i - 1] * Da[j - 1] / den);
  for (int j = 4; j <= nc; ++j)
    for (int i = 4; i <= nc; ++i)
      if (i > 4 || j > 4) blend(i, j, de(i, j) - Da[3] * Da[3] / den);
  if (planeStress()) {
    for (int k = 1; k <= nc; ++k)
      if (k != 3) mat(D, nc, 3, k) = mat(D, nc, k, 3) = 0.0;
  }
  IPKIN.DOUT33 = mat(D, nc, 3, 3);
}

void EPTANG(double seq, double H, double G, double sy, double dp, double nu, const double* s,
            double* D, int nc) {
  const double norm = kSqrt23F * seq;
  double N[4];
  for (int k = 0; k < 4; ++k) N[k] = s[k] / norm;
  // Ratio of returned to trial stress size, which softens the shear response: 200.4 / 300 gives
  // about 0.67. Isotropic sy already includes hardening, whereas the kinematic model adds H dp.
  const double beta = (MATCUR.EPMODL == 1 ? (H * dp + sy) : sy) * kSqrt23F / norm;
  const double G2 = 2.0 * G;
  const double K = G2 * (1.0 + nu) / (3.0 * (1.0 - 2.0 * nu));
  const double gbar = G2 * (1.0 / (1.0 + H / (3.0 * G)) - 1.0 + beta);
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j) {
      const double base = i == j ? K + kTwoThirdsF * G2 * beta : K - kThirdF * G2 * beta;
      mat(D, nc, i, j) = base - gbar * N[i - 1] * N[j - 1];
    }
    mat(D, nc, i, 4) = mat(D, nc, 4, i) = -gbar * N[i - 1] * N[3];
  }
  mat(D, nc, 4, 4) = G * beta - gbar * N[3] * N[3];
  for (int k = 5; k <= nc; ++k) mat(D, nc, k, k) = mat(D, nc, 4, 4);
  IPKIN.DOUT33 = mat(D, nc, 3, 3);
}

double CRTANG(double E, double nu, double G, double theta, double q, double theta2, const double* d,
              double* D, int nc) {
  const double c = 1.5 / (q * q);
  const double K = E * 0.3333333333333333 / (1.0 - 2.0 * nu);
  // With theta = 1 and theta2 = 0 the elastic solid matrix comes back, its diagonal K + 4G/3. q
  // must be nonzero.
  const double g = 2.0 * c * G * theta2;
  for (int j = 1; j <= nc; ++j) {
    for (int i = 1; i <= nc; ++i) {
      double v = -g * d[i - 1] * d[j - 1];
      if (i <= 3 && j <= 3)
        v += i == j ? K + 1.3333333333333333 * G * theta : K - 0.6666666666666667 * G * theta;
      else if (i == j)
        v += G * theta;
      mat(D, nc, i, j) = v;
    }
  }
  if (planeStress())
    mat(D, nc, 1, 3) = mat(D, nc, 2, 3) = mat(D, nc, 3, 1) = mat(D, nc, 3, 2) = 0.0;
  IPKIN.DOUT33 = mat(D, nc, 3, 3);
  return c;
}

void ROTSTF(double* s, double& acc) {
  // Turn first, then add the work: DEPS belongs to the unrotated frame. This is the half with the
  // starting stress.
  rotateBack(Rot(IPKIN.ROTN), s);
  acc +=
      0.5 * IPKIN.WGTIP *
      (IPKIN.DEPS(1) * s[0] + IPKIN.DEPS(2) * s[1] + IPKIN.DEPS(3) * s[2] + IPKIN.DEPS(4) * s[3]);
}

void ROTSTB(double* s, double& acc) {
  // Here the work is added before turning, for the same reason. With ROTSTF this makes a
  // trapezoid: stresses 100 and 200 over strain 0.001 at unit weight add 0.05 + 0.1 = 0.15.
  acc +=
      0.5 * IPKIN.WGTIP *
      (IPKIN.DEPS(1) * s[0] + IPKIN.DEPS(2) * s[1] + IPKIN.DEPS(3) * s[2] + IPKIN.DEPS(4) * s[3]);
  rotateForward(Rot(IPKIN.ROTE), s);
}

void ROTSTN(double* e) {
  // The rotation formula holds for tensor shear, so the engineering shear is halved before and
  // doubled after.
  e[3] *= 0.5;
  rotateForward(Rot(IPKIN.ROTE), e);
  e[3] *= 2.0;
}

void ROTMAT(double* D) {
  const Rot R(IPKIN.ROTE);
  const int idx[3] = {1, 2, 4};  // components 11, 22, 12
  // T carries the stress rotation of rotateForward in matrix form, so the in-plane block becomes T
  // A T^T. D must be stored with nc = 4.
  const double T[3][3] = {{R.r11 * R.r11, R.r12 * R.r12, 2.0 * R.r11 * R.r12},
                          {R.r21 * R.r21, R.r22 * R.r22, 2.0 * R.r21 * R.r22},
                          {R.r11 * R.r21, R.r12 * R.r22, R.r11 * R.r22 + R.r12 * R.r21}};
  double A[3][3], B[3][3];
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) A[a][b] = mat(D, 4, idx[a], idx[b]);
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) {
      double v = 0.0;
      for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l) v += T[a][k] * A[k][l] * T[b][l];
      B[a][b] = v;
    }
  double col[3];
  for (int a = 0; a < 3; ++a) {
    // The 33 axis stays fixed, so its coupling terms take T once and D(3,3) is unchanged. They are
    // computed before the write-back below overwrites them, and mirroring them into row 3 presumes
    // a symmetric D.
    col[a] = 0.0;
    for (int k = 0; k < 3; ++k) col[a] += T[a][k] * mat(D, 4, idx[k], 3);
  }
  for (int a = 0; a < 3; ++a) {
    for (int b = 0; b < 3; ++b) mat(D, 4, idx[a], idx[b]) = B[a][b];
    mat(D, 4, idx[a], 3) = mat(D, 4, 3, idx[a]) = col[a];
  }
}

}  // namespace kal
