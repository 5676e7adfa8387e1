// Relative-motion kernels of the contact-time and sliding-error limits: a point moving on a
// straight line against a segment or an arc. Points and velocities are two doubles (x, y);
// an arc is its start point A, centre C and signed sweep S (anticlockwise positive). The
// band kernels report how the point leaves the band of half-width T about the curve:
// status 0 sideways, 1 over the start end, 2 over the far end, -1 already off (or no exit).
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// The time of an event that does not happen.
inline constexpr double kNoEventTime = 1.0e8;

// Real roots of a x^2 + b x + c = 0, ascending, in roots[0..count-1].
void QUADRT(double a, double b, double c, double* roots, std::int32_t& count);

// Time for the point X (velocity V) on the segment P1-P2 (end velocities V1, V2) to leave
// the band of half-width T or to run over an end. status in: 2 skips the start-end test,
// 1 the far-end test; out as above.
struct SegmentMotion {
  const double *P1, *P2, *V1, *V2, *X, *V;
};
void SEGSLD(const SegmentMotion& m, double T, double& tau, std::int32_t& status);

// Lowers tau (hit := 1) to the time at which X moving with d meets the arc (A, C, S); a
// point on the arc moving out of the die gets the time it leaves the band instead.
void ARCTIM(const double* A, const double* C, double S, const double* X, const double* d,
            double& tau, double T, std::int32_t& hit);

// Time for X moving with d to leave the band of half-width T about the arc (A, C, S) or to
// run over one of its ends (status as above; -1 leaves tau alone).
void ARCSLD(const double* A, const double* C, double S, const double* X, const double* d, double T,
            double& tau, std::int32_t& status);

// Exchange sort of rows 1..rows of a (row j holds a(1..rowLength, j)) by the value in column
// `column`, ascending when direction is 1, else descending.
void ROWSRT(View<double> a, std::int32_t column, std::int32_t rows, std::int32_t direction,
            std::int32_t rowLength);

}  // namespace kal
