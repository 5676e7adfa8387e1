/*
 * Wraps OPNFIL for opening and closing control files, and turns any read status other than Ok into
 * a listed error and a run stop, so code after mustRead has a complete read.
 */
#include "fem2d/driver/control_files.h"

#include "fem2d/common/blocks.h"
#include "fem2d/common/run_stop.h"
#include "lib2d/format.h"
#include "lib2d/units.h"

namespace kal {

bool openExistingFile(int unit, const char* name) {
  int status = 0;
  OPNFIL(1, unit, name, "OLD ", status);
  return status == 0;
}

void closeKeptFile(int unit) {
  int status = 0;
  OPNFIL(0, unit, "", "KEEP", status);
}

void controlReadError(const char* file) {
  writeFmt(IOUT, "(/,4X,'ERROR in reading ',A)", {file});
  stopOnError(kStopInvalidValue);
}

void mustRead(ReadStatus status, const char* file) {
  if (status != ReadStatus::Ok) controlReadError(file);
}

}  // namespace kal
