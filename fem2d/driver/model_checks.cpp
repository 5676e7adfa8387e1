/*
 * Works out model switches, die-driven node velocities, segment pressures, volume corrections and
 * nodal averages from the object table, the boundary rows and the mesh. The routines do not call
 * each other but meet in shared blocks: RIGROT and PTHTGT keep die state in DIEW, and VOLCOR keeps
 * reference volumes in VOLB between calls. DIRCHK can only withdraw the switch in DITR, so it has
 * to follow whatever sets it, and VOLCOR needs a call in mode 1 before any other mode.
 */
#include "fem2d/driver/model_checks.h"

#include <algorithm>
#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/common/die_blocks.h"
#include "fem2d/common/object_record.h"
#include "fem2d/common/object_table.h"
#include "fem2d/dies/die_record.h"

namespace kal {

namespace {

// Being just below 19.9, this lets a friction value stored in single precision as 19.9 pass the >=
// test in RIGROT; the double 19.9 would refuse it.
constexpr double kStickingFriction = 19.899999618530273;   // 19.9 in single precision
constexpr double kLimitingRateEP = 1.0000000116860974e-7;  // 1e-7 in single precision
constexpr double kPiSingle = 3.141590118408203;            // 3.14159 in single precision

// Limits the object number to the columns the table really has, so that a loop over the result
// stays inside OBJTBL.
std::int32_t objectCount(View<std::int32_t> OBJTBL) {
  const std::int64_t ld = OBJTBL.ld() > 0 ? OBJTBL.ld() : 1;
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(RSCE.NUMOBJ(), 0, OBJTBL.extent() / ld));
}

std::int32_t rowsOf(View<double> BNDRY) {
  const std::int64_t ld = BNDRY.ld() > 0 ? BNDRY.ld() : 1;
  return static_cast<std::int32_t>(BNDRY.extent() / ld);
}

// Visits every segment of the boundary rows of object i whose kind (truncated) is not 1:
// f(segment number, first list position of the segment).
template <class F>
void forSegments(View<double> BNDRY, View<std::int32_t> OBJTBL, std::int32_t i, F&& f) {
  const std::int32_t r0 = objWord(OBJTBL, i, kObjFirstBdy), r1 = objWord(OBJTBL, i, kObjLastBdy);
  if (r0 <= 0) return;
  const std::int32_t last = std::min(r1, rowsOf(BNDRY));
  for (std::int32_t r = r0; r <= last; ++r) {
    if (truncWord(BNDRY(dw::kind, r)) == 1) continue;
    const std::int32_t first = truncWord(BNDRY(dw::firstNode, r));
    const std::int32_t count = nearestWord(BNDRY(dw::nodeCount, r));
    // Each earlier row of the object, skipped ones included, shifts the segment number one further
    // from the list position: if the second row starts at position 6, its first segment is number
    // 7. A false return from f ends the whole visit, not just the row.
    for (std::int32_t m = 1; m <= count - 1; ++m) {
      if (!f(first + (r - r0) + m - 1, first + m - 1)) return;
    }
  }
}

}  // namespace

