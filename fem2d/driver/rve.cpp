/*
 * Drives a plane cell whose boundary follows a tabulated velocity gradient. Set-up first corrects
 * the gradients in TIMTAB, then reads the cell's straight sides off the boundary node lists into
 * RVEB, each as a normal and a point. In a step, RVEMOV interpolates the gradient, prescribes
 * boundary velocities from it and carries the sides along; RVEFIX then compares the updated nodes
 * with the moved sides. RVEB keeps the sides between calls, so RVEMOV must run once per step,
 * before RVEFIX.
 */
#include "fem2d/driver/rve.h"

#include <algorithm>
#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/common/die_blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/object_record.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/dies/die_record.h"
#include "fem2d/material/blocks.h"
#include "fem2d/material/flow_stress.h"
#include "fem2d/material/material_record.h"
#include "fem2d/material/tables.h"
#include "lib2d/format.h"
#include "lib2d/units.h"

namespace kal {

namespace {

std::int32_t objectCount(View<std::int32_t> OBJTBL) {
  const std::int64_t ld = OBJTBL.ld() > 0 ? OBJTBL.ld() : 1;
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(RSCE.NUMOBJ(), 0, OBJTBL.extent() / ld));
}

// The node list of boundary row r (length and start rounded), bounded by the list store.
struct Row {
  std::int64_t first = 0;
  std::int32_t n = 0;
};
// A row number, start or count out of range gives n = 0, which leaves the callers' loops nothing
// to do. A count running past the store is cut: start 95 and count 10 in a store of 100 give
// min(10, 6) = 6.
Row rowList(View<double> BNDRY, std::int32_t r, View<std::int32_t> BNDNOD) {
  Row row;
  const std::int64_t ld = BNDRY.ld() > 0 ? BNDRY.ld() : 1;
  if (r < 1 || r > BNDRY.extent() / ld) return row;
  const std::int64_t first = nearestWord(BNDRY(dw::firstNode, r));
  const std::int64_t n = nearestWord(BNDRY(dw::nodeCount, r));
  if (first < 1 || n < 1 || first > BNDNOD.extent()) return row;
  row.first = first;
  row.n = static_cast<std::int32_t>(std::min<std::int64_t>(n, BNDNOD.extent() - first + 1));
  return row;
}

// Visits the boundary rows (OBJTBL words 9 to 10) of every object taking part (word 1 = 1).
template <class F>
void forActiveRows(View<std::int32_t> OBJTBL, F&& f) {
  // A false return from f ends the walk over all objects, not just the current one; a callback
  // returns true to go on to the next row.
  const std::int32_t no = objectCount(OBJTBL);
  for (std::int32_t i = 1; i <= no; ++i) {
    if (objWord(OBJTBL, i, kObjState) != 1 || objWord(OBJTBL, i, kObjFirstBdy) <= 0) continue;
    for (std::int32_t r = objWord(OBJTBL, i, kObjFirstBdy); r <= objWord(OBJTBL, i, kObjLastBdy);
         ++r)
      if (!f(r)) return;
  }
}

bool hasCode(View<std::int32_t> NODCOD, std::int32_t node, std::int32_t code) {
  return NODCOD(1, node) == code || NODCOD(2, node) == code;
}

// The in-plane velocity gradient at t: L(i, j) for i, j = 1, 2 (components 1, 2, 4, 5).
void gradientAt(double t, double L[2][2]) {
  const int np = TIMTAB.points();
  static constexpr int comp[2][2] = {{1, 2}, {4, 5}};
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) {
      const int c = comp[i][j];
      // A table of one point holds its value at every time.
      L[i][j] = np >= 1 ? TIMTAB.grad(c, 1) : 0.0;
      std::int32_t status = 0;
      LINTAB(t, L[i][j], TIMTAB.TIMES, TIMTAB.VELGRD[c - 1], np, 1, status);
    }
}

}  // namespace

