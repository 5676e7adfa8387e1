// Step checks of the deformation step loop that the thermal subsystem owns: the run stop
// criteria STPCRT and the negative-Jacobian check NJACCK.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// Stop criteria; mode 1 at set-up, 0 after every written increment. hdr6: the rounded
// step-header word 6 (object of the velocity criterion). stopFlag (out) 1 asks for the
// stop (ISTOP and ISTCOD set). This build: a run without any stop criterion gets
// stopFlag 0; a run with one stops as not available.
void STPCRT(std::int32_t mode, std::int32_t hdr6, std::int32_t& stopFlag);

// Negative-Jacobian check of the deforming objects; count (out) of bad elements. This
// build: every element of an active deforming object must have a positive corner
// Jacobian; otherwise the run stops as not available.
void NJACCK(View<std::int32_t> OBJTBL, View<double> RZ, View<std::int32_t> ELMCON,
            std::int32_t& count);

}  // namespace kal
