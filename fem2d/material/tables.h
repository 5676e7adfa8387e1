// Table look-ups of the material routines: the table store TABDAT with its directory
// TABDIR (table t starts at TABDIR(2t - 1); its length runs to the start of table t + 1).
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// First position of table t in TABDAT.
inline std::int32_t tableStart(View<std::int32_t> TABDIR, std::int32_t t) {
  return TABDIR(2 * t - 1);
}
// Number of words of table t (the start of table t + 1 minus its start).
inline std::int32_t tableLength(View<std::int32_t> TABDIR, std::int32_t t) {
  return TABDIR(2 * t + 1) - TABDIR(2 * t - 1);
}
// True when table t and its closing entry lie in the directory.
bool tableExists(View<std::int32_t> TABDIR, std::int32_t t);

// Tabulated function t of the store at x (pairs = length / 2, truncated), interpolated by
// TABINT (one-variable pairs table).
double tableValue(View<double> TABDAT, View<std::int32_t> TABDIR, std::int32_t t, double x);

// Two-variable table: m values of the first axis, o values of the second, then the
// m * o values with the first index running fastest. An argument below the first axis
// point is raised to it; one beyond the last is extrapolated from the last cell.
double interpGrid2(double x, double y, const double* ax1, const double* ax2, const double* v,
                   std::int32_t m, std::int32_t o);
// The same for a two-variable table stored from the start of table t.
double tableValue2(View<double> TABDAT, View<std::int32_t> TABDIR, std::int32_t t, double x,
                   double y, std::int32_t m, std::int32_t o);

// Piecewise-linear lookup of V in the table (X(i), Y(i)), i = 1..N: MODE 1 ascending X,
// 2 descending; beyond the last point the last value; ISTAT -1 (OUT untouched) when N < 2.
void LINTAB(double V, double& OUT, const double* X, const double* Y, std::int32_t N,
            std::int32_t MODE, std::int32_t& ISTAT);

}  // namespace kal
