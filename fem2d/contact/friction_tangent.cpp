#include "fem2d/contact/friction_tangent.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "fem2d/common/blocks.h"
#include "fem2d/common/contact_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/optimisation_blocks.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/contact/contact_sensitivity.h"
#include "fem2d/contact/contact_update.h"
#include "fem2d/dies/die_record.h"
#include "lib2d/format.h"

namespace kal {

namespace {

constexpr double kSqrt3 = 1.7320508075688772;

double dot(View<double> a, View<double> b, int n) {
  double s = 0.0;
  for (int i = 1; i <= n; ++i) s += a(i) * b(i);
  return s;
}

// How the shear stress of a pair moves with the velocities: by sbarFactor times the flow
// stress of the slave element, by the element row `local` (penalty pressure) and by the rows
// `global` of the nodal forces (the pressure of the nodal forces); `design` is its design
// derivative through the nodal forces at fixed velocities.
struct ShearDependence {
  double sbarFactor = 0.0;
  bool hasLocal = false;
  std::array<double, PairElement::kMax> local{};
  EquationVector global;
  double design = 0.0;
};

// The law with a shear stress of exactly 1 in the kernels (no cap, pressure 1), its residual
// and its tangent without the rate-derivative term.
FrictionLaw unitLaw(const FrictionLaw& L, std::int32_t type) {
  FrictionLaw U = L;
  U.type = type, U.mu = 1.0, U.pressureSwitch = 0, U.residualMode = 1, U.stiffnessSwitch = 0;
  U.rateFlag = 0.0;
  return U;
}

// A friction pair per unit shear stress: its residual f and tangent K (n entries), and its
// shear stress tau with the dependence of tau on the velocities.
struct Scratch {
  int n = 0;
  double tau = 0.0;
  std::array<double, PairElement::kMax> f{};
  std::array<double, PairElement::kMax * PairElement::kMax> K{};
  ShearDependence S;
  ElementSystem system(int entries) {
    n = entries;
    f.fill(0.0), K.fill(0.0);
    return {View<double>(K.data(), 1, n * n), View<double>(f.data(), 1, n), n};
  }
};

// The slave nodes whose nodal forces give the contact pressure of a pair (CNTPRS): `count`
// nodes over the weight A.
struct PressureNodes {
  int count = 0;
  std::int32_t node[2] = {0, 0};
  double A = 0.0;
};

// tau = mu p, p = sum_j c_j |f_j across t_j| / A (CNTPRS) from the element forces f_j of the
// slave nodes: with the rows of those forces that the pass took, tau moves along
// mu / A sum_j c_j nhat_j . df_j (nhat_j the unit normal part of f_j). Without them, or with
// a force component that matters but has no equation, the pair is counted as not built.
void nodalPressure(const RigidPairInputs& in, const FrictionLaw& L, const PressureNodes& N,
                   ShearDependence& S) {
  const NodalForceRows& F = FTANG.forces;
  if (!F.taken || !(N.A > 0.0)) {
    ++FTANG.nodalPressurePairs;
    return;
  }
  for (int j = 0; j < N.count; ++j) {
    const std::int32_t n = N.node[j];
    const double t[2] = {in.NODTAN(2 * std::int64_t(n) - 1), in.NODTAN(2 * std::int64_t(n))};
    const double f[2] = {in.NODFRC(in.frcRow * (n - 1) + 1), in.NODFRC(in.frcRow * (n - 1) + 2)};
    const double ft = t[0] * f[0] + t[1] * f[1];
    const double nv[2] = {f[0] - ft * t[0], f[1] - ft * t[1]}, fn = std::hypot(nv[0], nv[1]);
    if (!(fn > 0.0)) continue;
    const bool edge = std::find(in.edges->begin(), in.edges->end(), n) != in.edges->end();
    const double c = (N.count == 1 || edge) ? 1.0 : 0.5;
    const auto at = F.rows.find(n);
    for (int k = 0; k < 2; ++k) {
      const double w = L.mu * c * (nv[k] / fn) / N.A;
      if (w == 0.0) continue;
      if (at == F.rows.end() || !at->second.known[k]) {
        ++FTANG.nodalPressurePairs;
        return;
      }
      const EquationVector& row = at->second.row[k];
      for (std::size_t i = 0; i < row.eq.size(); ++i) S.global.add(row.eq[i], w * row.value[i]);
      S.design += w * at->second.design[k];
    }
  }
}

// The dependence of tau = capped(mu pHat) on the velocities: at the cap the flow stress
// (times e for type 4), with the penalty-pressure switch mu P |vn| along the normal row gn,
// else the pressure of the nodal forces.
void cappedOrPenalty(const RigidPairInputs& in, const FrictionLaw& L, bool cap, bool sbarMoves,
                     View<double> v, View<double> gn, int n, const PressureNodes& N,
                     ShearDependence& S) {
  if (cap) {
    if (sbarMoves) S.sbarFactor = (L.type == 4 ? L.capE : 1.0) / kSqrt3;
    return;
  }
  if (L.pressureSwitch != 1) {
    nodalPressure(in, L, N, S);
    return;
  }
  const double vn = dot(v, gn, n), c = L.mu * L.P * (vn < 0.0 ? -1.0 : 1.0);
  S.hasLocal = true;
  for (int i = 1; i <= n; ++i) S.local[std::size_t(i - 1)] = c * gn(i);
}

// A slave node on a die or a master segment (FRCNOD).
void nodeTerm(const PairTable& P, std::int64_t r, const RigidPairInputs& in, const FrictionLaw& L,
              PairElement& E, Scratch& X) {
  const ContactData& M = *in.M;
  const std::int32_t Sb = P(r, cnp::slave), q = P(r, 4);
  std::int32_t prev = 0, next = 0;
  neighbours(q, M.bnd.nodeCount(Sb), prev, next);
  const std::int32_t s = M.node(Sb, q), a = M.node(Sb, prev), b = M.node(Sb, next);
  const double w =
      SEGWGT(M.xy(a)[0], M.xy(a)[1], M.xy(b)[0], M.xy(b)[1], in.IGEOTP != 2 && in.IGEOTP < 4);
  const int n = E.N;
  View<double> v = E.vel(), gt = E.column(1, n), gn = E.column(2, n);
  FRCNOD(v, X.system(n), gt, gn, 1.0, w, 1.0, unitLaw(L, 3));
  const double sbar = L.type == 3 ? 1.0 : in.sbar;
  const std::int32_t one[1] = {s};
  const double p =
      L.pressureSwitch == 1 ? 0.0 : CNTPRS(1, one, in.NODTAN, in.NODFRC, in.frcRow, w, *in.edges);
  std::int32_t cap = 0;
  X.tau = FRCMAG(L, p, std::fabs(dot(v, gn, n)), sbar / kSqrt3, cap);
  const PressureNodes N{1, {s, 0}, w};
  cappedOrPenalty(in, L, cap == 1, L.type != 3, v, gn, n, N, X.S);
}

// The intervals of a segment pair along its slave segment s1 -> s2: one on a die or on one
// master segment, B - 1 on a run of B - 1 master segments (between the breakpoints: the ends
// of the slave segment and the projections of the run's inner nodes on it, as the pair's
// columns have them). Interval k has the tangential columns k, k + 1 and the normal columns
// B + k, B + k + 1. Returns their count (0 for a run under a slave segment of no length).
int segmentIntervals(const RigidPairInputs& in, const PairElement& E, bool rigid, bool run,
                     std::int32_t s1, std::int32_t s2, Interval* I) {
  const ContactData& M = *in.M;
  const double* p1 = M.xy(s1);
  const double* p2 = M.xy(s2);
  std::array<double, SegmentTerms::kMaxBreakpoints> xi{-1.0, 1.0};
  int count = 1;
  if (run) {
    const int B = E.m - 2;
    const double ex = p2[0] - p1[0], ey = p2[1] - p1[1], L2 = ex * ex + ey * ey;
    if (!(L2 > 0.0)) return 0;  // no contact weight
    xi[std::size_t(B - 1)] = 1.0;
    for (int i = 4; i <= E.m - 1; ++i) {
      const double* q = M.xy(E.NL[std::size_t(i - 1)]);
      xi[std::size_t(i - 3)] = 2.0 * ((q[0] - p1[0]) * ex + (q[1] - p1[1]) * ey) / L2 - 1.0;
    }
    count = B - 1;
  }
  for (int k = 0; k < count; ++k) {
    auto at = [&](double x, int c) { return 0.5 * (1 - x) * p1[c] + 0.5 * (1 + x) * p2[c]; };
    const double a = xi[std::size_t(k)], b = xi[std::size_t(k + 1)];
    I[k] = Interval{at(a, 0), at(a, 1), at(b, 0), at(b, 1)};
    I[k].radiusWeighted = in.IGEOTP != 2 && in.IGEOTP < 4;
    I[k].axisymmetric = in.IGEOTP == 1;
  }
  if (rigid && std::fabs(I[0].x1) < 1e-10 && std::fabs(I[0].x2) < 1e-10)
    I[0].x1 = std::fabs(I[0].x1), I[0].x2 = std::fabs(I[0].x2);
  return count;
}

// A slave segment on a die (type 5, 7 entries), on one master segment (type 2, 8 entries) or
// on a run of master segments (type 3): the friction of each interval between its breakpoints,
// all at the one shear stress of the pair (its pressure from the mean normal over the whole
// slave segment). False when the pair builder assembled no friction (a meshed pair of no
// contact weight).
bool segmentTerm(const PairTable& P, std::int64_t r, const RigidPairInputs& in,
                 const FrictionLaw& L, PairElement& E, Scratch& X) {
  const ContactData& M = *in.M;
  const std::int32_t type = P(r, cnp::type);
  const bool rigid = type == cnp::segmentOnRigid, run = type == cnp::segmentOnRun;
  const std::int32_t s1 = rigid ? M.node(P(r, cnp::slave), P(r, 4)) : E.NL[0];
  const std::int32_t s2 = rigid ? M.node(P(r, cnp::slave), P(r, 5)) : E.NL[1];
  const int n = E.N, B = run ? E.m - 2 : 2;
  if (run && (B < 2 || B > SegmentTerms::kMaxBreakpoints)) return false;
  std::array<Interval, SegmentTerms::kMaxBreakpoints - 1> I;
  const int count = segmentIntervals(in, E, rigid, run, s1, s2, I.data());
  std::array<double, PairElement::kMax> gn{};
  View<double> GN(gn.data(), 1, n);
  double A = 0.0;
  for (int k = 1; k <= count; ++k)
    SEGNRM(E.column(B + k, n), E.column(B + k + 1, n), GN, A, n, I[std::size_t(k - 1)]);
  if (!rigid && !(A > 0.0)) return false;
  View<double> v = E.vel();
  const ElementSystem K = X.system(n);
  if (L.type == 1 || L.type == 3) {
    for (int k = 1; k <= count; ++k)
      FRCSGS(v, K, E.column(k, n), E.column(k + 1, n), kSqrt3, I[std::size_t(k - 1)],
             unitLaw(L, 1));
    X.tau = L.mu * (L.type == 3 ? 1.0 : in.sbar) / kSqrt3;
    if (L.type == 1) X.S.sbarFactor = L.mu / kSqrt3;
    return true;
  }
  for (int i = 0; i < n; ++i) gn[std::size_t(i)] = A > 0.0 ? gn[std::size_t(i)] / A : 0.0;
  for (int k = 1; k <= count; ++k)
    FRCSGC(v, n, v, K, E.column(k, n), E.column(k + 1, n), GN, 1.0, 1.0, I[std::size_t(k - 1)],
           unitLaw(L, 3));
  const std::int32_t two[2] = {s1, s2};
  const double p =
      L.pressureSwitch == 1 ? 0.0 : CNTPRS(2, two, in.NODTAN, in.NODFRC, in.frcRow, A, *in.edges);
  const double pHat = L.pressureSwitch == 1 ? L.P * std::fabs(dot(v, GN, n)) : p;
  const double k = in.sbar / kSqrt3, tau = L.mu * pHat;
  const bool cap = (L.type <= 2 && std::fabs(tau) > k) ||
                   (L.type == 4 && L.capE > 0.0 && std::fabs(tau) > L.capE * k);
  X.tau = !cap ? tau : L.type == 4 ? L.capE * k : k;
  const PressureNodes N{2, {s1, s2}, A};
  cappedOrPenalty(in, L, cap, true, v, GN, n, N, X.S);
  return true;
}

// The friction of pair r per unit shear stress; false for a pair without friction.
bool shearTerms(const PairTable& P, std::int64_t r, const RigidPairInputs& in, const FrictionLaw& L,
                PairElement& E, Scratch& X) {
  const std::int32_t type = P(r, cnp::type);
  if (L.mu == 0.0) return false;
  const bool node = type == cnp::nodeOnRigid || type == cnp::nodeOnSegment;
  if (!node && type != cnp::segmentOnRigid && type != cnp::segmentOnSegment &&
      type != cnp::segmentOnRun)
    return false;
  if (E.Nc > 0) {
    ++FTANG.circumferentialPairs;
    return false;
  }
  if (!node) return segmentTerm(P, r, in, L, E, X);
  nodeTerm(P, r, in, L, E, X);
  return true;
}

// The derivative of the pair's friction residual in its regularising velocity a0: the
// arctangent law reads the sliding speeds over a0 only, so it is -1/a0 times the derivative
// along the velocities, tau K v / a0 (K the tangent per unit shear stress).
void regularisingDerivative(const Scratch& X, const PairElement& E, const FrictionLaw& L,
                            double* dr) {
  for (int i = 0; i < X.n; ++i) {
    double s = 0.0;
    for (int j = 0; j < X.n; ++j) s += X.K[std::size_t(i + X.n * j)] * E.v[std::size_t(j)];
    dr[i] = X.tau * s / L.a0;
  }
}

}  // namespace

double EquationVector::dot(View<double> x) const {
  double s = 0.0;
  for (std::size_t i = 0; i < eq.size(); ++i) s += value[i] * x(eq[i]);
  return s;
}

bool frictionShearTerms(const PairTable& P, std::int64_t r, const RigidPairInputs& in,
                        const FrictionLaw& L, const double* sbarRow, PairElement& E, double* f,
                        double* g, double* da0) {
  Scratch X;
  if (!shearTerms(P, r, in, L, E, X)) return false;
  for (int i = 0; i < E.N; ++i) {
    f[i] = X.f[std::size_t(i)];
    g[i] = X.S.sbarFactor * sbarRow[i] + (X.S.hasLocal ? X.S.local[std::size_t(i)] : 0.0);
  }
  regularisingDerivative(X, E, L, da0);
  return true;
}

void frictionPassTerms(const PairTable& P, std::int64_t r, const RigidPairInputs& in,
                       const FrictionLaw& L, const FrictionTangentInputs& T, PairElement& E,
                       FrictionPassTerms& out) {
  out = {};
  Scratch X;
  if (!shearTerms(P, r, in, L, E, X)) return;
  if (T.da0 != 0.0) {
    regularisingDerivative(X, E, L, out.load.data());
    for (int i = 0; i < E.N; ++i) out.load[std::size_t(i)] *= T.da0;
  }
  for (int i = 0; i < E.N; ++i) out.load[std::size_t(i)] += X.S.design * X.f[std::size_t(i)];
  out.f = X.f;
  if (X.S.hasLocal) out.gLocal = X.S.local;
  FrictionTangentTerm& term = out.term;
  term.g = X.S.global;
  if (X.S.hasLocal)
    for (int i = 0; i < E.N; ++i) term.g.add(E.LM[std::size_t(i)], X.S.local[std::size_t(i)]);
  const View<double> EC = OPTIM1.PASCOF;
  const std::int32_t e = T.element;
  if (X.S.sbarFactor != 0.0 && !EC.empty() && e >= 1 && e <= EC.extent() / EC.ld()) {
    // The flow stress moves with the element's effective rate: its slope times the rate's
    // derivatives along the corner velocities (words 2j + 10, 2j + 11 of the element's row).
    const std::int32_t NDOF = in.M->NDOF;
    for (int j = 1; j <= 4; ++j) {
      const std::int32_t m = T.ELMCON(4 * (e - 1) + j);
      for (int c = 0; c < 2; ++c)
        term.g.add(in.EQNNUM(std::int64_t(NDOF) * (m - 1) + 1 + c),
                   X.S.sbarFactor * EC(1, e) * EC(2 * j + 10 + c, e));
    }
  }
  if (term.g.eq.empty()) return;
  for (int i = 0; i < E.N; ++i) term.f.add(E.LM[std::size_t(i)], X.f[std::size_t(i)]);
  out.hasTerm = !term.f.eq.empty();
}

void takeNodalForceRows(StepArrays& A, const MatrixStore& SKYMAT, View<double> R) {
  NodalForceRows& F = FTANG.forces;
  F = {};
  F.taken = true;
  const std::int32_t n = std::max(IFNM.NIFTOT, IFNM.NIFREC);
  if (n <= 0) return;
  const ContactData M = contactData(A);
  const PairTable P{A.RUNA};
  const View<std::int32_t> EQNNUM = iitem(item::EQNNUM);
  const View<double> NODFRC = ritem(item::NODFRC);
  const std::int64_t frcRow = rowLength(item::NODFRC) > 0 ? rowLength(item::NODFRC) : M.NDOF;
  const std::int32_t NEQ = CNEQ.NEQ();
  for (std::int32_t r = 1; r <= n; ++r) {
    const std::int32_t type = P(r, cnp::type);
    const bool segment =
        type == cnp::segmentOnRigid || type == cnp::segmentOnSegment || type == cnp::segmentOnRun;
    if (!segment && type != cnp::nodeOnRigid && type != cnp::nodeOnSegment) continue;
    for (int w = 4; w <= (segment ? 5 : 4); ++w) {
      const std::int32_t node = M.node(P(r, cnp::slave), P(r, w));
      if (F.rows.count(node) != 0) continue;
      NodalForceRows::Node& rows = F.rows[node];
      for (int k = 0; k < 2; ++k) {
        const std::int32_t e = EQNNUM(std::int64_t(M.NDOF) * (node - 1) + 1 + k);
        if (e <= 0) continue;
        // Row e of the symmetric matrix: its stored entries.
        for (std::int32_t c = 1; c <= NEQ; ++c)
          if (const double v = SKYMAT.stored(e, c); v != 0.0) rows.row[k].add(c, v);
        rows.design[k] = -(R(e) + NODFRC(frcRow * (node - 1) + 1 + k));
        rows.known[k] = true;
      }
    }
  }
}

double slidingSpeedDerivative(const ContactData& M, std::int32_t S, std::int32_t Mb) {
  if (M.SENNOD.empty() || OPTIM1.IDV < 1) return 0.0;
  const std::int64_t k = pairRecord(S, Mb, M.NUMBDY);
  if (k < 1 || k > std::int64_t(SLIDSRC.size())) return 0.0;
  SlidingSpeedSource& src = SLIDSRC[std::size_t(k - 1)];
  const double s = std::hypot(src.rel[0], src.rel[1]);
  if (src.a == 0 || !(s > 0.0)) return 0.0;
  const std::int32_t d = OPTIM1.IDV, ndv = OPTIM1.NDV();
  if (src.ds.size() < std::size_t(ndv)) src.ds.resize(std::size_t(ndv), 0.0);
  auto dv = [&](std::int32_t n, int c) { return M.SENNOD(2 * (ndv + d) - 2 + c, n); };
  double drx = dv(src.a, 1), dry = dv(src.a, 2);
  if (src.b != 0) {
    drx -= dv(src.b, 1), dry -= dv(src.b, 2);
  } else {
    double dV[2];
    dieVelocityDerivative(src.die, dV);
    drx -= dV[0], dry -= dV[1];
    if (src.omega != 0.0) {
      // The die's velocity at the node turns with the node about the die's reference point.
      double dX[2];
      relativeCoordinateDerivative(M, src.a, src.die, dX);
      drx += src.omega * dX[1], dry -= src.omega * dX[0];
    }
  }
  const double ds = (src.rel[0] * drx + src.rel[1] * dry) / s;
  if (d <= ndv) src.ds[std::size_t(d - 1)] = ds;
  return ds;
}

double keptSlidingSpeedDerivative(std::int32_t S, std::int32_t Mb, std::int32_t NUMBDY) {
  const std::int64_t k = pairRecord(S, Mb, NUMBDY);
  if (k < 1 || k > std::int64_t(SLIDSRC.size()) || OPTIM1.IDV < 1) return 0.0;
  const std::vector<double>& ds = SLIDSRC[std::size_t(k - 1)].ds;
  return std::size_t(OPTIM1.IDV) <= ds.size() ? ds[std::size_t(OPTIM1.IDV - 1)] : 0.0;
}

void LowRankSolve::prepare(const FrictionTangentTerms& T, std::int32_t NEQ,
                           const std::function<void(View<double>)>& solve) {
  k_ = static_cast<int>(T.terms.size());
  neq_ = NEQ;
  const std::size_t n = static_cast<std::size_t>(NEQ), k = static_cast<std::size_t>(k_);
  Z_.assign(n * k, 0.0);
  g_.clear();
  for (std::size_t j = 0; j < k; ++j) {
    const FrictionTangentTerm& t = T.terms[j];
    View<double> z(Z_.data() + n * j, 1, NEQ);
    for (std::size_t i = 0; i < t.f.eq.size(); ++i) z(t.f.eq[i]) -= t.f.value[i];
    solve(z);
    g_.push_back(t.g);
  }
  // The capacity matrix I + V^T Z and its LU factors (partial pivoting).
  C_.assign(k * k, 0.0);
  for (std::size_t j = 0; j < k; ++j) {
    const View<double> z(Z_.data() + n * j, 1, NEQ);
    for (std::size_t i = 0; i < k; ++i) C_[i + k * j] = (i == j ? 1.0 : 0.0) + g_[i].dot(z);
  }
  pivot_.assign(k, 0);
  for (std::size_t c = 0; c < k; ++c) {
    std::size_t best = c;
    for (std::size_t i = c + 1; i < k; ++i)
      if (std::fabs(C_[i + k * c]) > std::fabs(C_[best + k * c])) best = i;
    pivot_[c] = static_cast<int>(best);
    if (best != c)
      for (std::size_t j = 0; j < k; ++j) std::swap(C_[c + k * j], C_[best + k * j]);
    if (C_[c + k * c] == 0.0) {
      // The exact tangent is singular: the sensitivities have no solution.
      writeFmt(IOUT,
               "(/,' PROGRAM STOP!',/,' THE EXACT TANGENT OF THE FRICTION TERMS IS SINGULAR')");
      stopOnError(kStopSingularSystem);
    }
    for (std::size_t i = c + 1; i < k; ++i) {
      const double m = C_[i + k * c] / C_[c + k * c];
      C_[i + k * c] = m;
      for (std::size_t j = c + 1; j < k; ++j) C_[i + k * j] -= m * C_[c + k * j];
    }
  }
}

void LowRankSolve::correct(View<double> y) const {
  if (k_ == 0) return;
  const std::size_t n = static_cast<std::size_t>(neq_), k = static_cast<std::size_t>(k_);
  std::vector<double> s(k);
  for (std::size_t i = 0; i < k; ++i) s[i] = g_[i].dot(y);
  for (std::size_t c = 0; c < k; ++c) {
    std::swap(s[c], s[static_cast<std::size_t>(pivot_[c])]);
    for (std::size_t i = c + 1; i < k; ++i) s[i] -= C_[i + k * c] * s[c];
  }
  for (std::size_t c = k; c-- > 0;) {
    for (std::size_t j = c + 1; j < k; ++j) s[c] -= C_[c + k * j] * s[j];
    s[c] /= C_[c + k * c];
  }
  for (std::size_t j = 0; j < k; ++j)
    for (std::size_t i = 0; i < n; ++i) y(std::int64_t(i) + 1) -= Z_[i + n * j] * s[j];
}

}  // namespace kal
