/*
 * Corrects the free surface of the chip, object 1, during a steady run. Four guide points come
 * from a file or from the corners of boundary 1; a walk along that boundary matches them to nodes
 * and fills the table of free-surface nodes and markers, and the correction then works on that
 * table. SSFREE and SSFRE2 are the two entries: each has its own guide points, but they share the
 * table run.chip and the flag SSCONV(3). The guide points' source word tells whether they are
 * still to be found (0), came from the file (1) or from corners (2).
 */
#include "fem2d/steady/chip_surface.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/die_words.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/geometry/vectors.h"
#include "fem2d/steady/surface_geometry.h"
#include "fem2d/steady/surface_pass.h"
#include "fem2d/steady/surface_smoothing.h"
#include "fem2d/thermal/blocks.h"
#include "lib2d/format.h"
#include "lib2d/freeread.h"
#include "lib2d/units.h"

namespace kal {

namespace {

constexpr int kGuideUnit = 99;
constexpr const char* kGuideFile = "SS_FSPT.DAT";

// Boundary 1 of object 1: its first position in BNDNOD and its node count.
struct BoundaryOne {
  // last() is inclusive; with count 0 it lies before first, so loops up to it do not run.
  std::int32_t first = 0, count = 0;
  std::int32_t last() const { return first + count - 1; }
};

BoundaryOne boundaryOne(const ChipModel& m, bool round) {
  const double w4 = m.BNDRY(dw::firstNode, 1), w3 = m.BNDRY(dw::nodeCount, 1);
  return round ? BoundaryOne{nearestWord(w4), nearestWord(w3)}
               : BoundaryOne{truncWord(w4), truncWord(w3)};
}

// Two coordinates per node, 1-based: node 5 starts at RZ(9).
const double* nodePoint(const ChipModel& m, std::int32_t n) {
  return m.RZ.at(2 * static_cast<std::int64_t>(n) - 1);
}

// Looks at the first two codes of the node only, whatever NDOF is.
bool hasCode(const ChipModel& m, std::int32_t n, std::int32_t code) {
  const std::int64_t row = static_cast<std::int64_t>(n - 1) * m.NDOF;
  return m.NODCOD(row + 1) == code || m.NODCOD(row + 2) == code;
}

// The turn from a->c to c->b (cross product of the unit directions).
double turn(const ChipModel& m, std::int32_t a, std::int32_t c, std::int32_t b) {
  // The result is the sine of the turning angle, positive to the left: 1 at 90 degrees, about
  // 0.707 at both 45 and 135, and 0 for a straight run or a full reversal.
  const double *pa = nodePoint(m, a), *pc = nodePoint(m, c), *pb = nodePoint(m, b);
  double A[2] = {pc[0] - pa[0], pc[1] - pa[1]}, B[2] = {pb[0] - pc[0], pb[1] - pc[1]};
  VNRMLZ(A, 2);
  VNRMLZ(B, 2);
  return A[0] * B[1] - A[1] * B[0];
}

// Reads the four guide points of "SS_FSPT.DAT". A file that cannot be opened leaves the source
// at 0 (it is looked for again at the next call); a record that cannot be read ends the
// corrections of the run. Both set the free-surface flag.
bool readGuideFile(GuidePoints& g, SteadyRun& run) {
  int status = 0;
  OPNFIL(1, kGuideUnit, kGuideFile, "OLD ", status);
  if (status != 0) {
    writeFree(IOUT, {" Error in reading SS_FSPT.DAT"});
    run.SSCONV(3) = 1;
    return false;
  }
  // Set before the records are read, so that a bad record is not tried again at the next call,
  // unlike a file that did not open.
  g.source = 1;
  writeFree(IOUT, {" "});
  writeFree(IOUT, {" Reading the free surface data points from SS_FSPT.DAT"});
  bool ok = true;
  for (int i = 0; i < 4 && ok; ++i) {
    double x = 0.0, y = 0.0;
    ok = readFree(kGuideUnit, {x, y}) == ReadStatus::Ok;
    g.P[i][0] = x;
    g.P[i][1] = y;
  }
  // Reached after a bad record too, so the unit does not stay open.
  int closeStatus = 0;
  OPNFIL(0, kGuideUnit, "", "KEEP", closeStatus);
  if (!ok) {
    writeFree(IOUT, {" Error in reading SS_FSPT.DAT"});
    run.SSCONV(3) = 1;
  }
  return ok;
}

// Printed after every walk, failed ones included, so one identification can list several blocks;
// the last is the walk that counted.
void surfaceReport(const FreeSurfaceTable& t) {
  writeFree(IOUT, {" "});
  writeFree(IOUT, {"_________________________"});
  writeFree(IOUT, {"Free surface node 1 ", t.marker1()});
  writeFree(IOUT, {"             node 2 ", t.marker2()});
  writeFree(IOUT, {"             node 3 ", t.marker3()});
  writeFree(IOUT, {"             node 4 ", t.marker4()});
  writeFree(IOUT, {" Total free surface nodes ", t.NFSNOD});
  writeFree(IOUT, {"_________________________"});
  writeFree(IOUT, {" "});
}

// One walk of the identification along boundary 1 from the guide point P1.
bool identificationAttempt(const ChipModel& m, GuidePoints& g, FreeSurfaceTable& t,
                           const BoundaryOne& b, double Q) {
  const double *P1 = g.P[0], *P2 = g.P[1], *P3 = g.P[2], *P4 = g.P[3];
  auto node = [&](std::int32_t position) { return m.BNDNOD(position); };
  t.FSNODE.clear();
  t.FSMARK = {};
  std::int32_t m1 = 0, m2 = 0, m3 = 0, m4 = 0, nfs = 0;
  bool reached = false;
  double sum1 = 0.0, sum2 = 0.0;
  double dmin = 100.0;
  for (std::int32_t i = b.first; i <= b.last() - 1; ++i)
    dmin = std::min(dmin, pointDistance(nodePoint(m, node(i)), nodePoint(m, node(i + 1))));
  // The walk starts at the first node within one shortest spacing of P1, or at the first position
  // when there is none, and wraps round so that each position is visited once.
  std::int32_t start = b.first;
  for (std::int32_t i = b.first; i <= b.last(); ++i)
    if (pointDistance(nodePoint(m, node(i)), P1) <= dmin) {
      start = i;
      break;
    }
  std::vector<std::int32_t> order;
  for (std::int32_t i = start; i <= b.last(); ++i) order.push_back(i);
  for (std::int32_t i = b.first; i < start; ++i) order.push_back(i);
  g.DCRIT = std::max(dmin / 3.0, g.DCRIT);
  for (std::size_t k = 0; k < order.size(); ++k) {
    const std::int32_t n = node(order[k]);
    const double* P = nodePoint(m, n);
    if (m1 == 0 && !reached && pointDistance(P1, P) <= g.DCRIT) reached = true;
    // The surface begins at the first node with code -2 at or after the one near P1; nodes are
    // counted and listed from there on.
    if (reached && m1 == 0 && hasCode(m, n, -2)) m1 = n;
    if (m1 != 0) nfs += 1;
    if (pointDistance(P2, P) < g.DCRIT && m2 == 0) m2 = n;
    if (pointDistance(P3, P) < g.DCRIT && m3 == 0) m3 = n;
    // Once P3 is matched, P4 is sought with the wider tolerance Q. It stays in g.DCRIT after the
    // walk, where the retry loop of identifyFreeSurface goes on from it.
    if (m3 != 0) g.DCRIT = Q;
    if (pointDistance(P4, P) < g.DCRIT) m4 = n;
    if (nfs > 0) t.FSNODE.push_back(n);
    if (m1 != 0 && m2 != 0 && m3 != 0 && m4 != 0) break;
    const std::int32_t next = node(order[k + 1 < order.size() ? k + 1 : 0]);
    const double L = pointDistance(P, nodePoint(m, next));
    if (m1 != 0 && m3 == 0) sum1 += L;
    // Fallback when no node comes near P4: with a length of 2 from m1 to m3, m4 becomes the node
    // whose outgoing segment takes the length past m3 above 5.
    if (m3 != 0 && m4 == 0) {
      sum2 += L;
      if (sum2 > 2.5 * sum1) m4 = n;
    }
  }
  t.NFSNOD = nfs;
  t.FSMARK(1) = m1;
  t.FSMARK(2) = m2;
  // Slots 3 and 4 are crossed: the match of P4 goes third, that of P3 fourth.
  t.FSMARK(3) = m4;
  t.FSMARK(4) = m3;
  surfaceReport(t);
  return m1 != 0 && m2 != 0 && m3 != 0 && m4 != 0;
}

}  // namespace

// X and V are shifted so that their first node is the object's first: with n1 = 101, NOFF is 100
// and X starts at RZ(201). NODCOD and ELMCON are passed unshifted. `round` sets how the stored
// boundary words become integers.
ChipObject chipObject(const ChipModel& m, bool round) {
  ChipObject o;
  const std::int32_t n1 = objWord(m.OBJTBL, 1, kObjFirstNode);
  o.NOFF = n1 - 1;
  o.NNOD = objWord(m.OBJTBL, 1, kObjLastNode) - n1 + 1;
  o.FIRSTEL = objWord(m.OBJTBL, 1, kObjFirstElem);
  o.NEL = objWord(m.OBJTBL, 1, kObjLastElem) - o.FIRSTEL + 1;
  o.NDOF = m.NDOF;
  o.X = m.RZ.tail(2 * static_cast<std::int64_t>(o.NOFF) + 1, 2);
  o.V = m.URZ.tail(static_cast<std::int64_t>(m.NDOF) * o.NOFF + 1, m.NDOF);
  o.NODCOD = m.NODCOD;
  o.ELMCON = m.ELMCON;
  const BoundaryOne b = boundaryOne(m, round);
  o.NB = b.count;
  if (b.first >= 1) o.boundary = m.BNDNOD.tail(b.first, 1);
  return o;
}

// Repeats the walk with a growing tolerance. With a shortest spacing of 0.0015 and no larger DCRIT
// set, walks that do not reach P3 use 0.0005 and 0.001; the next step passes 0.0015 and ends the
// search. On failure `identified` is not set, which keeps SSFRE2 from going on.
bool identifyFreeSurface(const ChipModel& m, GuidePoints& g, FreeSurfaceTable& t, SteadyRun& run) {
  const double Q = 0.25 * pointDistance(g.P[1], g.P[2]);
  const BoundaryOne b = boundaryOne(m, false);
  for (;;) {
    if (identificationAttempt(m, g, t, b, Q)) {
      g.identified = true;
      return true;
    }
    g.DCRIT += 0.0005000000237487257;
    if (g.DCRIT > 0.0015) break;
  }
  writeFree(IOUT, {" Error in identifying free surface points"});
  writeFree(IOUT, {" Free surface corrections for chip are not carried out"});
  run.SSCONV(3) = 1;
  return false;
}

// Derives the guide points from the shape of boundary 1: P1 is the rightmost and P4 the leftmost
// corner left after dropping the two lowest, P2 and P3 lie between. g is written only on success,
// so after false the source is still 0 and the file can be tried.
bool findGuidePoints(const ChipModel& m, GuidePoints& g) {
  const BoundaryOne b = boundaryOne(m, false);
  if (b.first > b.last() - 1) return false;
  auto node = [&](std::int32_t position) { return m.BNDNOD(position); };
  // The node after position i + 1 (past the end: the second node of the closed list).
  auto after = [&](std::int32_t position) {
    return position >= b.last() ? node(b.first + 1) : node(position + 1);
  };
  struct Corner {
    std::int32_t node, position;
    bool inPlay = true;
  };
  std::vector<Corner> corners;
  for (std::int32_t i = b.first; i <= b.last() - 1; ++i)
    if (turn(m, node(i), node(i + 1), after(i + 1)) >= static_cast<double>(0.707f))
      corners.push_back({node(i + 1), i + 1});
  // Two corners are dropped and two become P1 and P4, which leaves at least two for the middle.
  if (corners.size() < 6) return false;
  auto y = [&](const Corner& c) { return nodePoint(m, c.node)[1]; };
  auto x = [&](const Corner& c) { return nodePoint(m, c.node)[0]; };
  // The two lowest corners take no part.
  for (int drop = 0; drop < 2; ++drop) {
    Corner* lowest = nullptr;
    for (Corner& c : corners)
      if (c.inPlay && (lowest == nullptr || y(c) < y(*lowest))) lowest = &c;
    lowest->inPlay = false;
  }
  Corner *right = nullptr, *left = nullptr;
  for (Corner& c : corners) {
    if (!c.inPlay) continue;
    if (right == nullptr || x(c) > x(*right)) right = &c;
    if (left == nullptr || x(c) < x(*left)) left = &c;
  }
  const double P1[2] = {x(*right), y(*right)};
  const double P4[2] = {x(*left), y(*left)};
  right->inPlay = left->inPlay = false;
  std::int32_t na = 0, nb = 0;
  // The first two remaining corners that turn more sharply, in boundary order, are the provisional
  // middle points.
  for (const Corner& c : corners) {
    if (!c.inPlay) continue;
    if (turn(m, node(c.position - 1), c.node, after(c.position)) <= static_cast<double>(0.9f))
      continue;
    if (na == 0)
      na = c.node;
    else if (nb == 0)
      nb = c.node;
  }
  // A stretch of nodes with code 5 above both P1 and y = 0 overrides them: na is where it is
  // entered, nb where it is left. The last such change along the boundary wins.
  for (std::int32_t i = b.first; i <= b.last() - 1; ++i) {
    const std::int32_t a = node(i), c = node(i + 1);
    const bool five_a = hasCode(m, a, 5), five_c = hasCode(m, c, 5);
    const double ya = nodePoint(m, a)[1], yc = nodePoint(m, c)[1];
    if (five_c && !five_a && yc > P1[1] && yc > 0.0) na = c;
    if (five_a && !five_c && ya > P1[1] && ya > 0.0) nb = a;
  }
  if (na == 0 || nb == 0) return false;  // no middle stretch found: the file decides
  const double *pa = nodePoint(m, na), *pb = nodePoint(m, nb);
  // P2 is the middle point with the larger x, on the side of P1, whichever way the two were found.
  const double* p2 = pa[0] > pb[0] ? pa : pb;
  const double* p3 = p2 == pa ? pb : pa;
  g.P[0][0] = P1[0], g.P[0][1] = P1[1];
  g.P[1][0] = p2[0], g.P[1][1] = p2[1];
  g.P[2][0] = p3[0], g.P[2][1] = p3[1];
  g.P[3][0] = P4[0], g.P[3][1] = P4[1];
  g.source = 2;
  return true;
}

// Makes five passes, each collecting the entries afresh from the table, moving them, writing them
// back and smoothing the mesh near the surface. The chord from marker 2 to marker 3 in the last
// pass decides convergence.
void SSFRPT(const ChipObject& o, FreeSurfaceTable& t, SteadyRun& run) {
  SurfacePass p;
  double dist = 0.0;
  for (int pass = 1; pass <= 5; ++pass) {
    collectEntries(o, t, p);
    leadSweep(o, t, p, LeadRule{});
    trailSweep(o, t, p);
    applyMoves(p, baseScale(p));
    // The middle entries evenly on the chord from marker 2 to marker 3.
    const auto PA = p.A1[static_cast<std::size_t>(p.K2)], PB = p.A1[static_cast<std::size_t>(p.K3)];
    dist = pointDistance(PA.data(), PB.data());
    // With K2 = 4 and K3 = 8, entry 5 divides the chord 1 to 3, a quarter of the way along.
    for (std::int32_t k = p.K2 + 1; k <= p.K3 - 1; ++k) {
      auto& a = p.A1[static_cast<std::size_t>(k)];
      SSIPTN(a[0], a[1], PA[0], PA[1], PB[0], PB[1], k - p.K2, p.K3 - k);
    }
    writeBack(o, t, p);
    const ChordFlow flow = chordFlow(o, t, p);
    if (flow.count > 0 && flow.meanAngle < 1.22173 && flow.speedRatio < 5.0 && p.K3 <= p.N - 2)
      evenSpacing(o, t, p, 1, 15, false);
    // The band reaches below the last entry by ten times DMIN2, or by the margin from chipLMIN if
    // that is larger.
    const double margin = bandMargin(run.chipLMIN);
    const double ycut = o.point(entry(t, p.N))[1] - std::max(10.0 * p.DMIN2, margin);
    smoothBand(o, Band{p.XMIN, p.XMAX, ycut, p.YMAX},
               bandExclusions(o, t.FSNODE.data(), t.NFSNOD, false), BandRule::Centroids);
  }
  // Percent change of the chord since the previous call: 2.00 then 2.05 gives about 2.4 and sets
  // the flag. A zero chord gives no number below 3, so the flag is left as it was.
  const double change = std::fabs(run.SSNORM(3) - dist) / dist * 100.0;
  run.SSNORM(3) = dist;
  if (change < 3.0) run.SSCONV(3) = 1;
}

// The first successful call finds the surface and corrects it at once; later calls do nothing once
// SSCONV(3) is set.
void SSFREE(const ChipModel& m, SteadyRun& run) {
  GuidePoints& g = run.chipGuides;
  if (g.source == 0) {
    if (!readGuideFile(g, run)) return;
    if (!identifyFreeSurface(m, g, run.chip, run)) return;
  } else if (run.SSCONV(3) != 0) {
    return;
  }
  if (m.NUMOBJ < 1 || run.chip.NFSNOD < 1) return;
  GEOW.ICUROB = 1;
  SSFRPT(chipObject(m, false), run.chip, run);
}

void SSFRE2(const ChipModel& m, SteadyRun& run) {
  GuidePoints& g = run.aleGuides;
  if (g.source == 0) {
    // Corners come first; the file is read only when they give no points.
    if (!findGuidePoints(m, g) && !readGuideFile(g, run)) return;
    if (!identifyFreeSurface(m, g, run.chip, run)) return;
  } else if (!g.identified || (g.source != 2 && run.SSCONV(3) != 0)) {
    // Points from corners keep the smoothing going after SSCONV(3) is set; points from the file
    // stop it there.
    return;
  }
  if (m.NUMOBJ < 1 || run.chip.NFSNOD < 1) return;
  GEOW.ICUROB = 1;
  SSSMTH(chipObject(m, true), run.chip, run);
}

}  // namespace kal
