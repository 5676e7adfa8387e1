#include "fem2d/material/tables.h"

#include "fem2d/thermal/table_helpers.h"

namespace kal {

bool tableExists(View<std::int32_t> TABDIR, std::int32_t t) {
  return t >= 1 && 2 * static_cast<std::int64_t>(t) + 1 <= TABDIR.extent();
}

double tableValue(View<double> TABDAT, View<std::int32_t> TABDIR, std::int32_t t, double x) {
  const std::int32_t n = tableLength(TABDIR, t) / 2;
  double y = 0.0;
  TABINT(y, x, TABDAT.at(tableStart(TABDIR, t)), n);
  return y;
}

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
  auto val = [&](std::int32_t a, std::int32_t b) { return v[a + static_cast<std::int64_t>(m) * b]; };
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

}  // namespace kal
