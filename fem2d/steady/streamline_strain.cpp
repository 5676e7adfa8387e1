#include "fem2d/steady/streamline_strain.h"

#include "fem2d/common/run_stop.h"

namespace kal {

void SSSTRN(StepArrays& A, std::int32_t pass) {
  (void)A, (void)pass;
  stopNotAvailable("The streamline strain integration of the machining mode");
}

}  // namespace kal
