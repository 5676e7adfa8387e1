#include "fem2d/element/ep_element.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/object_record.h"
#include "fem2d/common/plasticity_blocks.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/element/blocks.h"
#include "fem2d/element/jacobian.h"
#include "fem2d/element/plastic_stiffness.h"
#include "fem2d/element/state_blocks.h"
#include "fem2d/element/state_update.h"
#include "fem2d/material/blocks.h"
#include "fem2d/material/material_record.h"
#include "fem2d/matpoint/ep_kernels.h"
#include "fem2d/matpoint/ep_returns.h"
#include "user_routine/user_blocks.h"
#include "user_routine/user_hooks.h"

namespace kal {

namespace {

constexpr double kGauss = 0.5773502588272095;
constexpr double kPointS[4] = {kGauss, -kGauss, -kGauss, kGauss};
constexpr double kPointT[4] = {kGauss, kGauss, -kGauss, -kGauss};

// Element and object of the element under integration, for the negative-Jacobian stop.
std::int32_t jacElement = 0, jacObject = 0;

// CORNER from a configuration x of (r, z) pairs.
void setCorner(const double* x) {
  const double r[4] = {x[0], x[2], x[4], x[6]}, z[4] = {x[1], x[3], x[5], x[7]};
  const double c[8] = {r[0] - r[1], r[2] - r[3], r[0] - r[3], r[1] - r[2],
                       z[0] - z[1], z[2] - z[3], z[0] - z[3], z[1] - z[2]};
  for (int k = 0; k < 8; ++k) IPKIN.CORNER(k + 1) = c[k];
}

// Radial coordinates of a configuration.
struct Radii {
  double r[4];
  explicit Radii(const double* x) : r{x[0], x[2], x[4], x[6]} {}
};

// Packed position of entry (i, j), i <= j, 1-based.
inline int packed(int i, int j) { return j * (j - 1) / 2 + i; }

}  // namespace

void SHPQ4(double s, double t, double* n, double* dn) {
  const double a = 1.0 + s, b = 1.0 - s, c = 1.0 + t, d = 1.0 - t;
  n[0] = a * c / 4, n[1] = b * c / 4, n[2] = b * d / 4, n[3] = a * d / 4;
  const double ds[4] = {c / 4, -c / 4, -d / 4, d / 4}, dt[4] = {a / 4, b / 4, -b / 4, -a / 4};
  for (int k = 0; k < 4; ++k) dn[2 * k] = ds[k], dn[2 * k + 1] = dt[k];
}

void SHPGET() {
  const int p = IPKIN.IPNUM - 1;
  for (int k = 0; k < 4; ++k) {
    IPKIN.SHPCUR(1 + k) = IPKIN.SHPTAB[0][p][k];
    IPKIN.SHPCUR(5 + k) = IPKIN.SHPTAB[1][p][k];
    IPKIN.SHPCUR(9 + k) = IPKIN.SHPTAB[2][p][k];
  }
}

void JACIP4(const double* r, double& w, std::int32_t geocode) {
  SHPGET();
  IpkinBlock& K = IPKIN;
  const double n1s = K.SHPCUR(5), n3s = K.SHPCUR(7), n1t = K.SHPCUR(9), n2t = K.SHPCUR(10);
  const double drds = K.CORNER(1) * n1s + K.CORNER(2) * n3s;
  const double dzds = K.CORNER(5) * n1s + K.CORNER(6) * n3s;
  const double drdt = K.CORNER(3) * n1t + K.CORNER(4) * n2t;
  const double dzdt = K.CORNER(7) * n1t + K.CORNER(8) * n2t;
  const double det = drds * dzdt - dzds * drdt;
  const double s = kPointS[K.IPNUM - 1], t = kPointT[K.IPNUM - 1];
  // An inverted or degenerate element has no stiffness: stop and ask for a remesh.
  if (!(det > 0.0)) negativeJacobianStop(jacElement, jacObject, det, s, t, true);
  K.JAC(1) = drds, K.JAC(2) = dzds, K.JAC(3) = drdt, K.JAC(4) = dzdt;
  K.RDET = 1.0 / det;
  const double a = dzds / det, b = drds / det, c = drdt / det, d = dzdt / det;
  K.JACINV(1) = d, K.JACINV(2) = -a, K.JACINV(3) = -c, K.JACINV(4) = b;
  for (int k = 1; k <= 4; ++k) {
    const double ds = K.SHPCUR(4 + k), dt = K.SHPCUR(8 + k);
    K.BTERM(k) = d * ds - a * dt;
    K.BTERM(4 + k) = -c * ds + b * dt;
    K.BTERM(8 + k) = 0.0;
  }
  if (geocode >= 1) {
    w = det;
    return;
  }
  double rad = 0.0;
  for (int k = 1; k <= 4; ++k) rad += K.SHPCUR(k) * r[k - 1];
  if (!(rad > 0.0)) negativeJacobianStop(jacElement, jacObject, rad, s, t, true);
  K.RADIUS = rad, K.RRAD = 1.0 / rad;
  for (int k = 1; k <= 4; ++k) K.BTERM(8 + k) = K.SHPCUR(k) / rad;
  w = det * rad;
}

void CLRIPW() {
  for (int k = 1; k <= 13; ++k) IPKIN.BBSUM(k) = 0.0;
}

void POLROT(double& r11, double& r22, double& r12, double& r21) {
  const double A = IPKIN.FGRAD(1) + IPKIN.FGRAD(2), B = IPKIN.FGRAD(3) - IPKIN.FGRAD(4);
  const double q = 1.0 / std::sqrt(B * B + A * A);
  r11 = r22 = A * q;
  r12 = B * q;
  r21 = -B * q;
}

void ROTTEN(double& a, double& b, double& c, double& d, double& e) {
  const double R11 = IPKIN.ROTH(1), R22 = IPKIN.ROTH(2), R12 = IPKIN.ROTH(3), R21 = IPKIN.ROTH(4);
  const double tau = (c + d) / 2;
  // T R, then R^T (T R).
  const double tr11 = a * R11 + tau * R21, tr12 = a * R12 + tau * R22;
  const double tr21 = tau * R11 + b * R21, tr22 = tau * R12 + b * R22;
  const double t11 = R11 * tr11 + R21 * tr21, t22 = R12 * tr12 + R22 * tr22;
  const double t12 = R11 * tr12 + R21 * tr22;
  a = t11, b = t22, c = e, d = 2.0 * t12;
}

double GPSSTN() {
  const std::int32_t o = std::max(jacObject, 1);
  const double E = 1.0 + GPSTAB.GPSTOT(o), D = GPSTAB.GPSDEL(o), M = E + D / 2;
  return 0.5 * ((E + D) * (E + D) / (M * M) - E * E / (M * M));
}

void GPSFRC(const double* sig16, const double* wEnd) {
  for (int p = 0; p < 4; ++p) {
    RVPW.ZACCS += sig16[4 * p + 2] * wEnd[p];
    RVPW.ZACCK += IPKIN.DOUT33 * wEnd[p];
  }
}

void BDBADD(double* kpack, const double* d) {
  // Columns of B-bar for the eight element DOFs in STRCMP row order.
  double B[8][4];
  for (int k = 0; k < 4; ++k) {
    const double dr = IPKIN.BTERM(1 + k), dz = IPKIN.BTERM(5 + k), h = IPKIN.BTERM(9 + k);
    const double br = IPKIN.BBAR(2 * k + 1), bz = IPKIN.BBAR(2 * k + 2);
    const double cr[4] = {dr + br, br, h + br, dz}, cz[4] = {bz, dz + bz, bz, dr};
    std::copy(cr, cr + 4, B[2 * k]);
    std::copy(cz, cz + 4, B[2 * k + 1]);
  }
  for (int j = 0; j < 8; ++j) {
    double DB[4];
    for (int m = 0; m < 4; ++m) {
      DB[m] = 0.0;
      for (int n = 0; n < 4; ++n) DB[m] += d[n * 4 + m] * B[j][n];
    }
    for (int i = 0; i <= j; ++i) {
      double v = 0.0;
      for (int m = 0; m < 4; ++m) v += B[i][m] * DB[m];
      kpack[packed(i + 1, j + 1) - 1] += v;
    }
  }
}

namespace {

// Per-point kinematics of EPINTP.
struct PointKinematics {
  double Fcur[4], G[4], e[5], bterm[12], w0, we, volrat;
  double Jend;  // determinant of the gradient at the end of the step (with its 33 stretch)
};

// Gradient (11, 22, 12, 21) of the nodal field u (8) with the current BTERM.
void gradient(const double* u, double* F) {
  F[0] = F[1] = F[2] = F[3] = 0.0;
  for (int k = 0; k < 4; ++k) {
    const double dr = IPKIN.BTERM(1 + k), dz = IPKIN.BTERM(5 + k);
    F[0] += u[2 * k] * dr, F[1] += u[2 * k + 1] * dz;
    F[2] += u[2 * k] * dz, F[3] += u[2 * k + 1] * dr;
  }
}

// Reference pass: gradients of the step with respect to X0 (step 4 of the loop).
void referencePass(const EpIntegrationArgs& a, const double* xe, PointKinematics* P) {
  setCorner(a.X0);
  const Radii r0(a.X0);
  for (int p = 1; p <= 4; ++p) {
    IPKIN.IPNUM = p;
    PointKinematics& q = P[p - 1];
    JACIP4(r0.r, q.w0, a.geocode);
    double Fe[4];
    gradient(xe, Fe);
    gradient(IPKIN.DUSTEP.data(), q.G);
    for (int i = 0; i < 4; ++i) q.Fcur[i] = Fe[i] - q.G[i];
    // Out-of-plane stretch: r / R when axisymmetric, 1 in the plane geometries.
    double F33 = a.geocode >= 1 ? 1.0 : 0.0;
    for (int k = 0; k < 4; ++k) F33 += xe[2 * k] * IPKIN.BTERM(9 + k);
    q.Jend = (Fe[0] * Fe[1] - Fe[2] * Fe[3]) * F33;
  }
}

// Adds w times the in-plane gradient F (11, 22, 12, 21) into the 3 x 3 column layout A.
void addGradient(Words<double, 9>& A, const double* F, double w) {
  A(1) += F[0] * w, A(5) += F[1] * w, A(4) += F[2] * w, A(2) += F[3] * w;
}
void scaleGradient(Words<double, 9>& A, double sum) {
  if (sum == 0.0) return;
  for (int i : {1, 2, 4, 5}) A(i) /= sum;
}

// The element averages FAVGN and FAVGE of the user routines (steps 3 to 5).
void gradientAverages(const PointKinematics* P) {
  FAVG = {};
  double sumW = 0.0, sumJW = 0.0;
  for (int p = 0; p < 4; ++p) {
    const PointKinematics& q = P[p];
    double Fe[4];
    for (int i = 0; i < 4; ++i) Fe[i] = q.Fcur[i] + q.G[i];
    addGradient(FAVG.FAVGN, q.Fcur, q.w0);
    addGradient(FAVG.FAVGE, Fe, q.Jend * q.w0);
    sumW += q.w0, sumJW += q.Jend * q.w0;
  }
  scaleGradient(FAVG.FAVGN, sumW);
  scaleGradient(FAVG.FAVGE, sumJW);
}

// Mid-step pass: strain increments at mid-step and their mean dilatation (steps 6 to 8).
void midStepPass(const EpIntegrationArgs& a, const double* xm, PointKinematics* P) {
  setCorner(xm);
  const Radii rm(xm);
  double sumV = 0.0, sumW = 0.0;
  const double* du = IPKIN.DUSTEP.data();
  for (int p = 1; p <= 4; ++p) {
    IPKIN.IPNUM = p;
    PointKinematics& q = P[p - 1];
    double wm = 0.0;
    JACIP4(rm.r, wm, a.geocode);
    double g[4];
    gradient(du, g);
    double eh = 0.0;
    for (int k = 0; k < 4; ++k) eh += du[2 * k] * IPKIN.BTERM(9 + k);
    q.e[0] = g[0], q.e[1] = g[1], q.e[2] = g[2], q.e[3] = g[3], q.e[4] = eh;
    sumV += (g[0] + g[1] + eh) * wm;
    sumW += wm;
    q.volrat = wm / q.w0;
  }
  IPKIN.DVMEAN = sumV / (sumW + 1e-30);
  for (int p = 0; p < 4; ++p) {
    double* e = P[p].e;
    const double c = (IPKIN.DVMEAN - e[0] - e[1] - e[4]) / 3;
    e[0] += c, e[1] += c, e[4] += c;
  }
}

// End pass: BTERM and weights at the end of the step and the B-bar means (steps 9, 10).
void endPass(const EpIntegrationArgs& a, const double* xe, PointKinematics* P, double* mr,
             double* mz) {
  setCorner(xe);
  const Radii re(xe);
  CLRIPW();
  for (int p = 1; p <= 4; ++p) {
    IPKIN.IPNUM = p;
    PointKinematics& q = P[p - 1];
    JACIP4(re.r, q.we, a.geocode);
    for (int i = 0; i < 12; ++i) q.bterm[i] = IPKIN.BTERM(i + 1);
    IPKIN.BBSUM(1) += q.we;
    for (int i = 0; i < 12; ++i) IPKIN.BBSUM(2 + i) += q.bterm[i] * q.we;
  }
  const double V = IPKIN.BBSUM(1);
  for (int k = 0; k < 4; ++k) {
    mr[k] = (IPKIN.BBSUM(2 + k) + IPKIN.BBSUM(10 + k)) * kThirdF / V;
    mz[k] = IPKIN.BBSUM(6 + k) * kThirdF / V;
  }
}

// The three kinematics passes of an element, on its end-of-step and mid-step corners.
void elementPasses(const EpIntegrationArgs& a, PointKinematics* P, double* mr, double* mz) {
  double xe[8], xm[8];
  for (int i = 0; i < 8; ++i) {
    xe[i] = a.X0[i] + IPKIN.DUTOT(i + 1);
    xm[i] = xe[i] - IPKIN.DUSTEP(i + 1) / 2;
  }
  referencePass(a, xe, P);
  midStepPass(a, xm, P);
  endPass(a, xe, P, mr, mz);
}

// The point's configuration in IPKIN (deformation gradient, volume ratio, weight, B terms),
// the polar rotations at the start, middle and end of the step, and the strain increment
// rotated by them (e, five components).
void pointConfiguration(const PointKinematics& q, int p, double* e) {
  IpkinBlock& K = IPKIN;
  for (int i = 0; i < 4; ++i) K.FGRAD(i + 1) = q.Fcur[i];
  K.VOLRAT = q.volrat, K.WGTIP = q.we, K.IPNUM = p;
  for (int i = 0; i < 12; ++i) K.BTERM(i + 1) = q.bterm[i];
  POLROT(K.ROTN(1), K.ROTN(2), K.ROTN(3), K.ROTN(4));
  for (int i = 0; i < 4; ++i) K.FGRAD(i + 1) = q.Fcur[i] + q.G[i] / 2;
  POLROT(K.ROTH(1), K.ROTH(2), K.ROTH(3), K.ROTH(4));
  for (int i = 0; i < 4; ++i) K.FGRAD(i + 1) = q.Fcur[i] + q.G[i];
  POLROT(K.ROTE(1), K.ROTE(2), K.ROTE(3), K.ROTE(4));
  for (int i = 0; i < 5; ++i) e[i] = q.e[i];
  ROTTEN(e[0], e[1], e[2], e[3], e[4]);
}

// One point of the loop (step 11).
void integratePoint(EpIntegrationArgs& a, int p, const PointKinematics& q, const double* mr,
                    const double* mz, double& rateSum) {
  EpPointBlocks& B = *a.B;
  IpkinBlock& K = IPKIN;
  double e[5];
  pointConfiguration(q, p, e);
  double copy[4] = {e[0], e[1], e[2], e[3]};
  for (int i = 0; i < 4; ++i) K.DEPS(i + 1) = e[i];
  if (a.gps > 0) K.DEPS(3) = GPSSTN();
  const int o = 4 * (p - 1);
  double rate = *a.EFRATE, D[16] = {};
  B.elrtip[p - 1] = *a.EFRATE;
  B.q1[p - 1] = B.q2[p - 1] = 0.0;
  EpDispatchArgs d;
  d.MATREC = a.MATREC, d.TABDAT = a.TABDAT, d.TABDIR = a.TABDIR, d.ipnum = p, d.mode = a.mode;
  d.stress = B.sig + o, d.eps = B.eqp + p - 1, d.state = B.stv + p - 1, d.tns = B.tns + o;
  d.rate2 = B.rate2 + o, d.rate1 = B.rate1 + o, d.rate = &rate, d.o1 = B.o1 + o, d.o2 = B.o2 + o;
  d.o3 = B.o3 + o, d.q1 = B.q1 + p - 1, d.q2 = B.q2 + p - 1, d.deps = copy, d.D = D;
  double Ts[4];
  for (int k = 0; k < 4; ++k) Ts[k] = a.TEMP[k] - a.DTEMP[k];
  d.Tstart = Ts, d.Tend = a.TEMP, d.Tref = a.Tref, d.ratlim = a.ratlim;
  d.elementRate = PLADRV.EFRMEA;
  EPCNST(d);
  if (d.converged == 0) a.converged = 0;
  rateSum += rate;
  for (int i = 0; i < 4; ++i) B.deps[o + i] = copy[i];
  if (a.IGEOTP == 2) B.deps[o + 2] = 0.0;
  const double dt = SSTU.DTSTEP(1);
  for (int i = 0; i < 4; ++i) B.rate1[o + i] /= dt, B.rate2[o + i] /= dt;
  for (double& v : D) v *= K.WGTIP;
  for (int k = 0; k < 4; ++k) {
    K.BBAR(2 * k + 1) = mr[k] - (q.bterm[k] + q.bterm[8 + k]) * kThirdF;
    K.BBAR(2 * k + 2) = mz[k] - q.bterm[4 + k] * kThirdF;
  }
  // The point's stress as the return left it (in the end-of-step frame).
  const double* sg = B.sig + o;
  for (int i = 0; i < 4; ++i) K.SIGNEW(i + 1) = sg[i];
  const double s1 = sg[0] * K.WGTIP, s2 = sg[1] * K.WGTIP, s3 = sg[2] * K.WGTIP,
               s4 = sg[3] * K.WGTIP;
  for (int k = 0; k < 4; ++k) {
    const double dr = q.bterm[k], dz = q.bterm[4 + k], h = q.bterm[8 + k];
    K.FINT(2 * k + 1) += dr * s1 + dz * s4 + h * s3;
    K.FINT(2 * k + 2) += dz * s2 + dr * s4;
  }
  if (a.mode == 2) BDBADD(K.KPACK.data(), D);
}

}  // namespace

void EPINTP(EpIntegrationArgs& a) {
  jacElement = a.IELM, jacObject = a.IOBJ;
  a.converged = 1;
  PointKinematics P[4];
  double mr[4], mz[4];
  elementPasses(a, P, mr, mz);
  gradientAverages(P);
  double rateSum = 0.0;
  for (int p = 1; p <= 4; ++p) {
    a.B->wEnd[p - 1] = P[p - 1].we;
    integratePoint(a, p, P[p - 1], mr, mz, rateSum);
  }
  *a.EFRATE = rateSum / 4;
}

namespace {

// SHPTAB at the four points (step 3 of EPSTF).
void fillShapeTable() {
  for (int p = 0; p < 4; ++p) {
    double n[4], dn[8];
    SHPQ4(kPointS[p], kPointT[p], n, dn);
    for (int k = 0; k < 4; ++k) {
      IPKIN.SHPTAB[0][p][k] = n[k], IPKIN.SHPTAB[1][p][k] = dn[2 * k];
      IPKIN.SHPTAB[2][p][k] = dn[2 * k + 1];
    }
  }
}

// DUSTEP, DUTOT and the reference coordinates X0 (step 4 of EPSTF).
void setIncrements(const EpElementArgs& a, double dt, double* X0) {
  for (int k = 0; k < 4; ++k) {
    for (int c = 0; c < 2; ++c) {
      const int i = 2 * k + c;
      IPKIN.DUSTEP(i + 1) = dt * a.VEL[a.ndof * k + c];
      IPKIN.DUTOT(i + 1) = a.DU[i] + IPKIN.DUSTEP(i + 1);
      X0[i] = a.XY[i] - a.DU[i];
    }
  }
}

// Element blocks from the committed storage (step 5 of EPSTF).
void gatherState(const EpElementArgs& a, EpPointBlocks& B) {
  const std::int64_t t0 = 16 * (static_cast<std::int64_t>(a.IELM) - 1);
  const std::int64_t s0 = 4 * (static_cast<std::int64_t>(a.IELM) - 1);
  for (int i = 1; i <= 16; ++i) B.sig[i - 1] = a.S.IPSIG(t0 + i), B.tns[i - 1] = a.S.IPTNS(t0 + i);
  for (int p = 1; p <= 4; ++p) {
    B.eqp[p - 1] = a.S.IPEQP(s0 + p);
    B.stv[p - 1] = a.stepCount >= 1 ? a.S.IPSTV(s0 + p) : 0.0;
  }
}

// Iterate state into the storage (step 9 of EPSTF).
void scatterState(const EpElementArgs& a, const EpPointBlocks& B) {
  const std::int64_t t0 = 16 * (static_cast<std::int64_t>(a.IELM) - 1);
  const std::int64_t s0 = 4 * (static_cast<std::int64_t>(a.IELM) - 1);
  for (int i = 1; i <= 16; ++i) {
    a.S.IPRATE(t0 + i) = B.rate1[i - 1];
    a.S.IPSIGN(t0 + i) = B.sig[i - 1];
    a.S.IPTNSN(t0 + i) = B.tns[i - 1];
  }
  for (int p = 1; p <= 4; ++p) a.S.IPEQPN(s0 + p) = B.eqp[p - 1], a.S.IPSTVN(s0 + p) = B.stv[p - 1];
  const std::int64_t e0 = 4 * (static_cast<std::int64_t>(a.IELM) - 1);
  for (int c = 0; c < 4; ++c) {
    double m = 0.0;
    for (int p = 0; p < 4; ++p) m += 0.25 * B.rate2[4 * p + c];
    a.S.ELRATE(e0 + c + 1) = m;
  }
}

// Element set-up shared by the element routines: the mode of the call (flag 0: the
// tangent of mode 2, flag 1: mode 3, else the last mode), the cleared element arrays, the
// shape table, the step's increments (X0: the reference coordinates) and the gathered point
// state in B; returns the arguments of the point loop.
EpIntegrationArgs setUpElement(const EpElementArgs& a, std::int32_t& EPMODE, EpPointBlocks& B,
                               double* X0) {
  if (a.flag == 0) EPMODE = 2;
  if (a.flag == 1) EPMODE = 3;
  IpkinBlock& K = IPKIN;
  std::fill(K.KPACK.data(), K.KPACK.data() + 36, 0.0);
  std::fill(K.FINT.data(), K.FINT.data() + 8, 0.0);
  fillShapeTable();
  setIncrements(a, SSTU.DTSTEP(1), X0);
  B = EpPointBlocks{};
  gatherState(a, B);
  EpIntegrationArgs in;
  in.MATREC = a.MATREC, in.TABDAT = a.TABDAT, in.TABDIR = a.TABDIR, in.X0 = X0;
  in.TEMP = a.TEMP, in.DTEMP = a.DTEMP;
  in.Tref = MATCUR.CURMAT >= 1 ? materialRow(a.MATREC, MATCUR.CURMAT)(89) : 0.0;
  in.ratlim = a.OBJREC(orec::limitRate), in.gps = truncWord(a.OBJREC(orec::gpsMode));
  in.mode = EPMODE, in.geocode = a.IGEOTP == 4 ? 1 : a.IGEOTP - 1, in.IGEOTP = a.IGEOTP;
  in.IOBJ = a.IOBJ, in.IELM = a.IELM, in.EFRATE = a.EFRATE, in.B = &B;
  return in;
}

// The element's residual (minus the internal forces) and, in mode 2, its symmetric matrix
// dt x KPACK.
void elementMatrix(const EpElementArgs& a, double dt, std::int32_t EPMODE) {
  const IpkinBlock& K = IPKIN;
  for (int i = 0; i < 8; ++i) a.re[i] = -K.FINT(i + 1);
  std::fill(a.ek, a.ek + 64, 0.0);
  if (EPMODE != 2) return;
  for (int j = 1; j <= 8; ++j)
    for (int i = 1; i <= j; ++i) {
      const double v = dt * K.KPACK(packed(i, j));
      a.ek[(j - 1) * 8 + (i - 1)] = v;
      a.ek[(i - 1) * 8 + (j - 1)] = v;
    }
}

// The element's output row (step 10 of EPSTF).
void outputRow(const EpElementArgs& a, const EpPointBlocks& B) {
  if (a.sel == nullptr || a.EPOUT == nullptr) return;
  const double* groups[4] = {B.o1, B.o2, B.o3, B.deps};
  int pos = 0;
  for (int g = 0; g < 4; ++g) {
    if (a.sel[g] != 1) continue;
    for (int c = 0; c < 4; ++c) {
      double m = 0.0;
      for (int p = 0; p < 4; ++p) m += 0.25 * groups[g][4 * p + c];
      a.EPOUT[pos++] = m;
    }
  }
  const double* rows[2] = {B.q1, B.q2};
  for (int g = 0; g < 2; ++g) {
    if (a.sel[4 + g] != 1) continue;
    a.EPOUT[pos++] = 0.25 * (rows[g][0] + rows[g][1] + rows[g][2] + rows[g][3]);
  }
}

}  // namespace

bool EPSTF(const EpElementArgs& a) {
  static std::int32_t EPMODE = 2;
  static EpPointBlocks B;
  const double dt = SSTU.DTSTEP(1);
  double X0[8];
  EpIntegrationArgs in = setUpElement(a, EPMODE, B, X0);
  EPINTP(in);
  if (in.gps > 0) GPSFRC(B.sig, B.wEnd);
  scatterState(a, B);
  outputRow(a, B);
  if (a.ELRTIP != nullptr) std::copy(B.elrtip, B.elrtip + 4, a.ELRTIP);
  if (a.keepMatrix) {
    double r[4] = {};
    for (int p = 0; p < 4; ++p)
      for (int c = 0; c < 4; ++c) r[c] += 0.25 * B.rate1[4 * p + c];
    *a.EFRATE = std::sqrt(0.6666666865348816 *
                          (r[0] * r[0] + r[1] * r[1] + r[2] * r[2] + 0.5 * r[3] * r[3]));
  }
  double eff[4];
  EFFSTR(B.sig, eff, 4, 4);
  *a.EFSTR = 0.25 * (eff[0] + eff[1] + eff[2] + eff[3]);
  if (!a.keepMatrix) return in.converged == 1;
  elementMatrix(a, dt, EPMODE);
  return in.converged == 1;
}

}  // namespace kal

