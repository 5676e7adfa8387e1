/*
 * Moves a list of surface nodes sideways along their normals and repairs the mesh around them, in
 * steps that share one SurfacePass. collectEntries resets the pass and copies the points;
 * leadSweep and trailSweep fill the unscaled moves A2 and the normals A3 for the two ends;
 * baseScale derives a factor from A2, and applyMoves applies a factor to the copy A1. The mesh
 * sees none of this until writeBack. chordFlow, evenSpacing and smoothBand read mesh coordinates
 * directly, so their results depend on whether writeBack has run.
 */
#include "fem2d/steady/surface_pass.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "fem2d/common/blocks.h"
#include "fem2d/geometry/vectors.h"
#include "fem2d/steady/surface_geometry.h"

namespace kal {

namespace {

constexpr double kHalfPi = 1.5707963267948966;
constexpr double kAngleLimit = 2.0943427425156353;

double length(const std::array<double, 2>& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1]); }

}  // namespace

void compactSurface(FreeSurfaceTable& t) {
  const std::int32_t n = t.NFSNOD;
  if (n < 1) return;
  std::int32_t kept = 0;
  const std::int32_t last = t.FSNODE[static_cast<std::size_t>(n - 1)];
  // An entry is kept when it differs from the next one, and the last is added afterwards: 5, 5, 7,
  // 7, 9 becomes 5, 7, 9. Writing in place works because kept never passes the entry being read.
  for (std::int32_t j = 1; j <= n - 1; ++j)
    if (t.FSNODE[static_cast<std::size_t>(j - 1)] != t.FSNODE[static_cast<std::size_t>(j)])
      t.FSNODE[static_cast<std::size_t>(kept++)] = t.FSNODE[static_cast<std::size_t>(j - 1)];
  t.FSNODE[static_cast<std::size_t>(kept)] = last;
  t.NFSNOD = kept + 1;
  t.FSNODE.resize(static_cast<std::size_t>(t.NFSNOD));
}

void collectEntries(const ChipObject& o, const FreeSurfaceTable& t, SurfacePass& p) {
  const std::int32_t n = t.NFSNOD;
  p.N = n;
  // Entries count from 1, so slot 0 is unused. The zero normals and moves keep an entry in place
  // when no sweep reaches it.
  p.A1.assign(static_cast<std::size_t>(n) + 1, {0.0, 0.0});
  p.A3.assign(static_cast<std::size_t>(n) + 1, {0.0, 0.0});
  p.A2.assign(static_cast<std::size_t>(n) + 1, 0.0);
  p.DMIN2 = 100000.0;
  p.K2 = 0;
  p.K3 = 0;
  p.ANGMAX = 0.0;
  for (std::int32_t k = 1; k <= n; ++k) {
    const double* x = o.point(entry(t, k));
    p.A1[static_cast<std::size_t>(k)] = {x[0], x[1]};
    if (k > 1)
      p.DMIN2 = std::min(p.DMIN2, pointDistance(p.A1[static_cast<std::size_t>(k - 1)].data(),
                                                p.A1[static_cast<std::size_t>(k)].data()));
    if (entry(t, k) == t.marker2()) p.K2 = k;
    if (entry(t, k) == t.marker3()) p.K3 = k;
    if (k == 1) {
      p.XMIN = p.XMAX = x[0];
      p.YMAX = x[1];
    } else {
      p.XMIN = std::min(p.XMIN, x[0]);
      p.XMAX = std::max(p.XMAX, x[0]);
      p.YMAX = std::max(p.YMAX, x[1]);
    }
  }
  // With these defaults the sweeps have nothing to do: K2 = 1 ends leadSweep before its first
  // entry, and K3 = N lies above N - 2, where trailSweep starts.
  if (p.K2 == 0) p.K2 = 1;
  if (p.K3 == 0) p.K3 = n;
}

void leadSweep(const ChipObject& o, const FreeSurfaceTable& t, SurfacePass& p, LeadRule rule) {
  double C1 = 0.0;
  for (std::int32_t k = 2; k <= p.K2; ++k) {
    const auto& a = p.A1[static_cast<std::size_t>(k - 1)];
    const auto& b = p.A1[static_cast<std::size_t>(k)];
    const double S[2] = {b[0] - a[0], b[1] - a[1]};
    unitNormal(S, p.A3[static_cast<std::size_t>(k)].data());
    const std::int32_t n = entry(t, k);
    const double v[2] = {o.vx(n), o.vy(n)};
    double theta = 0.0;
    VANGLE(S, v, theta);
    // A coded node adds no turn of its own, but C1 still passes on the turns of the nodes before
    // it.
    for (int c = 1; c <= 2; ++c) {
      const std::int32_t code = o.code(n, c);
      if (code != 0 && !(rule.codeFive && code == 5)) theta = 0.0;
    }
    if (theta > kAngleLimit || (rule.bothLimits && theta < -kAngleLimit)) theta = 0.0;
    if (rule.trackAngle && std::fabs(theta) < kHalfPi && std::fabs(theta) > p.ANGMAX)
      p.ANGMAX = std::fabs(theta);
    // The moves add up along the list, so a turn near the start also shifts the nodes after it:
    // lengths 0.2 and 0.3 with angles 0.1 and 0.05 give 0.02 and then 0.035.
    C1 += std::sqrt(S[0] * S[0] + S[1] * S[1]) * theta;
    p.A2[static_cast<std::size_t>(k)] = C1;
  }
}

