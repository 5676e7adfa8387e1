/*
 * Drives the temperature side of a run: the contact, the heat words and the temperature system are
 * set up once per call, then each pass solves the fields in a fixed order. A run that takes its
 * own steps chooses the increment before the pass and closes the step after it. State travels
 * mainly through shared blocks and numbered items, so order matters: HTBC must be loaded before
 * the checks and the step choice read it, and the increment left in DTSTEP(1) is what the closing
 * adds to the clocks.
 */
#include "fem2d/thermal/step_manager.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fem2d/boundary/condition_windows.h"
#include "fem2d/boundary/trapped_gas.h"
#include "fem2d/common/blocks.h"
#include "fem2d/common/contact_blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/database_blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_record.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/common/table_helpers.h"
#include "fem2d/common/timers.h"
#include "fem2d/contact/contact_tables.h"
#include "fem2d/contact/contact_update.h"
#include "fem2d/contact/detection.h"
#include "fem2d/contact/die_wear.h"
#include "fem2d/contact/interface_coefficients.h"
#include "fem2d/element/infinite_elements.h"
#include "fem2d/material/material_record.h"
#include "fem2d/material/tables.h"
#include "fem2d/thermal/blocks.h"
#include "fem2d/thermal/field_updates.h"
#include "fem2d/thermal/friction_heat.h"
#include "fem2d/thermal/heat_matrices.h"
#include "fem2d/thermal/induction_step.h"
#include "fem2d/thermal/microstructure_steps.h"
#include "fem2d/thermal/object_averages.h"
#include "fem2d/thermal/phase_steps.h"
#include "fem2d/thermal/resistance_heating.h"
#include "fem2d/thermal/step_state.h"
#include "fem2d/thermal/temperature_iteration.h"
#include "fem2d/thermal/temperature_windows.h"
#include "lib2d/format.h"
#include "lib2d/runsvc.h"
#include "run/job_status.h"

