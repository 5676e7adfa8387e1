// Table look-ups of the material routines beyond the one-variable lookup of
// fem2d/common/table_helpers.h: two-variable tables and ordered (x, y) lists.
#pragma once
#include <cstdint>

#include "fem2d/common/table_helpers.h"
#include "fem2d/common/view.h"

namespace kal {

// Two-variable table: m values of the first axis, o values of the second, then the
// m * o values with the first index running fastest. An argument below the first axis
// point is raised to it; one beyond the last is extrapolated from the last cell.
double interpGrid2(double x, double y, const double* ax1, const double* ax2, const double* v,
                   std::int32_t m, std::int32_t o);
// The same for a two-variable table stored from the start of table t.
double tableValue2(View<double> TABDAT, View<std::int32_t> TABDIR, std::int32_t t, double x,
                   double y, std::int32_t m, std::int32_t o);

// The slope over y of tableValue2 at (x, y): 0 below the second axis (the argument is raised
// to it there) and for an axis of one point.
double tableSlope2(View<double> TABDAT, View<std::int32_t> TABDIR, std::int32_t t, double x,
                   double y, std::int32_t m, std::int32_t o);

// Piecewise-linear lookup of V in the table (X(i), Y(i)), i = 1..N: MODE 1 ascending X,
// 2 descending; beyond the last point the last value; ISTAT -1 (OUT untouched) when N < 2.
void LINTAB(double V, double& OUT, const double* X, const double* Y, std::int32_t N,
            std::int32_t MODE, std::int32_t& ISTAT);

}  // namespace kal
