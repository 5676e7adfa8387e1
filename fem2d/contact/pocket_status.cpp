/*
 * Turns a boundary node's codes, position and velocity into direction statuses, negative for a die
 * and positive for a hold, which the other functions compare between two nodes or over a list.
 */
#include "fem2d/contact/pocket_status.h"

#include <cmath>

#include "fem2d/common/blocks.h"

namespace kal {

PocketNodeStatus pocketNodeStatus(View<double> RZ, View<double> URZ, View<std::int32_t> NODCOD,
                                  std::int32_t NDOF, std::int32_t m) {
  PocketNodeStatus s;
  auto slot = [&](int d) { return static_cast<std::int64_t>(NDOF) * (m - 1) + d; };
  const bool axisymmetric = GETP.IGEOTP == 1 || GETP.IGEOTP == 3;
  if (axisymmetric && std::fabs(RZ(1, m)) < 0.0002) s.sx = 1;
  const std::int32_t c1 = NODCOD(slot(1)), c2 = NODCOD(slot(2));
  if (c1 == 1 && std::fabs(URZ(slot(1))) < 1.0e-8) s.sx = 1;
  // Set after the axis test, so a die replaces the axis hold: a node at x = 0 with first code -3
  // gets sx = -3.
  if (c1 < 0) s.sx = c1;
  if (c2 < 0) s.sy = c2;
  if (c2 == 1 && std::fabs(URZ(slot(2))) < 1.0e-8) s.sy = 2;
  s.s = s.sy == 2 ? 2 : (s.sx == 1 ? 1 : (s.sy < 0 ? s.sy : s.sx));
  return s;
}

std::int32_t pocketSegmentStatus(const PocketNodeStatus& p, const PocketNodeStatus& q) {
  std::int32_t s = 0;
  // Later matches overwrite earlier ones: (sx, sy) of (-3, -5) against (-5, -3) gives -5, and a
  // shared hold beats a shared die.
  if (p.sx == q.sx && p.sx < 0) s = p.sx;
  if (p.sx == q.sy && p.sx < 0) s = p.sx;
  if (p.sy == q.sx && p.sy < 0) s = p.sy;
  if (p.sy == q.sy && p.sy < 0) s = p.sy;
  if (p.sx == 1 && q.sx == 1) s = 1;
  if (p.sy == 2 && q.sy == 2) s = 2;
  return s;
}

std::int32_t commonDie(const PocketNodeStatus& a, const PocketNodeStatus& b) {
  std::int32_t d = 0;
  if (a.sx == b.sx && a.sx < 0) d = -a.sx;
  if (a.sx == b.sy && a.sx < 0) d = -a.sx;
  if (a.sy == b.sx && a.sy < 0) d = -a.sy;
  if (a.sy == b.sy && a.sy < 0) d = -a.sy;
  return d;
}

bool pocketPossible(const std::vector<PocketNodeStatus>& st) {
  std::int32_t die = 0;
  bool held = false, several = false;
  for (const PocketNodeStatus& s : st) {
    held = held || s.sx > 0 || s.sy > 0;
    for (std::int32_t c : {s.sx, s.sy}) {
      if (c >= 0) continue;
      // die holds the last die code seen; a list with two different dies must change code
      // somewhere, which sets several.
      if (die != 0 && c != die) several = true;
      die = c;
    }
  }
  return die != 0 && (held || several);
}

}  // namespace kal
