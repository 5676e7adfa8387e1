// Time-step controller (stand-in until the subsystem lands): with no criterion active the
// increment stands and DTMAX is lowered by the increment taken. A model with dies has
// criteria of its own (contact and stroke), which are not built yet.
#include "fem2d/dies/time_step_control.h"

#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/driver/step_loop.h"

namespace kal {

void TIMSTP(StepArrays& A, std::int32_t& ITSCOD, std::int32_t NDOF) {
  (void)A, (void)NDOF;
  if (RSCE.NUMBDY() > 0) stopNotAvailable("The time-step control of die contact");
  ITSCOD = 0;
  STEP.DTMAX() -= SSTU.DTSTEP(1);
}

}  // namespace kal
