/*
 * Entry points that refuse optimisation runs: OPTCHK clears the mode flag IOPT(1) and stops the
 * run if the switch file exists, and the other two return at once while the flag is 0.
 */
#include "fem2d/optimisation/optimisation.h"

#include "fem2d/common/run_stop.h"
#include "lib2d/units.h"

namespace kal {

void OPTCHK(std::int32_t& w1, std::int32_t& w2, std::int32_t& n) {
  (void)w1, (void)w2, (void)n;
  // Cleared before the file test, so the later calls see 0 in an ordinary run.
  OPTIM1.IOPT(1) = 0;
  if (!fileExists("KALTRO.OPT")) return;
  stopNotAvailable("Optimisation (KALTRO.OPT)");
}

void OPTRD(View<std::int32_t> OBJTBL, View<std::int32_t> TABDIR, View<double> BRELTN,
           View<double> ITEM10, View<double> OBJREC, View<double> DESIGN, std::int32_t w1,
           std::int32_t w2, std::int32_t n) {
  (void)OBJTBL, (void)TABDIR, (void)BRELTN, (void)ITEM10, (void)OBJREC, (void)DESIGN, (void)w1,
      (void)w2, (void)n;
  if (OPTIM1.IOPT(1) <= 0) return;
  stopNotAvailable("Optimisation (KALTRO.OPT)");
}

void OBJEVL(View<double> RWORK, View<std::int32_t> IWORK, View<double> DESIGN,
            View<std::int32_t> ELMCON, View<std::int32_t> RUNA) {
  (void)RWORK, (void)IWORK, (void)DESIGN, (void)ELMCON, (void)RUNA;
  // A negative flag stops here, whereas OPTRD returns on it.
  if (OPTIM1.IOPT(1) == 0) return;
  stopNotAvailable("The objective evaluation of optimisation runs");
}

}  // namespace kal
