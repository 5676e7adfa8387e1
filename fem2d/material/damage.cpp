// Damage accumulation: this build holds the run without damage records; a run that
// carries damage on a deforming object stops as not available.
#include "fem2d/material/damage.h"

#include "fem2d/common/blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/driver/step_loop.h"

namespace kal {

void DMGACC(double DT, View<double> IPRATE, View<double> IPDMG, View<double> NODDMG,
            View<std::int32_t> NODECT, View<double> ELMAVS, std::int32_t NC) {
  (void)DT, (void)IPRATE, (void)IPDMG, (void)NODDMG, (void)NODECT, (void)ELMAVS, (void)NC;
  if (ADS2.RPTRTB(140 + 39) <= 0) return;  // no damage records
  View<std::int32_t> OBJTBL = iitem(4);
  for (std::int32_t j = 1; j <= RSCE.NUMOBJ(); ++j) {
    const std::int32_t type = OBJTBL(2, j);
    if (type == 0 || type == 2) continue;
    if (OBJTBL(7, j) > 0 && OBJTBL(8, j) >= OBJTBL(7, j)) stopNotAvailable("The ductile damage accumulation");
  }
}

}  // namespace kal
