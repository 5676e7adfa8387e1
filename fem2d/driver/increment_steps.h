// The phases of one increment of the deformation step loop and their test seams.
#pragma once
#include <cstdint>

#include "fem2d/common/step_arrays.h"

namespace kal {

// Words of the increment. Its switches have one home each: IADTSP, IEPVEL, IEPSOF in SWCH
// (switch_files.h, set by RDSWCH); IRIGID in LPSW (step_setup.h, set at the loop set-up);
// the incremental-displacement switch INCDSW (fem2d/element/initial_stress.h, set by
// INCDSP at the set-up); the profile-reduction switch STPTM.IPRFRD (step_start.h, taken
// from SOLD.RENUMD at every step start).
struct IncrementWordsBlock {
  double DTSOLV = 0.0;    // the increment the velocity field was solved for
  double DTPUT = 0.0;     // remainder put aside by the rigid-object rule
  std::int32_t IPUT = 0;  // 1 while DTPUT holds a remainder
};
inline IncrementWordsBlock INCW;

// Outcome of the acceptance of a converged increment.
enum class Acceptance { Accepted, Restart };

// Increment start (the restart point): per-increment reset, damping activation,
// synchronised temperature, listing, die movement, increment size, contact.
void incrementStart(StepArrays& A);
// Equation set-up: profile reduction, equation numbers, skyline, solver vector (SOLLAY).
void equationSetup(StepArrays& A);
// Velocity solution with retries and cuts; returns once converged, else stops the run.
void velocitySolution(StepArrays& A);
// Time-step judge and node separation of the converged increment.
Acceptance acceptIncrement(StepArrays& A);
// Ordered state updates of the accepted increment.
void stateUpdates(StepArrays& A);

// Test seams. When set, the velocity iteration is this function instead of DIRITR /
// CNRITR (result 1 converged, 2 not), the preparations of the increment (start and
// equation set-up) are this function, the time-step judge returns this code (and may
// change DTSTEP), the node separation reports this change, and the state updates are this.
inline void (*iterationOverride)(StepArrays&, std::int32_t& result, bool direct) = nullptr;
inline void (*preparationOverride)(StepArrays&) = nullptr;
inline void (*timeStepJudgeOverride)(StepArrays&, std::int32_t& ITSCOD) = nullptr;
inline void (*separationOverride)(StepArrays&, std::int32_t& change) = nullptr;
inline void (*stateUpdateOverride)(StepArrays&) = nullptr;

}  // namespace kal
