#include "fem2d/steady/point_location.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "fem2d/common/blocks.h"
#include "fem2d/geometry/projections.h"
#include "fem2d/geometry/searches.h"
#include "lib2d/format.h"

namespace kal {

namespace {

constexpr double kBoxGrowth = static_cast<double>(0.05f);
constexpr double kFarBound = 100000.0;  // start distance of the outline searches
constexpr double kBestStart = 1000000.0;
constexpr double kTol = static_cast<double>(1.0e-14f);
constexpr double kInside = static_cast<double>(1.001f);

std::int32_t cornerNode(View<std::int32_t> ELMCON, std::int32_t e, int k) {
  return ELMCON(4 * static_cast<std::int64_t>(e - 1) + k);
}

void elementCorners(View<double> X, View<std::int32_t> ELMCON, std::int32_t e, double* xy) {
  for (int k = 0; k < 4; ++k) {
    const std::int64_t n = cornerNode(ELMCON, e, k + 1);
    xy[2 * k] = X(2 * n - 1);
    xy[2 * k + 1] = X(2 * n);
  }
}

// The natural coordinates of the point at parameter u (cut to [0, 1]) of P's projection on
// side m (corner m to corner m + 1, 1-based) of the element of corners xy.
void sideCoordinates(const double* xy, int m, const double* P, double* ST) {
  const int m2 = m % 4 + 1;
  double q[2] = {P[0], P[1]};
  double len = 0.0, dist = 0.0, u = 0.0;
  PRJSEG(q, xy + 2 * (m - 1), xy + 2 * (m2 - 1), len, dist, u, 1);
  u = std::clamp(u, 0.0, 1.0);
  for (int c = 0; c < 2; ++c)
    ST[c] = (1.0 - u) * kNaturalCorner[m - 1][c] + u * kNaturalCorner[m2 - 1][c];
}

// First-pass test of FNDELM: P in the element's box, on or inside its outline and mapped
// inside by PNTQD4.
bool holdsPoint(View<double> X, View<double> BOX, View<std::int32_t> ELMCON, std::int32_t e,
                const double* P, double* ST) {
  if (P[0] < BOX(1, e) || P[0] > BOX(2, e) || P[1] < BOX(3, e) || P[1] > BOX(4, e)) return false;
  double xy[8];
  elementCorners(X, ELMCON, e, xy);
  double foot[2] = {0.0, 0.0}, dist = kFarBound;
  std::int32_t seg = 0, side = 1;
  NEARPT(xy, P, foot, dist, seg, 4, side, 1, nullptr, 0);
  if (side != -1 && side != 0) return false;
  double s = 0.0, t = 0.0;
  std::int32_t status = 1;
  PNTQD4(xy, P, s, t, status);
  if (status != 0) return false;
  ST[0] = s;
  ST[1] = t;
  return true;
}

// Second-pass measure of FNDELM: the distance of P from the element's outline and the natural
// coordinates of P moved onto the nearest side. False when no side lies within reach.
bool outlineDistance(View<double> X, View<std::int32_t> ELMCON, std::int32_t e, const double* P,
                     double& d, double* ST) {
  double xy[8];
  elementCorners(X, ELMCON, e, xy);
  double foot[2] = {0.0, 0.0}, dist = kFarBound;
  std::int32_t seg = 0, side = 0;
  NEARPT(xy, P, foot, dist, seg, 4, side, 1, nullptr, 0);
  if (seg == 0) return false;
  d = std::fabs(dist);
  sideCoordinates(xy, seg, P, ST);
  return true;
}

// The element sides of a set of elements that no other element of the set runs through in
// the opposite direction, chained into loops.
BoundaryLoops boundaryLoops(std::int32_t count, View<std::int32_t> ELMCON, std::int32_t first,
                            bool dropCollapsed) {
  struct Edge {
    std::int32_t a, b;
  };
  std::vector<Edge> edges;
  edges.reserve(4 * static_cast<std::size_t>(std::max(count, 0)));
  for (std::int32_t e = first; e < first + count; ++e)
    for (int k = 1; k <= 4; ++k) {
      const std::int32_t a = cornerNode(ELMCON, e, k), b = cornerNode(ELMCON, e, k % 4 + 1);
      if (dropCollapsed && a == b) continue;
      edges.push_back({a, b});
    }
  auto key = [](std::int32_t a, std::int32_t b) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) |
           static_cast<std::uint32_t>(b);
  };
  // Edges by their nodes, in list order; a cursor per pair of nodes skips the edges that are
  // no longer candidates (already passed or cancelled).
  std::unordered_map<std::uint64_t, std::vector<std::size_t>> byNodes;
  for (std::size_t i = 0; i < edges.size(); ++i) byNodes[key(edges[i].a, edges[i].b)].push_back(i);
  std::unordered_map<std::uint64_t, std::size_t> cursor;
  std::vector<char> cancelled(edges.size(), 0);
  std::vector<std::size_t> kept;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    if (cancelled[i]) continue;
    const std::uint64_t reverse = key(edges[i].b, edges[i].a);
    auto it = byNodes.find(reverse);
    bool paired = false;
    if (it != byNodes.end()) {
      std::size_t& c = cursor[reverse];
      const std::vector<std::size_t>& list = it->second;
      while (c < list.size() && (list[c] <= i || cancelled[list[c]])) ++c;
      if (c < list.size()) {
        cancelled[list[c]] = 1;
        paired = true;
      }
    }
    if (!paired) kept.push_back(i);
  }

  // Loops: each untaken kept edge starts one; the chain goes on with the first untaken kept
  // edge after the starting one whose first node is the last node appended.
  std::unordered_map<std::int32_t, std::vector<std::size_t>> startingAt;  // kept positions
  for (std::size_t p = 0; p < kept.size(); ++p) startingAt[edges[kept[p]].a].push_back(p);
  std::vector<char> taken(kept.size(), 0);
  BoundaryLoops out;
  for (std::size_t p0 = 0; p0 < kept.size(); ++p0) {
    if (taken[p0]) continue;
    taken[p0] = 1;
    const std::int32_t start = static_cast<std::int32_t>(out.nodes.size()) + 1;
    out.nodes.push_back(edges[kept[p0]].a);
    out.nodes.push_back(edges[kept[p0]].b);
    for (;;) {
      const std::vector<std::size_t>& next = startingAt[out.nodes.back()];
      auto q = std::find_if(next.begin(), next.end(),
                            [&](std::size_t p) { return p > p0 && !taken[p]; });
      if (q == next.end()) break;
      taken[*q] = 1;
      out.nodes.push_back(edges[kept[*q]].b);
    }
    out.loops.push_back({start, static_cast<std::int32_t>(out.nodes.size())});
    out.nodes.push_back(0);
  }
  if (out.nodes.empty())
    out.nodes.push_back(-1);
  else
    out.nodes.back() = -1;
  return out;
}

}  // namespace

