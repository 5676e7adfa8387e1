#include "fem2d/contact/contact_sensitivity.h"

#include <algorithm>
#include <cmath>

#include "fem2d/common/object_table.h"
#include "fem2d/common/optimisation_blocks.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/contact/contact_update.h"
#include "fem2d/geometry/searches.h"

namespace kal {

bool contactSensitivityPass() { return OPTIM1.IOPT(3) == 1 && OPTIM1.ISENS == 1; }

void rigidFootSensitivity(const double* entity, const double X[2], const double F[2],
                          const double t[2], const double* dAB, double dX[2]) {
  const double along = dX[0] * t[0] + dX[1] * t[1];
  if (entity[0] != 1.0) {
    dX[0] = along * t[0], dX[1] = along * t[1];
    return;
  }
  const double ax = entity[1], ay = entity[2];
  const double lx = entity[3] - ax, ly = entity[4] - ay;
  const double len = std::sqrt(lx * lx + ly * ly);
  const double T = ((F[0] - ax) * lx + (F[1] - ay) * ly) / (len * len);
  const double zero[4] = {0.0, 0.0, 0.0, 0.0};
  double D[2], dt[2];
  lineDesignDerivatives(dAB != nullptr ? dAB : zero, t, T, len, D, dt);
  const double Dt = D[0] * t[0] + D[1] * t[1];
  const double turn = (X[0] - F[0]) * dt[0] + (X[1] - F[1]) * dt[1];
  dX[0] = D[0] - Dt * t[0] + (along + turn) * t[0];
  dX[1] = D[1] - Dt * t[1] + (along + turn) * t[1];
}

void footSensitivities(const ContactData& M, std::int32_t n, std::int32_t Mb, std::int32_t e,
                       const double X[2], const double F[2], const double t[2]) {
  if (M.SENNOD.empty()) return;
  const double* entity = M.entities(Mb) + 6 * std::int64_t(e - 1);
  const std::int32_t object = boundaryOwner(M, Mb);
  for (std::int32_t k = 1; k <= OPTIM1.NDV(); ++k) {
    double dAB[4];
    const bool moves = !M.SENENT.empty() && entityDesignRow(M.SENENT, e, object, k, dAB);
    double dX[2] = {M.SENNOD(2 * k - 1, n), M.SENNOD(2 * k, n)};
    rigidFootSensitivity(entity, X, F, t, moves ? dAB : nullptr, dX);
    M.SENNOD(2 * k - 1, n) = dX[0];
    M.SENNOD(2 * k, n) = dX[1];
  }
}

void coordinateDerivative(const ContactData& M, std::int32_t n, double d[2]) {
  d[0] = d[1] = 0.0;
  if (M.SENNOD.empty() || OPTIM1.IDV < 1) return;
  d[0] = M.SENNOD(2 * OPTIM1.IDV - 1, n);
  d[1] = M.SENNOD(2 * OPTIM1.IDV, n);
}

void tangentDerivative(const ContactData& M, std::int32_t Mb, std::int32_t e, std::int32_t n,
                       const double t[2], double dt[2]) {
  dt[0] = dt[1] = 0.0;
  const double* ent = M.entities(Mb) + 6 * std::int64_t(e - 1);
  if (ent[0] == 1.0) {
    double dAB[4], dfoot[2];
    if (M.SENENT.empty() || !entityDesignRow(M.SENENT, e, boundaryOwner(M, Mb), OPTIM1.IDV, dAB))
      return;
    const double len = std::hypot(ent[3] - ent[1], ent[4] - ent[2]);
    lineDesignDerivatives(dAB, t, 0.0, len, dfoot, dt);
    return;
  }
  if (ent[0] != 2.0) return;
  // The radial unit vector turns with the part of dX across it; the tangent is it turned by
  // a quarter in the arc's sense.
  double dX[2];
  coordinateDerivative(M, n, dX);
  const double rx = M.xy(n)[0] - ent[3], ry = M.xy(n)[1] - ent[4];
  const double R = std::hypot(rx, ry);
  if (!(R > 0.0)) return;
  const double ux = rx / R, uy = ry / R, along = ux * dX[0] + uy * dX[1];
  const double qx = (dX[0] - along * ux) / R, qy = (dX[1] - along * uy) / R;
  if (ent[5] >= 0.0)
    dt[0] = -qy, dt[1] = qx;
  else
    dt[0] = qy, dt[1] = -qx;
}

void checkContactSensitivity(const PairTable& P) {
  const std::int32_t n = std::max(IFNM.NIFTOT, IFNM.NIFREC);
  for (std::int32_t r = 1; r <= n; ++r) {
    const std::int32_t type = P(r, cnp::type);
    if (type == cnp::derivedRun && r <= IFNM.NIFREC) continue;
    if (type == cnp::segmentOnRigid)
      stopNotAvailable("The design sensitivity of slave segments on rigid dies");
    if (type != cnp::nodeOnRigid && type != cnp::derivedRigid)
      stopNotAvailable("The contact design sensitivity of meshed masters");
  }
  const std::int32_t kind = OPTIM1.IOPT(2);
  if (n > 0 && kind >= 13 && kind <= 16)
    stopNotAvailable("The friction-value design sensitivity of the interface coefficients");
}

double flowStressDerivative(View<std::int32_t> ELMCON, std::int32_t e) {
  const View<double> EC = OPTIM1.PASCOF, SN = OPTIM1.PASNOD;
  if (EC.empty() || SN.empty() || OPTIM1.IDV < 1) return 0.0;
  const std::int32_t d = OPTIM1.IDV, ndv = OPTIM1.NDV(), kind = OPTIM1.IOPT(2);
  double s = 0.0;
  for (int j = 1; j <= 4; ++j) {
    const std::int32_t m = ELMCON(4 * (e - 1) + j);
    s += EC(2 * j + 2, e) * SN(2 * d - 1, m) + EC(2 * j + 3, e) * SN(2 * d, m);
  }
  s *= EC(1, e);
  if (kind == 11 || kind == 12 || kind == 15 || kind == 16) s += OPTIM1.PASELM(d + 2 * ndv, e);
  return s;
}

namespace {

constexpr double kPiFriction = 3.1415926535898;
constexpr double kSqrt3 = 1.7320508075688772;

double dot(const double* a, View<double> b, int n) {
  double s = 0.0;
  for (int i = 0; i < n; ++i) s += a[i] * b(i + 1);
  return s;
}
double dot(View<double> a, View<double> b, int n) {
  double s = 0.0;
  for (int i = 1; i <= n; ++i) s += a(i) * b(i);
  return s;
}

// The derivative of the penalty residual -P (g.v) g with the column's derivative dg.
void penaltyDerivative(View<double> v, View<double> g, const double* dg, View<double> r, int n,
                       double P) {
  const double s = dot(g, v, n), ds = dot(dg, v, n);
  for (int i = 1; i <= n; ++i) r(i) -= P * (ds * g(i) + s * dg[i - 1]);
}

// Derivatives of the columns of IFGEO4 from those of the tangent and of the offset.
void columnDerivativesOfNode(const double t[2], const double dt[2], const double d[2],
                             const double dd[2], double dgt[5], double dgn[5]) {
  const double dcross = dd[0] * t[1] + d[0] * dt[1] - dd[1] * t[0] - d[1] * dt[0];
  const double ddot = dd[0] * t[0] + d[0] * dt[0] + dd[1] * t[1] + d[1] * dt[1];
  const double gt[5] = {dt[0], dt[1], -dt[0], -dt[1], -dcross};
  const double gn[5] = {-dt[1], dt[0], dt[1], -dt[0], -ddot};
  for (int i = 0; i < 5; ++i) dgt[i] = gt[i], dgn[i] = gn[i];
}

// The segment weight of SEGWGT and its derivative.
void weightDerivative(const double* a, const double* b, const double da[2], const double db[2],
                      bool radiusWeighted, double& w, double& dw) {
  const double ex = b[0] - a[0], ey = b[1] - a[1], L = std::hypot(ex, ey);
  const double dL = L > 0.0 ? (ex * (db[0] - da[0]) + ey * (db[1] - da[1])) / L : 0.0;
  w = radiusWeighted ? 0.5 * (a[0] + b[0]) * L : L;
  dw = radiusWeighted ? 0.5 * (a[0] + b[0]) * dL + 0.5 * (da[0] + db[0]) * L : dL;
}

// The pressure of CNTPRS at one node and its derivative through the turn dt of the tangent
// and the change dw of the weight (the nodal force stays).
void pressureDerivative(const RigidPairInputs& in, std::int32_t n, const double t[2],
                        const double dt[2], double w, double dw, double& p, double& dp) {
  p = dp = 0.0;
  if (!(w > 0.0)) return;
  const double fx = in.NODFRC(in.frcRow * (n - 1) + 1), fy = in.NODFRC(in.frcRow * (n - 1) + 2);
  const double ft = t[0] * fx + t[1] * fy, dft = dt[0] * fx + dt[1] * fy;
  const double fn2 = fx * fx + fy * fy - ft * ft;
  const double fn = std::sqrt(std::max(0.0, fn2));
  const double dfn = fn > 0.0 ? -ft * dft / fn : 0.0;
  p = fn / w;
  dp = (dfn - p * dw) / w;
}

}  // namespace

void nodePairPseudoLoad(const PairTable& P, std::int64_t r, const RigidPairInputs& in,
                        const FrictionLaw& L, const PairDesign& D, PairElement& E) {
  const ContactData& M = *in.M;
  const std::int32_t S = P(r, cnp::slave), Mb = P(r, cnp::master), q = P(r, 4);
  std::int32_t prev = 0, next = 0;
  neighbours(q, M.bnd.nodeCount(S), prev, next);
  const std::int32_t s = M.node(S, q), a = M.node(S, prev), b = M.node(S, next);
  const double t[2] = {in.NODTAN(2 * std::int64_t(s) - 1), in.NODTAN(2 * std::int64_t(s))};
  double dt[2], dXs[2], dXa[2], dXb[2];
  tangentDerivative(M, Mb, P(r, 5), s, t, dt);
  coordinateDerivative(M, s, dXs);
  coordinateDerivative(M, a, dXa);
  coordinateDerivative(M, b, dXb);
  double d[2] = {0.0, 0.0}, dd[2] = {0.0, 0.0};
  if (in.rotates) {
    d[0] = M.xy(s)[0] - in.centre[0], d[1] = M.xy(s)[1] - in.centre[1];
    dd[0] = dXs[0], dd[1] = dXs[1];
  }
  double dgt[5], dgn[5];
  columnDerivativesOfNode(t, dt, d, dd, dgt, dgn);
  View<double> v = E.vel(), gt = E.column(1, 5), gn = E.column(2, 5);
  View<double> R(E.r.data(), 1, 5);
  for (int i = 1; i <= 5; ++i) R(i) = 0.0;
  penaltyDerivative(v, gn, dgn, R, 5, L.P);
  if (P(r, cnp::type) != cnp::nodeOnRigid) return;
  if (L.mu != 0.0) {
    double w = 0.0, dw = 0.0, p = 0.0, dp = 0.0;
    weightDerivative(M.xy(a), M.xy(b), dXa, dXb, in.IGEOTP != 2 && in.IGEOTP < 4, w, dw);
    if (L.pressureSwitch != 1) pressureDerivative(in, s, t, dt, w, dw, p, dp);
    const double sbar = L.type == 3 ? 1.0 : in.sbar, dsbar = L.type == 3 ? 0.0 : D.dsbar;
    const double vt = dot(v, gt, 5), dvt = dot(dgt, v, 5);
    const double vnSigned = dot(v, gn, 5), vn = std::fabs(vnSigned);
    const double dvn = (vnSigned < 0.0 ? -1.0 : 1.0) * dot(dgn, v, 5);
    std::int32_t cap = 0;
    const double tau = FRCMAG(L, p, vn, sbar / kSqrt3, cap);
    double dtau = L.pressureSwitch == 1 ? L.P * (D.dmu * vn + L.mu * dvn) : D.dmu * p + L.mu * dp;
    if (cap == 1) dtau = (L.type == 4 ? L.capE : 1.0) * dsbar / kSqrt3;
    const double tauW = tau * w * 0.5 / kPiFriction;
    const double dtauW = (dtau * w + tau * dw) * 0.5 / kPiFriction;
    const double A = std::atan(vt / L.a0), dA = L.a0 / (L.a0 * L.a0 + vt * vt) * dvt;
    const double F = A * tauW, dF = dA * tauW + A * dtauW;
    for (int i = 1; i <= 5; ++i) R(i) -= dF * gt(i) + F * dgt[i - 1];
  }
  if (sticks(M, s)) penaltyDerivative(v, gt, dgt, R, 5, L.P);
}

}  // namespace kal
