// Intersections of segments and of a segment with an arc entity, and the time at which a
// moving point reaches a moving segment.
#pragma once
#include <cstdint>

namespace kal {

// Exact crossing of segment P (points at P and P + NROW) with segment Q (Q and Q + NROW),
// ends included. FLAG = 1 with T = (s along P, t along Q) and X the crossing point; FLAG = 0
// (parallel or apart) leaves T and X unchanged.
void LININT(const double* P, const double* Q, double* X, double* T, std::int32_t NROW,
            std::int32_t& FLAG);

// Intersection of A→B with C→D within the distance tolerance TOL. IFLAG = 1 with X the point.
// Segments collinear within TOL, and segments of zero length, give no intersection.
void SEGINT(const double* A, const double* B, const double* C, const double* D, double* X,
            std::int32_t& IFLAG, double TOL);
// SEGINT with the tolerance of the run: the smaller of GLMT 2 x 3 and 1.0E-5.
void SEGITL(const double* A, const double* B, const double* C, const double* D, double* X,
            std::int32_t& IFLAG);

// Intersection points of segment P1→P2 (extent widened by TOL) with the arc entity ENT
// (CRVENT words 1 to 6). NINT = 0, 1 or 2 points in X (two doubles each), ordered along the
// arc when MODE = 2, along the segment otherwise. A segment of zero length meets nothing.
void ARCINT(const double* P1, const double* P2, const double* ENT, double* X, std::int32_t& NINT,
            std::int32_t MODE, double TOL);

// Time until point P (velocity VP) reaches the segment A→B whose end points move with VSEG
// (VA, VB). A and B are consecutive rows of the nodal coordinates (row length of RZ).
// IFLAG 1: contact at time DT; 0: none (DT unchanged); -1: undetermined (DT unchanged).
void TCTSEG(const double* SEG, const double* VSEG, const double* P, const double* VP, double& DT,
            std::int32_t& IFLAG);
// Same with an explicit row length of the coordinate rows holding A and B.
void TCTSEG(const double* SEG, std::int32_t LDSEG, const double* VSEG, const double* P,
            const double* VP, double& DT, std::int32_t& IFLAG);

// FLAG = 1 when the path of P during DT may meet the area swept by segment SEG (A, B as four
// consecutive doubles) moving with VSEG; 0 when it cannot.
void SWPCHK(const double* P, const double* VP, const double* SEG, const double* VSEG, double DT,
            std::int32_t& FLAG);

}  // namespace kal
