/*
 * Keeps contact records on the right master piece as slave nodes slide. NDETRK fixes one
 * tolerance, then sends each primary record by type either to the routines for meshed masters or,
 * for rigid outlines, to TRKENT, followed by the oscillation check. TRKENT changes both the entity
 * number and the node's stored coordinates, so records handled later see the moved node. A segment
 * on a rigid outline is tracked end by end, and ENTCRN then looks at the two resulting entities
 * together.
 */
#include "fem2d/contact/tracking.h"

#include <algorithm>
#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/contact/meshed_pairs.h"
#include "fem2d/contact/oscillation.h"
#include "fem2d/geometry/blocks.h"
#include "fem2d/geometry/projections.h"
#include "fem2d/geometry/vectors.h"

namespace kal {

double trackingTolerance() {
  // The factor 1.01 puts the limit just outside the contact tolerance: 0.01 gives 0.0101, so a
  // node exactly 0.01 from an end already counts as having reached it.
  const double tau = std::max(1.01 * contactTolerance(), GLMT.words(1) * GLMT.words(3));
  return tau == 0.0 ? 1.0E-4 : tau;
}

namespace {

// Equal codes below 1 mean that (0, 0) and (-3, -3) are both left alone, while a code 1 in either
// place is enough to exclude the node.
bool untracked(std::int32_t c1, std::int32_t c2) {
  return (c1 == c2 && c1 < 1) || c1 == kStickCode || c1 == 1 || c2 == 1;
}

// The start radius of an arc turned by `angle`, then by a quarter turn with the sweep's sign.
void arcTangent(const double* e, double angle, double* t) {
  // For an arc, words 1 and 2 are the start point, 3 and 4 the centre and 5 the signed sweep. The
  // result has the length of the radius, which is enough because TRKENT uses only the sign of its
  // product with the velocity.
  t[0] = e[1] - e[3];
  t[1] = e[2] - e[4];
  VROT(t, angle);
  VROT(t, e[5] >= 0.0 ? 0.5 * GEO_PI : -0.5 * GEO_PI);
}

// STOPRM takes no arguments, so the stop codes must be in STOPC before the call.
[[noreturn]] void dieGeometryStop() {
  STOPC.ISTOP = 6;
  STOPC.ISTCOD = 1009;
  STOPRM();
}

// Places node X on entity `target`, entered from its end (back) or its start.
void enterEntity(const double* e, bool back, double tau, double* X) {
  if (e[0] == 1.0) {
    const double dx = e[3] - e[1], dy = e[4] - e[2];
    const double len = std::hypot(dx, dy);
    // Written as a negation so that a NaN length stops the run as well as a zero one, before the
    // division.
    if (!(len > 0.0)) dieGeometryStop();
    const double ux = dx / len, uy = dy / len;
    if (back)
      X[0] = e[3] - tau * ux, X[1] = e[4] - tau * uy;
    else
      X[0] = e[1] + tau * ux, X[1] = e[2] + tau * uy;
    return;
  }
  const double R = std::hypot(e[1] - e[3], e[2] - e[4]);
  const double sweep = std::fabs(e[5]), sign = e[5] >= 0.0 ? 1.0 : -1.0;
  // The cap at the sweep keeps the node on an arc shorter than tau. With R = 2 and tau = 0.01 the
  // node lands 0.005 rad inside the end it enters by.
  const double offset = R > 0.0 ? std::min(tau / R, sweep) : sweep;
  double r[2] = {e[1] - e[3], e[2] - e[4]};
  VROT(r, sign * (back ? sweep - offset : offset));
  X[0] = e[3] + r[0];
  X[1] = e[4] + r[1];
}

}  // namespace

// Moves the node only when it is within tau of an end and its velocity relative to the master
// boundary points past that end. Every early return leaves both the coordinates and the entity as
// they were.
void TRKENT(const EntityTrack& k, std::int32_t position, std::int32_t& entity) {
  const ContactData& M = *k.M;
  const std::int32_t n = M.node(k.S, position);
  if (untracked(M.code(n, 1), M.code(n, 2))) return;
  const std::int32_t count = M.bnd.entityCount(k.Mb);
  if (entity < 1 || entity > count) return;
  const double* ents = M.entities(k.Mb);
  const double* e = entityAt(ents, entity);
  // An entity takes six words, and the integer division gives 2 for a first word of 12 or 13, so
  // entity 1 is then record 3.
  const std::int64_t rec0 = M.bnd.firstEntityWord(k.Mb) / 6;  // ENTEND record before entity 1
  auto endWord = [&](std::int32_t target, int w) { return k.T->entEnd(rec0 + target, w); };
  double* X = M.xy(n);
  const double v[2] = {M.vel(n, 1) - M.bnd.velX(k.Mb), M.vel(n, 2) - M.bnd.velY(k.Mb)};
  const double tau = k.tau;
  std::int32_t target = entity;
  bool back = false;
  if (e[0] == 1.0) {
    // The projection works on a copy, so the stored coordinates change nowhere but in enterEntity.
    double q[2] = {X[0], X[1]}, L = 0.0, d = 0.0, t = 0.0;
    PRJSEG(q, e + 1, e + 3, L, d, t, 1);
    const double a = t * L, b = (1.0 - t) * L;
    const double dv = ((e[3] - e[1]) * v[0] + (e[4] - e[2]) * v[1]) / L;
    if (a > tau && b > tau) return;
    // A node near an end that rests or moves away from it stays on its entity.
    if ((a < tau && dv >= 0.0) || (b < tau && dv <= 0.0)) return;
    if (a <= tau && dv < 0.0) {
      // The clamp makes the first entity its own neighbour, so the outline is not wrapped here.
      // Going back, the neighbour is entered at its end, hence its word 4; going forward, word 2
      // is tested. A negative word refuses the crossing.
      target = std::max(entity - 1, 1);
      back = true;
      if (endWord(target, 4) < 0) target = entity;
    } else if (b <= tau && dv > 0.0) {
      target = std::min(entity + 1, count);
      if (endWord(target, 2) < 0) target = entity;
    }
  } else {
    double q[2] = {X[0], X[1]}, d = 0.0, phi = 0.0;
    PRJARC(q, e + 1, e + 3, e[5], d, phi, 1);
    const double R = std::hypot(e[1] - e[3], e[2] - e[4]);
    // Angles become arc lengths so that they compare with tau: R = 10, a sweep of 1.5 and phi =
    // 1.499 leave 0.01 to the end.
    const double toStart = std::fabs(phi) * R;
    const double toEnd = std::fabs(std::fabs(e[5]) - std::fabs(phi)) * R;
    if (toStart > tau && toEnd > tau) return;
    double t[2];
    if (toStart <= tau) {
      arcTangent(e, 0.0, t);
      if (t[0] * v[0] + t[1] * v[1] >= 0.0) return;
      target = std::max(entity - 1, 1);
      back = true;
      if (endWord(target, 4) < 0) target = entity;
    } else {
      arcTangent(e, e[5], t);
      if (t[0] * v[0] + t[1] * v[1] <= 0.0) return;
      target = std::min(entity + 1, count);
      if (endWord(target, 2) < 0) target = entity;
    }
  }
  // Clamped and refused crossings both end here, before the node is touched.
  if (target == entity || target == 0) return;
  enterEntity(entityAt(ents, target), back, tau, X);
  entity = target;
}

namespace {

// Fraction of point X along entity e and the entity length.
void alongEntity(const double* e, const double* X, double& f, double& L) {
  if (e[0] == 1.0) {
    L = pointDistance(e + 1, e + 3);
    f = L > 0.0 ? pointDistance(X, e + 1) / L : 0.0;
    return;
  }
  double q[2] = {X[0], X[1]}, d = 0.0, phi = 0.0;
  PRJARC(q, e + 1, e + 3, e[5], d, phi, 1);
  L = std::fabs(e[5]) * pointDistance(e + 1, e + 3);
  f = e[5] != 0.0 ? phi / e[5] : 0.0;
}

}  // namespace

void ENTCRN(const ContactData& M, const PairTable& P, std::int64_t r) {
  const std::int32_t S = P(r, cnp::slave), Mb = P(r, cnp::master);
  const std::int32_t e1 = P(r, 6), e2 = P(r, 7), count = M.bnd.entityCount(Mb);
  if (e1 == e2 || e1 < 1 || e2 < 1 || e1 > count || e2 > count) return;
  const double* ents = M.entities(Mb);
  const double *E1 = entityAt(ents, e1), *E2 = entityAt(ents, e2);
  const double* A = M.xy(M.node(S, P(r, 4)));
  const double* B = M.xy(M.node(S, P(r, 5)));
  double f1 = 0.0, L1 = 0.0, f2 = 0.0, L2 = 0.0, g1[2], g2[2];
  alongEntity(E1, A, f1, L1);
  alongEntity(E2, B, f2, L2);
  // Both fractions now grow towards the corner between the two entities: A's from the start of its
  // entity, B's from the end of its own.
  f2 = 1.0 - f2;
  const double turn = E2[5] < 0.0 ? 0.5 * GEO_PI : -0.5 * GEO_PI;
  if (E1[0] == 1.0) {
    // For two lines, g1 and g2 both point away from the corner, so a straight continuation gives
    // an angle of pi and a fold gives a small one.
    g1[0] = E1[1] - E1[3], g1[1] = E1[2] - E1[4];
  } else {
    g1[0] = A[0] - E1[3], g1[1] = A[1] - E1[4];
    VROT(g1, turn);
  }
  if (E2[0] == 1.0) {
    g2[0] = E2[3] - E2[1], g2[1] = E2[4] - E2[2];
  } else {
    g2[0] = B[0] - E2[3], g2[1] = B[1] - E2[4];
    VROT(g2, -turn);
  }
  double angle = 0.0;
  VANGLE(g1, g2, angle);
  if (angle < 0.0) angle += 2.0 * GEO_PI;
  // The limit is about 94.7 degrees, so a right angle still passes.
  if (angle > GEO_PI / 1.9) return;
  double T = 2.0 * contactTolerance();
  if (T == 0.0) T = std::max(L1, L2) * std::max(GLMT.words(1), GLMT.words(2));
  if (f1 < 0.95 && f2 < 0.95) return;
  // With L1 = 10 and f1 = 0.999 the node is 0.01 from the corner; a T of 0.02 then advances the
  // entity word by one. The node itself is not moved.
  if (f1 > 0.95 && (1.0 - f1) * L1 < T) P(r, 6) = std::min(e1 + 1, count);
  if (f2 > 0.95 && (1.0 - f2) * L2 < T) P(r, 7) = std::max(e2 - 1, 1);
}

void NDETRK(const ContactData& M, const DetectionTables& T, const PairTable& P, std::int32_t NIFREC,
            View<std::int32_t> OSCREC) {
  const double tau = trackingTolerance();
  for (std::int64_t r = 1; r <= NIFREC; ++r) {
    const std::int32_t type = P(r, cnp::type);
    if (type == cnp::nodeOnSegment) {
      TRKND1(M, P, r, tau);
      RUNCRN(M, P, r);
      continue;
    }
    if (type == cnp::segmentOnSegment || type == cnp::segmentOnRun) {
      TRKRUN(M, T, P, r, tau);
      RUNCRN(M, P, r);
      continue;
    }
    if (type != cnp::nodeOnRigid && type != cnp::segmentOnRigid) continue;
    EntityTrack k{&M, &T, P(r, cnp::slave), P(r, cnp::master), tau};
    if (type == cnp::nodeOnRigid) {
      TRKENT(k, P(r, 4), P(r, 5));
      OSCCHK(P, r, M, OSCREC);
      continue;
    }
    // Type 5: each node as a temporary type 4 record.
    for (int end = 0; end < 2; ++end) {
      // TRKENT and OSCCHK work on the type 4 layout, so each end gets its own record, and its
      // position and entity are copied back afterwards.
      std::int32_t tmp[cnp::kWords] = {cnp::nodeOnRigid, k.S, k.Mb, P(r, 4 + end),
                                       P(r, 6 + end),    0,   0};
      const PairTable one{View<std::int32_t>(tmp, cnp::kWords, cnp::kWords)};
      TRKENT(k, tmp[3], tmp[4]);
      OSCCHK(one, 1, M, OSCREC);
      P(r, 4 + end) = tmp[3];
      P(r, 6 + end) = tmp[4];
    }
    // Must follow the loop, because it reads the position and entity words of both ends.
    ENTCRN(M, P, r);
  }
}

}  // namespace kal
