/*
 * Builds and updates the pair records that tie slave nodes and segments to a master boundary made
 * of mesh nodes. PAIRCK walks a slave boundary, searches a master segment for each contacting node
 * through SLFPAR, and appends node or segment records behind a counter owned by the caller. The
 * tracking routines later shift the master positions in those records as nodes slide, and CRNPAR
 * adds corner entries from the finished records. Boundaries are closed lists whose last position
 * repeats the first, so position arithmetic wraps by N - 1. Searching and tracking can move slave
 * nodes, so the order of calls affects later distances.
 */
#include "fem2d/contact/meshed_pairs.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "fem2d/common/blocks.h"
#include "fem2d/common/contact_blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/contact/contact_checks.h"
#include "fem2d/geometry/blocks.h"
#include "fem2d/geometry/projections.h"
#include "fem2d/geometry/vectors.h"
#include "lib2d/format.h"
#include "lib2d/units.h"

namespace kal {

namespace {

// A node has two code words, and a match in either one counts.
bool hasCode(const ContactData& M, std::int32_t n, std::int32_t c) {
  return M.code(n, 1) == c || M.code(n, 2) == c;
}

// Both nodes carry code 1 in either word.
bool bothPrescribed(const ContactData& M, std::int32_t a, std::int32_t b) {
  return hasCode(M, a, 1) && hasCode(M, b, 1);
}

// The two nodes share a negative code.
bool shareNegative(const ContactData& M, std::int32_t a, std::int32_t b) {
  for (int k = 1; k <= 2; ++k)
    if (M.code(a, k) < 0 && hasCode(M, b, M.code(a, k))) return true;
  return false;
}

// The contact tolerance, or when it is 0 the length times the larger of GLMT 1 and 2.
double cornerThreshold(double length) {
  // The tolerance is doubled before use, and the result is compared with distances, not with
  // fractions of a segment.
  const double T = 2.0 * contactTolerance();
  return T != 0.0 ? T : length * std::max(GLMT.words(1), GLMT.words(2));
}

// Angle between the directions from the middle point to its neighbours, shifted into 0 to 2 pi: a
// result of -pi/2 becomes 3 pi/2, so a reflex corner is not taken for a sharp one.
double angleAt(const double* prev, const double* at, const double* next) {
  const double a[2] = {prev[0] - at[0], prev[1] - at[1]};
  const double b[2] = {next[0] - at[0], next[1] - at[1]};
  double angle = 0.0;
  VANGLE(a, b, angle);
  return angle < 0.0 ? angle + 2.0 * GEO_PI : angle;
}

// SLFCHK: 1 search the segment, 0 skip it, -1 use the stored point (into foot).
std::int32_t SLFCHK(const ContactData& M, const DetectionTables& T, const NodalPairs& c,
                    std::int32_t k, double searchTol, double* foot) {
  const std::int64_t g = M.bnd.firstNode(c.Mb) + k - 1;
  const std::int32_t a = std::abs(T.nodTch(g, 1)), b = std::abs(T.nodTch(g, 3));
  const std::int32_t cc = std::abs(T.nodTch(g, 5)), d = std::abs(T.nodTch(g, 6));
  const std::int32_t S = c.S;
  // Without a touch entry at either end, with this slave at both ends, or with no entry in words 5
  // and 6, nothing restricts the segment and it is searched normally.
  if ((a == 0 && b == 0) || (a == S && b == S) || (cc == 0 && d == 0)) return 1;
  // Both ends name the same other boundary, as the zero case has already returned, so the segment
  // is taken as covered by it.
  if (a == b) return 0;
  int end = 0;
  // A stored point counts only if its word names the boundary at the opposite end, and that is
  // neither 0 nor this slave. When both tests hold, end 2 wins.
  if (cc == b && b != 0 && b != S) end = 1;
  if (d == a && a != 0 && a != S) end = 2;
  if (end == 0) return 1;
  const std::int32_t N = M.bnd.nodeCount(c.Mb);
  const double* P1 = M.xy(M.node(c.Mb, k));
  const double* P2 = M.xy(M.node(c.Mb, k + 1 >= N ? N : k + 1));
  const double lambda = T.segPar(g, end);
  const double L = pointDistance(P1, P2);
  // lambda runs from 0 at P1 to 1 at P2, for both ends alike.
  foot[0] = (1.0 - lambda) * P1[0] + lambda * P2[0];
  foot[1] = (1.0 - lambda) * P1[1] + lambda * P2[1];
  // Distance of the stored point from P1 for end 1 and from P2 for end 2: lambda = 0.3 and L = 10
  // give 3 or 7. A point within a fifth of searchTol of that node leaves too little free length,
  // and the segment is skipped.
  const double away = end == 1 ? lambda * L : (1.0 - lambda) * L;
  return away <= 0.2 * searchTol ? 0 : -1;
}

}  // namespace

// Filters the master segments, keeps the nearest of the rest and computes the foot point only for
// that one. The node itself is not moved here; search does that.
SegmentHit SLFPAR(const ContactData& M, const DetectionTables& T, const NodalPairs& c,
                  std::int32_t n, double searchTol) {
  SegmentHit hit;
  const std::int32_t N = M.bnd.nodeCount(c.Mb);
  const bool self = c.S == c.Mb;
  const std::int32_t minusS = -c.S, minusM = -c.Mb;
  const bool slaveOnMaster = M.code(n, 1) == minusM && M.code(n, 2) == minusM;
  // Also the search limit: a segment at this distance or farther is never chosen, and the hit then
  // stays at segment 0.
  double best = 1.0E5;
  bool useStored = false;
  double stored[2] = {0.0, 0.0};
  for (std::int32_t k = 1; k <= N - 1; ++k) {
    const std::int32_t a = M.node(c.Mb, k), b = M.node(c.Mb, k + 1);
    // In self contact, a node not yet coded -S in both words accepts only segments that carry -S
    // somewhere and have at most one negative code of another boundary.
    if (self && !(M.code(n, 1) == minusS && M.code(n, 2) == minusS)) {
      const std::int32_t codes[4] = {M.code(a, 1), M.code(a, 2), M.code(b, 1), M.code(b, 2)};
      int mine = 0, others = 0;
      for (std::int32_t v : codes) {
        if (v == minusS) ++mine;
        if (v < 0 && v != minusS) ++others;
      }
      if (mine == 0) continue;
      if (others > 1) {
        if (DBGW.IDEBUG >= 1)
          writeFree(IOUT, {"Skip self contact", a, b, codes[0], codes[1], codes[2], codes[3]});
        continue;
      }
    } else if (!self && bothPrescribed(M, a, b)) {
      continue;
    }
    // Sharing a negative code means both nodes already lie on the same other boundary. The test is
    // dropped for a node that is coded to this master in both words.
    if (!slaveOnMaster && shareNegative(M, a, b)) continue;
    // A segment that ends in the node itself would have distance zero and win every search.
    if (a == n || b == n) continue;
    double point[2] = {0.0, 0.0};
    std::int32_t flag = 1;
    // The touch tables are consulted only in the deformation mode and between different
    // boundaries; otherwise flag stays 1.
    if (c.mode == 1 && !self) {
      flag = SLFCHK(M, T, c, k, searchTol, point);
      if (flag == 0) continue;
    }
    // The projection works on a copy, as M.xy(n) gives the mesh coordinates themselves.
    double q[2] = {M.xy(n)[0], M.xy(n)[1]}, L = 0.0, d = 0.0, t = 0.0;
    PRJSEG(q, M.xy(a), M.xy(b), L, d, t, 1);
    (void)L;
    // Only a strictly smaller distance replaces the best, so of two segments equally near, for
    // example at their common node, the one with the lower position stays.
    if (std::fabs(d) >= best) continue;
    best = std::fabs(d);
    hit.segment = k;
    // The unit direction of the segment from its own length (the projection's length is
    // bounded below); a segment of no length has none.
    const double len = pointDistance(M.xy(a), M.xy(b));
    hit.dir[0] = len > 0.0 ? (M.xy(b)[0] - M.xy(a)[0]) / len : 0.0;
    hit.dir[1] = len > 0.0 ? (M.xy(b)[1] - M.xy(a)[1]) / len : 0.0;
    // Set anew for each better segment, so a stored point from an earlier candidate cannot survive
    // with a later segment.
    useStored = flag == -1;
    stored[0] = point[0], stored[1] = point[1];
  }
  if (hit.segment == 0) return hit;
  const std::int32_t k = hit.segment;
  const double* A = M.xy(M.node(c.Mb, k));
  const double* B = M.xy(M.node(c.Mb, k + 1));
  hit.foot[0] = M.xy(n)[0], hit.foot[1] = M.xy(n)[1];
  if (useStored) {
    hit.foot[0] = stored[0], hit.foot[1] = stored[1];
  } else {
    double L = 0.0, d = 0.0, t = 0.0;
    PRJSEG(hit.foot, A, B, L, d, t, 2);
  }
  // The first node is tested first, so on a very short segment the lower position is reported.
  if (pointDistance(hit.foot, A) <= 1.0E-9)
    hit.coinciding = k;
  else if (pointDistance(hit.foot, B) <= 1.0E-9)
    hit.coinciding = k + 1;
  return hit;
}

namespace {

// State shared by the steps of one PAIRCK call. NIFREC is a reference, so appended records advance
// the caller's counter at once.
struct Walk {
  const ContactData& M;
  const DetectionTables& T;
  const PairTable& P;
  std::int32_t& NIFREC;
  const NodalPairs& c;
  std::int32_t first = 0;  // first record of this call
  double searchTol = 1.0E-8;
};

// Searches the master for slave position p; moves the node onto it. Returns the segment.
std::int32_t search(Walk& w, std::int32_t p) {
  const ContactData& M = w.M;
  const std::int32_t n = M.node(w.c.S, p);
  // With more than one other boundary the tolerance becomes the mean length of the two slave
  // segments at the node: lengths 2 and 4 give 3. Position 1 looks back to N - 1 and position N
  // ahead to 2, since both are the same node.
  if (w.c.otherFlagged > 1) {
    const std::int32_t N = M.bnd.nodeCount(w.c.S);
    const double* X = M.xy(n);
    const double a = pointDistance(X, M.xy(M.node(w.c.S, p == 1 ? N - 1 : p - 1)));
    const double b = pointDistance(X, M.xy(M.node(w.c.S, p >= N ? 2 : p + 1)));
    w.searchTol = 0.5 * (a + b);
  }
  const SegmentHit hit = SLFPAR(M, w.T, w.c, n, w.searchTol);
  // The segment is reported in any case, but the node stays where it is without a hit, in heat
  // transfer, or when IEPCON is set.
  if (hit.segment == 0 || w.c.mode != 1 || CNTW.IEPCON != 0) return hit.segment;
  double* X = M.xy(n);
  if (GETP.IGEOTP == 2 || GETP.IGEOTP > 3) {
    X[0] = hit.foot[0];
    X[1] = hit.foot[1];
  } else {
    // In these geometries a node with x prescribed at practically zero velocity, such as one on
    // the axis, keeps its x and takes only the y of the foot point.
    if (!(M.code(n, 1) == 1 && std::fabs(M.vel(n, 1)) <= 1.0E-8)) X[0] = hit.foot[0];
    X[1] = hit.foot[1];
  }
  return hit.segment;
}

void zeroLengthMessage(std::initializer_list<FmtArg> nodes) {
  writeFree(IOUT, {});
  writeFmt(IOUT, "(' Zero Element Length is Detected (Nodal Pairs) ',4I7)", nodes);
}

// Type 1 record of slave position p on master segment m (moving on past zero segments).
void nodeRecord(Walk& w, std::int32_t p, std::int32_t m) {
  const ContactData& M = w.M;
  const std::int32_t n = M.node(w.c.S, p);
  // The walk starts at position N and ends at position 1, which is the same node. Comparing with
  // the first record of this call prevents a second record for it.
  if (w.NIFREC >= w.first) {
    if (M.node(w.c.S, w.P(w.first, 4)) == n) return;
    // Word 5 of a type 1 record is a master position, not a slave position.
    if (w.P(w.first, 1) != cnp::nodeOnSegment && M.node(w.c.S, w.P(w.first, 5)) == n) return;
  }
  const std::int32_t N = M.bnd.nodeCount(w.c.Mb);
  // At most N attempts, so a master made only of zero segments ends without a record instead of
  // looping forever.
  for (std::int32_t tries = 0; tries < N; ++tries) {
    // Position N is the same node as 1, so its successor is 2.
    const std::int32_t m1 = m + 1 > N ? 2 : m + 1;
    const std::int32_t a = M.node(w.c.Mb, m), b = M.node(w.c.Mb, m1);
    if (pointDistance(M.xy(a), M.xy(b)) > 1.0E-15) {
      appendPair(w.P, w.NIFREC, cnp::nodeOnSegment, w.c.S, w.c.Mb, p, m, m1, 0);
      return;
    }
    zeroLengthMessage({n, a, b});
    m = nextPosition(m, N);
  }
}

void mismatchAdvice(const Walk& w, std::int64_t r) {
  const ContactData& M = w.M;
  const PairTable& P = w.P;
  // Words 4 and 5 are positions on the slave and words 6 and 7 on the master; the messages print
  // the node numbers behind them.
  auto slaveNode = [&](int k) { return M.node(P(r, 2), P(r, k)); };
  auto masterNode = [&](int k) { return M.node(P(r, 3), P(r, k)); };
  writeFree(IOUT, {});
  writeFmt(IOUT, "(' REMESHING IS HIGHLY RECOMMENDED BECAUSE OF ')");
  writeFmt(IOUT, "(' UNBALANCED MISMATCH BETWEEN SLAVE AND MASTER')");
  if (P(r, 1) == cnp::segmentOnRun) {
    writeFmt(IOUT, "(' CONTACT TYPE :',I8)", {P(r, 1)});
    writeFmt(IOUT, "(' MASTER BOUNDARY NO.:',I8)", {P(r, 3)});
    writeFmt(IOUT, "('  SLAVE BOUNDARY NO.:',I8)", {P(r, 2)});
    writeFmt(IOUT, "(' MASTER NODE NO.:',2I8)", {masterNode(6), masterNode(7)});
    writeFmt(IOUT, "('  SLAVE NODE NO.:',2I8)", {slaveNode(4), slaveNode(5)});
  } else {
    writeFmt(IOUT, "('    TYPE  SLAVE  MASTER  NODE(S) NODE(s) NODE(M) NODE(M)')");
    writeFmt(IOUT, "(10I8)",
             {P(r, 1), P(r, 2), P(r, 3), P(r, 4), P(r, 5), P(r, 6), P(r, 7), slaveNode(4),
              slaveNode(5), masterNode(6), masterNode(7)});
  }
}

// The segment record of slave positions p (on master segment m1) and q (on m2). Returns
// false when it spans more than seven master segments: the walk ends with the remeshing
// advice, and the record stays unless its run is longer than a pair element holds
// (kMaxRunNodes master nodes), when it is switched off.
bool segmentRecord(Walk& w, std::int32_t p, std::int32_t q, std::int32_t m1, std::int32_t m2) {
  const ContactData& M = w.M;
  const std::int32_t N = M.bnd.nodeCount(w.c.Mb);
  auto wrap = [&](std::int32_t m) { return m >= N ? m - (N - 1) : m; };
  auto X = [&](std::int32_t m) { return M.xy(M.node(w.c.Mb, wrap(m))); };
  const double* A = M.xy(M.node(w.c.S, p));
  const double* B = M.xy(M.node(w.c.S, q));
  // Number of master segments spanned, both ends included. The master rises while the slave
  // positions fall. With N = 20, m1 = 18 and m2 = 2 it is 2 - 18 + 1 + 19 = 4: segments 18, 19, 1
  // and 2.
  const std::int32_t k = m2 >= m1 ? m2 - m1 + 1 : m2 - m1 + 1 + (N - 1);
  std::int32_t type = cnp::segmentOnRun, r1 = m1, r2 = m2 + 1;
  if (m2 == m1) {
    type = cnp::segmentOnSegment;
  } else if (k == 2) {
    // Two segments meet at the node m2. If a slave node sits on it, that node only touches one of
    // the segments, and the record shrinks to the segment the slave really covers.
    const double* shared = X(m2);
    const bool nearA = pointDistance(shared, A) <= 1.0E-8;
    const bool nearB = pointDistance(shared, B) <= 1.0E-8;
    if (nearA)
      type = cnp::segmentOnSegment, r1 = m2;
    else if (nearB)
      type = cnp::segmentOnSegment, r2 = m1 + 1;
  } else {
    // The same trimming for longer spans: the first segment drops out when A lies on its far node,
    // the last when B lies on its near node.
    const bool d1 = pointDistance(A, X(m1 + 1)) <= 1.0E-8;
    const bool d2 = pointDistance(B, X(m2)) <= 1.0E-8;
    if (d1 && d2)
      type = cnp::segmentOnSegment, r1 = m1 + 1, r2 = m2;
    else if (d1)
      r1 = m1 + 1;
    else if (d2)
      r2 = m2;
  }
  if (type == cnp::segmentOnSegment && m2 == m1) r2 = m1 + 1;
  // Brings the ends back into 1 to N - 1: with N = 20, an end at position 20 becomes 1.
  r1 = wrap(r1), r2 = wrap(r2);
  // A slave segment and a run-end master segment both of zero length: discarded.
  const double* E1 = X(r2 == 1 ? N - 1 : r2 - 1);
  if (pointDistance(A, B) <= 1.0E-15 && pointDistance(E1, X(r2)) <= 1.0E-15) {
    zeroLengthMessage({M.node(w.c.S, p), M.node(w.c.S, q), M.node(w.c.Mb, r2 == 1 ? N - 1 : r2 - 1),
                       M.node(w.c.Mb, r2)});
    return true;
  }
  appendPair(w.P, w.NIFREC, type, w.c.S, w.c.Mb, p, q, r1, r2);
  // k counts the segments before trimming, whereas the length test below looks at the nodes of the
  // run as stored.
  if (k > 7) {
    mismatchAdvice(w, w.NIFREC);
    if (masterRunLength(w.P, w.NIFREC, N) > kMaxRunNodes)
      w.P(w.NIFREC, cnp::type) = cnp::derivedRun;
    return false;
  }
  return true;
}

}  // namespace

// Positions are visited from N down to 1. Two neighbours that both find a segment give a segment
// record; a contacting node that is in no segment record gets a node record. If positions 9, 8 and
// 5 touch, the result is one segment record 9-8 and one node record for 5.
void PAIRCK(const ContactData& M, const DetectionTables& T, const PairTable& P,
            std::int32_t& NIFREC, const NodalPairs& c) {
  Walk w{M, T, P, NIFREC, c};
  w.first = NIFREC + 1;
  const std::int32_t N = M.bnd.nodeCount(c.S);
  auto contacting = [&](std::int32_t p) {
    const std::int32_t n = M.node(c.S, p);
    return M.code(n, 1) == -c.Mb || M.code(n, 2) == -c.Mb;
  };
  std::int32_t p = N, mp = 0;
  // known means mp already holds the segment of p; inSegment means p closed the previous segment
  // record and needs no node record of its own.
  bool known = false, inSegment = false;
  while (p >= 1) {
    if (!known) {
      if (!contacting(p) || (mp = search(w, p)) == 0) {
        --p;
        continue;
      }
      known = true;
      inSegment = false;
    }
    const std::int32_t q = p - 1;
    std::int32_t mq = 0;
    // In self contact mq stays 0, so only node records arise there.
    if (c.S != c.Mb && q >= 1 && contacting(q)) mq = search(w, q);
    if (mq != 0) {
      // A false return ends the whole walk, so lower positions get no records in this call.
      if (!segmentRecord(w, p, q, mp, mq)) return;
      // The segment found for q is carried over, which avoids a second search after the node has
      // been moved.
      p = q, mp = mq, inSegment = true;
      continue;
    }
    if (!inSegment) nodeRecord(w, p, mp);
    p = q;
    known = false;
  }
}

// ----- Tracking on meshed masters ---------------------------------------------------------

namespace {

bool untrackedNode(const ContactData& M, std::int32_t n) {
  // Nodes with two equal codes of zero or below, and nodes with the stick code in either word, do
  // not slide along the master.
  const std::int32_t c1 = M.code(n, 1), c2 = M.code(n, 2);
  return (c1 == c2 && c1 < 1) || c1 == kStickCode || c2 == kStickCode;
}

// Both nodes coded alike in both words with the same negative code.
bool bothStuck(const ContactData& M, std::int32_t a, std::int32_t b) {
  const std::int32_t c = M.code(a, 1);
  return c < 0 && M.code(a, 2) == c && M.code(b, 1) == c && M.code(b, 2) == c;
}

double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1]; }

