#include "fem2d/electrical/induction_objects.h"

#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/run_stop.h"

namespace kal {

void INDOBJ(View<double>) {
  if (DRVSW.INDSW != 0) stopNotAvailable("Induction heating");
}

}  // namespace kal
