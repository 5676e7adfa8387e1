// Integration along the straight two-node boundary edges of the objects: the accumulated
// edge load, radiation to the environment, the record lookup and the theta-weighted nodal
// update of the temperature iteration (the edge load EDGLOD, the transfer term EDGINT and
// the scatter ADDNOD are the edge kernels of fem2d/boundary).
//
// XY = (r1, z1, r2, z2). Edge integrals are radius-weighted for the geometry words 1 and 3
// and length-weighted otherwise; all use the two-point Gauss rule.
#pragma once
#include <cstdint>

#include "fem2d/boundary/edge_kernels.h"
#include "fem2d/common/blocks.h"  // absoluteOffset
#include "fem2d/common/view.h"

namespace kal {

// F += M V when V is not zero.
void EDGACC(std::int32_t IGEO, const double* XY, const double* V, double* F);
// Radiation load without view factors: F += -N [(1 - theta) e (Ts0^4 - Te0^4) + theta e
// (Ts1^4 - Te1^4)] w with absolute temperatures (offset of IUNITS). With view factors
// (VFSW 1) the exchange with the environment of the unseen part (1 - phi) of the edge.
void EDGHTM(std::int32_t IGEO, const double* XY, const double* E, double theta, const double* TE,
            const double* T0, const double* T1, double* F, double phi, const double* J,
            double sigma, std::int32_t VFSW = 0);
// The design derivative of EDGHTM's load without view factors through the edge's weight
// alone: the nodes move by dXY (dr1, dz1, dr2, dz2), emissivities and temperatures stay. Adds
// N_i dw q into F, q the radiated flux at the point.
void EDGHTMDW(std::int32_t IGEO, const double* XY, const double* dXY, const double* E, double theta,
              const double* TE, const double* T0, const double* T1, double* F);
// One edge's exchange with the environment in a design-sensitivity pass: its values and
// their design derivatives per node (node 1, node 2) and level (old, new).
struct EdgeExchangeDerivative {
  std::int32_t IGEO = 2;
  const double* XY = nullptr;
  double theta = 1.0;
  double A[4] = {}, dA[4] = {};    // coefficient (old n1, n2, new n1, n2)
  double TE[4] = {}, dTE[4] = {};  // environment temperature (old n1, n2, new n1, n2)
  double E[2] = {}, dE[2] = {};    // emissivity times the Stefan-Boltzmann constant
  double T0[2] = {}, dT0[2] = {};  // start temperatures of the surface
  double T1[2] = {}, dT1[2] = {};  // new-level temperatures of the surface
};
// F += the design derivative of the edge's net exchange w [(1 - theta) a1 (ta - T0) + theta
// a2 (tb - T1)] - w e [(1 - theta) (Ts0^4 - Te0^4) + theta (Ts1^4 - Te1^4)] (absolute
// temperatures) without the part the temperature matrix carries, theta a2 M times the
// derivative of the increments: the pseudo-load of the edge.
void exchangeDerivative(const EdgeExchangeDerivative& d, double* F);
// The first object whose record range (OBJTBL words 9-10) holds IBND; the run ends (FSTOP)
// with "Can not find object number for BOUNDARY " when none does.
std::int32_t BNDOBJ(std::int32_t IBND, View<std::int32_t> OBJTBL, std::int32_t NUMOBJ);
// For i = 1..n with e = IEQ(i) non-zero: v = (1 - theta) U0(i) + theta U1(i) + B(i) + R(e);
// R(e) = X(i) = v.
void THTUPD(std::int32_t n, View<double> B, View<double> X, View<double> U1, View<double> U0,
            View<double> R, View<std::int32_t> IEQ, double theta);

}  // namespace kal
