/*
 * Adjusts the time increment for press elasticity around a geometry update and marks the nodes
 * whose contact decided the increment. PSTRCH runs in mode 0 before the update, where it saves the
 * full increment in DIES.DTFULL and shortens DTSTEP(1), and in mode 1 after it, where it restores
 * the increment and scales the die velocity. The two modes communicate through DTFULL, so they
 * must run in that order. DTSLID works separately on the node times, writing messages and contact
 * codes.
 */
#include "fem2d/dies/press_updates.h"

#include <algorithm>
#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/database_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/dies/blocks.h"
#include "fem2d/dies/die_record.h"
#include "lib2d/format.h"
#include "lib2d/units.h"

namespace kal {

namespace {

constexpr double kTwoPi = 6.2831853071796;

// Movement types whose dies the press stretch acts on.
bool stretchedType(std::int32_t type) {
  return type == mt::hammer || type == mt::screwPress || type == mt::mechPress ||
         (type >= mt::strainRate && type <= 10);
}

bool hasStiffness(View<double> BNDRY, std::int32_t k) {
  // The lower limit on the stiffness also protects the division F / K in the stretch update.
  return nearestWord(BNDRY(dw::kind, k)) != 3 && BNDRY(dw::stretchStiffness, k) >= 1e-10;
}

// Mode 0: the new stretch F / K of the stretched die; the time taken to take up its change at
// the die speed comes off the movement time of the step.
void stretchBeforeUpdate(View<double> BNDRY) {
  // A reference, so every change to dt goes straight into the step's increment.
  auto& dt = SSTU.DTSTEP(1);
  const double dt0 = dt;
  DIES.DTFULL = dt0;
  const double g = GETP.IGEOTP == 1 || GETP.IGEOTP == 3 ? kTwoPi : 1.0;
  const std::int32_t nb = dieRows(BNDRY);
  std::int32_t count = 0;
  for (std::int32_t k = 1; k <= nb; ++k) {
    if (!hasStiffness(BNDRY, k) || !stretchedType(nearestWord(BNDRY(dw::movement, k)))) continue;
    // The count rises before the speed is checked, so a first die at rest still uses up the single
    // place.
    if (++count > 1) {
      writeFmt(IOUT, "(A)",
               {"Warning: The stretch only works for one object.  The others will be skipped."});
      continue;
    }
    const double v = std::fabs(BNDRY(dw::velY, k) * BNDRY(dw::dirY, k) +
                               BNDRY(dw::velX, k) * BNDRY(dw::dirX, k));
    const double F = std::fabs(BNDRY(dw::loadY, k) * BNDRY(dw::dirY, k) +
                               BNDRY(dw::loadX, k) * BNDRY(dw::dirX, k)) *
                     g;
    // A die at rest has no time in which to take up stretch, so its old stretch stays and the
    // division by v is avoided.
    if (v == 0.0) continue;
    const double s1 = F / BNDRY(dw::stretchStiffness, k);
    // With F = 1000, stiffness 500, old stretch 1.5 and v = 10, s1 is 2 and tau 0.05, so a step of
    // 0.2 becomes 0.15. A falling load makes tau negative, and the minimum with dt0 below keeps
    // the step from growing.
    const double tau = (s1 - BNDRY(dw::stretch, k)) / v;
    const double tm = dt - tau;
    if (tm < 0.0) {
      writeFmt(IOUT, "(A)",
               {"Warning: The press stretch is too large so there will be no die movement."});
      if (dt > double(1e-8f)) dt = 0.0;
      RUNLIM.NOMOVE() = 1;
    } else {
      dt = std::min(tm, dt0);
    }
    BNDRY(dw::stretch, k) = s1;
  }
}

// Mode 1: the full increment of the step comes back; the stretched die's velocity is scaled
// so that its displacement over the full increment is the shortened movement.
void stretchAfterUpdate(View<double> BNDRY) {
  auto& dt = SSTU.DTSTEP(1);
  const double moved = dt;
  // Equal values mean that mode 0 took nothing off, so neither the increment nor the velocity
  // needs correcting.
  if (moved == DIES.DTFULL) return;
  DIES.DTMOVE = moved;
  dt = DIES.DTFULL;
  DIES.DTFULL = 0.0;
  // For 0.15 moved out of 0.2 the ratio is 0.75. A speed of 10 becomes 7.5, which over the full
  // 0.2 gives the same travel of 1.5.
  const double ratio = moved == 0.0 ? 0.0 : moved / (1e-20 + dt);
  const std::int32_t nb = dieRows(BNDRY);
  for (std::int32_t k = 1; k <= nb; ++k) {
    if (!hasStiffness(BNDRY, k)) continue;
    if (stretchedType(nearestWord(BNDRY(dw::movement, k)))) {
      BNDRY(dw::velX, k) *= ratio;
      BNDRY(dw::velY, k) *= ratio;
    }
    return;
  }
}

}  // namespace

void PSTRCH(View<double> BNDRY, std::int32_t mode) {
  // In mode 1 this default makes DTMOVE the full increment; a shortened step overwrites it.
  DIES.DTMOVE = DIES.DTFULL;
  if (mode == 0)
    stretchBeforeUpdate(BNDRY);
  else
    stretchAfterUpdate(BNDRY);
}

void DTSLID(std::int32_t mode, std::int32_t NDOF, double subStep) {
  (void)subStep;  // the sub-step word is not read
  const View<std::int32_t> codes = iitem(item::NODCOD);
  View<std::int32_t> NODCOD(codes.data(), NDOF > 0 ? NDOF : 2, codes.extent());
  View<std::int32_t> NODBDY = iitem(item::NODBDY), OBJTBL = iitem(item::OBJTBL);
  View<double> DTNODE = ritem(item::DTNODE);
  const std::int32_t numobj = RSCE.NUMOBJ(), numnp = RSCE.NUMNP();
  if (NODBDY.extent() < numnp || DTNODE.extent() < numnp) return;  // no node times this pass

  // 1. The smallest time: in mode 1 the smallest positive node time below the increment.
  double dmin = SSTU.DTSTEP(1);
  if (mode == 1)
    for (std::int32_t n = 1; n <= numnp; ++n)
      if (DTNODE(n) > 0.0 && DTNODE(n) < dmin) dmin = DTNODE(n);
  const bool sliding = DBIS.DTCODE() == 3;
  // The tolerance is relative to dmin. With dmin = 0.1 a node time of 0.1005 differs by 0.5
  // percent, so it counts for contact but not for sliding.
  const double tol = sliding ? 1e-10 : double(0.01f);

  for (std::int32_t j = 1; j <= numobj; ++j) {
    if (objWord(OBJTBL, j, kObjState) != 1 || (mode == 1 && objWord(OBJTBL, j, kObjType) == 0))
      continue;
    const std::int32_t n1 = objWord(OBJTBL, j, kObjFirstNode),
                       n2 = objWord(OBJTBL, j, kObjLastNode);
    if (n1 == 0 && n2 == 0) continue;
    for (std::int32_t n = std::max(n1, 1); n <= std::min(n2, numnp); ++n) {
      const double r = dmin != 0.0 ? std::fabs((DTNODE(n) - dmin) / dmin) : 0.0;
      const bool hit = (mode == -1 && DTNODE(n) <= 0.0) || (mode == 1 && r <= tol);
      if (!(sliding || NODBDY(n) != 0) || !hit) continue;
      const std::int32_t local = n - n1 + 1;
      if (sliding) {
        writeLine(IOUT, "");
        writeFmt(
            IOUT,
            "(' TIME STEP IS DETERMINED BY SLIDING ERROR ',' OF NODAL POINT ',I5,' OF OBJECT ',I5)",
            {local, j});
        // A sliding limit is only reported; the contact codes stay untouched.
        continue;
      }
      SOLD.ISTRTO = 1;
      const std::int32_t c = NODBDY(n);
      std::int32_t owner = 0;
      // The owner is the object whose boundary number range contains c, and stays 0 when none
      // does.
      for (std::int32_t k = 1; k <= numobj && owner == 0; ++k)
        if (objWord(OBJTBL, k, kObjFirstBdy) > 0 && c >= objWord(OBJTBL, k, kObjFirstBdy) &&
            c <= objWord(OBJTBL, k, kObjLastBdy))
          owner = k;
      writeLine(IOUT, "");
      writeFmt(IOUT, "(' NODAL POINT ',I5,' OF OBJECT ',I5,' HAS CONTACTED WITH BOUNDARY',I5)",
               {local, j, owner});
      // The second code is filled first, then the first. For boundary 12 and then 15, codes (0, 0)
      // become (0, -12) and then (-15, -12). If both already hold the same boundary, the second is
      // replaced; two different contacts stay as they are.
      if (NODCOD(2, n) == 0) {
        NODCOD(2, n) = -c;
      } else if (NODCOD(1, n) == 0) {
        NODCOD(1, n) = -c;
      } else if (NODCOD(1, n) < 0 && NODCOD(1, n) == NODCOD(2, n)) {
        NODCOD(2, n) = -c;
      }
    }
  }
}

}  // namespace kal