void ELMBOX(View<double> X, View<double> BOX, View<std::int32_t> ELMCON, std::int32_t first,
            std::int32_t last) {
  for (std::int32_t e = first; e <= last; ++e) {
    double xy[8];
    elementCorners(X, ELMCON, e, xy);
    double x0 = xy[0], x1 = xy[0], y0 = xy[1], y1 = xy[1];
    for (int k = 1; k < 4; ++k) {
      x0 = std::min(x0, xy[2 * k]);
      x1 = std::max(x1, xy[2 * k]);
      y0 = std::min(y0, xy[2 * k + 1]);
      y1 = std::max(y1, xy[2 * k + 1]);
    }
    const double w = x1 - x0, h = y1 - y0;
    BOX(1, e) = x0 - kBoxGrowth * w;
    BOX(2, e) = x1 + kBoxGrowth * w;
    BOX(3, e) = y0 - kBoxGrowth * h;
    BOX(4, e) = y1 + kBoxGrowth * h;
  }
}

BoundaryLoops BNDEDG(std::int32_t count, View<std::int32_t> ELMCON, std::int32_t first) {
  return boundaryLoops(count, ELMCON, first, false);
}

BoundaryLoops SSEDGE(std::int32_t count, View<std::int32_t> ELMCON, std::int32_t first) {
  return boundaryLoops(count, ELMCON, first, true);
}

