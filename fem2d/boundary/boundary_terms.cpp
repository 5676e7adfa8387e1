// Boundary terms of the velocity iterations: prescribed nodal forces and the penalty
// imposition of prescribed velocities are complete; window and edge pressures and the
// trapped-gas loads are being built (a model without them adds nothing).
#include "fem2d/boundary/boundary_terms.h"

#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_record.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/common/table_helpers.h"
#include "fem2d/element/object_table.h"
#include "fem2d/solver/skyline.h"

namespace kal {

namespace {
constexpr double kPi = 3.1415926535898;
constexpr double kAngleTol = 9.999999717180685e-10;  // 1e-9 in single precision
double COSGRD(double x) { return std::fabs(x) < 1e-15 ? 1.0 : std::cos(x); }
}  // namespace

void BCPRES(StepArrays& A, View<double> SKYMAT, View<double> RHS, std::int32_t ITKIND) {
  (void)SKYMAT, (void)RHS, (void)ITKIND;
  // Node-based pressures (code 2 slots) and pressure windows of the objects.
  View<std::int32_t> NODCOD = iitem(item::NODCOD);
  const std::int64_t n = static_cast<std::int64_t>(RSCE.NUMNP()) * rowLength(item::URZ);
  for (std::int64_t i = 1; i <= n && i <= NODCOD.extent(); ++i)
    if (NODCOD(i) == 2) stopNotAvailable("Boundary pressures");
  View<double> OBJREC = ritem(item::OBJREC);
  if (OBJREC.ld() >= 83) {
    for (int k = 1; k <= RSCE.NUMOBJ(); ++k) {
      const auto w82 = truncWord(OBJREC(orec::pressureFirst, k));
      const auto w83 = truncWord(OBJREC(orec::pressureLast, k));
      if (w83 >= 1 && w83 >= w82 && RSCE.NUMWIN() > 0) stopNotAvailable("Boundary pressures");
    }
  }
  (void)A;
}

void BCFORC(View<double> FORCE, View<double> FORCE2, View<double> RHS, View<std::int32_t> NODCOD,
            View<std::int32_t> EQNNUM, std::int64_t n) {
  for (std::int64_t i = 1; i <= n; ++i) {
    const std::int32_t c = NODCOD(i);
    if (c != 0 && c != 2 && c != 13) continue;
    const std::int32_t e = EQNNUM(i);
    if (e == 0) continue;
    double f = FORCE(i) + (i <= FORCE2.extent() ? FORCE2(i) : 0.0);
    if (ARCL.ARCLN == 1) f *= ARCLW.ARCLAM;
    RHS(e) += f;
  }
}

void BCROTN(StepArrays& A, View<double> SKYMAT, View<double> RHS, std::int32_t mode,
            std::int32_t matrixFlag, View<double> NODANG) {
  (void)A;
  const double p = 100.0 * SOLCTL.PENVAL();
  const std::int32_t NDOF = rowLength(item::URZ) > 0 ? rowLength(item::URZ) : 2;
  const std::int32_t NUMNP = RSCE.NUMNP();
  View<std::int32_t> NODCOD = iitem(item::NODCOD), EQNNUM = iitem(item::EQNNUM),
                     SKYDIA = iitem(item::SKYDIA);
  View<std::int32_t> NODTBN =
      itemStart(item::NODTBL) > 0 ? iitem(item::NODTBL) : View<std::int32_t>();
  View<double> URZ = ritem(item::URZ), RZ = ritem(item::RZ), TABDAT = ritem(item::TABDAT);
  View<std::int32_t> TABDIR = iitem(item::TABDIR);
  const double t = ADS2.TIMNOW;
  double K[16], F[4], G[4];
  std::int32_t LMv[4];
  View<double> KV(K, 4, 16), FV(F, 1, 4);
  View<std::int32_t> LM(LMv, 1, 4);
  for (std::int32_t nd = 1; nd <= NUMNP; ++nd) {
    for (int k = 1; k <= 2; ++k) {
      const std::int64_t slot = static_cast<std::int64_t>(NDOF) * (nd - 1) + k;
      const std::int32_t code = NODCOD(slot);
      const std::int32_t eq = EQNNUM(slot);
      if (eq == 0) continue;
      if (code != 1 && code != 9 && code != 4) continue;
      if (code == 4 && SMTP.IPRMOD != 3 && ALEW.NALEST >= 1) continue;
      const std::int32_t tb = NODTBN.empty() ? 0 : NODTBN(slot);
      double v = URZ(slot);
      if (tb != 0) {
        v = tableValue(TABDAT, TABDIR, tb, t);
        if (code == 4) v = (v - RZ(k, nd)) / SSTU.DTSTEP(1);
      }
      double a = 0.0;
      if (code != 4 && !NODANG.empty()) a = NODANG(nd) * kPi / 180.0;
      if (std::fabs(a) > kAngleTol)
        v = 0.0;
      else if (mode == 1)
        RHS(eq) = 0.0;
      const double c = COSGRD(a), s = std::sin(a);
      // Element (vx, vy, prescribed value of DOF 1, of DOF 2).
      const double* xy = &URZ(static_cast<std::int64_t>(NDOF) * (nd - 1) + 1);
      double u[4] = {xy[0], xy[1], 0.0, 0.0};
      if (k == 1) {
        G[0] = c;
        G[1] = s;
        G[2] = -1.0;
        G[3] = 0.0;
        u[2] = v;
      } else {
        G[0] = -s;
        G[1] = c;
        G[2] = 0.0;
        G[3] = -1.0;
        u[3] = v;
      }
      LMv[0] = EQNNUM(static_cast<std::int64_t>(NDOF) * (nd - 1) + 1);
      LMv[1] = EQNNUM(static_cast<std::int64_t>(NDOF) * (nd - 1) + 2);
      LMv[2] = 0;
      LMv[3] = 0;
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) K[j * 4 + i] = p * G[i] * G[j];
      if (mode == 2) {
        for (int i = 0; i < 2; ++i)
          if (LMv[i] != 0) u[i] = 0.0;
      }
      double gu = 0.0;
      for (int i = 0; i < 4; ++i) gu += G[i] * u[i];
      for (int i = 0; i < 4; ++i) F[i] = -p * gu * G[i];
      SKYASU(SKYMAT, SKYMAT, RHS, KV, FV, SKYDIA, LM, 4, 0, matrixFlag == 1 ? 1 : 0);
    }
  }
  if (GETP.IGEOTP == 3 || GETP.IGEOTP >= 5) {
    for (std::int32_t nd = 1; nd <= NUMNP; ++nd) {
      const std::int64_t slot = static_cast<std::int64_t>(NDOF) * (nd - 1) + 3;
      if (NODCOD(slot) != 1) continue;
      const std::int32_t eq = EQNNUM(slot);
      if (eq == 0) continue;
      if (mode == 1) RHS(eq) = 0.0;
      double v = URZ(slot);
      const std::int32_t tb = NODTBN.empty() ? 0 : NODTBN(slot);
      if (tb != 0) v = tableValue(TABDAT, TABDIR, tb, t);
      K[0] = p;
      F[0] = mode == 2 ? p * v : 0.0;
      LMv[0] = eq;
      SKYASU(SKYMAT, SKYMAT, RHS, View<double>(K, 1, 1), View<double>(F, 1, 1), SKYDIA,
             View<std::int32_t>(LMv, 1, 1), 1, 0, matrixFlag == 1 ? 1 : 0);
    }
  }
}

void GASLOD(StepArrays& A, View<double> SKYMAT, View<double> RHS, std::int32_t ITKIND) {
  (void)SKYMAT, (void)RHS, (void)ITKIND;
  if (A.GASCNT > 0) stopNotAvailable("Trapped-gas pockets");
}

void GASSEG(StepArrays& A) {
  if (A.GASCNT > 0) stopNotAvailable("Trapped-gas pockets");
}

}  // namespace kal
