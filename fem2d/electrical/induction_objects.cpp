#include "fem2d/electrical/induction_objects.h"

#include "fem2d/driver/driver_blocks.h"
#include "fem2d/driver/step_loop.h"

namespace kal {

void INDOBJ(View<double>) {
  if (DRVSW.INDSW != 0) stopNotAvailable("Induction heating");
}

}  // namespace kal
