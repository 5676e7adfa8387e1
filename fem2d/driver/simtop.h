// The top routine of the engine.
#pragma once
#include <cstdint>

namespace kal {

// Prepares and runs one simulation in the working directory; returns after the run stop.
void SIMTOP();

// The run's stop on an error (installed by SIMTOP for errorStop): the stop state of an
// error stop, the given stop code, then the run stop with its report, job status and
// message. Used by the start-up checks and by a bounds failure later in the run.
[[noreturn]] void stopOnError(int code);

// Values per element that the switched blocks of the element result record (real item 32)
// need, with nc stress components (run-control words 53 to 59, read through the feature words).
std::int32_t resultRecordWidth(std::int32_t nc);

}  // namespace kal
