#include "fem2d/thermal/solidification.h"

#include "fem2d/common/run_stop.h"
#include "lib2d/units.h"

namespace kal {

void RDSOLD() {
  if (!fileExists("SOLID.DAT")) return;  // the solidification words keep their defaults
  stopNotAvailable("Solidification data (SOLID.DAT)");
}

}  // namespace kal
