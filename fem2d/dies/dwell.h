// Dwell control of the controlled dies (movement types 6 to 10): once the primary die's
// load along its direction reaches its load limit and a dwell time is set, the die holds
// its load until the accumulated dwell time reaches the dwell time.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// The dwell state machine of the primary die IPRDIE. RUNCTR: the real run-control block
// (word 40 the accumulated dwell time); OBJHDR: the per-object rows of the step header;
// DWLSTA: the dwell state (0 not dwelling, 1 dwelling, -1 dwell finished), in and out.
// While the die dwells its load words 23 and 24 are pinned to the load limits 29 and 30.
void DWELL(View<double> BNDRY, View<double> RUNCTR, View<double> OBJHDR, View<std::int32_t> OBJTBL,
           std::int32_t IPRDIE, std::int32_t& DWLSTA);

// End-of-step check of the controlled dies: every die of movement type 7 to 10 adds the
// step's increment DT to the accumulated dwell time while the dies dwell; a strain-rate-
// controlled die (type 7) without billet height is stopped with a warning; then DWELL for
// the primary die of the run.
void SRCCHK(View<double> BNDRY, double DT, View<double> RUNCTR, View<double> OBJHDR,
            View<std::int32_t> OBJTBL, std::int32_t& DWLSTA);

}  // namespace kal
