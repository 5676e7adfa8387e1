// Projection of a point on a line segment or an arc entity, the on-arc test and the
// distance test of a point against a whole curve.
#pragma once
#include <cstdint>

namespace kal {

// Shortest segment length the projections accept; shorter segments count as a point.
inline constexpr double kDegenerateLength = static_cast<double>(1.0E-15f);

// Projects P on the segment A→B. LEN = |B - A| (at least kDegenerateLength), T the
// parameter of the foot along A→B (not clamped), DIST the signed distance (positive on the
// right; beyond the ends the distance to the nearer end with the side's sign). P becomes the
// foot point (or the nearer end) unless MODE = 1.
void PRJSEG(double* P, const double* A, const double* B, double& LEN, double& DIST, double& T,
            std::int32_t MODE);

// Projects P on the arc with start S, centre C and sweep SWEEP. DIST is signed within the
// sweep (positive outside a counter-clockwise arc) and positive beyond its ends; ANG is the
// angle of the incoming P from the start radius. P becomes the foot point unless MODE = 1.
void PRJARC(double* P, const double* S, const double* C, double SWEEP, double& DIST, double& ANG,
            std::int32_t MODE);

// ON = 1 when P lies on the arc (radial tolerance GLMT 2 x 3, angular 1.0E-6 rad).
void ONARC(const double* S, const double* C, double SWEEP, const double* P, std::int32_t& ON);

// ICLOSE = 1 when the signed distance of P from the curve of NE entities at ENT is at most
// DMAX, 2 when it is greater. P is not moved.
void CRVDST(std::int32_t NE, const double* ENT, const double* P, double DMAX, std::int32_t& ICLOSE);

}  // namespace kal
