/*
 * Interpolates linearly in material tables of one or two variables. A two-variable lookup finds
 * the cell on both axes, interpolates along the first axis on both sides of that cell and then
 * between the two results. The slope over the second axis applies this at the two ends of the
 * cell. The one-variable lookup searches its list by itself.
 */
#include "fem2d/material/tables.h"

#include <algorithm>

#include "fem2d/common/table_helpers.h"

namespace kal {

namespace {

// Cell of an ascending axis for the two-variable table: lower index (0-based) and the
// local coordinate; below the first point the argument is raised to it.
void locate(const double* ax, std::int32_t n, double x, std::int32_t& i, double& u) {
  if (n <= 1) {
    i = 0;
    u = 0.0;
    return;
  }
  if (x < ax[0]) x = ax[0];
  // i stops at n - 2, so i + 1 stays on the axis and a larger x gives u above 1: on the axis 0,
  // 10, 30 an x of 50 gives i = 1 and u = 2.
  i = 0;
  while (i < n - 2 && x >= ax[i + 1]) ++i;
  u = (x - ax[i]) / (ax[i + 1] - ax[i]);
}

}  // namespace

double interpGrid2(double x, double y, const double* ax1, const double* ax2, const double* v,
                   std::int32_t m, std::int32_t o) {
  std::int32_t i = 0, j = 0;
  double u = 0.0, w = 0.0;
  locate(ax1, m, x, i, u);
  locate(ax2, o, y, j, w);
  auto val = [&](std::int32_t a, std::int32_t b) {
    return v[a + static_cast<std::int64_t>(m) * b];
  };
  // An axis of one point has no upper neighbour; using its index twice makes the difference 0.
  const std::int32_t i1 = m > 1 ? i + 1 : i;
  const std::int32_t j1 = o > 1 ? j + 1 : j;
  const double lo = val(i, j) + u * (val(i1, j) - val(i, j));
  const double hi = val(i, j1) + u * (val(i1, j1) - val(i, j1));
  return lo + w * (hi - lo);
}

double tableValue2(View<double> TABDAT, View<std::int32_t> TABDIR, std::int32_t t, double x,
                   double y, std::int32_t m, std::int32_t o) {
  if (m < 1) m = 1;
  if (o < 1) o = 1;
  const double* base = TABDAT.at(tableStart(TABDIR, t));
  return interpGrid2(x, y, base, base + m, base + m + o, m, o);
}

double tableSlope2(View<double> TABDAT, View<std::int32_t> TABDIR, std::int32_t t, double x,
                   double y, std::int32_t m, std::int32_t o) {
  if (m < 1) m = 1;
  if (o <= 1) return 0.0;
  const double* base = TABDAT.at(tableStart(TABDIR, t));
  const double* ax2 = base + m;
  if (y < ax2[0]) return 0.0;
  std::int32_t j = 0;
  double w = 0.0;
  locate(ax2, o, y, j, w);
  const double lo = interpGrid2(x, ax2[j], base, ax2, ax2 + o, m, o);
  const double hi = interpGrid2(x, ax2[j + 1], base, ax2, ax2 + o, m, o);
  return (hi - lo) / (ax2[j + 1] - ax2[j]);
}

void LINTAB(double V, double& OUT, const double* X, const double* Y, std::int32_t N,
            std::int32_t MODE, std::int32_t& ISTAT) {
  ISTAT = 0;
  if (N < 2) {
    ISTAT = -1;
    return;
  }
  if (MODE != 1 && MODE != 2) return;
  for (std::int32_t i = 2; i <= N; ++i) {
    const double x0 = X[i - 2], x1 = X[i - 1];
    if ((MODE == 1 && x1 >= V) || (MODE == 2 && V >= x1)) {
      // t is -1 at x0 and 1 at x1, with no lower cap, so a V before the first point is
      // extrapolated: X = 0, 10 and Y = 5, 25 give -5 at V = -5.
      const double t = std::min(-1.0 + 2.0 * (V - x0) / (x1 - x0), 1.0);
      OUT = Y[i - 1] * 0.5 * (1.0 + t) + Y[i - 2] * 0.5 * (1.0 - t);
      return;
    }
  }
  if (MODE == 1)
    OUT = X[0] >= V ? Y[0] : Y[N - 1];
  else
    OUT = V >= X[0] ? Y[0] : Y[N - 1];
}

}  // namespace kal
