// The per-increment services of the thermal step subsystem as the deformation step loop
// calls them: die bookkeeping, node separation, geometric update, low-rate elements, the
// end-of-step state update, object averages, limiting strain rate and element rotation.
// Each takes the loop's arrays and hands the routine of its topic the items it needs.
#pragma once
#include <cstdint>

#include "fem2d/common/step_arrays.h"

namespace kal {

// Die codes, prescribed velocities and loads before the velocity solution.
void DIEDSP(StepArrays& A, std::int32_t IDWELL);
// Nodal reaction forces into the die forces and load words.
void DIEFRC(StepArrays& A);
// Solved die velocities into the die-control records and onto rigid objects.
void DIEVEL(StepArrays& A);
// Node separation check: change := 1 when a node was released (mode 0 after convergence,
// mode 1 after the geometry update).
void NODSEP(StepArrays& A, std::int32_t& change, std::int32_t NDOF, std::int32_t mode);
// Geometric update of the coordinates target (RZ, or a copy of it) by the increment. With
// positionsOnly the copy alone moves: the nodal boundary values, the reference points of
// the distance criterion and its distances are left to the update of the step.
void GEOUPD(StepArrays& A, View<double> target, double dt, bool positionsOnly = false);
// Stroke limit of the primary die; rigid die update; boundary-condition windows.
void DTSTRK(StepArrays& A, std::int32_t NDOF, std::int32_t IDWELL);
void DIEUPD(StepArrays& A);
void WINMOV(StepArrays& A, double dt);
// First velocity component cleared at the nodes of low-rate elements.
void ZERELM(StepArrays& A);
// End-of-step state update; headerLength (out): the step-header length.
void STUPD(StepArrays& A, double TIMNOW, double dt, std::int32_t phase, std::int32_t& headerLength);
// Object averages and the limiting strain rate of the finished increment.
void OBJAVG(StepArrays& A);
void LIMSTR(StepArrays& A);
// Element rotations of the increment from the coordinates at its start (oldRZ).
void ELMDFG(StepArrays& A, View<double> oldRZ);

}  // namespace kal
