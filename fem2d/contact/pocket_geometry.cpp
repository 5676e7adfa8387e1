// The two sides of a trapped pocket: the stretch of the object (WPAREA) and the die side
// (DIEARE, SYMARE, AXSARE), with the interpolation along node dies (BNDINT) and the facing
// of a stretch (STRNRM).
#include <cmath>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/die_words.h"
#include "fem2d/common/object_record.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/contact/trapped_pockets.h"
#include "fem2d/geometry/pocket_curves.h"
#include "fem2d/geometry/projections.h"

namespace kal {

namespace {

bool axisymmetric() { return GETP.IGEOTP == 1 || GETP.IGEOTP == 3; }
bool isothermal() { return SMTP.IRUNTP == 1; }

// Area term of the chord a-b: the triangle (origin, a, b), times the mean radius of the
// triangle in axisymmetric runs (Pappus).
double areaTerm(const double* a, const double* b) {
  const double t = 0.5 * (a[0] * b[1] - b[0] * a[1]);
  return axisymmetric() ? t * (a[0] + b[0]) / 3.0 : t;
}
// Weight of the chord a-b: its length, times its mean radius in axisymmetric runs.
double chordWeight(const double* a, const double* b) {
  const double w = std::hypot(b[0] - a[0], b[1] - a[1]);
  return axisymmetric() ? w * 0.5 * (a[0] + b[0]) : w;
}

const double* nodeXY(View<double> RZ, std::int32_t node) { return RZ.at(2 * node - 1); }
const double* posXY(const PocketModel& M, std::int32_t pos) { return nodeXY(M.RZ, M.BNDNOD(pos)); }
const double* point(const Polyline& P, std::int32_t k) { return P.data() + 2 * (k - 1); }
std::int32_t points(const Polyline& P) { return static_cast<std::int32_t>(P.size() / 2); }

// The outline of die record b: entities (kind 1) or a node polyline (kinds 2 and 3).
struct Die {
  std::int32_t b = 0, kind = 0, ne = 0, fd = 0, nd = 0;
  const double* ent = nullptr;
  std::vector<double> lines;  // node segments as line entities (SYMARE)
  double temperature = 0.0;   // OBJREC word 1 of the die's object
};

Die dieOf(const PocketModel& M, std::int32_t b) {
  Die d;
  d.b = b;
  d.kind = truncWord(M.BNDRY(dw::kind, b));
  d.fd = truncWord(M.BNDRY(dw::firstNode, b));
  d.nd = truncWord(M.BNDRY(dw::nodeCount, b));
  if (d.kind == 1) {
    d.ne = truncWord(M.BNDRY(dw::entityCount, b));
    const std::int32_t at = nearestWord(M.BNDRY(dw::firstEntity, b));
    if (d.ne >= 1 && at >= 1) d.ent = M.CRVARR.at(at);
  }
  std::int32_t obj = 0;
  for (std::int32_t k = 1; k <= M.NUMOBJ; ++k)
    if (objWord(M.OBJTBL, k, kObjFirstBdy) <= b && b <= objWord(M.OBJTBL, k, kObjLastBdy)) obj = k;
  if (obj > 0 && !M.OBJREC.empty()) d.temperature = M.OBJREC(orec::temperature, obj);
  return d;
}

// Words of a rigid-die pair: a node pair (type 4) holds its slave position in word 4 and its
// entity in word 5; a segment pair (type 5) its two positions in words 4 and 5 and their
// entities in words 6 and 7.
constexpr int kPos1 = 4, kPos2 = 5, kNodeEntity = 5, kEntity1 = 6, kEntity2 = 7;

// Entity of rigid die b under the slave position `pos` (relative to the slave list) in the
// contact pairs; later pairs win, 0 when none.
std::int32_t pairEntity(const PocketModel& M, std::int32_t b, std::int32_t pos) {
  std::int32_t e = 0;
  for (std::int32_t r = 1; r <= M.NIFREC; ++r) {
    if (M.CNPAIR(r, cnp::master) != b) continue;
    const std::int32_t t = M.CNPAIR(r, cnp::type);
    if (t == cnp::nodeOnRigid && M.CNPAIR(r, kPos1) == pos) e = M.CNPAIR(r, kNodeEntity);
    if (t == cnp::segmentOnRigid) {
      if (M.CNPAIR(r, kPos1) == pos) e = M.CNPAIR(r, kEntity1);
      if (M.CNPAIR(r, kPos2) == pos) e = M.CNPAIR(r, kEntity2);
    }
  }
  return e;
}

std::int32_t nearestEntity(const Die& d, const double* P) {
  std::int32_t e = 0;
  double dist = 0.0;
  if (d.ent != nullptr) NRSTEN(d.ne, d.ent, P, e, GETP.IGEOTP, dist);
  return e;
}

// Segment j of the node polyline nearest to P (later segments win ties; 0 when none), with
// the parameter t of the foot along it.
std::int32_t nearestSegment(View<double> RZ, View<std::int32_t> BNDNOD, std::int32_t fd,
                            std::int32_t nd, const double* P, double& t) {
  double best = 1.0e10;
  std::int32_t jbest = 0;
  for (std::int32_t j = 1; j <= nd - 1; ++j) {
    double Q[2] = {P[0], P[1]}, len = 0.0, dist = 0.0, tj = 0.0;
    PRJSEG(Q, nodeXY(RZ, BNDNOD(fd + j - 1)), nodeXY(RZ, BNDNOD(fd + j)), len, dist, tj, 1);
    if (std::fabs(dist) <= best) best = std::fabs(dist), jbest = j, t = tj;
  }
  return jbest;
}

std::int32_t nearestSegment(const PocketModel& M, const Die& d, const double* P) {
  double t = 0.0;
  return nearestSegment(M.RZ, M.BNDNOD, d.fd, d.nd, P, t);
}

// Area of all chords of the polygon, and the temperature sums of chords first to last.
PocketSide polygonSums(const PocketModel& M, const Die& d, const Polyline& pts, std::int32_t first,
                       std::int32_t last) {
  PocketSide s;
  for (std::int32_t k = 1; k < points(pts); ++k)
    s.area += areaTerm(point(pts, k), point(pts, k + 1));
  if (isothermal()) return s;
  const double off = gasTemperatureOffset();
  for (std::int32_t k = first; k <= last && k < points(pts); ++k) {
    const double *a = point(pts, k), *b = point(pts, k + 1);
    const double w = chordWeight(a, b);
    s.wsum += w;
    if (d.kind == 1) continue;
    const double mid[2] = {0.5 * (a[0] + b[0]), 0.5 * (a[1] + b[1])};
    s.tsum += (off + BNDINT(M.RZ, M.BNDNOD, d.fd, d.nd, M.NODTMP, mid)) * w;
  }
  if (d.kind == 1) s.tsum = (off + d.temperature) * s.wsum;
  return s;
}

// Node dies: their segment rows from EB to EA (wrapping) border pocket P.
void markDieRows(const PocketModel& M, const Die& d, std::int32_t EB, std::int32_t EA,
                 std::int32_t P) {
  if (d.kind == 1 || (isothermal() && d.kind != 3)) return;
  auto mark = [&](std::int32_t j) { M.pk.ND(pnd::dieSide, d.fd + j - 1) = P; };
  if (EB <= EA) {
    for (std::int32_t j = EB; j <= EA; ++j) mark(j);
  } else {
    for (std::int32_t j = EB; j <= d.nd - 1; ++j) mark(j);
    for (std::int32_t j = 1; j <= EA; ++j) mark(j);
  }
}

// Calls fn(i) for the segment rows of the stretch from A to B (over the end of the list of n
// positions from f when A is above B).
template <class Fn>
void forStretch(std::int32_t n, std::int32_t f, std::int32_t A, std::int32_t B, Fn fn) {
  if (A < B) {
    for (std::int32_t i = A; i <= B - 1; ++i) fn(i);
  } else if (A > B) {
    for (std::int32_t i = A; i <= f + n - 2; ++i) fn(i);
    for (std::int32_t i = f; i <= B - 1; ++i) fn(i);
  }
}

// The die side from B to A along die b and the line (SYMARE): its polygon in pts.
PocketSide dieToLine(const PocketModel& M, std::int32_t f, std::int32_t A, std::int32_t B,
                     std::int32_t b, const LineSide& line, std::int32_t P, Polyline& pts) {
  const double *PB = posXY(M, B), *PA = posXY(M, A);
  Die d = dieOf(M, b);
  const double* anchor = line.side == 1 ? PA : PB;
  const std::int32_t anchorPos = (line.side == 1 ? A : B) - f + 1;
  std::int32_t under = 0;
  if (d.kind == 1) {
    under = pairEntity(M, b, anchorPos);
    if (under == 0) under = nearestEntity(d, anchor);
  } else if (d.kind == 2 || d.kind == 3) {
    d.lines = segmentEntities(M.RZ, M.BNDNOD, d.fd, d.nd);
    d.ent = d.lines.data();
    d.ne = d.nd - 1;
    under = nearestSegment(M, d, anchor);
  }
  if (under == 0 || d.ent == nullptr || d.ne < 1) return {};
  std::int32_t hit = 0;
  PKTHIT(d.ne, d.ent, under, line.c, line.dir, line.side == 1 ? 1 : 2, hit);
  if (hit == 0) return {};
  const std::int32_t EB = line.side == 1 ? hit : under, EA = line.side == 1 ? under : hit;
  PKTDSC(d.ent, d.ne, EB, EA, PB, PA, pts, line.c, line.dir, line.side);
  const PocketSide s = polygonSums(M, d, pts, 2, points(pts) - 2);
  if (d.kind != 1) markDieRows(M, d, EB, EA, P);
  return s;
}

}  // namespace

PocketSide WPAREA(const PocketModel& M, std::int32_t n, std::int32_t f, std::int32_t A,
                  std::int32_t B) {
  PocketSide s;
  const double off = gasTemperatureOffset();
  auto add = [&](std::int32_t i) {
    const double *a = posXY(M, i), *b = posXY(M, i + 1);
    s.area += areaTerm(a, b);
    if (isothermal()) return;
    const double w = chordWeight(a, b);
    const double T = 0.5 * (M.NODTMP(M.BNDNOD(i)) + M.NODTMP(M.BNDNOD(i + 1))) + off;
    s.tsum += T * w;
    s.wsum += w;
  };
  forStretch(n, f, A, B, add);
  return s;
}

PocketSide DIEARE(const PocketModel& M, std::int32_t f, std::int32_t A, std::int32_t B,
                  std::int32_t b, std::int32_t P) {
  const double *PB = posXY(M, B), *PA = posXY(M, A);
  const Die d = dieOf(M, b);
  Polyline pts;
  std::int32_t EB = 0, EA = 0;
  if (d.kind == 1) {
    EB = pairEntity(M, b, B - f + 1);
    EA = pairEntity(M, b, A - f + 1);
    if (M.NIFREC == 0 || EB == 0 || EA == 0) EB = nearestEntity(d, PB), EA = nearestEntity(d, PA);
    if (EB == 0 || EA == 0) return {};
    PKTSEG(d.ent, d.ne, EB, EA, PB, PA, pts);
  } else if (d.kind == 2 || d.kind == 3) {
    EB = nearestSegment(M, d, PB);
    EA = nearestSegment(M, d, PA);
    if (EB == 0 || EA == 0) return {};
    PKTCPY(M.RZ, M.BNDNOD, d.fd, d.nd, EB, EA, PB, PA, pts);
  } else {
    return {};
  }
  const PocketSide s = polygonSums(M, d, pts, 1, points(pts) - 1);
  markDieRows(M, d, EB, EA, P);
  return s;
}

PocketSide SYMARE(const PocketModel& M, std::int32_t f, std::int32_t A, std::int32_t B,
                  std::int32_t b, const LineSide& line, std::int32_t P) {
  Polyline pts;
  return dieToLine(M, f, A, B, b, line, P, pts);
}

PocketSide AXSARE(const PocketModel& M, std::int32_t f, std::int32_t A, std::int32_t B,
                  std::int32_t b, const LineSide& line, std::int32_t P) {
  // Two dies and the axis: the pocket closes along the axis between the crossings of the
  // two dies (no area, x = 0), so the chord from the other die's anchor to this die's
  // crossing (first chord for side 1, last for side 2) lies outside it.
  Polyline pts;
  PocketSide s = dieToLine(M, f, A, B, b, line, P, pts);
  const std::int32_t n = points(pts);
  if (n < 2) return s;
  if (line.side == 1)
    s.area -= areaTerm(point(pts, 1), point(pts, 2));
  else
    s.area -= areaTerm(point(pts, n - 1), point(pts, n));
  return s;
}

double BNDINT(View<double> RZ, View<std::int32_t> BNDNOD, std::int32_t fd, std::int32_t nd,
              View<double> V, const double* P) {
  if (nd < 2) return 68.0;
  double t = 0.0;
  const std::int32_t j = nearestSegment(RZ, BNDNOD, fd, nd, P, t);
  if (j == 0) return 68.0;
  return t * V(BNDNOD(fd + j)) + (1.0 - t) * V(BNDNOD(fd + j - 1));
}

double STRNRM(const PocketModel& M, std::int32_t n, std::int32_t f, std::int32_t A,
              std::int32_t B) {
  double dx = 0.0, dy = 0.0;
  auto add = [&](std::int32_t i) {
    const double *a = posXY(M, i), *b = posXY(M, i + 1);
    dx += b[0] - a[0], dy += b[1] - a[1];
  };
  forStretch(n, f, A, B, add);
  const double len = std::sqrt(dx * dx + dy * dy);
  return len > 0.0 ? dy / len : 0.0;
}

}  // namespace kal