void RVESET(View<double> OBJREC, View<std::int32_t> OBJTBL, View<double> BNDRY,
            View<std::int32_t> BNDNOD, View<std::int32_t> NODCOD, View<double> RZ) {
  RVEVOL(OBJREC, OBJTBL);
  RVESID(OBJTBL, BNDRY, BNDNOD, NODCOD, RZ);
}

void RVEVOL(View<double> OBJREC, View<std::int32_t> OBJTBL) {
  const int np = TIMTAB.points();
  const std::int32_t last = objectCount(OBJTBL);
  if (np == 0 || last == 0 || objWord(OBJTBL, last, kObjPorous) == 1) return;
  const double K = OBJREC(orec::rateScale, last);
  if (K == 0.0) return;  // no volumetric modulus: the gradients are left as given
  double big = 0.0;
  for (int p = 1; p <= np; ++p) big = std::max(big, std::fabs(TIMTAB.grad(9, p)));
  // One divisor serves the whole table: if component 9 stays below 1e-8 at every point, the
  // correction goes to components 1 and 5 alone and component 9 is not touched.
  const int nd = big < 1e-8 ? 2 : 3;
  for (int p = 1; p <= np; ++p) {
    const double target =
        (TIMTAB.stress(1, p) + TIMTAB.stress(2, p) + TIMTAB.stress(3, p)) / 3.0 / K;
    const double trace = TIMTAB.grad(1, p) + TIMTAB.grad(5, p) + TIMTAB.grad(9, p);
    // Stress values 30, 60 and 90 with K = 1000 give a target of 0.06; from a trace of 0.03 with
    // nd = 3, each diagonal component gains 0.01.
    const double d = (target - trace) / nd;
    TIMTAB.grad(1, p) += d;
    TIMTAB.grad(5, p) += d;
    if (nd == 3) TIMTAB.grad(9, p) += d;
  }
}

void RVESID(View<std::int32_t> OBJTBL, View<double> BNDRY, View<std::int32_t> BNDNOD,
            View<std::int32_t> NODCOD, View<double> RZ) {
  forActiveRows(OBJTBL, [&](std::int32_t r) {
    const Row row = rowList(BNDRY, r, BNDNOD);
    auto node = [&](std::int32_t m) { return BNDNOD(row.first + m - 1); };
    std::int32_t start = 0;
    for (std::int32_t m = 1; m <= row.n; ++m)
      if (hasCode(NODCOD, node(m), 9)) {
        start = m;
        break;
      }
    if (start == 0) return true;
    int sides = 0;
    bool open = false;
    double prev[2] = {0.0, 0.0};
    for (std::int32_t m = start; m <= row.n - 1; ++m) {
      const std::int32_t a = node(m), b = node(m + 1);
      const double xi = RZ(1, a), yi = RZ(2, a), xj = RZ(1, b), yj = RZ(2, b);
      const double L = std::hypot(xj - xi, yj - yi);
      // Coincident nodes would divide by zero; skipping them keeps prev, so a straight run is not
      // broken.
      if (L < 1e-10) continue;
      // The segment direction turned clockwise by 90 degrees: a segment along +x gives (0, -1),
      // which points out of the cell when the list runs counterclockwise.
      const double nrm[2] = {(yj - yi) / L, (xi - xj) / L};
      const double c = nrm[0] * prev[0] + nrm[1] * prev[1];
      // A side is recorded once two successive segments are in line; prev starts at zero, so the
      // first segment cannot match. After that, open stays set until the direction changes, so a
      // long straight run adds one side.
      if (c > 0.9999999 && c < 1.0000001) {
        if (!open) {
          const bool fresh =
              sides == 0 ||
              nrm[0] * RVEB.normal(1, sides) + nrm[1] * RVEB.normal(2, sides) < 0.9999999;
          if (fresh) {
            ++sides;
            RVEB.normal(1, sides) = nrm[0];
            RVEB.normal(2, sides) = nrm[1];
            RVEB.point(1, sides) = xj;
            RVEB.point(2, sides) = yj;
            open = true;
            if (sides == 4) return false;
          }
        }
      } else {
        open = false;
      }
      prev[0] = nrm[0];
      prev[1] = nrm[1];
    }
    return true;
  });
}