// Sums length times angle as leadSweep does, but from the far end and without a code test or an
// angle limit. Entries N and N - 1 get no move here.
void trailSweep(const ChipObject& o, const FreeSurfaceTable& t, SurfacePass& p) {
  const std::int32_t n = p.N;
  if (n < 2) return;
  double C2 = 0.0;
  std::array<double, 2> S = {
      p.A1[static_cast<std::size_t>(n - 1)][0] - p.A1[static_cast<std::size_t>(n)][0],
      p.A1[static_cast<std::size_t>(n - 1)][1] - p.A1[static_cast<std::size_t>(n)][1]};
  for (std::int32_t k = n - 2; k >= p.K3 && k >= 1; --k) {
    unitNormal(S.data(), p.A3[static_cast<std::size_t>(k)].data());
    const std::int32_t node = entry(t, k);
    const double v[2] = {o.vx(node), o.vy(node)};
    double theta = 0.0;
    VANGLE(S.data(), v, theta);
    C2 += length(S) * theta;
    p.A2[static_cast<std::size_t>(k)] = C2;
    // Slot 0 holds no point, so no further segment is formed at k = 1.
    if (k >= 2)
      S = {p.A1[static_cast<std::size_t>(k - 1)][0] - p.A1[static_cast<std::size_t>(k)][0],
           p.A1[static_cast<std::size_t>(k - 1)][1] - p.A1[static_cast<std::size_t>(k)][1]};
  }
}

double baseScale(SurfacePass& p) {
  p.AMAX = 0.0;
  for (std::int32_t k = 1; k <= p.N; ++k)
    p.AMAX = std::max(p.AMAX, std::fabs(p.A2[static_cast<std::size_t>(k)]));
  // A largest move above half the shortest spacing is brought down to a tenth of that spacing:
  // DMIN2 0.2 and AMAX 0.4 give the factor 0.05 and a move of 0.02. The comparison also ensures
  // that AMAX is above 0 where it divides.
  return p.AMAX > 0.5 * p.DMIN2 ? 0.1 * (p.DMIN2 / p.AMAX) : 0.001;
}

void applyMoves(SurfacePass& p, double factor) {
  for (std::int32_t k = 1; k <= p.N; ++k) {
    const std::size_t i = static_cast<std::size_t>(k);
    // A2 is scaled in place, so a second call multiplies the scaled moves, not the first ones, and
    // shifts A1 further.
    p.A2[i] *= factor;
    p.A1[i][0] += p.A3[i][0] * p.A2[i];
    p.A1[i][1] += p.A3[i][1] * p.A2[i];
  }
}

void writeBack(const ChipObject& o, const FreeSurfaceTable& t, const SurfacePass& p) {
  for (std::int32_t k = 1; k <= p.N; ++k) {
    double* x = o.point(entry(t, k));
    x[0] = p.A1[static_cast<std::size_t>(k)][0];
    x[1] = p.A1[static_cast<std::size_t>(k)][1];
  }
}

ChordFlow chordFlow(const ChipObject& o, const FreeSurfaceTable& t, const SurfacePass& p) {
  ChordFlow f;
  double sum = 0.0;
  for (std::int32_t k = p.K2 + 1; k <= p.K3; ++k) {
    const double* a = o.point(entry(t, k - 1));
    const double* b = o.point(entry(t, k));
    const double S[2] = {b[0] - a[0], b[1] - a[1]};
    const std::int32_t na = entry(t, k - 1), nb = entry(t, k);
    const double v[2] = {0.5 * (o.vx(na) + o.vx(nb)), 0.5 * (o.vy(na) + o.vy(nb))};
    double angle = 0.0;
    VANGLE(S, v, angle);
    // The angles are signed, so turns of opposite sense cancel in the mean.
    sum += angle;
    f.count += 1;
  }
  if (f.count > 0) f.meanAngle = sum / f.count;
  const std::int32_t n2 = entry(t, p.K2), n3 = entry(t, p.K3);
  f.speedRatio = std::hypot(o.vx(n2), o.vy(n2)) / std::hypot(o.vx(n3), o.vy(n3));
  return f;
}

