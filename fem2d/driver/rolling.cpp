#include "fem2d/driver/rolling.h"

#include "fem2d/common/blocks.h"
#include "fem2d/common/run_stop.h"

namespace kal {

void ROL25S(std::int32_t&, std::int32_t& error) {
  error = 0;
  if (GETP.IROL25() > 0) stopNotAvailable("The 2.5D rolling mode");
}

}  // namespace kal
