// Curve entities turned into polylines: lines give their start point, arcs their start
// point and points about 5 degrees apart; the last entity also gives its end point.
#pragma once
#include <cstdint>

namespace kal {

// Points of the NENT consecutive entities at ENT into XY (two doubles per point); NPT the
// count. MODE = 2 only counts (XY is not written and may be null). An arc of sweep a gives
// its start and m = floor(|a| 180 / 3.1415 / 5) points at a/(m+1), 2a/(m+1), ... from it.
// The capacity of XY is the caller's: count first with MODE = 2.
void BNDDSC(const double* ENT, std::int32_t NENT, double* XY, std::int32_t& NPT, std::int32_t MODE);

// Number of points BNDDSC gives for the NENT entities at ENT.
std::int32_t bnddscCount(const double* ENT, std::int32_t NENT);

// End point of entity E (a line's end, or an arc's start turned about its centre by the sweep).
void entityEnd(const double* E, double* P);

}  // namespace kal