// Collects candidates in a pass over the active objects, then takes the direct-iteration switch
// back test by test: IFULDI ends as 1 only with a type 3 object whose creep word is 0, a moving
// die, no controlled die and a request in DITR.
void MODCHK(View<std::int32_t> OBJTBL, View<double> BRELTN, View<double> BNDRY, View<double> OBJREC,
            std::int32_t NUMBDY, std::int32_t& IFULDI, std::int32_t& porous,
            std::int32_t& gpsCode) {
  IFULDI = 0;
  porous = 0;
  gpsCode = 0;
  const std::int32_t no = objectCount(OBJTBL);
  for (std::int32_t i = 1; i <= no; ++i) {
    if (objWord(OBJTBL, i, kObjState) == 0) continue;
    const std::int32_t type = objWord(OBJTBL, i, kObjType);
    const bool isPorous = objWord(OBJTBL, i, kObjPorous) == 1;
    if (isPorous && GETP.IGEOTP == 4) porous = 1;
    if (type == 3 && objWord(OBJTBL, i, kObjCreep) == 0) IFULDI = 1;
    if (type == 3) OBJREC(orec::limitRate, i) = kLimitingRateEP;
    const std::int32_t l = truncWord(OBJREC(orec::gpsMode, i));
    if (l > 0) {
      // Later objects overwrite the code of earlier ones, so the last one that sets it decides;
      // for a porous object 12 replaces the 10 or 11 just set.
      if (l == 2) gpsCode = 1;
      if (l == 1) {
        if (type == 2) gpsCode = 10;
        if (type == 3) gpsCode = 11;
        if (isPorous) gpsCode = 12;
      }
    }
  }

  // Moving-die test.
  int moving = 0, controlled = 0;
  const std::int32_t nb = std::min(NUMBDY, rowsOf(BNDRY));
  for (std::int32_t k = 1; k <= no; ++k) {
    if (objWord(OBJTBL, k, kObjState) == 0) continue;
    for (std::int32_t j = 1; j <= no; ++j) {
      if (objWord(OBJTBL, j, kObjState) == 0) continue;
      const std::int32_t rk = objWord(OBJTBL, k, kObjFirstBdy),
                         rj = objWord(OBJTBL, j, kObjFirstBdy);
      if (rk < 1 || rk > nb || rj < 1 || rj > nb) continue;
      if (nearestWord(BRELTN(1, pairRecord(rk, rj, NUMBDY))) <= 1 ||
          objWord(OBJTBL, k, kObjType) != 0)
        continue;
      if (BNDRY(dw::velX, rk) != 0.0 || BNDRY(dw::velY, rk) != 0.0) moving = 1;
      if (BNDRY(dw::loadX, rk) != 0.0 || BNDRY(dw::loadY, rk) != 0.0) moving = 1;
      if (GETP.IROL25() == 0 && BNDRY(dw::omega, rk) != 0.0) moving = 1;
      if (BNDRY(dw::rotValue, rk) != 0.0) moving = 1;
      if (nearestWord(BNDRY(dw::movement, rk)) != 1 || BNDRY(dw::source, rk) != 0.0) controlled = 1;
    }
  }
  if (moving == 0) IFULDI = 0;
  if (NUMBDY == 1 && SMTP.IRUNTP == 3) IFULDI = 0;
  if (controlled == 1) IFULDI = 0;

  // A switch-file request for direct iteration is granted only where the model allows it;
  // a request to switch it off always holds.
  if (DITR.MDIRRQ == 0) IFULDI = 0;
}

// Clears DITR.IFULDI at the first node or segment coded 2 and never sets it. The lambda returns
// the switch itself, so forSegments stops as soon as it is cleared.
void DIRCHK(View<double> BNDRY, View<std::int32_t> NODCOD, View<std::int32_t> SEGCOD,
            View<std::int32_t> OBJTBL) {
  const std::int32_t no = objectCount(OBJTBL);
  for (std::int32_t i = 1; i <= no; ++i) {
    for (std::int32_t n = std::max(objWord(OBJTBL, i, kObjFirstNode), 1);
         n <= objWord(OBJTBL, i, kObjLastNode); ++n) {
      if (NODCOD(1, n) == 2 || NODCOD(2, n) == 2) {
        DITR.IFULDI = 0;
        return;
      }
    }
    forSegments(BNDRY, OBJTBL, i, [&](std::int64_t seg, std::int64_t) {
      if (seg >= 1 && seg <= SEGCOD.extent() && SEGCOD(seg) == 2) DITR.IFULDI = 0;
      return DITR.IFULDI != 0;
    });
    if (DITR.IFULDI == 0) return;
  }
}

