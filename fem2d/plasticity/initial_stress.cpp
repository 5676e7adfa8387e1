/*
 * Turns the incremental-displacement switch off, and stops the run if its input file exists.
 */
#include "fem2d/plasticity/initial_stress.h"

#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/run_stop.h"
#include "lib2d/units.h"

namespace kal {

void INCDSP() {
  INCDSW = 0;
  if (fileExists("KAL_INCDISP.DAT")) stopNotAvailable("The incremental-displacement formulation");
}

}  // namespace kal
