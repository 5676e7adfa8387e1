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
// Prints the message of a database or file status code on the listing (0 and unknown codes:
// nothing).
void ERRMSG(std::int32_t code);
// True when ERRMSG has a message for the code.
bool hasErrorText(std::int32_t code);

}  // namespace kal
