// Step completion of the deformation step loop: the completion decision, the write of
// every accepted increment under its step number, the stop checks and the step advance.
#pragma once
#include <cstdint>

#include "fem2d/common/step_arrays.h"

namespace kal {

// Completion decision after the state updates of an increment: ISTPDN, the time-limit
// clock and NSTPLF.
void completeIncrement(StepArrays& A);

// Packs the step header (SETHDR, date) and stores the increment in "FOR003" under
// StepNo. A write error prints its message and stops the run with stop state 5; the
// steps stored before stay loadable.
void writeIncrement(StepArrays& A);

// The stop criteria of the run with the loop's arrays (mode 1 at the set-up, 0 after a
// written increment); stopFlag (out) 1 when one fired (ISTOP and ISTCOD set).
void stopCriteria(StepArrays& A, std::int32_t mode, std::int32_t& stopFlag);

// Stop checks: stop criteria, normal-stop test, folded elements, remesh criteria; any
// firing ends the run.
void stopChecks(StepArrays& A);

// Step advance: StepNo and ISTEPR rise by 1. Returns true while ISTEPR <= NSTPRN.
bool advanceStep(StepArrays& A);

}  // namespace kal
