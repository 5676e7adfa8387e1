/*
 * Adds the step DTMAX, or an amount derived from it, to running totals in R, which has a row per
 * window and a column per node or element. Each public accumulator takes its table number from its
 * own run-control word, lets readWindowTable check the table and the room in R, then tests the
 * present temperatures or strain rates against every window. R is only added to and not cleared
 * here, so totals carry over between calls. Windows are tested independently, so overlapping ones
 * can count the same step.
 */
#include "fem2d/thermal/temperature_windows.h"

#include <algorithm>
#include <string>

#include "fem2d/common/blocks.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/material/tables.h"
#include "fem2d/thermal/heat_matrices.h"
#include "lib2d/format.h"
#include "lib2d/units.h"

namespace kal {

namespace {

// A node counts only when it lies at least this far inside a bound: with bounds 800 and 900,
// 800.005 is out and 800.02 is in.
constexpr double kMargin = double(0.01f);

// Node ranges of the thermal objects with more than one node.
template <class F>
void forThermalNodes(View<std::int32_t> OBJTBL, std::int32_t NUMOBJ, F f) {
  for (std::int32_t j = 1; j <= NUMOBJ; ++j) {
    const std::int32_t n1 = objWord(OBJTBL, j, kObjFirstNode),
                       n2 = objWord(OBJTBL, j, kObjLastNode);
    if (objWord(OBJTBL, j, kObjThermal) == 0 || !(n1 < n2)) continue;
    for (std::int32_t i = n1; i <= n2; ++i) f(i);
  }
}

void warnReversed(std::int32_t t, std::int32_t w) {
  writeFmt(IOUT,
           "(' *** WARNING: temperature window ',I5,' of table ',I5,"
           "' has its bounds reversed; it never counts')",
           {w, t});
}

}  // namespace

// w counts from 1 and is not checked here. With nb = 2 each window takes three values, so window 3
// has its type code at first + 6 and its bounds at first + 7 and first + 8.
double WindowTable::type(View<double> TABDAT, std::int32_t w) const {
  return TABDAT(first + std::int64_t(w - 1) * (nb + 1));
}
double WindowTable::bound(View<double> TABDAT, std::int32_t w, std::int32_t k) const {
  return TABDAT(first + std::int64_t(w - 1) * (nb + 1) + k);
}

bool readWindowTable(View<double> TABDAT, View<std::int32_t> TABDIR, std::int32_t t, View<double> R,
                     std::int64_t count, std::int32_t minBounds, WindowTable& wt) {
  const std::int64_t ld = R.ld();
  if (t < 1) return false;
  if (!tableExists(TABDIR, t))
    thermalValueStop("window table " + std::to_string(t) + " is missing");
  const std::int64_t s = tableStart(TABDIR, t);
  // The counts are the fourth and fifth values of the table, so five must exist before they are
  // read.
  if (tableLength(TABDIR, t) < 5)
    thermalValueStop("window table " + std::to_string(t) + " is too short");
  wt.nw = nearestWord(TABDAT(s + 3));
  wt.nb = nearestWord(TABDAT(s + 4));
  if (wt.nw < 1 || wt.nb < 1) return false;
  wt.first = s + 10;
  // Ten header values precede window 1. For nw = 3 and nb = 2 this gives 10 + 3 * 3 = 19, and the
  // last bound is at s + 18, the nineteenth value.
  const std::int64_t need = 10 + std::int64_t(wt.nw) * (wt.nb + 1);
  if (tableLength(TABDIR, t) < need || wt.nb < minBounds)
    thermalValueStop("window table " + std::to_string(t) + " holds " +
                     std::to_string(tableLength(TABDIR, t)) + " values; its " +
                     std::to_string(wt.nw) + " windows need " + std::to_string(need) + " and " +
                     std::to_string(minBounds) + " bounds each");
  // With fewer than nw rows, the totals of the last windows would run into the next node's or
  // element's column.
  if (ld < wt.nw || R.extent() < ld * count)
    thermalValueStop("the result of window table " + std::to_string(t) + " has room for " +
                     std::to_string(ld) + " windows of " +
                     std::to_string(R.extent() / std::max<std::int64_t>(ld, 1)) + " rows, not " +
                     std::to_string(wt.nw) + " of " + std::to_string(count));
  return true;
}

void TMWND1(View<double> TABDAT, View<std::int32_t> TABDIR, View<double> R, View<double> NODTMP,
            View<std::int32_t> OBJTBL, std::int32_t NUMOBJ, View<std::int32_t> RUNCTI,
            double DTMAX) {
  WindowTable wt;
  // Two bounds are required even for the one-sided types 4 to 7, because both are read for every
  // window.
  if (!readWindowTable(TABDAT, TABDIR, RUNCTI(72), R, NODTMP.extent(), 2, wt)) return;
  for (std::int32_t w = 1; w <= wt.nw; ++w) {
    const std::int32_t type = nearestWord(wt.type(TABDAT, w));
    const double b1 = wt.bound(TABDAT, w, 1), b2 = wt.bound(TABDAT, w, 2);
    // Type 2 stores its lower bound first, type 3 its upper. Checking ahead of the node loop gives
    // one warning per window and call, not one per node.
    if ((type == 2 && b1 > b2) || (type == 3 && b1 < b2)) warnReversed(RUNCTI(72), w);
  }
  forThermalNodes(OBJTBL, NUMOBJ, [&](std::int32_t i) {
    const double T = NODTMP(i);
    for (std::int32_t w = 1; w <= wt.nw; ++w) {
      const std::int32_t type = nearestWord(wt.type(TABDAT, w));
      const double b1 = wt.bound(TABDAT, w, 1), b2 = wt.bound(TABDAT, w, 2);
      bool in = false;
      switch (type) {
        case 2: in = T - b1 >= kMargin && b2 - T >= kMargin; break;
        case 3: in = b1 - T >= kMargin && T - b2 >= kMargin; break;
        case 4:
        case 7: in = b1 - T >= kMargin; break;
        case 5:
        case 6: in = T - b1 >= kMargin; break;
        default: break;
      }
      if (in) R(w, i) += DTMAX;
    }
  });
}

void TMWND2(View<double> TABDAT, View<std::int32_t> TABDIR, View<double> R, View<double> NODTMP,
            View<std::int32_t> OBJTBL, std::int32_t NUMOBJ, View<std::int32_t> RUNCTI,
            double DTMAX) {
  WindowTable wt;
  if (!readWindowTable(TABDAT, TABDIR, RUNCTI(85), R, NODTMP.extent(), 2, wt)) return;
  forThermalNodes(OBJTBL, NUMOBJ, [&](std::int32_t i) {
    const double T = NODTMP(i);
    for (std::int32_t w = 1; w <= wt.nw; ++w) {
      const std::int32_t type = nearestWord(wt.type(TABDAT, w));
      const double b1 = wt.bound(TABDAT, w, 1), b2 = wt.bound(TABDAT, w, 2);
      const double lo = std::min(b1, b2), hi = std::max(b1, b2);
      switch (type) {
        case 2:
          if (T - lo >= kMargin && hi - T >= kMargin) R(w, i) += DTMAX;
          break;
        case 3:
          // Type 3 takes b1 as the upper bound and adds time per unit of range: bounds 900 and 700
          // with DTMAX = 0.5 add 0.5 / 200 = 0.0025. Ranges below 1 add nothing, which also keeps
          // the divisor away from zero.
          if (b1 - T >= kMargin && T - b2 >= kMargin && hi - lo >= 1.0)
            R(w, i) += DTMAX / (hi - lo);
          break;
        case 4:
        case 7:
          if (b1 - T >= kMargin) R(w, i) += DTMAX;
          break;
        case 5:
        case 6:
          if (T - b1 >= kMargin) R(w, i) += DTMAX;
          break;
        default: break;
      }
    }
  });
}

void TMWELM(View<double> TABDAT, View<std::int32_t> TABDIR, View<double> R, View<double> NODTMP,
            View<std::int32_t> OBJTBL, std::int32_t NUMOBJ, View<std::int32_t> RUNCTI, double DTMAX,
            View<double> EPSRAT, View<std::int32_t> ELMCON) {
  WindowTable wt;
  if (!readWindowTable(TABDAT, TABDIR, RUNCTI(84), R, EPSRAT.extent(), 1, wt)) return;
  for (std::int32_t j = 1; j <= NUMOBJ; ++j) {
    const std::int32_t e1 = objWord(OBJTBL, j, kObjFirstElem),
                       e2 = objWord(OBJTBL, j, kObjLastElem);
    if (objWord(OBJTBL, j, kObjState) != 1 || !(e1 < e2)) continue;
    for (std::int32_t e = e1; e <= e2; ++e) {
      double Tm = 0.0;
      // ELMCON holds four node numbers per element, so element 3 uses entries 9 to 12.
      for (int k = 1; k <= 4; ++k) Tm += NODTMP(ELMCON(4 * std::int64_t(e - 1) + k));
      Tm *= 0.25;
      const double rate = EPSRAT(e);
      for (std::int32_t w = 1; w <= wt.nw; ++w) {
        const std::int32_t type = nearestWord(wt.type(TABDAT, w));
        const double b1 = wt.bound(TABDAT, w, 1);
        // The type codes differ from those of the node accumulators: 1 is at or above b1, 2 at or
        // below it, 3 a strain rate of at least b1. Equality counts, as no margin applies.
        const bool in =
            (type == 1 && b1 <= Tm) || (type == 2 && Tm <= b1) || (type == 3 && b1 <= rate);
        if (in) R(w, e) += DTMAX * rate;
      }
    }
  }
}

}  // namespace kal
