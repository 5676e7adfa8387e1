// Representative volume element (RVE): the cell loaded by a macroscopic velocity gradient
// from the global time table and its four sides (the volumetric strain rate of a porous
// cell, PORRVE, is in fem2d/boundary/porous_rve.h).
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// Set-up (once, when the time table holds points): RVEVOL, then RVESID.
void RVESET(View<double> OBJREC, View<std::int32_t> OBJTBL, View<double> BNDRY,
            View<std::int32_t> BNDNOD, View<std::int32_t> NODCOD, View<double> RZ);

// Makes the trace of every tabulated velocity gradient equal to its target volumetric rate
// (mean of the first three stress values / volumetric modulus of the last object).
void RVEVOL(View<double> OBJREC, View<std::int32_t> OBJTBL);

// Finds the four sides of the cell (RVEB: normals and points) from the boundary lists.
void RVESID(View<std::int32_t> OBJTBL, View<double> BNDRY, View<std::int32_t> BNDNOD,
            View<std::int32_t> NODCOD, View<double> RZ);

// Every step, before the geometry update: velocities L x of the code-13 degrees of freedom
// and the movement of the four sides over DTSTEP(1).
void RVEMOV(View<std::int32_t> OBJTBL, View<double> BNDRY, View<std::int32_t> BNDNOD,
            View<std::int32_t> NODCOD, View<double> URZ, View<double> RZ);

// Every step, after the geometry update: nodes that crossed a side are put back on it and held.
void RVEFIX(View<std::int32_t> OBJTBL, View<double> BNDRY, View<std::int32_t> BNDNOD,
            View<std::int32_t> NODCOD, View<double> RZ);

}  // namespace kal
