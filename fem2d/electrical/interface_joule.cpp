/*
 * Turns the potential jump between touching boundaries into nodal heat. ELIFHT visits the
 * conducting pairs, puts the resistance of each into a PairContext and hands it to one of two
 * kernels: a point rule for a slave node on a master segment, or strips integrated by ELIFSM for a
 * slave segment facing a run of master nodes. Both add straight into NODHGN, which may already
 * hold other heat, so the printed total is the difference between the sums after and before.
 */
#include "fem2d/electrical/interface_joule.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "fem2d/boundary/edge_kernels.h"
#include "fem2d/common/blocks.h"
#include "fem2d/contact/contact_tables.h"
#include "fem2d/contact/friction_terms.h"
#include "fem2d/contact/interface_elements.h"
#include "lib2d/format.h"

namespace kal {

namespace {

constexpr double kSlaveShare = 0.5;
constexpr double kPi = 3.1415926535898;
constexpr double kEnglishFactor = 0.0009478672985781991;  // 1 / 1055
constexpr double kBtuToKw = static_cast<double>(1.05f);

// x and y must stay two adjacent doubles in this order, because segmentOnRun passes &A.x to ELIFSM
// as a two-element array.
struct Point {
  double x = 0.0, y = 0.0;
};

// What the kernels need for one pair. R changes with every pair and is set before the kernel runs.
// Q refers to the caller's NODHGN, so add changes that array although it is const. Positions p
// count from 1 within a boundary's node list.
struct PairContext {
  const VoltageFieldArgs& a;
  View<double> Q;  // NODHGN
  double R = 0.0, c = 1.0;
  bool radial = false;
  BoundaryRows B;
  Point at(std::int32_t n) const {
    return {a.RZ(2 * std::int64_t(n) - 1), a.RZ(2 * std::int64_t(n))};
  }
  std::int32_t node(std::int32_t b, std::int32_t p) const {
    return a.BNDNOD(B.firstNode(b) + p - 1);
  }
  bool inList(std::int32_t b, std::int32_t p) const { return p >= 1 && p <= B.nodeCount(b); }
  void add(std::int32_t n, double v) const { Q(n) += v; }
};

// Parameter of P along the segment A -> B (0 at A, 1 at B).
double along(Point P, Point A, Point B) {
  const double dx = B.x - A.x, dy = B.y - A.y, L2 = dx * dx + dy * dy;
  // The result is not limited to 0..1: a point beyond B gives more than 1. A segment of zero
  // length gives 0 instead of a division by zero.
  return L2 > 0.0 ? ((P.x - A.x) * dx + (P.y - A.y) * dy) / L2 : 0.0;
}
Point between(Point A, Point B, double u) { return {A.x + u * (B.x - A.x), A.y + u * (B.y - A.y)}; }

// A slave node on a master segment (type 1 and the derived types).
void nodeOnSegment(const PairContext& C, View<std::int32_t> pair) {
  const std::int32_t S = pair(cnp::slave), M = pair(cnp::master);
  if (!C.inList(S, pair(4)) || !C.inList(M, pair(5)) || !C.inList(M, pair(6))) return;
  const std::int32_t s = C.node(S, pair(4)), a = C.node(M, pair(5)), b = C.node(M, pair(6));
  const double w = slaveNodeWeight(C.B, C.a.BNDNOD, C.a.RZ, S, pair(4), C.radial);
  const Point Ps = C.at(s), Pa = C.at(a), Pb = C.at(b);
  const double P[6] = {Ps.x, Ps.y, Pa.x, Pa.y, Pb.x, Pb.y};
  double r[3];
  if (!IFGEO1(P, View<double>(r, 1, 3), 3, 1)) return;
  // r holds the weights of the three potentials, which combine into the jump at the slave node.
  const double d = r[0] * C.a.NODPOT(s) + r[1] * C.a.NODPOT(a) + r[2] * C.a.NODPOT(b);
  const double xi = 2.0 * along(Ps, Pa, Pb) - 1.0;
  const double Q1 = d * d / C.R * w * C.c;
  // The three shares add up to Q1 for any xi. A node a quarter of the way from a to b has xi =
  // -0.5, so s gets 0.5, a 0.375 and b 0.125 of Q1.
  C.add(s, kSlaveShare * Q1);
  C.add(a, (1.0 - kSlaveShare) * Q1 * (1.0 - xi) / 2.0);
  C.add(b, (1.0 - kSlaveShare) * Q1 * (1.0 + xi) / 2.0);
}

// A slave segment on a run of master nodes (types 2 and 3).
void segmentOnRun(const PairContext& C, View<std::int32_t> pair) {
  const std::int32_t type = pair(cnp::type), S = pair(cnp::slave), M = pair(cnp::master);
  const std::int32_t nM = C.B.nodeCount(M), w6 = pair(6), w7 = pair(7);
  // Number of master nodes in the run. Positions 3 to 5 give 3. With nM = 10, a run from 8 to 2
  // gives 10 - 8 + 2 = 4, namely 8, 9, 1 and 2, since position 10 is the same node as 1.
  const std::int32_t m = w7 >= w6 ? w7 - w6 + 1 : nM - w6 + w7;
  if (m < 2 || !C.inList(S, pair(4)) || !C.inList(S, pair(5))) return;
  // The slave ends come first and the run follows; the columns of G and the index shifts in M_ and
  // Mn rely on this order.
  std::vector<std::int32_t> nodes = {C.node(S, pair(4)), C.node(S, pair(5))};
  // A run that wraps past the end of the closed list reads position nM as position 1.
  for (std::int32_t i = 0, p = w6; i < m; ++i, ++p) {
    if (w7 < w6 && p >= nM) p = 1;
    nodes.push_back(C.node(M, p));
  }
  const int n = m + 2;
  const auto nn = static_cast<std::size_t>(n), mm = static_cast<std::size_t>(m);
  std::vector<double> P(2 * nn, 0.0), G(nn * mm, 0.0), xi(mm, 0.0);
  std::vector<Point> X(nn);
  for (int i = 0; i < n; ++i) {
    X[std::size_t(i)] = C.at(nodes[std::size_t(i)]);
    P[std::size_t(2 * i)] = X[std::size_t(i)].x, P[std::size_t(2 * i + 1)] = X[std::size_t(i)].y;
  }
  const View<double> g(G.data(), 1, std::int64_t(G.size()));
  const bool ok = type == cnp::segmentOnSegment ? n == 4 && IFGEO2(P.data(), g, n, 1)
                                                : IFGEO3(P.data(), n, g, n, xi.data(), 1);
  if (!ok) return;
  // The jumps at the breakpoints and their parameters along the slave segment.
  std::vector<double> d(std::size_t(m), 0.0), x(std::size_t(m), 0.0);
  for (int k = 0; k < m; ++k)
    for (int i = 0; i < n; ++i)
      d[std::size_t(k)] += G[std::size_t(n * k + i)] * C.a.NODPOT(nodes[std::size_t(i)]);
  const Point s1 = X[0], s2 = X[1];
  // The breakpoints are s1, the inner master nodes projected onto the slave segment, and s2. For m
  // = 4 they lie at 0, M2, M3 and 1.
  x[std::size_t(m - 1)] = 1.0;
  for (int k = 1; k < m - 1; ++k) x[std::size_t(k)] = along(X[std::size_t(k + 2)], s1, s2);
  auto M_ = [&](int k) { return X[std::size_t(k + 1)]; };  // master node Mk, k = 1..m
  auto Mn = [&](int k) { return nodes[std::size_t(k + 1)]; };
  // The run has to start on the side of s1, since s1 is measured on its first segment and s2 on
  // its last. The limits cut off what overhangs the ends of the run.
  const double u0 = std::max(0.0, along(s1, M_(1), M_(2)));
  const double u1 = std::min(1.0, along(s2, M_(m - 1), M_(m)));
  const double ue = m == 2 ? u1 : 1.0, fm = (1.0 - kSlaveShare) * C.c, fs = kSlaveShare * C.c;
  auto strip = [&](Point A, Point B, double dA, double dB, double uA, double uB, std::int32_t n1,
                   std::int32_t n2, double f) {
    double h[2] = {0.0, 0.0};
    ELIFSM(&A.x, &B.x, dA, dB, uA, uB, C.R, C.radial, h);
    C.add(n1, f * h[0]);
    C.add(n2, f * h[1]);
  };
  // With m = 2 this one strip from u0 to u1 is the whole master side. With more nodes it runs to
  // the end of the first segment, and the next strip covers the last segment up to u1.
  strip(between(M_(1), M_(2), u0), between(M_(1), M_(2), ue), d[0], d[1], u0, ue, Mn(1), Mn(2), fm);
  if (m > 2)
    strip(between(M_(m - 1), M_(m), 0.0), between(M_(m - 1), M_(m), u1), d[std::size_t(m - 2)],
          d[std::size_t(m - 1)], 0.0, u1, Mn(m - 1), Mn(m), fm);
  for (int k = 1; k <= m - 1; ++k) {
    const Point A = between(s1, s2, x[std::size_t(k - 1)]), B = between(s1, s2, x[std::size_t(k)]);
    const double dA = d[std::size_t(k - 1)], dB = d[std::size_t(k)];
    strip(A, B, dA, dB, x[std::size_t(k - 1)], x[std::size_t(k)], nodes[0], nodes[1], fs);
    // Inner master segments are covered over their full length, hence the parameters 0 and 1. For
    // m = 4 this happens for k = 2 only; for m = 3 there is none.
    if (k > 1 && k < m - 1) strip(A, B, dA, dB, 0.0, 1.0, Mn(k), Mn(k + 1), fm);
  }
}

}  // namespace

void ELIFSM(const double A[2], const double B[2], double dA, double dB, double uA, double uB,
            double R, bool radial, double h[2]) {
  // h is added to, so the caller starts it at zero. Simpson's weights are 1, 4, 1 times a sixth of
  // the length. In the plane case, length 6, R = 1, a constant jump of 2 and parameters 0 to 1
  // give 4, 16 and 4 at the points, and 12 for each node.
  const double hL = std::hypot(B[0] - A[0], B[1] - A[1]) / 6.0;
  for (double eta : {-1.0, 0.0, 1.0}) {
    const double Nb = (1.0 + eta) / 2.0, Na = (1.0 - eta) / 2.0;
    double w = radial ? hL * (Na * A[0] + Nb * B[0]) : hL;
    if (eta == 0.0) w *= 4.0;
    const double d = Na * dA + Nb * dB, u = Na * uA + Nb * uB, q = d * d / R * w;
    h[0] += (1.0 - u) * q;
    h[1] += u * q;
  }
}

void ELIFHT(const VoltageFieldArgs& a, View<double> NODHGN, std::int32_t IUNIT) {
  double S0 = 0.0;
  for (std::int32_t n = 1; n <= a.NUMNP; ++n) S0 += NODHGN(n);
  PairContext C{a, NODHGN, 0.0, 1.0, false, BoundaryRows{a.BNDRY}};
  // Outside English units one watt enters as 1000 heat units, which is why the total is divided by
  // 1e6 to print kW.
  C.c = IUNIT == 2 ? kEnglishFactor : 1000.0;
  C.radial = edge::radiusWeighted(a.IGEOTP);
  forConductingPairs(a, [&](View<std::int32_t> pair, double h) {
    const std::int32_t t = pair(cnp::type);
    // h is a conductance: h = 4 gives R = 0.25, and a jump of 0.5 then yields 0.25 / 0.25 = 1 per
    // unit area.
    C.R = 1.0 / h;
    if (t < 2)
      nodeOnSegment(C, pair);
    else if (t == cnp::segmentOnSegment || t == cnp::segmentOnRun)
      segmentOnRun(C, pair);
  });
  double Q = -S0;
  for (std::int32_t n = 1; n <= a.NUMNP; ++n) Q += NODHGN(n);
  // Only the printed total is taken round the full circumference; the nodal heats stay as they
  // are.
  if (a.IGEOTP == 1 || a.IGEOTP == 3) Q *= 2.0 * kPi;
  if (IUNIT == 1)
    writeFmt(IOUT, "(/,' Interface Heat Generation  = ',E12.5,' kW',/)", {Q / 1.0e6});
  else
    writeFmt(IOUT, "(/,' Interface Heat Generation  = ',E12.5,' Btu/s',' (',E12.5,' kW)',/)",
             {Q, Q * kBtuToKw});
}

}  // namespace kal
