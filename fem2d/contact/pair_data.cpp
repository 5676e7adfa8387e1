// The state of one contact pair for its interface laws.
#include "fem2d/contact/pair_data.h"

#include <cmath>

#include "fem2d/geometry/projections.h"
#include "fem2d/geometry/searches.h"

namespace kal {

namespace {

// A temperature array too short for node n reads as 0 instead of being indexed out of range.
double temperature(const PairDataInputs& in, std::int32_t n) {
  return in.NODTMP.extent() >= n ? in.NODTMP(n) : 0.0;
}

// Segment length times, in radius-weighted geometry, the distance of its midpoint from the
// origin.
double measure(const double a[2], const double b[2], std::int32_t IGEOTP) {
  const double L = std::hypot(b[0] - a[0], b[1] - a[1]);
  if (IGEOTP != 1 && IGEOTP != 3) return L;
  return L * std::hypot(0.5 * (a[0] + b[0]), 0.5 * (a[1] + b[1]));
}

// Point-mode projection of P on the partner segment a -> b: the interpolated temperature and
// the sliding speed of the segment relative to the point velocity vP along the segment.
void SEGVAL(const ContactData& M, const PairDataInputs& in, const double P[2], std::int32_t a,
            std::int32_t b, const double vP[2], double& value, double& slide) {
  double Q[2] = {P[0], P[1]}, len = 0.0, dist = 0.0, s = 0.0;
  PRJSEG(Q, M.xy(a), M.xy(b), len, dist, s, 1);
  const double dx = M.xy(b)[0] - M.xy(a)[0], dy = M.xy(b)[1] - M.xy(a)[1];
  const double d = std::hypot(dx, dy);
  // s weights end b and 1 - s end a, so s = 0.25 takes three quarters from a; the velocities below
  // use the same weights. The value is set before the zero-length exit, so it is valid there too.
  value = (1.0 - s) * temperature(in, a) + s * temperature(in, b);
  if (d <= 0.0) {  // a point has no direction to slide along
    slide = 0.0;
    return;
  }
  const double rx = (1.0 - s) * M.vel(a, 1) + s * M.vel(b, 1) - vP[0];
  const double ry = (1.0 - s) * M.vel(a, 2) + s * M.vel(b, 2) - vP[1];
  slide = (rx * dx + ry * dy) / d;
}

}  // namespace

double SLDRIG(const ContactData& M, const PairTable& P, std::int64_t r, View<double> URZref,
              std::int32_t IGEOTP) {
  const std::int32_t e[2] = {P(r, 6), P(r, 7)};
  if (e[0] == 0 || e[1] == 0) return 0.0;
  const std::int32_t S = P(r, cnp::slave), Mb = P(r, cnp::master);
  const std::int32_t nodes[2] = {M.node(S, P(r, 4)), M.node(S, P(r, 5))};
  // Each boundary owns NDOF + 1 words, so with NDOF = 2 and Mb = 3 the die velocity is in words 7
  // and 8.
  const std::int64_t row = std::int64_t(M.NDOF + 1) * (Mb - 1);
  const double vd[2] = {URZref(row + 1), URZref(row + 2)};
  double sum = 0.0;
  for (int k = 0; k < 2; ++k) {
    // The search works on a copy of the node position, so the coordinates in M stay as they are.
    double p[2] = {M.xy(nodes[k])[0], M.xy(nodes[k])[1]}, t[2] = {0.0, 0.0}, dist = 0.0;
    std::int32_t K = e[k], J = -e[k];
    NRENTY(M.bnd.entityCount(Mb), M.entities(Mb), p, t, K, J, IGEOTP == 1 ? 1 : 0, dist);
    // Slave minus die velocity here, whereas SEGVAL takes partner minus slave.
    sum += t[0] * (M.vel(nodes[k], 1) - vd[0]) + t[1] * (M.vel(nodes[k], 2) - vd[1]);
  }
  return 0.5 * sum;
}

bool partnerSegment(const BoundaryRows& bnd, View<std::int32_t> BNDNOD, View<double> RZ,
                    std::int32_t Mb, const double P[2], std::int32_t nodes[2]) {
  const std::int32_t c = bnd.nodeCount(Mb);
  if (bnd.kind(Mb) == 1 || c <= 1) return false;
  const std::int32_t first = bnd.firstNode(Mb);
  double foot[2] = {0, 0}, dist = 1e6;
  std::int32_t seg = 0, side = 0;
  NEARPT(RZ.data(), P, foot, dist, seg, c - 1, side, 1, BNDNOD.at(first), 1);
  // With c = 5 there are segments 1 to 4; for j = 4 the end 5 wraps to position 1. If the search
  // leaves seg at 0, segment 1 is used and the result is still true.
  const std::int32_t j = seg < 1 ? 1 : seg, end = j + 1 > c - 1 ? j + 1 - (c - 1) : j + 1;
  nodes[0] = BNDNOD(first + j - 1);
  nodes[1] = BNDNOD(first + end - 1);
  return true;
}

PairData IFPDAT(const ContactData& M, const PairTable& P, std::int64_t r,
                const PairDataInputs& in) {
  PairData d;
  const std::int32_t S = P(r, cnp::slave), Mb = P(r, cnp::master), type = P(r, cnp::type);
  // In a nodeOnRigid record word 5 is an entity, not a slave position, so it must not be looked up
  // as a second node. Setting n2 = n1 instead lets the two-node means below reduce to that node's
  // own values.
  const bool one = type == cnp::nodeOnSegment || type == cnp::nodeOnRigid ||
                   type == cnp::derivedRigid || type == cnp::derivedRun || type == cnp::corner;
  d.n1 = M.node(S, P(r, 4));
  d.n2 = one ? d.n1 : M.node(S, P(r, 5));
  // Expansion of the slave segment over the step.
  if (!one) {
    const double a[2] = {M.xy(d.n1)[0], M.xy(d.n1)[1]}, b[2] = {M.xy(d.n2)[0], M.xy(d.n2)[1]};
    // Position at the start of the step: current coordinate minus step displacement, which for
    // node 4 is in words 7 and 8. Where NODBCV is too short the displacement counts as 0.
    auto start = [&](std::int32_t n, int k) {
      return M.xy(n)[k] -
             (in.NODBCV.extent() >= 2 * n ? in.NODBCV(2 * std::int64_t(n) - 1 + k) : 0.0);
    };
    const double a0[2] = {start(d.n1, 0), start(d.n1, 1)}, b0[2] = {start(d.n2, 0), start(d.n2, 1)};
    double m0 = measure(a0, b0, in.IGEOTP);
    // Keeps the ratio finite for a segment that started with zero measure. In plane geometry a
    // segment growing from length 2 to 3 gives sexp = 1.5.
    if (m0 == 0.0) m0 = 1e-10;
    d.sexp = measure(a, b, in.IGEOTP) / m0;
  }
  const double P0[2] = {0.5 * (M.xy(d.n1)[0] + M.xy(d.n2)[0]),
                        0.5 * (M.xy(d.n1)[1] + M.xy(d.n2)[1])};
  const double vP[2] = {0.5 * (M.vel(d.n1, 1) + M.vel(d.n2, 1)),
                        0.5 * (M.vel(d.n1, 2) + M.vel(d.n2, 2))};
  d.tmp2 = 0.5 * (temperature(in, d.n1) + temperature(in, d.n2));
  // Uses the second of each node's two traction words. Unlike the temperatures it has no length
  // check, so NODTRC must cover both slave nodes.
  d.prsm = 0.5 * (in.NODTRC(2 * std::int64_t(d.n1)) + in.NODTRC(2 * std::int64_t(d.n2)));
  if (partnerSegment(M.bnd, M.BNDNOD, M.RZ, Mb, P0, d.pnod)) {
    SEGVAL(M, in, P0, d.pnod[0], d.pnod[1], vP, d.tmp1, d.slide);
  } else {
    // Without a partner segment the slave temperature stands in for the partner's, so the two do
    // not differ, and pnod stays 0. One-node pairs skip SLDRIG because it needs two slave
    // positions and their entities in words 6 and 7.
    d.tmp1 = d.tmp2;
    d.slide = one ? 0.0 : SLDRIG(M, P, r, in.URZref, in.IGEOTP);
  }
  return d;
}

}  // namespace kal