void PNTQD4(const double* XY, const double* P, double& S, double& T, std::int32_t& STATUS) {
  // The bilinear map as two equations a st + b s + c t + d = 0 (x, then y).
  double eq[2][4];
  for (int c = 0; c < 2; ++c) {
    const double v1 = XY[c], v2 = XY[2 + c], v3 = XY[4 + c], v4 = XY[6 + c];
    eq[c][0] = (v1 - v2 + v3 - v4) / 4.0;
    eq[c][1] = (-v1 + v2 + v3 - v4) / 4.0;
    eq[c][2] = (-v1 - v2 + v3 + v4) / 4.0;
    eq[c][3] = (v1 + v2 + v3 + v4) / 4.0 - P[c];
  }
  auto scaleBy = [](double* q) {
    const double a = q[0];
    for (int i = 0; i < 4; ++i) q[i] /= a;
    q[0] = 1.0;
  };
  if (std::fabs(eq[0][0]) > kTol) scaleBy(eq[0]);
  if (std::fabs(eq[1][0]) >= kTol) scaleBy(eq[1]);
  // A linear equation bl s + cl t + dl = 0 and a bilinear one (a, b, c, d).
  double bl, cl, dl;
  const double* q;
  if (eq[0][0] == eq[1][0]) {
    bl = eq[1][1] - eq[0][1];
    cl = eq[1][2] - eq[0][2];
    dl = eq[1][3] - eq[0][3];
    q = eq[0];
  } else if (std::fabs(eq[0][0]) > kTol) {
    bl = eq[1][1], cl = eq[1][2], dl = eq[1][3];
    q = eq[0];
  } else {
    bl = eq[0][1], cl = eq[0][2], dl = eq[0][3];
    q = eq[1];
  }
  const double a = q[0], b = q[1], c = q[2], d = q[3];
  auto nonZero = [](double v) { return v == 0.0 ? kTol : v; };
  auto inRange = [](double v) { return v >= -kInside && v <= kInside; };
  double s = 0.0, t = 0.0;
  STATUS = 1;
  if (std::fabs(bl) <= kTol) {
    t = -dl / cl;
    s = -(c * t + d) / nonZero(a * t + b);
  } else if (std::fabs(cl) <= kTol) {
    s = -dl / bl;
    t = -(b * s + d) / nonZero(a * s + c);
  } else {
    const double qa = -a * bl / cl;
    const double qb = b - a * dl / cl - c * bl / cl;
    const double qc = d - c * dl / cl;
    if (std::fabs(qa) <= kTol) {
      s = -qc / qb;
      t = -(bl * s + dl) / cl;
    } else {
      const double disc = qb * qb - 4.0 * qa * qc;
      if (disc < 0.0) return;
      // The roots (sqrt(disc) - qb) / 2qa and -(qb + sqrt(disc)) / 2qa, each taken in the
      // form that does not subtract nearly equal numbers.
      const double root = std::sqrt(disc);
      double s1, s2;
      if (qb >= 0.0) {
        const double w = -0.5 * (qb + root);
        s2 = w / qa;
        s1 = w != 0.0 ? qc / w : (root - qb) / (2.0 * qa);
      } else {
        const double w = 0.5 * (root - qb);
        s1 = w / qa;
        s2 = qc / w;
      }
      const double t1 = -(bl * s1 + dl) / cl, t2 = -(bl * s2 + dl) / cl;
      if (inRange(s1) && inRange(t1)) {
        s = s1, t = t1;
      } else if (inRange(s2) && inRange(t2)) {
        s = s2, t = t2;
      } else {
        return;
      }
    }
  }
  if (!inRange(s) || !inRange(t)) return;
  S = std::clamp(s, -1.0, 1.0);
  T = std::clamp(t, -1.0, 1.0);
  STATUS = 0;
}

void FNDELM(View<double> X, View<double> BOX, const double* P, double* ST,
            View<std::int32_t> ELMCON, std::int32_t first, std::int32_t last,
            std::int32_t& element) {
  element = 0;
  for (std::int32_t e = first; e <= last; ++e)
    if (holdsPoint(X, BOX, ELMCON, e, P, ST)) {
      element = e;
      return;
    }
  double best = kBestStart;
  for (std::int32_t e = first; e <= last; ++e) {
    double d = 0.0, st[2];
    if (!outlineDistance(X, ELMCON, e, P, d, st) || !(d < best)) continue;
    best = d;
    element = e;
    ST[0] = st[0];
    ST[1] = st[1];
  }
}

void FNDBND(View<double> X, const double* P, const BoundaryLoops& loops, View<std::int32_t> ELMCON,
            double* ST, std::int32_t first, std::int32_t last, std::int32_t& element) {
  element = 0;
  double dist = kFarBound;
  std::int32_t segment = 0;
  std::size_t loop = 0;
  for (std::size_t i = 0; i < loops.loops.size(); ++i) {
    const std::int32_t start = loops.loops[i][0];
    const std::int32_t n = loops.loops[i][1] - start;
    double foot[2] = {0.0, 0.0};
    std::int32_t seg = 0, side = 0;
    NEARPT(X.data(), P, foot, dist, seg, n, side, 1, &loops.nodes[start - 1], 1);
    if (seg != 0) {
      segment = seg;
      loop = i;
    }
  }
  if (segment == 0) return;
  const std::int32_t start = loops.loops[loop][0];
  const std::int32_t n = loops.loops[loop][1] - start;
  const std::int32_t na = loops.node(start + segment - 1);
  const std::int32_t nb = loops.node(segment == n ? start : start + segment);
  for (std::int32_t e = first; e <= last; ++e)
    for (int k = 1; k <= 4; ++k) {
      if (cornerNode(ELMCON, e, k) != na || cornerNode(ELMCON, e, k % 4 + 1) != nb) continue;
      double xy[8];
      elementCorners(X, ELMCON, e, xy);
      sideCoordinates(xy, k, P, ST);
      element = e;
      return;
    }
}

