/*
 * Advances the phase fractions of mixture elements over one step, object by object. TRNNA clears
 * the increments and calls element, which gathers the corner-mean state, runs evaluatePair on each
 * active ordered pair and finally normalises the fractions. evaluatePair splits the step, asks
 * DIFFKN (model 9) or NAKDRV for Q and books it at once, so the order of the phase list influences
 * the result. ObjectPass collects what is reported per object, while the pair flags in done are
 * one buffer reused by all elements.
 */
#include "fem2d/phases/second_manager.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/solidification_blocks.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/material/blocks.h"
#include "fem2d/material/material_record.h"
#include "fem2d/material/properties.h"
#include "fem2d/phases/diffusion_kinetics.h"
#include "fem2d/phases/phase_data.h"
#include "fem2d/phases/second_kinetics.h"
#include "lib2d/format.h"
#include "lib2d/units.h"

namespace kal {

namespace {

constexpr std::int32_t kDiffusionModel = 9;

// What one object's elements leave for its report: the increments counted by latent-heat
// direction and the last cyclic pair met.
struct ObjectPass {
  std::int32_t obj = 0;
  std::int32_t count[3] = {0, 0, 0};  // [1] direction 1, [2] direction 2
  std::int32_t cyclicFrom = 0, cyclicTo = 0;
  std::int32_t direction = 1;  // the current latent-heat direction
};

// The element under work.
struct ElementPass {
  const PhaseStepArgs& a;
  std::int32_t e = 0;
  double Tstart = 0.0, dT = 0.0;
  ElementState st;
  std::vector<char>& done;  // NMSZLS x NMSZLS, pair (i, j) at (i - 1) + NM (j - 1)
  double& vf(std::int32_t m) const { return a.VFRACT(m, e); }
  char& moved(std::int32_t i, std::int32_t j) const {
    return done[static_cast<std::size_t>((i - 1) + a.NMSZLS * std::int64_t(j - 1))];
  }
};

// The ends of the sub-steps of a pair over [t0, t0 + dt]: equal in log10 of time for the
// TTT model, else equal; t[0] = t0.
std::vector<double> substepEnds(double t0, double dt, std::int32_t J, bool logarithmic) {
  std::vector<double> t(static_cast<std::size_t>(J + 1), t0);
  // Logarithms need positive times. A start within 1e-6 of zero is treated as 1e-6 below, and an
  // earlier start falls back to equal steps.
  const bool logOk = t0 > 1e-6 || (std::fabs(t0) <= 1e-6 && t0 + dt > 0.0);
  for (std::int32_t s = 1; s <= J; ++s) {
    double ts = t0 + s * (dt / J);
    if (logarithmic && logOk) {
      if (std::fabs(t0) > 1e-6) {
        // From t0 = 1 over dt = 99 with J = 2, L is 1 and the ends are 10 and 100.
        const double L = (std::log10(t0 + dt) - std::log10(t0)) / J;
        ts = std::pow(10.0, std::log10(t0) + s * L);
      } else {
        // From t0 = 0 over dt = 100 with J = 4, L is 2 and the ends are 1e-4, 1e-2, 1 and 100.
        const double L = (6.0 + std::log10(t0 + dt)) / J;
        ts = std::pow(10.0, s * L - 6.0);
      }
    }
    t[static_cast<std::size_t>(s)] = ts;
  }
  return t;
}

// Product total of model 6: the product and every phase it transforms into (not the
// parent).
double productTotal(const ElementPass& p, std::int32_t i, std::int32_t j) {
  double P6 = p.vf(j);
  for (std::int32_t q = 1; q <= std::min<std::int32_t>(PHSMTR.NPHASE, 100); ++q) {
    const std::int32_t ph = PHSMTR.IPHASE(q);
    if (ph == i || ph == j) continue;
    // Only direct successors of j count, not the phases those turn into. With 0.3 of product and
    // 0.1 passed on, a model 6 target of 0.5 still yields 0.1.
    if (pairRecord(p.a.TRNREC, j, ph, p.a.NMSZLS)(kPairActive) != 0.0) P6 += p.vf(ph);
  }
  return P6;
}

// The latent-heat direction of pair (i, j) at the state: the object's own when it has one.
std::int32_t latentDirection(const ElementPass& p, std::int32_t obj, std::int32_t i,
                             std::int32_t j) {
  if (obj >= 1 && obj <= SolidBlock::kMaxObjects) {
    // Only 1 and 2 are accepted as the object's own direction; otherwise the sign of the latent
    // heat decides, zero counting as direction 1.
    const std::int32_t d = SOLID.OBJDIR[obj - 1];
    if (d == 1 || d == 2) return d;
  }
  double L = 0.0;
  TRNLAT(p.st.T, p.st.c, p.a.TRNREC, i, j, p.a.TABDAT, p.a.TABDIR, L);
  return L >= 0.0 ? 1 : 2;
}

// Every sub-step of the pair (i, j), transformation k, applied at once.
void evaluatePair(ElementPass& p, ObjectPass& o, std::int32_t i, std::int32_t j, std::int32_t k,
                  View<double> rec) {
  const PhaseStepArgs& a = p.a;
  const std::int32_t model = nearestWord(rec(kPairModel));
  const std::int32_t J = substepCount(p.dT, a.dt, MODEPR.LHMODE);
  const std::vector<double> t = substepEnds(a.t0, a.dt, J, model == 1);
  double zeroState = 0.0;
  // Without a row k in TRNSTA the state lives in a local that starts at 0 and lasts for the
  // sub-steps of this pair only.
  double* state = !a.TRNSTA.empty() && k <= a.TRNSTA.ld() ? &a.TRNSTA(k, p.e) : &zeroState;
  for (std::int32_t s = 1; s <= J; ++s) {
    const double dts = t[static_cast<std::size_t>(s)] - t[static_cast<std::size_t>(s - 1)];
    p.st.dt = dts;
    // Temperature is linear in time over the step, whatever the spacing of the sub-steps. With dt
    // = 10 and dT = -20, a sub-step from 1 to 4 after t0 has a change of -6 and ends at Tstart -
    // 8. TRNNA has already ruled out a zero a.dt.
    p.st.dT = p.dT * dts / a.dt;
    p.st.T = p.Tstart + p.dT * (t[static_cast<std::size_t>(s)] - a.t0) / a.dt;
    double Q = 0.0;
    if (model == kDiffusionModel) {
      DIFFKN({a.TRNREC, a.TABDAT, a.TABDIR, a.RADIUS, a.NMSZLS, ADS2.IUNITS}, i, j, p.e, p.st.T,
             p.st.dT, p.vf(i), p.vf(j), Q, dts, s, a.pass);
    } else {
      // Built anew in each sub-step because the fractions have changed since the last one.
      PairEvaluation ev{rec, a.TABDAT, a.TABDIR, p.st, state, p.vf(i), p.vf(j), 0.0};
      if (model == 6) ev.P6 = productTotal(p, i, j);
      // Set before NAKDRV so that a zone code taken through SLZTRN during the evaluation uses this
      // pair's table.
      if (MODEPR.LHMODE >= 1) SOLID.LHTDIR = o.direction = latentDirection(p, o.obj, i, j);
      NAKDRV(ev, Q);
    }
    // The negated test skips a NaN along with zero and negative amounts.
    if (!(Q > 0.0)) continue;
    if (MODEPR.LHMODE >= 1) ++o.count[o.direction == 1 ? 1 : 2];
    p.vf(i) -= Q;
    a.TRNINC(k, p.e) += Q;
    p.vf(j) += Q;
    // A Q above the parent leaves the sum too large: parent 0.1 and Q = 0.15 end at 0 with the
    // product up by 0.15. The normalisation in element takes out the excess 0.05.
    p.vf(i) = std::clamp(p.vf(i), 0.0, 1.0);
    p.vf(j) = std::clamp(p.vf(j), 0.0, 1.0);
    p.moved(i, j) = 1;
    // Both directions must have moved volume in the same element. A later find overwrites an
    // earlier one, so an object prints at most one warning.
    if (j < i && p.moved(j, i)) o.cyclicFrom = i, o.cyclicTo = j;
  }
}

void element(ElementPass& p, ObjectPass& o) {
  const PhaseStepArgs& a = p.a;
  View<double> row = materialRow(a.MATREC, a.ELMMAT(p.e));
  if (nearestWord(row(kMixturePhases)) == 0) return;
  // The phase loops below read PHSMTR.IPHASE up to this count, so the call has to stay ahead of
  // them.
  const std::int32_t n = std::min<std::int32_t>(MATPHS(row, a.TABDIR, a.TABDAT), 100);
  const double Tend = cornerMean(a.T, a.ELMCON, p.e);
  p.dT = cornerMean(a.DT, a.ELMCON, p.e);
  // a.T holds the end of the step, so the start is found by going back over dT.
  p.Tstart = Tend - p.dT;
  p.st.c = cornerMean(a.C, a.ELMCON, p.e);
  p.st.se = a.SE(p.e), p.st.sm = a.SM(p.e), p.st.eps = a.EPS(p.e);
  // The first word of column e: with rows of 5 words, element 3 starts at word 11.
  p.st.userRow = a.USRROW.empty() ? nullptr : a.USRROW.at(1 + (p.e - 1) * a.USRROW.ld());
  p.st.userLength = static_cast<std::int32_t>(a.USRROW.empty() ? 0 : a.USRROW.ld());
  // Flags of the previous element would otherwise show up as false cycles.
  std::fill(p.done.begin(), p.done.end(), 0);
  for (std::int32_t ii = 1; ii <= n; ++ii)
    for (std::int32_t jj = 1; jj <= n; ++jj) {
      // ii and jj are positions in the phase list, i and j the phase numbers that index records
      // and fractions.
      const std::int32_t i = PHSMTR.IPHASE(ii), j = PHSMTR.IPHASE(jj);
      if (i == j) continue;
      View<double> rec = pairRecord(a.TRNREC, i, j, a.NMSZLS);
      if (nearestWord(rec(kPairActive)) <= 0 || nearestWord(rec(kPairPhase)) <= 0) continue;
      evaluatePair(p, o, i, j, transformationNumber(rec, i, j, a.TRNINC.ld()), rec);
    }
  double S = 0.0;
  for (std::int32_t q = 1; q <= n; ++q) S += p.vf(PHSMTR.IPHASE(q));
  // Checked before the division, which would hide the error: a sum of 1.03 is reported and then
  // normalised.
  if (S > double(1.01f) || S < double(0.99f))
    writeFree(IOUT, {"WARNING: ELEM ", p.e, " VF_SUM = ", S});
  // An element without any fraction left keeps its zeros.
  if (S > 0.0)
    for (std::int32_t q = 1; q <= n; ++q) p.vf(PHSMTR.IPHASE(q)) /= S;
}

}  // namespace

std::int32_t substepCount(double dT, double dt, std::int32_t latentMode) {
  if (latentMode >= 1) return 1;
  const double a = std::fabs(dT);
  if (a < double(0.05f)) return 2;
  if (a < double(0.5f)) return 4;
  if (a < double(5.0f) && std::fabs(dt) < double(0.1f)) return 8;
  return 10;
}

void TRNNA(const PhaseStepArgs& a) {
  if (a.IPHASE == 0) return;
  // Clearing comes before the test of dt, so a step of no length reports zero increments and not
  // those of the step before.
  for (std::int64_t n = 1; n <= a.TRNINC.extent(); ++n) a.TRNINC(n) = 0.0;
  LTNH.TRNDT = a.dt;
  if (!(a.dt > 0.0)) return;
  std::vector<char> done(static_cast<std::size_t>(a.NMSZLS) * a.NMSZLS, 0);
  for (std::int32_t obj = 1; obj <= a.NUMOBJ; ++obj) {
    const std::int32_t e0 = objWord(a.OBJTBL, obj, kObjFirstElem);
    const std::int32_t e1 = objWord(a.OBJTBL, obj, kObjLastElem);
    // An object whose first element number is below 1 has no elements to visit.
    if (e0 < 1) continue;
    ObjectPass o;
    o.obj = obj;
    for (std::int32_t e = e0; e <= e1; ++e) {
      ElementPass p{a, e, 0.0, 0.0, {}, done};
      element(p, o);
    }
    if (o.cyclicFrom != 0)
      writeFree(IOUT, {"WARNING: CYCLIC PHASE ", "TRANSFORMATION BETWEEN MATERIAL ", o.cyclicFrom,
                       " AND ", o.cyclicTo, "IN", obj});
    // The direction the update found: 2 when increments of direction 2 outnumber the others.
    if (MODEPR.LHMODE >= 1 && obj <= SolidBlock::kMaxObjects)
      SOLID.OBJDR2[obj - 1] =
          o.count[2] > 0 && (o.count[1] == 0 || o.count[2] > o.count[1]) ? 2 : 1;
  }
}

}  // namespace kal
