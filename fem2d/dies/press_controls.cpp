#include "fem2d/dies/press_controls.h"

#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/object_record.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/dies/blocks.h"
#include "fem2d/dies/die_record.h"

namespace kal {

namespace {
bool anyDieOfType(View<double> BNDRY, int type) {
  const std::int32_t nb = RSCE.NUMBDY();
  for (std::int32_t k = 1; k <= nb; ++k)
    if (std::lround(BNDRY(8, k)) == type) return true;
  return false;
}
}  // namespace

void HAMEFF(View<double> BNDRY, std::int32_t& flag) {
  flag = 0;
  if (anyDieOfType(BNDRY, 2) || anyDieOfType(BNDRY, 3))
    stopNotAvailable("The hammer and screw-press models");
}

void SPRCHK(View<double> BNDRY) {
  if (DIES.NSPRNG > 0 || anyDieOfType(BNDRY, 5)) stopNotAvailable("The spring-loaded dies");
}

void DWELL(View<double>, std::int32_t& IDWELL, std::int32_t& IDWLND) {
  // No dwell control in this build: the dies never dwell.
  IDWELL = 0;
  IDWLND = 0;
}

void RMCINT(View<double> OBJREC, View<std::int32_t> OBJTBL) {
  for (std::int32_t k = 1; k <= RSCE.NUMOBJ(); ++k) {
    OBJREC(orec::interferenceDepth, k) = 0.0;
    if (OBJREC(orec::interferenceLimit, k) != 0.0 && objWord(OBJTBL, k, kObjFirstBdy) != 0)
      stopNotAvailable("The interference check of the remesh criteria");
  }
}

void RMCRIT(View<double> OBJREC, std::int32_t, std::int32_t& stopFlag) {
  stopFlag = 0;
  for (std::int32_t k = 1; k <= RSCE.NUMOBJ(); ++k) {
    // (An interference limit without die rows never fires: RMCINT found no depth.)
    const bool remesh = OBJREC(orec::strokeIncrement, k) > 0.0 ||
                        OBJREC(orec::timeIncrement, k) > 0.0 ||
                        nearestWord(OBJREC(orec::stepIncrement, k)) > 0;
    const bool deletion = nearestWord(OBJREC(orec::deletionInterval, k)) >= 1 ||
                          nearestWord(OBJREC(orec::fractureLimit, k)) > 0;
    if (remesh || deletion) stopNotAvailable("The remesh and element-deletion criteria");
  }
  // No object sets a criterion: no request. (The stop report keeps naming the last written
  // step: at a step start whose time limit is reached, StepNo has not been written.)
  STOPC.ISTOP = 0;
  STOPC.IRMLST[0] = 0;
}

void clearSpringStepWords() {}

}  // namespace kal
