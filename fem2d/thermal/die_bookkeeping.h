// Die bookkeeping of a step: every die-control row (BNDRY row) is a rigid body with its
// own degrees of freedom (two translations, a rotation and, with three degrees of freedom
// per node, an out-of-plane translation). The die arrays hold NDOF + 1 entries per row and
// follow the NUMNP x NDOF nodal entries of their item: the die velocities in URZ (real item
// 14), the die codes in NODCOD (integer item 10), the prescribed die loads in real item 16.
// The die forces and the die angles are kept in DIEA.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// Codes, prescribed velocities, loads and direction angles of the die degrees of freedom
// before the velocity solution (IDWELL: the dwell state).
void DIEDSP(View<double> BNDRY, std::int32_t NDOF, std::int32_t IDWELL);
// Solved die velocities into the die records and onto the nodes of rigid meshed objects.
void DIEVEL(View<double> BNDRY, std::int32_t NDOF);
// Shortens DTSTEP(1) so that the primary die ends the step at its stroke limit.
void DTSTRK(View<double> BNDRY, std::int32_t NDOF, std::int32_t IDWELL);
// Nodal reaction forces summed into die forces and load words 23-24 (W: optional per-node
// 2-vectors whose dot product with the force is summed into entry 3; empty: none).
void DIEFRC(View<double> BNDRY, std::int32_t NDOF, View<double> W = {});
// Torque of a rotating die b about its centre.
void DIETRQ(View<double> BNDRY, std::int32_t NDOF, std::int32_t b);
// End-of-step die update: outlines rotated and moved, displacements, reference points
// and angles advanced.
void DIEUPD(View<double> BNDRY);

// Entry e of the die force array of row b (1..3).
double& dieForce(std::int32_t b, int e);

}  // namespace kal
