/*
 * Takes boundary nodes off one of two contact boundaries when both run nearly the same way at the
 * node. NODREL visits the nodes of each object, gets a local length from ADJLEN and the boundary
 * pair from CODPR2, and hands the node to RELRIG when both boundaries have entities or to RELDEF
 * when neither has; a mixed pair is left as it is. Both place a probe point half the local length
 * ahead along the motion and drop the boundary farther from it. The codes and counters change in
 * place, so a later visit to the same node sees the result.
 */
#include "fem2d/contact/release.h"

#include <algorithm>
#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/contact/pair_builders.h"
#include "fem2d/geometry/projections.h"
#include "fem2d/geometry/searches.h"
#include "fem2d/geometry/vectors.h"
#include "lib2d/format.h"
#include "lib2d/units.h"

namespace kal {

void CODPR2(std::int32_t c1, std::int32_t c2, std::int32_t& b1, std::int32_t& b2) {
  b1 = 0, b2 = 0;
  // Equal codes name one boundary, so there is nothing to choose between; codes -7 and -3 give b1
  // = 3 and b2 = 7.
  if (c1 >= 0 || c2 >= 0 || c1 == c2) return;
  b1 = std::min(-c1, -c2);
  b2 = std::max(-c1, -c2);
}

void UNITVC(const double* a, const double* b, double* unit, double& length) {
  const double dx = a[0] - b[0], dy = a[1] - b[1];
  const double sq = dx * dx + dy * dy;
  // The floor keeps the divisions below finite: coincident points give a zero vector and a length
  // of about 3.2e-8.
  length = sq <= 1.0E-15 ? std::sqrt(1.0E-15) : std::sqrt(sq);
  unit[0] = dx / length;
  unit[1] = dy / length;
}

namespace {

// Clears the codes that tie node n to `released`, keeping `kept`.
void release(const ContactData& M, std::int32_t n, std::int32_t released, std::int32_t kept,
             std::int32_t& counter) {
  for (int k = 1; k <= 2; ++k) {
    std::int32_t& c = M.code(n, k);
    if (c != -released) continue;
    writeFmt(IOUT, "(' Info: Node ',I6,' is released from boundary ',I6)", {n, released});
    c = 0;
    counter += 1;
  }
  // A node left without a code would be in contact with neither boundary, so the kept one is
  // entered as its second code.
  if (M.code(n, 1) == 0 && M.code(n, 2) == 0) M.code(n, 2) = -kept;
}

// Nearest entity of boundary b to X: its entity number (0: none) and unit tangent.
std::int32_t nearest(const ContactData& M, const DetectionTables& T, std::int32_t b,
                     const double* X, double Lr, double* tangent) {
  NearestEntity s;
  s.count = M.bnd.entityCount(b);
  s.ent = M.entities(b);
  s.entEnd = T.ENTEND.at(4 * std::int64_t(M.bnd.firstEntityWord(b) / 6) + 1);
  s.master = b;
  s.mode = 1;
  s.Lr = Lr;
  double P[2] = {X[0], X[1]}, distance = 0.0;
  return NRENTS(s, P, tangent, distance);
}

void RELRIG(const ContactData& M, const DetectionTables& T, std::int32_t n, std::int32_t b1,
            std::int32_t b2, double Lr, std::int32_t& counter) {
  const double* X = M.xy(n);
  double t1[2] = {0.0, 0.0}, t2[2] = {0.0, 0.0};
  const std::int32_t e1 = nearest(M, T, b1, X, Lr, t1);
  const std::int32_t e2 = nearest(M, T, b2, X, Lr, t2);
  if (e1 == 0 || e2 == 0) return;
  const double* E1 = entityAt(M.entities(b1), e1);
  const double* E2 = entityAt(M.entities(b2), e2);
  // The signed cosine must reach 0.5, that is at most 60 degrees between the tangents, and
  // opposite directions fail. Both entities need type word 1 because the distances below are taken
  // to the straight line through their two stored points.
  if (t1[0] * t2[0] + t1[1] * t2[1] < 0.5 || E1[0] != 1.0 || E2[0] != 1.0) return;
  const double v[2] = {M.vel(n, 1), M.vel(n, 2)};
  const double speed = std::hypot(v[0], v[1]);
  if (speed <= 1.0E-10) return;
  // With X = (2, 1), v = (3, 4) and Lr = 0.4, the speed is 5 and the probe is (2.12, 1.16).
  const double P[2] = {X[0] + 0.5 * Lr * v[0] / speed, X[1] + 0.5 * Lr * v[1] / speed};
  double q[2] = {P[0], P[1]}, len = 0.0, d1 = 0.0, d2 = 0.0, t = 0.0;
  PRJSEG(q, E1 + 1, E1 + 3, len, d1, t, 1);
  // PRJSEG takes the point through a writable pointer, so the second projection starts again from
  // the probe.
  q[0] = P[0], q[1] = P[1];
  PRJSEG(q, E2 + 1, E2 + 3, len, d2, t, 1);
  // The boundary farther from the probe is the one the node is leaving; equal distances release
  // b2.
  if (std::fabs(d1) > std::fabs(d2))
    release(M, n, b1, b2, counter);
  else
    release(M, n, b2, b1, counter);
}

// A boundary's node list as NEARPT takes it: the points through the list, closed when the
// list repeats its first node.
struct Polyline {
  const std::int32_t* list = nullptr;
  std::int32_t count = 0, points = 0, closed = 0;
  Polyline(const ContactData& M, std::int32_t b) {
    count = M.bnd.nodeCount(b);
    list = M.BNDNOD.at(M.bnd.firstNode(b));
    // The list 5, 8, 9, 5 is closed with three points, so after(3) is 1 and before(1) is 3.
    closed = count > 2 && list[0] == list[count - 1] ? 1 : 0;
    points = closed == 1 ? count - 1 : count;
  }
  std::int32_t after(std::int32_t k) const { return k >= points ? 1 : k + 1; }
  std::int32_t before(std::int32_t k) const { return k <= 1 ? points : k - 1; }
};

// NEARPT of P on the polyline: the segment (first point) and the distance.
std::int32_t nearestSegment(const ContactData& M, const Polyline& l, const double* P,
                            double& distance) {
  double foot[2] = {0.0, 0.0};
  std::int32_t seg = 0, side = 0;
  distance = 1.0E5;
  NEARPT(M.RZ.data(), P, foot, distance, seg, l.points, side, l.closed, l.list, 1);
  return seg;
}

void direction(const ContactData& M, const Polyline& l, std::int32_t k, double* u) {
  double len = 0.0;
  UNITVC(M.xy(l.list[l.after(k) - 1]), M.xy(l.list[k - 1]), u, len);
}

void RELDEF(const ContactData& M, std::int32_t n, std::int32_t A, std::int32_t B, bool own,
            double Lr, std::int32_t& counter) {
  const double* X = M.xy(n);
  const Polyline la(M, A), lb(M, B);
  double dist = 1.0E5, u1[2], u2[2], u3[2];
  std::int32_t ja = 0;
  // When A belongs to the node's own object, the node can be a point of A, and its adjoining
  // segments would win with distance zero; NRSEGX leaves them out.
  if (own)
    NRSEGX(M, la.list, la.count, n, ja, dist);
  else
    ja = nearestSegment(M, la, X, dist);
  const std::int32_t jb = nearestSegment(M, lb, X, dist);
  if (ja == 0 || jb == 0) return;
  direction(M, la, ja, u1);
  direction(M, lb, jb, u2);
  const std::int32_t q1 = lb.list[jb - 1], q2 = lb.list[lb.after(jb) - 1];
  double f[2] = {X[0], X[1]}, len = 0.0, d = 0.0, s = 0.0;
  PRJSEG(f, M.xy(q1), M.xy(q2), len, d, s, 1);
  // Velocity of boundary B at the foot of the node, interpolated between the segment's ends: s =
  // 0.25 takes three quarters from q1 and one quarter from q2.
  const double vi[2] = {(1.0 - s) * M.vel(q1, 1) + s * M.vel(q2, 1),
                        (1.0 - s) * M.vel(q1, 2) + s * M.vel(q2, 2)};
  // Near a corner of B the node may be parallel to the next segment rather than the nearest one,
  // so the segment beyond the closer end is tested too and the better cosine counts.
  if (pointDistance(M.xy(q2), X) <= pointDistance(M.xy(q1), X))
    direction(M, lb, lb.after(jb), u3);
  else
    direction(M, lb, lb.before(jb), u3);
  const double c = std::max({-2.0, u1[0] * u2[0] + u1[1] * u2[1], u1[0] * u3[0] + u1[1] * u3[1]});
  if (c <= 0.5) return;
  double w[2] = {M.vel(n, 1), M.vel(n, 2)};
  // Against its own object's boundary the node is judged by its motion relative to B, so a node
  // carried along with B at the same velocity has no speed left and stays as it is.
  if (own) w[0] -= vi[0], w[1] -= vi[1];
  const double speed = std::hypot(w[0], w[1]);
  if (speed <= 1.0E-10) return;
  const double P[2] = {X[0] + 0.5 * Lr * w[0] / speed, X[1] + 0.5 * Lr * w[1] / speed};
  double dA = 0.0, dB = 0.0;
  // The distance to A is measured on the segment found before, since a new search from the probe
  // could pick a segment at the node itself. Past either end the normal distance would refer to
  // the extended line, so the distance to the end point replaces it.
  if (own) {
    const double* E1 = M.xy(la.list[ja - 1]);
    const double* E2 = M.xy(la.list[la.after(ja) - 1]);
    double g[2] = {P[0], P[1]}, t = 0.0;
    PRJSEG(g, E1, E2, len, dA, t, 1);
    if (t > 1.0)
      dA = pointDistance(P, E2);
    else if (t <= 0.0)
      dA = pointDistance(P, E1);
  } else {
    nearestSegment(M, la, P, dA);
  }
  nearestSegment(M, lb, P, dB);
  if (std::fabs(dA) > std::fabs(dB))
    release(M, n, A, B, counter);
  else
    release(M, n, B, A, counter);
}

// Step 4 of the release: the boundary of the node's own object (range first..last) first.
void releaseBetweenMeshes(const ContactData& M, std::int32_t n, std::int32_t b1, std::int32_t b2,
                          std::int32_t first, std::int32_t last, double Lr, std::int32_t& counter) {
  // If both boundaries belong to the object, the lower number b1 is treated as the node's own.
  if (b1 >= first && b1 <= last)
    RELDEF(M, n, b1, b2, true, Lr, counter);
  else if (b2 >= first && b2 <= last)
    RELDEF(M, n, b2, b1, true, Lr, counter);
  else
    RELDEF(M, n, b1, b2, false, Lr, counter);
}

}  // namespace

// The caller's distance is the limit to beat, and position is left unchanged when no segment is
// nearer. On equal distances the first segment found stays.
void NRSEGX(const ContactData& M, const std::int32_t* list, std::int32_t count, std::int32_t node,
            std::int32_t& position, double& distance) {
  for (std::int32_t k = 1; k <= count - 1; ++k) {
    const std::int32_t a = list[k - 1], b = list[k];
    if (a == node || b == node) continue;
    double q[2] = {M.xy(node)[0], M.xy(node)[1]}, len = 0.0, d = 0.0, t = 0.0;
    PRJSEG(q, M.xy(a), M.xy(b), len, d, t, 1);
    if (std::fabs(d) < distance) {
      distance = std::fabs(d);
      position = k;
    }
  }
}

void NODREL(const ContactData& M, const DetectionTables& T, View<std::int32_t> counters) {
  for (std::int32_t k = 1; k <= M.NUMOBJ; ++k) {
    const std::int32_t first = objWord(M.OBJTBL, k, kObjFirstBdy);
    const std::int32_t last = objWord(M.OBJTBL, k, kObjLastBdy);
    if (first == 0 || last == 0) continue;
    for (std::int32_t b = std::max(first, 1); b <= std::min(last, M.NUMBDY); ++b) {
      const std::int32_t N = M.bnd.nodeCount(b);
      const std::int32_t* list = N > 0 ? M.BNDNOD.at(M.bnd.firstNode(b)) : nullptr;
      // The last list entry is not visited; in a closed list it repeats the first node.
      for (std::int32_t j = 1; j <= N - 1; ++j) {
        const std::int32_t n = list[j - 1];
        std::int32_t& counter = counters(n);
        if (counter > 2) continue;
        double Lr = 0.0;
        ADJLEN(M, list, N, j, Lr);
        std::int32_t b1 = 0, b2 = 0;
        CODPR2(M.code(n, 1), M.code(n, 2), b1, b2);
        // Besides the zeros of CODPR2 this drops boundary numbers above NUMBDY, which must not be
        // used to look up the boundary tables below.
        if (b1 == 0 || b2 == 0 || b1 > M.NUMBDY || b2 > M.NUMBDY) continue;
        const bool r1 = M.bnd.entityCount(b1) > 0, r2 = M.bnd.entityCount(b2) > 0;
        if (r1 && r2)
          RELRIG(M, T, n, b1, b2, Lr, counter);
        else if (!r1 && !r2)
          releaseBetweenMeshes(M, n, b1, b2, first, last, Lr, counter);
      }
    }
  }
}

}  // namespace kal