void place(double* X, const double* from, const double* towards, double tau) {
  const double dx = towards[0] - from[0], dy = towards[1] - from[1];
  const double L = std::hypot(dx, dy);
  if (!(L > 0.0)) return;
  X[0] = from[0] + tau * dx / L;
  X[1] = from[1] + tau * dy / L;
}

}  // namespace

// Moves a type 1 pair to the adjoining master segment when its node is at an end of the present
// one and still moving outward. A node between the ends, or one moving back in, changes nothing.
void TRKND1(const ContactData& M, const PairTable& P, std::int64_t r, double tau) {
  const std::int32_t S = P(r, 2), Mb = P(r, 3), N = M.bnd.nodeCount(Mb);
  const std::int32_t n = M.node(S, P(r, 4));
  if (untrackedNode(M, n)) return;
  const std::int32_t p = P(r, 5), q = P(r, 6);
  const std::int32_t nP = M.node(Mb, p), nQ = M.node(Mb, q);
  const double *XP = M.xy(nP), *XQ = M.xy(nQ);
  double* X = M.xy(n);
  double f[2] = {X[0], X[1]}, L = 0.0, d = 0.0, t = 0.0;
  PRJSEG(f, XP, XQ, L, d, t, 1);
  const double QP[2] = {XQ[0] - XP[0], XQ[1] - XP[1]};
  if (std::fabs(t) <= tau) {
    const double v[2] = {M.vel(n, 1) - M.vel(nP, 1), M.vel(n, 2) - M.vel(nP, 2)};
    // QP points from P to Q, so only a negative product means the node is leaving over P.
    if (dot(v, QP) >= 0.0) return;
    const std::int32_t o = prevPosition(p, N), nO = M.node(Mb, o);
    if (bothPrescribed(M, nO, nP) || bothStuck(M, nO, nP)) return;
    // The node is set just past the corner on the new segment, so that its position agrees with
    // the positions written to the record.
    place(X, XP, M.xy(nO), tau);
    P(r, 5) = o, P(r, 6) = p;
  } else if (std::fabs(t - 1.0) <= tau) {
    const double v[2] = {M.vel(n, 1) - M.vel(nQ, 1), M.vel(n, 2) - M.vel(nQ, 2)};
    if (dot(QP, v) <= 0.0) return;
    // As position N repeats 1, going on from N leads to 2: a pair 9, 10 with N = 10 becomes 10, 2.
    const std::int32_t o = q + 1 > N ? 2 : q + 1, nO = M.node(Mb, o);
    if (bothPrescribed(M, nQ, nO) || bothStuck(M, nQ, nO)) return;
    place(X, XQ, M.xy(nO), tau);
    P(r, 5) = q, P(r, 6) = o;
  }
}

