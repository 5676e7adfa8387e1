/*
 * Evaluates tabulated functions and natural cubic splines, copies values between arrays through
 * index maps and prints database error messages. The one-variable lookups share one cell search,
 * so value, slope and ordinate weight agree on the cell used for a given argument. The wrappers
 * over the table store turn a table number into a pointer and a pair count, then work on the raw
 * pairs. The three-variable lookup places each argument in a cell of its axis before it blends the
 * corner values. A spline needs its second derivatives computed before it can be evaluated.
 */
#include "fem2d/common/table_helpers.h"

#include <algorithm>
#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/run_stop.h"

#include "lib2d/format.h"
#include "lib2d/units.h"

namespace kal {

namespace {

// First i in 1..n-1 with x(i) <= x < x(i+1); else (1, 2) below the last abscissa, (n-1, n)
// otherwise. xs(i) gives abscissa i.
template <class X>
std::int32_t interval(double x, std::int32_t n, X xs) {
  // The half-open test skips zero-width cells: with abscissas 0, 1, 1, 2 an x of 1 falls in the
  // third cell, so a repeated abscissa acts as a jump that takes the right-hand value.
  for (std::int32_t i = 1; i <= n - 1; ++i)
    if (x >= xs(i) && x < xs(i + 1)) return i;
  return x < xs(n) ? 1 : n - 1;
}

}  // namespace

void TABINT(double& y, double x, const double* table, std::int32_t n) {
  // A single pair is a constant function, and the search below needs at least two points.
  if (n <= 1) {
    y = table[1];
    return;
  }
  auto xs = [table](std::int32_t i) { return table[2 * (i - 1)]; };
  auto ys = [table](std::int32_t i) { return table[2 * (i - 1) + 1]; };
  std::int32_t i1 = interval(x, n, xs), i2 = i1 + 1;
  // The same line serves inside and outside the table: pairs (0, 10) and (2, 30) give s = 10, so x
  // = 3 yields 10 + 3 * 10 = 40.
  double s = (ys(i2) - ys(i1)) / (xs(i2) - xs(i1));
  y = ys(i1) + (x - xs(i1)) * s;
}

void TABVAL(View<double> TABDAT, View<std::int32_t> TABDIR, std::int32_t e, double& r2, double& r1,
            std::int32_t s, double x1, double x2) {
  if (s < 1 || s > 4) return;
  const std::int32_t p = tableStart(TABDIR, e);
  // The directory counts words and a pair takes two, so an odd trailing word is dropped.
  const std::int32_t n = tableLength(TABDIR, e) / 2;
  (void)TABDAT(p + 2 * (n > 1 ? n : 1) - 1);  // the pairs lie inside the table store
  const double* pairs = TABDAT.at(p);
  switch (s) {
    case 1: TABINT(r1, x1, pairs, n); break;
    case 2: TABINT(r1, x2, pairs, n); break;
    case 3: TABINT(r2, x1, pairs, n); break;
    default: TABINT(r2, x2, pairs, n); break;
  }
}

bool tableExists(View<std::int32_t> TABDIR, std::int32_t t) {
  // Table t needs entry 2t + 1 as its end, so a directory of 7 words holds tables 1 to 3. The
  // 64-bit product keeps a huge t from overflowing.
  return t >= 1 && 2 * static_cast<std::int64_t>(t) + 1 <= TABDIR.extent();
}

double tableValue(View<double> TABDAT, View<std::int32_t> TABDIR, std::int32_t t, double x) {
  const std::int32_t n = tableLength(TABDIR, t) / 2;
  double y = 0.0;
  TABINT(y, x, TABDAT.at(tableStart(TABDIR, t)), n);
  return y;
}

double tableSlope(View<double> TABDAT, View<std::int32_t> TABDIR, std::int32_t t, double x) {
  const std::int32_t n = tableLength(TABDIR, t) / 2;
  if (n <= 1) return 0.0;
  const double* table = TABDAT.at(tableStart(TABDIR, t));
  auto xs = [table](std::int32_t i) { return table[2 * (i - 1)]; };
  const std::int32_t i = interval(x, n, xs);
  // With i 1-based, word 2i - 1 is the ordinate of point i and word 2i + 1 that of point i + 1. At
  // an interior abscissa this is the slope of the cell to its right.
  return (table[2 * i + 1] - table[2 * i - 1]) / (xs(i + 1) - xs(i));
}

double tableOrdinateWeight(View<double> TABDAT, View<std::int32_t> TABDIR, std::int32_t t, double x,
                           std::int32_t k) {
  const std::int32_t n = tableLength(TABDIR, t) / 2;
  if (n <= 1) return k == 1 ? 1.0 : 0.0;
  const double* table = TABDAT.at(tableStart(TABDIR, t));
  auto xs = [table](std::int32_t i) { return table[2 * (i - 1)]; };
  const std::int32_t i = interval(x, n, xs);
  // The two weights sum to 1 but leave the range 0 to 1 outside the table: for abscissas 0 and 2,
  // x = 3 gives f = 1.5 and weights -0.5 and 1.5.
  const double f = (x - xs(i)) / (xs(i + 1) - xs(i));
  return k == i ? 1.0 - f : k == i + 1 ? f : 0.0;
}

namespace {

// Cell of one axis of a multi-variable table: lower point i (0-based) and the local
// coordinate s in [-1, 1] across the cell (beyond it outside); an axis of one point (or
// fewer) does not vary. An argument at an interior point lies at the top of the cell below.
struct TableCell {
  std::int32_t i = 0;
  double s = 0.0;
  bool varies = false;
};
TableCell tableCell(const double* ax, std::int32_t n, double v, bool clampBelow) {
  TableCell c;
  if (n <= 1) return c;
  c.varies = true;
  if (clampBelow && v < ax[0]) v = ax[0];
  // The last cell is the default, so an argument beyond the last point extrapolates from it.
  c.i = n - 2;
  if (v <= ax[0]) {
    c.i = 0;
  } else {
    for (std::int32_t k = 1; k < n; ++k)
      if (v <= ax[k]) {
        c.i = k - 1;
        break;
      }
  }
  // On the axis 0, 10, 20 the argument 15 gives i = 1 and s = 0, while 25 keeps i = 1 and gives s
  // = 2.
  c.s = 2.0 * (v - ax[c.i]) / (ax[c.i + 1] - ax[c.i]) - 1.0;
  return c;
}
double lowerWeight(double s) { return 0.5 * (1.0 - s); }
double upperWeight(double s) { return 0.5 * (1.0 + s); }

// The table value at the cells: along Z first at the (X, Y) points of the cell, then
// bilinear (or linear) in the varying X and Y.
double cellValue(const double* T, std::int64_t nx, std::int64_t ny, const TableCell& cx,
                 const TableCell& cy, const TableCell& cz) {
  auto along = [&](std::int32_t i, std::int32_t j) {
    // An axis that does not vary has cell index 0, so it adds nothing to this offset.
    const double* p = T + i + nx * j + nx * ny * cz.i;
    if (!cz.varies) return p[0];
    return lowerWeight(cz.s) * p[0] + upperWeight(cz.s) * p[nx * ny];
  };
  if (cx.varies && cy.varies) {
    const double a = lowerWeight(cx.s), b = upperWeight(cx.s);
    const double c = lowerWeight(cy.s), d = upperWeight(cy.s);
    return a * c * along(cx.i, cy.i) + b * c * along(cx.i + 1, cy.i) +
           a * d * along(cx.i, cy.i + 1) + b * d * along(cx.i + 1, cy.i + 1);
  }
  if (cx.varies) return lowerWeight(cx.s) * along(cx.i, 0) + upperWeight(cx.s) * along(cx.i + 1, 0);
  if (cy.varies) return lowerWeight(cy.s) * along(0, cy.i) + upperWeight(cy.s) * along(0, cy.i + 1);
  return along(0, 0);
}

}  // namespace

void TBLIN3(double& V, double& V2, double X, double Y, double Z, const double* XA, const double* YA,
            const double* ZA, const double* T, std::int32_t NX, std::int32_t NY, std::int32_t NZ,
            std::int32_t MODE) {
  const TableCell cx = tableCell(XA, NX, X, true), cy = tableCell(YA, NY, Y, true);
  // Z is raised to its first point only when neither X nor Y varies.
  const TableCell cz = tableCell(ZA, NZ, Z, NX <= 1 && NY <= 1);
  // Strides of at least 1 keep the offsets right when a dropped axis is given with a count of 0.
  const std::int64_t nx = std::max(NX, 1), ny = std::max(NY, 1);
  V = cellValue(T, nx, ny, cx, cy, cz);
  if (MODE != 2) return;
  const std::int64_t offset = std::int64_t(std::max(NX, 0)) * std::max(NY, 0) * std::max(NZ, 0);
  V2 = cellValue(T + offset, nx, ny, cx, cy, cz);
}

double tableValue3(View<double> TABDAT, View<std::int32_t> TABDIR, std::int32_t t, double x,
                   double y, double z, std::int32_t n1, std::int32_t n2, std::int32_t n3) {
  // Each axis occupies at least one word in the store, even a dropped one. Counts 3, 2, 1 put the
  // axes at offsets 0, 3 and 5 and the values at offset 6.
  n1 = std::max(n1, 1), n2 = std::max(n2, 1), n3 = std::max(n3, 1);
  const double* base = TABDAT.at(tableStart(TABDIR, t));
  double v = 0.0, unused = 0.0;
  TBLIN3(v, unused, x, y, z, base, base + n1, base + n1 + n2, base + n1 + n2 + n3, n1, n2, n3, 1);
  return v;
}

void TABCOL(double& y, std::int32_t k, double x, std::int32_t nc, const double* table,
            std::int32_t n) {
  // A column outside the row, or rows without an ordinate, give 0 instead of a read outside the
  // table.
  if (nc < 2 || k > nc || k < 1) {
    y = 0.0;
    return;
  }
  auto v = [table, nc](std::int32_t kk, std::int32_t row) {
    return table[(row - 1) * nc + (kk - 1)];
  };
  if (n <= 1) {
    y = v(k, 1);
    return;
  }
  auto xs = [&v](std::int32_t row) { return v(1, row); };
  std::int32_t i1 = interval(x, n, xs), i2 = i1 + 1;
  y = v(k, i1) + (x - xs(i1)) * (v(k, i2) - v(k, i1)) / (xs(i2) - xs(i1));
}

void VSCAT(const std::int32_t* map, const double* src, double* dst, std::int32_t, std::int32_t n) {
  // When two entries map to the same target, the later one wins.
  for (std::int32_t i = 0; i < n; ++i)
    if (map[i] != 0) dst[map[i] - 1] = src[i];
}

void VGATNG(const double* src, const std::int32_t* map, double* dst, std::int32_t n,
            std::int32_t mode) {
  for (std::int32_t i = 0; i < n; ++i) {
    // An unmapped entry keeps its old dst value, in mode 1 too, so the caller must have set it
    // beforehand.
    if (map[i] == 0) continue;
    if (mode == 1)
      dst[i] = -src[map[i] - 1];
    else
      dst[i] -= src[map[i] - 1];
  }
}

void IZERO(std::int32_t* iarr, std::int32_t n) {
  for (std::int32_t i = 0; i < n; ++i) iarr[i] = 0;
}

namespace {

struct ErrorText {
  std::int32_t code;
  const char* text;
};
constexpr ErrorText kErrorTexts[] = {
    {101, "Direct-Access Sequential File Open Failed"},
    {102, "Step not Stored"},
    {103, "File Header Input Error"},
    {113, "File Header Output Error"},
    {104, "Integer Array Input Error"},
    {114, "Integer Array Output Error"},
    {105, "Real Array Input Error"},
    {115, "Real Array Output Error"},
    {106, "Result sets exceeding limit (500)"},
};

}  // namespace

bool hasErrorText(std::int32_t code) {
  for (const ErrorText& e : kErrorTexts)
    if (e.code == code) return true;
  return false;
}

// An unknown code runs through the loop without a match and prints nothing.
void ERRMSG(std::int32_t code) {
  if (code == 0) return;
  for (const ErrorText& e : kErrorTexts) {
    if (e.code != code) continue;
    std::string text(e.text);
    text.resize(50, ' ');
    writeFmt(kListingUnit, "1001(/,1X,'E',I3,': ',A,/)", {code, text});
    return;
  }
}

namespace {

// Bracketing interval [klo, khi] of x by bisection (1-based); h = xa(khi) - xa(klo). A zero
// width stops the run with the message of the calling routine.
struct SplineCell {
  // The bounds are 1-based; a and b are the linear weights of the lower and upper point and sum to
  // 1.
  std::int32_t lo, hi;
  double h, a, b;
};
SplineCell splineCell(const double* xa, std::int32_t n, double x, const char* message) {
  std::int32_t klo = 1, khi = n;
  // The bisection relies on ascending abscissas. An x outside them ends in the first or last cell,
  // where one weight turns negative and the cubic is extrapolated.
  while (khi - klo > 1) {
    const std::int32_t k = (khi + klo) / 2;
    if (x < xa[k - 1])
      khi = k;
    else
      klo = k;
  }
  // One point has no cell, so its width is set to 0 and takes the same stop as equal abscissas,
  // ahead of the divisions by h.
  const double h = n >= 2 ? xa[khi - 1] - xa[klo - 1] : 0.0;
  if (h == 0.0) {
    writeFmt(IOUT, "(1X,A,/)", {message});
    stopOnError(kStopInvalidValue);
  }
  return {klo, khi, h, (xa[khi - 1] - x) / h, (x - xa[klo - 1]) / h};
}

// The spline's value in its cell.
double splineValue(const SplineCell& c, const double* ya, const double* y2a) {
  // The cubic terms vanish where a weight is 0 or 1, so the curve passes through the given points.
  const std::int32_t lo = c.lo - 1, hi = c.hi - 1;
  return c.a * ya[lo] + c.b * ya[hi] +
         ((c.a * c.a * c.a - c.a) * y2a[lo] + (c.b * c.b * c.b - c.b) * y2a[hi]) * c.h * c.h / 6.0;
}

}  // namespace

void SPLINE(const double* xa, const double* ya, std::int32_t n, double* y2) {
  if (n < 1) return;
  std::vector<double> u(static_cast<std::size_t>(n), 0.0);
  y2[0] = 0.0;
  // Forward elimination of the tridiagonal system for the second derivatives; until the back
  // substitution y2 holds elimination factors, not derivatives. For points (0, 0), (1, 1), (2, 0):
  // sig = 0.5, p = 2, y2[1] = -0.25 and u[1] = -3.
  for (std::int32_t i = 1; i < n - 1; ++i) {
    const double sig = (xa[i] - xa[i - 1]) / (xa[i + 1] - xa[i - 1]);
    const double p = sig * y2[i - 1] + 2.0;
    y2[i] = (sig - 1.0) / p;
    u[i] = (6.0 *
                ((ya[i + 1] - ya[i]) / (xa[i + 1] - xa[i]) -
                 (ya[i] - ya[i - 1]) / (xa[i] - xa[i - 1])) /
                (xa[i + 1] - xa[i - 1]) -
            sig * u[i - 1]) /
           p;
  }
  y2[n - 1] = 0.0;
  // Runs from the end because each value needs the finished one after it. The example gives 0, -3,
  // 0; two points give zeros, a straight line.
  for (std::int32_t k = n - 2; k >= 0; --k) y2[k] = y2[k] * y2[k + 1] + u[k];
}

void SPLINT(const double* xa, const double* ya, const double* y2a, std::int32_t n, double x,
            double& y) {
  const SplineCell c = splineCell(
      xa, n, x,
      "BAD XA INPUT IN SPLINT, THE XA                         MUST BE DISTINCT. PROGRAM STOPPED.");
  y = splineValue(c, ya, y2a);
}

void SPLINT2(const double* xa, const double* ya, const double* y2a, std::int32_t n, double x,
             double& y, double& dydx) {
  const SplineCell c = splineCell(
      xa, n, x,
      "BAD XA INPUT IN SPLINT2, THE XA                        MUST BE DISTINCT. PROGRAM STOPPED.");
  const std::int32_t lo = c.lo - 1, hi = c.hi - 1;
  y = splineValue(c, ya, y2a);
  // Derivative of the spline value, using da/dx = -1/h and db/dx = 1/h. For the points 0, 1, 0 at
  // abscissas 0, 1, 2, x = 0.5 gives y = 0.6875 and dydx = 1 + 0.125 = 1.125.
  dydx = (ya[hi] - ya[lo]) / c.h - (3.0 * c.a * c.a - 1.0) / 6.0 * c.h * y2a[lo] +
         (3.0 * c.b * c.b - 1.0) / 6.0 * c.h * y2a[hi];
}

}  // namespace kal
