// Table interpolation, scatter/gather and the database error messages, used engine-wide.
#pragma once
#include <cstdint>

namespace kal {

// y = table value at x; table holds n interleaved (x, y) pairs, linear extrapolation at both ends.
void TABINT(double& y, double x, const double* table, std::int32_t n);
// y = column k of a table of n rows of nc values (value 1 of a row is the abscissa).
void TABCOL(double& y, std::int32_t k, double x, std::int32_t nc, const double* table,
            std::int32_t n);
// dst(map(i)) = src(i) for map(i) != 0, i = 1..n (m is not used).
void VSCAT(const std::int32_t* map, const double* src, double* dst, std::int32_t m, std::int32_t n);
// mode 1: dst(i) = -src(map(i)); otherwise dst(i) -= src(map(i)); for map(i) != 0.
void VGATNG(const double* src, const std::int32_t* map, double* dst, std::int32_t n,
            std::int32_t mode);
void IZERO(std::int32_t* iarr, std::int32_t n);

// Natural cubic spline through n points (xa ascending and distinct): second derivatives y2
// (zero at both ends). Every array holds n values.
void SPLINE(const double* xa, const double* ya, std::int32_t n, double* y2);
// Value y of the spline of SPLINE at x (cubic extrapolation outside the points). Two equal
// abscissae around x, or n = 1, stop the run after the listing message.
void SPLINT(const double* xa, const double* ya, const double* y2a, std::int32_t n, double x,
            double& y);
// SPLINT that also returns the first derivative dydx at x.
void SPLINT2(const double* xa, const double* ya, const double* y2a, std::int32_t n, double x,
             double& y, double& dydx);
// Prints the message of a database or file status code on the listing (0 and unknown codes:
// nothing).
void ERRMSG(std::int32_t code);
// True when ERRMSG has a message for the code.
bool hasErrorText(std::int32_t code);

}  // namespace kal
