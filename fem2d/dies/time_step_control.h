// Time-step controller of a converged increment (subsystem 11).
#pragma once
#include <cstdint>

#include "fem2d/driver/step_arrays.h"

namespace kal {

// Judges a converged increment by the time-step criteria: may shorten it (DTSTEP(1)
// smaller, the difference in DTSTEP(2)), lowers DTMAX by the increment taken, and returns
// -1 in ITSCOD to reject it.
void TIMSTP(StepArrays& A, std::int32_t& ITSCOD, std::int32_t NDOF);

}  // namespace kal
