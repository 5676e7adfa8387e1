/*
 * Turns the global time history into values for one step: nodal temperatures, velocities from the
 * velocity gradient, and nodal forces from the stress columns. BCTIME, RVEBCT and BCTEDG do
 * nothing when the table is empty; otherwise they interpolate through historyAt, which needs at
 * least two points. RVEBCT and BCTEDG read the end of the step from the shared time blocks, while
 * BCTIME gets its time from the caller. RVEBCT lets the porous cell adjust the gradient before it
 * writes velocities. DIETAB uses no history: it looks up a die value in a model table by load.
 */
#include "fem2d/boundary/boundary_time.h"

#include <algorithm>
#include <cmath>

#include "fem2d/boundary/porous_rve.h"
#include "fem2d/common/blocks.h"
#include "fem2d/common/die_blocks.h"
#include "fem2d/common/die_words.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/common/table_helpers.h"
#include "fem2d/geometry/element_area.h"
#include "fem2d/material/tables.h"
#include "lib2d/format.h"

namespace kal {

namespace {

// The history column at time t. A history of a single point cannot be interpolated: the
// run stops in order (code 1012) rather than keep a stale value.
double historyAt(const double* column, double t) {
  const std::int32_t n = TIMTAB.points();
  if (n < 2) {
    writeFmt(IOUT, "(/,' *** ERROR: the global time history has ',I5,' point; it needs two')", {n});
    stopOnError(kStopInvalidValue);
  }
  double v = 0.0;
  std::int32_t status = 0;
  LINTAB(t, v, TIMTAB.TIMES, column, n, 1, status);
  return v;
}

// The history column at the end of the step.
double atEndOfStep(const double* column) { return historyAt(column, ADS2.TIMNOW + SSTU.DTSTEP(1)); }

// The boundary records of an active object, with their node count and first position.
template <class F>
void forRecords(View<std::int32_t> OBJTBL, std::int32_t NUMOBJ, F f) {
  View<double> BNDRY = ritem(item::BNDRY);
  const std::int64_t ld = rowLength(item::BNDRY) > 0 ? rowLength(item::BNDRY) : 1;
  for (std::int32_t j = 1; j <= NUMOBJ; ++j) {
    // Objects in any other state are skipped, so their records keep the values they had. A first
    // boundary below 1 means the object has no records. The callback receives the node count
    // first, then the first BNDNOD position.
    if (objWord(OBJTBL, j, kObjState) != 1) continue;
    const std::int32_t b0 = objWord(OBJTBL, j, kObjFirstBdy), b1 = objWord(OBJTBL, j, kObjLastBdy);
    if (b0 < 1) continue;
    for (std::int32_t b = b0; b <= b1; ++b)
      f(truncWord(BNDRY((b - 1) * ld + 3)), truncWord(BNDRY((b - 1) * ld + 4)));
  }
}

}  // namespace

void BCTIME(View<double> A, View<std::int32_t> OBJTBL, double t, double dt) {
  // Only a history with a temperature column sets temperatures: the other columns would
  // leave it at zero.
  if (TIMTAB.points() == 0 || !TIMTAB.HASTMP) return;
  const double V = historyAt(TIMTAB.TEMP, t + dt);
  for (std::int32_t j = 1; j <= RSCE.NUMOBJ(); ++j) {
    const std::int32_t n1 = objWord(OBJTBL, j, kObjFirstNode),
                       n2 = objWord(OBJTBL, j, kObjLastNode);
    // The one interpolated value goes to the whole node range of each object, whatever its state.
    // The lower bound of 1 keeps an object without nodes (range 0 to 0) from writing in front of
    // the array.
    for (std::int32_t i = std::max(n1, 1); i <= n2; ++i) A(i) = V;
  }
}

void DIETAB(double& result, View<double> BNDRY, View<double> OBJHDR, View<std::int32_t> OBJTBL,
            View<double> TABDAT, View<std::int32_t> TABDIR, std::int32_t k) {
  if (k == 0) {
    result = 0.0;
    return;
  }
  // The lookup argument is the size of the load along the stored direction, its sign dropped:
  // direction (0, -1) with load (3, -50) gives 50. Only when this is practically zero does the
  // object's own header load take its place.
  const double c1 = BNDRY(dw::dirX, k), c2 = BNDRY(dw::dirY, k);
  double s = std::fabs(c1 * BNDRY(dw::loadX, k) + c2 * BNDRY(dw::loadY, k));
  if (s <= 1e-10) {
    const std::int32_t j = NODOBJ(RSCE.NUMOBJ(), OBJTBL, k);
    if (j >= 1 && j * OBJHDR.ld() <= OBJHDR.extent())
      s = std::fabs(c1 * OBJHDR(1, j) + c2 * OBJHDR(2, j));
  }
  const std::int32_t t = nearestWord(BNDRY(dw::table, k));
  // Without a table number the result keeps what the caller passed in, so the caller must set it
  // beforehand. A number whose table does not exist gives 0 instead.
  if (t <= 0) return;
  // The directory length counts numbers, two per point, so a length of 12 is 6 points.
  const std::int32_t n = tableExists(TABDIR, t) ? tableLength(TABDIR, t) / 2 : 0;
  if (n <= 0) {
    result = 0.0;
    return;
  }
  TABINT(result, s, TABDAT.at(tableStart(TABDIR, t)), n);
}

void EDGTRC(double* F, const double* s, const double* XY) {
  // L n = (dz, -dr): the length cancels, so an edge of no length carries no force.
  const double dr = XY[2] - XY[0], dz = XY[3] - XY[1];
  // Force per unit depth for a uniform stress, with s[0] and s[1] the in-plane normal stresses and
  // s[3] the shear; s[2] does not enter. Edge (0,0) to (0,2) with s = (10, 0, 0, 3) gives F = (20,
  // 6). Swapping the two nodes flips the sign, so the node order decides which side is outward.
  F[0] = s[0] * dz - s[3] * dr;
  F[1] = s[3] * dz - s[1] * dr;
}

void OBJWAV(View<double> RZ, View<std::int32_t> OBJROW, View<double> a, View<std::int32_t> ELMCON,
            std::int32_t IGEOTP, double& mean, View<double> b, double& sum) {
  double wsum = 0.0, asum = 0.0;
  sum = 0.0;
  for (std::int32_t e = OBJROW(kObjFirstElem); e >= 1 && e <= OBJROW(kObjLastElem); ++e) {
    double XY[8];
    for (int k = 0; k < 4; ++k) {
      const std::int64_t n = ELMCON(4 * std::int64_t(e - 1) + k + 1);
      XY[2 * k] = RZ(2 * n - 1);
      XY[2 * k + 1] = RZ(2 * n);
    }
    double w = 0.0;
    TRIGEO(XY, w, IGEOTP);
    wsum += w;
    asum += a(e) * w;
    sum += b(e) * w;
  }
  // Only a is divided by the total weight; b comes back as a plain weighted sum. Weights 1 and 3
  // with a = 0.8 and 0.4 give a mean of 2.0 / 4 = 0.5. An object without elements yields 0 for
  // both.
  mean = wsum != 0.0 ? asum / wsum : 0.0;
}

namespace {

// The first porous object (OBJTBL word 3 = 1) loaded by the history: its cell iteration
// (PORRVE) adjusts the in-plane gradient L and the out-of-plane rate L33 to the trace of
// the stress history, at the object's mean density and mean effective strain.
void porousCell(View<std::int32_t> OBJTBL, std::int32_t NUMOBJ, double L[2][2], double& L33) {
  std::int32_t j = 0;
  for (std::int32_t o = 1; o <= NUMOBJ && j == 0; ++o)
    if (objWord(OBJTBL, o, kObjPorous) == 1) j = o;
  if (j == 0) return;
  double big = 0.0;
  for (int p = 1; p <= TIMTAB.points(); ++p) big = std::max(big, std::fabs(TIMTAB.grad(9, p)));
  // The mode rests on the largest out-of-plane rate of the whole history, not on the current
  // value, so it does not switch between steps when the rate passes through zero.
  const std::int32_t mode = big >= 1e-8 ? 3 : 2;
  const double trace =
      atEndOfStep(TIMTAB.STRESS[0]) + atEndOfStep(TIMTAB.STRESS[1]) + atEndOfStep(TIMTAB.STRESS[2]);
  const double V = atEndOfStep(TIMTAB.TEMP);
  View<std::int32_t> row(OBJTBL.at((std::int64_t(j) - 1) * kObjRowLength + 1), 1, kObjRowLength);
  View<double> RZ = ritem(item::RZ), RELDEN = ritem(item::RELDEN), EFEPS = ritem(item::EFEPS);
  View<std::int32_t> ELMCON = iitem(item::ELMCON);
  // The cell's mean density, and its effective strain as a volume mean too (the weighted
  // sum alone would grow with the size of the cell).
  double R = 0.0, eps = 0.0, sum = 0.0;
  OBJWAV(RZ, row, RELDEN, ELMCON, GETP.IGEOTP, R, EFEPS, sum);
  OBJWAV(RZ, row, EFEPS, ELMCON, GETP.IGEOTP, eps, EFEPS, sum);
  View<double> OBJREC = ritem(item::OBJREC);
  const std::int64_t ld = std::max<std::int64_t>(rowLength(item::OBJREC), 1);
  View<double> objrc(OBJREC.at((j - 1) * ld + 1), 1, ld);
  // D holds the gradient column by column: L11, L21, L12, L22. The copy back after PORRVE must use
  // the same order, or the two shear terms change places.
  double D[4] = {L[0][0], L[1][0], L[0][1], L[1][1]};
  PORRVE(ritem(item::MATREC), R, D, L33, objrc, V, row, iitem(item::ELMMAT), ritem(item::TABDAT),
         iitem(item::TABDIR), eps, trace, mode);
  L[0][0] = D[0], L[1][0] = D[1], L[0][1] = D[2], L[1][1] = D[3];
}

}  // namespace

void RVEBCT(View<std::int32_t> OBJTBL, std::int32_t NUMOBJ) {
  if (TIMTAB.points() == 0) return;
  // Table columns count from 0 here, so column 1 is L12, column 3 is L21 and column 8 is L33.
  double L[2][2] = {{atEndOfStep(TIMTAB.VELGRD[0]), atEndOfStep(TIMTAB.VELGRD[1])},
                    {atEndOfStep(TIMTAB.VELGRD[3]), atEndOfStep(TIMTAB.VELGRD[4])}};
  double L33 = atEndOfStep(TIMTAB.VELGRD[8]);
  // This must come before L33 is stored and the velocities are formed, since both use the adjusted
  // values. Without a porous object the history values pass through unchanged.
  porousCell(OBJTBL, NUMOBJ, L, L33);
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
      // Only code 9 components take the velocity L x, measured from the coordinate origin: L11 =
      // 0.1 and L22 = -0.1 without shear give (0.2, -0.3) at (2, 3). A closed list visits its
      // first node twice, which is harmless because the value is assigned, not added.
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
    // A record without any code 13 component is left alone, so forces already stored at its nodes
    // survive.
    if (!loaded) return;
    // Clearing is a separate pass because the edges add up their shares. Clearing inside the edge
    // loop would wipe the share a node got from the previous edge, and without it repeated calls
    // would pile up.
    for (std::int64_t q = p; q <= last; ++q)
      for (int d = 1; d <= 2; ++d) F((BNDNOD(q) - 1) * ndof + d) = 0.0;
    for (std::int64_t q = p; q <= last - 1; ++q) {
      const std::int64_t a = BNDNOD(q), b = BNDNOD(q + 1);
      const double XY[4] = {RZ(2 * a - 1), RZ(2 * a), RZ(2 * b - 1), RZ(2 * b)};
      double T[2];
      EDGTRC(T, s, XY);
      for (int d = 1; d <= 2; ++d) {
        const std::int32_t ca = code(a, d), cb = code(b, d);
        // Each direction is judged on its own. An edge counts when both ends have code 13, or one
        // has 13 and the other 9, so the load reaches right up to a corner with prescribed
        // velocity. Half the edge force goes to each code 13 end: with T = 20 and codes 13 and 9,
        // the first node gets 10 and the other half is not stored.
        if (!((ca == 13 && (cb == 13 || cb == 9)) || (ca == 9 && cb == 13))) continue;
        if (ca == 13) F((a - 1) * ndof + d) += 0.5 * T[d - 1];
        if (cb == 13) F((b - 1) * ndof + d) += 0.5 * T[d - 1];
      }
    }
  });
}

}  // namespace kal