void RVEMOV(View<std::int32_t> OBJTBL, View<double> BNDRY, View<std::int32_t> BNDNOD,
            View<std::int32_t> NODCOD, View<double> URZ, View<double> RZ) {
  if (TIMTAB.points() == 0) return;
  const double dt = SSTU.DTSTEP(1);
  double L[2][2];
  gradientAt(ADS2.TIMNOW + dt, L);

  forActiveRows(OBJTBL, [&](std::int32_t r) {
    const Row row = rowList(BNDRY, r, BNDNOD);
    bool any = false;
    for (std::int32_t m = 0; m < row.n && !any; ++m)
      any = hasCode(NODCOD, BNDNOD(row.first + m), 13);
    if (!any) return true;
    for (std::int32_t m = 0; m < row.n; ++m) {
      const std::int32_t nd = BNDNOD(row.first + m);
      const double x = RZ(1, nd), y = RZ(2, nd);
      for (int i = 1; i <= 2; ++i)
        if (NODCOD(i, nd) == 13) URZ(i, nd) = L[i - 1][0] * x + L[i - 1][1] * y;
    }
    return true;
  });

  for (int k = 1; k <= 4; ++k) {
    const double px = RVEB.point(1, k), py = RVEB.point(2, k);
    RVEB.point(1, k) = px + dt * (L[0][0] * px + L[0][1] * py);
    RVEB.point(2, k) = py + dt * (L[1][0] * px + L[1][1] * py);
    // A normal does not deform like a point, so the tangent (-ny, nx) is carried instead and the
    // normal rebuilt from it. With L(1, 2) = 1 and dt = 0.1, normal (1, 0) has tangent (0, 1),
    // which becomes (0.1, 1) and gives the normal (0.995, -0.0995).
    double ax = -RVEB.normal(2, k), ay = RVEB.normal(1, k);
    const double bx = ax + dt * (L[0][0] * ax + L[0][1] * ay);
    const double by = ay + dt * (L[1][0] * ax + L[1][1] * ay);
    const double len = std::hypot(bx, by);
    if (len == 0.0) continue;  // a side never found has no direction to move
    ax = bx / len;
    ay = by / len;
    RVEB.normal(1, k) = ay;
    RVEB.normal(2, k) = -ax;
  }
}

void RVEFIX(View<std::int32_t> OBJTBL, View<double> BNDRY, View<std::int32_t> BNDNOD,
            View<std::int32_t> NODCOD, View<double> RZ) {
  if (TIMTAB.points() == 0) return;
  forActiveRows(OBJTBL, [&](std::int32_t r) {
    const Row row = rowList(BNDRY, r, BNDNOD);
    bool part = false;
    for (std::int32_t m = 0; m < row.n && !part; ++m) {
      const std::int32_t nd = BNDNOD(row.first + m);
      part = hasCode(NODCOD, nd, 13) || hasCode(NODCOD, nd, 9);
    }
    if (!part) return true;
    for (std::int32_t m = 0; m < row.n; ++m) {
      const std::int32_t nd = BNDNOD(row.first + m);
      if (!hasCode(NODCOD, nd, 0)) continue;
      for (int k = 1; k <= 4; ++k) {
        const double nx = RVEB.normal(1, k), ny = RVEB.normal(2, k);
        // The distance from node to side along the normal, negative once the node is beyond the
        // side. Normal (1, 0), point (10, 0) and node (10.5, 3) give w = -0.5, and adding w times
        // the normal puts the node at x = 10.
        const double w = (RVEB.point(1, k) - RZ(1, nd)) * nx + (RVEB.point(2, k) - RZ(2, nd)) * ny;
        if (w < -1e-8) {
          // With 9 in both directions the node fails the code 0 test above, so later calls leave
          // it where it is.
          NODCOD(1, nd) = 9;
          NODCOD(2, nd) = 9;
          RZ(1, nd) += w * nx;
          RZ(2, nd) += w * ny;
          break;
        }
      }
    }
    return true;
  });
}

}  // namespace kal
