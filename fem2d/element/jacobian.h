// Four-node element Jacobians: JACOBJ (velocity element: shape functions, strain-rate
// matrix, radius-weighted determinant), JACTR3 and JACTR5 (the same with a third velocity
// component per node), JACQ4 (scalar-field elements: shape functions and
// global derivatives) and CENJAC (centre derivatives from the corner coordinates).
//
// Node order: 1 (-1,-1), 2 (+1,-1), 3 (+1,+1), 4 (-1,+1), counter-clockwise; XY holds
// (x1, y1, ..., x4, y4), x being the radius in axisymmetric runs. Geometry words 1, 3 and
// values below 1 are radius-weighted.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// Gauss point coordinate of the 2 x 2 rule (stored with 14 digits) and its weight.
inline constexpr double kGaussPt = 0.57735026918963;
inline constexpr double kGaussWt = 1.0;

// True for the radius-weighted geometry words (1, 3 and values below 1).
inline bool radiusWeighted(std::int32_t igeo) { return igeo == 1 || igeo == 3 || igeo < 1; }

// Jacobian of the rigid-viscoplastic element at (S, T).
//   XY    8 node coordinates;
//   DU    node displacements, node k's components in rows 1 and 2 of column k (column
//         length DU.ld()); read only when MODE is not 1 (the geometry is then XY - DU);
//   DXJ   out: determinant, times r for radius-weighted IGEO;
//   SHP   out: 4 shape functions;
//   BMAT  out: 4 x 8 strain-rate matrix, column-major (BMAT[(m-1)*4 + (i-1)] = (i, m));
//   IOBJ, NEL: object and element of the remesh stop.
// A flagged corner or a determinant not greater than 0 ends the run with a remesh request
// (listing messages, STOPC remesh list = IOBJ, ISTOP = 3, STOPRM); never returns then.
void JACOBJ(const double* XY, View<double> DU, double S, double T, double& DXJ, double* SHP,
            double* BMAT, std::int32_t IGEO, std::int32_t MODE, std::int32_t IOBJ,
            std::int32_t NEL);

// Jacobians of the elements with a third velocity component per node (argument list of
// JACOBJ; the geometry word is not read): the plane Jacobian of JACOBJ (corner check,
// determinant test and stop), then the 6 x 12 strain-rate matrix, column-major
// (BMAT[(m-1)*6 + (i-1)] = (i, m)) over the unknowns (u1, v1, w1, ..., u4, v4, w4): rows 1
// and 2 the in-plane normals, 3 the hoop rate, 4 the in-plane shear, 5 and 6 the shears of w
// along the second and the first coordinate (dw/dr - w/r radius-weighted). JACTR3
// (axisymmetric with a circumferential velocity) is radius-weighted for every geometry word;
// JACTR5 (plane with an out-of-plane velocity: no hoop terms) never is.
void JACTR3(const double* XY, View<double> DU, double S, double T, double& DXJ, double* SHP,
            double* BMAT, std::int32_t IGEO, std::int32_t MODE, std::int32_t IOBJ,
            std::int32_t NEL);
void JACTR5(const double* XY, View<double> DU, double S, double T, double& DXJ, double* SHP,
            double* BMAT, std::int32_t IGEO, std::int32_t MODE, std::int32_t IOBJ,
            std::int32_t NEL);

// Jacobian of the scalar-field elements at (S, T).
//   SHP   out: 4 shape functions;
//   DSHP  out: 8 global derivatives, node by node (dN1/dx, dN1/dy, ..., dN4/dy);
//   DXJ   out: determinant, times r unless IGEO is 2 or 4 and above.
// A plain determinant not greater than 0 ends the run with a remesh request of IOBJ.
// In a sensitivity solve (OPTIM1: IOPT word 3 = 1 and ISENS = 1) also writes RVPSNS.DDXJ and
// RVPSNS.DDSHP from the design velocities RVPSNS.DVELEM.
void JACQ4(const double* XY, double S, double T, std::int32_t NEL, std::int32_t IGEO, double* SHP,
           double* DSHP, double& DXJ, std::int32_t IOBJ);

// The global derivatives of JACQ4 at (S, T) (DSHP: 8 values, node by node) for routines
// that only read an element: no stop and no design derivatives. Returns false, with DSHP
// untouched, when the determinant is not positive.
bool shapeDerivatives(const double* XY, double S, double T, double* DSHP);

// Centre Jacobian from the corner coordinates in CJAC.XC / CJAC.YC: fills CJAC.DET, the
// scaled inverse-Jacobian terms CJAC.AI..DI and the centre derivatives CJAC.DNDX / DNDY.
// A negative determinant is replaced by 1.0e-8; a zero determinant is left as it is, and
// then the outputs are not finite (degenerate element; callers guard as they need).
void CENJAC();
// The same after copying the corners of XY (x1, y1, ..., x4, y4) into CJAC.
void CENJAC(const double* XY);

// Corner check of the element Jacobians: for each corner with its incoming edge a and
// outgoing edge b, FLAG := 1 when LIMIT > (ax*by - bx*ay)/|a|/|b|; the check ends at the
// first flagged corner or at a zero-length edge. FLAG is never cleared here.
void cornerCheck(const double* XY, double LIMIT, std::int32_t& FLAG);

// Ends the run at a folded element: the two listing lines (with " OF OBJECT " when
// withObject), the remesh list = IOBJ, ISTOP = 3, STOPRM. Never returns.
[[noreturn]] void negativeJacobianStop(std::int32_t NEL, std::int32_t IOBJ, double det, double S,
                                       double T, bool withObject);

}  // namespace kal
