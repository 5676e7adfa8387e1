/*
 * Sorts column tables and drops repeated columns, finds ranges of rows and vector lengths,
 * converts arc sweeps and hands out stream numbers. The sort and the sweep conversion each have
 * one worker behind two thin public functions. The stream functions share FSPOOL, so a number
 * stays taken until it is freed. A range can grow over several calls: the first passes reset 1,
 * later ones hand back the earlier results.
 */
#include "lib2d/colsort.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <type_traits>

#include "lib2d/format.h"
#include "lib2d/records.h"
#include "lib2d/units.h"

namespace kal {

namespace {

// A NaN on either side counts as out of order, so such a pair is exchanged whenever it meets; the
// bounded number of passes in sortColumns still ends the sort.
template <class T>
bool sortsBefore(T later, T earlier) {
  if constexpr (std::is_floating_point_v<T>) {
    return !(later >= earlier);
  } else {
    return later < earlier;
  }
}

// Sorts by one key row at a time with exchanges of neighbours. Equal keys are not exchanged, so
// the order from earlier rows survives as the tie order: (2,1), (1,2), (1,1) becomes (1,2), (1,1),
// (2,1) by row 1, then (1,1), (2,1), (1,2) by row 2.
template <class T>
void sortColumns(T* table, int LDA, int NKEY, int& NCOL) {
  if (NCOL <= 1 || NKEY < 1 || NKEY > LDA) return;
  const std::size_t lda = static_cast<std::size_t>(LDA);
  auto at = [&](int i, int j) -> T& {
    return table[static_cast<std::size_t>(j - 1) * lda + (i - 1)];
  };
  auto column = [&](int j) { return table + static_cast<std::size_t>(j - 1) * lda; };

  for (int k = 1; k <= NKEY; ++k) {
    for (int p = 1; p < NCOL; ++p) {
      bool exchanged = false;
      for (int j = 2; j <= NCOL - p + 1; ++j) {
        if (sortsBefore(at(k, j), at(k, j - 1))) {
          std::swap_ranges(column(j - 1), column(j - 1) + lda, column(j));
          exchanged = true;
        }
      }
      if (!exchanged) break;
    }
  }

  int j = 2;
  while (j <= NCOL) {
    bool same = true;
    for (int k = 1; k <= NKEY && same; ++k) same = at(k, j) == at(k, j - 1);
    if (same) {
      // Moves the later columns one place left; j stays, because the column that moved in must be
      // compared too. Of a set of repeats the first column survives, with its non-key rows.
      std::copy(column(j + 1), column(NCOL + 1), column(j));
      --NCOL;
    } else {
      ++j;
    }
  }
}

void convertSweep(double* records, int n, double factor) {
  for (int r = 0; r < n; ++r) {
    double* rec = records + static_cast<std::ptrdiff_t>(r) * 6;
    rec[5] = rec[0] == 2.0 ? rec[5] * factor : 0.0;
  }
}

}  // namespace

void FUT_ALLOC_FS(int& stream, int trace) {
  for (int s = FSPOOL.lower; s <= FSPOOL.upper; ++s) {
    // Entry 0 stands for stream 80, so the pool's bounds must stay within 80 to 100.
    bool& used = FSPOOL.used[static_cast<std::size_t>(s - 80)];
    if (used) continue;
    used = true;
    stream = s;
    if (trace == 1) writeFree(kListingUnit, {"FUT_ALLOC_FS : Allocating stream ", s});
    return;
  }
}

void FUT_FREE_FS(int stream, int trace) {
  if (stream < FSPOOL.lower || stream > FSPOOL.upper) return;
  if (trace == 1) writeFree(kListingUnit, {"FUT_FREE_FS : Freeing stream ", stream});
  FSPOOL.used[static_cast<std::size_t>(stream - 80)] = false;
}

void SRTCLR(double* table, int LDA, int NKEY, int& NCOL) { sortColumns(table, LDA, NKEY, NCOL); }
void SRTCLI(std::int32_t* table, int LDA, int NKEY, int& NCOL) {
  sortColumns(table, LDA, NKEY, NCOL);
}

void ROWMNX(const double* table, int LDA, int NCOL, int row, double& minimum, double& maximum,
            int reset) {
  if (reset == 1) {
    minimum = 1e20;
    maximum = -1e20;
  }
  if (row < 1 || row > LDA) return;
  for (int j = 1; j <= NCOL; ++j) {
    const double v =
        table[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(LDA) + (row - 1)];
    if (v < minimum) minimum = v;
    if (v > maximum) maximum = v;
  }
}

void VLNMNX(const double* vectors, int dimension, int n, int /*unused*/, double& minimum,
            double& maximum, int reset) {
  double lo, hi;  // squared lengths
  if (reset == 1) {
    lo = 1e20;
    hi = -1e20;
  } else {
    // Lengths are compared as squares. A negative start value keeps its sign, since -1e20 squared
    // would become a huge maximum.
    lo = minimum >= 0.0 ? minimum * minimum : minimum;
    hi = maximum > 0.0 ? maximum * maximum : maximum;
  }
  if (dimension == 2 || dimension == 3) {
    for (int v = 0; v < n; ++v) {
      const double* x = vectors + static_cast<std::ptrdiff_t>(v) * dimension;
      double s = x[0] * x[0] + x[1] * x[1];
      if (dimension == 3) s += x[2] * x[2];
      if (s < lo) lo = s;
      if (s > hi) hi = s;
    }
  }
  minimum = lo > 0.0 ? std::sqrt(lo) : 0.0;
  maximum = hi > 0.0 ? std::sqrt(hi) : 0.0;
}

void DEG2RD(double* records, int n) { convertSweep(records, n, 0.017453292519943295); }
void RD2DEG(double* records, int n) { convertSweep(records, n, 57.29577951308232); }

// Ordering the two codes lets one test serve both directions. Equal codes give 0, and so does the
// pair 2 and 3.
void SWPNED(int code, int& flag) {
  const int m = MACHBO();
  const int a = std::min(code, m);
  const int b = std::max(code, m);
  flag = ((a == 0 && b == 1) || (a == 0 && b == 2) || (a == 1 && b == 2) || (a == 0 && b == 3) ||
          (a == 1 && b == 3))
             ? 1
             : 0;
}

}  // namespace kal
