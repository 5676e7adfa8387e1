#include "fem2d/common/simtop.h"

#include "fem2d/common/blocks.h"
#include "fem2d/driver/run_stop.h"
#include "fem2d/thermal/table_helpers.h"
#include "lib2d/process.h"
#include "lib2d/runsvc.h"
#include "lib2d/units.h"

namespace kal {

namespace {

// The run stop of the start-up checks.
[[noreturn]] void runStop() { STOPRM(); }

}  // namespace

void SIMTOP() {
  // 1. Build-information mode.
  int printed = 0, gui = 0;
  BLDINF(0, printed, gui);
  if (printed == 1) endProcess(0);

  // 2.-3. Allocator bookkeeping and the installation environment.
  // A stop report left by an earlier run must never be read as this run's outcome.
  removeOldStopReport();
  RMINIT();
  SETENV();
  set_install_environment();

  // 5. The database must exist.
  int status = 0;
  OPNFIL(4, IODV.IDB(), "FOR003", "OLD ", status);
  if (status != 0) {
    ERRMSG(status);
    runStop();
  }
  OPNFIL(0, IODV.IDB(), "FOR003", "KEEP", status);
  runStop();
}

}  // namespace kal
