// Vector helpers used throughout the engine and the inner-product kernel of the
// skyline solvers.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// destination(i) := source(i), i = 1..n (nothing for n <= 0).
void VCOPY(View<double> source, View<double> destination, std::int64_t n);
// Sum of x(i) y(i), i = 1..n, accumulated in index order (0 for n < 1).
double VDOT(View<double> x, View<double> y, std::int64_t n);
// x(i) := 0, i = 1..n (nothing for n <= 0).
void VZERO(View<double> x, std::int64_t n);

// Inner product of two contiguous runs of n doubles, x[0..n-1] and y[0..n-1], formed
// with several independent partial sums so that it runs in vector registers. The
// summation order is fixed (it does not depend on the processor), so results repeat
// bit for bit.
double dotContiguous(const double* x, const double* y, std::int64_t n);

// Four inner products of one run x[0..n-1] with the runs y0, y1, y2 and y3, each of n
// doubles: out[m] := x . ym. x is read once for all four (the skyline factorisation
// reduces four columns against one finished column with it). Fixed summation order.
void dotContiguous4(const double* x, const double* y0, const double* y1, const double* y2,
                    const double* y3, std::int64_t n, double* out);

// out[i] := x[i] / d, i = 0..n-1, four or two quotients at a time; each is the correctly rounded
// quotient, the same bits as one scalar division gives.
void divideContiguous(const double* x, double d, double* out, std::int64_t n);

}  // namespace kal
