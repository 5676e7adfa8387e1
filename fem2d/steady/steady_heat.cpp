/*
 * Prepares the generated heat once before the temperature passes, then adds contact and boundary
 * exchange to the system in each pass. SSTIFH fills the source array through SSHGEN and SSIFHT.
 * SSTCNT and SSTBND must follow SSTASM, which clears both profiles and F, and SSTCNT must come
 * first because the contact marks are reset after the boundary terms.
 */
#include "fem2d/steady/steady_heat.h"

#include <algorithm>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_record.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/common/timers.h"
#include "fem2d/steady/steady_elements.h"
#include "fem2d/thermal/edge_integration.h"
#include "fem2d/thermal/heat_matrices.h"
#include "fem2d/thermal/step_manager.h"
#include "fem2d/thermal/thermal_boundary.h"

namespace kal {

namespace {

template <class T>
View<T> vec(std::vector<T>& v) {
  return View<T>(v.data(), 1, static_cast<std::int64_t>(v.size()));
}

}  // namespace

void SSTIFH(SteadySystem& S) {
  std::fill(S.sys.F.begin(), S.sys.F.end(), 0.0);
  View<double> Q = restartHeatSources();
  // The old heat has been moved on by this point, so a step that generates none still leaves the
  // array cleared.
  if (Q.empty() || (HTTM.IDHGSW() != 1 && SMTP.IRUNTP != 3)) return;
  SSHGEN(Q, S);
  SSIFHT(S.sys.CNPAIR, Q);
}

void SSHGEN(View<double> Q, SteadySystem& S) {
  const std::int32_t numnp = RSCE.NUMNP();
  View<std::int32_t> OBJTBL = iitem(item::OBJTBL);
  View<double> OBJREC = ritem(item::OBJREC);
  View<double> EFSTRS = ritem(item::EFSTRS), EPSRAT = ritem(item::EPSRAT);
  const std::int64_t ldo = rowLength(item::OBJREC) > 0 ? rowLength(item::OBJREC) : 1;
  // The zero temperature changes make the element properties those at TN itself.
  std::vector<double> none, level(static_cast<std::size_t>(numnp), 0.0);
  View<double> TN = ritem(item::NODTMP);
  const HeatElementArgs ea = elementArgs(S.sys, TN, vec(level), vec(none));
  for (std::int32_t j = 1; j <= RSCE.NUMOBJ(); ++j) {
    const std::int32_t type = objWord(OBJTBL, j, kObjType);
    const std::int32_t e1 = objWord(OBJTBL, j, kObjFirstElem),
                       e2 = objWord(OBJTBL, j, kObjLastElem);
    if (type == kRigid || type == kElastic || e1 < 1) continue;
    const double limit = OBJREC((j - 1) * ldo + orec::limitRate);
    for (std::int32_t e = e1; e <= e2; ++e) {
      // A rate equal to the limit still generates heat; a NaN rate is skipped.
      if (!(EPSRAT(e) >= limit)) continue;
      std::int32_t nodes[4];
      double XY[8], V[8];
      steadyElementCorners(e, nodes, XY, V);
      // The weights of the element's own transport term (its properties at its temperature).
      double k = 0.0, rc = 0.0;
      // An object outside the heat transfer keeps k = rc = 0, which SSJAC4 turns into full
      // upwinding; its deformation heat is still added to Q.
      if (heatObject(OBJTBL, j)) {
        elementThermalProperties(ea, e, j, nodes);
        // This reads what elementThermalProperties has just left in PTYT, so the order matters. An
        // element beyond the end of RELDEN counts as fully dense.
        steadyProperties(e <= ea.RELDEN.extent() ? ea.RELDEN(e) : 1.0, k, rc);
      }
      double QE[4];
      SSHGEL(XY, V, EFSTRS(e), EPSRAT(e), QE, GETP.IGEOTP, e, j, k, rc);
      ADDNOD(QE, Q, 4, nodes);
    }
  }
}

void SSIFHT(View<std::int32_t> CNPAIR, View<double> Q) {
  frictionHeat(CNPAIR, Q, kSteadyHeatPartition);
}

void SSTCNT(SteadySystem& S, View<double> TN, View<std::int32_t> codes) {
  TIMER(-15);
  InterfaceHeatArgs a = interfaceArgs(S.sys, TN, codes);
  // passSystem calls this before it forms the residual, so the conductance added here is
  // multiplied by the current temperatures there.
  a.A2 = vec(S.upper);
  a.windows = BoundaryWindows{};  // the coefficient of the pair's interface record
  IFCHTC(a);
  TIMER(15);
}

void SSTBND(SteadySystem& S, View<double> TN, View<double> DT, View<std::int32_t> codes,
            View<double> flux, double t, double dt) {
  ThermalBoundaryArgs a = boundaryArgs(S.sys, TN, DT, codes, flux, t, dt, 1);
  // These terms enter after that residual is formed, so it does not include them.
  a.A2 = vec(S.upper);
  THBCND(a);
}

}  // namespace kal
