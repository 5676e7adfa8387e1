// Time tables of boundary values: the global time history of the run (TIMTAB) evaluated at
// the end of the step and turned into nodal values: the mean value on the nodes (BCTIME),
// the velocity gradient on the code-9 boundary nodes of representative volume elements and
// the plane-strain rate (RVEBCT), the stress history as nodal forces on code-13 nodes
// (BCTEDG), and the traction of one edge (EDGTRC).
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// A(i) := the temperature column of the global time history at t + dt for every node i of
// every object (OBJTBL words 5 to 6), whatever the object's state; nothing when the run
// has no global time history or the history has no temperature column ("temp_mean.txt").
void BCTIME(View<double> A, View<std::int32_t> OBJTBL, double t, double dt);

// Velocity gradient L of the history at TIMNOW + DTSTEP(1): the first porous object makes
// L and L33 consistent with the trace of the stress history (PORRVE at the object's mean
// density and effective strain and the temperature column; three normal components when
// some L33 of the history reaches 1e-8, else two); then code-9 boundary nodes of the
// active objects move with the homogeneous field (URZ(d) = L(d,1) r + L(d,2) z), and in
// plane geometry (IGEOTP 2 or 5) every object gets the prescribed out-of-plane rate L33
// (OBJREC words 19 = 1 and 20 = L33). Nothing without a history.
void RVEBCT(View<std::int32_t> OBJTBL, std::int32_t NUMOBJ);

// Over the elements of the object of OBJTBL row OBJROW (words 7 to 8), w_e the element's
// area, or its revolved volume in axisymmetric geometry (TRIGEO): mean := sum(a_e w_e) /
// sum(w_e) (0 for an object of no volume) and sum := sum(b_e w_e).
void OBJWAV(View<double> RZ, View<std::int32_t> OBJROW, View<double> a, View<std::int32_t> ELMCON,
            std::int32_t IGEOTP, double& mean, View<double> b, double& sum);

// Stress history at TIMNOW + DTSTEP(1) as nodal forces (NODPRF) on the code-13 degrees of
// freedom of the boundary records that have one: half of each edge's traction to each end
// node of code 13. Nothing without a history.
void BCTEDG(View<std::int32_t> NODCOD, std::int32_t NUMNP);

// The table of die record k (word 15, rounded; none at 0 or below: result unchanged) at the
// die's travel along its direction: |(words 11, 12) . (words 23, 24)|, or, when that is at
// most 1e-10, the same product with values 1 and 2 of the step-header rows OBJHDR of the
// object that owns the record. A table of no pairs gives 0, and die number 0 gives 0.
void DIETAB(double& result, View<double> BNDRY, View<double> OBJHDR, View<std::int32_t> OBJTBL,
            View<double> TABDAT, View<std::int32_t> TABDIR, std::int32_t k);

// F = L s.n of the edge XY = (r1, z1, r2, z2) under the in-plane stress s = (s11, s22, s33,
// s12), n = ((z2 - z1)/L, (r1 - r2)/L).
void EDGTRC(double* F, const double* s, const double* XY);

}  // namespace kal
