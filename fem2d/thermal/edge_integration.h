// Integration along the straight two-node boundary edges of the objects: the consistent
// edge matrix and load vectors, convection with theta weighting, radiation to the
// environment, the scatter of local vectors, the edge and record lookups and the theta-
// weighted nodal update of the temperature iteration.
//
// XY = (r1, z1, r2, z2). Edge integrals are radius-weighted for the geometry words 1 and 3
// and length-weighted otherwise; all use the two-point Gauss rule.
#pragma once
#include <cstdint>

#include "fem2d/boundary/edge_kernels.h"
#include "fem2d/common/blocks.h"  // absoluteOffset
#include "fem2d/common/view.h"

namespace kal {

// F = M V; P (packed 3) cleared; nothing but zeros when V = 0.
void EDGLOD(std::int32_t IGEO, const double* XY, const double* V, double* P, double* F);
// F += M V when V is not zero.
void EDGACC(std::int32_t IGEO, const double* XY, const double* V, double* F);
// Convection: A = (a1 old, a2 old, a1 new, a2 new), TA/TB environment temperatures at the
// old/new level, TC surface temperatures at the start; S (packed) carries the new-level
// coefficient, F the theta-weighted load.
void EDGINT(std::int32_t IGEO, const double* XY, const double* A, const double* TA,
            const double* TB, const double* TC, double* S, double* F, double theta);
// Radiation load without view factors: F += -N [(1 - theta) e (Ts0^4 - Te0^4) + theta e
// (Ts1^4 - Te1^4)] w with absolute temperatures (offset of IUNITS). With view factors
// (VFSW 1) the exchange with the environment of the unseen part (1 - phi) of the edge.
void EDGHTM(std::int32_t IGEO, const double* XY, const double* E, double theta, const double* TE,
            const double* T0, const double* T1, double* F, double phi, const double* J,
            double sigma, std::int32_t VFSW = 0);
// G(IDX(i)) += V(i), i = 1..n.
void ADDNOD(const double* V, View<double> G, std::int32_t n, const std::int32_t* IDX);
// The first object whose record range (OBJTBL words 9-10) holds IBND; the run ends (FSTOP)
// with "Can not find object number for BOUNDARY " when none does.
std::int32_t BNDOBJ(std::int32_t IBND, View<std::int32_t> OBJTBL, std::int32_t NUMOBJ);
// For i = 1..n with e = IEQ(i) non-zero: v = (1 - theta) U0(i) + theta U1(i) + B(i) + R(e);
// R(e) = X(i) = v.
void THTUPD(std::int32_t n, View<double> B, View<double> X, View<double> U1, View<double> U0,
            View<double> R, View<std::int32_t> IEQ, double theta);

}  // namespace kal
