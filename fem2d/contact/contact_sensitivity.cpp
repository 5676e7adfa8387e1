/*
 * Differentiates the contact terms with respect to a design variable while the velocities are
 * held, for pairs against rigid dies and against meshed boundaries. Derivatives of node
 * coordinates and die shape feed those of tangents, weights and pressures, which go by the product
 * rule through penalty, friction and sticking terms into the element residual E.r. The pair
 * routines prepare columns and their derivatives, then hand over to a shared node or segment
 * routine that clears E.r before filling it. The current variable comes from OPTIM1.IDV, which
 * must be set first; footSensitivities instead updates the coordinate derivatives for all
 * variables.
 */
#include "fem2d/contact/contact_sensitivity.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "fem2d/common/die_words.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/optimisation_blocks.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/contact/contact_update.h"
#include "fem2d/geometry/searches.h"

namespace kal {

namespace {
// The single-precision square root of 3 by which the record's constant shear stress (friction
// type 3) becomes the friction value.
constexpr double kSqrt3Single = static_cast<double>(1.7320508f);
}  // namespace

bool contactSensitivityPass() { return OPTIM1.IOPT(3) == 1 && OPTIM1.ISENS == 1; }

// dX is input and output: it enters as the derivative of the node's position relative to the die
// and leaves as that of its foot F. On an entity other than a line the normal part is dropped, so
// the foot just slides along t, which must be a unit vector.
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
  // When X stands off the line, a turn of the tangent shifts the foot as well; the term vanishes
  // for X = F.
  const double turn = (X[0] - F[0]) * dt[0] + (X[1] - F[1]) * dt[1];
  // The foot takes its normal motion from the die and its tangential motion from the node. With t
  // = (1, 0), D = (0.2, 0.5), incoming dX = (0.3, 0.1) and no turn, the result is (0.3, 0.5).
  dX[0] = D[0] - Dt * t[0] + (along + turn) * t[0];
  dX[1] = D[1] - Dt * t[1] + (along + turn) * t[1];
}

// Replaces the coordinate derivatives of node n by those of its foot on entity e, for all NDV
// design variables. The update is in place: rows 2k - 1 and 2k of SENNOD are overwritten, so later
// readers see the foot's derivatives.
void footSensitivities(const ContactData& M, std::int32_t n, std::int32_t Mb, std::int32_t e,
                       const double X[2], const double F[2], const double t[2]) {
  if (M.SENNOD.empty()) return;
  const double* entity = M.entities(Mb) + 6 * std::int64_t(e - 1);
  const std::int32_t object = boundaryOwner(M, Mb);
  for (std::int32_t k = 1; k <= OPTIM1.NDV(); ++k) {
    double dAB[4];
    const bool moves = !M.SENENT.empty() && entityDesignRow(M.SENENT, e, object, k, dAB);
    // Relative to the die, which moves by its translation with the die-speed kinds.
    const double Tx = OPTIM1.DIEMOT.translationOf(k, Mb, 1),
                 Ty = OPTIM1.DIEMOT.translationOf(k, Mb, 2);
    double dX[2] = {M.SENNOD(2 * k - 1, n) - Tx, M.SENNOD(2 * k, n) - Ty};
    rigidFootSensitivity(entity, X, F, t, moves ? dAB : nullptr, dX);
    M.SENNOD(2 * k - 1, n) = dX[0] + Tx;
    M.SENNOD(2 * k, n) = dX[1] + Ty;
  }
}

// Without a derivative table or a current design variable the coordinates count as fixed, so
// callers get zeros and need no test of their own.
void coordinateDerivative(const ContactData& M, std::int32_t n, double d[2]) {
  d[0] = d[1] = 0.0;
  if (M.SENNOD.empty() || OPTIM1.IDV < 1) return;
  d[0] = M.SENNOD(2 * OPTIM1.IDV - 1, n);
  d[1] = M.SENNOD(2 * OPTIM1.IDV, n);
}

void relativeCoordinateDerivative(const ContactData& M, std::int32_t n, std::int32_t b,
                                  double d[2]) {
  coordinateDerivative(M, n, d);
  d[0] -= OPTIM1.DIEMOT.translationOf(OPTIM1.IDV, b, 1);
  d[1] -= OPTIM1.DIEMOT.translationOf(OPTIM1.IDV, b, 2);
}

// On a line the tangent turns only through the design of the entity's ends, so n does not matter
// there; on an arc it turns with the node's motion relative to the die. A line without a design
// row, or another entity type, leaves dt at zero.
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
  double dX[2];
  relativeCoordinateDerivative(M, n, Mb, dX);
  arcTangentDerivative(ent, M.xy(n), dX, dt);
}