void evenSpacing(const ChipObject& o, const FreeSurfaceTable& t, const SurfacePass& p,
                 std::int32_t I, std::int32_t J, bool uTest) {
  for (std::int32_t k = p.K3; k <= p.N - 2; ++k) {
    if (uTest) {
      double U[2] = {
          p.A1[static_cast<std::size_t>(k)][0] - p.A1[static_cast<std::size_t>(k + 1)][0],
          p.A1[static_cast<std::size_t>(k)][1] - p.A1[static_cast<std::size_t>(k + 1)][1]};
      VNRMLZ(U, 2);
      // U points from entry k + 1 back to k. A segment within about 11 degrees of the +x direction
      // is left alone, and at K3 this also skips the shift of P.
      if (U[0] > static_cast<double>(0.98f)) continue;
    }
    double* P = o.point(entry(t, k));
    double* Q = o.point(entry(t, k + 1));
    const double* R = o.point(entry(t, k + 2));
    // The first point alone is moved I / (I + J) of the way to its neighbour, before any spacing
    // is evened.
    if (k == p.K3) SSIPTN(P[0], P[1], P[0], P[1], Q[0], Q[1], I, J);
    const double d1 = pointDistance(P, Q), d2 = pointDistance(Q, R);
    const double H = 0.5 * (d1 + d2);
    // Q slides along the longer of its two segments until that one has the mean length: d1 = 0.3
    // and d2 = 0.1 put it 0.2 from P. The next round takes the moved Q as its P.
    if (d1 > d2)
      SSIPTR(Q[0], Q[1], P[0], P[1], Q[0], Q[1], H, d1 - H);
    else
      SSIPTR(Q[0], Q[1], R[0], R[1], Q[0], Q[1], H, d2 - H);
  }
}

double bandMargin(double& LMIN) {
  // The second value is 0.1 / 25.4, that is 0.1 mm in inches. Other unit codes leave LMIN as the
  // caller set it.
  if (ADS2.IUNITS == 1) LMIN = 0.1;
  if (ADS2.IUNITS == 2) LMIN = 0.003937007874015749;
  return LMIN;
}

std::vector<char> bandExclusions(const ChipObject& o, const std::int32_t* nodes, std::int32_t count,
                                 bool withBoundary) {
  std::vector<char> out(static_cast<std::size_t>(std::max(o.NNOD, 0)) + 1, 0);
  auto mark = [&](std::int32_t n) {
    if (n >= 1 && n <= o.NNOD) out[static_cast<std::size_t>(n)] = 1;
  };
  for (std::int32_t k = 0; k < count; ++k) mark(nodes[k]);
  if (withBoundary)
    for (std::int32_t k = 1; k <= o.NB; ++k) mark(o.boundary(k));
  return out;
}

void smoothBand(const ChipObject& o, const Band& box, const std::vector<char>& excluded,
                BandRule rule) {
  // The elements of each node (once each, with the corner of its last occurrence).
  std::vector<std::vector<std::pair<std::int32_t, int>>> around(
      static_cast<std::size_t>(std::max(o.NNOD, 0)) + 1);
  auto local = [&](std::int32_t e, int k) {
    return o.ELMCON(4 * static_cast<std::int64_t>(e - 1) + k) - o.NOFF;
  };
  for (std::int32_t e = o.FIRSTEL; e < o.FIRSTEL + o.NEL; ++e)
    for (int k = 1; k <= 4; ++k) {
      const std::int32_t n = local(e, k);
      if (n < 1 || n > o.NNOD) continue;
      auto& list = around[static_cast<std::size_t>(n)];
      // An element that names a node at two corners, as a quadrilateral collapsed to a triangle
      // does, must count once in the mean.
      if (!list.empty() && list.back().first == e)
        list.back().second = k;
      else
        list.push_back({e, k});
    }
  // Nodes move in place, so later nodes of a sweep already use the new points, and the box test is
  // repeated with the current position.
  for (int sweep = 1; sweep <= 6; ++sweep)
    for (std::int32_t n = 1; n <= o.NNOD; ++n) {
      if (excluded[static_cast<std::size_t>(n)]) continue;
      double* x = o.point(n);
      std::int32_t inside = 0;
      SSINBX(box.xmin, box.xmax, box.ymin, box.ymax, x[0], x[1], inside);
      const auto& list = around[static_cast<std::size_t>(n)];
      if (inside != 1 || list.empty()) continue;
      double sum[2] = {0.0, 0.0};
      for (const auto& [e, c] : list) {
        double corners[2] = {0.0, 0.0};
        for (int k = 1; k <= 4; ++k) {
          const double* q = o.point(local(e, k));
          corners[0] += q[0];
          corners[1] += q[1];
        }
        sum[0] += 0.25 * corners[0];
        sum[1] += 0.25 * corners[1];
      }
      const double ne = static_cast<double>(list.size());
      x[0] = sum[0] / ne;
      x[1] = sum[1] / ne;
      if (rule != BandRule::Neighbours) continue;
      double mid[2] = {0.0, 0.0};
      // An element gives two edge neighbours, so 2 * ne points are averaged: for an inner node of
      // four elements, four neighbours counted twice, with the factor 0.5 / 4 = 1 / 8. The result
      // replaces the centroid position set above.
      for (const auto& [e, c] : list)
        for (int k : {c == 1 ? 4 : c - 1, c == 4 ? 1 : c + 1}) {
          const double* q = o.point(local(e, k));
          mid[0] += q[0];
          mid[1] += q[1];
        }
      x[0] = 0.5 * mid[0] / ne;
      x[1] = 0.5 * mid[1] / ne;
    }
}

}  // namespace kal