void FNDST(View<double> X, View<double> POINTS, View<double> ST, std::int32_t firstPoint,
           std::int32_t lastPoint, View<std::int32_t> ELMCON, std::int32_t first, std::int32_t last,
           View<std::int32_t> ELEMENTS) {
  ElementLocator locator(X, ELMCON, first, last);
  for (std::int32_t i = firstPoint; i <= lastPoint; ++i) {
    const double p[2] = {POINTS(2 * static_cast<std::int64_t>(i) - 1),
                         POINTS(2 * static_cast<std::int64_t>(i))};
    double st[2] = {0.0, 0.0};
    const std::int32_t e = locator.locate(p, st);
    ELEMENTS(i) = e;
    if (e == 0) {
      writeFree(IOUT, {"Fail to find element in FNDST"});
      continue;
    }
    ST(2 * static_cast<std::int64_t>(i) - 1) = st[0];
    ST(2 * static_cast<std::int64_t>(i)) = st[1];
  }
}

// --- The bucket grid ---

ElementLocator::ElementLocator(View<double> X, View<std::int32_t> ELMCON, std::int32_t first,
                               std::int32_t last)
    : X_(X), ELMCON_(ELMCON), first_(first), last_(last) {
  const std::int32_t m = std::max(last - first + 1, 0);
  boxStore_.assign(4 * static_cast<std::size_t>(std::max(last, 0)), 0.0);
  BOX_ = View<double>(boxStore_.data(), 4, static_cast<std::int64_t>(boxStore_.size()));
  seen_.assign(static_cast<std::size_t>(std::max(last, 0)) + 1, 0);
  if (m == 0) return;
  ELMBOX(X, BOX_, ELMCON, first, last);
  double x1 = -std::numeric_limits<double>::infinity(), y1 = x1;
  x0_ = y0_ = std::numeric_limits<double>::infinity();
  for (std::int32_t e = first; e <= last; ++e) {
    x0_ = std::min(x0_, BOX_(1, e));
    x1 = std::max(x1, BOX_(2, e));
    y0_ = std::min(y0_, BOX_(3, e));
    y1 = std::max(y1, BOX_(4, e));
  }
  const double w = x1 - x0_, h = y1 - y0_;
  constexpr std::int32_t kMaxCells = 4096;  // per direction
  if (w > 0.0 && h > 0.0) {
    const double n = std::sqrt(static_cast<double>(m) * w / h);
    nx_ = static_cast<std::int32_t>(std::clamp(std::ceil(n), 1.0, double(kMaxCells)));
    ny_ = static_cast<std::int32_t>(
        std::clamp(std::ceil(static_cast<double>(m) / nx_), 1.0, double(kMaxCells)));
  } else if (w > 0.0) {
    nx_ = std::clamp(m, 1, kMaxCells);
  } else if (h > 0.0) {
    ny_ = std::clamp(m, 1, kMaxCells);
  }
  hx_ = w > 0.0 ? w / nx_ : 1.0;
  hy_ = h > 0.0 ? h / ny_ : 1.0;
  margin_ = 1.0e-12 * (std::fabs(x0_) + std::fabs(x1) + std::fabs(y0_) + std::fabs(y1) + w + h);
  // Every element in the cells its box overlaps, in element order within a cell.
  const std::size_t cells = static_cast<std::size_t>(nx_) * static_cast<std::size_t>(ny_);
  cellStart_.assign(cells + 1, 0);
  auto forCells = [&](std::int32_t e, auto&& f) {
    for (std::int32_t j = cellY(BOX_(3, e)); j <= cellY(BOX_(4, e)); ++j)
      for (std::int32_t i = cellX(BOX_(1, e)); i <= cellX(BOX_(2, e)); ++i)
        f(static_cast<std::size_t>(j) * nx_ + static_cast<std::size_t>(i));
  };
  for (std::int32_t e = first; e <= last; ++e)
    forCells(e, [&](std::size_t c) { ++cellStart_[c + 1]; });
  for (std::size_t c = 0; c < cells; ++c) cellStart_[c + 1] += cellStart_[c];
  cellItems_.assign(static_cast<std::size_t>(cellStart_[cells]), 0);
  std::vector<std::int32_t> fill(cellStart_.begin(), cellStart_.end() - 1);
  for (std::int32_t e = first; e <= last; ++e)
    forCells(e, [&](std::size_t c) { cellItems_[static_cast<std::size_t>(fill[c]++)] = e; });
}