void arcTangentDerivative(const double* ent, const double X[2], const double dX[2], double dt[2]) {
  dt[0] = dt[1] = 0.0;
  if (ent[0] != 2.0) return;
  // The radial unit vector turns with the part of dX across it; the tangent is it turned by
  // a quarter in the arc's sense.
  const double rx = X[0] - ent[3], ry = X[1] - ent[4];
  const double R = std::hypot(rx, ry);
  // At the arc's centre the radial direction is undefined, so dt stays zero; the negated test also
  // catches a NaN radius.
  if (!(R > 0.0)) return;
  const double ux = rx / R, uy = ry / R, along = ux * dX[0] + uy * dX[1];
  // Derivative of the unit radial vector. With the centre at (0, 0), X = (2, 0) and dX = (0, 0.1)
  // it is (0, 0.05), and a nonnegative ent[5] then gives dt = (-0.05, 0).
  const double qx = (dX[0] - along * ux) / R, qy = (dX[1] - along * uy) / R;
  if (ent[5] >= 0.0)
    dt[0] = -qy, dt[1] = qx;
  else
    dt[0] = qy, dt[1] = -qx;
}

// Covers the records up to the larger of the two counts and stops the run at the first pair type
// outside the list, so that no such pair enters the sensitivity with its terms missing.
void checkContactSensitivity(const PairTable& P) {
  const std::int32_t n = std::max(IFNM.NIFTOT, IFNM.NIFREC);
  for (std::int32_t r = 1; r <= n; ++r) {
    const std::int32_t type = P(r, cnp::type);
    const bool built = type == cnp::nodeOnRigid || type == cnp::derivedRigid ||
                       type == cnp::segmentOnRigid || type == cnp::nodeOnSegment ||
                       type == cnp::derivedRun || type == cnp::segmentOnSegment ||
                       type == cnp::segmentOnRun || type == cnp::corner;
    if (!built)
      stopNotAvailable("The contact design sensitivity of pair type " + std::to_string(type));
  }
}

// The order of the tests matters: a pass or design variable that does not act on this pair returns
// 0 before the stops are reached, so tabled friction or windows on other pairs do not end the run.
double frictionValueDerivative(const InterfaceRecord& R, std::int32_t S, std::int32_t Mb,
                               std::int32_t frictionType, const FrictionWindows& W) {
  const std::int32_t kind = OPTIM1.IOPT(2), k = OPTIM1.IDV;
  if (!contactSensitivityPass() || kind < 13 || kind > 16) return 0.0;
  OptTable& T = OPTIM1.DVIFC2;
  if (k < 1 || k > T.rows) return 0.0;
  const bool pair = (T(3, k) == S && T(4, k) == Mb) || (T(3, k) == Mb && T(4, k) == S);
  if (!pair || R.code(ifw::frictionCode) < 0) return 0.0;
  if (R.code(ifw::frictionCode) != 0 || R.code(ifw::frictionTable) != 0)
    stopNotAvailable("The design sensitivity of tabled and modelled friction values");
  if (W.count > 0) stopNotAvailable("The friction-value design sensitivity under friction windows");
  return frictionType == 3 ? kSqrt3Single : 1.0;
}

// Chain rule over the four nodes of element e: EC(4, e) to EC(11, e) weigh the x and y derivatives
// of nodes 1 to 4 in pairs, and EC(1, e) scales their sum but not the element term added last.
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

// Derivatives of the columns of IFGEO4 from those of the tangent and of the offset: the
// columns are linear in t apart from the rotation row, which is bilinear in (d, t).
void columnDerivativesOfNode(const double t[2], const double dt[2], const double d[2],
                             const double dd[2], double dgt[5], double dgn[5]) {
  double at[5], an[5];
  IFGEO4(dt, d, View<double>(dgt, 1, 5), View<double>(dgn, 1, 5));
  IFGEO4(t, dd, View<double>(at, 1, 5), View<double>(an, 1, 5));
  // The first call yields the finished derivatives apart from entry 5. Of the second call entry 5
  // alone is usable, since its other entries are the plain columns, not derivatives.
  dgt[4] += at[4], dgn[4] += an[4];
}

// The segment weight of SEGWGT and its derivative.
void weightDerivative(const double* a, const double* b, const double da[2], const double db[2],
                      bool radiusWeighted, double& w, double& dw) {
  w = SEGWGT(a[0], a[1], b[0], b[1], radiusWeighted);
  dw = SEGWGTDX(a, b, da, db, radiusWeighted);
}

