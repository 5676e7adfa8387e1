#include "fem2d/thermal/friction_heat.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/die_words.h"
#include "fem2d/common/optimisation_blocks.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/contact/contact_sensitivity.h"
#include "fem2d/contact/contact_update.h"
#include "fem2d/contact/friction_tangent.h"
#include "fem2d/contact/friction_terms.h"
#include "fem2d/contact/interface_coefficients.h"
#include "fem2d/contact/segment_run_sensitivity.h"
#include "fem2d/geometry/searches.h"
#include "fem2d/solver/equation_numbering.h"

namespace kal {

namespace {

constexpr double kPi = 3.1415926535898;
constexpr double kSqrt3f = 1.7320507764816284;  // sqrt(3) in single precision

double dot(const double* a, const double* b, int n) {
  double s = 0.0;
  for (int i = 0; i < n; ++i) s += a[i] * b[i];
  return s;
}

// The pair being heated: its record, node list (from IFVL), points and velocities.
struct Pair {
  const FrictionHeatArgs& a;
  View<std::int32_t> rec;
  std::vector<std::int32_t> nodes;
  std::vector<double> xy;  // x, y per mesh node of the list
  FrictionHeatLaw law;
  double mu = 0.0, J = 0.5, sbar = 0.0;
  double dmu = 0.0;  // design derivative of the friction value (a sensitivity pass)
  std::int32_t frictionType = 1;
  std::int32_t element = 0;  // the slave side's element

