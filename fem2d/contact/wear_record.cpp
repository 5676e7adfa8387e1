// The contact values of the nodal contact record of the die wear.
#include "fem2d/contact/wear_record.h"

#include <cmath>
#include <vector>

#include "fem2d/geometry/projections.h"
#include "fem2d/geometry/searches.h"

namespace kal {

namespace {

// A node beyond the end of the temperature array reads as 0.0, so a run without temperatures needs
// no special case.
double temperature(const WearRecordInputs& in, std::int32_t n) {
  return in.NODTMP.extent() >= n ? in.NODTMP(n) : 0.0;
}

// The partner boundary of node n: minus its first negative code among the first two.
std::int32_t partnerOf(const ContactData& M, std::int32_t n) {
  // Codes (2, -5) give boundary 5; without a negative code the result is 0, which hasRun rejects.
  const std::int32_t c1 = M.code(n, 1), c2 = M.code(n, 2);
  return c1 < 0 ? -c1 : (c2 < 0 ? -c2 : 0);
}

// Nearest segment (1 to count - 1) of boundary C's closed run to node n.
std::int32_t nearestSegment(const ContactData& M, std::int32_t C, std::int32_t n, double& dist) {
  // A run of c positions has c - 1 segments. A search result below 1 becomes segment 1, so callers
  // always have a valid position to index with.
  const std::int32_t c = M.bnd.nodeCount(C);
  double foot[2] = {0.0, 0.0};
  std::int32_t seg = 0, side = 0;
  dist = 1e6;
  NEARPT(M.RZ.data(), M.xy(n), foot, dist, seg, c - 1, side, 1, M.BNDNOD.at(M.bnd.firstNode(C)), 1);
  return seg < 1 ? 1 : seg;
}

// Position after p on a closed run of count - 1 segments.
std::int32_t nextPosition(std::int32_t p, std::int32_t count) {
  // With count = 5 there are four segments and position 5 repeats position 1, so 4 is followed by
  // 1 and 5 by 2.
  return p + 1 > count - 1 ? p + 1 - (count - 1) : p + 1;
}

bool hasRun(const ContactData& M, std::int32_t C) {
  return C >= 1 && C <= M.NUMBDY && M.bnd.firstNode(C) >= 1 && M.bnd.nodeCount(C) > 1;
}

double length(const ContactData& M, std::int32_t a, std::int32_t b) {
  return std::hypot(M.xy(b)[0] - M.xy(a)[0], M.xy(b)[1] - M.xy(a)[1]);
}

// Slave pass: every node of every run on its partner's nearest segment; near(n): the
// stored nearest partner segment of node n (0 when none); partner(n): its partner boundary.
void slavePass(const ContactData& M, const WearRecordInputs& in, View<double> R,
               std::vector<std::int32_t>& near, std::vector<std::int32_t>& partner) {
  for (std::int32_t B = 1; B <= M.NUMBDY; ++B) {
    if (M.bnd.firstNode(B) < 1) continue;
    for (std::int32_t p = 1; p <= M.bnd.nodeCount(B); ++p) {
      const std::int32_t m = M.node(B, p), C = partnerOf(M, m);
      if (!hasRun(M, C)) continue;
      double d = 0.0;
      const std::int32_t j = nearestSegment(M, C, m, d);
      near[std::size_t(m)] = j;
      partner[std::size_t(m)] = C;
      // The last argument is false, so tractions come from the node's own forces; the partner pass
      // later interpolates them.
      SEGVAL(M, in, m, M.node(C, j), M.node(C, nextPosition(j, M.bnd.nodeCount(C))), R, false);
    }
  }
}

// Partner pass for the slave segment at positions (p, p + 1) of boundary B.
void partnerSegment(const ContactData& M, const WearRecordInputs& in, View<double> R,
                    const std::vector<std::int32_t>& near, std::vector<std::int32_t>& partner,
                    std::int32_t B, std::int32_t p) {
  const std::int32_t a = M.node(B, p), b = M.node(B, p + 1);
  const std::int32_t C = -CMNCOD(M.code(a, 1), M.code(a, 2), M.code(b, 1), M.code(b, 2));
  if (!hasRun(M, C) || near[std::size_t(a)] < 1 || near[std::size_t(b)] < 1) return;
  const std::int32_t c = M.bnd.nodeCount(C), last = near[std::size_t(a)];
  const double slaveLength = length(M, a, b);
  // The partner run is walked against the slave's direction, from just after b's segment up to
  // a's. With near(b) = 3 and near(a) = 6 nodes 4, 5 and 6 are tried. If both ends share a
  // segment, the walk goes once round the run, and the guard bounds it.
  std::int32_t q = nextPosition(near[std::size_t(b)], c);
  for (std::int32_t guard = 0; guard < c - 1; ++guard, q = nextPosition(q, c)) {
    const std::int32_t n = M.node(C, q);
    double d = 0.0;
    const std::int32_t s = nearestSegment(M, B, n, d);
    const double reach = slaveLength + length(M, n, M.node(C, nextPosition(q, c)));
    // The distance limit drops nodes far from this slave segment. A node practically on the
    // boundary is taken even if the search names another segment, as can happen at a shared end
    // node.
    if (d <= reach && (d < 1e-9 || s == p)) {
      SEGVAL(M, in, n, a, b, R, true);
      partner[std::size_t(n)] = B;
    }
    if (q == last) break;
  }
}

}  // namespace

// Later matches override earlier ones: (-3, -4) against (-3, -4) gives -4. Without a shared
// negative code the result is 0.
std::int32_t CMNCOD(std::int32_t a1, std::int32_t a2, std::int32_t b1, std::int32_t b2) {
  std::int32_t out = 0;
  if (a1 == b1 && a1 < 0) out = a1;
  if (a2 == b2 && a2 < 0) out = a2;
  if (a1 == b2 && a1 < 0) out = a1;
  if (a2 == b1 && a2 < 0) out = a2;
  return out;
}

// Projects m onto the segment a-b and uses the fraction s to interpolate the partner's velocity
// and temperature there. R(1, m) must already hold the area when the forces are used.
void SEGVAL(const ContactData& M, const WearRecordInputs& in, std::int32_t m, std::int32_t a,
            std::int32_t b, View<double> R, bool interpolate) {
  double Q[2] = {M.xy(m)[0], M.xy(m)[1]}, len = 0.0, dist = 0.0, s = 0.0;
  PRJSEG(Q, M.xy(a), M.xy(b), len, dist, s, 1);
  const double dx = M.xy(b)[0] - M.xy(a)[0], dy = M.xy(b)[1] - M.xy(a)[1];
  const double dn = std::hypot(dx, dy);
  // A segment of zero length gets a zero tangent, which avoids the division and leaves the whole
  // force in Fn.
  const double t[2] = {dn > 0.0 ? dx / dn : 0.0, dn > 0.0 ? dy / dn : 0.0};
  double r[3] = {0.0, 0.0, 0.0};
  for (int k = 1; k <= M.NDOF && k <= 3; ++k)
    r[k - 1] = (1.0 - s) * M.vel(a, k) + s * M.vel(b, k) - M.vel(m, k);
  const double rt = r[0] * t[0] + r[1] * t[1];
  R(2, m) = (1.0 - s) * temperature(in, a) + s * temperature(in, b);
  // With a third velocity component the slip is a magnitude; otherwise it keeps its sign along a
  // to b.
  R(3, m) = M.NDOF >= 3 ? std::sqrt(r[2] * r[2] + rt * rt) : rt;
  if (interpolate) {
    // Needs words 4 and 5 of a and b, which the slave pass has to have dealt with before.
    for (int w = 4; w <= 5; ++w) R(w, m) = (1.0 - s) * R(w, a) + s * R(w, b);
    return;
  }
  // The forces are stored flat: with frcRow = 2, node 5 has words 9 and 10.
  const std::int64_t row = std::int64_t(in.frcRow) * (m - 1);
  const double F[2] = {M.NODFRC(row + 1), M.NODFRC(row + 2)};
  const double Ft = F[0] * t[0] + F[1] * t[1];
  // F = (3, 4) on t = (1, 0) gives Ft = 3 and Fn = 4. Rounding can push the difference just below
  // zero, hence the clamp before the root.
  const double Fn = std::sqrt(std::fmax(F[0] * F[0] + F[1] * F[1] - Ft * Ft, 0.0));
  const double area = R(1, m);
  // On a vanishing area words 4 and 5 keep their former values instead of being divided by almost
  // nothing.
  if (area <= static_cast<double>(1e-11f)) return;
  R(4, m) = Ft / area;
  R(5, m) = Fn / area;
}

std::vector<std::int32_t> wearContactValues(const ContactData& M, const WearRecordInputs& in,
                                            View<double> R) {
  // One extra element lets node numbers index directly; element 0 is not a node.
  const std::size_t n = std::size_t(M.NUMNP > 0 ? M.NUMNP : 0) + 1;
  std::vector<std::int32_t> near(n, 0), partner(n, 0);
  // Must finish for all boundaries first, because partnerSegment reads the nearest segments and
  // tractions it stores.
  slavePass(M, in, R, near, partner);
  for (std::int32_t B = 1; B <= M.NUMBDY; ++B) {
    if (M.bnd.firstNode(B) < 1) continue;
    for (std::int32_t p = 1; p <= M.bnd.nodeCount(B) - 1; ++p)
      partnerSegment(M, in, R, near, partner, B, p);
  }
  return partner;
}

}  // namespace kal