// The pressure of CNTPRS at one node and its derivative through the turn dt of the tangent
// and the change dw of the weight (the nodal force stays).
void pressureDerivative(const RigidPairInputs& in, std::int32_t n, const double t[2],
                        const double dt[2], double w, double dw, double& p, double& dp) {
  p = dp = 0.0;
  if (!(w > 0.0)) return;
  const double fx = in.NODFRC(in.frcRow * (n - 1) + 1), fy = in.NODFRC(in.frcRow * (n - 1) + 2);
  const double ft = t[0] * fx + t[1] * fy, dft = dt[0] * fx + dt[1] * fy;
  // The normal force is what the tangential part leaves, so its sign is lost, and rounding may
  // push the difference just below zero, which the max below absorbs. For the force (3, 4), t =
  // (1, 0) and dt = (0, 0.1): ft = 3, fn = 4, dft = 0.4 and dfn = -3 * 0.4 / 4 = -0.3.
  const double fn2 = fx * fx + fy * fy - ft * ft;
  const double fn = std::sqrt(std::max(0.0, fn2));
  const double dfn = fn > 0.0 ? -ft * dft / fn : 0.0;
  p = fn / w;
  dp = (dfn - p * dw) / w;
}

// The derivative of CNTPRS over the slave nodes ns (count 1 or 2) with tangents t, their
// derivatives dt, the weight w and its derivative dw.
void pressureOfNodes(const RigidPairInputs& in, int count, const std::int32_t* ns,
                     const double (*t)[2], const double (*dt)[2], double w, double dw, double& p,
                     double& dp) {
  p = dp = 0.0;
  if (!(w > 0.0)) return;
  double f = 0.0, df = 0.0;
  for (int j = 0; j < count; ++j) {
    const std::int32_t n = ns[j];
    const double fx = in.NODFRC(in.frcRow * (n - 1) + 1), fy = in.NODFRC(in.frcRow * (n - 1) + 2);
    const double ft = t[j][0] * fx + t[j][1] * fy, dft = dt[j][0] * fx + dt[j][1] * fy;
    const double fn = std::sqrt(std::max(0.0, fx * fx + fy * fy - ft * ft));
    const bool edge = std::find(in.edges->begin(), in.edges->end(), n) != in.edges->end();
    // With two slave nodes, a node outside the edges list counts half of its force. The same share
    // must enter f and df, or dp would not be the derivative of p.
    const double c = (count == 1 || edge) ? 1.0 : 0.5;
    f += c * fn;
    df += fn > 0.0 ? -c * ft * dft / fn : 0.0;
  }
  p = f / w;
  dp = (df - p * dw) / w;
}

// The derivative of the Simpson friction residual of an interval (FRCSGC, FRCSGS) with
// columns Ga, Gb, their derivatives dGa, dGb, end speeds ua, ub and their derivatives, and
// the shear stress tau with its derivative.
void simpsonFrictionDerivative(View<double> r, int n, const double* Ga, const double* Gb,
                               const double* dGa, const double* dGb, double ua, double ub,
                               double dua, double dub, double tau, double dtau,
                               const IntervalDesign& J, const FrictionLaw& L) {
  // Ends slipping in opposite directions put a zero of the speed inside the interval, where the
  // arctangent changes fastest, so five points are used instead of three.
  const int np = ua * ub < 0.0 ? 5 : 3;
  const double h = 2.0 / (np - 1), c = (h / 3.0) * 0.5 * (2.0 / kPiFriction);
  const double W = J.length() * c, dW = J.dLength() * c;
  for (int i = 1; i <= np; ++i) {
    const double xi = -1.0 + (i - 1) * h, N1 = 0.5 * (1.0 - xi), N2 = 0.5 * (1.0 + xi);
    const double inner = (i != 1 && i != np) ? ((i % 2 == 0) ? 4.0 : 2.0) : 1.0;
    const double wi = W * J.rho(N1, N2) * inner;
    const double dwi = (dW * J.rho(N1, N2) + W * J.drho(N1, N2)) * inner;
    const double u = N2 * ub + N1 * ua, du = N2 * dub + N1 * dua;
    const double A = std::atan(u / L.a0), dA = L.a0 / (L.a0 * L.a0 + u * u) * du;
    const double F = A * wi * tau, dF = dA * wi * tau + A * (dwi * tau + wi * dtau);
    for (int j = 1; j <= n; ++j)
      r(j) -= dF * (N2 * Gb[j - 1] + N1 * Ga[j - 1]) + F * (N2 * dGb[j - 1] + N1 * dGa[j - 1]);
  }
}

}  // namespace

