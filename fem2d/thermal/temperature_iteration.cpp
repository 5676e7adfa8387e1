/*
 * Advances the nodal temperatures over one time step by solving the heat equation for temperature
 * increments, in substeps that are repeated ten times shorter when one fails. thermalSystemSetup
 * must run first: it numbers the equations and sizes the matrix, right-hand side and work arrays
 * held in ThermalSystem. TMPITR then drives the substeps, and each of them assembles element,
 * interface and boundary terms into the shared matrix and F through the argument builders, solves,
 * and hands its increments to the sensitivity and flux passes before the temperatures move on. The
 * mode and history words in the common blocks (TMIT, SOLID, HTBC) carry state between steps: rates
 * and failed substep lengths left by one step size the substeps or the step length of the next.
 */
#include "fem2d/thermal/temperature_iteration.h"

#include <algorithm>
#include <cmath>

#include "fem2d/boundary/condition_windows.h"
#include "fem2d/boundary/step_helpers.h"
#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/database_blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_record.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/optimisation_blocks.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/solidification_blocks.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/common/timers.h"
#include "fem2d/solver/cg.h"
#include "fem2d/solver/equation_numbering.h"
#include "fem2d/solver/mumps.h"
#include "fem2d/solver/renumbering.h"
#include "fem2d/solver/setup_cache.h"
#include "fem2d/solver/skyline.h"
#include "fem2d/solver/solver_words.h"
#include "fem2d/thermal/blocks.h"
#include "fem2d/thermal/edge_integration.h"
#include "fem2d/thermal/heat_matrices.h"
#include "fem2d/thermal/interface_heat.h"
#include "fem2d/thermal/latent_iteration.h"
#include "fem2d/thermal/temperature_sensitivity.h"
#include "fem2d/thermal/thermal_boundary.h"
#include "lib2d/format.h"
#include "lib2d/runsvc.h"
#include "lib2d/units.h"

