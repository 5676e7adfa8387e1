// A square plate of n x n elements of unit side for the benchmark programs and tests: one object of
// material 1 with its counter-clockwise boundary, written into an in-memory run.
#pragma once
#include <cstdint>
#include <vector>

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

// A heat-treatment run of the plate (steel: conductivity 45, capacity 3.6e6) at 20 degrees,
// its left edge held at 1000 and convection (h = 10 to 20 degrees) on the other edges, with
// the time step dt, as an in-memory run.
struct HotEdgePlate {
  int n;
  ItemRun run;

  HotEdgePlate(int side, double dt)
      : n(side),
        run({{item::RealItem::TABDAT, {1, 1}},
             {item::RealItem::MATREC, {100, 100}},
             {item::RealItem::OBJREC, {100, 100}},
             {item::RealItem::BNDRY, {10, 10}},
             {item::RealItem::RZ, {2 * nodes(), 2}},
             {item::RealItem::NODTMP, {nodes(), 1}},
             {item::RealItem::RELDEN, {side * side, 1}}},
            {{item::IntItem::TABDIR, {2, 1}},
             {item::IntItem::OBJTBL, {20, 20}},
             {item::IntItem::BNDNOD, {4 * side + 1, 1}},
             {item::IntItem::ELMCON, {4 * side * side, 4}},
             {item::IntItem::ELMMAT, {side * side, 1}},
             {item::IntItem::NODHCD, {3 * nodes(), 1}},
             {item::IntItem::BNDSEG, {4 * side + 1, 1}}}) {
    using item::IntItem;
    using item::RealItem;
    plateControls(n);
    HTBC.HTCVAL = 10.0;
    HTBC.TENV = 20.0;
    TMIT = {};
    SSTU.DTSTEP(1) = dt;
    ADS2.TIMNOW = 0.0;
    fillPlate(run, n);
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) {
        run.r(RealItem::NODTMP, plateNode(n, i, j)) = i == 0 ? 1000.0 : 20.0;
        if (i == 0) run.i(IntItem::NODHCD, plateNode(n, i, j)) = 1;
      }
    for (int e = 1; e <= n * n; ++e) run.r(RealItem::RELDEN, e) = 1.0;
    run.r(RealItem::MATREC, 39) = 45.0;
    run.r(RealItem::MATREC, 41) = 3.6e6;
    run.i(IntItem::TABDIR, 1) = 1, run.i(IntItem::TABDIR, 2) = 1;
    for (int q = 1; q < 4 * n + 1; ++q) run.i(IntItem::BNDSEG, q) = q <= 3 * n ? 2 : 0;
  }
  int nodes() const { return (n + 1) * (n + 1); }
  std::vector<double> temperatures() {
    std::vector<double> T(static_cast<std::size_t>(nodes()));
    for (int k = 1; k <= nodes(); ++k)
      T[static_cast<std::size_t>(k - 1)] = run.r(item::RealItem::NODTMP, k);
    return T;
  }
};

// The plate of fillPlate with every edge convecting and radiating (and the element of each
// boundary segment listed, as the engine's meshes have it); with `tabled` the
// conductivity of table 1 (30 at 0 to 60 at 1000 degrees).
struct RadiatingPlate {
  int n;
  ItemRun run;
  RadiatingPlate(int side, bool tabled)
      : n(side),
        run({{item::RealItem::TABDAT, {5, 1}},
             {item::RealItem::MATREC, {100, 100}},
             {item::RealItem::OBJREC, {100, 100}},
             {item::RealItem::BNDRY, {10, 10}},
             {item::RealItem::RZ, {2 * (side + 1) * (side + 1), 2}},
             {item::RealItem::NODTMP, {(side + 1) * (side + 1), 1}},
             {item::RealItem::RELDEN, {side * side, 1}}},
            {{item::IntItem::TABDIR, {3, 1}},
             {item::IntItem::OBJTBL, {20, 20}},
             {item::IntItem::BNDNOD, {4 * side + 1, 1}},
             {item::IntItem::ELMCON, {4 * side * side, 4}},
             {item::IntItem::ELMMAT, {side * side, 1}},
             {item::IntItem::NODHCD, {3 * (side + 1) * (side + 1), 1}},
             {item::IntItem::BNDSEG, {4 * side + 1, 1}},
             {item::IntItem::BNDELM, {4 * side + 1, 1}}}) {
    plateControls(n);
    HTBC.HTCVAL = 10.0;
    HTBC.TENV = 20.0;
    HTBC.SBCONS = 5.67e-8;
    HTBC.RADSW = 1;
    TMIT = {};
    SMTP = {};
    SMTP.IRUNTP = 2;
    SSTU.DTSTEP(1) = 100.0;
    ADS2.TIMNOW = 0.0;
    fillPlate(run, n);
    const int N = (n + 1) * (n + 1);
    for (int k = 1; k <= N; ++k) run.r(item::RealItem::NODTMP, k) = 1000.0;
    for (int e = 1; e <= n * n; ++e) run.r(item::RealItem::RELDEN, e) = 1.0;
    run.r(item::RealItem::MATREC, 39) = 45.0;
    run.r(item::RealItem::MATREC, 41) = 3.6e6;
    run.r(item::RealItem::MATREC, 46) = 0.8;
    if (tabled) run.r(item::RealItem::MATREC, 40) = 1;
    const double table[5] = {0.0, 30.0, 1000.0, 60.0, 0.0};
    for (int k = 1; k <= 5; ++k) run.r(item::RealItem::TABDAT, k) = table[k - 1];
    run.i(item::IntItem::TABDIR, 1) = 1, run.i(item::IntItem::TABDIR, 2) = 1,
                                 run.i(item::IntItem::TABDIR, 3) = 5;
    for (int q = 1; q < 4 * n + 1; ++q) run.i(item::IntItem::BNDSEG, q) = 2;
    // The element of each boundary segment: bottom, right, top, left.
    for (int i = 0; i < n; ++i) {
      run.i(item::IntItem::BNDELM, 1 + i) = i + 1;
      run.i(item::IntItem::BNDELM, 1 + n + i) = (i + 1) * n;
      run.i(item::IntItem::BNDELM, 1 + 2 * n + i) = (n - 1) * n + n - i;
      run.i(item::IntItem::BNDELM, 1 + 3 * n + i) = (n - 1 - i) * n + 1;
    }
  }
};

}  // namespace kal::test