namespace {

// What the derivative of a node pair's terms reads: the element (velocities, columns gt and
// gn of n rows), the column derivatives, the weight and the pressure of the slave node with
// their derivatives, whether friction (a primary record) and sticking apply.
struct NodeTerms {
  int n = 0;
  const double *dgt = nullptr, *dgn = nullptr;
  double w = 0.0, dw = 0.0, p = 0.0, dp = 0.0;
  bool primary = false, sticking = false;
};

// The derivative of the normal penalty, the friction of FRCNOD and the sticking penalty of a
// node pair into E.r (cleared first).
void nodeTermsDerivative(const NodeTerms& T, const RigidPairInputs& in, const FrictionLaw& L,
                         const PairDesign& D, PairElement& E) {
  const int n = T.n;
  View<double> v = E.vel(), gt = E.column(1, n), gn = E.column(2, n), R(E.r.data(), 1, n);
  for (int i = 1; i <= n; ++i) R(i) = 0.0;
  penaltyDerivative(v, gn, T.dgn, R, n, L.P);
  // A derived record contributes its normal penalty alone; friction and sticking are left to
  // primary records.
  if (!T.primary) return;
  if (L.mu != 0.0 || D.dmu != 0.0) {
    // Type 3 gives the shear stress itself, so the flow stress is replaced by 1 and its derivative
    // by 0.
    const double sbar = L.type == 3 ? 1.0 : in.sbar, dsbar = L.type == 3 ? 0.0 : D.dsbar;
    const double vt = dot(v, gt, n), dvt = dot(T.dgt, v, n);
    const double vnSigned = dot(v, gn, n), vn = std::fabs(vnSigned);
    const double dvn = (vnSigned < 0.0 ? -1.0 : 1.0) * dot(T.dgn, v, n);
    std::int32_t cap = 0;
    const double tau = FRCMAG(L, T.p, vn, sbar / kSqrt3, cap);
    // The law is mu times a pressure: P * vn with switch 1, the nodal pressure p otherwise. The
    // product rule has to follow the same choice.
    double dtau =
        L.pressureSwitch == 1 ? L.P * (D.dmu * vn + L.mu * dvn) : D.dmu * T.p + L.mu * T.dp;
    // Once FRCMAG reports its cap, the stress no longer depends on mu or the pressure, so the flow
    // stress alone drives the derivative and the value above is replaced.
    if (cap == 1) dtau = (L.type == 4 ? L.capE : 1.0) * dsbar / kSqrt3;
    const double tauW = tau * T.w * 0.5 / kPiFriction;
    const double dtauW = (dtau * T.w + tau * T.dw) * 0.5 / kPiFriction;
    const double A = std::atan(vt / L.a0), dA = L.a0 / (L.a0 * L.a0 + vt * vt) * dvt;
    const double F = A * tauW, dF = dA * tauW + A * dtauW;
    for (int i = 1; i <= n; ++i) R(i) -= dF * gt(i) + F * T.dgt[i - 1];
  }
  if (T.sticking) penaltyDerivative(v, gt, T.dgt, R, n, L.P);
}

// The slave node s at position q of boundary S and its neighbours' weight with derivative.
std::int32_t slaveWithWeight(const ContactData& M, std::int32_t S, std::int32_t q,
                             const RigidPairInputs& in, NodeTerms& T) {
  std::int32_t prev = 0, next = 0;
  neighbours(q, M.bnd.nodeCount(S), prev, next);
  const std::int32_t a = M.node(S, prev), b = M.node(S, next);
  double dXa[2], dXb[2];
  coordinateDerivative(M, a, dXa);
  coordinateDerivative(M, b, dXb);
  weightDerivative(M.xy(a), M.xy(b), dXa, dXb, in.IGEOTP != 2 && in.IGEOTP < 4, T.w, T.dw);
  return M.node(S, q);
}

}  // namespace

void dieVelocityDerivative(std::int32_t b, double dV[2]) {
  dV[0] = OPTIM1.DIEMOT.velocityOf(OPTIM1.IDV, b, 1);
  dV[1] = OPTIM1.DIEMOT.velocityOf(OPTIM1.IDV, b, 2);
}

// A die velocity that depends on the design acts as a prescribed velocity change: its product with
// the element matrix is subtracted from the residual. E.r is added to here, not cleared, so the
// call must come after the pair routine that fills E.r, which would otherwise wipe this share.
void dieSpeedPseudoLoad(const PairTable& P, std::int64_t r, const double* f, const double* g,
                        PairElement& E) {
  const std::int32_t type = P(r, cnp::type), Mb = P(r, cnp::master);
  int first = 0;  // the element entry of the die's reference x velocity
  // The die's velocities follow those of the slave nodes, two entries a node: index 2 after one
  // node, index 4 after two. Pairs of meshed boundaries keep 0 and return.
  if (type == cnp::nodeOnRigid || type == cnp::derivedRigid) first = 2;
  if (type == cnp::segmentOnRigid) first = 4;
  if (first == 0) return;
  double die[2];
  dieVelocityDerivative(Mb, die);
  std::array<double, PairElement::kMax> dV{};
  bool moves = false;
  for (int c = 0; c < 2; ++c) {
    const std::size_t a = std::size_t(first + c);
    if (E.LM[a] != 0) continue;
    dV[a] = die[c];
    moves = moves || dV[a] != 0.0;
  }
  if (!moves) return;
  for (int b = 0; b < E.N; ++b) {
    double s = 0.0;
    for (int a = 0; a < E.N; ++a) {
      // If both f and g are given, their product is taken out of the matrix entry before it
      // multiplies the velocity change; one of them alone has no effect.
      const double Kab =
          E.K[std::size_t(a + E.N * b)] - (f != nullptr && g != nullptr ? f[b] * g[a] : 0.0);
      s += Kab * dV[std::size_t(a)];
    }
    E.r[std::size_t(b)] -= s;
  }
}

