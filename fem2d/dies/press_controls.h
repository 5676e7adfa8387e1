// Die-kinematics services of the deformation step loop: hammer and screw-press
// efficiency, the spring set-up check, the dwell control, the distance target and the
// remesh criteria. The full routines belong to the die-kinematics subsystem; this build
// holds what a model without these features needs and stops a model that uses them.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// Hammer (movement type 2) efficiency update; flag (out) 1 when the energy is used up.
void HAMEFF(View<double> BNDRY, std::int32_t& flag);
// Spring-loaded die set-up check.
void SPRCHK(View<double> BNDRY);
// Dwell control at a step start: dwell flag and dwell step-end flag (in/out).
void DWELL(View<double> BNDRY, std::int32_t& IDWELL, std::int32_t& IDWLND);
// Interference check and remesh/element-deletion criteria after a written increment
// (OBJREC words 21 to 25, 54 and 55). This build holds neither: an object that sets one of
// them stops the run as not available; otherwise RMCINT clears each object's interference
// depth (word 25) and RMCRIT leaves no request (stopFlag 0, ISTOP 0, an empty remesh list).
void RMCINT(View<double> OBJREC, View<std::int32_t> OBJTBL);
void RMCRIT(View<double> OBJREC, std::int32_t StepNo, std::int32_t& stopFlag);
// Clears the step word of every die's spring-table entry at the step advance.
void clearSpringStepWords();

}  // namespace kal
