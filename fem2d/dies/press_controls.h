// Die-kinematics services of the deformation step loop: hammer and screw-press
// efficiency, the spring set-up check and the remesh criteria. The full routines belong to
// the die-kinematics subsystem; this build holds what a model without these features needs
// and stops a model that uses them.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// Hammer (movement type 2) efficiency update; flag (out) 1 when the energy is used up.
void HAMEFF(View<double> BNDRY, std::int32_t& flag);
// Spring-loaded die set-up check.
void SPRCHK(View<double> BNDRY);
// Interference and remesh/element-deletion criteria after an increment; stopFlag (out).
// Not built yet: RMCINT clears the interference depth (OBJREC word 25) of every object, and
// a model with an interference check on die pairs, or with a remesh or element-deletion
// limit (OBJREC words 21 to 24, 54, 55), stops with a listing line naming the feature.
void RMCINT();
void RMCRIT(double TIMNOW, double stroke, std::int32_t StepNo, std::int32_t& stopFlag);
// Clears the step word of every die's spring-table entry at the step advance.
void clearSpringStepWords();

}  // namespace kal