// Field 4 of the record is the slave's position on its boundary, field 5 the die entity it
// touches. The tangent is the one stored in NODTAN, while its derivative is worked out afresh from
// the entity, so both must belong to the same contact state.
void nodePairPseudoLoad(const PairTable& P, std::int64_t r, const RigidPairInputs& in,
                        const FrictionLaw& L, const PairDesign& D, PairElement& E) {
  const ContactData& M = *in.M;
  NodeTerms T;
  const std::int32_t s = slaveWithWeight(M, P(r, cnp::slave), P(r, 4), in, T);
  const double t[2] = {in.NODTAN(2 * std::int64_t(s) - 1), in.NODTAN(2 * std::int64_t(s))};
  double dt[2], dXs[2];
  tangentDerivative(M, P(r, cnp::master), P(r, 5), s, t, dt);
  coordinateDerivative(M, s, dXs);
  double d[2] = {0.0, 0.0}, dd[2] = {0.0, 0.0};
  // Without rotation the offset and its derivative stay zero, and with them the rotation entry of
  // the columns. With rotation the centre is taken to travel with the die, hence the relative
  // derivative.
  if (in.rotates) {
    d[0] = M.xy(s)[0] - in.centre[0], d[1] = M.xy(s)[1] - in.centre[1];
    relativeCoordinateDerivative(M, s, P(r, cnp::master), dd);
  }
  double dgt[5], dgn[5];
  columnDerivativesOfNode(t, dt, d, dd, dgt, dgn);
  T.n = 5, T.dgt = dgt, T.dgn = dgn;
  T.primary = P(r, cnp::type) == cnp::nodeOnRigid;
  T.sticking = T.primary && sticks(M, s);
  if (T.primary && (L.mu != 0.0 || D.dmu != 0.0) && L.pressureSwitch != 1)
    pressureDerivative(in, s, t, dt, T.w, T.dw, T.p, T.dp);
  nodeTermsDerivative(T, in, L, D, E);
}

void meshedNodePseudoLoad(const PairTable& P, std::int64_t r, const RigidPairInputs& in,
                          const FrictionLaw& L, const PairDesign& D, PairElement& E) {
  const ContactData& M = *in.M;
  NodeTerms T;
  const std::int32_t s = slaveWithWeight(M, P(r, cnp::slave), P(r, 4), in, T);
  // The columns of IFGEO1 and their derivatives: the master segment a -> b (direction t,
  // length L) and the slave's local coordinate xi on it.
  const std::int32_t nodes[3] = {s, E.NL[1], E.NL[2]};
  double X[3][2], dX[3][2];
  for (int k = 0; k < 3; ++k) {
    X[k][0] = M.xy(nodes[k])[0], X[k][1] = M.xy(nodes[k])[1];
    coordinateDerivative(M, nodes[k], dX[k]);
  }
  const double ex = X[2][0] - X[1][0], ey = X[2][1] - X[1][1], len = std::hypot(ex, ey);
  double dgt[6] = {}, dgn[6] = {};
  // A master segment of practically zero length has no direction; the column derivatives then stay
  // at their initial zeros.
  if (len > static_cast<double>(1.0e-15f)) {
    const double dex = dX[2][0] - dX[1][0], dey = dX[2][1] - dX[1][1];
    const double t[2] = {ex / len, ey / len}, dL = t[0] * dex + t[1] * dey;
    const double dt[2] = {(dex - t[0] * dL) / len, (dey - t[1] * dL) / len};
    const double rx = X[0][0] - X[1][0], ry = X[0][1] - X[1][1];
    const double sp = rx * t[0] + ry * t[1];
    const double dsp =
        (dX[0][0] - dX[1][0]) * t[0] + (dX[0][1] - dX[1][1]) * t[1] + rx * dt[0] + ry * dt[1];
    // xi runs from -1 at a to 1 at b: for len = 4 and sp = 1 it is -0.5, giving N = 1, -0.75,
    // -0.25. The entries sum to zero, so a common translation causes no relative velocity.
    const double xi = 2.0 * sp / len - 1.0, dxi = 2.0 * dsp / len - 2.0 * sp * dL / (len * len);
    const double N[3] = {1.0, -0.5 * (1.0 - xi), -0.5 * (1.0 + xi)};
    const double dN[3] = {0.0, 0.5 * dxi, -0.5 * dxi};
    const double u[2][2] = {{t[0], t[1]}, {-t[1], t[0]}},
                 du[2][2] = {{dt[0], dt[1]}, {-dt[1], dt[0]}};
    double* cols[2] = {dgt, dgn};
    for (int c = 0; c < 2; ++c)
      for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 2; ++j) cols[c][2 * k + j] = dN[k] * u[c][j] + N[k] * du[c][j];
  }
  T.n = 6, T.dgt = dgt, T.dgn = dgn;
  T.primary = P(r, cnp::type) == cnp::nodeOnSegment;
  T.sticking = T.primary && sticks(M, s);
  // The pressure reads the tangent the last traction call left: only the weight changes.
  if (T.primary && (L.mu != 0.0 || D.dmu != 0.0) && L.pressureSwitch != 1) {
    const double held[2] = {in.NODTAN(2 * std::int64_t(s) - 1), in.NODTAN(2 * std::int64_t(s))};
    const double none[2] = {0.0, 0.0};
    pressureDerivative(in, s, held, none, T.w, T.dw, T.p, T.dp);
  }
  nodeTermsDerivative(T, in, L, D, E);
}