std::int32_t RUNNBR(const std::int32_t* record, std::int32_t boundary, std::int32_t direction) {
  // The record's third word is read for the forward direction and its first for the backward one.
  // The smallest integer is tested apart because its absolute value does not fit the type.
  const std::int32_t v = direction > 0 ? record[2] : record[0];
  if (v != 0 && v != std::numeric_limits<std::int32_t>::min() && std::abs(v) != boundary) return 0;
  return 1;
}

namespace {

// One end of a run: the run position c (start, dir +1) or d (end, dir -1) against slave
// node A. The segment of the run end runs from c to its inner neighbour.
std::int32_t trackRunEnd(const ContactData& M, const DetectionTables& T, std::int32_t S,
                         std::int32_t Mb, std::int32_t c, std::int32_t A, int dir, double tau) {
  const std::int32_t N = M.bnd.nodeCount(Mb);
  const std::int32_t c1 = M.code(A, 1), c2 = M.code(A, 2);
  if ((c1 == c2 && c1 <= 0) || c1 == kStickCode) return c;
  // Outward and inward neighbours along the run direction.
  auto inward = [&](std::int32_t m) { return dir > 0 ? nextPosition(m, N) : prevPosition(m, N); };
  auto outward = [&](std::int32_t m) { return dir > 0 ? prevPosition(m, N) : nextPosition(m, N); };
  auto X = [&](std::int32_t m) { return M.xy(M.node(Mb, m)); };
  auto V = [&](std::int32_t n, std::int32_t m, double* out) {
    const std::int32_t nm = M.node(Mb, m);
    out[0] = M.vel(n, 1) - M.vel(nm, 1), out[1] = M.vel(n, 2) - M.vel(nm, 2);
  };
  const std::int32_t ci = inward(c);
  const double *C = X(c), *Ci = X(ci);
  double* XA = M.xy(A);
  double f[2] = {XA[0], XA[1]}, L = 0.0, d = 0.0, t = 0.0;
  PRJSEG(f, C, Ci, L, d, t, 1);
  // Distance of the slave node from the run end along its segment, comparable with tau, while t is
  // the fraction of that segment.
  const double w = L * t;
  const int state = t > 1.0 ? 1 : (t < 0.0 ? -1 : 0);
  const double CCi[2] = {Ci[0] - C[0], Ci[1] - C[1]};
  std::int32_t moved = c;
  bool place1 = false, place2 = false;
  // One step only per call: inward when the node has passed the inner neighbour, outward when it
  // lies before the run end.
  auto byState = [&]() {
    if (state == 1) moved = inward(c);
    if (state == -1) moved = outward(c);
  };
  if (std::fabs(w) > tau) {
    double v[2];
    V(A, ci, v);
    // Close to the inner neighbour and moving on inward, the run end steps there before the node
    // has actually passed it.
    if (std::fabs(w - L) <= tau && dot(v, CCi) > 0.0) {
      moved = ci;
      place1 = true;
    } else {
      byState();
    }
  } else {
    std::int32_t allow = 0;
    const std::int64_t g0 = M.bnd.firstNode(Mb) - 1;
    // At the run end itself, a step is considered only if the touch record of the segment
    // concerned names no boundary other than S.
    if (std::fabs(t) <= 0.001)
      allow = RUNNBR(T.NODTCH.at(7 * (g0 + outward(c) - 1) + 1), S, -dir);
    else if (t > 0.999)
      allow = RUNNBR(T.NODTCH.at(7 * (g0 + ci - 1) + 1), S, dir);
    if (allow == 1) {
      double v[2];
      V(A, c, v);
      if (dot(v, CCi) < 0.0) {
        moved = outward(c);
        place2 = true;
      } else {
        byState();
      }
    }
  }
  if (moved == c) return c;
  // Undo when the new end segment is held or lies on a rigid object at both nodes.
  const std::int32_t a = M.node(Mb, moved), b = M.node(Mb, inward(moved));
  const bool neg = (M.code(a, 1) < 0 || M.code(a, 2) < 0) && (M.code(b, 1) < 0 || M.code(b, 2) < 0);
  if (bothPrescribed(M, a, b) || neg) return c;
  // Placement waits until the new segment has been accepted, so a refused step leaves the
  // coordinates as they were.
  if (place1) place(XA, Ci, X(inward(ci)), tau);
  if (place2) place(XA, C, X(outward(c)), tau);
  return moved;
}

void storeRun(const ContactData& M, const PairTable& P, std::int64_t r, std::int32_t c,
              std::int32_t d) {
  const std::int32_t N = M.bnd.nodeCount(P(r, 3));
  P(r, 6) = c, P(r, 7) = d;
  // Nodes in the run, which may cross the seam: with N = 20, c = 18 and d = 2 there are 20 - 18 +
  // 2 = 4 of them, 18, 19, 1 and 2. The type follows from the length, so it can change in either
  // direction as the run grows or shrinks.
  const std::int32_t len = c > d ? N - c + d : d - c + 1;
  P(r, 1) = len == 2 ? cnp::segmentOnSegment : cnp::segmentOnRun;
}

}  // namespace

