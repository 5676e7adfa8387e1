// The phases of one increment of the deformation step loop and their test seams.
#pragma once
#include <cstdint>

#include "fem2d/driver/step_arrays.h"

namespace kal {

// Switch words of the increment (read from the loop's switch files).
struct IncrementSwitchBlock {
  std::int32_t IADTSP = 0;  // adaptive time stepping ("KTMSTP.DAT")
  std::int32_t IEPVEL = 0;  // clear elasto-plastic free velocities at the first step
  std::int32_t IEPSOF = 0;  // 1: no elasto-plastic substepping
  std::int32_t IRIGID = 0;  // "RIGID.DAT": low-rate nodes cleared for the controller
  std::int32_t INCDSP = 0;  // incremental-displacement switch ("KAL_INCDISP.DAT")
  std::int32_t IPRFRD = 1;  // profile reduction of the equation set-up
  double DTPUT = 0.0;       // remainder put aside by the rigid-object rule
  std::int32_t IPUT = 0;    // 1 while DTPUT holds a remainder
  double DTSOLV = 0.0;      // the increment the velocity field was solved for
};
inline IncrementSwitchBlock INCSW;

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
// The increment size of the step (set by the step loop; nothing when unset).
inline void (*incrementSizeHook)(StepArrays&) = nullptr;

}  // namespace kal