// E.G and T.dG share one layout: B tangential columns of n entries, then B normal ones, a column
// for each breakpoint. The B - 1 intervals lie between neighbouring breakpoints, so T.J must hold
// that many.
void segmentTermsDerivative(const SegmentTerms& T, const RigidPairInputs& in, const FrictionLaw& L,
                            const PairDesign& D, PairElement& E) {
  const int n = T.n, B = T.B;
  const double *G = E.G.data(), *dG = T.dG;
  // SEGNRM over the intervals and its derivative: the weighted normal sum and the weight.
  double gn[PairElement::kMax] = {}, dgn[PairElement::kMax] = {}, A = 0.0, dA = 0.0;
  for (int k = 0; k < B - 1; ++k) {
    const IntervalDesign& J = T.J[k];
    const double *Ga = G + (B + k) * n, *Gb = Ga + n, *dGa = dG + (B + k) * n, *dGb = dGa + n;
    const double L6 = J.length() / 6.0, dL6 = J.dLength() / 6.0;
    for (int q = 0; q < 3; ++q) {
      const double xi = -1.0 + q, N1 = 0.5 * (1.0 - xi), N2 = 0.5 * (1.0 + xi);
      const double c = q == 1 ? 4.0 : 1.0;
      const double w = L6 * J.rho(N1, N2) * c, dw = (dL6 * J.rho(N1, N2) + L6 * J.drho(N1, N2)) * c;
      A += w, dA += dw;
      for (int i = 0; i < n; ++i) {
        const double g = N2 * Gb[i] + N1 * Ga[i];
        gn[i] += w * g;
        dgn[i] += dw * g + w * (N2 * dGb[i] + N1 * dGa[i]);
      }
    }
  }
  View<double> v = E.vel(), R(E.r.data(), 1, n);
  for (int i = 1; i <= n; ++i) R(i) = 0.0;
  // With too small a weight E.r stays cleared and the divisions by A below are not reached;
  // callers choose the threshold through T.least.
  if (!(A > T.least)) return;
  // The normal penalty on gn / sqrt(A); friction reads the mean normal gn / A.
  double gp[PairElement::kMax], dgp[PairElement::kMax], gm[PairElement::kMax],
      dgm[PairElement::kMax];
  for (int i = 0; i < n; ++i) {
    // The penalty uses its column twice, so dividing by sqrt(A) here leaves a single division by A
    // in the product.
    gp[i] = gn[i] / std::sqrt(A),
    dgp[i] = dgn[i] / std::sqrt(A) - 0.5 * gn[i] * dA / (A * std::sqrt(A));
    gm[i] = gn[i] / A, dgm[i] = dgn[i] / A - gn[i] * dA / (A * A);
  }
  penaltyDerivative(v, View<double>(gp, 1, n), dgp, R, n, L.P);
  // A run of four master nodes adds a tenth of the penalty on its third breakpoint's normal.
  if (T.thirdBreakpoint)
    penaltyDerivative(v, E.column(B + 3, n), dG + (B + 2) * n, R, n, L.P / 10.0);
  if (L.mu != 0.0 || D.dmu != 0.0) {
    double p = 0.0, dp = 0.0;
    const bool pressureLaw = !(L.type == 1 || L.type == 3);
    if (pressureLaw && L.pressureSwitch != 1) pressureOfNodes(in, 2, T.sn, T.t, T.dt, A, dA, p, dp);
    for (int k = 0; k < B - 1; ++k) {
      const IntervalDesign& J = T.J[k];
      const double *Ga = G + k * n, *dGa = dG + k * n;
      double ua = dot(Ga, v, n), ub = dot(Ga + n, v, n), dua = dot(dGa, v, n),
             dub = dot(dGa + n, v, n);
      double tau = 0.0, dtau = 0.0;
      if (!pressureLaw) {
        const double sbar = L.type == 3 ? 1.0 : in.sbar, dsbar = L.type == 3 ? 0.0 : D.dsbar;
        tau = L.mu * sbar / kSqrt3, dtau = (D.dmu * sbar + L.mu * dsbar) / kSqrt3;
      } else {
        // A point on the axis of an axisymmetric model gets no slip; speed and derivative must be
        // cleared together to stay consistent.
        if (J.I.axisymmetric && J.I.x1 <= 1e-10) ua = dua = 0.0;
        if (J.I.axisymmetric && J.I.x2 <= 1e-10) ub = dub = 0.0;
        const double vnSigned = dot(gm, v, n), vn = std::fabs(vnSigned);
        const double dvn = (vnSigned < 0.0 ? -1.0 : 1.0) * dot(dgm, v, n);
        std::int32_t cap = 0;
        tau = FRCMAG(L, p, vn, in.sbar / kSqrt3, cap);
        dtau = L.pressureSwitch == 1 ? L.P * (D.dmu * vn + L.mu * dvn) : D.dmu * p + L.mu * dp;
        if (cap == 1) dtau = (L.type == 4 ? L.capE : 1.0) * D.dsbar / kSqrt3;
      }
      simpsonFrictionDerivative(R, n, Ga, Ga + n, dGa, dGa + n, ua, ub, dua, dub, tau, dtau, J, L);
    }
  }
  // Sticking acts at the two slave nodes, which are the first and last breakpoints: with B = 2,
  // columns 1 and 2. E.column counts from 1 while dG is offset from 0, hence c + 1 against n * c.
  for (int j = 0; j < 2; ++j) {
    const int c = j == 0 ? 0 : B - 1;
    if (sticks(*in.M, T.sn[j])) penaltyDerivative(v, E.column(c + 1, n), dG + n * c, R, n, L.P);
  }
}

