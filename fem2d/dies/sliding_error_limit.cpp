// Sliding-error limit of the time step: every slave node of a contact pair is walked along
// its master surface (die entities, or the segments of a node boundary) until it would
// leave the contact-tolerance band; the earliest such time limits the increment.
#include <algorithm>
#include <cmath>

#include "fem2d/common/control_blocks.h"
#include "fem2d/dies/die_record.h"
#include "fem2d/dies/motion_kernels.h"
#include "fem2d/dies/time_step_criteria.h"
#include "fem2d/geometry/blocks.h"
#include "fem2d/geometry/vectors.h"

namespace kal {

namespace {

// Words per contact pair record. The highest word read in DTGEOM is 7, the position for the second
// slave.
constexpr int kPairWords = 7;

// One slave node walked against its master: the node (global number) and its position and
// velocity.
struct SlaveNode {
  std::int32_t node = 0;
  double X[2] = {0.0, 0.0};
  double V[2] = {0.0, 0.0};
};

// One code is enough, so a node held by two bodies at a corner counts as on either of them.
bool onMaster(View<std::int32_t> NODCOD, std::int32_t g, std::int32_t m) {
  return NODCOD(1, g) == -m || NODCOD(2, g) == -m;
}

}  // namespace

double DIESLD(const double* ENT, std::int32_t n, const double* dieVel, const double* X,
              const double* V, std::int32_t e, double limit, double T) {
  // The walk uses the velocity relative to the die, so the entities can stand still: this is why
  // SEGSLD gets zero velocities for the segment ends.
  const double d[2] = {V[0] - dieVel[0], V[1] - dieVel[1]};
  double a = 0.0;
  // A node that hardly moves against the die returns 0, which DTGEOM reads as no limit and not as
  // a limit of zero.
  if (std::sqrt(d[0] * d[0] + d[1] * d[1]) < 1.0e-8) return 0.0;
  const double zero[2] = {0.0, 0.0};
  std::int32_t status = 0, before = 0, current = 0;
  while (e >= 1 && e <= n) {
    // Turning back onto the entity visited before this one ends the walk.
    if (current != 0 && e == before) break;
    // Keeps the last two entities. Going from 3 to 2 leaves before = 3, so a step back to 3 ends
    // the walk instead of swinging between the two forever.
    before = current, current = e;
    const double* ent = entityAt(ENT, e);
    const double P[2] = {X[0] + d[0] * a, X[1] + d[1] * a};
    double tau = 0.0;
    if (ent[0] == 1.0) {
      SEGSLD({ent + 1, ent + 3, zero, zero, P, d}, T, tau, status);
    } else if (ent[0] == 2.0) {
      ARCSLD(ent + 1, ent + 3, ent[5], P, d, T, tau, status);
    }
    a += tau;
    // At or beyond the limit the exact time no longer matters, as DTGEOM ignores such results.
    if (a >= limit) break;
    if (status == 0 || status == -1) return a;
    // Status 1 goes to the previous entity, other values to the next. Passing either end of the
    // outline ends the loop, and the time reached so far is returned.
    e += status == 1 ? -1 : 1;
  }
  return a;
}

double BDYWLK(View<double> RZ, View<double> URZ, View<std::int32_t> list, std::int32_t n,
              const double* X, const double* V, std::int32_t k, double T, double time) {
  if (n < 2) return time;
  const std::int32_t nseg = n - 1;
  // The node boundary is a ring of n - 1 segments: with 4 segments, number 5 becomes 1 and number
  // 0 becomes 4.
  auto wrap = [&](std::int32_t s) { return s > nseg ? 1 : (s < 1 ? nseg : s); };
  double a = 0.0;
  std::int32_t status = 0;
  bool back = false, on = false;
  // Segment s at time a: end points and their velocities.
  struct Seg {
    double P1[2], P2[2], V1[2], V2[2];
  };
  // Takes the walked time a by reference, so a call after a has grown gives the segment at its
  // moved position. Both ends move with their own velocities, unlike the die entities of DIESLD.
  auto segment = [&](std::int32_t s) {
    Seg g{};
    const std::int32_t n1 = list(s), n2 = list(s + 1);
    for (int i = 0; i < 2; ++i) {
      g.V1[i] = URZ(i + 1, n1), g.V2[i] = URZ(i + 1, n2);
      g.P1[i] = RZ(i + 1, n1) + g.V1[i] * a, g.P2[i] = RZ(i + 1, n2) + g.V2[i] * a;
    }
    return g;
  };
  k = wrap(k);
  // The bound of 2n moves makes the walk end even if the kernel keeps passing the node along.
  for (std::int32_t moves = 0; moves <= 2 * n; ++moves) {
    const double P[2] = {X[0] + V[0] * a, X[1] + V[1] * a};
    const Seg g = segment(k);
    // The entry status is kept so that a second try on the neighbouring segment starts from the
    // same status as the first.
    const std::int32_t incoming = status;
    double tau = 0.0;
    SEGSLD({g.P1, g.P2, g.V1, g.V2, P, V}, T, tau, status);
    // Exact equality is meant: it catches a node sitting precisely on a corner, where two segments
    // are possible. Both are tried and the shorter time is taken.
    const bool atEnd = P[0] == g.P2[0] && P[1] == g.P2[1];
    const bool atStart = P[0] == g.P1[0] && P[1] == g.P1[1];
    if (atEnd || atStart) {
      k = wrap(atEnd ? k + 1 : k - 1);
      const Seg h = segment(k);
      double tau2 = 0.0;
      std::int32_t status2 = incoming;
      SEGSLD({h.P1, h.P2, h.V1, h.V2, P, V}, T, tau2, status2);
      if (tau2 < tau) tau = tau2, status = status2;
    }
    if (tau == 0.0) return time;  // no result
    a += tau;
    if (a >= time) return time;
    if (status == 0 || status == -1) return a;
    if (status == 1) k = wrap(k - 1), back = true;
    if (status == 2) k = wrap(k + 1), on = true;
    // Once the walk has gone both backward and forward it would only swing around a corner, so it
    // ends with the time reached.
    if (back && on) break;
  }
  return a > 0.0 && a < time ? a : time;
}

void DTGEOM(View<double> BNDRY, View<double> RZ, View<double> URZ, View<double> CRVENT,
            View<double> DTNODE, View<std::int32_t> BDYNOD, View<std::int32_t> NODCOD,
            View<std::int32_t> CNPAIR, std::int32_t NIFREC, double& candidate, std::int32_t& flag) {
  const double T = contactTolerance();
  // Without a tolerance band or contact records, candidate and flag stay as the caller set them.
  // The flag is not cleared here, so the caller must initialise it.
  if (T == 0.0 || NIFREC <= 0) return;
  const View<std::int32_t> P(CNPAIR.data(), kPairWords, CNPAIR.extent());
  std::int32_t previous = 0;
  for (std::int32_t r = 1; r <= NIFREC; ++r) {
    const std::int32_t type = P(1, r), s = P(2, r), m = P(3, r);
    const std::int32_t slaves = type == 1 || type == 4 ? 1 : 2;
    const std::int32_t sFirst = nearestWord(BNDRY(dw::firstNode, s));
    // The search starts from the smallest increment so far, so only a shorter walk can change
    // anything, and the second slave must also beat the first.
    double time = candidate;
    for (std::int32_t j = 1; j <= slaves; ++j) {
      const std::int32_t local = P(3 + j, r);
      // The record holds a position within the slave boundary, counted from 1: with sFirst 21,
      // position 3 is entry 23.
      const std::int32_t g = BDYNOD(sFirst + local - 1);
      // Neighbouring records often share a node, and this avoids walking it twice in a row.
      if (g == previous) continue;
      previous = g;
      if (!onMaster(NODCOD, g, m)) continue;
      SlaveNode sn;
      sn.node = g;
      for (int i = 0; i < 2; ++i) sn.X[i] = RZ(i + 1, g), sn.V[i] = URZ(i + 1, g);
      double walked = 0.0;
      if (type > 3) {
        // NODSLD: the node against the die entities of m.
        const std::int32_t e = type == 5 ? P(5 + j, r) : P(5, r);
        const double vel[2] = {BNDRY(dw::velX, m), BNDRY(dw::velY, m)};
        const std::int32_t ne = nearestWord(BNDRY(dw::entityCount, m));
        const std::int32_t first = nearestWord(BNDRY(dw::firstEntity, m));
        walked = DIESLD(CRVENT.at(first), ne, vel, sn.X, sn.V, e, time, T);
        if (walked == 0.0 || walked >= time) continue;
      } else {
        // BDYSLD: the node against the segments of node boundary m.
        std::int32_t k = slaves == 2 ? P(6, r) : P(5, r);
        // The second slave of type 3 uses the segment before the position in word 7. Position 1
        // gives 0, which the next test turns into the last segment, n - 1.
        if (type == 3 && j == 2) k = P(7, r) - 1;
        const std::int32_t n = nearestWord(BNDRY(dw::nodeCount, m));
        if (k == 0) k = n - 1;
        const View<std::int32_t> list = BDYNOD.tail(nearestWord(BNDRY(dw::firstNode, m)), 1);
        const double keep2 = GLMT.words(2), keep3 = GLMT.words(3);
        // These common words are replaced for the duration of the walk and put back right after
        // it. An exit added in between would leave the changed values to other users of the block.
        GLMT.words(2) = 1.0e-8, GLMT.words(3) = std::max(0.001, T);
        walked = BDYWLK(RZ, URZ, list, n, sn.X, sn.V, k, T, time);
        GLMT.words(2) = keep2, GLMT.words(3) = keep3;
        if (!(walked < time)) continue;
      }
      time = walked;
      DTNODE(g) = walked;
    }
    // Zero or negative times are not allowed to shrink the increment.
    if (time > 0.0 && time < candidate) {
      candidate = time;
      flag = 1;
    }
  }
}

}  // namespace kal