  std::int32_t type() const { return rec(1); }
  const double* P(int i) const { return &xy[std::size_t(2 * i - 2)]; }
  double vel(std::int32_t n, int c) const { return a.URZ(std::int64_t(a.NDOF) * (n - 1) + c); }
  double refVel(std::int32_t b, int c) const {
    return a.URZ(std::int64_t(a.NDOF) * a.NUMNP + std::int64_t(a.NDOF + 1) * (b - 1) + c);
  }
  bool third() const { return a.NDOF == 3; }
  // The die's third velocity component at radius x: its rate times x (the rate itself in
  // plane geometry with an out-of-plane velocity).
  double dieThird(std::int32_t b, double x) const {
    return a.IGEOTP == 5 ? refVel(b, 4) : refVel(b, 4) * x;
  }
  double force(std::int32_t n, int c) const { return a.NODFRC(a.frcRow * (n - 1) + c); }
  void add(std::int32_t n, double q) const {
    if (n >= 1 && n <= a.NUMNP) a.Q(n) += q;
  }
  // Shear stress of the segment laws at the mean contact pressure of slave nodes s1, s2.
  double segmentStress() const {
    if (frictionType == 2 || frictionType == 4) {
      const double p =
          -0.5 * (a.NODTRC(2 * std::int64_t(nodes[0])) + a.NODTRC(2 * std::int64_t(nodes[1])));
      return mu * p;
    }
    return mu * (frictionType == 3 ? 1.0 : sbar) / kSqrt3f;
  }
  // The shear stress of the segment laws per unit friction value.
  double stressPerValue() const {
    if (frictionType == 2 || frictionType == 4)
      return -0.5 * (a.NODTRC(2 * std::int64_t(nodes[0])) + a.NODTRC(2 * std::int64_t(nodes[1])));
    return (frictionType == 3 ? 1.0 : sbar) / kSqrt3f;
  }
  // Unit tangent of the die curve of the master boundary at list point i, from entity e on;
  // returns the entity taken.
  std::int32_t dieTangent(int i, std::int32_t e, double t[2]) const {
    const BoundaryRows B{a.BNDRY};
    const std::int32_t b = rec(3);
    double q[2] = {P(i)[0], P(i)[1]};
    std::int32_t K = e, Jf = -e;
    double dist = 0.0;
    t[0] = t[1] = 0.0;
    NRENTY(B.entityCount(b), a.CRVENT.at(6 * std::int64_t(B.firstEntity(b) - 1) + 1), q, t, K, Jf,
           a.IGEOTP == 1 ? 1 : 0, dist);
    return Jf;
  }
  // Entity e (from 1) of the master's curve: its 6 words.
  const double* entity(std::int32_t e) const {
    const BoundaryRows B{a.BNDRY};
    return a.CRVENT.at(6 * (std::int64_t(B.firstEntity(rec(3))) + e - 2) + 1);
  }
  void offset(const double* Q, double d[2]) const {
    d[0] = law.rotates ? Q[0] - law.centre[0] : 0.0;
    d[1] = law.rotates ? Q[1] - law.centre[1] : 0.0;
  }
};

// Type 1: slave node on the master segment a -> b.
void HGADD1(const Pair& p) {
  const FrictionHeatArgs& a = p.a;
  double G[12], v[6];
  if (!IFGEO1(p.xy.data(), View<double>(G, 1, 12), 6)) return;
  for (int i = 0; i < 3; ++i)
    v[2 * i] = p.vel(p.nodes[std::size_t(i)], 1), v[2 * i + 1] = p.vel(p.nodes[std::size_t(i)], 2);
  double vt = dot(G, v, 6);
  if (p.law.rotates)
    vt -= p.law.omega * std::hypot(p.P(1)[0] - p.law.centre[0], p.P(1)[1] - p.law.centre[1]);
  double speed = std::hypot(p.law.omegaA * p.P(1)[0], vt);
  if (p.third()) {
    double Gs[3];
    IFGEO1(p.xy.data(), View<double>(Gs, 1, 3), 3, 1);
    const double w[3] = {p.vel(p.nodes[0], 3), p.vel(p.nodes[1], 3), p.vel(p.nodes[2], 3)};
    speed = std::hypot(dot(Gs, w, 3), vt);
  }
  const double dx = p.P(3)[0] - p.P(2)[0], dy = p.P(3)[1] - p.P(2)[1], L = std::hypot(dx, dy);
  const double t[2] = {dx / L, dy / L};
  const std::int32_t s = p.nodes[0];
  const double Ft = p.frictionType == 3 ? 1.0 : t[0] * p.force(s, 1) + t[1] * p.force(s, 2);
  const double xi = 2.0 * ((p.P(1)[0] - p.P(2)[0]) * t[0] + (p.P(1)[1] - p.P(2)[1]) * t[1]) / L - 1;
  const double Q = std::fabs(a.cw * Ft * speed) * p.mu * (1.0 - a.fr);
  p.add(s, p.J * Q);
  p.add(p.nodes[1], 0.5 * (1 - xi) * (1 - p.J) * Q);
  p.add(p.nodes[2], 0.5 * (1 + xi) * (1 - p.J) * Q);
}

// A slave node on a rigid die: the die's tangent t at the node, the tangential column gt of
// IFGEO4 and the velocities v it acts on (the node's, the die's reference row).
void nodeOnDie(const Pair& p, double t[2], double gt[5], double v[5]) {
  const std::int32_t s = p.nodes[0], b = p.rec(3);
  double d[2], gn[5];
  p.dieTangent(1, p.rec(5), t);
  p.offset(p.P(1), d);
  IFGEO4(t, d, View<double>(gt, 1, 5), View<double>(gn, 1, 5));
  const double w[5] = {p.vel(s, 1), p.vel(s, 2), p.refVel(b, 1), p.refVel(b, 2), p.refVel(b, 3)};
  for (int i = 0; i < 5; ++i) v[i] = w[i];
}

// A slave segment on a rigid die: the columns G of IFGEO5 (4 of 7 rows) and the velocities v.
void segmentOnDie(const Pair& p, double G[28], double v[7]) {
  const std::int32_t s1 = p.nodes[0], s2 = p.nodes[1], b = p.rec(3);
  double t1[2], t2[2], d1[2], d2[2];
  p.dieTangent(1, p.rec(6), t1);
  p.dieTangent(2, p.rec(7), t2);
  p.offset(p.P(1), d1);
  p.offset(p.P(2), d2);
  IFGEO5(t1, t2, d1, d2, View<double>(G, 1, 28));
  const double w[7] = {p.vel(s1, 1),   p.vel(s1, 2),   p.vel(s2, 1),  p.vel(s2, 2),
                       p.refVel(b, 1), p.refVel(b, 2), p.refVel(b, 3)};
  for (int i = 0; i < 7; ++i) v[i] = w[i];
}

// Type 4: slave node on a rigid die; the slave's share (half, from IFPROP) goes to the slave
// node.
void HGTYP4(const Pair& p) {
  const std::int32_t s = p.nodes[0], b = p.rec(3);
  double t[2], gt[5], v[5];
  nodeOnDie(p, t, gt, v);
  const double vt = dot(gt, v, 5);
  const double dw = p.third() ? p.dieThird(b, p.P(1)[0]) - p.vel(s, 3) : 0.0;
  const double Ft = t[0] * p.force(s, 1) + t[1] * p.force(s, 2);
  p.add(s, p.J * std::fabs(std::hypot(dw, vt) * Ft * p.a.cw) * p.mu);
}

// Type 5: slave segment on a rigid die; the slave's share (half, from IFPROP) goes to the two
// slave nodes.
void HGADD5(const Pair& p) {
  const std::int32_t s1 = p.nodes[0], s2 = p.nodes[1], b = p.rec(3);
  double G[28], v[7];
  segmentOnDie(p, G, v);
  FrictionHeatLaw law = p.law;
  law.tau = p.segmentStress();
  SlidingPiece piece{p.P(1), p.P(2), &G[0], &G[7], v, 7, 0.0, 1.0, 5};
  if (p.third()) {
    piece.third = true;
    piece.wa = p.vel(s1, 3) - p.dieThird(b, p.P(1)[0]);
    piece.wb = p.vel(s2, 3) - p.dieThird(b, p.P(2)[0]);
  }
  double Q1 = 0.0, Q2 = 0.0;
  SLDVEL(piece, law, Q1, Q2);
  const double f = p.J * p.a.cw * (1.0 - p.a.fr);
  p.add(s1, f * Q1);
  p.add(s2, f * Q2);
}

// The design data of a temperature sensitivity pass for design variable k: the nodes' design
// velocities (coordinates), velocity and nodal force sensitivities, the dies' velocity
// sensitivities, and the column that receives the derivative of the heat.
struct HeatDesign {
  const DeformationHeatDesign& d;
  std::int64_t k = OPTIM1.IDV, ndv = OPTIM1.NDV();
  double dx(std::int32_t n, int c) const { return d.SENNOD(2 * k - 2 + c, n); }
  double dv(std::int32_t n, int c) const { return d.SENNOD(2 * (ndv + k) - 2 + c, n); }
  double dF(std::int32_t n, int c) const { return d.SENNOD(OPTIM1.forceColumn(k) - 2 + c, n); }
  // The die's velocity sensitivity (the die-speed kinds).
  double die(std::int32_t b, int c) const {
    return OPTIM1.DIEMOT.velocityOf(std::int32_t(k), b, c);
  }
  void add(const FrictionHeatArgs& a, std::int32_t n, double dq) const {
    if (n >= 1 && n <= a.NUMNP) d.SENNOD(k + 6 * ndv, n) += dq;
  }
  // The derivative of the die's unit tangent at list point i of pair p, from its entity e on:
  // an arc's tangent turns as the slave node moves relative to the die (which moves by its
  // translation with the die-speed kinds); a line's stays.
  void tangent(const Pair& p, int i, std::int32_t e, double dt[2]) const {
    double t[2], dX[2];
    const std::int32_t taken = p.dieTangent(i, e, t), n = p.nodes[std::size_t(i - 1)];
    for (int c = 1; c <= 2; ++c)
      dX[c - 1] = dx(n, c) - OPTIM1.DIEMOT.translationOf(std::int32_t(k), p.rec(3), c);
    dt[0] = dt[1] = 0.0;
    if (taken >= 1) arcTangentDerivative(p.entity(taken), p.P(i), dX, dt);
  }
};

double signOf(double v) { return (v > 0.0) - (v < 0.0); }

constexpr const char* kPressureLaw =
    "The design sensitivity of the friction heat of slave segments under a pressure law";

constexpr const char* kPressureLawOnArcs =
    "The design sensitivity of the friction heat of slave segments under a pressure law on "
    "curved rigid dies";

constexpr const char* kArcKinds =
    "The design sensitivity of the friction heat on curved rigid dies with the friction-value "
    "and die-speed kinds";

bool pressureLaw(const Pair& p) { return p.frictionType == 2 || p.frictionType == 4; }

// The contact weights of the nodes as the traction pass of the contact terms builds them from
// the segment pairs with friction, their design derivatives along the nodes' coordinate
// sensitivities, and the nodes' contact counts (below 2 the traction's normal is the y force).
struct ContactWeights {
  std::vector<double> w, dw;
  std::vector<std::int32_t> count;
};

// What the pass builds: a slave segment (shear factor, constant shear stress or, on lines only, a
// pressure law) or a slave node on a rigid die of lines and arcs that does not turn or on a
// meshed master (the sliding speed then follows the velocity sensitivities of both sides),
// in-plane velocities only, a constant friction value (no table, model, user routine or window),
// itself the design variable (kinds 14, 16) or not; a node's heat needs the nodal force
// sensitivities. Returns what is not built (null: built).
const char* designNotBuilt(const Pair& p) {
  const FrictionHeatArgs& a = p.a;
  const std::int32_t t = p.type(), b = p.rec(3), S = p.rec(2);
  constexpr const char* other =
      "The design sensitivity of friction heat other than of segments and nodes on rigid dies "
      "that do not turn and on meshed masters";
  const bool meshed =
      t == cnp::nodeOnSegment || t == cnp::segmentOnSegment || t == cnp::segmentOnRun;
  if (t != cnp::segmentOnRigid && t != cnp::nodeOnRigid && !meshed) return other;
  const InterfaceRecord R = interfaceRecord(a.IFPAIR, a.pairWords, a.NUMBDY, S, b);
  if (R.code(ifw::frictionCode) != 0 || R.code(ifw::frictionTable) != 0 || a.windows.count > 0)
    return other;
  if (a.NDOF != 2 || p.law.rotates || p.law.omegaA != 0.0) return other;
  // The flow stress as a design variable (kinds 15, 16) adds the element's own derivative, the
  // column after the strain and rate sensitivities.
  const std::int32_t kind = OPTIM1.IOPT(2);
  if ((kind == 15 || kind == 16) && a.design->SENELM.ld() < 3 * std::int64_t(OPTIM1.NDV()))
    return other;
  // The contact pressure of a segment is the nodal traction (the nodal forces over the contact
  // weights of the nodes): its derivative needs the nodal force sensitivities.
  const bool node = t == cnp::nodeOnRigid || t == cnp::nodeOnSegment;
  if (!node && pressureLaw(p) && !OPTIM1.secondPass()) return kPressureLaw;
  if (node && !OPTIM1.secondPass()) return other;
  if (meshed) return nullptr;
  const BoundaryRows B{a.BNDRY};
  for (std::int32_t e = 1; e <= B.entityCount(b); ++e) {
    const double entity = p.entity(e)[0];
    if (entity != 1.0 && entity != 2.0) return other;
    // The traction of a node with two contacts is the force across its held contact tangent,
    // which turns on an arc.
    if (entity == 2.0 && t == cnp::segmentOnRigid && pressureLaw(p)) return kPressureLawOnArcs;
    // Of the friction-value and die-speed kinds on an arc, the friction value of one die (14)
    // and the tabled die speed (32) are built.
    if (entity == 2.0 && (kind == 13 || kind == 15 || kind == 16 || kind == 31)) return kArcKinds;
  }
  return nullptr;
}

// The design derivative of slave node n's normal traction Tn = Fn / w (the normal force over
// the node's contact weight): (dFn - Tn dw) / w, the force along the node's held contact
// tangent. Stops the pass when the traction rebuilt from the weights is not the one the heat
// reads (another pass set it).
double tractionDerivative(const Pair& p, const HeatDesign& D, const ContactWeights& W,
                          std::int32_t n) {
  const FrictionHeatArgs& a = p.a;
  const std::size_t i = static_cast<std::size_t>(n);
  const double w = W.w[i], fx = p.force(n, 1), fy = p.force(n, 2);
  const double dfx = D.dF(n, 1), dfy = D.dF(n, 2);
  double Fn = fy, dFn = dfy;
  if (W.count[i] >= 2) {
    const double tx = a.NODTAN(2 * std::int64_t(n) - 1), ty = a.NODTAN(2 * std::int64_t(n));
    Fn = tx * fy - ty * fx, dFn = tx * dfy - ty * dfx;
  }
  const double T = a.NODTRC(2 * std::int64_t(n));
  if (!(w > 0.0) || std::fabs(Fn / w - T) > 1e-9 * std::max(std::fabs(T), std::fabs(Fn / w)))
    stopNotAvailable(kPressureLaw);
  return (dFn - T * W.dw[i]) / w;
}

// The design derivative of the shear stress of the segment laws: the slave element's flow
// stress (R1 drate + R2 dstrain, with the flow stress a design variable its own derivative too)
// under a shear factor, the nodes' normal tractions under a pressure law, and the friction
// value's change.
double segmentStressDerivative(const Pair& p, const HeatDesign& D, const ContactWeights* W) {
  double dtau = 0.0;
  if (p.frictionType == 1 && p.element >= 1) {
    const std::int32_t e = p.element;
    double dsbar = D.d.EC(1, e) * D.d.SENELM(D.k + D.ndv, e) + D.d.EC(2, e) * D.d.SENELM(D.k, e);
    if (OPTIM1.IOPT(2) == 15 || OPTIM1.IOPT(2) == 16) dsbar += D.d.SENELM(D.k + 2 * D.ndv, e);
    dtau = p.mu * dsbar / kSqrt3f;
  }
  if (pressureLaw(p))
    dtau = -0.5 * p.mu *
           (tractionDerivative(p, D, *W, p.nodes[0]) + tractionDerivative(p, D, *W, p.nodes[1]));
  return dtau + p.dmu * p.stressPerValue();
}

// The design derivative of HGADD5's heat: the weights follow the slave nodes, the shear stress
// the slave element's flow stress (R1 drate + R2 dstrain), the sliding speed the velocity
// sensitivities of the slave nodes and of the die and the turn of an arc's tangents.
void HGADD5DX(const Pair& p, const HeatDesign& D, const ContactWeights* W) {
  const FrictionHeatArgs& a = p.a;
  const std::int32_t s1 = p.nodes[0], s2 = p.nodes[1];
  double G[28], v[7], dG[28], dt1[2], dt2[2], d1[2], d2[2];
  segmentOnDie(p, G, v);
  D.tangent(p, 1, p.rec(6), dt1);
  D.tangent(p, 2, p.rec(7), dt2);
  p.offset(p.P(1), d1);
  p.offset(p.P(2), d2);
  IFGEO5(dt1, dt2, d1, d2, View<double>(dG, 1, 28));
  const double dv[7] = {D.dv(s1, 1),        D.dv(s1, 2),        D.dv(s2, 1), D.dv(s2, 2),
                        D.die(p.rec(3), 1), D.die(p.rec(3), 2), 0.0};
  const double tau = p.segmentStress(), dtau = segmentStressDerivative(p, D, W);
  const double *Pa = p.P(1), *Pb = p.P(2);
  const double dPa[2] = {D.dx(s1, 1), D.dx(s1, 2)}, dPb[2] = {D.dx(s2, 1), D.dx(s2, 2)};
  const double ex = Pb[0] - Pa[0], ey = Pb[1] - Pa[1], L = std::hypot(ex, ey);
  const double dL = L > 0.0 ? (ex * (dPb[0] - dPa[0]) + ey * (dPb[1] - dPa[1])) / L : 0.0;
  // The regularising velocity follows the reference sliding speed of the increment.
  const InterfaceRecord R = interfaceRecord(a.IFPAIR, a.pairWords, a.NUMBDY, p.rec(2), p.rec(3));
  const double da0 =
      regularisingVelocityDerivative(R, keptSlidingSpeedDerivative(p.rec(2), p.rec(3), a.NUMBDY));
  const double va = dot(&G[0], v, 7), vb = dot(&G[7], v, 7);
  const double dsa = signOf(va) * (dot(&G[0], dv, 7) + dot(&dG[0], v, 7));
  const double dsb = signOf(vb) * (dot(&G[7], dv, 7) + dot(&dG[7], v, 7));
  const double f[3] = {1.0, 4.0, 1.0};
  double dQ1 = 0.0, dQ2 = 0.0;
  for (int g = 0; g < 3; ++g) {
    const double s = 0.5 * g, c = 2.0 / kPi * f[g] / 6.0;
    double w = c * L, dw = c * dL;
    if (p.law.radial) {
      const double r = Pa[0] * (1 - s) + Pb[0] * s, dr = dPa[0] * (1 - s) + dPb[0] * s;
      w = c * L * r, dw = c * (dL * r + L * dr);
    }
    const double u = std::fabs(va) * (1 - s) + std::fabs(vb) * s, du = dsa * (1 - s) + dsb * s;
    const double q = u / p.law.a0, work = std::atan(q) * u;
    const double a0 = p.law.a0;
    const double dwork = (std::atan(q) + q / (1.0 + q * q)) * du - u * u / (a0 * a0 + u * u) * da0;
    const double dh =
        signOf(w * tau * work) * (dw * tau * work + w * dtau * work + w * tau * dwork);
    dQ2 += s * dh;  // the share phi = s of the piece's end weights (0, 1)
    dQ1 += (1 - s) * dh;
  }
  const double k = p.J * a.cw * (1.0 - a.fr);
  D.add(a, s1, k * dQ1);
  D.add(a, s2, k * dQ2);
}

// The design derivative of HGTYP4's heat: the sliding speed follows the slave's and the die's
// velocity sensitivities, the tangential force its nodal force sensitivities; both the turn of
// an arc's tangent.
void HGTYP4DX(const Pair& p, const HeatDesign& D) {
  const std::int32_t s = p.nodes[0];
  double t[2], gt[5], v[5], dt[2], d[2], dgt[5], dgn[5];
  nodeOnDie(p, t, gt, v);
  D.tangent(p, 1, p.rec(5), dt);
  p.offset(p.P(1), d);
  IFGEO4(dt, d, View<double>(dgt, 1, 5), View<double>(dgn, 1, 5));
  const double dv[5] = {D.dv(s, 1), D.dv(s, 2), D.die(p.rec(3), 1), D.die(p.rec(3), 2), 0.0};
  const double vt = dot(gt, v, 5), dvt = dot(gt, dv, 5) + dot(dgt, v, 5);
  const double Ft = t[0] * p.force(s, 1) + t[1] * p.force(s, 2);
  const double dFt =
      t[0] * D.dF(s, 1) + t[1] * D.dF(s, 2) + dt[0] * p.force(s, 1) + dt[1] * p.force(s, 2);
  D.add(p.a, s, p.J * p.mu * p.a.cw * signOf(vt * Ft * p.a.cw) * (dvt * Ft + vt * dFt));
  D.add(p.a, s, p.J * std::fabs(vt * Ft * p.a.cw) * p.dmu);
}

// Fraction of the projection of point X on the segment A -> B from A (`fallback` when the
// segment is shorter than 1e-16).
double projection(const double* X, const double* A, const double* B, double fallback) {
  const double dx = B[0] - A[0], dy = B[1] - A[1], L2 = dx * dx + dy * dy;
  if (std::sqrt(L2) < 1.0e-16) return fallback;
  return ((X[0] - A[0]) * dx + (X[1] - A[1]) * dy) / L2;
}

// Types 2 and 3: slave segment s1 -> s2 against the master run m1 .. mr.
void HGADD2(const Pair& p) {
  const FrictionHeatArgs& a = p.a;
  const int n = static_cast<int>(p.nodes.size()), r = n - 2, N = 2 * n;
  if (r < 2) return;
  const double Ls = std::hypot(p.P(2)[0] - p.P(1)[0], p.P(2)[1] - p.P(1)[1]);
  if (Ls <= static_cast<double>(1.0e-15f)) return;
  std::vector<double> G(static_cast<std::size_t>(N * 2 * r), 0.0),
      xi(static_cast<std::size_t>(r), 0.0);
  std::vector<double> v(static_cast<std::size_t>(N), 0.0);
  const View<double> g(G.data(), 1, std::int64_t(G.size()));
  if (p.type() == cnp::segmentOnSegment) {
    if (r != 2 || !IFGEO2(p.xy.data(), g, N)) return;
    xi[0] = -1.0, xi[1] = 1.0;
  } else if (!IFGEO3(p.xy.data(), n, g, N, xi.data())) {
    return;
  }
  for (int i = 0; i < n; ++i)
    v[std::size_t(2 * i)] = p.vel(p.nodes[std::size_t(i)], 1),
                      v[std::size_t(2 * i + 1)] = p.vel(p.nodes[std::size_t(i)], 2);
  // The relative third component at each breakpoint (scalar columns).
  std::vector<double> wc(static_cast<std::size_t>(r), 0.0);
  if (p.third()) {
    std::vector<double> Gs(static_cast<std::size_t>(n * r), 0.0), w(static_cast<std::size_t>(n));
    std::vector<double> xs(static_cast<std::size_t>(r), 0.0);
    const View<double> gs(Gs.data(), 1, std::int64_t(Gs.size()));
    if (p.type() == cnp::segmentOnSegment)
      IFGEO2(p.xy.data(), gs, n, 1);
    else
      IFGEO3(p.xy.data(), n, gs, n, xs.data(), 1);
    for (int i = 0; i < n; ++i) w[std::size_t(i)] = p.vel(p.nodes[std::size_t(i)], 3);
    for (int j = 0; j < r; ++j) wc[std::size_t(j)] = dot(&Gs[std::size_t(n * j)], w.data(), n);
  }
  FrictionHeatLaw law = p.law;
  law.tau = p.segmentStress();
  auto col = [&](int j) { return &G[std::size_t(N * (j - 1))]; };
  std::vector<double> beta(static_cast<std::size_t>(r), 0.0);
  for (int j = 0; j < r; ++j) beta[std::size_t(j)] = 0.5 * (1.0 + xi[std::size_t(j)]);
  const double master = (1.0 - p.J) * a.cw * (1.0 - a.fr), slave = p.J * a.cw * (1.0 - a.fr);
  auto piece = [&](const double* A, const double* B, double V, double W, int j, std::int32_t n1,
                   std::int32_t n2, double f) {
    const double Pa[2] = {A[0] + V * (B[0] - A[0]), A[1] + V * (B[1] - A[1])};
    const double Pb[2] = {A[0] + W * (B[0] - A[0]), A[1] + W * (B[1] - A[1])};
    SlidingPiece s{Pa, Pb, col(j), col(j + 1), v.data(), N, V, W, p.type()};
    s.third = p.third();
    s.wa = wc[std::size_t(j - 1)], s.wb = wc[std::size_t(j)];
    double Q1 = 0.0, Q2 = 0.0;
    SLDVEL(s, law, Q1, Q2);
    p.add(n1, f * Q1);
    p.add(n2, f * Q2);
  };
  const double *m1 = p.P(3), *m2 = p.P(4), *s1 = p.P(1), *s2 = p.P(2);
  // The master shares of the first and the last master segment.
  const double lambda = std::max(projection(s1, m1, m2, 1.0), 0.0);
  if (r == 2) {
    const double mu = std::min(projection(s2, m1, m2, 0.0), 1.0);
    piece(m1, m2, lambda, mu, 1, p.nodes[2], p.nodes[3], master);
  } else {
    piece(m1, m2, lambda, 1.0, 1, p.nodes[2], p.nodes[3], master);
    const double *ma = p.P(n - 1), *mb = p.P(n);
    const double mu = std::min(projection(s2, ma, mb, 0.0), 1.0);
    piece(ma, mb, 0.0, mu, r - 1, p.nodes[std::size_t(n - 2)], p.nodes[std::size_t(n - 1)], master);
  }
  // The slave shares piece by piece, and the master shares of the inner pieces.
  for (int j = 1; j <= r - 1; ++j) {
    const double b1 = beta[std::size_t(j - 1)], b2 = beta[std::size_t(j)];
    piece(s1, s2, b1, b2, j, p.nodes[0], p.nodes[1], slave);
    if (j > 1 && j < r - 1) {
      const double A[2] = {s1[0] + b1 * (s2[0] - s1[0]), s1[1] + b1 * (s2[1] - s1[1])};
      const double B[2] = {s1[0] + b2 * (s2[0] - s1[0]), s1[1] + b2 * (s2[1] - s1[1])};
      piece(A, B, 0.0, 1.0, j, p.nodes[std::size_t(j + 1)], p.nodes[std::size_t(j + 2)], master);
    }
  }
}

// The design change of one piece of SLDVEL: of its ends, of the relative tangential velocities
// at them and of its end weights.
struct PieceChange {
  double dPa[2] = {0.0, 0.0}, dPb[2] = {0.0, 0.0};
  double dva = 0.0, dvb = 0.0, dV = 0.0, dW = 0.0;
};

// The design derivative of SLDVEL's two results (in-plane sliding, no rotation): the length
// and radius of the piece, the sliding speeds at its ends, the shear stress (dtau), the
// regularising velocity (da0) and the end weights move.
void SLDVELDX(const SlidingPiece& piece, const FrictionHeatLaw& law, double dtau, double da0,
              const PieceChange& d, double& dQ1, double& dQ2) {
  dQ1 = dQ2 = 0.0;
  const double *Pa = piece.Pa, *Pb = piece.Pb;
  const double va = dot(piece.colA, piece.vel, piece.N), vb = dot(piece.colB, piece.vel, piece.N);
  const double dsa = signOf(va) * d.dva, dsb = signOf(vb) * d.dvb;
  const double ex = Pb[0] - Pa[0], ey = Pb[1] - Pa[1], L = std::hypot(ex, ey);
  const double dL = L > 0.0 ? (ex * (d.dPb[0] - d.dPa[0]) + ey * (d.dPb[1] - d.dPa[1])) / L : 0.0;
  const double f[3] = {1.0, 4.0, 1.0}, a0 = law.a0, tau = law.tau;
  for (int g = 0; g < 3; ++g) {
    const double s = 0.5 * g, c = 2.0 / kPi * f[g] / 6.0;
    double w = c * L, dw = c * dL;
    if (law.radial) {
      const double r = Pa[0] * (1 - s) + Pb[0] * s, dr = d.dPa[0] * (1 - s) + d.dPb[0] * s;
      w = c * L * r, dw = c * (dL * r + L * dr);
    }
    const double u = std::fabs(va) * (1 - s) + std::fabs(vb) * s, du = dsa * (1 - s) + dsb * s;
    const double q = u / a0, work = std::atan(q) * u;
    const double dwork = (std::atan(q) + q / (1.0 + q * q)) * du - u * u / (a0 * a0 + u * u) * da0;
    const double h = std::fabs(w * tau * work);
    const double dh =
        signOf(w * tau * work) * (dw * tau * work + w * dtau * work + w * tau * dwork);
    const double phi = piece.V * (1 - s) + piece.W * s, dphi = d.dV * (1 - s) + d.dW * s;
    dQ2 += phi * dh + dphi * h;
    dQ1 += (1 - phi) * dh - dphi * h;
  }
}

// The derivative of the projection fraction of X on A -> B (projection above) along the
// changes dX, dA, dB; 0 for a segment shorter than 1e-16 (the fallback holds).
double projectionDX(const double* X, const double* A, const double* B, const double* dX,
                    const double* dA, const double* dB) {
  const double ex = B[0] - A[0], ey = B[1] - A[1], L2 = ex * ex + ey * ey;
  if (std::sqrt(L2) < 1.0e-16) return 0.0;
  const double dex = dB[0] - dA[0], dey = dB[1] - dA[1];
  const double num = (X[0] - A[0]) * ex + (X[1] - A[1]) * ey;
  const double dnum =
      (dX[0] - dA[0]) * ex + (dX[1] - dA[1]) * ey + (X[0] - A[0]) * dex + (X[1] - A[1]) * dey;
  return dnum / L2 - num * 2.0 * (ex * dex + ey * dey) / (L2 * L2);
}

// The design derivative of HGADD1's heat (a slave node on a meshed master segment a -> b): the
// sliding speed follows the velocity sensitivities of the three nodes and the turn of the
// master segment (the column of IFGEO1 moves with the nodes), the tangential force the slave's
// nodal force sensitivities and the turn, the master shares the slave's local coordinate.
void HGADD1DX(const Pair& p, const HeatDesign& D) {
  const FrictionHeatArgs& a = p.a;
  double G[12];
  if (!IFGEO1(p.xy.data(), View<double>(G, 1, 12), 6)) return;
  double v[6], dv[6], dX[3][2];
  for (int i = 0; i < 3; ++i) {
    const std::int32_t n = p.nodes[std::size_t(i)];
    v[2 * i] = p.vel(n, 1), v[2 * i + 1] = p.vel(n, 2);
    dv[2 * i] = D.dv(n, 1), dv[2 * i + 1] = D.dv(n, 2);
    dX[i][0] = D.dx(n, 1), dX[i][1] = D.dx(n, 2);
  }
  const double *X0 = p.P(1), *Xa = p.P(2), *Xb = p.P(3);
  const double ex = Xb[0] - Xa[0], ey = Xb[1] - Xa[1], L = std::hypot(ex, ey);
  const double dex = dX[2][0] - dX[1][0], dey = dX[2][1] - dX[1][1];
  const double t[2] = {ex / L, ey / L}, dL = t[0] * dex + t[1] * dey;
  const double dt[2] = {(dex - t[0] * dL) / L, (dey - t[1] * dL) / L};
  const double rx = X0[0] - Xa[0], ry = X0[1] - Xa[1], sp = rx * t[0] + ry * t[1];
  const double dsp =
      (dX[0][0] - dX[1][0]) * t[0] + (dX[0][1] - dX[1][1]) * t[1] + rx * dt[0] + ry * dt[1];
  const double xi = 2.0 * sp / L - 1.0, dxi = 2.0 * dsp / L - 2.0 * sp * dL / (L * L);
  const double N[3] = {1.0, -0.5 * (1.0 - xi), -0.5 * (1.0 + xi)};
  const double dN[3] = {0.0, 0.5 * dxi, -0.5 * dxi};
  double dvt = dot(G, dv, 6);
  for (int k = 0; k < 3; ++k)
    for (int j = 0; j < 2; ++j) dvt += (dN[k] * t[j] + N[k] * dt[j]) * v[2 * k + j];
  const double vt = dot(G, v, 6);
  const std::int32_t s = p.nodes[0];
  double Ft = 1.0, dFt = 0.0;
  if (p.frictionType != 3) {
    Ft = t[0] * p.force(s, 1) + t[1] * p.force(s, 2);
    dFt = dt[0] * p.force(s, 1) + dt[1] * p.force(s, 2) + t[0] * D.dF(s, 1) + t[1] * D.dF(s, 2);
  }
  // Q = |c_w F_t v| mu (1 - f_r), v = |v_t|.
  const double heat = a.cw * Ft * vt, f = 1.0 - a.fr;
  const double Q = std::fabs(heat) * p.mu * f;
  const double dQ =
      f * (signOf(heat) * a.cw * (dFt * vt + Ft * dvt) * p.mu + std::fabs(heat) * p.dmu);
  D.add(a, s, p.J * dQ);
  D.add(a, p.nodes[1], (1 - p.J) * (0.5 * (1 - xi) * dQ - 0.5 * dxi * Q));
  D.add(a, p.nodes[2], (1 - p.J) * (0.5 * (1 + xi) * dQ + 0.5 * dxi * Q));
}

// The design derivative of HGADD2's heat (a slave segment on a meshed master segment or run):
// the columns of IFGEO2 / IFGEO3 and the breakpoints move with the nodes, the pieces' ends and
// end weights with the projections, the sliding speeds follow the velocity sensitivities of
// both sides, the shear stress as on a rigid die.
void HGADD2DX(const Pair& p, const HeatDesign& D, const ContactWeights* W) {
  const FrictionHeatArgs& a = p.a;
  const int n = static_cast<int>(p.nodes.size()), r = n - 2, N = 2 * n;
  if (r < 2) return;
  const double Ls = std::hypot(p.P(2)[0] - p.P(1)[0], p.P(2)[1] - p.P(1)[1]);
  if (Ls <= static_cast<double>(1.0e-15f)) return;
  std::vector<double> G(static_cast<std::size_t>(N * 2 * r), 0.0), dG(G.size(), 0.0);
  std::vector<double> xi(static_cast<std::size_t>(r), 0.0), dxi(xi.size(), 0.0);
  const View<double> g(G.data(), 1, std::int64_t(G.size()));
  if (p.type() == cnp::segmentOnSegment) {
    if (r != 2 || !IFGEO2(p.xy.data(), g, N)) return;
  } else if (!IFGEO3(p.xy.data(), n, g, N, xi.data())) {
    return;
  }
  std::vector<double> v(static_cast<std::size_t>(N)), dv(v.size());
  std::vector<double> X(static_cast<std::size_t>(N)), dX(v.size());
  for (int i = 0; i < n; ++i)
    for (int c = 1; c <= 2; ++c) {
      const std::size_t at = std::size_t(2 * i + c - 1);
      const std::int32_t node = p.nodes[std::size_t(i)];
      v[at] = p.vel(node, c), dv[at] = D.dv(node, c), dX[at] = D.dx(node, c);
      X[at] = p.xy[at];
    }
  using Points = const double(*)[2];
  if (!runColumnDerivatives(reinterpret_cast<Points>(X.data()), reinterpret_cast<Points>(dX.data()),
                            n, G.data(), dG.data(), xi.data(), dxi.data()))
    return;
  // The relative tangential velocities at the breakpoints and their derivatives.
  std::vector<double> dvt(static_cast<std::size_t>(r));
  for (int j = 0; j < r; ++j) {
    const std::size_t at = std::size_t(N * j);
    dvt[std::size_t(j)] = dot(&G[at], dv.data(), N) + dot(&dG[at], v.data(), N);
  }
  FrictionHeatLaw law = p.law;
  law.tau = p.segmentStress();
  const double dtau = segmentStressDerivative(p, D, W);
  const InterfaceRecord R = interfaceRecord(a.IFPAIR, a.pairWords, a.NUMBDY, p.rec(2), p.rec(3));
  const double da0 =
      regularisingVelocityDerivative(R, keptSlidingSpeedDerivative(p.rec(2), p.rec(3), a.NUMBDY));
  const double master = (1.0 - p.J) * a.cw * (1.0 - a.fr), slave = p.J * a.cw * (1.0 - a.fr);
  auto pt = [&](int i) { return &X[std::size_t(2 * i - 2)]; };
  auto dpt = [&](int i) { return &dX[std::size_t(2 * i - 2)]; };
  // A piece of A -> B (changes dA, dB) between the fractions V, W (changes dV, dW).
  auto piece = [&](const double* A, const double* B, const double* dA, const double* dB, double V,
                   double Wf, double dV, double dW, int j, std::int32_t n1, std::int32_t n2,
                   double f) {
    SlidingPiece s{
        nullptr, nullptr, &G[std::size_t(N * (j - 1))], &G[std::size_t(N * j)], v.data(), N, V,
        Wf,      p.type()};
    double Pa[2], Pb[2];
    PieceChange c;
    for (int k = 0; k < 2; ++k) {
      Pa[k] = A[k] + V * (B[k] - A[k]), Pb[k] = A[k] + Wf * (B[k] - A[k]);
      c.dPa[k] = dA[k] + dV * (B[k] - A[k]) + V * (dB[k] - dA[k]);
      c.dPb[k] = dA[k] + dW * (B[k] - A[k]) + Wf * (dB[k] - dA[k]);
    }
    s.Pa = Pa, s.Pb = Pb;
    c.dva = dvt[std::size_t(j - 1)], c.dvb = dvt[std::size_t(j)], c.dV = dV, c.dW = dW;
    double dQ1 = 0.0, dQ2 = 0.0;
    SLDVELDX(s, law, dtau, da0, c, dQ1, dQ2);
    D.add(a, n1, f * dQ1);
    D.add(a, n2, f * dQ2);
  };
  // The master shares of the first and the last master segment (the clamped fractions hold).
  const double lp = projection(pt(1), pt(3), pt(4), 1.0);
  const double lambda = std::max(lp, 0.0);
  const double dlambda = lp > 0.0 ? projectionDX(pt(1), pt(3), pt(4), dpt(1), dpt(3), dpt(4)) : 0.0;
  if (r == 2) {
    const double mp = projection(pt(2), pt(3), pt(4), 0.0);
    const double dmu = mp < 1.0 ? projectionDX(pt(2), pt(3), pt(4), dpt(2), dpt(3), dpt(4)) : 0.0;
    piece(pt(3), pt(4), dpt(3), dpt(4), lambda, std::min(mp, 1.0), dlambda, dmu, 1, p.nodes[2],
          p.nodes[3], master);
  } else {
    piece(pt(3), pt(4), dpt(3), dpt(4), lambda, 1.0, dlambda, 0.0, 1, p.nodes[2], p.nodes[3],
          master);
    const double mp = projection(pt(2), pt(n - 1), pt(n), 0.0);
    const double dmu =
        mp < 1.0 ? projectionDX(pt(2), pt(n - 1), pt(n), dpt(2), dpt(n - 1), dpt(n)) : 0.0;
    piece(pt(n - 1), pt(n), dpt(n - 1), dpt(n), 0.0, std::min(mp, 1.0), 0.0, dmu, r - 1,
          p.nodes[std::size_t(n - 2)], p.nodes[std::size_t(n - 1)], master);
  }
  // The slave shares piece by piece, and the master shares of the inner pieces.
  for (int j = 1; j <= r - 1; ++j) {
    const double b1 = 0.5 * (1.0 + xi[std::size_t(j - 1)]), b2 = 0.5 * (1.0 + xi[std::size_t(j)]);
    const double db1 = 0.5 * dxi[std::size_t(j - 1)], db2 = 0.5 * dxi[std::size_t(j)];
    piece(pt(1), pt(2), dpt(1), dpt(2), b1, b2, db1, db2, j, p.nodes[0], p.nodes[1], slave);
    if (j > 1 && j < r - 1) {
      double A[2], B[2], dA[2], dB[2];
      for (int k = 0; k < 2; ++k) {
        const double e = pt(2)[k] - pt(1)[k], de = dpt(2)[k] - dpt(1)[k];
        A[k] = pt(1)[k] + b1 * e, B[k] = pt(1)[k] + b2 * e;
        dA[k] = dpt(1)[k] + db1 * e + b1 * de, dB[k] = dpt(1)[k] + db2 * e + b2 * de;
      }
      piece(A, B, dA, dB, 0.0, 1.0, 0.0, 0.0, j, p.nodes[std::size_t(j + 1)],
            p.nodes[std::size_t(j + 2)], master);
    }
  }
}

// The friction coefficients of record r: kind 1 of the interface coefficients.
FrictionCoefficients coefficients(const FrictionHeatArgs& a, const PairTable& P, std::int32_t r,
                                  const Pair& p, std::int32_t element) {
  const std::int32_t S = P(r, cnp::slave), Mb = P(r, cnp::master);
  const InterfaceRecord R = interfaceRecord(a.IFPAIR, a.pairWords, a.NUMBDY, S, Mb);
  const bool two = p.type() == cnp::segmentOnSegment || p.type() == cnp::segmentOnRun ||
                   p.type() == cnp::segmentOnRigid;
  ContactPoint C;
  C.b1 = S;
  C.count = two ? 2 : 1;
  ContactPointState st;
  for (int k = 0; k < C.count; ++k) {
    C.nodes[k] = p.nodes[std::size_t(k)];
    C.xy[k][0] = p.P(k + 1)[0], C.xy[k][1] = p.P(k + 1)[1];
    st.pressure += a.NODTRC(2 * std::int64_t(C.nodes[k])) / C.count;
  }
  st.pressure = std::fabs(st.pressure);
  st.time = a.time;
  st.strainRate = element >= 1 && element <= a.EPSRAT.extent() ? a.EPSRAT(element) : 0.0;
  if (a.contact != nullptr && needsPairData(R, a.windows)) {
    const PairData pd = IFPDAT(*a.contact, P, r, a.pairData);
    st.temperature = 0.5 * (pd.tmp1 + pd.tmp2);
    st.expansion = pd.sexp;
    st.sliding = pd.slide;
  }
  UserPointData user = a.user;
  user.pairEntry = &P(r, 1);
  user.element = element;
  C.user = &user;
  FrictionCoefficients fc;
  frictionCoefficients(R, a.TABDAT, a.TABDIR, st, a.windows, C, fc);
  return fc;
}

// The pair of record r (its node list from PAIRND, points and slave element) and its friction
// coefficients into fc.
Pair pairOf(const FrictionHeatArgs& a, const PairTable& P, std::int32_t r,
            FrictionCoefficients& fc) {
  const BoundaryRows B{a.BNDRY};
  const std::int32_t t = P(r, cnp::type), S = P(r, cnp::slave);
  Pair p{a, View<std::int32_t>(&P(r, 1), 1, cnp::kWords), {}, {}, {}};
  PAIRND(p.rec, a.BNDRY, a.BNDNOD, a.NUMNP);
  for (int i = 1; i <= IFVL.NPNLST; ++i) p.nodes.push_back(IFVL.PNLIST(i));
  p.xy.assign(2 * p.nodes.size(), 0.0);
  for (std::size_t i = 0; i < p.nodes.size(); ++i)
    if (p.nodes[i] <= a.NUMNP)
      p.xy[2 * i] = a.RZ(2 * std::int64_t(p.nodes[i]) - 1),
               p.xy[2 * i + 1] = a.RZ(2 * std::int64_t(p.nodes[i]));
  // The contact element: its effective stress and strain rate.
  const bool segment = t != cnp::nodeOnSegment && t != cnp::nodeOnRigid;
  const std::int32_t pos = segment ? P(r, 5) : P(r, 4);
  const std::int32_t e = a.mat.BNDELM.empty() ? 0 : a.mat.BNDELM(B.firstNode(S) + pos - 1);
  p.sbar = e >= 1 && e <= a.EFSTRS.extent() ? a.EFSTRS(e) : 0.0;
  p.element = e;
  fc = coefficients(a, P, r, p, e);
  return p;
}

// The SEGGAU weights of the segment i -> j and their derivatives into W.
void addWeights(const FrictionHeatArgs& a, const HeatDesign& D, std::int32_t i, std::int32_t j,
                ContactWeights& W) {
  const double seg[4] = {a.RZ(2 * std::int64_t(i) - 1), a.RZ(2 * std::int64_t(i)),
                         a.RZ(2 * std::int64_t(j) - 1), a.RZ(2 * std::int64_t(j))};
  const double dseg[4] = {D.dx(i, 1), D.dx(i, 2), D.dx(j, 1), D.dx(j, 2)};
  double w1 = 0.0, w2 = 0.0, dw1 = 0.0, dw2 = 0.0;
  SEGGAU(seg, -1.0, 1.0, w1, w2, a.IGEOTP);
  SEGGAUDX(seg, dseg, dw1, dw2, a.IGEOTP);
  W.w[std::size_t(i)] += w1, W.dw[std::size_t(i)] += dw1;
  W.w[std::size_t(j)] += w2, W.dw[std::size_t(j)] += dw2;
}

// The contact weights of the segment pairs with friction in record order, as the traction
// pass takes them, with their derivatives along the nodes' coordinate sensitivities.
ContactWeights contactWeights(const FrictionHeatArgs& a, const HeatDesign& D) {
  const PairTable P{a.CNPAIR};
  const BoundaryRows B{a.BNDRY};
  const std::size_t N = static_cast<std::size_t>(a.NUMNP) + 1;
  ContactWeights W{std::vector<double>(N, 0.0), std::vector<double>(N, 0.0),
                   std::vector<std::int32_t>(N, 0)};
  const View<std::int32_t> count(W.count.data() + 1, 1, a.NUMNP);
  for (std::int32_t r = 1; r <= a.NIFREC; ++r) {
    const std::int32_t t = P(r, cnp::type);
    if (t != cnp::segmentOnSegment && t != cnp::segmentOnRun && t != cnp::segmentOnRigid) continue;
    FrictionCoefficients fc;
    const Pair p = pairOf(a, P, r, fc);
    // A rigid master adds its reference node to the list.
    const bool rigid = t == cnp::segmentOnRigid;
    const int m = rigid ? 2 : static_cast<int>(p.nodes.size());
    if (fc.flag == 0 || m < 2 || static_cast<int>(p.nodes.size()) < m ||
        std::any_of(p.nodes.begin(), p.nodes.begin() + m,
                    [&](std::int32_t n) { return n < 1 || n > a.NUMNP; }))
      continue;
    const std::int32_t first = a.BNDNOD(B.firstNode(P(r, cnp::slave)));
    weightSegments(p.nodes[0], p.nodes[1], p.nodes.data(), m, rigid, first, count,
                   [&](std::int32_t i, std::int32_t j) { addWeights(a, D, i, j, W); });
  }
  return W;
}

}  // namespace

void SLDVEL(const SlidingPiece& piece, const FrictionHeatLaw& law, double& Q1, double& Q2) {
  Q1 = Q2 = 0.0;
  const double *Pa = piece.Pa, *Pb = piece.Pb;
  double va = dot(piece.colA, piece.vel, piece.N), vb = dot(piece.colB, piece.vel, piece.N);
  if (law.rotates && piece.typeWord != 5) {
    va -= law.omega * std::hypot(Pa[0] - law.centre[0], Pa[1] - law.centre[1]);
    vb -= law.omega * std::hypot(Pb[0] - law.centre[0], Pb[1] - law.centre[1]);
  }
  const double sa = std::hypot(piece.third ? piece.wa : law.omegaA * Pa[0], va);
  const double sb = std::hypot(piece.third ? piece.wb : law.omegaA * Pb[0], vb);
  const double L = std::hypot(Pb[0] - Pa[0], Pb[1] - Pa[1]);
  const double f[3] = {1.0, 4.0, 1.0};
  for (int g = 0; g < 3; ++g) {
    const double s = 0.5 * g;
    double w = L / 6.0 * (2.0 / kPi) * f[g];
    if (law.radial) w *= Pa[0] * (1 - s) + Pb[0] * s;
    const double u = sa * (1 - s) + sb * s;
    const double h = std::fabs(w * law.tau * std::atan(u / law.a0) * u);
    const double phi = piece.V * (1 - s) + piece.W * s;
    Q2 += phi * h;
    Q1 += (1 - phi) * h;
  }
}

void IFCHGN(const FrictionHeatArgs& a) {
  if (a.NIFREC <= 0) return;
  const PairTable P{a.CNPAIR};
  std::optional<ContactWeights> weights;
  for (std::int32_t r = 1; r <= a.NIFREC; ++r) {
    const std::int32_t t = P(r, cnp::type);
    if (t < 1 || t > cnp::segmentOnRigid) continue;
    const std::int32_t Mb = P(r, cnp::master);
    FrictionCoefficients fc;
    Pair p = pairOf(a, P, r, fc);
    const bool frictionKind = OPTIM1.IOPT(2) == 14 || OPTIM1.IOPT(2) == 16;
    const bool design = a.design != nullptr && OPTIM1.formingDerivatives();
    if (a.design != nullptr && !design) continue;
    if (fc.flag == 0 || (fc.value == 0.0 && !(design && frictionKind))) continue;
    p.mu = fc.value;
    p.frictionType = fc.type;
    p.law.omegaA = fc.rotation;
    // The master's rotation.
    p.law.omega = GETP.IROL25() != 0 ? 0.0 : a.BNDRY(dw::omega, Mb);
    p.law.rotates = p.law.omega != 0.0;
    p.law.centre[0] = a.BNDRY(dw::refX, Mb);
    p.law.centre[1] = a.BNDRY(dw::refY, Mb);
    p.law.radial = a.IGEOTP == 1 || a.IGEOTP == 3;
    const InterfaceRecord R = interfaceRecord(a.IFPAIR, a.pairWords, a.NUMBDY, p.rec(2), Mb);
    p.law.a0 = regularisingVelocity(R);
    p.J = a.partition >= 0.0 ? a.partition : IFPROP(a.RZ, a.TN, p.rec, a.BNDRY, a.mat);
    if (design) {
      if (const char* missing = designNotBuilt(p)) stopNotAvailable(missing);
      const HeatDesign D{*a.design};
      // The friction value as the design variable.
      if (frictionKind) p.dmu = frictionValueDerivative(R, p.rec(2), Mb, fc.type, a.windows);
      const bool segment = t != cnp::nodeOnRigid && t != cnp::nodeOnSegment;
      if (segment && pressureLaw(p) && !weights) weights = contactWeights(a, D);
      const ContactWeights* w = weights ? &*weights : nullptr;
      switch (t) {
        case cnp::nodeOnSegment: HGADD1DX(p, D); break;
        case cnp::segmentOnSegment:
        case cnp::segmentOnRun: HGADD2DX(p, D, w); break;
        case cnp::nodeOnRigid: HGTYP4DX(p, D); break;
        default: HGADD5DX(p, D, w); break;
      }
      continue;
    }
    switch (t) {
      case cnp::nodeOnSegment: HGADD1(p); break;
      case cnp::segmentOnSegment:
      case cnp::segmentOnRun: HGADD2(p); break;
      case cnp::nodeOnRigid: HGTYP4(p); break;
      case cnp::segmentOnRigid: HGADD5(p); break;
      default: break;
    }
  }
}

}  // namespace kal
