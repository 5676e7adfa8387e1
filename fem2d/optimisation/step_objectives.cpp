// The per-increment optimisation services: this build holds the run without optimisation.
#include "fem2d/optimisation/step_objectives.h"

#include "fem2d/common/run_stop.h"
#include "fem2d/optimisation/optimisation.h"

namespace kal {

void OBJWRT(StepArrays& A) {
  (void)A;
  if (OPTIM1.IOPT(1) == 0) return;
  stopNotAvailable("The objectives of an optimisation step");
}

void SENDEF(StepArrays& A) {
  (void)A;
  if (OPTIM1.IOPT(1) < 1) return;
  stopNotAvailable("The deformation sensitivity");
}

}  // namespace kal
