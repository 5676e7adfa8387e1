// Wall-clock timers of the run phases and the CPU-time report.
#pragma once
#include <cstdint>

namespace kal {

// code 0: resets the start and stop readings of all 20 timers (totals and counts stay);
// -k: starts timer k; +k: stops timer k and adds the elapsed time to its total (timers 5
// to 20 also count the stop). Codes beyond 20 do nothing.
void TIMER(std::int32_t code);

// At the start of a step: clears the accumulated seconds of timers 3-19 and the counts of
// timers 5-19, so that they describe the step (timers 1 and 2 keep the whole job).
void clearStepTimers();

// The clock reading TIMER uses, in seconds (system ticks in single precision x 0.001).
double timerClock();

// Prints the timer table on the listing: the total of timer 1, then the deformation
// timers (run types 1 and 3) and the heat-transfer timers (run types 2 and 3).
void CPUREP();

}  // namespace kal
