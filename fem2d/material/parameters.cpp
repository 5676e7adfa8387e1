/*
 * Reads the damage and creep parameters of a material row, as constants or from tables. CRPPRM
 * leaves its result in the shared block CRPDAT and passes tables of several rows to TBLMCL, which
 * interpolates all columns of a row at once.
 */
#include "fem2d/material/parameters.h"

#include "fem2d/common/stored_words.h"
#include "fem2d/material/blocks.h"
#include "fem2d/material/material_record.h"
#include "fem2d/material/tables.h"

namespace kal {

void DMGPRP(double X, View<double> ROW, View<double> TABDAT, View<std::int32_t> TABDIR, double& P) {
  if (nearestWord(ROW(108)) == 0)
    P = ROW(109);
  else
    P = tableValue(TABDAT, TABDIR, nearestWord(ROW(109)), X);
}

// For codes below 1 NROWS keeps the caller's value; for 5 and 6 it is set, but CRPCOF stays as it
// was.
void CRPPRM(View<double> ROW, double X, View<double> TABDAT, View<std::int32_t> TABDIR,
            std::int32_t& NROWS, double Y) {
  CRPDAT.CRPARG(1) = X;
  CRPDAT.CRPARG(2) = Y;
  CRPDAT.CRPMDL = nearestWord(ROW(58));
  if (CRPDAT.CRPMDL < 1) return;  // negative codes go to the user creep routine
  const std::int32_t k = nearestWord(ROW(65));
  NROWS = nearestWord(ROW(59));
  std::int32_t n = 2;
  switch (CRPDAT.CRPMDL) {
    case 3: n = 5; break;
    case 4: n = 3; break;
    case 5:
    case 6: return;
    default: break;
  }
  if (NROWS < 1) return;  // no table rows: the coefficients are not read
  View<double> table = TABDAT.tail(tableStart(TABDIR, k), 1);
  if (NROWS == 1) {
    for (std::int32_t j = 1; j <= n; ++j) CRPDAT.CRPCOF(j) = table(1 + j);
  } else {
    TBLMCL(CRPDAT.CRPCOF.data(), X, table, NROWS, n + 1);
  }
}

void TBLMCL(double* OUT, double X, View<double> T, std::int32_t NROWS, std::int32_t W) {
  auto x = [&](std::int32_t r) { return T(1 + static_cast<std::int64_t>(r - 1) * W); };
  auto y = [&](std::int32_t r, std::int32_t j) {
    return T(1 + static_cast<std::int64_t>(r - 1) * W + j);
  };
  if (NROWS <= 1 || X <= x(1)) {
    for (std::int32_t j = 1; j < W; ++j) OUT[j - 1] = y(1, j);
    return;
  }
  // Starting at the last row makes an X beyond the table use the last interval.
  std::int32_t i = NROWS;
  for (std::int32_t r = 2; r <= NROWS; ++r) {
    if (x(r) >= X) {
      i = r;
      break;
    }
  }
  const double x0 = x(i - 1), x1 = x(i);
  // Runs from -1 at the lower row to 1 at the upper one. With rows at 100 and 200, X = 150 gives t
  // = 0 and equal weights; X = 250 gives t = 2 and weights 1.5 and -0.5.
  const double t = 2.0 * (X - x0) / (x1 - x0 + 1.0e-20) - 1.0;
  for (std::int32_t j = 1; j < W; ++j)
    OUT[j - 1] = 0.5 * (1.0 + t) * y(i, j) + 0.5 * (1.0 - t) * y(i - 1, j);
}

}  // namespace kal