void TRKRUN(const ContactData& M, const DetectionTables& T, const PairTable& P, std::int64_t r,
            double tau) {
  const std::int32_t S = P(r, 2), Mb = P(r, 3);
  const std::int32_t A = M.node(S, P(r, 4)), B = M.node(S, P(r, 5));
  // Each end is tracked from the positions stored before the call; the record is rewritten only
  // when both results are known.
  const std::int32_t c = trackRunEnd(M, T, S, Mb, P(r, 6), A, 1, tau);
  const std::int32_t d = trackRunEnd(M, T, S, Mb, P(r, 7), B, -1, tau);
  storeRun(M, P, r, c, d);
}

// Snaps a slave node onto the master node next to its run end when it has nearly reached it, and
// shortens the run by that segment. It applies only where the two end segments form a sharp
// corner.
void RUNCRN(const ContactData& M, const PairTable& P, std::int64_t r) {
  if (P(r, 1) != cnp::segmentOnRun) return;
  const std::int32_t S = P(r, 2), Mb = P(r, 3), N = M.bnd.nodeCount(Mb);
  std::int32_t c = P(r, 6), d = P(r, 7);
  const std::int32_t c1 = nextPosition(c, N), d1 = prevPosition(d, N);
  const double *C = M.xy(M.node(Mb, c)), *D = M.xy(M.node(Mb, d));
  const double *Cp = M.xy(M.node(Mb, c1)), *Dp = M.xy(M.node(Mb, d1));
  double* A = M.xy(M.node(S, P(r, 4)));
  double* B = M.xy(M.node(S, P(r, 5)));
  const double u[2] = {C[0] - Cp[0], C[1] - Cp[1]}, v[2] = {D[0] - Dp[0], D[1] - Dp[1]};
  double angle = 0.0;
  VANGLE(u, v, angle);
  if (angle < 0.0) angle += 2.0 * GEO_PI;
  // The limit is about 95 degrees between the directions in which the two end segments leave the
  // run.
  if (angle > GEO_PI / 1.9) return;
  const double L1 = pointDistance(C, Cp), L2 = pointDistance(D, Dp);
  if (!(L1 > 0.0) || !(L2 > 0.0)) return;
  // Share of the end segment already covered. With L1 = 2 and A at 1.96 from C, r1 is 0.98 and the
  // remaining 0.04 must be below the threshold to snap.
  const double r1 = pointDistance(A, C) / L1, r2 = pointDistance(B, D) / L2;
  if (r1 < 0.95 && r2 < 0.95) return;
  const double Tc = cornerThreshold(std::max(L1, L2));
  if (r1 > 0.95 && (1.0 - r1) * L1 < Tc) {
    A[0] = Cp[0], A[1] = Cp[1];
    c = c1;
  }
  if (r2 > 0.95 && (1.0 - r2) * L2 < Tc) {
    B[0] = Dp[0], B[1] = Dp[1];
    d = d1;
  }
  storeRun(M, P, r, c, d);
}

