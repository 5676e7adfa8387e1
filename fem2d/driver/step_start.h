// Step start and time-step choice of the deformation step loop: the planned span DTMAX of
// a step, the adaptive rule DTCHNG, the increment size with its stroke, press and
// distance limits, and the choice of the next increment of a step.
#pragma once
#include <cstdint>

#include "fem2d/common/step_arrays.h"

namespace kal {

// Words of the time-step choice kept by the loop.
struct StepTimeBlock {
  double TREM = 1.0e10;     // time left to the run's time limit
  double SREM = 0.0;        // stroke left to the primary die's stroke limit
  double DSPEED = 0.0;      // speed of the primary die
  double DTFRST = 0.0;      // size of the first increment of the step (strain routines)
  std::int32_t ISTP1 = 0;   // StepNo of the first step of the run (remesh criteria)
  std::int32_t IDWLND = 0;  // dwell step-end flag
  std::int32_t ISSITR = 0;  // steady-state iteration number
  std::int32_t ISTPS0 = 0;  // |start step| at set-up
  std::int32_t NSTPL0 = 0;  // NSTPLF at set-up
  std::int32_t TMPHAS = 0;  // timer phase word
  std::int32_t IPRFRD = 0;  // profile-reduction switch of the step (SOLD.RENUMD at the step start)
  std::int32_t INCDMP = 0;  // increment count kept by the damping activation STPRST
};
inline StepTimeBlock STPTM;

// The adaptive time-step rule of time-step mode 3 (ISTEPR is not read).
void DTCHNG(std::int32_t ISTEPR, std::int32_t IDTMOD, double DTCAP);

// Opens a step (job-status report and user abort, dwell, planned span DTMAX, time-step
// mode 3, DTSTEP(1) and (5)). Returns true when an increment is to be computed, false
// when the time limit is practically reached (the step goes to the stop checks).
bool stepStart(StepArrays& A);

// The increment size at an increment start (after the die displacement increments):
// the stroke-controlled step with its stroke and press limits, then the distance target.
void incrementSize(StepArrays& A);

// After the stop checks of an increment: true when the next increment of the same step
// is to be computed (DTSTEP(1) set), false when the step ends.
bool nextIncrement(StepArrays& A);

}  // namespace kal
