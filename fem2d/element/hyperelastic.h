// Constitutive routines of the hyperelastic element: the stress and spatial tangent of a
// point from its total deformation gradient F (3 x 3, plane or axisymmetric: F13 = F23 =
// F31 = F32 = 0), for the compressible neo-Hookean model (1) and the Mooney-Rivlin model
// with isochoric split (2) of "HYPERELAST.DAT" (HYPR.HYPMDL, HYPR.HYPCOF).
//
// Stress vectors are (s11, s22, s33, s12); tangents 4 x 4, D[i][j] 0-based. F[i][j] 0-based.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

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

// The arguments of the hyperelastic element HYPSTF by name (the element working set of the
// plastic object driver). Vectors node by node, two components per node.
struct HyperElementArgs {
  double* ESTIF = nullptr;      // out: element matrix (8 x 8, symmetric)
  double* ERES = nullptr;       // out: element vector (8)
  View<double> MATREC, TABDAT;  // material records and table store (thermal expansion)
  View<std::int32_t> TABDIR;
  const double* XY = nullptr;    // node coordinates at the start of the step
  const double* DU = nullptr;    // node displacements since the start of the run (NODBCV)
  const double* VEL = nullptr;   // node velocities
  View<double> OBJREC;           // the object's real record (word 19: generalized plane strain)
  const double* TEMP = nullptr;  // node temperatures at the end of the step
  const double* DTMP = nullptr;  // node temperature changes of the step (NODDTM)
  double* EFSTR = nullptr;       // out: the element's effective stress
  double RELDEN = 1.0, ELMXVL = 0.0;
  std::int32_t IGEOTP = 2, ITFORM = 1, IOBJ = 0, IELM = 0, NEL = 0, IRESON = 0;
  std::int32_t MAT = 0;  // the element's material
  View<double> RESINC;   // out: (w, e) the step's increments of the element result record
  View<double> HYIPST;   // out: (i, 4(e-1)+p) the point stresses, NSTRCP per row
  std::int32_t NSTRCP = 4;
};

// Element matrix and vector of one hyperelastic element: the Cauchy stress of the total
// deformation gradient of the end configuration (reference X0 = XY - DU, end XY + dt VEL) at
// the four points, the internal force over the end configuration, and the consistent tangent
// dt (B^T D B + geometric term) of the velocity system. The secant (direct) form adds
// ESTIF VEL to the vector, so that its solution is the new velocity field.
void HYPSTF(const HyperElementArgs& a);

}  // namespace kal
