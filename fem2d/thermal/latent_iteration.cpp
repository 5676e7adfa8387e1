/*
 * Runs the latent-heat side of an iterative temperature solve, with separate courses for LHMODE 1
 * and 3. A step opens with begin and each substep with beginSubstep; iteration k then passes
 * through beforeAssembly, afterScaling, afterSolve and decide in that order, because DTLAG is
 * rewritten between them. In mode 1 a working source and working phase fractions are iterated
 * apart from the model and reach it only through commit. In mode 3 holdAtMelting books the heat as
 * a liquid share per node. A refinement goes through restart, which puts the step-start copies
 * back.
 */
#include "fem2d/thermal/latent_iteration.h"

#include <algorithm>
#include <cmath>

#include "fem2d/boundary/latent_heat.h"
#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/solidification_blocks.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/phases/second_manager.h"
#include "fem2d/thermal/blocks.h"
#include "fem2d/thermal/mushy_zone.h"
#include "fem2d/thermal/phase_steps.h"
#include "fem2d/thermal/temperature_iteration.h"

namespace kal {

namespace {

template <class T>
View<T> vec(std::vector<T>& v, std::int64_t ld = 1) {
  return View<T>(v.data(), ld, static_cast<std::int64_t>(v.size()));
}

// False for a NaN norm as well as for one equal to the tolerance, which is why decide tests NaN
// separately.
bool passes(double E) { return E < SOLCTL.words(1); }

}  // namespace

// DFRAC comes from the caller, so the scans work on the increments under iteration (PHSINC) while
// everything else is read from the model.
SolidScanArgs solidScanArgs(View<double> T, View<double> DT, View<double> DFRAC) {
  SolidScanArgs a;
  a.T = T;
  a.DT = DT;
  a.DFRAC = DFRAC;
  a.MATREC = ritem(item::MATREC);
  a.ELMCON = iitem(item::ELMCON);
  a.OBJTBL = iitem(item::OBJTBL);
  a.ELMMAT = iitem(item::ELMMAT);
  a.TRNREC = optionalReal(item::TRNREC);
  a.TABDAT = ritem(item::TABDAT);
  a.TABDIR = iitem(item::TABDIR);
  a.X = optionalReal(item::NODST2);
  a.NUMOBJ = RSCE.NUMOBJ();
  return a;
}

void LatentIteration::begin(std::int32_t numnp, std::int32_t numel) {
  if (MODEPR.LHMODE <= 0) return;
  DTLAG.assign(numnp, 0.0);
  TRLTMP.assign(numnp, 0.0);
  SLFLAG.assign(numnp, 0);
  // A row takes the longer of the TRNINC row and NMSZLS, and at least 1: with 4 and 6 it has 6
  // values.
  incRow = std::max<std::int64_t>(rowLength(item::TRNINC), std::max(RSCE.NMSZLS(), 1));
  PHSINC.assign(static_cast<std::size_t>(incRow * std::max(numel, 1)), 0.0);
  View<double> SRC = optionalReal(item::NODHGN), SRO = optionalReal(item::NODHSP);
  // The copies end at the shorter of the item and numnp, and restart loops over their sizes, so a
  // short item is not overrun.
  entrySource.assign(SRC.data(), SRC.data() + std::min<std::int64_t>(SRC.extent(), numnp));
  entryOldSource.assign(SRO.data(), SRO.data() + std::min<std::int64_t>(SRO.extent(), numnp));
  workSource.assign(numnp, 0.0);
  for (std::size_t n = 0; n < entrySource.size(); ++n) workSource[n] = entrySource[n];
  stepStore = LTNH.LTNSTO;
  View<double> VF = optionalReal(item::VFRACT);
  entryFractions.assign(VF.data(), VF.data() + VF.extent());
  workFractions = entryFractions;
  LATCAP.assign(numnp, 0.0);
  MELTTM.assign(numnp, 0.0);
  // -1 marks a share not yet known, which holdAtMelting replaces from the node's temperature. An
  // array of the right size stays, so shares reached in earlier steps carry over.
  if (LTNH.NODLIQ.size() != static_cast<std::size_t>(numnp)) LTNH.NODLIQ.assign(numnp, -1.0);
  stepLiquid = LTNH.NODLIQ;
}

// workSource is left alone here because beforeAssembly rebuilds it from entrySource in every mode
// 1 iteration.
void LatentIteration::restart() {
  if (MODEPR.LHMODE <= 0) return;
  View<double> SRC = optionalReal(item::NODHGN), SRO = optionalReal(item::NODHSP);
  for (std::size_t n = 0; n < entrySource.size(); ++n) SRC(n + 1) = entrySource[n];
  for (std::size_t n = 0; n < entryOldSource.size(); ++n) SRO(n + 1) = entryOldSource[n];
  LTNH.LTNSTO = stepStore;
  LTNH.NODLIQ = stepLiquid;
  if (MODEPR.LHMODE != 1) return;
  View<double> VF = optionalReal(item::VFRACT);
  for (std::size_t n = 0; n < entryFractions.size(); ++n) VF(n + 1) = entryFractions[n];
  workFractions = entryFractions;
}

void LatentIteration::beginSubstep(View<double> TN, double t0, double dt) {
  substepStart = t0, substepLength = dt;
  SOLID.NSLCHG = 0;
  // Clearing both flags per substep lets LTNENT and LTNSRC each run at most once in it.
  entryDone = sourceStarted = false;
  ISTART = 0;
  if (MODEPR.LHMODE <= 0) return;
  std::fill(SLFLAG.begin(), SLFLAG.end(), 0);
  for (std::size_t n = 0; n < TRLTMP.size(); ++n) TRLTMP[n] = TN(n + 1);
  substepStore = LTNH.LTNSTO;
}

void LatentIteration::beforeAssembly(std::int32_t k, View<double> TN, View<double> DT) {
  if (MODEPR.LHMODE <= 0) return;
  if (SOLID.TLIQ == 0.0 || SOLID.TSOL == 0.0) SOLLIQ(solidScanArgs(TN, DT, vec(PHSINC, incRow)));
  if (MODEPR.LHMODE == 1) {
    // The latent heat of this iteration's increments on the step's own source (a source
    // committed by an earlier substep would count its latent heat again); the release
    // store starts from its substep-start state in every iteration.
    std::fill(workSource.begin(), workSource.end(), 0.0);
    for (std::size_t n = 0; n < entrySource.size(); ++n) workSource[n] = entrySource[n];
    LTNH.LTNSTO = substepStore;
    LatentHeatArgs a;
    const SolidScanArgs s = solidScanArgs(TN, DT, vec(PHSINC, incRow));
    a.T = TN, a.DFRAC = s.DFRAC, a.MATREC = s.MATREC, a.ELMCON = s.ELMCON, a.OBJTBL = s.OBJTBL;
    a.TRNREC = s.TRNREC, a.ELMMAT = s.ELMMAT, a.TABDAT = s.TABDAT, a.TABDIR = s.TABDIR;
    a.RZ = ritem(item::RZ), a.SOURCE = vec(workSource), a.X = s.X;
    a.NUMOBJ = RSCE.NUMOBJ(), a.NUMEL = RSCE.NUMEL(), a.IGEO = GETP.IGEOTP;
    LTNHT(a);
  }
  // In mode 3 the count starts from zero each iteration, so decide sees only the zone changes
  // found since this point.
  if (MODEPR.LHMODE == 3) SOLID.NSLCHG = 0;
  // Flagged nodes are assembled with the increment less its lag. With DT 10 and DTLAG 2 the
  // assembly sees 8; afterScaling stores 8 in DTLAG and restores DT to 10; if the solve then gives
  // 11, afterSolve leaves a lag of 11 - 8 = 3.
  for (std::size_t n = 0; n < SLFLAG.size(); ++n) {
    if (k == 1) SLFLAG[n] = 0;
    if (k > 1 && SLFLAG[n] != 0 && k > ISTART + 2) DT(n + 1) -= DTLAG[n];
  }
}

void LatentIteration::afterScaling(std::int32_t k, View<double> DT) {
  if (MODEPR.LHMODE <= 0 || k <= 1) return;
  for (std::size_t n = 0; n < DTLAG.size(); ++n) {
    const double old = DTLAG[n];
    DTLAG[n] = DT(n + 1);
    // The condition must match the one in beforeAssembly, otherwise the lag would be added where
    // none was taken off.
    if (SLFLAG[n] != 0 && k > ISTART + 2) DT(n + 1) = old + DT(n + 1);
  }
}

// At an unflagged node the lag becomes the change of DT since the last iteration; in the first
// iteration there is no predecessor, so it is DT itself.
void LatentIteration::afterSolve(std::int32_t k, View<double> DT) {
  if (MODEPR.LHMODE <= 0) return;
  for (std::size_t n = 0; n < DTLAG.size(); ++n)
    DTLAG[n] = k == 1 ? DT(n + 1) : DT(n + 1) - DTLAG[n];
}

View<double> LatentIteration::endSource(View<double> SRC) {
  // In mode 1 the model's source still lacks the latent heat of this substep until commit, so the
  // working one is returned.
  return MODEPR.LHMODE == 1 ? vec(workSource) : SRC;
}

IterationOutcome LatentIteration::decide(std::int32_t k, double E, View<double> TN,
                                         View<double> DT) {
  const IterationOutcome plain = passes(E)       ? IterationOutcome::Converged
                                 : std::isnan(E) ? IterationOutcome::Failed
                                                 : IterationOutcome::Next;
  if (MODEPR.LHMODE == 3) {
    // Zone changes force another iteration up to ISTART + 2, whatever the error norm; after that
    // the norm alone decides.
    if (k <= ISTART + 2 && SOLID.NSLCHG > 0) return IterationOutcome::Next;
    if (plain != IterationOutcome::Converged) return plain;
    if (!sourceStarted) {
      sourceStarted = true;
      // Convergence at k = 4 sets ISTART to 3, so the lag at flagged nodes first acts at k = 6.
      ISTART = k - 1;
      SOLID.NSLCHG = LTNSRC(solidScanArgs(TN, DT, vec(PHSINC, incRow)), vec(SLFLAG), HTBC.THETA);
      if (SOLID.NSLCHG > 0) return IterationOutcome::Next;
    }
    return IterationOutcome::Converged;
  }
  if (MODEPR.LHMODE != 1) return plain;
  // With option 1 set, only a zone change opens the update; otherwise the first iteration opens it
  // too. A converged norm passes as well, so the fractions are checked once more before
  // convergence is reported.
  const bool open = SOLID.option(1) == 1 ? SOLID.NSLCHG > 0 : (k == 1 || SOLID.NSLCHG > 0);
  if (!open && plain != IterationOutcome::Converged) return plain;
  if (SOLID.NSLCHG > 0) {
    if (!entryDone) {
      entryDone = true;
      if (LTNENT(solidScanArgs(vec(TRLTMP), DT, vec(PHSINC, incRow))) > 0)
        return IterationOutcome::Failed;
    }
    // Under option 1 a single update per change is enough, and the substep ends here regardless of
    // the norm.
    if (SOLID.option(1) == 1) return IterationOutcome::Converged;
    if (k > ISTART + 2 && plain != IterationOutcome::Next) return plain;
  }
  // The increments are formed afresh from the new trial temperatures, so those of the previous
  // update must go first.
  std::fill(PHSINC.begin(), PHSINC.end(), 0.0);
  // The trial temperature of a flagged node leaves out the lag: 800 + 10 - 3 = 807.
  for (std::size_t n = 0; n < TRLTMP.size(); ++n)
    TRLTMP[n] = TN(n + 1) + DT(n + 1) - (SLFLAG[n] != 0 ? DTLAG[n] : 0.0);
  // Zeroed so that the tests below see only what the transformation update reports.
  SOLID.NSLCHG = 0;
  transformationUpdate(DT);
  if (SOLID.NSLCHG != 0 && !sourceStarted) {
    sourceStarted = true;
    ISTART = k - 1;
    LTNSRC(solidScanArgs(TN, DT, vec(PHSINC, incRow)), vec(SLFLAG), 1.0);
  }
  if (SOLID.NSLCHG != 0) return IterationOutcome::Next;
  return plain;
}

void LatentIteration::transformationUpdate(View<double> DT) {
  if (HTTM.IPHASE() < 1) return;
  View<double> VF = modelFractions();
  if (workFractions.size() < static_cast<std::size_t>(VF.extent()))
    workFractions.resize(static_cast<std::size_t>(VF.extent()));
  // Each update starts again from the committed fractions; starting from the last working ones
  // would count the same substep repeatedly.
  for (std::int64_t n = 1; n <= VF.extent(); ++n) workFractions[n - 1] = VF(n);
  const View<double> work(workFractions.data(), VF.ld(), VF.extent());
  TRNNA(phaseStepArgs(vec(TRLTMP), DT, work, vec(PHSINC, incRow), substepStart, substepLength));
}

void LatentIteration::commit() {
  if (MODEPR.LHMODE != 1) return;
  View<double> VF = optionalReal(item::VFRACT);
  const std::int64_t nf = std::min<std::int64_t>(VF.extent(), workFractions.size());
  for (std::int64_t n = 1; n <= nf; ++n) VF(n) = workFractions[n - 1];
  View<double> SRC = optionalReal(item::NODHGN), SRO = optionalReal(item::NODHSP);
  const std::int64_t n = std::min<std::int64_t>(SRC.extent(), workSource.size());
  // The old source must take the current one before the next loop overwrites it.
  for (std::int64_t i = 1; i <= std::min<std::int64_t>(n, SRO.extent()); ++i) SRO(i) = SRC(i);
  for (std::int64_t i = 1; i <= n; ++i) SRC(i) = workSource[i - 1];
}

// Temperature recovery at a pure material's nodes: a single nodal temperature cannot show a
// node that is partly solid, so each node keeps the liquid share of its latent heat Ln. The
// increment is solved with the plain capacity C; the nodal enthalpy above the melting point,
// H = C (T + DT - Tm) + share Ln, then decides: H <= 0 solid below Tm, H >= Ln liquid above
// Tm, in between held at Tm with share H / Ln. The heat of the solve is kept exactly.
void LatentIteration::holdAtMelting(View<double> TN, View<double> DT, View<double> CAP) {
  if (MODEPR.LHMODE != 3 || LTNH.NODLIQ.size() != LATCAP.size()) return;
  for (std::size_t i = 0; i < LATCAP.size(); ++i) {
    const std::int64_t n = static_cast<std::int64_t>(i) + 1;
    const double Ln = LATCAP[i], C = CAP(n), Tm = MELTTM[i];
    // Written as negated comparisons so that NaN values are passed over too, as are nodes without
    // latent heat.
    if (!(Ln > 0.0) || !(C > 0.0)) continue;
    double& share = LTNH.NODLIQ[i];
    if (share < 0.0) share = TN(n) >= Tm ? 1.0 : 0.0;
    // With C = 2, Tm = 1000, Ln = 100, TN = 990, DT = 30 and share 0, H is 40: the node stays at
    // 1000 with share 0.4 and DT becomes 10. A further DT of 40 gives H = 120, so it ends at 1010,
    // fully liquid.
    const double H = C * (TN(n) + DT(n) - Tm) + share * Ln;
    double T = Tm;
    if (H <= 0.0)
      share = 0.0, T = Tm + H / C;
    else if (H >= Ln)
      share = 1.0, T = Tm + (H - Ln) / C;
    else
      share = H / Ln;
    DT(n) = T - TN(n);
  }
}

}  // namespace kal
