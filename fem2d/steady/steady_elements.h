// Element routines of the steady-state mode: streamline-upwind Petrov-Galerkin weights of the
// 4-node element for the steady temperature (SSJAC4, SSTELA, SSTELM), for the deformation heat
// (SSHGEL) and for the streamline strains (SSJAC2).
//
// The weight of corner i at a point is W_i = N_i + tau (v . grad N_i), v the velocity at the
// point and tau = alpha h / (2 |v|), alpha = coth(Pe) - 1/Pe the upwind factor of the element
// Peclet number Pe and h the larger side of the element's bounding box: the weights that make
// one-dimensional advection-diffusion exact at the nodes. A point at rest takes W = N.
//
// XY: corner coordinates (x1, y1, ..., x4, y4); V: corner velocities in the same layout;
// DN: the global derivatives per corner (dN1/dx, dN1/dy, ..., dN4/dy). A Jacobian that is not
// positive stops the run with a remesh request of object obj (element number elem).
#pragma once
#include <cstdint>

#include "fem2d/common/steady_blocks.h"
#include "fem2d/steady/unsymmetric_profile.h"

namespace kal {

// coth(Pe) - 1/Pe, 1 for an infinite Peclet number (Pe below 0 counts as 0).
double upwindFactor(double Pe);

// The corner nodes of element e of the model, their coordinates and their two in-plane
// velocity components.
void steadyElementCorners(std::int32_t e, std::int32_t nodes[4], double XY[8], double V[8]);

// SSSHPF: the bilinear shape functions at (s, t).
void SSSHPF(double s, double t, double N[4]);

// SSJAC4: weights W, derivatives DN and the volume dV (radius-weighted unless IGEOTP is 2 or 4
// and above) at (s, t) of the heat element with conductivity k and volumetric heat capacity
// rc: Pe = rc |v| h / (2 k) (k = 0: alpha = 1).
void SSJAC4(const double XY[8], const double V[8], double s, double t, std::int32_t elem,
            std::int32_t obj, std::int32_t IGEOTP, double k, double rc, double W[4], double DN[8],
            double& dV);

// SSTELA: one point into the element matrices: K += dV k grad N_i . grad N_j (conduction,
// Galerkin weights), C += dV rc W_i (v . grad N_j) (transport, upwind weights).
void SSTELA(const double N[4], const double W[4], const double DN[8], const double V[8], double k,
            double dV, double rc, ElementMatrix& K, ElementMatrix& C);

// SSTELM: the element matrices K and C (added to) over the 2 x 2 Gauss points with the
// properties left in PTYT by the thermal property evaluation: the conductivity times the
// porous factor of relden, the heat capacity times relden (each bare when its table runs
// over the density). The conductivity is left in run.SSCOND.
void SSTELM(const double XY[8], const double V[8], ElementMatrix& K, ElementMatrix& C,
            double relden, std::int32_t IGEOTP, std::int32_t elem, std::int32_t obj,
            SteadyRun& run);

// The conductivity and volumetric heat capacity SSTELM takes from PTYT for relden.
void steadyProperties(double relden, double& k, double& rc);

// SSHGEL: the deformation heat of one element, QE_i = sum over the 2 x 2 points of W_i dV Q
// with Q = |eta sigma rate HTWFAC| (eta the heat-conversion coefficient of the material
// data last loaded); the weights of SSJAC4 with k and rc.
void SSHGEL(const double XY[8], const double V[8], double sigma, double rate, double QE[4],
            std::int32_t IGEOTP, std::int32_t elem, std::int32_t obj, double k, double rc);

// SSJAC2: weights, derivatives and volume of the streamline strain element at (s, t):
// Pe = h |v| / (2 SSCOND) (SSCOND = 0: alpha = 1); dV radius-weighted as in SSJAC4.
void SSJAC2(const double XY[8], const double V[8], double s, double t, std::int32_t elem,
            std::int32_t obj, std::int32_t IGEOTP, double SSCOND, double W[4], double DN[8],
            double& dV);

}  // namespace kal