namespace kal {

void checkThermalTables(bool timeStep, bool timeStepTable) {
  View<std::int32_t> TABDIR = iitem(item::TABDIR);
  auto check = [&](std::int32_t t, const char* what) {
    if (t < 1) return;
    // A point takes two values, so a length of 4 gives two points and passes, while 2 or 3 gives
    // one and stops the run. A number below 1 means that no table is selected.
    if (!tableExists(TABDIR, t) || tableLength(TABDIR, t) / 2 < 2)
      thermalValueStop(std::string(what) + " table " + std::to_string(t) +
                       " needs at least two points");
  };
  check(HTBC.HTCCOD, "the convection-coefficient");
  check(HTBC.TENVTB, "the environment-temperature");
  // The negated comparison also catches NaN, which fails every ordered comparison; isfinite then
  // catches infinity.
  if (!(HTBC.HTCVAL >= 0.0) || !std::isfinite(HTBC.HTCVAL))
    thermalValueStop("the convection coefficient is " + std::to_string(HTBC.HTCVAL) +
                     "; it must be finite and not negative");
  if (SMTP.IRUNTP != 2 || !timeStep) return;
  const bool table = timeStepTable && STEP.IDTTAB >= 1 && STEP.IDTTAB <= 4;
  if (table && (!tableExists(TABDIR, STEP.NDTTAB) || tableLength(TABDIR, STEP.NDTTAB) / 2 < 1))
    thermalValueStop("the time-step table " + std::to_string(STEP.NDTTAB) + " holds no point");
  const bool tableStep = table && STEP.IDTTAB >= 3;  // the table gives DTMAX
  // With selector 3 or 4 the step is not known until the table is read, so this test is left to
  // chooseTimeStep. Otherwise one positive value among the three is enough.
  if (!tableStep && !(SSTU.DTSTEP(1) > 0.0) && !(STEP.DTMAX() > 0.0) && !(HTBC.DTMIN > 0.0))
    thermalValueStop("the time step of the thermal run is not positive");
}

namespace {

// The temperature-window accumulators of the pass (the results cut to their items).
void windowAccumulators() {
  View<std::int32_t> RUNCTI = iitem(item::RUNCTI);
  if (RUNCTI.extent() < 85) return;
  const std::int32_t numnp = RSCE.NUMNP(), numel = RSCE.NUMEL();
  View<double> T = ritem(item::NODTMP);
  T = View<double>(T.data(), 1, std::min<std::int64_t>(numnp, T.extent()));
  auto result = [](item::RealItem k) {
    View<double> v = optionalReal(k);
    // An absent item has row length 0; the row length of the view is kept at 1 or more.
    return View<double>(v.data(), std::max<std::int32_t>(rowLength(k), 1), v.extent());
  };
  const double dt = STEP.DTMAX();
  if (rowLength(item::WINSTR) > 0) {
    View<double> rate = ritem(item::EPSRAT);
    rate = View<double>(rate.data(), 1, std::min<std::int64_t>(numel, rate.extent()));
    TMWELM(ritem(item::TABDAT), iitem(item::TABDIR), result(item::WINSTR), T, iitem(item::OBJTBL),
           RSCE.NUMOBJ(), RUNCTI, dt, rate, iitem(item::ELMCON));
  }
  if (rowLength(item::WINTM2) > 0)
    TMWND2(ritem(item::TABDAT), iitem(item::TABDIR), result(item::WINTM2), T, iitem(item::OBJTBL),
           RSCE.NUMOBJ(), RUNCTI, dt);
  TMWND1(ritem(item::TABDAT), iitem(item::TABDIR), result(item::WINTIM), T, iitem(item::OBJTBL),
         RSCE.NUMOBJ(), RUNCTI, dt);
}

// What a pass needs besides the temperature system: the infinite-element flags and the
// induction block.
struct PassArrays {
  View<std::int32_t> INFFLG;
  View<double> INDBLK;
};

// The potential is solved before HTSRCS adds the Joule heat, and the sources are rebuilt before
// the temperature iteration. The vector change goes from TMPITR to TMPDTC and transformationStep;
// when the temperature solution is skipped, they receive it as it entered the pass, which is empty
// on the first one.
void pass(ThermalSystem& sys, std::int32_t k, std::vector<double>& change, const PassArrays& p) {
  writeFmt(IOUT, "(/,' TEMPERATURE CALCULATION FOR STEP :  ',I7,/)", {DBIS.StepNo()});
  if (HTTM.IHEATK() == 1) solvePotential(sys);
  inductionStep(sys, DBIS.StepNo(), p.INFFLG, p.INDBLK);
  if (SMTP.IRUNTP > 1 || HTTM.IHTSW() == 1) {
    HTSRCS(sys.CNPAIR);
    latentHeatOfStep();
    TMPITR(sys, k, change);
  }
  if (HTTM.ICARB() == 1) carburisingStep(sys);
  if (DBIS.IDTMOD() == 3) TMPDTC(change, iitem(item::OBJTBL));
  transformationStep(change);
  updateHardness();
  grainSteps();
  windowAccumulators();
}

}  // namespace

void closeThermalStep(std::int32_t k, View<double> HWORK) {
  TIMER(1);
  TIMER(2);
  TIMER(3);
  // The clocks must advance before STUPD, which stores TIMNOW - DT and TIMNOW as the limits of the
  // step. From 2.0 with an increment of 0.5 the clock becomes 2.5 and the header receives 2.0 and
  // 2.5.
  ADS2.TLOCAL += SSTU.DTSTEP(1);
  ADS2.TIMNOW += SSTU.DTSTEP(1);
  WEARPP(ritem(item::BNDRY));
  if (THHOOK.meshHook) THHOOK.meshHook(1, k);
  std::int32_t hdr = 0;
  STUPD(HWORK, ritem(item::BNDRY), ADS2.TIMNOW, SSTU.DTSTEP(1), 3, hdr);
  OBJAVG();
  // HITMGR copies the step count before its loop, so lowering it here does not shorten the loop.
  DBIS.NSTPLF() -= 1;
  if (THHOOK.writeStep) THHOOK.writeStep();
  // Step 7 is written under its own number, ISTPST keeps 7, and only then does StepNo become 8.
  // Advancing earlier would store the step under the wrong number.
  STOPC.ISTPST = DBIS.StepNo();
  DBIS.StepNo() += 1;
}

void stepIncrement(std::int32_t k) {
  if (DBIS.IDTMOD() == 3) {
    if (STEP.DTMAX() == 0.0) STEP.DTMAX() = HTBC.DTMIN;
    if (HTBC.DTMIN == 0.0 && STEP.DTMAX() == 0.0) {
      writeFmt(IOUT,
               "('*** ERROR: The primary die does not have',/,'well defined movement "
               "control.',/,'Check the primary die assignment and movement',/,'controls, or "
               "use time per step.')");
      STOPC.ISTOP = 6;
      STOPRM();
    }
    // The first pass has no proposal from a preceding pass of this call, so it keeps the planned
    // increment.
    if (k >= 2 && HTBC.DTNEXT > 0.0) STEP.DTMAX() = HTBC.DTNEXT;
  }
  const double r = RUNLIM.TIMLIM - ADS2.TIMNOW;
  // With a limit of 10.0, a time of 9.7 and DTMAX 0.5, the cut gives 0.3; a DTMIN of 0.4 then
  // raises it again and the step ends at 10.1. Once the limit is reached, r is not positive and
  // nothing is cut. The result stays in DTMAX, so it also carries into the next pass unless a
  // table or a proposal replaces it.
  if (r > 0.0 && r < STEP.DTMAX()) STEP.DTMAX() = r;
  if (STEP.DTMAX() < HTBC.DTMIN) STEP.DTMAX() = HTBC.DTMIN;
  SSTU.DTSTEP(1) = STEP.DTMAX();
}

namespace {

// The time step of pass k of a thermal run.
void chooseTimeStep(std::int32_t k) {
  STOPC.ISTPST = DBIS.StepNo();
  // The time-step table: selectors 3 and 4 give DTMAX, 1 and 2 the stroke per step; 1 and 3
  // read it at TIMNOW, 2 and 4 at the primary-die stroke.
  if (STEP.IDTTAB > 0)
    TABVAL(ritem(item::TABDAT), iitem(item::TABDIR), STEP.NDTTAB, STEP.DTMAX(), STEP.DSTRKS(),
           STEP.IDTTAB, ADS2.TIMNOW, ADS2.CRTSTK);
  // This comes after the table lookup so that the time limit and DTMIN also bound a tabulated
  // step. In mode 3 a positive DTNEXT replaces the tabulated DTMAX from the second pass on.
  stepIncrement(k);
  // Catches a zero, negative or NaN increment that only appears once the table has been read.
  if (!(SSTU.DTSTEP(1) > 0.0)) thermalValueStop("the time step of the thermal run is not positive");
  TIMER(-1);
  TIMER(-2);
  TIMER(-3);
  // The increment is final from here on, so the hook and the window movement both work with the
  // DTSTEP(1) that the pass uses. Timers 1 to 3, started above, are stopped in closeThermalStep.
  if (THHOOK.meshHook) THHOOK.meshHook(0, k);
  moveModelWindows(SSTU.DTSTEP(1));
  clearStepTimers();
}

}  // namespace

void heatTransferContact(View<std::int32_t> ENTEND, View<std::int32_t> NODTCH,
                         View<std::int32_t> CNPAIR, View<std::int32_t> OSCREC) {
  MSZCHK(ritem(item::MATREC).tail(1, std::max<std::int64_t>(rowLength(item::MATREC), 1)));
  const ContactData M = contactData(ritem(item::BNDRY));
  // The marks must be set before CNTUPD, which builds the pairs from the node codes.
  HTCDET(M, DRVSW.INDSW);
  TIMER(-16);
  // The release counters of the update (not used by the heat-transfer mode).
  std::vector<std::int32_t> counters(static_cast<std::size_t>(std::max(M.NUMNP, 1)), 0);
  const View<std::int32_t> released(counters.data(), 1, static_cast<std::int64_t>(counters.size()));
  CNTUPD(M, DetectionTables{ENTEND, NODTCH, View<double>()}, PairTable{CNPAIR}, OSCREC, released,
         2);
  TIMER(16);
}

namespace {

// The infinite elements of the mesh: flagged and brought into the node order of their
// mapping (the flags serve the induction solution only).
std::vector<std::int32_t> infiniteElements() {
  std::vector<std::int32_t> flags(static_cast<std::size_t>(std::max(RSCE.NUMEL(), 1)), 0);
  // Without boundary segments the flags stay zero and the element connectivity is left alone.
  if (itemStart(item::BNDSEG) <= 0 || RSCE.NUMBDY() <= 0) return flags;
  INFREO(View<std::int32_t>(flags.data(), 1, static_cast<std::int64_t>(flags.size())),
         ritem(item::BNDRY), iitem(item::BNDNOD), iitem(item::BNDELM), iitem(item::BNDSEG),
         iitem(item::ELMCON), RSCE.NUMBDY());
  return flags;
}

}  // namespace

void loadHeatWords() {
  // Later calls keep the words already in HTBC, so a change to the run-control values after the
  // first call has no effect here unless LOADED is reset.
  if (HTBC.LOADED == 1) return;
  HTBC.LOADED = 1;
  HTBC.THETA = RCWRDS.THMVAL(1);
  HTBC.HTWFAC = RCWRDS.THMVAL(2);
  HTBC.TENV = RCWRDS.THMVAL(3);
  HTBC.HTCVAL = RCWRDS.THMVAL(4);
  // Codes and table numbers are stored as reals, so they are rounded to the nearest integer rather
  // than cut.
  HTBC.HTCCOD = nearestWord(RCWRDS.THMVAL(5));
  HTBC.SBCONS = RCWRDS.BHXVAL(1);
  HTBC.TENVTB = nearestWord(RCWRDS.BHXVAL(2));
  View<double> RUNCTR = ritem(item::RUNCTR);
  // A shorter run-control item leaves the three step limits as they were in HTBC.
  if (RUNCTR.extent() >= 35) {
    HTBC.DTMIN = RUNCTR(33);
    HTBC.DTALLW = RUNCTR(34);
    HTBC.DTTMAX = RUNCTR(35);
  }
  HTBC.RADSW = HTBC.SBCONS != 0.0 ? 1 : 0;
  HTBC.VFSW = RCWRDS.IBCWRD;
}

void frictionHeat(View<std::int32_t> CNPAIR, View<double> Q, double partition,
                  const DeformationHeatDesign* design) {
  if (IFNM.NIFREC <= 0) return;
  FrictionHeatArgs a;
  a.CNPAIR = CNPAIR;
  a.NIFREC = IFNM.NIFREC;
  a.RZ = ritem(item::RZ);
  a.URZ = ritem(item::URZ);
  a.TN = ritem(item::NODTMP);
  a.CRVENT = ritem(item::CRVENT);
  a.IFPAIR = ritem(item::IFPAIR);
  a.BNDRY = ritem(item::BNDRY);
  a.TABDAT = ritem(item::TABDAT);
  a.BNDNOD = iitem(item::BNDNOD);
  a.TABDIR = iitem(item::TABDIR);
  a.NODTRC = ritem(item::NODTRC);
  a.NODFRC = ritem(item::NODFRC);
  a.NODTAN = ritem(item::NODTAN);
  a.NDOF = rowLength(item::URZ) > 0 ? rowLength(item::URZ) : 2;
  a.frcRow = rowLength(item::NODFRC) > 0 ? rowLength(item::NODFRC) : a.NDOF;
  a.pairWords = std::max<std::int64_t>(rowLength(item::IFPAIR), 1);
  a.EFSTRS = ritem(item::EFSTRS);
  a.EPSRAT = ritem(item::EPSRAT);
  a.Q = Q;
  a.mat = interfaceMaterials();
  a.NUMBDY = RSCE.NUMBDY();
  a.NUMNP = RSCE.NUMNP();
  a.IGEOTP = GETP.IGEOTP;
  a.cw = HTBC.HTWFAC;
  a.fr = CNTW.FRHRED;
  a.partition = partition;
  // Tables and windows that depend on time follow either the local clock or the run clock;
  // closeThermalStep advances both by the same increment.
  a.time = ADS2.ILOCTM == 1 ? ADS2.TLOCAL : ADS2.TIMNOW;
  ContactData M;
  M.bnd.rows = a.BNDRY;
  M.CRVENT = a.CRVENT, M.RZ = a.RZ, M.URZ = a.URZ, M.IFPAIR = a.IFPAIR, M.NODFRC = a.NODFRC;
  M.BNDNOD = a.BNDNOD, M.OBJTBL = iitem(item::OBJTBL), M.NDCODE = iitem(item::NODCOD);
  M.NUMBDY = a.NUMBDY, M.NUMOBJ = RSCE.NUMOBJ(), M.NUMNP = a.NUMNP, M.NDOF = a.NDOF;
  M.pairWords = a.pairWords;
  // M lives on this stack frame, so the pointer is valid only until frictionHeat returns.
  a.contact = &M;
  a.windows = modelWindows();
  a.user = userPointData();
  a.pairData.NODBCV = ritem(item::NODBCV);
  a.pairData.NODTMP = a.TN;
  a.pairData.NODTRC = a.NODTRC;
  // The item holds the nodal velocities first and the reference values behind them. With 2 values
  // per node and 100 nodes, the reference part starts at value 201.
  const std::int64_t nmesh = std::int64_t(a.NDOF) * a.NUMNP;
  a.pairData.URZref = View<double>(a.URZ.at(nmesh + 1), 1, a.URZ.extent() - nmesh);
  a.pairData.IGEOTP = a.IGEOTP;
  a.design = design;
  IFCHGN(a);
}

void heatSourceDerivatives(View<std::int32_t> CNPAIR, const DeformationHeatDesign& design) {
  // The empty source view and the design argument select the derivatives, so the nodal heat
  // sources themselves are not passed in and stay unchanged.
  WRKHGN(View<double>(), ritem(item::EFSTRS), ritem(item::EPSRAT), ritem(item::RZ),
         iitem(item::OBJTBL), iitem(item::ELMCON), ritem(item::OBJREC), RSCE.NUMOBJ(), GETP.IGEOTP,
         HTBC.HTWFAC, &design);
  frictionHeat(CNPAIR, View<double>(), -1.0, &design);
}

View<double> restartHeatSources() {
  const std::int32_t numnp = RSCE.NUMNP();
  View<double> src = optionalReal(item::NODHGN);
  // The start-up checks refuse a run with deformation heat whose model has no heat sources.
  if (src.extent() < numnp) return View<double>();
  View<double> prev = optionalReal(item::NODHSP);
  for (std::int32_t i = 1; i <= numnp; ++i) {
    // The old source has to be saved before the next statement clears it. When the item for the
    // previous sources is missing or too short, the current ones are cleared without a copy.
    if (prev.extent() >= numnp) prev(i) = src(i);
    src(i) = 0.0;
  }
  return src;
}

void HTSRCS(View<std::int32_t> CNPAIR) {
  View<double> src = restartHeatSources();
  if (src.empty()) return;
  // A coupled step includes deformation heat whatever IDHGSW says; the other run types need the
  // switch at 1.
  const bool deformation = HTTM.IDHGSW() == 1 || SMTP.IRUNTP == 3;
  if (deformation)
    WRKHGN(src, ritem(item::EFSTRS), ritem(item::EPSRAT), ritem(item::RZ), iitem(item::OBJTBL),
           iitem(item::ELMCON), ritem(item::OBJREC), RSCE.NUMOBJ(), GETP.IGEOTP, HTBC.HTWFAC);
  // Joule heat is added for modes 1 to 3, although pass solves the potential for mode 1 only.
  if (HTTM.IHEATK() >= 1 && HTTM.IHEATK() <= 3) addJouleHeat(src, CNPAIR);
  if (deformation) frictionHeat(CNPAIR, src);
}

void HITMGR(View<double> RWORK, View<double> HWORK, View<std::int32_t> IWORK,
            View<std::int32_t> NODBLK, View<std::int32_t> BNDBK1, View<std::int32_t> BNDBK2,
            View<double> RSCR, View<std::int32_t> ISCR, View<std::int32_t> RUNA,
            View<std::int32_t> RUNB, View<double> OBJRCS, View<double> DESIGN, View<double> RUNC,
            std::int32_t& scratch, View<std::int32_t> GASINT, View<double> GASREL,
            View<double> INDBLK, SolverSlot* solver) {
  (void)RWORK, (void)IWORK, (void)NODBLK, (void)BNDBK1, (void)BNDBK2, (void)RSCR, (void)ISCR,
      (void)RUNB, (void)RUNC, (void)scratch;
  // The field modules: carbon diffusion, heating, heat transfer or phase transformation.
  const bool modules =
      HTTM.ICARB() == 1 || HTTM.IHEATK() == 1 || HTTM.IHTSW() == 1 || HTTM.IPHASE() >= 1;
  // Only run type 1 can leave here; types 2 and 3 go on even with every field module off.
  if (!modules && SMTP.IRUNTP == 1) return;
  // The infinite elements are put into their node order before the contact and the temperature
  // system are built on the connectivity.
  std::vector<std::int32_t> infinite = infiniteElements();
  INDOBJ(INDBLK);
  // The checks on the next line read the table numbers and the convection coefficient that this
  // call places in HTBC.
  loadHeatWords();
  checkThermalTables();

  // Set-up of the contact and the temperature system for all passes of this call.
  heatTransferContact(BNDBK1, BNDBK2, RUNA, RUNB);
  // One system serves all passes of the call, so its set-up is done once, outside the loop.
  ThermalSystem sys;
  sys.solverSlot = solver;
  sys.CNPAIR = RUNA;
  // A sparse solver takes the temperature matrix in its pattern.
  sys.sparseWanted = true;
  thermalSystemSetup(sys);
  sys.pockets = pocketArrays(GASINT, GASREL);
  sys.DESIGN = DESIGN;
  sys.COEF = OBJRCS;
  // Run types 1 and 3 do not pass through stepIncrement in this call, so a missing DTMAX has to be
  // filled in here.
  if (DBIS.IDTMOD() == 3 && STEP.DTMAX() == 0.0) STEP.DTMAX() = HTBC.DTMIN;
  const std::int32_t n = SMTP.IRUNTP == 2 ? DBIS.NSTPLF() : 1;
  if (SMTP.IRUNTP == 2) SSTU.DTSTEP(1) = STEP.DTMAX();
  solidLiquidSetUp();
  // The stored step number may be negative or zero. With -20 and 5 steps to run, first is 20 and
  // last is 24; zero counts as step 1.
  const std::int32_t first = DBIS.StepNo() == 0 ? 1 : std::abs(DBIS.StepNo());
  const std::int32_t last = first + n - 1;
  std::vector<double> change;

  for (std::int32_t k = 1; k <= n; ++k) {
    if (SMTP.IRUNTP == 2) {
      int result = 0;
      const int current = first + k - 1, simNo = DBIS.SimNo();
      report_job_step(current, last, simNo, result);
      // A negative result ends the run before the next step begins, so the steps closed so far
      // remain the last ones written.
      if (result < 0) {
        writeFree(IOUT, {"***  Simulation Aborted by User  ***"});
        FSTOP();
      }
      chooseTimeStep(k);
    }
    // Brings StepNo to the same numbering as first: -20 becomes 20 and 0 becomes 1. In later
    // passes closeThermalStep has already advanced it, and these lines change nothing.
    DBIS.StepNo() = std::abs(DBIS.StepNo());
    if (DBIS.StepNo() == 0) DBIS.StepNo() = 1;
    PHSRUN.pass += 1;
    pass(sys, k, change,
         {View<std::int32_t>(infinite.data(), 1, std::int64_t(infinite.size())), INDBLK});
    // A coupled step makes a single pass and leaves the closing of the step to its caller.
    if (SMTP.IRUNTP == 3) return;
    // The deformation step loop (run type 1) closes its own steps.
    if (SMTP.IRUNTP != 1 && (SMTP.IRUNTP == 2 || HTTM.IDHGSW() == 0)) closeThermalStep(k, HWORK);
    // The criteria are tested after closeThermalStep, so a run that ends here has already updated
    // and written the step.
    if (SMTP.IRUNTP == 2 && THHOOK.stopTest) {
      std::int32_t flag = 0;
      THHOOK.stopTest(flag);
    }
  }
  writeFmt(IOUT,
           "(//,'******Message*******',/,' Simulation is completed and stopped at the user "
           "specified time step')");
}

}  // namespace kal
