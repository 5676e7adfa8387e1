// One increment of the deformation step loop (being built).
#include "fem2d/driver/increment.h"

#include "fem2d/driver/step_loop.h"

namespace kal {

void solveIncrement(StepArrays& A) {
  (void)A;
  stopNotAvailable("The increment solution of the deformation step loop");
}

}  // namespace kal
