// Die-kinematics services of the deformation step loop: hammer and screw-press
// efficiency and the spring set-up check. The full routines belong to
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
// Clears the step word of every die's spring-table entry at the step advance.
void clearSpringStepWords();

}  // namespace kal
