// Substepping of the elasto-plastic stresses: this build holds the run without
// elasto-plastic objects; one with them stops as not available.
#include "fem2d/plasticity/substepping.h"

#include "fem2d/common/blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/run_stop.h"

namespace kal {

void EPSUBS(double DTSOLV, View<double> EFEPS_OLD, std::int32_t& flag) {
  (void)DTSOLV, (void)EFEPS_OLD;
  flag = 0;
  View<std::int32_t> OBJTBL = iitem(item::OBJTBL);
  for (std::int32_t j = 1; j <= RSCE.NUMOBJ(); ++j) {
    if (objWord(OBJTBL, j, kObjState) != 1) continue;
    const std::int32_t type = objWord(OBJTBL, j, kObjType);
    if (type == 3 || type == 4) stopNotAvailable("The elasto-plastic substepping");
  }
}

}  // namespace kal
