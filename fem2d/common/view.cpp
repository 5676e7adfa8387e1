/*
 * Lists the offending index with its allowed range, then ends the run, so a failed bounds check
 * never returns to its caller.
 */
#include "fem2d/common/view.h"

#include <string>

#include "fem2d/common/blocks.h"
#include "lib2d/runsvc.h"
#include "lib2d/units.h"

namespace kal {

void boundsFailure(const char* what, std::int64_t index, std::int64_t extent) {
  writeLine(kListingUnit, std::string(" INTERNAL ERROR: ") + what + " index " +
                              std::to_string(index) + " outside 1.." + std::to_string(extent));
  errorStop(kStopInternalError);
}

}  // namespace kal
