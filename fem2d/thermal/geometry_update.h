// Geometric update of the objects at the end of a deformation step: nodes advance by their
// velocity times the time increment, rigid objects turn about their rotation centre, the
// reference points of the distance criterion follow their objects; with "SHEET.DAT" plastic
// and porous objects get the second-order (convective) correction.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// RZ: the coordinates to advance (2 per node); NODBCV: nodal boundary values (row length of
// its item, receives the same increments; empty: none); URZ: velocities with row length NDOF;
// DTNODE and NODFLG: per-node time increments and flags of the caller (empty: every node moves
// with DTSTEP(1)); BNDRY: the die-control rows; referencePoints: the reference points of the
// distance criterion (object-record words 51-52) and its distances follow the step.
void GEOUPD(View<double> RZ, View<double> NODBCV, View<double> URZ, View<double> DTNODE,
            View<std::int32_t> NODFLG, View<double> BNDRY, std::int32_t NDOF,
            bool referencePoints = true);

// Bilinear shape functions at (S, T) of the quadrilateral XY (x1, y1, ..., x4, y4).
// DER(3, 4) out: per corner dN/dx, dN/dy, N; DET out. A determinant not above 0 prints
// format 2001 with GEOW.ICUREL and ends the run with a remesh request.
void SHPJAC(double S, double T, const double* XY, double* DER, double& DET, std::int32_t NCORN = 4);
// Area of the quadrilateral of four corners (x1, y1, ..., x4, y4).
void QUADAR(const double* XY, double& AREA);

}  // namespace kal