std::int32_t ElementLocator::cellX(double x) const {
  const double c = std::floor((x - x0_) / hx_);
  if (!(c > 0.0)) return 0;
  return c >= nx_ - 1 ? nx_ - 1 : static_cast<std::int32_t>(c);
}

std::int32_t ElementLocator::cellY(double y) const {
  const double c = std::floor((y - y0_) / hy_);
  if (!(c > 0.0)) return 0;
  return c >= ny_ - 1 ? ny_ - 1 : static_cast<std::int32_t>(c);
}

std::int32_t ElementLocator::locate(const double* P, double* ST) {
  if (last_ < first_) return 0;
  const std::size_t c = static_cast<std::size_t>(cellY(P[1])) * nx_ + cellX(P[0]);
  for (std::int32_t k = cellStart_[c]; k < cellStart_[c + 1]; ++k)
    if (holdsPoint(X_, BOX_, ELMCON_, cellItems_[static_cast<std::size_t>(k)], P, ST))
      return cellItems_[static_cast<std::size_t>(k)];
  return nearest(P, ST);
}

// The second pass of FNDELM by rings of cells around the point's cell: an element whose box
// lies wholly outside the rings searched is at least as far as the nearest cell outside them,
// so the search ends when that bound exceeds the best distance (ties go to the lower element,
// as in the scan over all elements).
std::int32_t ElementLocator::nearest(const double* P, double* ST) {
  if (++stamp_ == 0) {
    std::fill(seen_.begin(), seen_.end(), 0u);
    stamp_ = 1;
  }
  const std::int32_t cx = cellX(P[0]), cy = cellY(P[1]);
  double best = kBestStart;
  std::int32_t element = 0;
  auto visit = [&](std::int32_t i, std::int32_t j) {
    const std::size_t c = static_cast<std::size_t>(j) * nx_ + static_cast<std::size_t>(i);
    for (std::int32_t k = cellStart_[c]; k < cellStart_[c + 1]; ++k) {
      const std::int32_t e = cellItems_[static_cast<std::size_t>(k)];
      if (seen_[static_cast<std::size_t>(e)] == stamp_) continue;
      seen_[static_cast<std::size_t>(e)] = stamp_;
      double d = 0.0, st[2];
      if (!outlineDistance(X_, ELMCON_, e, P, d, st)) continue;
      if (d < best || (d == best && e < element)) {
        best = d;
        element = e;
        ST[0] = st[0];
        ST[1] = st[1];
      }
    }
  };
  for (std::int32_t r = 0;; ++r) {
    const std::int32_t i0 = cx - r, i1 = cx + r, j0 = cy - r, j1 = cy + r;
    for (std::int32_t j = std::max(j0, 0); j <= std::min(j1, ny_ - 1); ++j) {
      if (j == j0 || j == j1) {
        for (std::int32_t i = std::max(i0, 0); i <= std::min(i1, nx_ - 1); ++i) visit(i, j);
      } else {
        if (i0 >= 0) visit(i0, j);
        if (i1 <= nx_ - 1 && i1 != i0) visit(i1, j);
      }
    }
    // The cells left beyond the rings lie right of, left of, above or below them: the
    // distance from P to each of those parts of the grid bounds every element there.
    const double gx1 = x0_ + nx_ * hx_, gy1 = y0_ + ny_ * hy_;
    auto toPart = [&](double a, double b, double c, double d) {
      return std::hypot(std::max({a - P[0], 0.0, P[0] - b}), std::max({c - P[1], 0.0, P[1] - d}));
    };
    double bound = std::numeric_limits<double>::infinity();
    if (i1 + 1 <= nx_ - 1) bound = std::min(bound, toPart(x0_ + (i1 + 1) * hx_, gx1, y0_, gy1));
    if (i0 - 1 >= 0) bound = std::min(bound, toPart(x0_, x0_ + i0 * hx_, y0_, gy1));
    if (j1 + 1 <= ny_ - 1) bound = std::min(bound, toPart(x0_, gx1, y0_ + (j1 + 1) * hy_, gy1));
    if (j0 - 1 >= 0) bound = std::min(bound, toPart(x0_, gx1, y0_, y0_ + j0 * hy_));
    if (bound == std::numeric_limits<double>::infinity()) break;
    if (bound - margin_ > best) break;
  }
  return element;
}

}  // namespace kal
