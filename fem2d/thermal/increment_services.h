// Per-increment services of subsystem 8 called by the deformation step loop: die
// displacements, die forces and velocities, node separation, geometry update, stroke
// limit, rigid die update and the end-of-increment state update. Until the full routines
// land, each handles a model without dies (no die-control records) as the full routine
// does and stops through the run stop otherwise; GEOUPD advances the mesh.
#pragma once
#include <cstdint>

#include "fem2d/driver/step_arrays.h"

namespace kal {

// Die displacement increments from the die velocities x dt (IDWELL: the dwell flag).
void DIEDSP(StepArrays& A, std::int32_t IDWELL);
// Nodal contact forces of each die into its force components and moment.
void DIEFRC(StepArrays& A);
// Solved die velocities into the die-control records and onto rigid objects.
void DIEVEL(StepArrays& A);
// Node separation check: change := 1 when contact changed (mode 0 after convergence,
// mode 1 after the geometry update).
void NODSEP(StepArrays& A, std::int32_t& change, std::int32_t NDOF, std::int32_t mode);
// Geometry update: the nodal coordinates RZ (2 per node) advance by the first two
// velocity components of each node times dt; target: the coordinates to advance.
void GEOUPD(StepArrays& A, View<double> target, double dt);
// Stroke limit of the primary die; rigid die update; boundary-condition windows.
void DTSTRK(StepArrays& A, std::int32_t NDOF, std::int32_t IDWELL);
void DIEUPD(StepArrays& A);
void WINMOV(StepArrays& A, double dt);
// Velocity of low-rate elements cleared (only with "RIGID.DAT").
void ZERELM(StepArrays& A);
// End-of-increment state-variable update; headerLength (out): the step-header length.
void STUPD(StepArrays& A, double TIMNOW, double dt, std::int32_t phase, std::int32_t& headerLength);

}  // namespace kal
