#include "fem2d/steady/steady_temperature.h"

#include <algorithm>
#include <cmath>

#include "fem2d/boundary/step_helpers.h"
#include "fem2d/common/blocks.h"
#include "fem2d/common/database_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/common/timers.h"
#include "fem2d/steady/steady_elements.h"
#include "fem2d/steady/steady_heat.h"
#include "fem2d/steady/unsymmetric_profile.h"
#include "fem2d/thermal/blocks.h"
#include "fem2d/thermal/edge_integration.h"
#include "fem2d/thermal/heat_matrices.h"
#include "lib2d/format.h"
#include "lib2d/units.h"

namespace kal {

namespace {

constexpr double kRelaxation = 0.8;  // share of the way to the solution of one pass

template <class T>
View<T> vec(std::vector<T>& v) {
  return View<T>(v.data(), 1, static_cast<std::int64_t>(v.size()));
}

// The nodal arrays of the passes (the model's items, or zeros of its own when it has none).
struct PassArrays {
  std::vector<double> localHeatInput, localLoad, localFlux, localSource, localPrevious;
  std::vector<std::int32_t> localCodes, localTables;
  View<double> HTB, HTL, FLX, SRC, SRO;
  View<std::int32_t> codes, tables;

  explicit PassArrays(std::int32_t n) {
    HTB = nodalItem(item::NODHTB, localHeatInput, n);
    HTL = nodalItem(item::NODHTL, localLoad, n);
    FLX = nodalItem(item::NODHBV, localFlux, n);
    SRC = nodalItem(item::NODHGN, localSource, n);
    SRO = nodalItem(item::NODHSP, localPrevious, n);
    codes = nodalItem(item::NODHCD, localCodes, n);
    tables = nodalItem(item::NODTTB, localTables, n);
  }
};

// One pass: assembly, contact and boundary terms, heat loads, the residual of the current
// temperatures TN, penalty and solve; F then holds the correction of every equation.
void passSystem(SteadySystem& S, View<double> TN, View<double> DT, PassArrays& P, double t,
                double dt, SteadyRun& run) {
  ThermalSystem& sys = S.sys;
  const std::int32_t numnp = RSCE.NUMNP();
  TIMER(-13);
  SSTASM(S, TN, DT, run);
  TIMER(13);
  SSTCNT(S, TN, P.codes);
  // The equations of the correction: F - M T with the current temperatures.
  std::vector<double> T(static_cast<std::size_t>(std::max(sys.NEQ, 1)), 0.0);
  for (std::int32_t n = 1; n <= numnp; ++n)
    if (sys.EQN[n - 1] > 0) T[sys.EQN[n - 1] - 1] = TN(n);
  unsymmetricResidual(vec(sys.A), vec(S.upper), vec(T), vec(sys.F), vec(sys.DIAG), sys.NEQ);
  HTBC.HTTBLN = 0;
  SSTBND(S, TN, DT, P.codes, P.FLX, t, dt);
  THTUPD(numnp, P.HTB, P.HTL, P.SRC, P.SRO, vec(sys.F), vec(sys.EQN), HTBC.THETA);
  TIMER(-17);
  SSFIXP(vec(sys.A), vec(S.upper), vec(sys.F), vec(sys.DIAG), numnp, DT, P.codes, vec(sys.EQN), 2,
         0);
  solveUnsymmetric(vec(sys.A), vec(S.upper), vec(sys.F), vec(sys.DIAG), sys.NEQ);
}

void passHeader(std::int64_t substep, std::int64_t substeps) {
  if (substeps >= 2)
    writeFmt(IOUT,
             "(/,' TEMPERATURE ITERATION (SUBSTEP NO. ',I5,' )',//,' ITERATION     "
             "TEMPERATURE    RELATIVE TEMPERATURE ',/'   NUMBER         NORM            "
             "ERROR NORM         ',/)",
             {substep});
  else
    writeFmt(IOUT,
             "(/,' TEMPERATURE ITERATION ',//,' ITERATION     TEMPERATURE    RELATIVE "
             "TEMPERATURE ',/'   NUMBER         NORM            ERROR NORM         ',/)");
}

// The passes of one substep at time t over dt.
void substepPasses(SteadySystem& S, View<double> TN, View<double> DT, PassArrays& P,
                   std::int64_t substep, std::int64_t substeps, double t, double dt,
                   SteadyRun& run) {
  ThermalSystem& sys = S.sys;
  const std::int32_t numnp = RSCE.NUMNP();
  // The passes start from zero free temperatures: at least one is made, whatever the
  // largest number of passes says, so that no step leaves them at zero.
  const std::int32_t maxit = std::max(SOLT.words(4), 1);
  for (std::int32_t k = 1; k <= maxit; ++k) {
    passSystem(S, TN, DT, P, t, dt, run);
    // The solution of every equation (the current temperature plus its correction); the free
    // temperatures move towards it, a linear problem all the way at once.
    const bool linear = SOLT.ITHPRP() == 1 && HTBC.HTTBLN <= 1 && HTBC.RADSW == 0;
    const double share = linear ? 1.0 : kRelaxation;
    for (std::int32_t n = 1; n <= numnp; ++n) {
      const std::int32_t e = sys.EQN[n - 1];
      if (e <= 0) continue;
      sys.F[e - 1] += TN(n);
      if (P.codes(n) != 1) TN(n) += share * (sys.F[e - 1] - TN(n));
    }
    TIMER(17);
    if (linear) return;
    if (k == 1) passHeader(substep, substeps);
    double norm = 0.0, error = 0.0;
    TMPNRM(TN, vec(sys.F), TN, vec(sys.EQN), norm, error, numnp);
    writeFmt(IOUT, "(I5,2E20.10)", {k, norm, error});
    if (error < SOLCTL.words(1)) return;
  }
}

}  // namespace

void steadySystemSetup(SteadySystem& S) {
  thermalSystemSetup(S.sys);
  S.upper.assign(S.sys.A.size(), 0.0);
}

void SSTASM(SteadySystem& S, View<double> TN, View<double> DT, SteadyRun& run) {
  ThermalSystem& sys = S.sys;
  std::fill(sys.F.begin(), sys.F.end(), 0.0);
  std::fill(sys.A.begin(), sys.A.end(), 0.0);
  std::fill(S.upper.begin(), S.upper.end(), 0.0);
  const std::int32_t numnp = RSCE.NUMNP();
  View<double> work = optionalReal(item::NODWRK);
  for (std::int64_t n = 1; n <= std::min<std::int64_t>(numnp, work.extent()); ++n) work(n) = 0.0;
  std::vector<double> none;
  const HeatElementArgs ea = elementArgs(sys, TN, DT, vec(none));
  View<std::int32_t> OBJTBL = iitem(item::OBJTBL);
  for (std::int32_t j = 1; j <= RSCE.NUMOBJ(); ++j) {
    if (!heatObject(OBJTBL, j)) continue;
    for (std::int32_t e = objWord(OBJTBL, j, kObjFirstElem); e <= objWord(OBJTBL, j, kObjLastElem);
         ++e) {
      std::int32_t nodes[4], LM[4];
      double XY[8], V[8];
      steadyElementCorners(e, nodes, XY, V);
      elementThermalProperties(ea, e, j, nodes);
      ElementMatrix K = {}, C = {};
      const double relden = e <= ea.RELDEN.extent() ? ea.RELDEN(e) : 1.0;
      SSTELM(XY, V, K, C, relden, GETP.IGEOTP, e, j, run);
      for (int k = 0; k < 4; ++k) LM[k] = sys.EQN[nodes[k] - 1];
      const double RE[4] = {0.0, 0.0, 0.0, 0.0};
      SSASMU(vec(sys.A), vec(S.upper), vec(sys.F), K, C, RE, vec(sys.DIAG), LM, 4);
    }
  }
}

void SSTFLR(View<std::int32_t> OBJTBL, View<std::int32_t> codes, View<double> TN,
            std::int32_t NUMOBJ, SteadyRun& run) {
  for (std::int32_t j = 1; j <= NUMOBJ; ++j) {
    if (objWord(OBJTBL, j, kObjType) != 1) continue;
    const std::int32_t n1 = objWord(OBJTBL, j, kObjFirstNode),
                       n2 = objWord(OBJTBL, j, kObjLastNode);
    if (n1 < 1 || n2 < n1) continue;
    double tmin = TN(n1), tmax = TN(n1);
    for (std::int32_t n = n1; n <= n2; ++n)
      tmin = std::min(tmin, TN(n)), tmax = std::max(tmax, TN(n));
    const double change = std::fabs(tmax - run.SSNORM(1)) / tmax * 100.0;
    run.SSNORM(1) = tmax;
    if (change < 2.0) run.SSCONV(1) = 1;
    if (n2 == n1) continue;
    // The floor: the lowest held temperature of the object (0 without a held node).
    double floor = 0.0;
    bool held = false;
    for (std::int32_t n = n1; n <= n2; ++n)
      if (codes(n) == 1) floor = held ? std::min(floor, TN(n)) : TN(n), held = true;
    for (std::int32_t n = n1; n <= n2; ++n) TN(n) = std::max(TN(n), floor);
  }
}

void SSTITR(SteadySystem& S, std::int32_t passIndex, SteadyRun& run) {
  (void)passIndex;
  const std::int32_t numnp = RSCE.NUMNP();
  View<double> TN = ritem(item::NODTMP);
  TN = View<double>(TN.data(), 1, numnp);
  std::vector<double> start(TN.data(), TN.data() + numnp), dt(static_cast<std::size_t>(numnp));
  PassArrays P(numnp);
  std::int64_t NSUB = 1;
  double DTSUB = SSTU.DTSTEP(1), TSUB = ADS2.TIMNOW;
  if (TMIT.PREVDT.size() != static_cast<std::size_t>(numnp)) TMIT.PREVDT.assign(numnp, 0.0);
  if (HTBC.DTALLW != 0.0 && DBIS.IDTMOD() != 3) TMPSUB(TMIT.PREVDT, DTSUB, NSUB, DTSUB);
  for (std::int64_t i = 1; i <= NSUB; ++i) {
    std::fill(dt.begin(), dt.end(), 0.0);
    TBCTAB(TN, P.HTB, P.FLX, ritem(item::TABDAT), vec(dt), P.tables, P.codes, iitem(item::TABDIR),
           iitem(item::OBJTBL), RSCE.NUMOBJ(), DTSUB);
    // The passes start from zero free temperatures; a prescribed temperature keeps the value
    // of the start of the step, and so does a node without an equation (an object that
    // takes no part in the heat transfer), which no pass updates.
    for (std::int32_t n = 1; n <= numnp; ++n) {
      if (P.codes(n) != 1 && S.sys.EQN[static_cast<std::size_t>(n - 1)] > 0) TN(n) = 0.0;
      dt[static_cast<std::size_t>(n - 1)] = 0.0;
    }
    substepPasses(S, TN, vec(dt), P, i, NSUB, TSUB, DTSUB, run);
    TIMER(-19);
    View<double> GRAD;  // two values per element
    if (rowLength(item::ELMFLX) == 2) GRAD = optionalReal(item::ELMFLX);
    std::vector<double> none;
    ELMFLX(elementArgs(S.sys, TN, vec(dt), vec(none)), GRAD);
    TIMER(19);
    if (SMTP.IPRMOD != 3) TSUB += DTSUB;
  }
  NODCAP(TN);
  SSTFLR(iitem(item::OBJTBL), P.codes, TN, RSCE.NUMOBJ(), run);
  // The change of the step and its largest rate, for the substeps of the next step.
  double rate = 0.0;
  for (std::int32_t n = 1; n <= numnp; ++n) {
    const double d = TN(n) - start[static_cast<std::size_t>(n - 1)];
    TMIT.PREVDT[static_cast<std::size_t>(n - 1)] = d;
    if (DTSUB > 0.0) rate = std::max(rate, std::fabs(d) / DTSUB);
  }
  TMIT.MAXRAT = rate;
  View<double> item59 = optionalReal(item::NODDTM);
  if (item59.extent() >= numnp)
    for (std::int32_t n = 1; n <= numnp; ++n)
      item59(n) = TMIT.PREVDT[static_cast<std::size_t>(n - 1)];
}

}  // namespace kal
