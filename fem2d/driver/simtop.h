// The top routine of the engine.
#pragma once
#include <cstdint>

#include "fem2d/common/run_stop.h"  // stopOnError, installed by SIMTOP for errorStop

namespace kal {

// Prepares and runs one simulation in the working directory; returns after the run stop.
void SIMTOP();

// Values per element that the switched blocks of the element result record (real item 32)
// need, with nc stress components (run-control words 53 to 59, read through the feature words).
std::int32_t resultRecordWidth(std::int32_t nc);

}  // namespace kal