// Gives the nodes attached to die k the velocity of a rigid turn about its reference point. mode
// is not reset here, so the caller must set it first, and a 2 reached at one object also holds for
// the following ones.
void RIGROT(View<double> RZ, View<double> URZ, View<double> BRELTN, View<double> BNDRY,
            View<std::int32_t> OBJTBL, View<std::int32_t> NODCOD, std::int32_t k,
            std::int32_t NUMBDY, std::int32_t& mode) {
  const std::int32_t no = std::min(NUMBDY, objectCount(OBJTBL));
  const double dt = SSTU.DTSTEP(1);
  for (std::int32_t i = 1; i <= no; ++i) {
    if (objWord(OBJTBL, i, kObjState) == 0 || objWord(OBJTBL, i, kObjType) == 0) continue;
    const std::int64_t pair = pairRecord(k, i, NUMBDY);
    if (nearestWord(BRELTN(1, pair)) != 2) continue;
    if (BRELTN(4, pair) >= kStickingFriction) mode = 2;
    const double w = BNDRY(dw::omega, k);
    if (w == 0.0 || nearestWord(BNDRY(dw::rotKind, k)) != 1 || BNDRY(dw::rotTableSw, k) != 0.0 ||
        BNDRY(dw::driveSource, k) != 0.0)
      continue;
    const double qNow = w * dt;
    const double q = GETP.IROL25() != 0 ? DIEW.ROTANG : qNow;
    DIEW.ROTANG = qNow;
    const double cq = std::cos(q), sq = std::sin(q);
    const double xc = BNDRY(dw::refX, k), yc = BNDRY(dw::refY, k);
    for (std::int32_t n = std::max(objWord(OBJTBL, i, kObjFirstNode), 1);
         n <= objWord(OBJTBL, i, kObjLastNode); ++n) {
      const std::int32_t c1 = NODCOD(1, n), c2 = NODCOD(2, n);
      bool attached = false;
      // Above mode 1 one component coded -k is enough; otherwise both must be, and finding such a
      // node sets mode to 1.
      if (mode > 1) {
        attached = c1 == -k || c2 == -k;
      } else if (c1 == -k && c2 == -k) {
        attached = true;
        mode = 1;
      }
      if (!attached) continue;
      const double x = RZ(1, n), y = RZ(2, n);
      // The velocity comes from the turned end position, not from the tangent, so the node lands
      // on its circle: with q = 0.1, dt = 0.1 and a node at (1, 0) from the centre it is about
      // (-0.05, 0.998).
      const double xr = xc + cq * (x - xc) - sq * (y - yc);
      const double yr = yc + sq * (x - xc) + cq * (y - yc);
      NODCOD(1, n) = 1;
      NODCOD(2, n) = 1;
      // Without a time increment there is no movement to turn into a velocity.
      URZ(1, n) = dt > 0.0 ? (xr - x) / dt : 0.0;
      URZ(2, n) = dt > 0.0 ? (yr - y) / dt : 0.0;
    }
  }
}

void PRSSPC(View<double> BNDRY, View<double> RZ, View<std::int32_t> BNDNOD,
            View<std::int32_t> SEGCOD, View<double> SEGPRS, View<std::int32_t> OBJTBL) {
  const std::int32_t no = objectCount(OBJTBL);
  for (std::int32_t i = 1; i <= no; ++i) {
    forSegments(BNDRY, OBJTBL, i, [&](std::int64_t seg, std::int64_t pos) {
      if (seg < 1 || seg > SEGCOD.extent() || seg > SEGPRS.extent() || SEGCOD(seg) != 2)
        return true;
      if (pos < 1 || pos + 1 > BNDNOD.extent()) return true;
      const std::int32_t a = BNDNOD(pos), b = BNDNOD(pos + 1);
      // Both ends must lie beyond PNCHRD: with PNCHRD = 10, ends at 9 and 12 give 0, as does an
      // end at exactly 10. Segments not coded 2 keep the SEGPRS they had.
      SEGPRS(seg) = RZ(1, a) > DITR.PNCHRD && RZ(1, b) > DITR.PNCHRD ? DITR.PNCHPR : 0.0;
      return true;
    });
  }
}

// Finds the path point for the time t + dt, then the unit direction to it from (x, y) and the
// speed that arrives there in dt. The table holds triples t, x, y in ascending time. With rows (0,
// 0, 0) and (2, 4, 0), t = dt = 0.5 and start (1, 0), the target is (2, 0), the direction (1, 0)
// and v = 1 / 0.5 = 2.
void PTHTGT(double t, double x, double y, double& cx, double& cy, double& v, double dt,
            const double* table, std::int32_t n) {
  auto T = [table](std::int32_t i) { return table[3 * (i - 1)]; };
  auto X = [table](std::int32_t i) { return table[3 * (i - 1) + 1]; };
  auto Y = [table](std::int32_t i) { return table[3 * (i - 1) + 2]; };
  const double tp = t + dt;
  bool found = false;
  for (std::int32_t i = 1; i <= n - 1; ++i) {
    const double span = T(i + 1) - T(i);
    if (T(i) <= tp && tp <= T(i + 1) && span > 0.0) {
      const double s = (tp - T(i)) / span;
      DIEW.PTHTGT[0] = X(i) + s * (X(i + 1) - X(i));
      DIEW.PTHTGT[1] = Y(i) + s * (Y(i + 1) - Y(i));
      found = true;
      break;
    }
  }
  // Past the last row the target stays at the last point; before the first row DIEW.PTHTGT keeps
  // its earlier value.
  if (!found && n >= 1 && tp > T(n)) {
    DIEW.PTHTGT[0] = X(n);
    DIEW.PTHTGT[1] = Y(n);
  }
  const double dx = DIEW.PTHTGT[0] - x, dy = DIEW.PTHTGT[1] - y;
  const double L = std::hypot(dx, dy);
  if (L < 1e-20) {
    cx = cy = v = 0.0;
    return;
  }
  cx = dx / L;
  cy = dy / L;
  v = dt > 0.0 ? L / dt : 0.0;
}

