/*
 * Places measuring points in the mesh by giving them an element and natural coordinates in it.
 * EXPLOC searches the elements with holds; for a point outside them all it takes the nearest
 * boundary point and reads the element from BNDELM. naturalCoordinates then finds s and t.
 * boundaryElements builds a table from boundary list position to element, the same indexing that
 * EXPLOC uses for BNDELM.
 */
#include "fem2d/geometry/measuring_points.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "fem2d/common/blocks.h"
#include "fem2d/common/die_words.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/geometry/searches.h"

namespace kal {

namespace {

// Element of e holding the point: left of or on all four edges.
bool holds(const MeshPoints& M, std::int32_t e, double xp, double yp) {
  for (int j = 1; j <= 4; ++j) {
    const std::int32_t a = M.ELMCON(j, e), b = M.ELMCON(j == 4 ? 1 : j + 1, e);
    const double xj = M.RZ(1, a), yj = M.RZ(2, a);
    if ((yp - yj) * (M.RZ(1, b) - xj) - (M.RZ(2, b) - yj) * (xp - xj) < 0.0) return false;
  }
  return true;
}

// Natural coordinates (s, t) of a point in element e by Newton's method (at most 100 steps).
void naturalCoordinates(const MeshPoints& M, std::int32_t e, double xs, double ys, double& s,
                        double& t) {
  double x[4], y[4];
  for (int j = 0; j < 4; ++j)
    x[j] = M.RZ(1, M.ELMCON(j + 1, e)), y[j] = M.RZ(2, M.ELMCON(j + 1, e));
  s = t = 0.0;
  for (int it = 0; it < 100; ++it) {
    const double N[4] = {(1 - s) * (1 - t) / 4, (1 + s) * (1 - t) / 4, (1 + s) * (1 + t) / 4,
                         (1 - s) * (1 + t) / 4};
    double rx = -xs, ry = -ys;
    for (int j = 0; j < 4; ++j) rx += N[j] * x[j], ry += N[j] * y[j];
    const double xs_ = ((x[1] - x[0]) * (1 - t) + (x[2] - x[3]) * (1 + t)) / 4;
    const double xt_ = ((x[3] - x[0]) * (1 - s) + (x[2] - x[1]) * (1 + s)) / 4;
    const double ys_ = ((y[1] - y[0]) * (1 - t) + (y[2] - y[3]) * (1 + t)) / 4;
    const double yt_ = ((y[3] - y[0]) * (1 - s) + (y[2] - y[1]) * (1 + s)) / 4;
    const double D = xs_ * yt_ - ys_ * xt_;
    if (D == 0.0) return;
    // r is the interpolated position minus the target, and this solves the 2 x 2 Jacobian system
    // for the step. In a square from (0, 0) to (2, 2) with target (1.5, 1), the start s = t = 0
    // gives rx = -0.5 and D = 1, hence ds = 0.5 and dt = 0.
    const double ds = (xt_ * ry - yt_ * rx) / D, dt = (ys_ * rx - xs_ * ry) / D;
    s += ds;
    t += dt;
    if (std::hypot(ds, dt) <= 1.0e-10) return;
  }
}

}  // namespace

std::vector<std::int32_t> boundaryElements(View<std::int32_t> ELMCON, View<std::int32_t> BNDNOD,
                                           View<double> BNDRY, std::int32_t NUMEL) {
  std::unordered_map<std::uint64_t, std::int32_t> owner;
  // The smaller node goes in the low half, so an edge has one key whichever way it is run; (3, 7)
  // and (7, 3) match.
  auto key = [](std::int32_t a, std::int32_t b) {
    const std::uint32_t lo = static_cast<std::uint32_t>(std::min(a, b));
    const std::uint32_t hi = static_cast<std::uint32_t>(std::max(a, b));
    return (static_cast<std::uint64_t>(hi) << 32) | lo;
  };
  // emplace keeps the first entry, so an edge shared by two elements stays with the lower element
  // number.
  for (std::int32_t e = 1; e <= NUMEL; ++e)
    for (int j = 1; j <= 4; ++j) owner.emplace(key(ELMCON(j, e), ELMCON(j == 4 ? 1 : j + 1, e)), e);
  std::vector<std::int32_t> list(
      static_cast<std::size_t>(std::max<std::int64_t>(BNDNOD.extent(), 0)), 0);
  for (std::int32_t b = 1; b <= RSCE.NUMBDY(); ++b) {
    const std::int32_t K = truncWord(BNDRY(dw::nodeCount, b)),
                       H = truncWord(BNDRY(dw::firstNode, b));
    // K entries of a closed list make K - 1 segments, so the last one starts at H + K - 2. A
    // segment that matches no element edge keeps 0.
    for (std::int32_t p = H; p >= 1 && p <= H + K - 2 && p + 1 <= BNDNOD.extent(); ++p) {
      const auto it = owner.find(key(BNDNOD(p), BNDNOD(p + 1)));
      if (it != owner.end()) list[static_cast<std::size_t>(p - 1)] = it->second;
    }
  }
  return list;
}

void EXPLOC(std::int32_t NPOINT, View<double> Q, const MeshPoints& M) {
  bool unlocated = false;
  for (std::int32_t i = 1; i <= NPOINT; ++i)
    if (nearestWord(Q(3, i)) == 0) unlocated = true;
  // On this run type one point without an element is enough to have all of them located again.
  if (SMTP.IRUNTP == 2 && !unlocated) return;
  for (std::int32_t i = 1; i <= NPOINT; ++i) {
    const double xp = Q(1, i), yp = Q(2, i);
    std::int32_t e = 0;
    for (std::int32_t k = 1; k <= M.NUMEL && e == 0; ++k)
      if (holds(M, k, xp, yp)) e = k;
    double target[2] = {xp, yp};
    if (e == 0) {  // the element of the nearest boundary segment
      double best = 1.0e6;
      for (std::int32_t obj = 1; obj <= M.NUMOBJ; ++obj) {
        const std::int32_t b1 = objWord(M.OBJTBL, obj, kObjFirstBdy),
                           b2 = objWord(M.OBJTBL, obj, kObjLastBdy);
        if (objWord(M.OBJTBL, obj, kObjState) != 1 || b1 == 0 || b2 == 0 || b1 > b2) continue;
        for (std::int32_t b = b1; b <= b2; ++b) {
          const std::int32_t K = nearestWord(M.BNDRY(dw::nodeCount, b)),
                             H = nearestWord(M.BNDRY(dw::firstNode, b));
          if (K < 2 || H < 1) continue;
          double foot[2] = {0.0, 0.0}, d = 1.0e6;
          std::int32_t seg = 0, side = 0;
          NEARPT(M.RZ.data(), target, foot, d, seg, K - 1, side, 1, M.BNDNOD.at(H), 1);
          if (seg < 1 || !(std::fabs(d) < best)) continue;
          best = std::fabs(d);
          // The foot replaces the point only for the natural coordinates; Q(1, i) and Q(2, i) keep
          // the given position.
          target[0] = foot[0], target[1] = foot[1];
          // Segments count from 1, so with H = 11 the third segment stands at list position 13.
          const std::int64_t at = H + seg - 1;
          e = at <= M.BNDELM.extent() ? M.BNDELM(at) : 0;
          if (e == 0 && H <= M.BNDELM.extent()) e = M.BNDELM(H);
        }
      }
      // Without an element the point's words 3 to 5 stay as they were.
      if (e == 0) continue;
    }
    double s = 0.0, t = 0.0;
    naturalCoordinates(M, e, target[0], target[1], s, t);
    Q(3, i) = e;
    Q(4, i) = s;
    Q(5, i) = t;
  }
}

}  // namespace kal
