// The solution variable of the Newton-type iterations of elasto-plastic runs.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// INCDSP: "KAL_INCDISP.DAT" with a meshed elasto-plastic object makes incremental
// displacements the solution variables of the Newton-Raphson and quasi-Newton iterations
// (INCDSW = 1, also PLADRV.IDSPSW); otherwise they stay velocities (0). Prints the
// decision when the file exists.
inline std::int32_t INCDSW = 0;
void INCDSP();

// VDCONV: flag 0 turns the velocities of the nodes and dies into increments over the step
// (multiplied by DTSTEP(1)) and sets the divisor PLADRV.DSPSCL = 1/DTSTEP(1); any other
// flag turns them back and sets the divisor to 1. A time increment that is not positive
// stops the run (the conversion would divide by it).
void VDCONV(View<double> BNDRY, View<double> URZ, View<double> IFPAIR, View<double> NODVCV,
            std::int32_t ndof, std::int32_t flag);

// EPVZRO: with flag (or epvel, the switch of "KAL_EPVEL.DAT") not 0, the free components
// (code below 1) of the velocities of every meshed elasto-plastic object become 0; one line
// "VELOCITY SET TO BE ZERO" per such object.
void EPVZRO(View<double> URZ, View<std::int32_t> OBJTBL, View<std::int32_t> NODCOD,
            std::int32_t ndof, std::int32_t flag, std::int32_t epvel);

}  // namespace kal
