// Temperature-window accumulators: how long each node (or how much strain each element)
// has spent inside the windows of temperature or strain rate of a window table.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// The window table t of the table store: nw windows of nb bounds, window w's type code at
// position s + 10 + (w - 1)(nb + 1) after the table start s, its bounds after it.
struct WindowTable {
  std::int32_t nw = 0, nb = 0;
  std::int64_t first = 0;  // position of window 1's type code in TABDAT
  double type(View<double> TABDAT, std::int32_t w) const;
  double bound(View<double> TABDAT, std::int32_t w, std::int32_t k) const;
};

// Reads the header of window table t; a table too short for its windows or with fewer
// than minBounds bounds per window, or a result item R (row length R.ld() per node or
// element) with fewer rows than windows or fewer than `count` columns, stops the run
// (code 1012). Returns false when there are no windows.
bool readWindowTable(View<double> TABDAT, View<std::int32_t> TABDIR, std::int32_t t, View<double> R,
                     std::int64_t count, std::int32_t minBounds, WindowTable& wt);

// NODTMP and EPSRAT are passed cut to the nodes and elements of the model.
// Node accumulators: R(w, i) += DTMAX for each node of the thermal objects inside window w
// (TMWND1: run-control word 72; TMWND2: word 85, bounds in either order, type 3 per range).
void TMWND1(View<double> TABDAT, View<std::int32_t> TABDIR, View<double> R, View<double> NODTMP,
            View<std::int32_t> OBJTBL, std::int32_t NUMOBJ, View<std::int32_t> RUNCTI,
            double DTMAX);
void TMWND2(View<double> TABDAT, View<std::int32_t> TABDIR, View<double> R, View<double> NODTMP,
            View<std::int32_t> OBJTBL, std::int32_t NUMOBJ, View<std::int32_t> RUNCTI,
            double DTMAX);
// Element accumulator (word 84): R(w, e) += DTMAX x strain rate inside window w.
void TMWELM(View<double> TABDAT, View<std::int32_t> TABDIR, View<double> R, View<double> NODTMP,
            View<std::int32_t> OBJTBL, std::int32_t NUMOBJ, View<std::int32_t> RUNCTI, double DTMAX,
            View<double> EPSRAT, View<std::int32_t> ELMCON);

}  // namespace kal