void VOLCOR(View<double> RZ, View<std::int32_t> OBJTBL, View<std::int32_t> ELMCON,
            View<double> OBJREC, View<double> EPSRAT, View<std::int32_t> deforming,
            std::int32_t mode, View<double> measure) {
  const std::int32_t no = std::min(objectCount(OBJTBL), kMaxVolumeObjects);
  for (std::int32_t i = 1; i <= no; ++i) {
    if (objWord(OBJTBL, i, kObjType) != 1 || objWord(OBJTBL, i, kObjPorous) == 1 ||
        OBJREC(orec::volumeChange, i) < 1e-8)
      continue;
    double total = 0.0;
    std::int32_t count = 0, elements = 0;
    const std::int32_t e0 = objWord(OBJTBL, i, kObjFirstElem),
                       e1 = objWord(OBJTBL, i, kObjLastElem);
    for (std::int32_t e = std::max(e0, 1); e0 > 0 && e <= e1; ++e) {
      double p[8];
      for (int c = 1; c <= 4; ++c) {
        const std::int32_t node = ELMCON(c, e);
        p[2 * (c - 1)] = RZ(1, node);
        p[2 * (c - 1) + 1] = RZ(2, node);
      }
      double a = 0.0;
      TRIGEO(p, a, GETP.IGEOTP);
      measure(e) = a;
      total += a;
      ++elements;
      deforming(e) = EPSRAT(e) > OBJREC(orec::limitRate, i) ? 1 : 0;
      count += deforming(e);
    }
    VOLB.VOLCUR(i) = total;
    if (mode == 1) {
      VOLB.VOLFRC(i) = 1.0;
      VOLB.VOLFAC(i) = 0.0;
      VOLB.VOLREF(i) = total;
      continue;
    }
    const double f = elements > 0 ? static_cast<double>(count) / elements : 0.0;
    VOLB.VOLFRC(i) = f;
    if (f < 0.25) {
      VOLB.VOLFAC(i) = 0.0;
    } else {
      // ref cannot be zero, because objects with a volumeChange below 1e-8 were left out above.
      // When more than 0.75 but not all of the elements deform, the correction is scaled up to
      // make up for the rest: ref 200, total 198 and f = 0.8 give -0.01 / 0.8 = -0.0125.
      const double ref = std::max(OBJREC(orec::volumeChange, i), VOLB.VOLREF(i));
      double fac = (total - ref) / ref;
      if (f > 0.75 && f < 1.0) fac /= f;
      VOLB.VOLFAC(i) = fac;
    }
  }
}

void NODAVG(View<std::int32_t> OBJTBL, View<double> OBJREC, View<std::int32_t> ELMCON,
            View<double> V, View<std::int32_t> nodeElements, View<double> result) {
  // Corners go round the element while the points run t first, so corner 2 at (+, -) takes point 3
  // and corner 4 at (-, +) takes point 2.
  static constexpr int kPoint[4] = {1, 3, 4, 2};  // corner -> integration point
  const std::int32_t no = objectCount(OBJTBL);
  for (std::int32_t i = 1; i <= no; ++i) {
    if (objWord(OBJTBL, i, kObjType) == 0) continue;
    for (std::int32_t n = std::max(objWord(OBJTBL, i, kObjFirstNode), 1);
         n <= objWord(OBJTBL, i, kObjLastNode); ++n)
      result(n) = 0.0;
    const double limit = OBJREC(orec::limitRate, i);
    const std::int32_t e0 = objWord(OBJTBL, i, kObjFirstElem),
                       e1 = objWord(OBJTBL, i, kObjLastElem);
    for (std::int32_t e = std::max(e0, 1); e0 > 0 && e <= e1; ++e) {
      for (int c = 1; c <= 4; ++c) {
        if (V(c, e) < limit) continue;
        const std::int32_t node = ELMCON(c, e);
        // The divisor is the count given in nodeElements, not the number of values added: with a
        // count of 4 and only two contributions, 0.2 and 0.4, the node gets 0.15.
        const std::int32_t shared = nodeElements(node);
        if (shared > 0) result(node) += V(kPoint[c - 1], e) / shared;
      }
    }
  }
}

}  // namespace kal
