// Phase transformation in the thermal step manager and the temperature iteration: the
// solid/liquid set-up of a call, the latent heat of the step's transformations before the
// temperature solution, the managers after it (TRNNA, or PHSTRN for the first manager),
// and the transformation update of the trial temperatures of the source-based method. The
// items of the model are gathered here into the managers' argument structs.
#pragma once
#include <cstdint>
#include <vector>

#include "fem2d/common/view.h"
#include "fem2d/phases/first_manager.h"

namespace kal {

// Phase words the step manager keeps for the run: the precipitate radius of every element
// (model 9, not stored with the steps) and the number of temperature passes of this run
// (1 on the first pass; the step counter the managers receive).
struct PhaseRunWords {
  std::vector<double> radius;
  std::int32_t pass = 0;
};
inline PhaseRunWords PHSRUN;

// The managers' arrays: nodal temperatures T and their change DT, the fractions and the
// increments to update, the step [t0, t0 + dt]. Checks that the model holds the items the
// managers need (an error stop names the missing one).
PhaseStepArgs phaseStepArgs(View<double> T, View<double> DT, View<double> VFRACT,
                            View<double> TRNINC, double t0, double dt);
// The fractions and increments of the model (VFRACT, TRNINC) at their row lengths.
View<double> modelFractions();
View<double> modelIncrements();

// At the start of a call of the step manager with phase transformation and a latent-heat
// method: the solid/liquid set-up of every object; without solidus and liquidus the
// latent-heat method is switched off.
void solidLiquidSetUp();
// Before the temperature solution (latent-heat method not 1): the latent heat of the
// step's transformations (TRNINC) into the nodal heat sources.
void latentHeatOfStep();
// After the temperature solution: TRNNA (latent-heat method not 1), else PHSTRN when the
// phase word selects the first manager. change: the nodal temperature change of the step.
void transformationStep(const std::vector<double>& change);

}  // namespace kal
