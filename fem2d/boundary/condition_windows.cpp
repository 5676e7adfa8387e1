// Search, movement and values of the boundary-condition windows.
#include "fem2d/boundary/condition_windows.h"

#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/common/die_words.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/common/table_helpers.h"
#include "fem2d/geometry/searches.h"
#include "fem2d/geometry/vectors.h"
#include "fem2d/material/tables.h"
#include "lib2d/format.h"

namespace kal {

namespace {
// Codes, table numbers and point indices sit in the same double rows as physical values, so they
// are rounded here before they are compared or used as an index.
std::int32_t code(const BoundaryWindows& W, std::int32_t w, int k) {
  return nearestWord(W.word(w, k));
}

// A constant (code below 1) or a table over x (the table number in the value word).
double codedValue(const BoundaryWindows& W, std::int32_t w, int codeWord, double x,
                  View<double> TABDAT, View<std::int32_t> TABDIR) {
  // The value word directly follows its code word: code word 7 reads word 8, which holds either
  // the constant itself or the number of a table.
  const double v = W.word(w, codeWord + 1);
  if (code(W, w, codeWord) < 1) return v;
  return tableValue(TABDAT, TABDIR, nearestWord(v), x);
}

// The transfer coefficient of window w (code word 9): 1 a table over time, 2 a table over
// x, 3 a table over (time, x) with the axis lengths in words 11 and 12, else word 10.
double windowCoefficient(const BoundaryWindows& W, std::int32_t w, double time, double x,
                         View<double> TABDAT, View<std::int32_t> TABDIR) {
  // Codes 1 to 3 take word 10 as a table number; with every other code, 0 and negatives included,
  // word 10 is the coefficient itself.
  const std::int32_t c2 = code(W, w, 9), t2 = code(W, w, 10);
  if (c2 == 1) return tableValue(TABDAT, TABDIR, t2, time);
  if (c2 == 2) return tableValue(TABDAT, TABDIR, t2, x);
  if (c2 == 3)  // the time axis first, then the x axis, then the values
    return tableValue2(TABDAT, TABDIR, t2, time, x, code(W, w, 11), code(W, w, 12));
  return W.word(w, 10);
}

// The angular speed of the last turn of a window that follows an object (reused while GETP
// word 1 is not 0).
double lastTurn = 0.0;
}  // namespace

BoundaryWindows modelWindows() {
  BoundaryWindows W;
  // The early return hands back a default struct whose count is 0, which is what the callers test
  // before they touch a row.
  if (RSCE.NUMWIN() <= 0 || itemStart(item::BCWIN) <= 0 || rowLength(item::BCWIN) <= 0) return W;
  W.BCWIN = ritem(item::BCWIN);
  W.WINPTS = ritem(item::WINPTS);
  W.OBJREC = ritem(item::OBJREC);
  W.BNDRY = ritem(item::BNDRY);
  W.NW = rowLength(item::BCWIN);
  W.objRow = rowLength(item::OBJREC);
  W.bndRow = rowLength(item::BNDRY);
  W.count = RSCE.NUMWIN();
  W.NUMOBJ = RSCE.NUMOBJ();
  W.OBJTBL = iitem(item::OBJTBL);
  W.BNDNOD = iitem(item::BNDNOD);
  // These four index arrays are optional: without a start position the view stays empty, so its
  // readers have to allow for that.
  if (itemStart(item::SEGCOD) > 0) W.SEGCOD = iitem(item::SEGCOD);
  if (itemStart(item::BNDWNM) > 0) W.BNDWNM = iitem(item::BNDWNM);
  if (itemStart(item::BNDSEG) > 0) W.BNDSEG = iitem(item::BNDSEG);
  if (itemStart(item::BNDWNT) > 0) W.BNDWNT = iitem(item::BNDWNT);
  return W;
}

std::int32_t BCWFND(const double P[2], const BoundaryWindows& W, std::int32_t first,
                    std::int32_t last, std::int32_t kind) {
  // Row order is priority: where windows of one kind overlap, the lowest row wins. Rows below 1
  // are skipped and `last` is capped at the row count, so a caller may pass a wider range.
  for (std::int32_t w = first; w <= last && w <= W.count; ++w) {
    if (w < 1) continue;
    const std::int32_t k = code(W, w, 1);
    // This returns instead of continuing, so rows behind such a window are not looked at, whatever
    // their kind.
    if (k > 8) return 0;
    if (k != kind) continue;
    const std::int32_t p1 = code(W, w, 2), p2 = code(W, w, 3);
    if (p2 < p1) continue;
    std::int32_t n = p2 - p1 + 1;
    // Outline points are (r, z) pairs counted from 1, so point p starts at 2p - 1; point 3 starts
    // at position 5.
    const double* pts = W.WINPTS.at(2 * std::int64_t(p1) - 1);
    const double* q = W.WINPTS.at(2 * std::int64_t(p2) - 1);
    // An outline may repeat its first point as its last. With points 5 to 9 and point 9 on point
    // 5, n drops from 5 to 4, so no edge of zero length reaches NEARPT.
    if (std::hypot(q[0] - pts[0], q[1] - pts[1]) <= 1e-9) n = p2 - p1;
    if (n < 2) return 0;
    double foot[2] = {0, 0}, dist = 1e8;
    std::int32_t seg = 0, side = 1;
    NEARPT(pts, P, foot, dist, seg, n, side, 1, nullptr, 0);
    // Being on the left means being inside only if the outline points run counterclockwise, so
    // that order has to be kept when outlines are built. The foot, distance and segment are not
    // used.
    if (side == 0 || side == -1) return w;
  }
  return 0;
}

void WINMOV(BoundaryWindows& W, const WindowMove& M) {
  for (std::int32_t w = 1; w <= W.count; ++w) {
    const std::int32_t p1 = code(W, w, 2), p2 = code(W, w, 3), c = code(W, w, 4);
    if (p1 == p2 + 1) continue;
    // Only a moving window changes its outline. Windows attached to segments carry a user
    // routine number in word 2, not an outline point: a range outside the outline points
    // is no outline, and moving it would shift other windows' points or leave the item.
    if (c != 1 && c >= 0) continue;
    if (p1 < 1 || p2 > W.WINPTS.extent() / 2) continue;
    double d[2] = {0.0, 0.0}, omega = 0.0, centre[2] = {0.0, 0.0};
    if (c == 1) {
      d[0] = W.word(w, 5) * M.dt, d[1] = W.word(w, 6) * M.dt;
    } else if (c < 0) {
      // The code is the negated object number: -3 follows object 3, through the die row at that
      // object's first boundary index.
      const std::int32_t b = objWord(M.OBJTBL, -c, kObjFirstBdy);
      auto bw = [&](int k) { return M.BNDRY(k + M.bndRow * (b - 1)); };
      d[0] = bw(dw::velX) * M.dt, d[1] = bw(dw::velY) * M.dt;
      omega = bw(dw::omega);
      // While GETP word 1 is 0 the die row's current speed is used and stored; otherwise the
      // stored speed replaces it. With a null pointer the die row's speed is used every time.
      if (M.lastOmega != nullptr) {
        if (M.getpWord1 == 0)
          *M.lastOmega = omega;
        else
          omega = *M.lastOmega;
      }
      centre[0] = bw(dw::refX), centre[1] = bw(dw::refY);
    }
    // Points are changed in place, once for each moving window that lists them, so two moving
    // windows should not share outline points.
    for (std::int32_t p = p1; p <= p2; ++p) {
      double* q = W.WINPTS.at(2 * std::int64_t(p) - 1);
      // The shift comes before the turn, and the centre itself is not shifted here. A point at (1,
      // 0) with shift (1, 0) and a quarter turn about (0, 0) ends at distance 2 from the centre;
      // turning first would give about 1.41.
      q[0] += d[0], q[1] += d[1];
      if (omega == 0.0) continue;
      double r[2] = {q[0] - centre[0], q[1] - centre[1]};
      VROT(r, omega * M.dt);
      q[0] = centre[0] + r[0], q[1] = centre[1] + r[1];
    }
  }
}

void moveModelWindows(double dt) {
  BoundaryWindows W = modelWindows();
  if (W.count <= 0) return;
  WindowMove M;
  M.BNDRY = W.BNDRY;
  M.OBJTBL = W.OBJTBL;
  M.bndRow = W.bndRow;
  M.dt = dt;
  M.getpWord1 = GETP.IROL25();
  M.lastOmega = &lastTurn;
  // W is local, but its views refer to the model's arrays, so the moved points outlast this call.
  WINMOV(W, M);
}

void PRSWIN(double time, const double P[2], const BoundaryWindows& W, View<double> TABDAT,
            View<std::int32_t> TABDIR, std::int32_t first, std::int32_t last, std::int32_t& window,
            double values[2]) {
  if (W.count <= 0) return;
  window = BCWFND(P, W, first, last, winkind::pressure);
  if (window == 0) return;
  // Words 7 and 8 give the normal pressure and words 9 and 10 the shear; a code of 1 or more means
  // a table over time for both.
  values[0] = codedValue(W, window, 7, time, TABDAT, TABDIR);
  values[1] = codedValue(W, window, 9, time, TABDAT, TABDIR);
}

void ENVHTX(double time, const double P[2], const BoundaryWindows& W, View<double> TABDAT,
            View<std::int32_t> TABDIR, std::int32_t first, std::int32_t last, std::int32_t& window,
            double T, double values[4], std::int32_t kind) {
  if (W.count <= 0) return;
  window = BCWFND(P, W, first, last, kind);
  if (window == 0) return;
  const std::int32_t w = window;
  values[0] = codedValue(W, w, 7, time, TABDAT, TABDIR);
  values[1] = windowCoefficient(W, w, time, T, TABDAT, TABDIR);
  // Carbon windows stop here, with values[2] and values[3] left untouched.
  if (kind == winkind::carbon) return;
  values[2] = 0.0;
  switch (code(W, w, 13)) {
    case 0: values[2] = W.word(w, 14); break;
    case 1: values[2] = tableValue(TABDAT, TABDIR, code(W, w, 14), time); break;
    case 2: values[2] = tableValue(TABDAT, TABDIR, code(W, w, 14), T); break;
    case 4: writeFmt(IOUT, "(' GEOMETRY FACTOR IS NOT IMPLEMENTED')"); break;
    default: break;
  }
  values[3] = 0.0;
  // The fourth value is a constant or a table over time, never over T, so exchangeWindowSlopes has
  // no slope to give for it.
  if (code(W, w, 17) == 0) values[3] = W.word(w, 18);
  if (code(W, w, 17) == 1) values[3] = tableValue(TABDAT, TABDIR, code(W, w, 18), time);
}

void exchangeWindowSlopes(const BoundaryWindows& W, std::int32_t w, double time, double T,
                          View<double> TABDAT, View<std::int32_t> TABDIR, double slopes[4]) {
  // The tests below mirror the codes by which ENVHTX reads a table over T: 2 and 3 in word 9, 2 in
  // word 13. A new code of that sort there needs its slope here too.
  slopes[0] = slopes[1] = slopes[2] = slopes[3] = 0.0;
  const std::int32_t c2 = code(W, w, 9), t2 = code(W, w, 10);
  if (c2 == 2) slopes[1] = tableSlope(TABDAT, TABDIR, t2, T);
  if (c2 == 3) slopes[1] = tableSlope2(TABDAT, TABDIR, t2, time, T, code(W, w, 11), code(W, w, 12));
  if (code(W, w, 13) == 2) slopes[2] = tableSlope(TABDAT, TABDIR, code(W, w, 14), T);
}

void carbonWindowValues(const BoundaryWindows& W, std::int32_t w, double time, double c,
                        View<double> TABDAT, View<std::int32_t> TABDIR, double values[3]) {
  values[0] = codedValue(W, w, 7, time, TABDAT, TABDIR);
  values[1] = windowCoefficient(W, w, time, c, TABDAT, TABDIR);
  // Word 13 is read differently from ENVHTX: a code of 2 here still means a table over time, not
  // over the boundary variable.
  values[2] = codedValue(W, w, 13, time, TABDAT, TABDIR);
}

}  // namespace kal
