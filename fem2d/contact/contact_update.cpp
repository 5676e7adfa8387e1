// Contact detection and update (stand-ins until the contact subsystem lands): a model
// without die-control records has nothing to detect, update or wear.
#include "fem2d/contact/contact_update.h"

#include "fem2d/common/blocks.h"
#include "fem2d/driver/step_loop.h"

namespace kal {

void CNTDET(StepArrays& A) {
  (void)A;
  if (RSCE.NUMBDY() > 0) stopNotAvailable("The contact detection");
}

void CNTUPD(StepArrays& A, std::int32_t& change) {
  (void)A, (void)change;
  if (RSCE.NUMBDY() > 0) stopNotAvailable("The contact update");
}

void WEARPP(StepArrays& A) {
  (void)A;
  if (RSCE.NUMBDY() > 0) stopNotAvailable("The die wear");
}

}  // namespace kal
