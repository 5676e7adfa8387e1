// Contact detection and update of an increment, and the die wear.
#pragma once
#include <cstdint>

#include "fem2d/common/step_arrays.h"

namespace kal {

// Contact detection of the boundary nodes against dies and other boundaries, with the
// three contact work blocks of the step loop.
void CNTDET(StepArrays& A);
// Contact-status update of the increment; change: the contact-change flag (in and out).
void CNTUPD(StepArrays& A, std::int32_t& change);
// Die-wear accumulation of the accepted increment: fills the nodal contact record WEARRC
// (5 values per node: contact area, partner temperature, sliding speed, tangential and
// normal contact stress), then accumulates the wear when real item 28 has a row length.
void WEARPP(StepArrays& A);
// The nodal contact record of the last WEARPP (5 x NUMNP values).
View<double> wearContactRecord();
// Gauss weights (w1, w2) of the boundary segment (x1, y1)-(x2, y2) at the natural end
// coordinates (e, f): with (-1, 1) the tributary length (radius-weighted when IGEOTP is 1
// or 3) of each end node.
void SEGGAU(const double seg[4], double e, double f, double& w1, double& w2, std::int32_t IGEOTP);

}  // namespace kal