namespace {

// The interval of the slave segment s1 -> s2 with the design derivatives of its ends.
IntervalDesign slaveInterval(const ContactData& M, const std::int32_t sn[2],
                             const RigidPairInputs& in) {
  IntervalDesign J;
  J.I = Interval{M.xy(sn[0])[0], M.xy(sn[0])[1], M.xy(sn[1])[0], M.xy(sn[1])[1]};
  J.I.radiusWeighted = in.IGEOTP != 2 && in.IGEOTP < 4;
  J.I.axisymmetric = in.IGEOTP == 1;
  double d1[2], d2[2];
  coordinateDerivative(M, sn[0], d1);
  coordinateDerivative(M, sn[1], d2);
  J.dx1 = d1[0], J.dy1 = d1[1], J.dx2 = d2[0], J.dy2 = d2[1];
  return J;
}

}  // namespace

void segmentPairPseudoLoad(const PairTable& P, std::int64_t r, const RigidPairInputs& in,
                           const FrictionLaw& L, const PairDesign& D, PairElement& E) {
  const ContactData& M = *in.M;
  const std::int32_t Mb = P(r, cnp::master);
  SegmentTerms T;
  // Seven entries: x and y of two slave nodes, x and y of the die, and its rotation last.
  T.n = 7;
  T.sn[0] = M.node(P(r, cnp::slave), P(r, 4)), T.sn[1] = M.node(P(r, cnp::slave), P(r, 5));
  double d[2][2] = {{0, 0}, {0, 0}}, dd[2][2] = {{0, 0}, {0, 0}};
  for (int j = 0; j < 2; ++j) {
    const std::int32_t s = T.sn[j];
    T.t[j][0] = in.NODTAN(2 * std::int64_t(s) - 1), T.t[j][1] = in.NODTAN(2 * std::int64_t(s));
    tangentDerivative(M, Mb, P(r, 6 + j), s, T.t[j], T.dt[j]);
    if (!in.rotates) continue;
    d[j][0] = M.xy(s)[0] - in.centre[0], d[j][1] = M.xy(s)[1] - in.centre[1];
    relativeCoordinateDerivative(M, s, Mb, dd[j]);
  }
  // Column derivatives: IFGEO5 is linear in the tangents apart from its rotation row.
  double dG[28], rot[28];
  IFGEO5(T.dt[0], T.dt[1], d[0], d[1], View<double>(dG, 1, 28));
  IFGEO5(T.t[0], T.t[1], dd[0], dd[1], View<double>(rot, 1, 28));
  // Entry 7 of each of the four columns is the rotation row; the other entries of rot are
  // undifferentiated columns and must not be added.
  for (int c = 0; c < 4; ++c) dG[7 * c + 6] += rot[7 * c + 6];
  T.dG = dG;
  Interval& I = (T.J[0] = slaveInterval(M, T.sn, in)).I;
  // When both ends lie on the axis, tiny negative radii are made nonnegative before they serve in
  // the weights.
  if (std::fabs(I.x1) < 1e-10 && std::fabs(I.x2) < 1e-10)
    I.x1 = std::fabs(I.x1), I.x2 = std::fabs(I.x2);
  T.least = static_cast<double>(1e-16f);
  segmentTermsDerivative(T, in, L, D, E);
}

