// Relative error norms of the velocity iterations.
#include "fem2d/iteration/norms.h"

#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/items.h"
#include "lib2d/format.h"
#include "lib2d/units.h"

namespace kal {

namespace {
void printLargest(const char* label, std::int64_t slot, double value) {
  writeLine(IOUT, "");
  writeLine(IOUT, label);
  writeFmt(IOUT, "(I6,F12.5)", {static_cast<std::int32_t>(slot), value});
}
}  // namespace

void VELNRM(View<double> U, View<double> S, View<std::int32_t> EQNNUM, double& VNORM, double& ERR,
            std::int64_t n, std::int32_t kind) {
  double sumU = 0.0, sumD = 0.0, dmax = 0.0;
  std::int64_t imax = 0;
  for (std::int64_t i = 1; i <= n; ++i) {
    // Summed before the equation test, so slots without an equation still count in the velocity
    // norm but not in the error.
    sumU += U(i) * U(i);
    const std::int32_t e = EQNNUM(i);
    // S is indexed by equation number, not by slot, so a slot numbered 0 has no entry to read.
    if (e == 0) continue;
    const double d = kind == 1 ? S(e) * S(e) : (U(i) - S(e)) * (U(i) - S(e));
    sumD += d;
    // A NaN fails this comparison, so DUMAX passes over it; it shows only in the sums, and through
    // them in VNORM or ERR.
    if (d > dmax) {
      dmax = d;
      imax = i;
    }
  }
  VNORM = std::sqrt(sumU);
  ERR = std::sqrt(sumD);
  ITRW.DUMAX = std::sqrt(dmax);
  // For kind 1 with S = (3, 4) and a velocity norm of 10, ERR is 5 / 10 = 0.5, while DUMAX stays
  // the undivided 4.
  if (kind == 1 && ERR < 1e-14)
    ERR = 0.0;
  else if (VNORM != 0.0)
    ERR /= VNORM;
  if (DBGW.IDEBUG == 1) printLargest("Maximum velocity error", imax, ITRW.DUMAX);
}

void RESNRM(View<double> PREV, View<double> CURR, View<double> S, View<std::int32_t> EQNNUM,
            double& ERR, std::int64_t n, std::int32_t kind) {
  double num = 0.0, den = 0.0, vmax = 0.0;
  std::int64_t imax = 0;
  const std::int32_t NDOF = rowLength(item::URZ) > 0 ? rowLength(item::URZ) : 2;
  if (kind == 2) {
    // The last NDOF + 1 slots per object follow the mesh slots. With 100 nodes, NDOF 3 and 2
    // objects, n is 308 and nmesh 300: slot 300 is skipped below, slot 303 is kept.
    const std::int64_t nmesh = n - static_cast<std::int64_t>(RSCE.NUMOBJ()) * (NDOF + 1);
    for (std::int64_t i = 1; i <= n; ++i) {
      if (EQNNUM(i) == 0) continue;
      if (NDOF == 3 && i <= nmesh && i % 3 == 0) continue;
      const double d = PREV(i) - CURR(i);
      num += d * d;
      den += PREV(i) * PREV(i);
      if (std::fabs(d) > vmax) {
        vmax = std::fabs(d);
        imax = i;
      }
    }
    den = std::sqrt(den);
    // Keeps a tiny reference from inflating the ratio: at 0.05 the error is the plain norm of the
    // change, at 0.2 it is that norm times 5.
    if (den < 0.1) den = 1.0;
    ERR = std::sqrt(num) / den;
  } else {
    for (std::int64_t i = 1; i <= n; ++i) {
      const std::int32_t e = EQNNUM(i);
      if (e == 0) continue;
      num += S(e) * S(e);
      den += CURR(i) * CURR(i);
      if (std::fabs(S(e)) > vmax) {
        vmax = std::fabs(S(e));
        imax = i;
      }
    }
    den = std::sqrt(den);
    ERR = std::sqrt(num);
    if (den >= 0.1) ERR /= den;
  }
  if (DBGW.IDEBUG == 1) printLargest("maximum residual", imax, vmax);
}

bool brokenSolution(double vnorm, double verr, double ferr) {
  if (std::isfinite(vnorm) && std::isfinite(verr) && std::isfinite(ferr)) return false;
  ITRW.NONFIN = 1;
  writeLine(IOUT, " *** The velocity solution is not finite (NaN or infinite values):");
  writeLine(IOUT, "     the iteration has failed.");
  return true;
}

}  // namespace kal
