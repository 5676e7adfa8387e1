// Die bookkeeping of a step: die codes, die velocities, stroke limit, die forces and the
// end-of-step die update.
#include "fem2d/thermal/die_bookkeeping.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/database_blocks.h"
#include "fem2d/common/die_words.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_record.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/dies/blocks.h"
#include "fem2d/dies/spring_dies.h"
#include "fem2d/geometry/searches.h"
#include "fem2d/geometry/transforms.h"
#include "fem2d/geometry/vectors.h"
#include "fem2d/thermal/blocks.h"

namespace kal {

namespace {

constexpr double kPi = 3.1415926535898;

// The BNDRY view with the row length of its item.
View<double> rows(View<double> BNDRY) {
  const std::int32_t ld = rowLength(item::BNDRY);
  // The new view shares the caller's storage, so what the routines below write through it lands in
  // the caller's die records.
  if (ld > 0 && BNDRY.ld() != ld) return View<double>(BNDRY.data(), ld, BNDRY.extent());
  return BNDRY;
}

// Position of entry e of die row b in a die array (after the NUMNP x NDOF nodal entries).
std::int64_t dieSlot(std::int32_t b, int e, std::int32_t NDOF) {
  // Entries count from 1. With NUMNP = 100 and NDOF = 2, entry 1 of row 2 is 200 + 3 + 1 = 204.
  return std::int64_t(RSCE.NUMNP()) * NDOF + std::int64_t(b - 1) * (NDOF + 1) + e;
}

}  // namespace

// Grows the array to three values per die row on demand, keeping the sums already there and
// zeroing the new ones. Neither b nor e is checked. A reference held over a later call can dangle
// if NUMBDY has grown in between.
double& dieForce(std::int32_t b, int e) {
  auto& f = DIEA.DIEFOR;
  const std::size_t need = static_cast<std::size_t>(RSCE.NUMBDY() > 0 ? RSCE.NUMBDY() : 0) * 3;
  if (f.size() < need) f.resize(need, 0.0);
  return f[static_cast<std::size_t>(b - 1) * 3 + static_cast<std::size_t>(e - 1)];
}

// Writes the die part of three nodal arrays for each row: velocities in URZ, codes in NODCOD and
// loads in LOAD. Code 1 keeps the given velocity and code 0 leaves it to the solution under a
// load, so the codes must be set before the loads are chosen. DIEVEL later brings the solved
// velocities back into the records.
void DIEDSP(View<double> BNDRY, std::int32_t NDOF, std::int32_t IDWELL) {
  const View<double> B = rows(BNDRY);
  const std::int32_t numbdy = RSCE.NUMBDY();
  if (numbdy <= 0) return;
  View<double> URZ = ritem(item::URZ), LOAD = ritem(item::NODPRF);
  View<std::int32_t> NODCOD = iitem(item::NODCOD);
  // Stroke of the criterion die.
  const std::int32_t icr = RUNLIM.ICRDIE();
  // The stroke is the length of the displacement vector, so (3, 4) gives 5. Without a valid
  // criterion die CRTSTK keeps its earlier value.
  if (icr >= 1 && icr <= numbdy)
    ADS2.CRTSTK =
        std::sqrt(B(dw::dispY, icr) * B(dw::dispY, icr) + B(dw::dispX, icr) * B(dw::dispX, icr));
  // Edge integrals of geometry words 1 and 3 are weighted by the radius without 2 pi, so the die
  // load is divided by it: 628.3 becomes about 100.
  const double K = (GETP.IGEOTP == 1 || GETP.IGEOTP == 3) ? 2.0 * kPi : 1.0;
  DIEA.DIEANG.assign(static_cast<std::size_t>(numbdy), 0.0);
  for (std::int32_t b = 1; b <= numbdy; ++b) {
    URZ(dieSlot(b, 1, NDOF)) = B(dw::velX, b);
    URZ(dieSlot(b, 2, NDOF)) = B(dw::velY, b);
    if (GETP.IROL25() == 0) URZ(dieSlot(b, 3, NDOF)) = B(dw::omega, b);
    if (NDOF == 3) URZ(dieSlot(b, 4, NDOF)) = B(45, b);
    NODCOD(dieSlot(b, 1, NDOF)) = 1;
    NODCOD(dieSlot(b, 2, NDOF)) = 1;
    // The rotation kind serves directly as the code: 0 takes the torque from rotValue below, 1
    // keeps omega prescribed.
    NODCOD(dieSlot(b, 3, NDOF)) = nearestWord(B(dw::rotKind, b));
    std::int32_t m = truncWord(B(dw::movement, b));
    // In dwell, movement types 7 to 10 are treated as load-driven, like type 0.
    if (IDWELL == 1 && m >= 7 && m <= 10) m = 0;
    if (m == 0) {
      // A load-driven die is freed only along axes its direction has a share in. Direction (0, -1)
      // leaves x at code 1 and sets y to 0.
      if (std::abs(B(dw::dirX, b)) > double(0.01f)) NODCOD(dieSlot(b, 1, NDOF)) = 0;
      if (std::abs(B(dw::dirY, b)) > double(0.01f)) NODCOD(dieSlot(b, 2, NDOF)) = 0;
    }
    double ang = std::atan2(B(dw::dirY, b), B(dw::dirX, b));
    // atan2 gives negative angles for the lower half plane; the full turn makes them positive, so
    // direction (0, -1) yields 3 pi / 2 instead of -pi / 2.
    if (ang < 0.0) ang += 2.0 * kPi;
    DIEA.DIEANG[static_cast<std::size_t>(b - 1)] = ang;
    // A zero load word writes nothing, so the LOAD entry keeps what it held. The torque below is
    // written even when zero, and without the division by K.
    for (int e = 1; e <= 2; ++e)
      if (NODCOD(dieSlot(b, e, NDOF)) == 0 && B(dw::loadX - 1 + e, b) != 0.0)
        LOAD(dieSlot(b, e, NDOF)) = B(dw::loadX - 1 + e, b) / K;
    if (NODCOD(dieSlot(b, 3, NDOF)) == 0) LOAD(dieSlot(b, 3, NDOF)) = B(dw::rotValue, b);
  }
}

// Reads the same URZ slots that DIEDSP filled, so it must run after the velocity solution and with
// the same NDOF.
void DIEVEL(View<double> BNDRY, std::int32_t NDOF) {
  const View<double> B = rows(BNDRY);
  if (RSCE.NUMBDY() <= 0) return;
  View<double> URZ = ritem(item::URZ), RZ = ritem(item::RZ);
  View<std::int32_t> OBJTBL = iitem(item::OBJTBL);
  for (std::int32_t j = 1; j <= RSCE.NUMOBJ(); ++j) {
    const std::int32_t b1 = objWord(OBJTBL, j, kObjFirstBdy), b2 = objWord(OBJTBL, j, kObjLastBdy);
    if (b1 == 0 || b2 == 0) continue;
    const bool rigid = objWord(OBJTBL, j, kObjType) == 0;
    for (std::int32_t k = b1; k <= b2; ++k) {
      // All die rows of a rigid object take the motion of its first row, which keeps them moving
      // as one body.
      const std::int32_t src = rigid ? b1 : k;
      B(dw::velX, k) = URZ(dieSlot(src, 1, NDOF));
      B(dw::velY, k) = URZ(dieSlot(src, 2, NDOF));
      if (GETP.IROL25() == 0) B(dw::omega, k) = URZ(dieSlot(src, 3, NDOF));
      if (NDOF == 3) B(45, k) = URZ(dieSlot(src, 4, NDOF));
    }
    if (rigid && objWord(OBJTBL, j, kObjState) == 1) {
      const double v1 = URZ(dieSlot(b1, 1, NDOF)), v2 = URZ(dieSlot(b1, 2, NDOF));
      for (std::int32_t n = objWord(OBJTBL, j, kObjFirstNode);
           n <= objWord(OBJTBL, j, kObjLastNode); ++n) {
        const std::int64_t base = std::int64_t(n - 1) * NDOF;
        URZ(base + 1) = v1;
        URZ(base + 2) = v2;
        if (NDOF == 3) {
          const double v4 = URZ(dieSlot(b1, 4, NDOF));
          // Entry 4 is a rate that is multiplied by the node's radius, so a rate of 2 at radius 3
          // gives 6. For geometry 5 it is already the velocity.
          URZ(base + 3) = GETP.IGEOTP == 5 ? v4 : v4 * RZ(2 * std::int64_t(n) - 1);
        }
      }
    }
  }
}

// Checks x and then y of the primary die. The step can only get shorter from one direction to the
// next, so the nearer limit decides. For run type 2 it returns before ISTKCT is reset, leaving the
// flag as it was.
void DTSTRK(View<double> BNDRY, std::int32_t NDOF, std::int32_t IDWELL) {
  if (SMTP.IRUNTP == 2) return;
  const View<double> B = rows(BNDRY);
  RUNLIM.ISTKCT() = 0;
  const std::int32_t p = DBIS.IPRDIE();
  if (p < 1 || p > RSCE.NUMBDY()) return;
  auto& DT = SSTU.DTSTEP;
  const double dt0 = DT(1);
  View<double> URZ = ritem(item::URZ);
  // The stretch counts towards the stroke only for movement type 4 with a stiffness that is not
  // negligible.
  const double s = (nearestWord(B(dw::movement, p)) == 4 && B(dw::stretchStiffness, p) > 1.0e-8)
                       ? B(dw::stretch, p)
                       : 0.0;
  // Direction c (1 or 2): stroke word 18 + c, limit word 24 + c, cosine word 10 + c.
  for (int c = 1; c <= 2; ++c) {
    const double M = B(dw::strokeLimX - 1 + c, p);
    if (M == 0.0) continue;
    const double d = std::abs(B(dw::dispX - 1 + c, p));
    const double v = std::abs(URZ(dieSlot(p, c, NDOF)));
    const double dtc = c == 1 ? dt0 : DT(1);
    // With a limit of 10, a displacement of 9.5, no stretch, a speed of 2 and a step of 0.5, the
    // die would reach 10.5; the remaining 0.5 shortens the step to 0.25. The lower bound on v
    // protects the division by it.
    const bool reached = std::abs(M) <= v * dtc + (s * B(dw::dirX - 1 + c, p) + d) && v > 1.0e-12;
    if (reached) {
      const double r = std::abs(M) - d - std::abs(B(dw::dirX - 1 + c, p)) * s;
      if (r > 0.0 && (c == 1 || r / v < DT(1))) DT(1) = r / v;
    }
    // In dwell the displacement is set to the limit with its sign (a zero displacement
    // has no sign and is left alone).
    if (IDWELL == 1 && (c == 1 || reached) && d != 0.0)
      B(dw::dispX - 1 + c, p) = B(dw::dispX - 1 + c, p) * std::abs(M) / d;
  }
  // Only a step shortened in a dwell state raises the flag, which DIEUPD reads to hold
  // displacements.
  if (DT(1) != dt0 && IDWELL != 0) RUNLIM.ISTKCT() = 1;
}

// For a prescribed rotation the torque is a result, summed from the nodal forces and stored in
// rotValue. For kind 0 rotValue is the given torque and is copied to the die force. In other cases
// entry 3 stays as it is.
void DIETRQ(View<double> BNDRY, std::int32_t NDOF, std::int32_t b) {
  const View<double> B = rows(BNDRY);
  const std::int32_t sw = nearestWord(B(dw::rotKind, b));
  if (sw == 1 && GETP.IROL25() == 0 && B(dw::omega, b) != 0.0) {
    View<double> RZ = ritem(item::RZ), NODFRC = ritem(item::NODFRC);
    View<std::int32_t> NODCOD = iitem(item::NODCOD);
    double T = 0.0;
    for (std::int32_t n = 1; n <= RSCE.NUMNP(); ++n) {
      const std::int64_t base = std::int64_t(n - 1) * NDOF;
      // A node code of -b marks contact with die row b; one matching direction is enough.
      if (NODCOD(base + 1) != -b && NODCOD(base + 2) != -b) continue;
      double t[2] = {RZ(2 * std::int64_t(n) - 1) - B(dw::refX, b),
                     RZ(2 * std::int64_t(n)) - B(dw::refY, b)};
      const double r = std::sqrt(t[0] * t[0] + t[1] * t[1]);
      if (r == 0.0) continue;  // a node at the centre carries no moment
      t[0] /= r;
      t[1] /= r;
      // Turns the unit radius vector by about a quarter turn, so that the dot product below picks
      // the force component across the radius.
      VROT(t, double(1.570795f));
      T += r * (NODFRC(base + 1) * t[0] + NODFRC(base + 2) * t[1]);
    }
    B(dw::rotValue, b) = T;
    dieForce(b, 3) = T;
  } else if (sw == 0) {
    dieForce(b, 3) = B(dw::rotValue, b);
  }
}

// Clears the sums, gathers nodal forces object by object, then lets DIETRQ settle the torques
// before spring forces are passed on and the totals copied to NODFRC. DIETRQ comes after the
// gathering because it replaces entry 3, including any sum from W, wherever it has a torque of its
// own.
void DIEFRC(View<double> BNDRY, std::int32_t NDOF, View<double> W) {
  const View<double> B = rows(BNDRY);
  const std::int32_t numbdy = RSCE.NUMBDY();
  if (numbdy <= 0) return;
  View<double> RZ = ritem(item::RZ), NODFRC = ritem(item::NODFRC), CRV = ritem(item::CRVENT);
  View<std::int32_t> NODCOD = iitem(item::NODCOD), OBJTBL = iitem(item::OBJTBL);
  for (std::int32_t b = 1; b <= numbdy; ++b)
    for (int e = 1; e <= 3; ++e) dieForce(b, e) = 0.0;
  const std::int32_t numobj = RSCE.NUMOBJ();
  auto code = [&](std::int32_t n, int d) { return NODCOD(std::int64_t(n - 1) * NDOF + d); };
  auto force = [&](std::int32_t n, int d) { return NODFRC(std::int64_t(n - 1) * NDOF + d); };
  auto deformable = [&](std::int32_t j) {
    return objWord(OBJTBL, j, kObjState) != 0 && objWord(OBJTBL, j, kObjType) != 0;
  };
  for (std::int32_t j = 1; j <= numobj; ++j) {
    if (objWord(OBJTBL, j, kObjState) == 0) continue;
    const std::int32_t b = objWord(OBJTBL, j, kObjFirstBdy);
    if (b < 1 || b > numbdy) continue;
    const std::int32_t c = -b;
    const std::int32_t n1 = objWord(OBJTBL, j, kObjFirstNode),
                       n2 = objWord(OBJTBL, j, kObjLastNode);
    if (objWord(OBJTBL, j, kObjState) != 2 && objWord(OBJTBL, j, kObjType) != 0) {
      bool tied = false;
      for (std::int32_t n = n1; n <= n2 && !tied; ++n) tied = code(n, 1) == 3 || code(n, 2) == 3;
      double f1 = 0.0, f2 = 0.0;
      // If the object has nodes with code 3, only its own nodes of that code are summed. Otherwise
      // every node of the mesh in contact with its first die row counts.
      const std::int32_t lo = tied ? n1 : 1, hi = tied ? n2 : RSCE.NUMNP();
      const std::int32_t want = tied ? 3 : c;
      for (std::int32_t n = std::max(lo, 1); n <= hi; ++n)
        if (code(n, 1) == want || code(n, 2) == want) {
          f1 += force(n, 1);
          f2 += force(n, 2);
        }
      dieForce(b, 1) = f1;
      dieForce(b, 2) = f2;
      continue;
    }
    // A die: the forces of the deformable nodes in contact with it.
    for (std::int32_t k = 1; k <= numobj; ++k) {
      if (!deformable(k)) continue;
      for (std::int32_t n = std::max(objWord(OBJTBL, k, kObjFirstNode), 1);
           n <= objWord(OBJTBL, k, kObjLastNode); ++n) {
        const std::int32_t c1 = code(n, 1), c2 = code(n, 2);
        if (c1 != c && c2 != c) continue;
        double F[2] = {force(n, 1), force(n, 2)};
        if (c1 < 0 && c2 < 0 && c1 != c2) {
          // A node between two dies: only the normal part of its force goes to each.
          double P[2] = {RZ(2 * std::int64_t(n) - 1), RZ(2 * std::int64_t(n))}, t[2] = {0.0, 0.0};
          std::int32_t K = 1, J = 0;
          double dist = 0.0;
          const std::int32_t ne = truncWord(B(dw::entityCount, b));
          if (ne > 0)
            NRENTY(ne, CRV.at(truncWord(B(dw::firstEntity, b))), P, t, K, J, GETP.IGEOTP, dist);
          // Projects the force on the normal (t[1], -t[0]). With t = (1, 0) and F = (3, 4), s is
          // -4 and F becomes (0, 4). Without curve entities t stays zero and the node adds
          // nothing.
          const double s = F[0] * t[1] - F[1] * t[0];
          F[0] = s * t[1];
          F[1] = -s * t[0];
        }
        dieForce(b, 1) += F[0];
        dieForce(b, 2) += F[1];
        if (!W.empty())
          dieForce(b, 3) += W(2 * std::int64_t(n) - 1) * F[0] + W(2 * std::int64_t(n)) * F[1];
      }
    }
  }
  for (std::int32_t b = 1; b <= numbdy; ++b) {
    DIETRQ(BNDRY, NDOF, b);
    B(dw::loadX, b) = dieForce(b, 1);
    B(dw::loadY, b) = dieForce(b, 2);
  }
  // A spring die (movement type 5) also loads its carrier. The load words were written above, so
  // they hold each die's own sum, while dieForce and NODFRC include the spring share.
  if (DIES.NSPRNG > 0) {
    for (std::int32_t b = 1; b <= numbdy; ++b) {
      const std::int32_t carrier = nearestWord(B(dw::springCarrier, b));
      if (nearestWord(B(dw::movement, b)) != 5 || carrier < 1 || carrier > numbdy) continue;
      for (int e = 1; e <= 3; ++e) dieForce(carrier, e) += dieForce(b, e);
    }
  }
  // The sums also form the die part of the nodal force vector (NDOF + 1 values per die row
  // after the nodal values), where the die loads and the press time-step limits read them.
  const std::int64_t first = std::int64_t(NDOF) * RSCE.NUMNP();
  // Copied only when the item has room for the die rows; a NODFRC with nodal values alone is left
  // as it is.
  if (itemValues(item::NODFRC) >= first + std::int64_t(NDOF + 1) * numbdy)
    for (std::int32_t b = 1; b <= numbdy; ++b)
      for (int e = 1; e <= 3; ++e)
        NODFRC(first + std::int64_t(NDOF + 1) * (b - 1) + e) = dieForce(b, e);
}

// Advances with DTSTEP(1) and the velocities in the records, so DIEVEL and any shortening by
// DTSTRK must come first.
void DIEUPD(View<double> BNDRY) {
  const View<double> B = rows(BNDRY);
  const std::int32_t numbdy = RSCE.NUMBDY();
  if (numbdy <= 0) return;
  View<double> CRV = ritem(item::CRVENT), OBJREC = ritem(item::OBJREC);
  View<std::int32_t> OBJTBL = iitem(item::OBJTBL);
  const std::int64_t ldo = rowLength(item::OBJREC) > 0 ? rowLength(item::OBJREC) : OBJREC.ld();
  const double dt = SSTU.DTSTEP(1);
  for (std::int32_t j = 1; j <= RSCE.NUMOBJ(); ++j) {
    const std::int32_t b1 = objWord(OBJTBL, j, kObjFirstBdy), b2 = objWord(OBJTBL, j, kObjLastBdy);
    if (b1 < 1 || b2 < b1) continue;
    // Update mode 1 leaves the object's dies alone, 2 moves them without turning the outline, and
    // 3 turns the outline but skips everything after that.
    const std::int32_t mode = nearestWord(OBJREC(orec::updateMode + (j - 1) * ldo));
    if (mode == 1) continue;
    for (std::int32_t b = b1; b <= b2 && b <= numbdy; ++b) {
      const std::int32_t ne = truncWord(B(dw::entityCount, b));
      double* ent = ne > 0 ? CRV.at(truncWord(B(dw::firstEntity, b))) : nullptr;
      const double a = GETP.IROL25() == 0 ? dt * B(dw::omega, b) : 0.0;
      // The turn must precede the shift: refX and refY still hold the centre at the start of the
      // step, where the outline is too.
      if (a != 0.0 && mode != 2 && ne > 0) CRVROT(ne, ent, a, B(dw::refX, b), B(dw::refY, b));
      if (mode == 3) continue;
      const double dx = B(dw::velX, b) * dt, dy = B(dw::velY, b) * dt;
      const std::int32_t type = nearestWord(B(dw::movement, b));
      // When ISTKCT is 1, DTSTRK has already put a non-zero displacement of the reaching direction
      // on its limit, and adding dx and dy would carry it past.
      const bool held =
          RUNLIM.ISTKCT() == 1 && ((B(dw::stretchStiffness, b) > 0.0 && type >= 2 && type <= 4) ||
                                   (type >= 7 && type <= 10));
      // A spring die with an event inside the step moves only up to its event time.
      const bool event = type == mt::spring && b <= kMaxSpringRows && SPRDAT.SPRLIM(b) != 0 &&
                         SPRDAT.SPRTEV(b) < dt;
      if (event) {
        B(dw::dispX, b) += B(dw::velX, b) * SPRDAT.SPRTEV(b);
        B(dw::dispY, b) += B(dw::velY, b) * SPRDAT.SPRTEV(b);
      } else if (!held) {
        B(dw::dispX, b) += dx;
        B(dw::dispY, b) += dy;
      }
      B(dw::refX, b) += dx;
      B(dw::refY, b) += dy;
      if (GETP.IROL25() == 0) B(38, b) += dt * B(dw::omega, b);
      if (ne > 0) CRVMOV(ne, ent, dx, dy);
      // Motion along the die direction reduces the height: velocity (0, -2), direction (0, -1) and
      // a step of 0.1 take off 0.2.
      if (type == 7)
        B(dw::height, b) -=
            dt * (B(dw::velX, b) * B(dw::dirX, b) + B(dw::velY, b) * B(dw::dirY, b));
    }
  }
}

}  // namespace kal
