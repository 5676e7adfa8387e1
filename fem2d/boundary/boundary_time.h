// Time tables of boundary values: the global time history of the run (TIMTAB) evaluated at
// the end of the step and turned into nodal values: the mean value on the nodes (BCTIME),
// the velocity gradient on the code-9 boundary nodes of representative volume elements and
// the plane-strain rate (RVEBCT), the stress history as nodal forces on code-13 nodes
// (BCTEDG), and the traction of one edge (EDGTRC).
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// A(i) := the mean value of the global time history at t + dt for every node i of every
// object (OBJTBL words 5 to 6); nothing when the run has no global time history.
// Stand-in until the time tables of boundary values are built: a run with a global time
// history stops with a listing line naming the feature.
void BCTIME(View<double> A, View<std::int32_t> OBJTBL, double t, double dt);

// Velocity gradient L of the history at TIMNOW + DTSTEP(1): code-9 boundary nodes of the
// active objects move with the homogeneous field (URZ(d) = L(d,1) r + L(d,2) z), and in
// plane geometry (IGEOTP 2 or 5) every object gets the prescribed out-of-plane rate L33
// (OBJREC words 19 = 1 and 20 = L33). A porous object (the porous RVE iteration) stops as
// not available. Nothing without a history.
void RVEBCT(View<std::int32_t> OBJTBL, std::int32_t NUMOBJ);

// Stress history at TIMNOW + DTSTEP(1) as nodal forces (NODPRF) on the code-13 degrees of
// freedom of the boundary records that have one: half of each edge's traction to each end
// node of code 13. Nothing without a history.
void BCTEDG(View<std::int32_t> NODCOD, std::int32_t NUMNP);

// F = L s.n of the edge XY = (r1, z1, r2, z2) under the in-plane stress s = (s11, s22, s33,
// s12), n = ((z2 - z1)/L, (r1 - r2)/L).
void EDGTRC(double* F, const double* s, const double* XY);

}  // namespace kal
