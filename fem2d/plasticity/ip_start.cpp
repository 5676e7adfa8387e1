/*
 * Both entry points stop the run through stopNotAvailable, naming the feature that was asked for.
 * Their arguments are neither read nor filled; the casts to void only keep unused-parameter
 * warnings away.
 */
#include "fem2d/plasticity/ip_start.h"

#include "fem2d/common/run_stop.h"

namespace kal {

void IPFILL(View<double> IPSIG, View<double> EP1, View<double> EP7, View<double> ELMSTS,
            View<double> ITEM35, View<double> ITEM51, std::int32_t nstr) {
  (void)IPSIG, (void)EP1, (void)EP7, (void)ELMSTS, (void)ITEM35, (void)ITEM51, (void)nstr;
  stopNotAvailable("Elasto-plastic integration-point storage");
}

void RDSTRS(View<double> IPSIG, View<double> EP1, View<double> EP7, View<std::int32_t> OBJTBL,
            std::int32_t stepNo) {
  (void)IPSIG, (void)EP1, (void)EP7, (void)OBJTBL, (void)stepNo;
  stopNotAvailable("The initial-stress import from STRS.DAT");
}

}  // namespace kal
