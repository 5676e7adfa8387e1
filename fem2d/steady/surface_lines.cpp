/*
 * Turns free-surface lines of the first object towards the flow and then evens out the mesh
 * beneath them. SSLINE has buildLines search the boundary list while the run's flag is 0 and keeps
 * the node lists in run.lines, so later steps reuse them without a new search. SSLIN2 takes the
 * lists one by one, computes the shifts of a line from coordinates saved before it moves, writes
 * the new points to the mesh and hands the box below the line to smoothBand.
 */
#include "fem2d/steady/surface_lines.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/die_words.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/geometry/vectors.h"
#include "fem2d/steady/surface_geometry.h"
#include "fem2d/steady/surface_pass.h"
#include "fem2d/thermal/blocks.h"
#include "lib2d/format.h"

namespace kal {

namespace {

// Just under 120 degrees, in radians. SSLIN2 takes a larger angle of either sign as 0, so such a
// node is not shifted.
constexpr double kAngleLimit = 2.0943427425156353;

struct NodeCodes {
  bool four = false, five = false;
  // A node with codes 4 and 5 counts as a code-5 node.
  bool countsAsFour() const { return four && !five; }
};

NodeCodes codesOf(const ChipModel& m, std::int32_t n) {
  NodeCodes c;
  for (int k = 1; k <= 2; ++k) {
    const std::int32_t code = m.NODCOD(static_cast<std::int64_t>(n - 1) * m.NDOF + k);
    c.four = c.four || code == 4;
    c.five = c.five || code == 5;
  }
  return c;
}

// The lines of boundary 1 (positions s..t of BNDNOD), with their listing lines. A line runs
// from a code-4 node next to one without code 4, away from it along the list, to the first
// node with code 4 or 5; one that ends on code 4 is dropped (left empty).
bool buildLines(const ChipModel& m, FreeSurfaceLines& lines) {
  const std::int32_t s = nearestWord(m.BNDRY(dw::firstNode, 1));
  const std::int32_t t = truncWord(m.BNDRY(dw::nodeCount, 1) + static_cast<double>(s) - 1.0);
  lines.lines.clear();
  // Without a segment, or below without a start, the flag stays 0 and the next call searches
  // again.
  if (t - 1 < s) return false;
  struct Start {
    std::int32_t position;
    bool forward;
  };
  std::vector<Start> starts;
  for (std::int32_t a = s; a <= t - 1; ++a) {
    const NodeCodes g = codesOf(m, m.BNDNOD(a)), h = codesOf(m, m.BNDNOD(a + 1));
    if (h.countsAsFour() && !g.countsAsFour()) starts.push_back({a + 1, false});
    if (g.countsAsFour() && !h.countsAsFour()) starts.push_back({a, true});
  }
  if (starts.empty()) return false;
  std::int32_t l = 0;
  for (const Start& st : starts) {
    std::vector<std::int32_t> positions;
    const std::int32_t p = st.position;
    // Both directions wrap round the list. With s 1, t 6 and start 3, forward visits 4, 5, 6, 1, 2
    // and backward visits 2, 1, 5, 4, 3, 2, 1 unless a code ends the line earlier.
    if (st.forward) {
      for (std::int32_t q = p + 1; q <= t; ++q) positions.push_back(q);
      if (s < p)
        for (std::int32_t q = s; q <= p - 1; ++q) positions.push_back(q);
    } else {
      for (std::int32_t q = p - 1; q >= s; --q) positions.push_back(q);
      for (std::int32_t q = t - 1; q >= s; --q) positions.push_back(q);
    }
    std::vector<std::int32_t> line = {m.BNDNOD(p)};
    bool dropped = false;
    for (std::int32_t q : positions) {
      const std::int32_t n = m.BNDNOD(q);
      // A list that repeats its first node at the end would give a zero-length segment at the
      // wrap, so equal neighbours are entered once.
      if (n != line.back()) line.push_back(n);
      const NodeCodes c = codesOf(m, n);
      if (c.four || c.five) {
        dropped = c.countsAsFour();
        break;
      }
    }
    // Read before the line may be emptied, since the listing still names the start of a dropped
    // line.
    const std::int32_t first = line.front();
    if (dropped) line.clear();
    const std::int32_t count = static_cast<std::int32_t>(line.size());
    lines.FSLMAX = std::max(lines.FSLMAX, count);
    writeFree(IOUT, {"SURF LINE", ++l, count, first, count > 0 ? line.back() : 0});
    lines.lines.push_back(std::move(line));
  }
  // Set even when the lines found were all dropped: the search then counts as done.
  lines.flag = 2;
  return true;
}

}  // namespace

void SSLIN2(const ChipObject& o, FreeSurfaceLines& lines) {
  for (const std::vector<std::int32_t>& line : lines.lines) {
    const std::int32_t n = static_cast<std::int32_t>(line.size());
    // Dropped lines are empty, and the mean length below divides by n - 1.
    if (n < 2) continue;
    std::vector<std::array<double, 2>> P(static_cast<std::size_t>(n)),
        N(static_cast<std::size_t>(n), {0.0, 0.0});
    std::vector<double> w(static_cast<std::size_t>(n), 0.0), speed(static_cast<std::size_t>(n));
    double total = 0.0, dmin = 100000.0;
    double xmin = 0.0, xmax = 0.0, ymax = 0.0;
    for (std::int32_t i = 0; i < n; ++i) {
      const double* x = o.point(line[static_cast<std::size_t>(i)]);
      P[static_cast<std::size_t>(i)] = {x[0], x[1]};
      xmin = i == 0 ? x[0] : std::min(xmin, x[0]);
      xmax = i == 0 ? x[0] : std::max(xmax, x[0]);
      ymax = i == 0 ? x[1] : std::max(ymax, x[1]);
      if (i == 0) continue;
      const double d = pointDistance(P[static_cast<std::size_t>(i - 1)].data(), x);
      total += d;
      if (d <= dmin) dmin = d;
    }
    const double lavg = total / (n - 1);
    double speedSum = 0.0;
    for (std::int32_t i = 0; i < n; ++i) {
      const std::int32_t node = line[static_cast<std::size_t>(i)];
      const double v[2] = {o.vx(node), o.vy(node)};
      speed[static_cast<std::size_t>(i)] = std::hypot(v[0], v[1]);
      speedSum += speed[static_cast<std::size_t>(i)];
      if (i == 0) continue;
      const double e[2] = {
          P[static_cast<std::size_t>(i)][0] - P[static_cast<std::size_t>(i - 1)][0],
          P[static_cast<std::size_t>(i)][1] - P[static_cast<std::size_t>(i - 1)][1]};
      unitNormal(e, N[static_cast<std::size_t>(i)].data());
      double theta = 0.0;
      VANGLE(e, v, theta);
      // A positive code other than 5 in either direction keeps the node where it is.
      for (int c = 1; c <= 2; ++c)
        if (o.code(node, c) > 0 && o.code(node, c) != 5) theta = 0.0;
      if (std::fabs(theta) > kAngleLimit) theta = 0.0;
      // The first node has no segment leading to it, so its weight stays 0 and it does not move.
      w[static_cast<std::size_t>(i)] = lavg * theta;
    }
    const double scale = 0.5 * SSTU.DTSTEP(1) * ALEW.NALEST;
    writeFree(IOUT, {"scale vel_avg avg_len", scale, speedSum / n, lavg});
    for (std::int32_t i = 0; i < n; ++i) {
      const std::size_t k = static_cast<std::size_t>(i);
      // With mean length 0.2, angle 0.1, scale 0.05 and speed 10 the shift is 0.05 * 0.02 * 10 =
      // 0.01 along the normal. Weights, normals and speeds were completed in the loop before, so
      // no shift influences the next one.
      const double move = scale * w[k] * speed[k];
      double* x = o.point(line[k]);
      x[0] = P[k][0] + move * N[k][0];
      x[1] = P[k][1] + move * N[k][1];
    }
    const double margin = bandMargin(lines.LMIN);
    // The last node is read after its shift, while xmin, xmax and ymax belong to the unshifted
    // line. With dmin 0.02 and margin 0.1 the box reaches 0.2 below that node.
    const double ylow = o.point(line.back())[1] - std::max(10.0 * dmin, margin);
    smoothBand(o, Band{xmin, xmax, ylow, ymax}, bandExclusions(o, line.data(), n, true),
               BandRule::Centroids);
  }
}

void SSLINE(const ChipModel& m, View<double> advanced, SteadyRun& run) {
  FreeSurfaceLines& lines = run.lines;
  if (lines.flag == 0 && !buildLines(m, lines)) return;
  for (std::int32_t obj = 1; obj <= m.NUMOBJ; ++obj) {
    const std::int32_t n1 = objWord(m.OBJTBL, obj, kObjFirstNode);
    const std::int32_t n2 = objWord(m.OBJTBL, obj, kObjLastNode);
    if (obj == 1) {
      GEOW.ICUROB = 1;
      ChipObject o = chipObject(m, true);
      SSLIN2(o, lines);
      continue;
    }
    if (!(n1 > 0 && n1 < n2)) continue;
    // Two words per node: nodes 11 to 20 are words 21 to 40.
    for (std::int64_t i = 2 * static_cast<std::int64_t>(n1) - 1;
         i <= 2 * static_cast<std::int64_t>(n2); ++i)
      m.RZ(i) = advanced(i);
  }
}

}  // namespace kal
