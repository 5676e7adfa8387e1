/*
 * Gathers the model's stored items into argument structs and chooses, by phase word and
 * latent-heat method, which transformation or latent-heat routine runs. The solid/liquid set-up
 * comes first because it may switch the method that the later steps test. Latent heat then goes
 * into the nodal sources before the temperature solution, and the temperature change that results
 * is handed to a transformation manager. The structs carry views rather than copies, so the
 * buffers behind them must outlive the call that uses them.
 */
#include "fem2d/thermal/phase_steps.h"

#include <algorithm>
#include <string>

#include "fem2d/boundary/latent_heat.h"
#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/item_values.h"
#include "fem2d/common/items.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/solidification_blocks.h"
#include "fem2d/common/step_arrays.h"
#include "fem2d/element/state_blocks.h"
#include "fem2d/element/state_update.h"
#include "fem2d/phases/second_manager.h"
#include "fem2d/thermal/latent_iteration.h"
#include "fem2d/thermal/temperature_iteration.h"
#include "lib2d/format.h"

namespace kal {

namespace {

// Per element: effective stress, mean stress and effective strain of the current state.
struct ElementStateArrays {
  std::vector<double> se, sm, eps;
};
// One shared buffer behind the element state views. Each phaseStepArgs call refills it, so
// arguments built earlier do not keep their old element state.
ElementStateArrays ESA;

// The view stays valid as long as the vector is neither destroyed nor reallocated.
View<double> vec(std::vector<double>& v) {
  return View<double>(v.data(), 1, static_cast<std::int64_t>(v.size()));
}

[[noreturn]] void missingItem(const std::string& what) {
  writeFmt(IOUT, "(/,' *** ERROR: ',A)", {"the model transforms phases, but holds no " + what});
  stopOnError(kStopDamagedDatabase);
}

// Real item k as ld values per element (empty when the model holds none and it is optional).
View<double> elementRows(item::RealItem k, std::int64_t ld, bool required, const char* what) {
  const std::int64_t need = ld * RSCE.NUMEL();
  View<double> v = optionalReal(k);
  // The whole extent is checked before use: 3 values for each of 100 elements need 300. A row
  // length below 1 counts as a missing item.
  if (ld >= 1 && v.extent() >= need) return View<double>(v.data(), ld, need);
  if (required) missingItem(std::string(what) + " for every element");
  return View<double>();
}

// The element state the kinetics read, from the stored element results.
void elementStates() {
  // Reduces stored results to one value per element, whether they are kept per element or at four
  // points. Values missing from the store count as zero.
  const std::int32_t numel = RSCE.NUMEL();
  ESA.se.assign(static_cast<std::size_t>(numel), 0.0);
  ESA.sm = ESA.se, ESA.eps = ESA.se;
  View<double> S = optionalReal(item::ELMSTS), SE = optionalReal(item::EFSTRS);
  View<double> EP = optionalReal(item::EFEPS);
  std::int32_t nc = 0;
  NSTRCP(nc);
  const bool stressPoints = STRSTO() == 3, strainPoints = EPSSTO() == 3;
  const std::int64_t ld = std::max<std::int64_t>(rowLength(item::ELMSTS), 1);
  // The mean stress is a third of the sum of three consecutive components starting at pos, or zero
  // if they would run past the end of the item.
  auto mean = [&](std::int64_t pos) {
    return pos + 2 <= S.extent() ? (S(pos) + S(pos + 1) + S(pos + 2)) / 3.0 : 0.0;
  };
  for (std::int32_t e = 1; e <= numel; ++e) {
    const std::size_t u = static_cast<std::size_t>(e - 1);
    if (e <= SE.extent()) ESA.se[u] = SE(e);
    if (stressPoints) {
      for (int p = 1; p <= 4; ++p) ESA.sm[u] += 0.25 * mean(pointStressPos(e, p, nc));
    } else {
      ESA.sm[u] = mean((e - 1) * ld + 1);
    }
    if (strainPoints) {
      // Four strain values per element lie in sequence, so element 3 uses positions 9 to 12, each
      // with weight 0.25.
      for (int p = 1; p <= 4; ++p)
        if (4 * (e - 1) + p <= EP.extent()) ESA.eps[u] += 0.25 * EP(4 * (e - 1) + p);
    } else if (e <= EP.extent()) {
      ESA.eps[u] = EP(e);
    }
  }
}

}  // namespace

View<double> modelFractions() {
  return elementRows(item::VFRACT, RSCE.NMSZLS(), true, "phase fractions (real item 41)");
}

View<double> modelIncrements() {
  return elementRows(item::TRNINC, rowLength(item::TRNINC), true,
                     "transformation increments (real item 42)");
}

PhaseStepArgs phaseStepArgs(View<double> T, View<double> DT, View<double> VFRACT,
                            View<double> TRNINC, double t0, double dt) {
  const std::int32_t nm = RSCE.NMSZLS();
  // Has to run before the views of ESA are taken below, since refilling the vectors may move their
  // storage.
  elementStates();
  PhaseStepArgs a;
  a.T = T, a.DT = DT;
  View<double> C = optionalReal(item::NODST2);
  // The second nodal state is passed on when it covers every node; otherwise a.C keeps its
  // default.
  if (C.extent() >= RSCE.NUMNP()) a.C = C;
  a.SE = vec(ESA.se), a.SM = vec(ESA.sm), a.EPS = vec(ESA.eps);
  a.VFRACT = VFRACT, a.TRNINC = TRNINC;
  a.TRNSTA = elementRows(item::TRNSTA, rowLength(item::TRNSTA), false, "");
  a.USRROW = elementRows(item::ELMUSV, rowLength(item::ELMUSV), false, "");
  // The radii carry over between calls and go back to 5.0 when the number of elements changes.
  if (PHSRUN.radius.size() != static_cast<std::size_t>(RSCE.NUMEL()))
    PHSRUN.radius.assign(static_cast<std::size_t>(RSCE.NUMEL()), 5.0);
  a.RADIUS = vec(PHSRUN.radius);
  a.MATREC = ritem(item::MATREC), a.TRNREC = ritem(item::TRNREC), a.TABDAT = ritem(item::TABDAT);
  a.TABDIR = iitem(item::TABDIR), a.ELMCON = iitem(item::ELMCON);
  a.OBJTBL = iitem(item::OBJTBL), a.ELMMAT = iitem(item::ELMMAT);
  a.NUMOBJ = RSCE.NUMOBJ(), a.NMSZLS = nm, a.IPHASE = HTTM.IPHASE();
  a.t0 = t0, a.dt = dt;
  // Keeps the pass number at 1 or more even if the run counter still holds its initial 0.
  a.pass = std::max(PHSRUN.pass, 1);
  return a;
}

void solidLiquidSetUp() {
  if (HTTM.IPHASE() < 1 || MODEPR.LHMODE == 0) return;
  View<double> T = ritem(item::NODTMP);
  View<double> DT = optionalReal(item::NODDTM);
  // SOLLIQ is called for its effect on SOLID, whose TLIQ and TSOL are tested next.
  SOLLIQ(solidScanArgs(T, DT, View<double>()));
  // Without solidus and liquidus there is no latent heat of solidification.
  if (SOLID.TLIQ == 0.0 || SOLID.TSOL == 0.0) MODEPR.LHMODE = 0;
}

void latentHeatOfStep() {
  // Method 1 leaves here without adding sources. Method 0, which the set-up may have chosen,
  // carries on.
  if (HTTM.IPHASE() < 1 || MODEPR.LHMODE == 1) return;
  View<double> SRC = optionalReal(item::NODHGN);
  if (SRC.extent() < RSCE.NUMNP()) missingItem("nodal heat source (real item 38) for every node");
  const View<double> T = ritem(item::NODTMP);
  // The change in temperature is not needed here, so an empty view takes its place.
  const SolidScanArgs s = solidScanArgs(T, View<double>(), modelIncrements());
  LatentHeatArgs a;
  a.T = T, a.DFRAC = s.DFRAC, a.MATREC = s.MATREC, a.ELMCON = s.ELMCON, a.OBJTBL = s.OBJTBL;
  a.TRNREC = s.TRNREC, a.ELMMAT = s.ELMMAT, a.TABDAT = s.TABDAT, a.TABDIR = s.TABDIR;
  a.RZ = ritem(item::RZ), a.SOURCE = SRC, a.X = s.X;
  a.NUMOBJ = RSCE.NUMOBJ(), a.NUMEL = RSCE.NUMEL(), a.IGEO = GETP.IGEOTP;
  LTNHT(a);
}

void transformationStep(const std::vector<double>& change) {
  const std::int32_t phase = HTTM.IPHASE();
  if (phase < 1) return;
  std::vector<double> dT = change;
  // Nodes beyond the end of the given change get zero. The copy dT also has to live until the
  // manager returns, because the arguments view it.
  dT.resize(static_cast<std::size_t>(RSCE.NUMNP()), 0.0);
  const PhaseStepArgs a = phaseStepArgs(ritem(item::NODTMP), vec(dT), modelFractions(),
                                        modelIncrements(), ADS2.TIMNOW, STEP.DTMAX());
  // Methods other than 1 use TRNNA for each phase word from 1 up. Method 1 runs PHSTRN for phase
  // word 2 and does nothing here for the others.
  if (MODEPR.LHMODE != 1) {
    TRNNA(a);
  } else if (phase == 2) {
    PhaseStepArgs b = a;
    b.VFRREF = elementRows(item::VFRREF, RSCE.NMSZLS(), true, "reference fractions (real item 43)");
    // Fetched again as a required item: phaseStepArgs accepts a model without it, but here its
    // absence stops the run.
    b.TRNSTA = elementRows(item::TRNSTA, rowLength(item::TRNSTA), true,
                           "transformation states (real item 45)");
    b.GRNSTA = elementRows(item::GRNSTA, RSCE.NMSZLS(), false, "");
    PHSTRN(b);
  }
}

}  // namespace kal