// ---------------------------------------------------------------------------------------
// User-object element

namespace kal {

namespace {

constexpr double kPiSp = 3.1415927410125732;
constexpr double kDegSp = 0.017453293005625408;

// Words of the user-object element handed to the hook and kept between points.
struct UserWords {
  double D[16] = {};    // the point's constitutive matrix, written by the hook
  double time[2] = {};  // 0, TIMNOW
  double userVec[4] = {};
  std::int32_t shared = 0;
};
UserWords USRW;

// One point of EPINTU.
void userPoint(EpIntegrationArgs& a, const EpUserArgs& u, int p, const PointKinematics& q,
               const double* mr, const double* mz, std::vector<double>& acc) {
  EpPointBlocks& B = *a.B;
  IpkinBlock& K = IPKIN;
  double e[5];
  pointConfiguration(q, p, e);
  const int o = 4 * (p - 1);
  for (int i = 0; i < 4; ++i) K.DEPS(i + 1) = e[i], B.deps[o + i] = e[i];
  if (a.gps > 0) K.DEPS(3) = B.deps[o + 2] = GPSSTN();
  double* s = B.sig + o;
  ROTSTF(s, K.WORKAC);
  std::vector<double> copy(u.state, u.state + u.L);
  const double rad = u.angle * kDegSp;
  double orient[4] = {std::cos(rad), -std::sin(rad), std::sin(rad), std::cos(rad)};
  // Gradients column by column (F11, F21, F12, F22) and the mid-step rotation block.
  double Fc[4] = {q.Fcur[0], q.Fcur[3], q.Fcur[2], q.Fcur[1]};
  double Fe[4] = {q.Fcur[0] + q.G[0], q.Fcur[3] + q.G[3], q.Fcur[2] + q.G[2], q.Fcur[1] + q.G[1]};
  double roth[7] = {K.ROTH(1), K.ROTH(4), K.ROTH(3), K.ROTH(2), kPiSp, kDegSp, rad};
  double deps[4] = {K.DEPS(1), K.DEPS(2), K.DEPS(3), K.DEPS(4)};
  std::int32_t n3 = 4, n4 = 2, nc = 4, elem = a.IELM, point = p, L = u.L, L25 = u.L25;
  std::int32_t mat = u.material, step = u.stepNo, z[4] = {};
  double Ts = a.TEMP[p - 1] - a.DTEMP[p - 1], Te = a.TEMP[p - 1], Tref = a.Tref;
  double xy[8], du[8];
  std::copy(u.base.XY, u.base.XY + 8, xy);
  std::copy(u.base.DU, u.base.DU + 8, du);
  USRMAT(xy, du, n3, n4, &nc, &elem, &point, deps, Fc, Fe, roth, s, B.eqp + p - 1, &Ts, &Te, &Tref,
         USRW.D, USRW.time, SSTU.DTSTEP(1), copy.data(), &L, u.nodeRows, &L25, USRW.userVec, &mat,
         &step, &USRW.shared, orient, &z[0], &z[1], &z[2], &z[3]);
  for (std::int32_t i = 0; i < u.L; ++i) acc[static_cast<std::size_t>(i)] += copy[i];
  ROTSTB(s, K.WORKAC);
  ROTMAT(USRW.D);
  for (int i = 0; i < 4; ++i) K.SIGNEW(i + 1) = s[i];
  double D[16];
  for (int i = 0; i < 16; ++i) D[i] = USRW.D[i] * K.WGTIP;
  for (int k = 0; k < 4; ++k) {
    K.BBAR(2 * k + 1) = mr[k] - (q.bterm[k] + q.bterm[8 + k]) * kThirdF;
    K.BBAR(2 * k + 2) = mz[k] - q.bterm[4 + k] * kThirdF;
  }
  const double w = K.WGTIP;
  for (int k = 0; k < 4; ++k) {
    const double dr = q.bterm[k], dz = q.bterm[4 + k], h = q.bterm[8 + k];
    K.FINT(2 * k + 1) += (dr * s[0] + dz * s[3] + h * s[2]) * w;
    K.FINT(2 * k + 2) += (dz * s[1] + dr * s[3]) * w;
  }
  if (a.mode == 2) BDBADD(K.KPACK.data(), D);
}

// EPINTU for one element.
void EPINTU(EpIntegrationArgs& a, const EpUserArgs& u) {
  jacElement = a.IELM, jacObject = a.IOBJ;
  USRW.time[0] = 0.0, USRW.time[1] = ADS2.TIMNOW;
  PointKinematics P[4];
  double mr[4], mz[4];
  elementPasses(a, P, mr, mz);
  std::vector<double> acc(static_cast<std::size_t>(std::max<std::int32_t>(u.L, 0)), 0.0);
  for (int p = 1; p <= 4; ++p) {
    a.B->wEnd[p - 1] = P[p - 1].we;
    UOBJPT.IPOINT = p;
    userPoint(a, u, p, P[p - 1], mr, mz, acc);
  }
  for (std::int32_t i = 0; i < u.L; ++i) u.state[i] = acc[static_cast<std::size_t>(i)] / 4;
}

}  // namespace

bool EPSTFU(const EpUserArgs& u) {
  const EpElementArgs& a = u.base;
  static std::int32_t EPMODE = 2;
  static EpPointBlocks B;
  const double dt = SSTU.DTSTEP(1);
  double X0[8];
  EpIntegrationArgs in = setUpElement(a, EPMODE, B, X0);
  UOBJPT.ISTEP = u.stepNo, UOBJPT.IELEM = a.IELM;
  EPINTU(in, u);
  if (in.gps > 0) GPSFRC(B.sig, B.wEnd);
  scatterState(a, B);
  // The output row: zeros but for the stored strain increments (B's other output blocks
  // stay zero here).
  outputRow(a, B);
  double r[4] = {};
  for (int p = 0; p < 4; ++p)
    for (int c = 0; c < 4; ++c) r[c] += 0.25 * B.rate1[4 * p + c];
  *a.EFRATE = std::sqrt(1.3333333730697632 * r[3] * r[3] +
                        0.2222222238779068 *
                            ((r[2] - r[0]) * (r[2] - r[0]) + (r[1] - r[2]) * (r[1] - r[2]) +
                             (r[0] - r[1]) * (r[0] - r[1])) +
                        1e-20);
  double eff[4];
  EFFSTR(B.sig, eff, 4, 4);
  *a.EFSTR = 0.25 * (eff[0] + eff[1] + eff[2] + eff[3]);
  elementMatrix(a, dt, EPMODE);
  return true;
}

}  // namespace kal
