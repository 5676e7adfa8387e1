#include "fem2d/thermal/temperature_sensitivity.h"

#include <cmath>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/optimisation_blocks.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/solver/cg.h"
#include "fem2d/solver/skyline.h"
#include "fem2d/solver/solver_words.h"
#include "lib2d/format.h"
#include "lib2d/units.h"

namespace kal {

namespace {

template <class T>
View<T> vec(std::vector<T>& v) {
  return View<T>(v.data(), 1, static_cast<std::int64_t>(v.size()));
}

// Solves the pseudo-load in sys.F with the copy of the substep's matrix by the temperature
// solver code; returns the solution in equation order.
std::vector<double> solvePseudoLoad(ThermalSystem& sys, std::vector<double>& copy, View<double> DT,
                                    View<std::int32_t> codes) {
  const std::int32_t numnp = RSCE.NUMNP();
  const std::int32_t t = SOLT.TSOLVR();
  std::vector<double> zero(static_cast<std::size_t>(numnp), 0.0);
  if (t < 2 || t == 3) {
    FIXPEN(vec(sys.A), vec(sys.F), vec(sys.DIAG), numnp, vec(zero), codes, vec(sys.EQN), 1, 1);
    if (t < 2)
      SKYSOL(vec(copy), vec(sys.F), vec(sys.DIAG), sys.NEQ, 2);
    else
      SPRSOL(sys.solver(), vec(copy), vec(sys.F), vec(sys.DIAG), sys.NEQ);
    return std::vector<double>(sys.F.begin(), sys.F.begin() + sys.NEQ);
  }
  std::vector<double> x(static_cast<std::size_t>(sys.NEQ), 0.0);
  double r = 0.0;
  for (std::int32_t i = 0; i < sys.NEQ; ++i) r += sys.F[i] * sys.F[i];
  if (std::sqrt(r) == 0.0) return x;
  std::vector<std::int32_t> slot(static_cast<std::size_t>(sys.NEQ), 0);
  for (std::int32_t n = 1; n <= numnp; ++n)
    if (sys.EQN[n - 1] > 0) slot[sys.EQN[n - 1] - 1] = n;
  FIXELM(vec(sys.A), vec(sys.F), vec(zero), vec(slot), codes, vec(sys.DIAG), sys.NEQ, sys.maxHeight,
         1);
  for (std::int32_t n = 1; n <= numnp; ++n)
    if (sys.EQN[n - 1] > 0) x[sys.EQN[n - 1] - 1] = DT(n);
  std::vector<double> p(x.size()), q(x.size()), res(x.size());
  CGSOLV(vec(copy), vec(sys.F), vec(x), vec(p), vec(res), vec(q), sys.NEQ, vec(sys.DIAG));
  return x;
}

}  // namespace

View<double> temperatureSensitivities(const ThermalSystem& sys, std::int32_t columns) {
  const std::int64_t first = OPTIM1.RSECT(99), ld = OPTIM1.RSECTN(99);
  const std::int64_t n = ld * RSCE.NUMNP();
  if (ld < columns || first < 1 || first - 1 + n > sys.DESIGN.extent()) {
    writeFmt(IOUT,
             "(/,' *** ERROR: THE NODAL SENSITIVITIES OF THE DESIGN-DATA RECORD (',I6,"
             "' VALUES PER NODE FROM POSITION',I12,')',/,'     DO NOT FIT',I4,"
             "' COLUMNS IN THE RECORD OF',I12,' VALUES')",
             {static_cast<long long>(ld), static_cast<long long>(first), columns,
              static_cast<long long>(sys.DESIGN.extent())});
    stopOnError(kStopDamagedDatabase);
  }
  return View<double>(sys.DESIGN.at(first), ld, n);
}

void SENTMP(ThermalSystem& sys, View<double> DT, View<std::int32_t> codes,
            const TemperaturePseudoLoad& pseudoLoad) {
  if (OPTIM1.IOPT(1) == 0) return;
  OPTIM1.ISENS = 0;
  if (!(OPTIM1.IOPT(1) > 0 && OPTIM1.IOPT(3) == 1)) return;
  if (SMTP.IRUNTP != 2) stopNotAvailable("The temperature design sensitivity of deforming runs");
  if (IFNM.NIFREC > 0) stopNotAvailable("The design sensitivity of interface heat transfer");
  const std::int32_t ndv = OPTIM1.NDV(), numnp = RSCE.NUMNP();
  // The matrix as the temperature solve left it, once for all design variables.
  std::vector<double> copy(sys.A.begin(), sys.A.begin() + (sys.DIAG[sys.NEQ] - 1));
  if (ndv == 0) return;
  View<double> SENNOD = temperatureSensitivities(sys, 2 * ndv);
  std::vector<double> d0(static_cast<std::size_t>(numnp));
  OPTIM1.ISENS = 1;
  for (std::int32_t k = 1; k <= ndv; ++k) {
    OPTIM1.IDV = k;
    const std::int32_t c1 = k, c2 = ndv + k;
    for (std::int32_t n = 1; n <= numnp; ++n) d0[n - 1] = SENNOD(c1, n);
    pseudoLoad(vec(d0));
    const std::vector<double> x = solvePseudoLoad(sys, copy, DT, codes);
    for (std::int32_t n = 1; n <= numnp; ++n) {
      const std::int32_t e = sys.EQN[n - 1];
      SENNOD(c2, n) = codes(n) == 1 || e <= 0 ? 0.0 : x[e - 1];
      if (OPTIM1.IOPT(9) == 1) SENNOD(c1, n) += SENNOD(c2, n);
    }
  }
  OPTIM1.ISENS = 0;
}

}  // namespace kal