namespace kal {

namespace {

// Refinements of one step are capped so that the substep count stays within kMaxSubsteps.
constexpr std::int32_t kMaxRefinements = 6;

// The view owns nothing: it goes stale as soon as the vector is resized or swapped, so take it
// again after such a change.
template <class T>
View<T> vec(std::vector<T>& v) {
  return View<T>(v.data(), 1, static_cast<std::int64_t>(v.size()));
}

}  // namespace

// Gives the stored item cut to n values when it covers all nodes, else the fallback array. A
// fallback that already has n entries is returned as it stands and not zeroed again, so values
// written into it stay there for later calls with the same array.
View<double> nodalItem(item::RealItem k, std::vector<double>& fallback, std::int32_t n) {
  View<double> v = optionalReal(k);
  if (v.extent() >= n) return View<double>(v.data(), 1, n);
  if (fallback.size() != static_cast<std::size_t>(n)) fallback.assign(n, 0.0);
  return vec(fallback);
}

// Same rule as the real version. In the zero fallback no node has code 1, so a model without the
// code item has no prescribed temperatures.
View<std::int32_t> nodalItem(item::IntItem k, std::vector<std::int32_t>& fallback, std::int32_t n) {
  View<std::int32_t> v = optionalInt(k);
  if (v.extent() >= n) return View<std::int32_t>(v.data(), 1, n);
  if (fallback.size() != static_cast<std::size_t>(n)) fallback.assign(n, 0);
  return vec(fallback);
}

namespace {

struct Fallbacks {
  std::vector<double> src, sro, htb, htl, flx, grad;
  std::vector<std::int32_t> codes;
};
Fallbacks FB;

}  // namespace

// Gathers the inputs common to every element pass; callers add the latent heat or sensitivity
// fields afterwards. A, F and EQN are views of the storage in sys, so build the bundle after
// thermalSystemSetup and do not keep it past another set-up.
HeatElementArgs elementArgs(ThermalSystem& sys, View<double> TN, View<double> DT, View<double> CAP,
                            View<std::int32_t> SLFLAG) {
  HeatElementArgs a;
  a.A = sys.matrix();
  a.F = vec(sys.F);
  a.NEQ = sys.NEQ;
  a.RZ = ritem(item::RZ);
  a.DT = DT;
  a.TN = TN;
  a.ELMCON = iitem(item::ELMCON);
  a.EQN = vec(sys.EQN);
  a.CAP = CAP;
  a.MATREC = ritem(item::MATREC);
  a.TABDAT = ritem(item::TABDAT);
  a.TABDIR = iitem(item::TABDIR);
  a.RELDEN = optionalReal(item::RELDEN);
  a.X3 = optionalReal(item::NODST2);
  a.ELMMAT = iitem(item::ELMMAT);
  a.OBJTBL = iitem(item::OBJTBL);
  a.VFRACT = optionalReal(item::VFRACT);
  a.NUMOBJ = RSCE.NUMOBJ();
  a.NUMNP = RSCE.NUMNP();
  a.IGEOTP = GETP.IGEOTP;
  a.THETA = HTBC.THETA;
  a.SLFLAG = SLFLAG;
  return a;
}

// Inputs of the boundary pass for the interval that starts at t and lasts dt. The codes and flux
// come from the caller because they may be fallback arrays and not stored items.
ThermalBoundaryArgs boundaryArgs(ThermalSystem& sys, View<double> TN, View<double> DT,
                                 View<std::int32_t> codes, View<double> flux, double t, double dt,
                                 std::int32_t VFCALC) {
  ThermalBoundaryArgs b;
  b.VFCALC = VFCALC;
  // The contact word of a node is the first of its nodal codes (-b: touching record b).
  b.CNTNOD = optionalInt(item::NODCOD);
  // The row length is kept at 1 or more so that indexing stays defined when the item is absent and
  // its row length is 0.
  b.CNTNODld = std::max<std::int64_t>(rowLength(item::NODCOD), 1);
  b.A = sys.matrix();
  b.F = vec(sys.F);
  b.BNDRY = ritem(item::BNDRY);
  b.BNDNOD = iitem(item::BNDNOD);
  b.RZ = ritem(item::RZ);
  b.TN = TN;
  b.DT = DT;
  b.TABDAT = ritem(item::TABDAT);
  b.TABDIR = iitem(item::TABDIR);
  b.MATREC = ritem(item::MATREC);
  b.BNDELM = optionalInt(item::BNDELM);
  b.ELMMAT = iitem(item::ELMMAT);
  b.ELMCON = iitem(item::ELMCON);
  b.VFRACT = optionalReal(item::VFRACT);
  b.EQN = vec(sys.EQN);
  b.OBJTBL = iitem(item::OBJTBL);
  b.OBJREC = ritem(item::OBJREC);
  b.BCWIN = optionalReal(item::BCWIN);
  b.windows = modelWindows();
  b.EDGTYP = optionalInt(item::BNDSEG);
  b.EDGCOD = optionalInt(item::BNDWNT);
  b.EDGVAL = optionalReal(item::SEGPRS);
  b.NODTHC = codes;
  b.NODCTB = optionalInt(item::NODTTB);
  b.NODFLX = flux;
  b.NUMOBJ = RSCE.NUMOBJ();
  b.NUMEL = RSCE.NUMEL();
  b.IGEOTP = GETP.IGEOTP;
  b.t = t;
  b.dt = dt;
  b.GASMOD = GASW.GASMOD;
  b.pockets = sys.pockets;
  return b;
}

// Inputs of the interface pass, used for the assembly, for the sensitivity loads and for IFMARK
// alone. The nodal codes go in as IFNFLG, the array that boundaryArgs passes on as NODTHC.
InterfaceHeatArgs interfaceArgs(ThermalSystem& sys, View<double> TN, View<std::int32_t> codes) {
  InterfaceHeatArgs a;
  a.A = sys.matrix();
  a.F = vec(sys.F);
  a.RZ = ritem(item::RZ);
  a.TN = TN;
  a.IFNFLG = codes;
  a.EQN = vec(sys.EQN);
  a.CNPAIR = sys.CNPAIR;
  a.NIFREC = IFNM.NIFREC;
  a.BNDRY = ritem(item::BNDRY);
  a.BNDNOD = iitem(item::BNDNOD);
  a.BNDSEG = optionalInt(item::BNDSEG);
  a.NODCTN = optionalInt(item::NODCTN);
  a.IFPAIR = ritem(item::IFPAIR);
  a.pairWords = std::max<std::int64_t>(rowLength(item::IFPAIR), 1);
  a.OBJREC = ritem(item::OBJREC);
  a.OBJTBL = iitem(item::OBJTBL);
  a.NODTRC = optionalReal(item::NODTRC);
  a.NODCTW = optionalReal(item::NODCTW);
  a.NODTAN = optionalReal(item::NODTAN);
  a.CRVENT = optionalReal(item::CRVENT);
  a.TABDAT = ritem(item::TABDAT);
  a.TABDIR = iitem(item::TABDIR);
  a.NUMBDY = RSCE.NUMBDY();
  a.NUMNP = RSCE.NUMNP();
  a.NUMOBJ = RSCE.NUMOBJ();
  a.IGEOTP = GETP.IGEOTP;
  // Interface data follow the local clock when ILOCTM is 1, else the global one.
  a.time = ADS2.ILOCTM == 1 ? ADS2.TLOCAL : ADS2.TIMNOW;
  a.mat = interfaceMaterials();
  a.user = userPointData();
  a.windows = modelWindows();
  return a;
}

namespace {

// A substep solved once: a linear problem, whose properties and boundary values are taken at
// the start increments and not iterated. Latent heat makes the problem non-linear whatever
// the material tables say.
bool solvedOnce() {
  // HTTBLN is cleared just before THBCND and read here after the solve, so in substep this test
  // belongs after the assembly; called earlier it would see the word of a previous pass.
  return SOLT.ITHPRP() == 1 && HTBC.HTTBLN < 2 && HTBC.RADSW == 0 && MODEPR.LHMODE == 0;
}

// A pass of a run with deformation whose deformation pass formed the nodal force
// sensitivities: those of design variable IDV, two per node; empty otherwise.
std::vector<double> nodalForceDerivatives(const ThermalSystem& sys, View<double> dXY) {
  if (dXY.empty() || !OPTIM1.secondPass()) return {};
  // c is the second column of the pair for this variable and c - 1 the first. Node 3, for example,
  // fills dF[4] from S(c - 1, 3) and dF[5] from S(c, 3).
  const std::int64_t c = OPTIM1.forceColumn(OPTIM1.IDV);
  const View<double> S = temperatureSensitivities(sys, static_cast<std::int32_t>(c));
  const std::int32_t numnp = RSCE.NUMNP();
  std::vector<double> dF(2 * std::size_t(numnp), 0.0);
  for (std::int32_t n = 1; n <= numnp; ++n) {
    dF[2 * std::size_t(n - 1)] = S(c - 1, n);
    dF[2 * std::size_t(n - 1) + 1] = S(c, n);
  }
  return dF;
}

}  // namespace

// Prepares the scratch arrays of the load passes: cap receives the capacities of the element pass,
// so the caller's own are left alone, and zeros serves as the start temperature derivative in
// increments(). An empty start array tells full() that the substep was iterated.
SubstepPseudoLoad::SubstepPseudoLoad(ThermalSystem& system, const SubstepTemperatures& substep,
                                     View<double> flux, std::int32_t vfcalc)
    : sys(system), s(substep), FLX(flux), VFCALC(vfcalc) {
  const std::int32_t numnp = RSCE.NUMNP();
  cap.assign(static_cast<std::size_t>(numnp), 0.0);
  zeros.assign(static_cast<std::size_t>(numnp), 0.0);
  // The start increments of a substep solved once: those of the prescribed nodes.
  if (solvedOnce())
    for (std::int32_t n = 1; n <= numnp; ++n) start.push_back(s.codes(n) == 1 ? s.DT(n) : 0.0);
}

// Assembles the right-hand side of the sensitivity system from the derivatives of the start
// temperatures (dT0), the increments (dInc) and the coordinates (dXY), in the same order as the
// substep: elements, interfaces, boundary. Returns true when the element or the boundary pass met
// terms that depend on dInc, both reporting through one flag.
bool SubstepPseudoLoad::full(View<double> dT0, View<double> dInc, View<double> dXY) {
  bool increments = false;
  HeatElementArgs ea = elementArgs(sys, s.TN, s.DT, vec(cap));
  if (!start.empty()) ea.PROPDT = vec(start);
  ea.SENSDT = dT0;
  ea.SENSXY = dXY;
  ea.SENSDTS = s.dt;
  ea.SENSDI = dInc;
  ea.incrementTerms = &increments;
  // The slopes gathered here are used again by increments(), so full() has to run before it.
  ea.slopeLoads = &slopes;
  HTCSTF(ea);
  InterfaceHeatArgs ia = interfaceArgs(sys, s.TN, s.codes);
  ia.SENSDT = dT0;
  ia.DT = s.DT;
  ia.SENSXY = dXY;
  // dF stands outside the if because SENSFN only views it and must stay valid until IFCHTC has
  // run.
  std::vector<double> dF = nodalForceDerivatives(sys, dXY);
  if (!dF.empty()) ia.SENSFN = View<double>(dF.data(), 2, std::int64_t(dF.size()));
  IFCHTC(ia);
  ThermalBoundaryArgs ba = boundaryArgs(sys, s.TN, s.DT, s.codes, FLX, s.t0, s.dt, VFCALC);
  ba.SENSDT = dT0;
  ba.SENSDI = dInc;
  ba.incrementTerms = &increments;
  ba.SENSXY = dXY;
  THBCND(ba);
  return increments;
}

// Rebuilds in F only the part that depends on dInc, from the slopes kept by full() and the
// boundary terms, without another element pass. F is cleared first, so the caller has to save or
// add the other terms itself.
void SubstepPseudoLoad::increments(View<double> dInc) {
  for (std::int32_t i = 0; i < sys.NEQ; ++i) sys.F[i] = 0.0;
  addPropertySlopeIncrements(slopes, dInc, HTBC.THETA, vec(sys.F));
  // The interface terms follow no increment; their contact marks keep the contacting edges
  // out of the environment exchange, as in the full pass.
  IFMARK(interfaceArgs(sys, s.TN, s.codes));
  ThermalBoundaryArgs ba = boundaryArgs(sys, s.TN, s.DT, s.codes, FLX, s.t0, s.dt, VFCALC);
  ba.SENSDT = vec(zeros);
  ba.SENSDI = dInc;
  ba.incrementTermsOnly = true;
  THBCND(ba);
}

namespace {

// The temperature sensitivity solve after a converged substep from TSUB over DTSUB
// (optimisation runs).
void substepSensitivities(ThermalSystem& sys, View<double> TN, View<double> DT, double TSUB,
                          double DTSUB, std::int32_t VFCALC, bool firstOfStep) {
  // Nothing is done unless the first optimisation option is set.
  if (OPTIM1.IOPT(1) == 0) return;
  const std::int32_t numnp = RSCE.NUMNP();
  SubstepTemperatures s;
  s.TN = TN, s.DT = DT, s.t0 = TSUB, s.dt = DTSUB;
  s.firstOfStep = firstOfStep;
  s.codes = nodalItem(item::NODHCD, FB.codes, numnp);
  SubstepPseudoLoad load(sys, s, nodalItem(item::NODHBV, FB.flx, numnp), VFCALC);
  // Both callbacks write into sys.F, which still holds the solution after a direct solve. That is
  // harmless to the step because substep has already copied the solution into DT.
  SENTMP(
      sys, s,
      [&](View<double> dT0, View<double> dInc, View<double> dXY) {
        return load.full(dT0, dInc, dXY);
      },
      [&](View<double> dInc) { load.increments(dInc); });
}

// Ends the run once no further refinement is allowed. NONFIN describes the last substep tried,
// since substep clears it on entry, so an earlier non-finite attempt does not decide the branch.
// The stop words are set before STOPRM is called.
[[noreturn]] void nonConvergenceStop() {
  if (TMIT.NONFIN == 1) {
    // No shorter substep gives temperatures that are no numbers a value: the model data
    // cannot be solved, which is an error, never a remesh request.
    writeLine(IOUT, " *** ERROR: the temperature solution is not finite in the last substep;");
    writeLine(IOUT, "     the model data give no solution.");
    stopOnError(kStopInvalidValue);
  }
  writeFree(IOUT, {"Program stopped by temperature non-convergence"});
  STOPC.ISTCOD = 1010;
  STOPC.ISTOP = 3;
  RMLIST(iitem(item::OBJTBL));
  STOPRM();
}

// One substep: iterations until the relative change of the increments passes the
// tolerance. Returns false when it does not converge.
bool substep(ThermalSystem& sys, View<double> TN, std::vector<double>& dtv, View<double> CAP,
             std::int64_t i, std::int64_t NSUB, double TSUB, double DTSUB, std::int32_t& VFCALC,
             LatentIteration& L) {
  // Cleared for each attempt so that the mark tells about this substep alone.
  TMIT.NONFIN = 0;
  const std::int32_t numnp = RSCE.NUMNP();
  View<double> DT = vec(dtv);
  View<double> SRC = nodalItem(item::NODHGN, FB.src, numnp);
  View<double> SRO = nodalItem(item::NODHSP, FB.sro, numnp);
  View<double> HTB = nodalItem(item::NODHTB, FB.htb, numnp);
  View<double> HTL = nodalItem(item::NODHTL, FB.htl, numnp);
  View<double> FLX = nodalItem(item::NODHBV, FB.flx, numnp);
  View<std::int32_t> codes = nodalItem(item::NODHCD, FB.codes, numnp);
  // Prescribed increments, heat input and flux values of the time tables.
  for (std::int32_t n = 1; n <= numnp; ++n) DT(n) = 0.0;
  // The tables are read only when the table item covers all nodes; otherwise the start increments
  // remain 0. HTB and FLX then keep what their items or fallbacks hold.
  if (optionalInt(item::NODTTB).extent() >= numnp)
    TBCTAB(TN, HTB, FLX, ritem(item::TABDAT), DT, optionalInt(item::NODTTB), codes,
           iitem(item::TABDIR), iitem(item::OBJTBL), RSCE.NUMOBJ(), DTSUB);
  const double theta = HTBC.THETA;
  // With a limit below 1 the loop does not run and the substep counts as failed.
  const std::int32_t maxit = SOLT.words(4);
  std::vector<double> old(numnp);
  L.beginSubstep(TN, TSUB, DTSUB);
  for (std::int32_t k = 1; k <= maxit; ++k) {
    // VFCALC is a reference, so after a second iteration the caller's value stays -1 for the later
    // substeps too. A substep that ends in its first iteration leaves it as it was.
    if (k > 1) VFCALC = -1;
    // Has to come before the argument bundle, which takes SLFLAG, LATCAP and MELTTM for the
    // element pass.
    L.beforeAssembly(k, TN, DT);
    TIMER(-13);
    HeatElementArgs ea = elementArgs(sys, TN, DT, CAP, vec(L.SLFLAG));
    ea.LATCAP = vec(L.LATCAP), ea.MELTTM = vec(L.MELTTM);
    HTCSTF(ea);
    TIMER(13);
    // Also without pairs: the node flags of the heat-exchange edges come from here.
    TIMER(-15);
    const InterfaceHeatArgs ia = interfaceArgs(sys, TN, codes);
    IFCHTC(ia);
    TIMER(15);
    IFCNOP(ia.A, ia.F, ia.RZ);
    // F := F - K T with the conduction matrix.
    for (std::int32_t n = 1; n <= numnp; ++n)
      if (sys.EQN[n - 1] > 0) sys.W[sys.EQN[n - 1] - 1] = TN(n);
    // The product is formed at this point because the matrix is still unscaled: SKYSCL later
    // combines it with the capacities, DTSUB and theta, after which K T could no longer be taken
    // from it.
    sys.matrix().multiply(vec(sys.W), vec(sys.F), 2);
    // Reset before the boundary pass so that solvedOnce judges this assembly and not an earlier
    // one.
    HTBC.HTTBLN = 0;
    THBCND(boundaryArgs(sys, TN, DT, codes, FLX, TSUB, DTSUB, VFCALC));
    THTUPD(numnp, HTB, HTL, L.endSource(SRC), SRO, vec(sys.F), vec(sys.EQN), theta);
    SKYSCL(sys.matrix(), CAP, numnp, vec(sys.EQN), DTSUB, theta);
    L.afterScaling(k, DT);
    // Solve.
    TIMER(-17);
    // The increments before the solve are kept because TMPNRM measures their change and DT is
    // overwritten below.
    for (std::int32_t n = 1; n <= numnp; ++n) old[n - 1] = DT(n);
    // Cleared so that a nonzero value after the solve can only come from this solve.
    DMPCTL.PIVFLG = 0;
    const std::int32_t t = SOLT.TSOLVR();
    // The direct solvers leave the solution in F, conjugate gradients in x, and the pointer hides
    // the difference from the code below. Values below 2 take the skyline solver, 3 takes SPRSOL
    // or MPSSOL, and the rest, such as 2, take CGSOLV.
    std::vector<double>* solution = &sys.F;
    std::vector<double> x, p, r, q;
    if (t < 2 || t == 3) {
      FIXPEN(sys.matrix(), vec(sys.F), numnp, DT, codes, vec(sys.EQN), 2, 0);
      if (t < 2) {
        SKYSOL(vec(sys.A), vec(sys.F), vec(sys.DIAG), sys.NEQ, 0);
      } else if (MPSFLG.temperature() == 0) {
        SPRSOL(sys.solver(), sys.matrix(), vec(sys.F));
      } else {
        MPSSOL(sys.solver(), sys.matrix(), vec(sys.F));
        if (DBGW.IDEBUG == 7) writeFree(IOUT, {"MPSSOL"});
      }
      if (DMPCTL.PIVFLG != 0) {
        DMPCTL.PIVFLG = 0;
        // The solver timer was opened by TIMER(-17) and has to be closed on this early exit too.
        TIMER(17);
        return false;
      }
    } else {
      // Inverse of EQN, from equation to node: EQN = {2, 0, 1} gives slot = {3, 1}, node 2 having
      // no equation.
      std::vector<std::int32_t> slot(sys.NEQ);
      for (std::int32_t n = 1; n <= numnp; ++n)
        if (sys.EQN[n - 1] > 0) slot[sys.EQN[n - 1] - 1] = n;
      FIXELM(vec(sys.A), vec(sys.F), DT, vec(slot), codes, vec(sys.DIAG), sys.NEQ, sys.maxHeight,
             0);
      x.assign(sys.NEQ, 0.0), p.assign(sys.NEQ, 0.0), r.assign(sys.NEQ, 0.0),
          q.assign(sys.NEQ, 0.0);
      // The iterative solver starts from the present increments, which already hold the prescribed
      // values and, after the first iteration, the last solution.
      for (std::int32_t n = 1; n <= numnp; ++n)
        if (sys.EQN[n - 1] > 0) x[sys.EQN[n - 1] - 1] = DT(n);
      CGSOLV(vec(sys.A), vec(sys.F), vec(x), vec(p), vec(r), vec(q), sys.NEQ, vec(sys.DIAG));
      solution = &x;
    }
    TIMER(17);
    // A solution that holds NaN or infinite values fails the substep (it is refined).
    if (!std::all_of(solution->begin(), solution->begin() + sys.NEQ,
                     [](double v) { return std::isfinite(v); })) {
      // The mark outlives the return, so that nonConvergenceStop can tell this failure from plain
      // slow convergence. DT has not been touched by the bad solution.
      TMIT.NONFIN = 1;
      writeLine(IOUT, " *** The temperature solution is not finite (NaN or infinite values):");
      writeLine(IOUT, "     the substep has failed.");
      return false;
    }
    const bool linear = solvedOnce();
    double N1 = 0.0, N2 = 0.0;
    if (!linear) TMPNRM(vec(old), vec(*solution), TN, vec(sys.EQN), N1, N2, numnp);
    for (std::int32_t n = 1; n <= numnp; ++n) {
      const std::int32_t e = sys.EQN[n - 1];
      // Prescribed nodes keep the increment given to them and nodes without an equation keep
      // theirs; the others take the solved value.
      if (e > 0 && codes(n) != 1) DT(n) = (*solution)[e - 1];
    }
    L.afterSolve(k, DT);
    // Leaves after the latent heat hook but before the convergence table, so a problem solved once
    // prints no iteration lines.
    if (linear) return true;
    if (k == 1) {
      if (NSUB >= 2)
        writeFmt(IOUT,
                 "(/,' TEMPERATURE ITERATION (SUBSTEP NO. ',I5,' )',//,' ITERATION     "
                 "TEMPERATURE    RELATIVE TEMPERATURE ',/'   NUMBER         NORM            "
                 "ERROR NORM         ',/)",
                 {i});
      else
        writeFmt(IOUT,
                 "(/,' TEMPERATURE ITERATION ',//,' ITERATION     TEMPERATURE    RELATIVE "
                 "TEMPERATURE ',/'   NUMBER         NORM            ERROR NORM         ',/)",
                 {});
    }
    writeFmt(IOUT, "(I5,2E20.10)", {k, N1, N2});
    // TMPITR sets this word to 1 at the start of a pass, and it drops to 0 after the first
    // iteration, before decide is called.
    SOLID.SLFRST = 0;
    const IterationOutcome out = L.decide(k, N2, TN, DT);
    // Next goes round again; an outcome other than Next or Converged fails the substep and makes
    // TMPITR refine it.
    if (out != IterationOutcome::Next) return out == IterationOutcome::Converged;
  }
  return false;
}

}  // namespace

// Gives an empty view for an item without values, so callers test the extent instead of the item.
// The extent is the smaller of the item's own count and the view's: 50 values seen through a view
// of 200 give 50.
View<double> optionalReal(item::RealItem k) {
  const std::int64_t n = itemValues(k);
  if (n < 1) return View<double>();
  View<double> v = ritem(k);
  return View<double>(v.data(), v.ld(), std::min(n, v.extent()));
}
// The phase fractions with the item's row length as leading dimension, at least 1, so that they
// can be addressed by row and element even when the row length is 0.
View<double> phaseFractions() {
  View<double> vf = optionalReal(item::VFRACT);
  return View<double>(vf.data(), std::max<std::int32_t>(rowLength(item::VFRACT), 1), vf.extent());
}
// Integer counterpart of optionalReal, with the same empty result and the same limit on the
// extent.
View<std::int32_t> optionalInt(item::IntItem k) {
  const std::int64_t n = itemValues(k);
  if (n < 1) return View<std::int32_t>();
  View<std::int32_t> v = iitem(k);
  return View<std::int32_t>(v.data(), v.ld(), std::min(n, v.extent()));
}

namespace {

// Equation numbers and column heights of the temperature system made afresh; before
// receives the column height sum of the given node order. False when the renumbering
// failed (its error is on the listing).
bool numberTemperatureSystem(ThermalSystem& sys, std::int32_t renumber, std::int64_t& before) {
  const std::int32_t numnp = RSCE.NUMNP(), numel = RSCE.NUMEL();
  std::vector<std::int32_t> order(numnp);
  // The given node order stands unless PRFRED replaces it below.
  for (std::int32_t n = 1; n <= numnp; ++n) order[n - 1] = n;
  int error = 0;
  if (renumber != 0)
    error = PRFRED(ritem(item::BNDRY), iitem(item::BNDNOD), numnp, numel, vec(order), sys.CNPAIR,
                   IFNM.NIFREC, iitem(item::ELMCON), renumber, before);
  sys.EQN.assign(numnp, 0);
  sys.ORDER = order;
  // Zero codes are passed in place of the temperature codes: prescribed nodes are not dropped by
  // the numbering, but are imposed at solve time by FIXPEN or FIXELM.
  std::vector<std::int32_t> none(1, 0), codes(numnp, 0);
  EQNUMB(vec(order), vec(sys.EQN), vec(none), vec(codes), vec(none), ritem(item::BNDRY), 1, numnp,
         numnp, iitem(item::OBJTBL), iitem(item::BNDNOD), sys.CNPAIR, RSCE.NUMOBJ(), 2);
  // EQNUMB and COLHGT report through CNEQ, so each result has to be copied right after its call.
  sys.NEQ = CNEQ.NEQ();
  // One entry more than needed is given to COLHGT and trimmed afterwards; the last one kept,
  // DIAG[NEQ], fixes the matrix length.
  sys.DIAG.assign(sys.NEQ + 2, 0);
  COLHGT(vec(codes), ritem(item::BNDRY), iitem(item::BNDNOD), iitem(item::ELMCON), numel,
         vec(sys.EQN), vec(sys.DIAG), sys.CNPAIR, numnp, 0, 1);
  sys.maxHeight = CNEQ.MAXHGT();
  sys.DIAG.resize(sys.NEQ + 1);
  return error == 0;
}

}  // namespace

void thermalSystemSetup(ThermalSystem& sys) {
  // The numbering overwrites the CNEQ words, which belong to the velocity system. They are saved
  // here and put back at the end.
  const Words<std::int32_t, 3> velocitySystem = CNEQ.words;
  const std::int32_t renumber = SOLT.words(5);
  // The set-up of the last call serves while the mesh and the contact pairs stay the same.
  const SetupInputs inputs = modelSetupInputs(1, sys.CNPAIR, ritem(item::BNDRY), renumber);
  EquationSetupCache& cache = sys.solver().setup;
  std::int64_t before = 0;
  if (cache.serves(setupKey(inputs))) {
    sys.EQN = cache.eqn;
    sys.DIAG = cache.diag;
    sys.NEQ = cache.words[1];
    sys.maxHeight = cache.words[0];
    before = cache.initialProfile;
    cache.reinstateCouplings();
  } else if (numberTemperatureSystem(sys, renumber, before)) {
    cache.eqn = sys.EQN;
    cache.diag = sys.DIAG;
    cache.words[0] = sys.maxHeight;
    cache.words[1] = sys.NEQ;
    cache.initialProfile = before;
    cache.keep(setupKey(inputs));
  } else {
    // After a failed renumbering the system just numbered still serves this call, but it is not
    // kept for reuse.
    cache.forget();
  }
  // DIAG holds 1-based addresses of the diagonals and one closing entry. Column heights 1, 2 and 3
  // give DIAG = {1, 2, 4, 7}, so the profile has 7 - 1 = 6 values.
  const std::int64_t S = sys.NEQ >= 1 ? sys.DIAG[sys.NEQ] - 1 : 0;
  if (renumber != 0)
    writeFmt(IOUT,
             "(/,' PROFILE REDUCTION!',/,' ORIGINAL  COLUMN  HEIGHT (SUM)  = ',I10,/,"
             "' RENUMBERED COLUMN HEIGHT (SUM)  = ',I10)",
             {before, S});
  // The pattern is built only when sparse storage is wanted and solver 3 is chosen; if any
  // condition fails the profile is used. This must be settled before matrixLength is asked for
  // below.
  sys.sparse = sys.sparseWanted && SOLT.TSOLVR() == 3 &&
               patternOfSetup(sys.solver().pattern, cache, sys.DIAG.data(), sys.NEQ);
  // The old storage goes first, so that the profile and the values are never held together.
  std::vector<double>().swap(sys.A);
  sys.A.assign(std::max<std::int64_t>(sys.matrixLength(), 1), 0.0);
  sys.F.assign(std::max(sys.NEQ, 1), 0.0);
  sys.W.assign(std::max(sys.NEQ, 1), 0.0);
  // From here on the temperature system is known only through sys, and the velocity numbering is
  // in force again.
  CNEQ.words = velocitySystem;
}

// Lays the storage scheme of this system over another value array, which must hold at least
// matrixLength() values and outlive the result.
MatrixStore ThermalSystem::matrixOf(std::vector<double>& values) {
  if (sparse) return MatrixStore::sparse(vec(values), solver().pattern);
  return MatrixStore::profile(vec(values), vec(DIAG), NEQ);
}

// The sparse count comes from the pattern; the profile count from the closing entry of DIAG, or 0
// without equations.
std::int64_t ThermalSystem::matrixLength() {
  if (sparse) return solver().pattern.size();
  return NEQ >= 1 ? DIAG[static_cast<std::size_t>(NEQ)] - 1 : 0;
}

// Returns A itself in profile mode, so writes go into the system matrix. In sparse mode it gives a
// zeroed profile in the caller's array, without copying the sparse values, and own has to outlive
// the view.
View<double> ThermalSystem::profileStorage(std::vector<double>& own) {
  if (!sparse) return vec(A);
  const std::int64_t length = NEQ >= 1 ? DIAG[static_cast<std::size_t>(NEQ)] - 1 : 0;
  own.assign(static_cast<std::size_t>(std::max<std::int64_t>(length, 1)), 0.0);
  return vec(own);
}

UserPointData userPointData() {
  // An item that is not stored gives an empty view, so ritem is not called for it.
  auto held = [](item::RealItem k) { return itemStart(k) > 0 ? ritem(k) : View<double>(); };
  UserPointData U;
  if (itemStart(item::NODCOD) > 0) U.NDCODE = iitem(item::NODCOD);
  U.RZ = held(item::RZ);
  U.URZ = held(item::URZ);
  U.NODBCV = held(item::NODBCV);
  U.NODUSV = held(item::NODUSV);
  U.NODDTM = held(item::NODDTM);
  U.NODTMP = held(item::NODTMP);
  U.usvRow = static_cast<std::int32_t>(rowLength(item::NODUSV));
  // Two velocity components per node are assumed when the velocity item has no row length.
  U.NDOF = rowLength(item::URZ) > 0 ? rowLength(item::URZ) : 2;
  // The global time whatever ILOCTM says, unlike the time word of interfaceArgs.
  U.time = ADS2.TIMNOW;
  return U;
}

SideMaterials interfaceMaterials() {
  SideMaterials m;
  m.MATREC = ritem(item::MATREC);
  m.TABDAT = ritem(item::TABDAT);
  m.TABDIR = iitem(item::TABDIR);
  m.RELDEN = optionalReal(item::RELDEN);
  m.X3 = optionalReal(item::NODST2);
  m.VFRACT = optionalReal(item::VFRACT);
  m.ELMMAT = iitem(item::ELMMAT);
  m.BNDELM = optionalInt(item::BNDELM);
  return m;
}

// Splits a step so that at the largest known rate a substep changes a temperature by about DTALLW.
// DTALLW = 10 and MAXRAT = 40 give a target of 0.25, hence 4 substeps for a step of 1. Without
// earlier changes or a rate the target is the step itself.
void TMPSUB(const std::vector<double>& x, double step, std::int64_t& NSUB, double& DTSUB) {
  double s = 0.0;
  for (double v : x) s += v * v;
  double target = step;
  if (!(s <= 1.0e-10) && !(std::fabs(TMIT.MAXRAT) <= 1.0e-10)) {
    target = std::fabs(HTBC.DTALLW) / TMIT.MAXRAT;
    if (MODEPR.LHMODE > 0) {
      // With latent heat the substep keeps the lower bound, or the last failed substep.
      if (SOLID.SLDTLO > 0.0)
        target = std::max(target, SOLID.SLDTLO);
      else if (TMIT.NTNCNV >= 1 && TMIT.DTNCNV > 0.0)
        target = std::max(target, TMIT.DTNCNV);
    }
    // Applied last, so the lower bound wins over the temperature target: with DTMIN = 0.4 a step
    // of 1 has ratio 2.5 and is cut into 2 substeps of 0.5. Rounding down means that a substep is
    // not shorter than its target, unless the step already was.
    target = std::max(target, HTBC.DTMIN);
  }
  const double ratio = target > 0.0 ? DTSUB / target : 1.0;
  // The limit is tested on the double, before the cast, because a huge ratio would not fit the
  // integer.
  NSUB = ratio >= double(kMaxSubsteps) ? kMaxSubsteps : static_cast<std::int64_t>(ratio);
  if (NSUB < 1) NSUB = 1;
  DTSUB = DTSUB / double(NSUB);
}

// Solves the whole step, starting again from the saved temperatures after a failed substep. On
// return NODTMP holds the new temperatures, and change holds their difference from the start with
// the temperature caps included.
void TMPITR(ThermalSystem& sys, std::int32_t stepIndex, std::vector<double>& change) {
  const std::int32_t numnp = RSCE.NUMNP();
  View<double> TN = ritem(item::NODTMP);
  const double step = SSTU.DTSTEP(1);
  std::vector<double> start(numnp), cap(numnp), dt(numnp, 0.0);
  for (std::int32_t n = 1; n <= numnp; ++n) start[n - 1] = TN(n);
  std::int64_t NSUB = 1;
  double DTSUB = step;
  // A changed node count makes the old changes useless; zeros make TMPSUB choose a single substep.
  if (TMIT.PREVDT.size() != static_cast<std::size_t>(numnp)) TMIT.PREVDT.assign(numnp, 0.0);
  // In mode 3 the step is not cut beforehand, since TMPDTC adapts the length of the next step
  // instead.
  if (HTBC.DTALLW != 0.0 && DBIS.IDTMOD() != 3) TMPSUB(TMIT.PREVDT, step, NSUB, DTSUB);
  // The view factors are computed on the caller's first step, every VFINTV-th call.
  std::int32_t VFCALC = stepIndex == 1 ? 1 : -1;
  const std::int32_t vfintv = DRVSW.VFINTV;
  // NTMCAL counts the earlier calls. With VFINTV = 3 the factors are computed at counts 0, 3 and
  // 6, with 1 on each call and with 0 only at count 0, provided stepIndex is 1. Run type 2 ignores
  // intervals above 1.
  if (VFCALC == 1 && TMIT.NTMCAL > 0 &&
      (vfintv == 0 || (vfintv > 1 && SMTP.IRUNTP != 2 && TMIT.NTMCAL % vfintv != 0)))
    VFCALC = -1;
  TMIT.NTMCAL += 1;
  std::int32_t refinements = 0;
  // The iteration limit also bounds the refinements, on top of the fixed cap.
  const std::int32_t maxRefine = std::min(SOLT.words(4), kMaxRefinements);
  LatentIteration L;
  L.begin(numnp, RSCE.NUMEL());
  // Saved before the first pass because substeps that succeed ahead of a failing one already
  // advance the sensitivities.
  const TemperatureSensitivityState kept = keepTemperatureSensitivity(sys);
  for (;;) {
    // Start of a pass (and of every refinement): the solidification words of the pass.
    SOLID.NSLCHG = 0;
    SOLID.SLFRST = 1;
    // TMPSUB has already used the bound left by the previous step; the value this pass leaves is
    // read later by TMPDTC.
    SOLID.SLDTLO = 0.0;
    for (std::int32_t n = 1; n <= numnp; ++n) TN(n) = start[n - 1];
    double TSUB = ADS2.TIMNOW;
    bool failed = false;
    for (std::int64_t i = 1; i <= NSUB; ++i) {
      if (!substep(sys, TN, dt, vec(cap), i, NSUB, TSUB, DTSUB, VFCALC, L)) {
        failed = true;
        break;
      }
      // The sensitivities and the fluxes need the temperatures at the start of the substep
      // together with its increments, so both come before TN is advanced.
      substepSensitivities(sys, TN, vec(dt), TSUB, DTSUB, VFCALC, i == 1);
      TIMER(-19);
      View<double> GRAD;  // two values per element
      // Any other row length leaves the view empty, and ELMFLX then gets no gradient storage.
      if (rowLength(item::ELMFLX) == 2) GRAD = optionalReal(item::ELMFLX);
      ELMFLX(elementArgs(sys, TN, vec(dt), vec(cap)), GRAD);
      TIMER(19);
      L.commit();
      // Receives the increments before they are added, so whatever it changes in dt still enters
      // the new temperatures.
      L.holdAtMelting(TN, vec(dt), vec(cap));
      for (std::int32_t n = 1; n <= numnp; ++n) TN(n) += dt[n - 1];
      TSUB += DTSUB;
    }
    if (!failed) break;
    // The failed length and the failure count are kept beyond this step, where TMPSUB and TMPDTC
    // use them as bounds.
    TMIT.DTNCNV = DTSUB;
    TMIT.NTNCNV += 1;
    L.restart();
    restoreTemperatureSensitivity(sys, kept);
    refinements += 1;
    if (refinements > maxRefine || NSUB * 10 > kMaxSubsteps) nonConvergenceStop();
    // Both change together so that the substeps still span the step: 2 of 0.5 become 20 of 0.05.
    // The whole step is repeated, including the substeps that had converged.
    DTSUB /= 10.0;
    NSUB *= 10;
  }
  // Temperature caps, the change over the step and the largest rate of change.
  NODCAP(TN);
  change.assign(numnp, 0.0);
  const double span = DTSUB * double(NSUB);
  for (std::int32_t n = 1; n <= numnp; ++n) {
    change[n - 1] = TN(n) - start[n - 1];
    // The rate uses the total span, so a change of -30 over 0.5 counts as 60. MAXRAT only grows
    // here: a slower step does not lower it.
    if (span > 0.0) TMIT.MAXRAT = std::max(TMIT.MAXRAT, std::fabs(change[n - 1]) / span);
  }
  TMIT.PREVDT = change;
  View<double> item59 = optionalReal(item::NODDTM);
  if (item59.extent() >= numnp)
    for (std::int32_t n = 1; n <= numnp; ++n) item59(n) = change[n - 1];
}

// Cuts nodal temperatures down to the cap of their object; lower values are left alone.
void NODCAP(View<double> TN) {
  View<std::int32_t> OBJTBL = iitem(item::OBJTBL);
  View<double> OBJREC = ritem(item::OBJREC);
  const std::int64_t ldr = rowLength(item::OBJREC) > 0 ? rowLength(item::OBJREC) : 1;
  // Records too short to hold the cap word mean that no object has a cap.
  if (ldr < orec::temperatureCap) return;
  for (std::int32_t j = 1; j <= RSCE.NUMOBJ(); ++j) {
    const double cap = OBJREC((j - 1) * ldr + orec::temperatureCap);
    const std::int32_t n1 = objWord(OBJTBL, j, kObjFirstNode),
                       n2 = objWord(OBJTBL, j, kObjLastNode);
    // A zero or negative cap means none. Objects whose first and last node are equal, as with 0
    // and 0 for no nodes, are passed over.
    if (!(cap > double(1.0e-11f)) || n1 == n2) continue;
    for (std::int32_t n = n1; n <= n2; ++n) TN(n) = std::min(TN(n), cap);
  }
}

// Scales the step so that the largest change of a thermal object would come to DTALLW: with DTALLW
// = 10, a change of 25 and DTMAX = 1 the next step is 0.4. It acts only in step mode 3, with
// DTALLW set and a run type other than 1.
void TMPDTC(const std::vector<double>& change, View<std::int32_t> OBJTBL) {
  if (DBIS.IDTMOD() != 3 || HTBC.DTALLW == 0.0 || SMTP.IRUNTP == 1) return;
  const double A = std::fabs(HTBC.DTALLW);
  double DTMPX = 0.0;
  for (std::int32_t j = 1; j <= RSCE.NUMOBJ(); ++j) {
    const std::int32_t n1 = objWord(OBJTBL, j, kObjFirstNode),
                       n2 = objWord(OBJTBL, j, kObjLastNode);
    // Objects without nodes have to be skipped, as node 0 would index before the start of change.
    if (objWord(OBJTBL, j, kObjThermal) == 0 || (n1 == 0 && n2 == 0)) continue;
    for (std::int32_t n = n1; n <= n2; ++n) DTMPX = std::max(DTMPX, std::fabs(change[n - 1]));
  }
  // A step without any temperature change keeps its increment (bounded below).
  double dt = DTMPX > 0.0 ? A / DTMPX * STEP.DTMAX() : STEP.DTMAX();
  // The bounds are applied in order and later ones win: with DTMIN = 0.05 and a failed substep of
  // 0.01 the next step becomes 0.01, below the minimum.
  if (HTBC.DTMIN > 0.0 && dt < HTBC.DTMIN) dt = HTBC.DTMIN;
  if (HTBC.DTTMAX > 0.0 && HTBC.DTTMAX < dt) dt = HTBC.DTTMAX;
  if (TMIT.NTNCNV > 0 && TMIT.DTNCNV > 0.0 && TMIT.DTNCNV < dt) dt = TMIT.DTNCNV;
  // With latent heat the step bound of the solidification words caps the next step too.
  if (MODEPR.LHMODE > 0 && SOLID.SLDTLO > 0.0 && SOLID.SLDTLO < dt) dt = SOLID.SLDTLO;
  // Only the proposal is stored; STEP.DTMAX itself is not changed here.
  HTBC.DTNEXT = dt;
  writeFmt(IOUT,
           "(/,' *** INFO:    NEW TIME STEP SIZE FOR                     NEXT STEP = ',E12.4)",
           {dt});
  if (DBGW.IDEBUG == 5) {
    writeFmt(IOUT, "('Time increment(DTMAX)      = ',F12.7)", {STEP.DTMAX()});
    writeFmt(IOUT, "('Max temp difference(DTMPX) = ',F12.7)", {DTMPX});
  }
}

}  // namespace kal
