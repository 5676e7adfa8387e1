// Shape objectives (codes 1 and 12): the region between the workpiece boundaries and a target
// outline, from the signed areas of the segments of either polyline that bound it (weighted by
// the centroid radius in axisymmetric runs), with the design derivatives of the workpiece part.
#include <cmath>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/die_words.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/optimisation_blocks.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/geometry/intersections.h"
#include "fem2d/geometry/transforms.h"
#include "fem2d/optimisation/objectives.h"
#include "fem2d/optimisation/polyline_tools.h"
#include "lib2d/format.h"

namespace kal {

namespace {

// A segment whose ends lie strictly on opposite sides also ends up as none, so it counts for
// nothing unless the caller cuts it at the crossing first.
enum class Side { none, right, left };

// Right of the other polyline: (1, 1), (0, 1), (1, 0), or (0, 0) with the midpoint right;
// left likewise with -1; anything else (or all flags 0) is neither.
Side classify(std::int32_t f1, std::int32_t f2, std::int32_t fm) {
  if (f1 == 0 && f2 == 0 && fm == 0) return Side::none;
  // The midpoint flag is consulted only when both ends lie on the other polyline: (0, 1) with fm =
  // -1 is still right, while (0, 0) with fm = -1 is left.
  const bool right = (f1 == 1 && f2 == 1) || (f1 == 0 && f2 == 1) || (f1 == 1 && f2 == 0) ||
                     (f1 == 0 && f2 == 0 && fm == 1);
  const bool left = (f1 == -1 && f2 == -1) || (f1 == 0 && f2 == -1) || (f1 == -1 && f2 == 0) ||
                    (f1 == 0 && f2 == 0 && fm == -1);
  return right ? Side::right : left ? Side::left : Side::none;
}

bool axisymmetric() { return GETP.IGEOTP == 1 || GETP.IGEOTP == 3; }

// Signed area of the triangle (origin, Q1, Q2), times the centroid radius when axisymmetric.
double contribution(const double* Q1, const double* Q2) {
  // Summed round a closed loop, these triangles give the enclosed area wherever the origin lies,
  // and swapping Q1 and Q2 flips the sign. For (1, 0) and (1, 1) the area is 0.5, and the
  // axisymmetric value is 0.5 * 2 / 3 = 1/3, a volume per radian because no 2 pi is applied.
  const double A = 0.5 * (Q1[0] * Q2[1] - Q2[0] * Q1[1]);
  return axisymmetric() ? A * (Q1[0] + Q2[0]) / 3.0 : A;
}
double contributionDerivative(const double* Q1, const double* Q2, const double* d1,
                              const double* d2) {
  const double A = 0.5 * (Q1[0] * Q2[1] - Q2[0] * Q1[1]);
  // Product rule on the area formula above. It must change together with contribution, or the
  // gradient no longer matches the objective. d1 and d2 point at the two coordinate derivatives of
  // a single design variable.
  const double dA = 0.5 * (d1[0] * Q2[1] - Q1[1] * d2[0] + Q1[0] * d2[1] - Q2[0] * d1[1]);
  if (!axisymmetric()) return dA;
  const double R = (Q1[0] + Q2[0]) / 3.0, dR = (d1[0] + d2[0]) / 3.0;
  return A * dR + R * dA;
}

// Points count from 1 and take two values each, so k = 3 starts at index 4. The pointer goes stale
// once the list grows.
const double* at(const PointList& p, std::int32_t k) {
  return &p[2 * static_cast<std::size_t>(k) - 2];
}

struct ShapeSums {
  double SUM = 0.0;
  // Indexed 1..NDV to match OBJVAL; element 0 is allocated but stays unused.
  std::vector<double> SUMD;
};

// Adds the pair (Q1, Q2) of a workpiece segment with the sensitivities of its two points
// (d1, d2: 2 NDV values each, null without sensitivities); traces under (i, j).
void addWorkpiecePair(ShapeSums& s, const double* Q1, const double* Q2, const double* d1,
                      const double* d2, std::int32_t i, std::int32_t j) {
  const std::int32_t ndv = OPTIM1.NDV();
  if (d1 != nullptr)
    for (std::int32_t k = 1; k <= ndv; ++k) {
      // Each design variable owns two consecutive values: variable 3 is read from offsets 4 and 5
      // of d1 and d2.
      const double dd = contributionDerivative(Q1, Q2, d1 + 2 * (k - 1), d2 + 2 * (k - 1));
      s.SUMD[k] += dd;
      writeFree(kTraceUnit, {i, j, k, dd, s.SUMD[k]});
    }
  const double DA = contribution(Q1, Q2);
  s.SUM += DA;
  writeFree(kTraceUnit, {i, j, DA, s.SUM});
}

// The target segments against the closed workpiece polyline W: right of it in their own
// direction (both codes), left of it reversed (code 1 only).
void targetSegments(ShapeSums& s, const PointList& T, const PointList& W, std::int32_t code) {
  // Runs over consecutive point pairs, so a list of n points gives n - 1 segments, and a list with
  // fewer than two points adds nothing.
  for (std::int32_t j = 1; j < pointCount(T); ++j) {
    const double* P1 = at(T, j);
    const double* P2 = at(T, j + 1);
    const double PM[2] = {(P1[0] + P2[0]) / 2, (P1[1] + P2[1]) / 2};
    const std::int32_t f1 = sideOf(W, P1), f2 = sideOf(W, P2), fm = sideOf(W, PM);
    writeFree(kTraceUnit, {0, j, j + 1, f1, f2, fm});
    const Side side = classify(f1, f2, fm);
    // Code 12 keeps just the target pieces right of W, the counterpart of the left workpiece
    // pieces that the callers keep for that code.
    if (side == Side::none || (side == Side::left && code == 12)) continue;
    // The reversal changes only the sign, since the radius factor is symmetric in the two ends. It
    // makes the left pieces run the opposite way round, so both kinds of region add up instead of
    // cancelling.
    const double DA = side == Side::right ? contribution(P1, P2) : contribution(P2, P1);
    s.SUM += DA;
    writeFree(kTraceUnit, {j, j + 1, DA, s.SUM});
  }
}

// The workpiece polyline of boundary record ib: the nodes of its list.
PointList nodePolyline(const ObjectiveModel& m, std::int32_t IBN, std::int32_t NBN) {
  PointList w;
  // IBN is a position in BNDNOD counted from 1, and NBN nodes give NBN - 1 segments.
  for (std::int32_t i = 1; i <= NBN; ++i) {
    const std::int32_t n = m.BNDNOD(IBN + i - 1);
    w.push_back(m.RZ(1, n));
    w.push_back(m.RZ(2, n));
  }
  return w;
}

// The target outline (trace record 1: its area, or its volume measure when axisymmetric; 0
// when the outline does not close) and the boundaries of the meshed plastic objects.
template <class PerBoundary>
void shapeObjective(const ObjectiveModel& m, const ObjectiveTail& t, PerBoundary&& boundary) {
  // Done before the test on t.param, so a run without a target still writes an objective, with the
  // zeroed values.
  OPTIM1.zeroObjective();
  const std::int32_t ndv = OPTIM1.NDV();
  if (t.param > 0) {
    const OutlineEntities target = outlineEntities(m, firstBoundaryOf(m, t.param));
    double area = 0.0, volume = 0.0;
    std::int32_t err = 0;
    // The size of the target goes to the trace only; the objective below is built from the segment
    // sums.
    CLSCRV(target.ent, target.count, area, volume, err);
    writeFree(kTraceUnit, {err != 0 ? 0.0 : axisymmetric() ? volume : area});
    // One accumulator serves all boundaries of all plastic objects, so the callback must add to it
    // and never reset it.
    ShapeSums s;
    s.SUMD.assign(static_cast<std::size_t>(ndv) + 1, 0.0);
    for (std::int32_t obj = 1; obj <= RSCE.NUMOBJ(); ++obj) {
      if (!meshedOfType(m, obj, kPlastic)) continue;
      const std::int32_t b1 = objWord(m.OBJTBL, obj, kObjFirstBdy),
                         b2 = objWord(m.OBJTBL, obj, kObjLastBdy);
      if (b1 == 0 || b2 == 0) continue;
      for (std::int32_t ib = b1; ib <= b2; ++ib) {
        const std::int32_t NBN = truncWord(m.BNDRY(dw::nodeCount, ib)),
                           IBN = truncWord(m.BNDRY(dw::firstNode, ib));
        // A segment needs two nodes, and list positions start at 1.
        if (NBN < 2 || IBN < 1) continue;
        // The target polyline is built anew for each boundary because the callback alters its
        // copy; a shared one would carry the points of one boundary into the next.
        boundary(s, outlinePolyline(target), IBN, NBN);
      }
    }
    OPTIM1.OBJVAL(0) = s.SUM;
    if (OPTIM1.sensitivities())
      for (std::int32_t k = 1; k <= ndv; ++k) OPTIM1.OBJVAL(k) = s.SUMD[k];
    // The reference is a constant, so it is subtracted from the value but not from the
    // derivatives; both get the same scaling.
    if (t.kind == 2) {
      OPTIM1.OBJVAL(0) = scaledBy(s.SUM - t.ref, t.ref);
      if (OPTIM1.sensitivities())
        for (std::int32_t k = 1; k <= ndv; ++k) OPTIM1.OBJVAL(k) = scaledBy(s.SUMD[k], t.ref);
    }
  }
  writeObjective(t);
}

}  // namespace

// Works on refined copies of both polylines, so a piece is judged whole by the flags of its ends
// and midpoint. Derivatives come from a table with one column per refined workpiece point, which
// PLYSNS fills.
void OBJSHP(const ObjectiveModel& m, const ObjectiveTail& t) {
  const std::int32_t ndv = OPTIM1.NDV();
  const bool sens = OPTIM1.sensitivities();
  shapeObjective(m, t, [&](ShapeSums& s, PointList XT, std::int32_t IBN, std::int32_t NBN) {
    PointList XW = nodePolyline(m, IBN, NBN);
    PointAttributes IA;
    // Three attribute words per workpiece point, starting with the node number. They must stay in
    // step with XW, because the trace and PLYSNS index them by point.
    for (std::int32_t i = 1; i <= NBN; ++i) IA.insert(IA.end(), {m.BNDNOD(IBN + i - 1), 0, 0});
    INSCRS(XT, XW);
    INSCRA(XW, XT, IA);
    for (std::int32_t i = 1; i <= pointCount(XT); ++i)
      writeFree(kTraceUnit, {i, at(XT, i)[0], at(XT, i)[1]});
    for (std::int32_t i = 1; i <= pointCount(XW); ++i)
      writeFree(kTraceUnit, {i, at(XW, i)[0], at(XW, i)[1], IA[3 * (i - 1)], IA[3 * (i - 1) + 1],
                             IA[3 * (i - 1) + 2]});
    // The column length exceeds the 2 NDV values used here by four: with NDV = 3 a point takes 10
    // doubles, of which 6 are read. dp below must use the same stride.
    const std::int32_t ldd = 2 * ndv + 4;
    std::vector<double> dxw;
    if (sens) {
      // Sized after the insertions, since the number of columns is the final point count of XW.
      dxw.assign(static_cast<std::size_t>(ldd) * pointCount(XW), 0.0);
      View<double> D(dxw.data(), ldd, static_cast<std::int64_t>(dxw.size()));
      PLYSNS(XW, XT, IA, D, m.SENNOD, ndv, m.RZ);
      for (std::int32_t i = 1; i <= pointCount(XW); ++i) {
        std::vector<FmtArg> line = {i};
        for (std::int32_t w = 1; w <= 2 * ndv; ++w) line.emplace_back(D(w, i));
        writeFree(kTraceUnit, line);
      }
    }
    // The null pointer tells addWorkpiecePair to leave the derivatives out.
    auto dp = [&](std::int32_t g) {
      return sens ? &dxw[static_cast<std::size_t>(ldd) * (g - 1)] : nullptr;
    };
    for (std::int32_t i = 1; i < pointCount(XW); ++i) {
      const double* P1 = at(XW, i);
      const double* P2 = at(XW, i + 1);
      const double PM[2] = {(P1[0] + P2[0]) / 2, (P1[1] + P2[1]) / 2};
      const std::int32_t f1 = sideOf(XT, P1), f2 = sideOf(XT, P2), fm = sideOf(XT, PM);
      writeFree(kTraceUnit, {i, i + 1, f1, f2, fm});
      const Side side = classify(f1, f2, fm);
      if (side == Side::right && t.code != 12)
        addWorkpiecePair(s, P1, P2, dp(i), dp(i + 1), i, i + 1);
      // The points and their derivative columns must be swapped together, or each derivative would
      // belong to the wrong end.
      if (side == Side::left) addWorkpiecePair(s, P2, P1, dp(i + 1), dp(i), i, i + 1);
    }
    targetSegments(s, XT, XW, t.code);
  });
}

// Unlike OBJSHP, keeps the workpiece segments as they are between nodes and cuts a straddling one
// on the spot. The nodal sensitivities can then be used directly, and only the crossing point
// needs interpolated ones.
void OBJSHA(const ObjectiveModel& m, const ObjectiveTail& t) {
  const std::int32_t ndv = OPTIM1.NDV();
  const bool sens = OPTIM1.sensitivities();
  shapeObjective(m, t, [&](ShapeSums& s, PointList XT, std::int32_t IBN, std::int32_t NBN) {
    const PointList XW = nodePolyline(m, IBN, NBN);
    INSCRS(XT, XW);
    for (std::int32_t i = 1; i <= pointCount(XT); ++i)
      writeFree(kTraceUnit, {i, at(XT, i)[0], at(XT, i)[1]});
    std::vector<double> dX(2 * static_cast<std::size_t>(ndv) + 2, 0.0);
    std::vector<double> zero(dX.size(), 0.0);
    // The last start position is one short of the list end because p + 1 is read too: IBN = 11 and
    // NBN = 5 give segments 11 to 14.
    for (std::int32_t p = IBN; p <= IBN + NBN - 2; ++p) {
      const std::int32_t na = m.BNDNOD(p), nb = m.BNDNOD(p + 1);
      const double P1[2] = {m.RZ(1, na), m.RZ(2, na)}, P2[2] = {m.RZ(1, nb), m.RZ(2, nb)};
      const double PM[2] = {(P1[0] + P2[0]) / 2, (P1[1] + P2[1]) / 2};
      const std::int32_t f1 = sideOf(XT, P1), f2 = sideOf(XT, P2), fm = sideOf(XT, PM);
      writeFree(kTraceUnit, {na, nb, f1, f2, fm});
      const double* d1 = sens ? &m.SENNOD(1, na) : nullptr;
      const double* d2 = sens ? &m.SENNOD(1, nb) : nullptr;
      // The segment's pieces: (first piece right of the target, second piece reversed left).
      struct Piece {
        const double *q1, *q2, *dq1, *dq2;
      };
      Piece right{nullptr, nullptr, nullptr, nullptr}, left = right;
      // Declared outside the split branch because the pieces keep pointers to X until the sums
      // below are done.
      double X[2] = {0.0, 0.0};
      // An end lying on the target (flag 0) needs no cut and goes to classify.
      const bool split = (f1 == -1 && f2 == 1) || (f1 == 1 && f2 == -1);
      if (split) {
        bool hit = false;
        for (std::int32_t j = 1; j < pointCount(XT); ++j) {
          std::int32_t flag = 0;
          SEGINT(P1, P2, at(XT, j), at(XT, j + 1), X, flag, 1.0e-11);
          hit = hit || flag == 1;
        }
        // Without a crossing both pieces stay null and the segment adds zero.
        if (hit) {
          const double l = std::hypot(P2[0] - P1[0], P2[1] - P1[1]);
          // Fraction of the segment up to the crossing: P1 = (0, 0), P2 = (4, 0) and X = (1, 0)
          // give w = 0.25, so dX is 0.75 d1 + 0.25 d2. A segment of zero length takes w = 0.
          const double w = l > 0.0 ? std::hypot(X[0] - P1[0], X[1] - P1[1]) / l : 0.0;
          for (std::size_t k = 0; sens && k < 2 * static_cast<std::size_t>(ndv); ++k)
            dX[k] = (1 - w) * d1[k] + w * d2[k];
          const double* dx = t.code == 12 ? zero.data() : dX.data();
          // With P1 on the left, X to P2 runs forward as the right piece and P1 to X is reversed
          // into X to P1; the other branch mirrors this.
          if (f1 == -1) {
            right = {X, P2, dX.data(), d2};
            left = {X, P1, dx, d1};
          } else {
            right = {P1, X, d1, dX.data()};
            left = {P2, X, d2, dx};
          }
        }
      } else {
        const Side side = classify(f1, f2, fm);
        if (side == Side::right) right = {P1, P2, d1, d2};
        if (side == Side::left) left = {P2, P1, d2, d1};
      }
      // Placed after both branches, so code 12 drops right pieces of whole and cut segments alike.
      if (t.code == 12) right = {nullptr, nullptr, nullptr, nullptr};
      const double DA1 = right.q1 ? contribution(right.q1, right.q2) : 0.0;
      const double DA2 = left.q1 ? contribution(left.q1, left.q2) : 0.0;
      for (std::int32_t k = 1; sens && k <= ndv; ++k) {
        auto deriv = [&](const Piece& c) {
          return c.q1 ? contributionDerivative(c.q1, c.q2, c.dq1 + 2 * (k - 1), c.dq2 + 2 * (k - 1))
                      : 0.0;
        };
        const double dd1 = deriv(right), dd2 = deriv(left);
        s.SUMD[k] += dd1 + dd2;
        writeFree(kTraceUnit, {na, nb, k, dd1, dd2, s.SUMD[k]});
      }
      s.SUM += DA1 + DA2;
      writeFree(kTraceUnit, {na, nb, DA1, DA2, s.SUM});
    }
    targetSegments(s, XT, XW, t.code);
  });
}

}  // namespace kal
