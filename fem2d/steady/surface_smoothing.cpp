/*
 * Moves the free-surface nodes of a chip along the flow, straightens the stretch between markers 2
 * and 3 and judges whether the surface has settled. SSSMTH and SSSMT2 both gather the entries into
 * a SurfacePass, turn them in the lead and trail sweeps, shift the positions in A1 and only then
 * write them to the nodes. That order matters: chord fractions and travelled distances are
 * measured on the old coordinates, while the spacing beyond marker 3 and the smoothing band work
 * on the new ones. What must outlast a call, such as fractions, histories and flags, lives in
 * SteadyRun.
 */
#include "fem2d/steady/surface_smoothing.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/geometry/vectors.h"
#include "fem2d/steady/surface_geometry.h"
#include "fem2d/steady/surface_pass.h"
#include "lib2d/format.h"

namespace kal {

namespace {

constexpr double kRightAngle = 1.5707963705062866;  // single precision
// About 10 degrees: how far the mean chord angle may stray from a right angle before the nodes
// beyond marker 3 are respaced.
constexpr double kChordTurn = 0.1745000034570694;

// The distance from marker 2 to marker 3 in A1.
double chord(const SurfacePass& p) {
  return pointDistance(p.A1[static_cast<std::size_t>(p.K2)].data(),
                       p.A1[static_cast<std::size_t>(p.K3)].data());
}

// A1 of the middle entries on the straight chord from marker 2 to marker 3: entry k at
// (1 - f) A1(K3) + f A1(K2) with its fraction f(k - K2).
template <class Fraction>
void middleStretch(SurfacePass& p, Fraction f) {
  // Both ends must have their final A1 before this runs, since the middle entries are placed from
  // them alone. A fraction of 1 lands on marker 2, a fraction of 0 on marker 3.
  const auto a2 = p.A1[static_cast<std::size_t>(p.K2)], a3 = p.A1[static_cast<std::size_t>(p.K3)];
  for (std::int32_t k = p.K2 + 1; k <= p.K3 - 1; ++k) {
    const double fk = f(k);
    auto& a = p.A1[static_cast<std::size_t>(k)];
    a[0] = (1.0 - fk) * a3[0] + fk * a2[0];
    a[1] = (1.0 - fk) * a3[1] + fk * a2[1];
  }
}

// |X(F(K3)) - X(F(k))| / |X(F(K3)) - X(F(K2))| on the coordinates as they stand (evenly
// spaced when markers 2 and 3 coincide).
double chordFraction(const ChipObject& o, const FreeSurfaceTable& t, const SurfacePass& p,
                     std::int32_t k) {
  const double* x3 = o.point(entry(t, p.K3));
  const double d0 = pointDistance(x3, o.point(entry(t, p.K2)));
  // The negated test also catches a d0 that is no number. With K2 = 3 and K3 = 7, entry 4 then
  // gets (7 - 4) / 4 = 0.75.
  if (!(d0 > 0.0)) return static_cast<double>(p.K3 - k) / (p.K3 - p.K2);
  return pointDistance(x3, o.point(entry(t, k))) / d0;
}

// Steps after the write-back shared by both passes: the even spacing beyond marker 3 when the
// chord does not run across the flow, then the smoothing band under the surface.
void spacingAndBand(const ChipObject& o, const FreeSurfaceTable& t, const SurfacePass& p,
                    double& LMIN, BandRule rule) {
  // Reads node coordinates, so writeBack must have run before.
  const ChordFlow flow = chordFlow(o, t, p);
  const double dev = std::fabs(flow.meanAngle) - kRightAngle;
  if (std::fabs(dev) > kChordTurn && flow.speedRatio < 5.0) {
    // The sign of dev picks the direction in which marker 3 slides. A mean angle of 60 degrees
    // gives dev = -30 degrees and the first call, 120 degrees gives +30 and the second; 95 degrees
    // stays within the limit and nothing is respaced.
    if (dev <= 0.0)
      evenSpacing(o, t, p, 1, 30, true);
    else
      evenSpacing(o, t, p, -1, 32, true);
  }
  const double margin = bandMargin(LMIN);
  // The band reaches below the last surface entry by 10 DMIN2 or the unit-system margin, whichever
  // is larger. Surface and boundary nodes are excluded, so only interior nodes move.
  const double ycut = o.point(entry(t, p.N))[1] - std::max(10.0 * p.DMIN2, margin);
  smoothBand(o, Band{p.XMIN, p.XMAX, ycut, p.YMAX},
             bandExclusions(o, t.FSNODE.data(), t.NFSNOD, true), rule);
}

}  // namespace

void SSSMTH(const ChipObject& o, FreeSurfaceTable& t, SteadyRun& run) {
  compactSurface(t);
  SurfaceSmoothingState& st = run.smoothing;
  const std::int32_t opt = ALEW.ALEOPT;
  // Options 2 and 3 make one pass per call; otherwise five passes run, each collecting the
  // coordinates that the one before wrote.
  const int passes = (opt == 2 || opt == 3) ? 1 : 5;
  SurfacePass p;
  double dist = 0.0;
  for (int pass = 1; pass <= passes; ++pass) {
    collectEntries(o, t, p);
    leadSweep(o, t, p, LeadRule{true, true, true});
    trailSweep(o, t, p);
    double scale = baseScale(p);
    if (opt == 3) {
      // Limits the scale to half of DTSTEP(1) times NALEST; a cap of zero or less means no limit.
      const double cap = 0.5 * SSTU.DTSTEP(1) * ALEW.NALEST;
      if (cap > 0.0 && scale > cap) scale = cap;
    }
    // Once the surface counts as settled, moves shrink to a tenth so that it is hardly disturbed.
    if ((opt == 2 || opt == 3) && run.SSCONV(3) == 1) scale *= 0.1;
    if (DBGW.IDBGCD > 0) writeFree(IOUT, {"scale ", scale, p.DMIN2, p.AMAX});
    double factor = scale;
    // Option 3 also multiplies the scale by the mean nodal speed of the entries, so faster flow
    // gives larger moves.
    if (opt == 3) {
      double speed = 0.0;
      for (std::int32_t k = 1; k <= p.N; ++k)
        speed += std::hypot(o.vx(entry(t, k)), o.vy(entry(t, k)));
      factor = scale * (speed / p.N);
    }
    applyMoves(p, factor);
    dist = chord(p);
    // The fractions are taken once, in the run's first pass and before writeBack, so they record
    // the spacing the nodes had before any move. Later calls reuse them and the spacing cannot
    // drift.
    if (!st.filled) {
      st.FSFRAC.clear();
      for (std::int32_t k = p.K2 + 1; k <= p.K3 - 1; ++k)
        st.FSFRAC.push_back(chordFraction(o, t, p, k));
      st.filled = true;
    }
    middleStretch(p, [&](std::int32_t k) {
      const std::size_t i = static_cast<std::size_t>(k - p.K2 - 1);
      // Entries beyond the stored fractions, as when the middle stretch has gained nodes since the
      // first call, fall back to even spacing.
      return i < st.FSFRAC.size() ? st.FSFRAC[i] : static_cast<double>(p.K3 - k) / (p.K3 - p.K2);
    });
    writeBack(o, t, p);
    spacingAndBand(o, t, p, st.LMIN, BandRule::Centroids);
  }
  // Change of the chord length in percent since the last call: 10.1 before and 10.0 now gives 1,
  // which sets the flag. A larger change does not clear a flag that is already set.
  const double fdiff = std::fabs(run.SSNORM(3) - dist) / dist * 100.0;
  if (fdiff < 2.0) run.SSCONV(3) = 1;
  run.SSNORM(3) = dist;
  // A lead angle above about 9 degrees overrules the chord test, so this must come after it.
  if (p.ANGMAX > 0.1570796350201586) run.SSCONV(3) = 0;
  if (DBGW.IDBGCD > 0) {
    writeFree(IOUT, {" FDIFF  ", dist, fdiff});
    writeFree(IOUT, {" ANG_MAX", p.ANGMAX, 0.1570796350201586});
  }
  const double* x2 = o.point(entry(t, p.K2));
  const double* x3 = o.point(entry(t, p.K3));
  // With option 3 marker 2 must also stay put: a shift of more than 0.5 percent of the chord, 0.05
  // on a chord of 10, withdraws the flag. The saved positions are replaced only after this
  // comparison.
  if (opt == 3 && run.SSCONV(3) == 1) {
    const double before[2] = {st.FSMPOS(1), st.FSMPOS(2)};
    if (pointDistance(x2, before) / dist * 100.0 > 0.5) run.SSCONV(3) = 0;
  }
  st.FSMPOS(1) = x2[0];
  st.FSMPOS(2) = x2[1];
  st.FSMPOS(3) = x3[0];
  st.FSMPOS(4) = x3[1];
}

void SSSMT2(const ChipObject& o, FreeSurfaceTable& t, SteadyRun& run) {
  if (run.SSCONV(3) == 1) return;
  compactSurface(t);
  SinglePassState& st = run.singlePass;
  SurfacePass p;
  collectEntries(o, t, p);
  leadSweep(o, t, p, LeadRule{false, true, true});
  trailSweep(o, t, p);
  applyMoves(p, baseScale(p));

  // The trail predicted over one time step, and how many of its first entries to project:
  // up to the first predicted segment that runs nearly level.
  const std::int32_t nt = p.N - p.K3;
  // Starts from the coordinates before this call's moves, because A1 has not been written back
  // yet. Entry N is left out, hence nt = N - K3 points.
  std::vector<double> pred;
  for (std::int32_t k = p.K3; k <= p.N - 1; ++k) {
    const std::int32_t n = entry(t, k);
    const double* x = o.point(n);
    pred.push_back(x[0] + SSTU.DTSTEP(1) * o.vx(n));
    pred.push_back(x[1] + SSTU.DTSTEP(1) * o.vy(n));
  }
  // A segment is nearly level when its rise is under a tenth of its length. If the third segment
  // (j = 2) is the first such one, KP = 2 and entries K3 and K3 + 1 are projected. Without a level
  // segment KP keeps its value from the previous call.
  for (std::int32_t j = 0; j + 1 < nt; ++j) {
    const double dx =
        pred[2 * static_cast<std::size_t>(j) + 2] - pred[2 * static_cast<std::size_t>(j)];
    const double dy =
        pred[2 * static_cast<std::size_t>(j) + 3] - pred[2 * static_cast<std::size_t>(j) + 1];
    const double len = std::hypot(dx, dy);
    const double level = len > 0.0 ? std::fabs(dy) / len : std::fabs(dy);
    if (level < static_cast<double>(0.1f)) {
      st.KP = j;
      break;
    }
  }
  // KP may come from a call with a longer trail, so it is bounded by the present number of
  // predicted points.
  const std::int32_t kp = std::clamp(st.KP, 0, std::max(nt, 0));
  if (nt >= 2 && kp > 0) {
    std::vector<double> pts, nrm;
    for (std::int32_t k = p.K3; k < p.K3 + kp; ++k)
      for (int c = 0; c < 2; ++c) {
        pts.push_back(p.A1[static_cast<std::size_t>(k)][static_cast<std::size_t>(c)]);
        nrm.push_back(p.A3[static_cast<std::size_t>(k)][static_cast<std::size_t>(c)]);
      }
    SSPRJT(pred.data(), nt, pts.data(), kp, nrm.data());
    for (std::int32_t k = p.K3; k < p.K3 + kp; ++k)
      for (int c = 0; c < 2; ++c)
        p.A1[static_cast<std::size_t>(k)][static_cast<std::size_t>(c)] =
            pts[2 * static_cast<std::size_t>(k - p.K3) + static_cast<std::size_t>(c)];
  }
  // Comes after the projection, which may have moved marker 3. Unlike SSSMTH, the fractions are
  // taken afresh from the coordinates not yet overwritten.
  middleStretch(p, [&](std::int32_t k) { return chordFraction(o, t, p, k); });

  // Settling: how far the projected entries moved, relative to the smallest spacing.
  double dtrail = 0.0;
  for (std::int32_t k = p.K3; k <= p.K3 + kp - 1; ++k)
    dtrail = std::max(
        dtrail, pointDistance(o.point(entry(t, k)), p.A1[static_cast<std::size_t>(k)].data()));
  for (int k = 9; k >= 1; --k) st.history(k + 1) = st.history(k);
  if (p.DMIN2 > 0.0) st.history(1) = dtrail / p.DMIN2;
  // All ten history values must be within FSDTOL, so one large move delays settling for the next
  // nine calls too.
  run.SSCONV(3) = 1;
  for (int k = 1; k <= 10; ++k)
    if (st.history(k) > ALEW.FSDTOL) run.SSCONV(3) = 0;
  if (p.ANGMAX > 0.2356194583819102) run.SSCONV(3) = 0;
  writeFmt(IOUT, "(A,6E15.4)",
           {" DIST_MAX", st.history(1), st.history(2), st.history(3), st.history(4), st.history(5),
            st.history(10)});
  writeFree(IOUT, {" ANG_MAX", p.ANGMAX});
  const double dist = chord(p);
  writeBack(o, t, p);
  spacingAndBand(o, t, p, st.LMIN, BandRule::Neighbours);
  const double fdiff = std::fabs(run.SSNORM(3) - dist) / dist * 100.0;
  run.SSNORM(3) = dist;
  // Runs last, so under option 3 a chord change below 2 percent sets the flag whatever the history
  // and angle tests gave.
  if (ALEW.ALEOPT == 3 && fdiff < 2.0) run.SSCONV(3) = 1;
}

void SSPRJT(const double* PRED, std::int32_t NT, double* PTS, std::int32_t K, const double* NRM) {
  // The predicted points with two points added at each end along the end segments.
  std::vector<double> q(2 * static_cast<std::size_t>(NT + 4));
  auto P = [&](std::int32_t j, int c) { return PRED[2 * (j - 1) + c]; };
  // Needs NT of at least 2. End points at 0 and 1 extend to -1 and -2 before the first, so each
  // predicted point has a neighbour on both sides.
  for (int c = 0; c < 2; ++c) {
    q[static_cast<std::size_t>(c)] = 3.0 * P(1, c) - 2.0 * P(2, c);
    q[static_cast<std::size_t>(2 + c)] = 2.0 * P(1, c) - P(2, c);
    for (std::int32_t j = 1; j <= NT; ++j) q[2 * static_cast<std::size_t>(j + 1) + c] = P(j, c);
    q[2 * static_cast<std::size_t>(NT + 2) + c] = 2.0 * P(NT, c) - P(NT - 1, c);
    q[2 * static_cast<std::size_t>(NT + 3) + c] = 3.0 * P(NT, c) - 2.0 * P(NT - 1, c);
  }
  for (std::int32_t w = 1; w <= K; ++w) {
    double* A = PTS + 2 * (w - 1);
    std::int32_t nearest = 3;
    double best = 1.0E10;
    // Only the predicted points, 3 to NT + 2 in q, can be nearest; the point before, the point
    // itself and the one after go to SSPRJ3.
    for (std::int32_t j = 3; j <= NT + 2; ++j) {
      const double d = pointDistance(&q[2 * static_cast<std::size_t>(j - 1)], A);
      if (d < best) {
        best = d;
        nearest = j;
      }
    }
    double out[2] = {A[0], A[1]}, dist = 0.0;
    SSPRJ3(&q[2 * static_cast<std::size_t>(nearest - 2)], A, out, dist, NRM + 2 * (w - 1));
    A[0] = out[0];
    A[1] = out[1];
  }
}

void SSPRJ3(const double* C, const double* A, double* OUT, double& DIST, const double* NRM) {
  const double *C1 = C, *C2 = C + 2, *C3 = C + 4;
  DIST = 1.0E10;
  // Rising or level from C2 to C3: both straight pieces are scanned from C2 outwards in steps of a
  // thousandth of their length.
  if (C3[1] >= C2[1]) {
    for (int i = 0; i <= 1000; ++i) {
      const double h = i / 1000.0;
      for (const double* E : {C1, C3}) {
        const double cand[2] = {h * E[0] + (1.0 - h) * C2[0], h * E[1] + (1.0 - h) * C2[1]};
        const double d = pointDistance(cand, A);
        if (d < DIST) {
          DIST = d;
          OUT[0] = cand[0];
          OUT[1] = cand[1];
        }
      }
    }
    writeFree(IOUT, {"LIN ", OUT[0], OUT[1], DIST});
    return;
  }
  // Parabola through C1 at s = -1, C2 at s = 0 and C3 at s = 1.
  auto curve = [&](double s, double* x) {
    for (int c = 0; c < 2; ++c)
      x[c] = C2[c] + 0.5 * (C3[c] - C1[c]) * s + 0.5 * (C1[c] + C3[c] - 2.0 * C2[c]) * s * s;
  };
  std::int32_t ibest = 0;
  auto search = [&](std::int32_t from, std::int32_t to, double step) {
    for (std::int32_t i = from; i <= to; ++i) {
      double x[2];
      curve(i / step, x);
      // The cross product with the unit normal is the distance of x from the line through A along
      // NRM, so the result lies where that line meets the curve.
      const double m = std::fabs((x[0] - A[0]) * NRM[1] - (x[1] - A[1]) * NRM[0]);
      if (m < DIST) {
        DIST = m;
        OUT[0] = x[0];
        OUT[1] = x[1];
        ibest = i;
      }
    }
  };
  search(-1000, 1000, 1000.0);
  // Refines within one coarse step on each side: a coarse index of 250 is searched again from
  // 0.249 to 0.251 in steps of 0.0001.
  const std::int32_t coarse = ibest;
  search(10 * coarse - 10, 10 * coarse + 10, 10000.0);
}

}  // namespace kal
