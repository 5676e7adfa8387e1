// Work-array and mesh checks: the size check of the work arrays (ARRCHK), the corner test
// of a 4-node element (CRNCHK) and the folded-element check of the deforming meshes after
// every step (NJACCK).
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// Returns when the real and the integer work arrays (ARSZ) hold the free positions plus
// the solution work vector (SOLPTR word 6) and the contact-pair records (7 x NIFREC);
// otherwise lists the sizes and ends the run without a stop report (FSTOP).
void ARRCHK();

// Corner test of a 4-node element: corners holds x, y of its four nodes in element order.
// flag := 1 at the first corner whose sine of the turning angle lies below limit; an edge
// of zero length ends the test without a flag; otherwise flag is left as it was.
void CRNCHK(const double corners[8], double limit, std::int32_t& flag);

// Folded-element check of every meshed plastic or elasto-plastic object: flag := 0; at the
// first folded element of an object its message and the object joins the remesh list; when
// the list is not empty the run ends with stop state 3 through the run stop (no return).
void NJACCK(View<double> RZ, View<std::int32_t> OBJTBL, View<std::int32_t> ELMCON,
            std::int32_t& flag);

}  // namespace kal
