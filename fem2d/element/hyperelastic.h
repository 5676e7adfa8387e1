// Constitutive routines of the hyperelastic element: the stress and spatial tangent of a
// point from its total deformation gradient F (3 x 3, plane or axisymmetric: F13 = F23 =
// F31 = F32 = 0), for the compressible neo-Hookean model (1) and the Mooney-Rivlin model
// with isochoric split (2) of "HYPERELAST.DAT" (HYPR.HYPMDL, HYPR.HYPCOF).
//
// Stress vectors are (s11, s22, s33, s12); tangents 4 x 4, D[i][j] 0-based. F[i][j] 0-based.
#pragma once

namespace kal {

// Volume ratio below which a point asks for a smaller time step (STPLP.IHYPSZ := 1).
inline constexpr double kHyperMinVolume = 1.0e-7;

// b = F F^T and C = F^T F.
void CGLEFT(const double F[3][3], double b[3][3]);
void CGRGHT(const double F[3][3], double C[3][3]);

// Model 1 (c1 = mu, c2 = lambda): Cauchy stress S and tangent D from b and J.
void HYPNHK(const double b[3][3], double J, double D[4][4], const double* c, double S[4]);
// Model 2 (c1 = C10, c2 = C01, c3 = D1).
void HYPMNR(const double b[3][3], const double C[3][3], const double F[3][3], double J,
            double D[4][4], const double* c, double S[4]);

// The point's stress S and tangent D for model `model` with coefficients c; other models
// give zero stress and tangent. Sets the step-too-large flag when J < kHyperMinVolume.
void HYPCNS(const double F[3][3], int model, const double* c, double S[4], double D[4][4]);

}  // namespace kal