// The nodes come from E.NL, the two slave nodes first and then the two master nodes, and the
// record itself is not read; E must therefore already be set up for this pair.
void meshedSegmentPseudoLoad(const PairTable& P, std::int64_t r, const RigidPairInputs& in,
                             const FrictionLaw& L, const PairDesign& D, PairElement& E) {
  (void)P, (void)r;
  const ContactData& M = *in.M;
  SegmentTerms T;
  T.n = 8;
  T.sn[0] = E.NL[0], T.sn[1] = E.NL[1];
  // The pressure reads the tangents the last traction call left (held).
  for (int j = 0; j < 2; ++j)
    T.t[j][0] = in.NODTAN(2 * std::int64_t(T.sn[j]) - 1),
    T.t[j][1] = in.NODTAN(2 * std::int64_t(T.sn[j]));
  // The columns of IFGEO2 and their derivatives: each slave node against its projection on
  // the master segment P3 -> P4.
  double X[4][2], dX[4][2];
  for (int k = 0; k < 4; ++k) {
    X[k][0] = M.xy(E.NL[std::size_t(k)])[0], X[k][1] = M.xy(E.NL[std::size_t(k)])[1];
    coordinateDerivative(M, E.NL[std::size_t(k)], dX[k]);
  }
  // The zeros are needed as a start: the loops add into these entries, and a master segment too
  // short for a direction leaves them untouched.
  double dG[32] = {};
  const double ex = X[3][0] - X[2][0], ey = X[3][1] - X[2][1], len = std::hypot(ex, ey);
  if (len > static_cast<double>(1.0e-15f)) {
    const double dex = dX[3][0] - dX[2][0], dey = dX[3][1] - dX[2][1];
    const double t[2] = {ex / len, ey / len}, dL = t[0] * dex + t[1] * dey;
    const double dt[2] = {(dex - t[0] * dL) / len, (dey - t[1] * dL) / len};
    const double u[2][2] = {{t[0], t[1]}, {-t[1], t[0]}};
    const double du[2][2] = {{dt[0], dt[1]}, {-dt[1], dt[0]}};
    for (int k = 0; k < 2; ++k) {
      const double rx = X[k][0] - X[2][0], ry = X[k][1] - X[2][1], sp = rx * t[0] + ry * t[1];
      const double dsp =
          (dX[k][0] - dX[2][0]) * t[0] + (dX[k][1] - dX[2][1]) * t[1] + rx * dt[0] + ry * dt[1];
      const double xi = 2.0 * sp / len - 1.0, dxi = 2.0 * dsp / len - 2.0 * sp * dL / (len * len);
      const int node[3] = {k, 2, 3};
      const double N[3] = {1.0, -0.5 * (1.0 - xi), -0.5 * (1.0 + xi)};
      const double dN[3] = {0.0, 0.5 * dxi, -0.5 * dxi};
      for (int c = 0; c < 2; ++c) {
        // The order is tangent of slave 1, tangent of slave 2, normal of slave 1, normal of slave
        // 2: k = 1 and c = 1 gives column 3, starting at dG + 24. The other slave node's entries
        // in a column stay zero.
        double* col = dG + 8 * (k + 2 * c);
        for (int m = 0; m < 3; ++m)
          for (int j = 0; j < 2; ++j) col[2 * node[m] + j] += dN[m] * u[c][j] + N[m] * du[c][j];
      }
    }
  }
  T.dG = dG;
  T.J[0] = slaveInterval(M, T.sn, in);
  T.least = 0.0;
  segmentTermsDerivative(T, in, L, D, E);
}

}  // namespace kal
