// Rigid-viscoplastic element variants with a third velocity component per node: RVPTR3
// (geometry 3: axisymmetric with a circumferential velocity, torsion or swirl) and RVPTR5
// (geometry 5: plane with an out-of-plane velocity), with their Jacobians JACTR3, JACTR5
// and kernels RVPGP6, RVPCT6.
//
// Degrees of freedom (u1, v1, w1, ..., u4, v4, w4); six strain-rate components: 1 and 2
// the in-plane normals, 3 the hoop rate (zero for geometry 5), 4 the in-plane shear,
// 5 the shear of w along the second coordinate, 6 the shear of w along the first
// (dw/dr - w/r for geometry 3). BMAT is 6 x 12 column-major ([(m-1)*6 + (i-1)]);
// ESTIF 12 x 12 column-major. Other arguments as RVPELM (fem2d/element/rvp_element.h).
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"
#include "fem2d/element/rvp_element.h"

namespace kal {

// Jacobians of the six-component elements (argument list of JACOBJ; the geometry word is
// not read). JACTR3 is radius-weighted for every geometry word; JACTR5 never is.
void JACTR3(const double* XY, View<double> DU, double S, double T, double& DXJ, double* SHP,
            double* BMAT, std::int32_t IGEO, std::int32_t MODE, std::int32_t IOBJ,
            std::int32_t NEL);
void JACTR5(const double* XY, View<double> DU, double S, double T, double& DXJ, double* SHP,
            double* BMAT, std::int32_t IGEO, std::int32_t MODE, std::int32_t IOBJ,
            std::int32_t NEL);

// Element routines of geometry 3 (no volumetric-rate term: VOLRT is not read) and of
// geometry 5 (with VOLRT). DVEL and XYREF are not read; the geometry word is not read.
void RVPTR3(const RvpElementArgs& a);
void RVPTR5(const RvpElementArgs& a);

// Integration-point kernel of the six-component elements (BDEV: deviatoric 6 x 12).
void RVPGP6(double* ERES, double* ESTIF, View<double> TABDAT, const double* VEL, double EFSTN,
            const double* TEMP, double DV, const double* SHP, const double* BDEV,
            View<double> OBJREC, double DT, std::int32_t ITFORM, std::int32_t IRESON,
            View<std::int32_t> TABDIR, View<double> MATREC, double& IPRATE, double* STRS,
            std::int32_t NSTRCP);

// Centre kernel of the six-component elements (BMAT turned in place into B-bar).
void RVPCT6(double* ERES, double* ESTIF, View<double> TABDAT, const double* VEL, double* ERATE,
            double& EFSTR, double& EFRATE, double EFSTN, const double* TEMP, double VOLUME,
            const double* SHP, double* BMAT, const double* CBAR, View<double> OBJREC, double DT,
            std::int32_t ITFORM, std::int32_t IRESON, View<std::int32_t> TABDIR,
            View<double> MATREC, double VOLRT);

}  // namespace kal
