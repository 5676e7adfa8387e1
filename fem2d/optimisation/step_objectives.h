// Per-increment objectives and the deformation sensitivity of an optimisation run.
#pragma once
#include "fem2d/common/step_arrays.h"

namespace kal {

// Objectives measured along the run and the files "KALTRO-VOLM.OBJ" and "KALTRO-LOAD.OBJ";
// returns at once outside an optimisation run.
void OBJWRT(StepArrays& A);
// Deformation sensitivity solve of an accepted increment (optimisation runs only).
void SENDEF(StepArrays& A);

}  // namespace kal
