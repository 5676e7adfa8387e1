// Induction heating in the temperature steps: the induction roles of the objects over the
// model's items, the choice of the induction variant and of the steps between two induction
// solutions ("HARVEN.DAT", "KAL_INDH.DAT", the run-control interval), and the solution of a
// selected step: by finite elements over the temperature system's numbering, or by finite
// and boundary elements on a numbering of its own.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"
#include "fem2d/thermal/temperature_iteration.h"

namespace kal {

// The variant and the interval of the induction solutions; fixed at the first induction
// step of the process.
struct InductionSchedule {
  std::int32_t interval = 0;   // steps between two solutions
  std::int32_t mode = 0;       // 1 finite elements, 2 finite and boundary elements
  std::int32_t reference = 0;  // the step before the first induction step
  bool started = false;        // the first induction step has been met
};
inline InductionSchedule INDSCH;

// The induction roles of the objects (INDFLG, coil data) from the model's items; INDBLK
// holds the element field strengths of the last induction solution in its first NUMEL words.
void INDOBJ(View<double> INDBLK);

// The induction solution of temperature step `step` when the heating kind is 2 or 3 and
// the step is selected, by the variant of the schedule; INFFLG flags the infinite elements
// (finite-element variant).
void inductionStep(ThermalSystem& sys, std::int32_t step, View<std::int32_t> INFFLG,
                   View<double> INDBLK);

}  // namespace kal
