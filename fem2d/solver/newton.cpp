// Newton-Raphson and BFGS iteration of the velocity field (being built).
#include "fem2d/driver/step_loop.h"
#include "fem2d/solver/iterations.h"

namespace kal {

void CNRITR(StepArrays& A, std::int32_t& result, std::int32_t NDOF, std::int32_t ISTEPR, std::int32_t NFAIL) {
  (void)A, (void)result, (void)NDOF, (void)ISTEPR, (void)NFAIL;
  stopNotAvailable("The Newton-Raphson iteration of the velocity field");
}

}  // namespace kal