void CRNPAR(const ContactData& M, const PairTable& P, std::vector<ContactRun>& runs, std::int32_t J,
            std::int32_t I) {
  const std::int32_t Ns = M.bnd.nodeCount(J), Nm = M.bnd.nodeCount(I);
  for (ContactRun& run : runs) {
    const std::int32_t o = run.start, t = run.end;
    std::int64_t ro = 0, rt = 0;
    for (std::int64_t r = 1; r <= IFNM.NIFREC; ++r) {
      const std::int32_t type = P(r, 1);
      if (type == cnp::nodeOnSegment || type == cnp::segmentOnRigid) continue;
      if (P(r, 2) != J && P(r, 3) != I) continue;
      if (P(r, 4) == o || P(r, 5) == o) ro = r;
      if (P(r, 4) == t || P(r, 5) == t) rt = r;
    }
    if (ro == 0 || rt == 0) continue;
    // Slave and master positions run in opposite senses, so the master nodes of the contact lie
    // between mt, from the run's end, and mo, from its start.
    std::int32_t mo = P(ro, 5) == o ? P(ro, 7) : P(ro, 6);
    const std::int32_t mt = P(rt, 4) == t ? P(rt, 6) : P(rt, 7);
    // Unrolls the seam: with Nm = 20, mt = 18 and mo = 3, mo becomes 22 and the loop visits 19, 20
    // and 21, which are positions 19, 1 and 2.
    if (mo < mt) mo += Nm - 1;
    for (std::int32_t q0 = mt + 1; q0 < mo; ++q0) {
      const std::int32_t q = q0 >= Nm ? q0 - (Nm - 1) : q0;
      const double* Xq = M.xy(M.node(I, q));
      const double* Xp = M.xy(M.node(I, prevPosition(q, Nm)));
      const double* Xn = M.xy(M.node(I, nextPosition(q, Nm)));
      // Only corners sharper than 120 degrees get an entry.
      if (angleAt(Xp, Xq, Xn) >= GEO_PI / 1.5) continue;
      // The slave side is unrolled likewise: Ns = 30, start 28 and end 2 give last = 31, hence
      // positions 28, 29, 1 and 2.
      std::int32_t last = t < o ? t + Ns - 1 : t, nearest = 0;
      double best = 1.0E6;
      for (std::int32_t s0 = o; s0 <= last; ++s0) {
        const std::int32_t s = s0 >= Ns ? s0 - (Ns - 1) : s0;
        const double dist = pointDistance(M.xy(M.node(J, s)), Xq);
        if (dist < best) best = dist, nearest = s;
      }
      const double threshold =
          cornerThreshold(std::max(pointDistance(Xp, Xq), pointDistance(Xq, Xn)));
      if (nearest != 0 && best < threshold) {
        run.start = -run.start;
        run.end = -run.end;
        // Words 4 and 5 hold the slave and the master position, which is where TIEPEN reads its
        // two nodes.
        appendPair(P, IFNM.NIFTOT, cnp::corner, J, I, nearest, q, 0, 0);
      }
    }
  }
}

}  // namespace kal
