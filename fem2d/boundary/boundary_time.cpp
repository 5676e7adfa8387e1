#include "fem2d/boundary/boundary_time.h"

#include <algorithm>
#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/common/die_blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/material/tables.h"
#include "lib2d/format.h"

namespace kal {

namespace {

// The history column at the end of the step. A history of a single point cannot be
// interpolated: the run stops in order (code 1012) rather than keep a stale value.
double atEndOfStep(const double* column) {
  const std::int32_t n = TIMTAB.points();
  if (n < 2) {
    writeFmt(IOUT, "(/,' *** ERROR: the global time history has ',I5,' point; it needs two')", {n});
    stopOnError(kStopInvalidValue);
  }
  double v = 0.0;
  std::int32_t status = 0;
  LINTAB(ADS2.TIMNOW + SSTU.DTSTEP(1), v, TIMTAB.TIMES, column, n, 1, status);
  return v;
}

// The boundary records of an active object, with their node count and first position.
template <class F>
void forRecords(View<std::int32_t> OBJTBL, std::int32_t NUMOBJ, F f) {
  View<double> BNDRY = ritem(item::BNDRY);
  const std::int64_t ld = rowLength(item::BNDRY) > 0 ? rowLength(item::BNDRY) : 1;
  for (std::int32_t j = 1; j <= NUMOBJ; ++j) {
    if (objWord(OBJTBL, j, kObjState) != 1) continue;
    const std::int32_t b0 = objWord(OBJTBL, j, kObjFirstBdy), b1 = objWord(OBJTBL, j, kObjLastBdy);
    if (b0 < 1) continue;
    for (std::int32_t b = b0; b <= b1; ++b)
      f(truncWord(BNDRY((b - 1) * ld + 3)), truncWord(BNDRY((b - 1) * ld + 4)));
  }
}

}  // namespace

void BCTIME(View<double> A, View<std::int32_t> OBJTBL, double t, double dt) {
  (void)A, (void)OBJTBL, (void)t, (void)dt;
  if (TIMTAB.points() == 0) return;
  stopNotAvailable("Mean value of the global time history");
}

void EDGTRC(double* F, const double* s, const double* XY) {
  // L n = (dz, -dr): the length cancels, so an edge of no length carries no force.
  const double dr = XY[2] - XY[0], dz = XY[3] - XY[1];
  F[0] = s[0] * dz - s[3] * dr;
  F[1] = s[3] * dz - s[1] * dr;
}

void RVEBCT(View<std::int32_t> OBJTBL, std::int32_t NUMOBJ) {
  if (TIMTAB.points() == 0) return;
  const double L[2][2] = {{atEndOfStep(TIMTAB.VELGRD[0]), atEndOfStep(TIMTAB.VELGRD[1])},
                          {atEndOfStep(TIMTAB.VELGRD[3]), atEndOfStep(TIMTAB.VELGRD[4])}};
  const double L33 = atEndOfStep(TIMTAB.VELGRD[8]);
  for (std::int32_t j = 1; j <= NUMOBJ; ++j)
    if (objWord(OBJTBL, j, kObjPorous) == 1)
      stopNotAvailable("The time-table loading of a porous representative volume element");
  if (GETP.IGEOTP == 2 || GETP.IGEOTP == 5) {
    View<double> OBJREC = ritem(item::OBJREC);
    const std::int64_t ld = rowLength(item::OBJREC);
    if (ld >= 20)
      for (std::int32_t j = 1; j <= NUMOBJ; ++j) {
        OBJREC((j - 1) * ld + 19) = 1.0;
        OBJREC((j - 1) * ld + 20) = L33;
      }
  }
  View<std::int32_t> NODCOD = iitem(item::NODCOD), BNDNOD = iitem(item::BNDNOD);
  View<double> URZ = ritem(item::URZ), RZ = ritem(item::RZ);
  const std::int64_t ndof = rowLength(item::URZ) > 0 ? rowLength(item::URZ) : 2;
  forRecords(OBJTBL, NUMOBJ, [&](std::int32_t count, std::int32_t p) {
    for (std::int64_t q = p; q <= std::int64_t(p) + count - 1; ++q) {
      const std::int64_t n = BNDNOD(q);
      const double r = RZ(2 * n - 1), z = RZ(2 * n);
      for (int d = 1; d <= 2; ++d)
        if (NODCOD((n - 1) * ndof + d) == 9)
          URZ((n - 1) * ndof + d) = L[d - 1][0] * r + L[d - 1][1] * z;
    }
  });
}

void BCTEDG(View<std::int32_t> NODCOD, std::int32_t NUMNP) {
  (void)NUMNP;
  if (TIMTAB.points() == 0) return;
  double s[4];
  for (int c = 0; c < 4; ++c) s[c] = atEndOfStep(TIMTAB.STRESS[c]);
  View<std::int32_t> BNDNOD = iitem(item::BNDNOD);
  View<double> F = ritem(item::NODPRF), RZ = ritem(item::RZ);
  const std::int64_t ndof = rowLength(item::URZ) > 0 ? rowLength(item::URZ) : 2;
  auto code = [&](std::int64_t n, int d) { return NODCOD((n - 1) * ndof + d); };
  forRecords(iitem(item::OBJTBL), RSCE.NUMOBJ(), [&](std::int32_t count, std::int32_t p) {
    const std::int64_t last = std::int64_t(p) + count - 1;
    bool loaded = false;
    for (std::int64_t q = p; q <= last; ++q)
      loaded = loaded || code(BNDNOD(q), 1) == 13 || code(BNDNOD(q), 2) == 13;
    if (!loaded) return;
    for (std::int64_t q = p; q <= last; ++q)
      for (int d = 1; d <= 2; ++d) F((BNDNOD(q) - 1) * ndof + d) = 0.0;
    for (std::int64_t q = p; q <= last - 1; ++q) {
      const std::int64_t a = BNDNOD(q), b = BNDNOD(q + 1);
      const double XY[4] = {RZ(2 * a - 1), RZ(2 * a), RZ(2 * b - 1), RZ(2 * b)};
      double T[2];
      EDGTRC(T, s, XY);
      for (int d = 1; d <= 2; ++d) {
        const std::int32_t ca = code(a, d), cb = code(b, d);
        if (!((ca == 13 && (cb == 13 || cb == 9)) || (ca == 9 && cb == 13))) continue;
        if (ca == 13) F((a - 1) * ndof + d) += 0.5 * T[d - 1];
        if (cb == 13) F((b - 1) * ndof + d) += 0.5 * T[d - 1];
      }
    }
  });
}

}  // namespace kal
