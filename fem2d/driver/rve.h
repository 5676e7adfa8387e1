// Representative volume element (RVE): the cell loaded by a macroscopic velocity gradient
// from the global time table, its four sides, and the volumetric strain rate of a porous
// cell under a prescribed mean stress.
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

// Volumetric strain rate of a porous cell: adjusts the first n normal components of the
// strain-rate tensor (D11, D21, D12, D22 in D; D33) until the trace is consistent with the
// prescribed mean stress P. OBJRC: the object's real record; OBJROW its OBJTBL row;
// MATNUM the element material numbers. Ends the run through the run stop when 100
// corrections do not converge.
void PORRVE(View<double> MATREC, double R, double* D, double& D33, View<double> OBJRC, double TEMP,
            View<std::int32_t> OBJROW, View<std::int32_t> MATNUM, View<double> TABDAT,
            View<std::int32_t> TABDIR, double EPS, double P, std::int32_t n);

}  // namespace kal
