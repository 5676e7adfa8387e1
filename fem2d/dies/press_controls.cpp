#include "fem2d/dies/press_controls.h"

#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/dies/blocks.h"
#include "fem2d/dies/die_record.h"

namespace kal {

namespace {
bool anyDieOfType(View<double> BNDRY, int type) {
  const std::int32_t nb = RSCE.NUMBDY();
  for (std::int32_t k = 1; k <= nb; ++k)
    if (nearestWord(BNDRY(dw::movement, k)) == type) return true;
  return false;
}

}  // namespace

void SPRCHK(View<double> BNDRY) {
  if (DIES.NSPRNG > 0 || anyDieOfType(BNDRY, 5)) stopNotAvailable("The spring-loaded dies");
}

void clearSpringStepWords() {}

}  // namespace kal
