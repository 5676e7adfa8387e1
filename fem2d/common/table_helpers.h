// Table interpolation, scatter/gather and the database error messages, used engine-wide.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// The table store TABDAT and its directory TABDIR: table t starts at TABDIR(2t - 1) and
// runs to the start of table t + 1. The one lookup of a table for every folder.

// First position of table t in TABDAT.
inline std::int32_t tableStart(View<std::int32_t> TABDIR, std::int64_t t) {
  return TABDIR(2 * t - 1);
}
// The directory entry of the start of table t + 1 (the end of table t plus one).
inline std::int32_t tableNext(View<std::int32_t> TABDIR, std::int64_t t) {
  return TABDIR(2 * t + 1);
}
// The identifying number of table t (the directory word between its start and the next).
inline std::int32_t tableNumber(View<std::int32_t> TABDIR, std::int64_t t) { return TABDIR(2 * t); }
// Number of words of table t (the start of table t + 1 minus its start).
inline std::int32_t tableLength(View<std::int32_t> TABDIR, std::int64_t t) {
  return tableNext(TABDIR, t) - tableStart(TABDIR, t);
}
// True when table t and its closing entry lie in the directory.
bool tableExists(View<std::int32_t> TABDIR, std::int32_t t);
// Tabulated function t of the store at x (pairs = length / 2, truncated), interpolated by
// TABINT (one-variable pairs table).
double tableValue(View<double> TABDAT, View<std::int32_t> TABDIR, std::int32_t t, double x);
// The slope of table t at x: that of the cell TABINT interpolates or extrapolates in (0 for a
// table of fewer than two points).
double tableSlope(View<double> TABDAT, View<std::int32_t> TABDIR, std::int32_t t, double x);
// The weight of ordinate k in the value of table t at x: the value at x of the table with t's
// abscissas whose ordinate k is 1 and every other 0.
double tableOrdinateWeight(View<double> TABDAT, View<std::int32_t> TABDIR, std::int32_t t, double x,
                           std::int32_t k);

// Tabulated step value of table e (the time-step tables of both step loops): selector 1 r1 :=
// table(x1), 2 r1 := table(x2), 3 r2 := table(x1), 4 r2 := table(x2); any other selector changes
// nothing.
void TABVAL(View<double> TABDAT, View<std::int32_t> TABDIR, std::int32_t e, double& r2, double& r1,
            std::int32_t s, double x1, double x2);

// y = table value at x; table holds n interleaved (x, y) pairs, linear extrapolation at both ends.
void TABINT(double& y, double x, const double* table, std::int32_t n);
// Three-variable table interpolation: V = T at (X, Y, Z) over the ascending axes XA (NX
// points), YA (NY), ZA (NZ), T holding NX NY NZ values with the first variable fastest. A
// dimension of one point is dropped. Linear inside a cell and beyond the last point (from the
// last cell); below the first point X and Y are raised to it, Z only when Z alone varies
// (otherwise Z extrapolates from the first cell). MODE 2 also gives V2 from the second table
// stored NX NY NZ values after T; any other MODE leaves V2 as it was.
void TBLIN3(double& V, double& V2, double X, double Y, double Z, const double* XA, const double* YA,
            const double* ZA, const double* T, std::int32_t NX, std::int32_t NY, std::int32_t NZ,
            std::int32_t MODE);
// The three-variable table stored from the start of table t: n1, n2, n3 axis points one axis
// after the other, then the values; TBLIN3 in mode 1 at (x, y, z).
double tableValue3(View<double> TABDAT, View<std::int32_t> TABDIR, std::int32_t t, double x,
                   double y, double z, std::int32_t n1, std::int32_t n2, std::int32_t n3);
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
