// The steps of the deformation step loop that belong to the steady-state machining mode
// (process mode 3) and to runs with an ALE interval; their state is the loop's A.steady.
#pragma once
#include "fem2d/common/step_arrays.h"
#include "fem2d/steady/chip_surface.h"

namespace kal {

// The chip-correction view of the model.
ChipModel chipModel(StepArrays& A);

// Temperature stage with a positive ALE interval: passes of the temperature solution, each
// followed by the remap from the positions advanced over the step onto the mesh (at most the
// ALE interval; the first time in a machining run at most 1000, and the first time in any run
// the passes end once the remap's measure is below 5.0).
void aleTemperatureStage(StepArrays& A);

// Geometry phase of the machining and ALE modes, in place of the geometric update: with a
// positive ALE interval the free surface of the mesh is corrected (the chip in the machining
// mode, the free-surface lines otherwise) and the temperatures remapped from the advanced
// positions; without one the chip correction of "SS_FSPT.DAT".
void steadyGeometry(StepArrays& A);

// Steady-state quantities after the strain and damage update: the streamline strains in the
// machining mode (unless the ALE interval is positive and the ALE mode is 3), else with a
// positive ALE interval the element state transport.
void steadyQuantities(StepArrays& A);

// The machining mode's report at a step advance: the convergence norms and flags, the
// messages of the last step; true (with the converged messages) when all three steady-state
// flags are set and the run ends.
bool steadyStepReport(StepArrays& A);

}  // namespace kal
