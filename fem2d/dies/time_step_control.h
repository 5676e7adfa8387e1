// Time-step controller of a converged increment (time-step rules).
#pragma once
#include <cstdint>

#include "fem2d/common/step_arrays.h"
#include "fem2d/dies/time_step_criteria.h"

namespace kal {

// Judges a converged increment by the time-step criteria in their fixed order: may shorten
// it (DTSTEP(1) smaller, the difference in DTSTEP(2)), floors it at the minimum ratio
// (0.01 with the phase-transformation word, or the ratio of "KAL_MINTIM.DAT"), lowers DTMAX
// by the increment taken, and leaves the criterion code in ITSCOD (the result word DTRES)
// and DTCODE: 1 or 2 the planned increment stands, 3..10 the deciding criterion, -1 a node
// reaches its target inside the increment (solve the pass again; nothing else changed).
// The work items are taken from the item directories, the die-control rows from A.BNDRY;
// NDOF is the row length of the nodal velocities.
void TIMSTP(StepArrays& A, std::int32_t& ITSCOD, std::int32_t NDOF);

}  // namespace kal
