// A square plate of n x n elements of unit side for the benchmark programs: one object of
// material 1 with its counter-clockwise boundary, written into an in-memory run.
#pragma once
#include <cstdint>

#include "fem2d/common/blocks.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/thermal/blocks.h"
#include "tests/support/item_run.h"

namespace kal::test {

// Node (i, j) of the plate (i across, j up, from 0).
inline int plateNode(int n, int i, int j) { return j * (n + 1) + i + 1; }

// Coordinates (RZ), elements (ELMCON, ELMMAT 1), the object row (state 1, type 1,
// temperature equations, all nodes and elements, boundary row 1) and boundary row 1 (BNDRY
// words 3 and 4) with its node list of 4 n + 1 positions (closed): bottom, right, top, left.
// The run controls of the plate: one object of (n + 1)^2 nodes and n^2 elements, plane
// geometry, a linear temperature problem (one pass; at most 20 iterations to 1e-6), boundary
// conditions loaded, theta 1. Other words of these blocks are 0.
inline void plateControls(int n) {
  RSCE = {};
  RSCE.NUMNP() = (n + 1) * (n + 1);
  RSCE.NUMEL() = n * n;
  RSCE.NUMOBJ() = 1;
  GETP.IGEOTP = 2;
  SOLT = {};
  SOLT.words(2) = 1;
  SOLT.words(4) = 20;
  SOLCTL.words(1) = 1e-6;
  HTBC = {};
  HTBC.LOADED = 1;
  HTBC.THETA = 1.0;
}

inline void fillPlate(ItemRun& run, int n) {
  using item::IntItem;
  using item::RealItem;
  const int N = (n + 1) * (n + 1), E = n * n, nb = 4 * n + 1;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      run.r(RealItem::RZ, 2 * plateNode(n, i, j) - 1) = double(i) / n;
      run.r(RealItem::RZ, 2 * plateNode(n, i, j)) = double(j) / n;
    }
  int e = 0;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const int c[4] = {plateNode(n, i, j), plateNode(n, i + 1, j), plateNode(n, i + 1, j + 1),
                        plateNode(n, i, j + 1)};
      for (int k = 0; k < 4; ++k) run.i(IntItem::ELMCON, 4 * e + k + 1) = c[k];
      run.i(IntItem::ELMMAT, ++e) = 1;
    }
  run.ir(IntItem::OBJTBL, 1, 1) = 1, run.ir(IntItem::OBJTBL, 2, 1) = 1;
  run.ir(IntItem::OBJTBL, 4, 1) = 1, run.ir(IntItem::OBJTBL, 5, 1) = 1;
  run.ir(IntItem::OBJTBL, 6, 1) = N, run.ir(IntItem::OBJTBL, 7, 1) = 1;
  run.ir(IntItem::OBJTBL, 8, 1) = E, run.ir(IntItem::OBJTBL, 9, 1) = 1;
  run.ir(IntItem::OBJTBL, 10, 1) = 1;
  run.r(RealItem::BNDRY, 3) = nb, run.r(RealItem::BNDRY, 4) = 1;
  int p = 0;
  for (int i = 0; i < n; ++i) run.i(IntItem::BNDNOD, ++p) = plateNode(n, i, 0);
  for (int j = 0; j < n; ++j) run.i(IntItem::BNDNOD, ++p) = plateNode(n, n, j);
  for (int i = n; i > 0; --i) run.i(IntItem::BNDNOD, ++p) = plateNode(n, i, n);
  for (int j = n; j > 0; --j) run.i(IntItem::BNDNOD, ++p) = plateNode(n, 0, j);
  run.i(IntItem::BNDNOD, ++p) = plateNode(n, 0, 0);
}

}  // namespace kal::test
