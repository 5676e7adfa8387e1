// Friction and contact-penalty elements of the pairs on meshed masters: a slave node on a
// master segment (FRCTP1), a slave segment on a master segment or a run of master nodes
// (FRCTP2), and the tie of a slave node to a master corner (TIEPEN).
#include <array>
#include <cmath>

#include "fem2d/common/run_stop.h"
#include "fem2d/contact/rigid_pair_terms.h"

namespace kal {

namespace {

// Velocities, equations and coordinates of the node list into the element.
void gather(const RigidPairInputs& in, PairElement& E, double* P) {
  // P is filled from 0 as x, y per node, in the same order as NL, so the geometry routines and the
  // velocity vector agree on node numbering.
  const ContactData& M = *in.M;
  for (int k = 0; k < E.m; ++k) {
    const std::int32_t n = E.NL[std::size_t(k)];
    P[2 * k] = M.xy(n)[0];
    P[2 * k + 1] = M.xy(n)[1];
    for (int c = 0; c < 2; ++c) {
      // Slots count from 1 with NDOF per node: for NDOF = 3, node 4 gives slots 10 and 11. A third
      // slot is left to gatherThird.
      const std::int64_t slot = std::int64_t(M.NDOF) * (n - 1) + 1 + c;
      E.v[std::size_t(2 * k + c)] = M.URZ(slot);
      E.LM[std::size_t(2 * k + c)] = in.EQNNUM(slot);
    }
    if (E.Nc > 0) gatherThird(in, n, k, E);
  }
}

void setTangent(const RigidPairInputs& in, std::int32_t n, double dx, double dy) {
  // A segment of zero length stores a zero tangent, which avoids a division by zero.
  const double L = std::hypot(dx, dy);
  in.NODTAN(2 * std::int64_t(n) - 1) = L > 0 ? dx / L : 0.0;
  in.NODTAN(2 * std::int64_t(n)) = L > 0 ? dy / L : 0.0;
}

// Tangents of the traction pass: a node pair from its master segment; a segment pair's
// slave nodes from the first and the last master segment, the inner master nodes from the
// reversed slave segment.
void CNTTAN(const RigidPairInputs& in, const PairElement& E, const double* P) {
  auto d = [&](int a, int b, int c) { return P[2 * (b - 1) + c] - P[2 * (a - 1) + c]; };
  const int m = E.m;
  if (m == 3) {
    setTangent(in, E.NL[0], d(2, 3, 0), d(2, 3, 1));
    return;
  }
  // Master nodes start at 3. With m = 4 both slave nodes take segment 3-4 and the loop is empty;
  // with m = 6 the second slave node takes 5-6, and nodes 4 and 5 take the reversed slave
  // direction.
  setTangent(in, E.NL[0], d(3, 4, 0), d(3, 4, 1));
  setTangent(in, E.NL[1], d(m - 1, m, 0), d(m - 1, m, 1));
  for (int k = 4; k <= m - 1 && m >= 5; ++k)
    setTangent(in, E.NL[std::size_t(k - 1)], -d(1, 2, 0), -d(1, 2, 1));
}

}  // namespace

std::vector<std::int32_t> masterRun(const PairTable& P, std::int64_t r, std::int32_t nM) {
  // The length is checked before a run is built: damaged words could ask for any size.
  const std::int64_t len = masterRunLength(P, r, nM);
  if (len > kMaxRunNodes)
    stopNotAvailable("Contact of a slave segment over more than ten master nodes");
  std::vector<std::int32_t> run;
  std::int32_t p = P(r, 6);
  // Position nM repeats position 1 and is never stored: with nM = 8, start 7 and length 3 the run
  // is 7, 1, 2.
  for (std::int64_t k = 0; k < len; ++k) {
    run.push_back(p == nM ? 1 : p);
    p = (p == nM ? 1 : p) + 1;
  }
  return run;
}

// Returns false in the traction pass, which only writes NODTAN. Otherwise it returns true with the
// terms in E.
bool FRCTP1(const PairTable& P, std::int64_t r, const RigidPairInputs& in, const FrictionLaw& L,
            PairElement& E) {
  const ContactData& M = *in.M;
  const std::int32_t S = P(r, cnp::slave), Mb = P(r, cnp::master), q = P(r, 4);
  const std::int32_t nS = M.bnd.nodeCount(S);
  std::int32_t prev = 0, next = 0;
  neighbours(q, nS, prev, next);
  const std::int32_t a = M.node(S, prev), b = M.node(S, next);
  // The weight is taken between the two neighbours of the slave node; the flag is the same
  // condition that makes the intervals of FRCTP2 radius weighted.
  const double w =
      SEGWGT(M.xy(a)[0], M.xy(a)[1], M.xy(b)[0], M.xy(b)[1], in.IGEOTP != 2 && in.IGEOTP < 4);
  E.m = 3;
  E.N = 6;
  E.Nc = M.NDOF == 3 ? 3 : 0;
  E.NL[0] = M.node(S, q);
  E.NL[1] = M.node(Mb, P(r, 5));
  E.NL[2] = M.node(Mb, P(r, 6));
  double pts[6];
  gather(in, E, pts);
  View<double> G(E.G.data(), 1, 12);
  const bool ok = IFGEO1(pts, G, 6);
  E.gc = {};
  if (E.Nc > 0 && ok) IFGEO1(pts, E.columnc(1), 3, 1);
  if (in.traction) {
    CNTTAN(in, E, pts);
    return false;
  }
  E.clear();
  const ElementSystem K = E.system();
  IFINTP(E.vel(), K, E.column(2, 6), L);
  // A record of another type keeps the penalty on column 2 but gets neither friction nor sticking.
  if (P(r, cnp::type) != cnp::nodeOnSegment) return true;
  const double sbar = L.type == 3 ? 1.0 : in.sbar;
  if (L.mu != 0.0) {
    const std::int32_t one[1] = {E.NL[0]};
    // CNTPRS reads NODTAN, which CNTTAN writes in a traction pass, so the tangents must belong to
    // the current pairs.
    const double p =
        L.pressureSwitch == 1 ? 0.0 : CNTPRS(1, one, in.NODTAN, in.NODFRC, in.frcRow, w, *in.edges);
    FRCNOD(E.vel(), K, E.column(1, 6), E.column(2, 6), sbar, w, p, L);
    if (E.Nc > 0)
      FRCND3(E.vel(), 6, E.velc(), E.circumferential(), E.columnc(1), E.column(2, 6), sbar, w, p,
             L);
  }
  // A sticking node is penalised along column 1 as well as column 2.
  if (sticks(M, E.NL[0])) IFINTP(E.vel(), K, E.column(1, 6), L);
  return true;
}

bool FRCTP2(const PairTable& P, std::int64_t r, const RigidPairInputs& in, const FrictionLaw& L,
            PairElement& E) {
  const ContactData& M = *in.M;
  const std::int32_t S = P(r, cnp::slave), Mb = P(r, cnp::master), type = P(r, cnp::type);
  const std::vector<std::int32_t> run = masterRun(P, r, M.bnd.nodeCount(Mb));
  // A run without a full segment, or a type that disagrees with its run length, gives no element.
  if (run.size() < 2 || (type == cnp::segmentOnSegment && run.size() != 2)) return false;
  E.m = 2 + static_cast<int>(run.size());
  E.N = 2 * E.m;
  E.Nc = M.NDOF == 3 ? E.m : 0;
  E.NL[0] = M.node(S, P(r, 4));
  E.NL[1] = M.node(S, P(r, 5));
  for (std::size_t k = 0; k < run.size(); ++k) E.NL[k + 2] = M.node(Mb, run[k]);
  std::array<double, 50> pts{};
  gather(in, E, pts.data());
  // G holds 2B columns, one pair per run node: 1 to B serve friction and sticking, B + 1 to 2B the
  // normal terms. For m = 5 this is N = 10, B = 3 and two intervals between three points.
  const int N = E.N, B = E.m - 2;
  // The ends -1 and 1 cover the whole slave segment. IFGEO2 leaves them so; IFGEO3 receives the
  // array for the points of a longer run.
  std::array<double, 12> xi{-1.0, 1.0};
  View<double> G(E.G.data(), 1, N * 2 * B);
  const bool ok = type == cnp::segmentOnSegment ? IFGEO2(pts.data(), G, N)
                                                : IFGEO3(pts.data(), E.m, G, N, xi.data());
  if (E.Nc > 0 && ok) {
    const View<double> gc(E.gc.data(), 1, E.m * B);
    if (type == cnp::segmentOnSegment)
      IFGEO2(pts.data(), gc, E.m, 1);
    else
      IFGEO3(pts.data(), E.m, gc, E.m, xi.data(), 1);
  }
  if (in.traction) {
    CNTTAN(in, E, pts.data());
    return false;
  }
  E.clear();
  // Failed geometry still returns true, with an element that was cleared and got no terms.
  if (!ok) return true;
  const ElementSystem K = E.system();
  std::array<double, 50> gn{};
  View<double> GN(gn.data(), 1, N);
  double A = 0.0;
  // Interval k lies between points k - 1 and k of xi, mapped linearly onto the slave segment: xi =
  // 0 is its midpoint.
  auto interval = [&](int k) {
    const double* p1 = &pts[0];
    const double* p2 = &pts[2];
    auto at = [&](double x, int c) { return 0.5 * (1 - x) * p1[c] + 0.5 * (1 + x) * p2[c]; };
    Interval I{at(xi[std::size_t(k - 1)], 0), at(xi[std::size_t(k - 1)], 1),
               at(xi[std::size_t(k)], 0), at(xi[std::size_t(k)], 1)};
    I.radiusWeighted = in.IGEOTP != 2 && in.IGEOTP < 4;
    I.axisymmetric = in.IGEOTP == 1;
    return I;
  };
  for (int k = 1; k <= E.m - 3; ++k)
    SEGNRM(E.column(B + k, N), E.column(B + k + 1, N), GN, A, N, interval(k));
  // Written as a negation so that a NaN also leaves before the divisions by the root of A.
  if (!(A > 0.0)) return true;
  for (int i = 0; i < N; ++i) gn[std::size_t(i)] /= std::sqrt(A);
  IFINTP(E.vel(), K, GN, L);
  if (E.m == 6) {
    FrictionLaw tenth = L;
    tenth.P = L.P / 10.0;
    IFINTP(E.vel(), K, E.column(B + 3, N), tenth);
  }
  // The second division completes the mean: with A = 4, gn has been divided by 2 twice, hence by
  // A. The penalty above needs the first form, FRCSGC gets this one.
  for (int i = 0; i < N; ++i) gn[std::size_t(i)] /= std::sqrt(A);
  const ElementSystem C = E.circumferential();
  for (int k = 1; k <= E.m - 3 && L.mu != 0.0; ++k) {
    const Interval I = interval(k);
    if (L.type == 1 || L.type == 3) {
      const double sbar = L.type == 3 ? 1.0 : in.sbar;
      FRCSGS(E.vel(), K, E.column(k, N), E.column(k + 1, N), sbar, I, L);
      if (E.Nc > 0) FRCSGS(E.velc(), C, E.columnc(k), E.columnc(k + 1), sbar, I, L);
    } else {
      const std::int32_t two[2] = {E.NL[0], E.NL[1]};
      const double p = L.pressureSwitch == 1
                           ? 0.0
                           : CNTPRS(2, two, in.NODTAN, in.NODFRC, in.frcRow, A, *in.edges);
      FRCSGC(E.vel(), N, E.vel(), K, E.column(k, N), E.column(k + 1, N), GN, in.sbar, p, I, L);
      if (E.Nc > 0)
        FRCSGC(E.vel(), N, E.velc(), C, E.columnc(k), E.columnc(k + 1), GN, in.sbar, p, I, L);
    }
  }
  // Columns 1 and B belong to the two ends of the slave segment, so each node sticks on its own.
  if (sticks(M, E.NL[0])) IFINTP(E.vel(), K, E.column(1, N), L);
  if (sticks(M, E.NL[1])) IFINTP(E.vel(), K, E.column(B, N), L);
  return true;
}

bool TIEPEN(const PairTable& P, std::int64_t r, const RigidPairInputs& in, const FrictionLaw& L,
            PairElement& E) {
  const ContactData& M = *in.M;
  E.m = 2;
  E.N = 4;
  E.Nc = 0;  // a tie has no circumferential terms
  E.NL[0] = M.node(P(r, cnp::slave), P(r, 4));
  E.NL[1] = M.node(P(r, cnp::master), P(r, 5));
  double pts[4];
  gather(in, E, pts);
  E.clear();
  const ElementSystem K = E.system();
  // The two rows pick the x and the y velocity difference of slave and master, so the penalty acts
  // on relative motion in both directions.
  std::array<double, 4> gx{1, 0, -1, 0}, gy{0, 1, 0, -1};
  IFINTP(E.vel(), K, View<double>(gx.data(), 1, 4), L);
  IFINTP(E.vel(), K, View<double>(gy.data(), 1, 4), L);
  return !in.traction;
}

}  // namespace kal
