// Direct iteration of the velocity field (being built).
#include "fem2d/driver/step_loop.h"
#include "fem2d/solver/iterations.h"

namespace kal {

void DIRITR(StepArrays& A, std::int32_t& result, std::int32_t handover, std::int32_t NDOF) {
  (void)A, (void)result, (void)handover, (void)NDOF;
  stopNotAvailable("The direct iteration of the velocity field");
}

}  // namespace kal
