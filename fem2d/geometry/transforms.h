// Rigid motion of entity curves, the area terms of arc entities and the closed-curve check.
#pragma once
#include <cstdint>

namespace kal {

// Moves the NE entities at ENT by (DX, DY): start point and end point or centre alike.
void CRVMOV(std::int32_t NE, double* ENT, double DX, double DY);
// Rotates the NE entities at ENT counter-clockwise by ANG about (CX, CY); sweeps are kept.
void CRVROT(std::int32_t NE, double* ENT, double ANG, double CX, double CY);
// Signed area and first moment about the y axis of the region bounded by the origin, the
// arc's start S, the arc about C with sweep SWEEP and its end point.
void ARCMOM(const double* S, const double* C, double SWEEP, double& AREA, double& XMOM);
// Closed-curve check and enclosed area (positive counter-clockwise) and first moment of the
// NE entities at ENT. IERR = 1 with the listing message when the curve is not closed (or has
// no entity); AREA and XMOM then stay.
void CLSCRV(const double* ENT, std::int32_t NE, double& AREA, double& XMOM, std::int32_t& IERR);
// Area and first moment about the y axis of the outline of the NE entities at ENT, closed by
// a straight segment from the end of the last entity to the start of the first when the two
// lie more than 1e-7 apart. No entity: both 0.
void CRVMOM(const double* ENT, std::int32_t NE, double& AREA, double& XMOM);

}  // namespace kal
