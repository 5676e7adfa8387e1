// Contact detection and update of an increment (subsystem 7), and the die wear.
#pragma once
#include <cstdint>

#include "fem2d/driver/step_arrays.h"

namespace kal {

// Contact detection of the boundary nodes against dies and other boundaries, with the
// three contact work blocks of the step loop.
void CNTDET(StepArrays& A);
// Contact-status update of the increment; change: the contact-change flag (in and out).
void CNTUPD(StepArrays& A, std::int32_t& change);
// Die-wear accumulation of the accepted increment.
void WEARPP(StepArrays& A);

}  // namespace kal
