/*
 * Sets the motion of every die-control record before the velocity solution of an increment. DIEMOV
 * runs the pass: it stores the largest nodal temperature, lets DIESET turn constants, tables,
 * paths and the user routine into speeds, loads and rotations, then calls the press and control
 * models that work on the same BNDRY rows. Unless a die dwells, load limit, following dies and
 * drives come next, and RELSPD then reduces the resulting speeds to one largest relative speed per
 * pair of records. The stages share BNDRY and common blocks such as DIEW and STEP, so their order
 * matters.
 */
#include "fem2d/driver/die_movement.h"

#include "fem2d/boundary/boundary_time.h"
#include "fem2d/boundary/step_helpers.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/object_table.h"

#include <algorithm>
#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/database_blocks.h"
#include "fem2d/common/die_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/table_helpers.h"
#include "fem2d/contact/friction_tangent.h"
#include "fem2d/dies/blocks.h"
#include "fem2d/dies/die_record.h"
#include "fem2d/driver/model_checks.h"
#include "lib2d/format.h"
#include "user_routine/user_hooks.h"

namespace kal {

namespace {

constexpr double kPi = 3.1415926535898;

// Limits a record count to the whole rows BNDRY holds: with 300 words, row length 100 and n = 5
// the result is 3. A negative n gives 0, and a row length of 0 is taken as 1 to avoid dividing by
// zero.
std::int32_t boundedRows(View<double> BNDRY, std::int32_t n) {
  const std::int64_t ld = BNDRY.ld() > 0 ? BNDRY.ld() : 1;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(n, 0, BNDRY.extent() / ld));
}

// The node list of record k: first entry and number of entries, bounded by the list store.
struct NodeList {
  // Points into the caller's BNDNOD storage, which must outlive the list; it is indexed from 0
  // although the node numbers it holds count from 1.
  const std::int32_t* nodes = nullptr;
  std::int32_t n = 0;
};
NodeList nodeList(View<double> BNDRY, std::int32_t k, View<std::int32_t> BNDNOD) {
  NodeList l;
  const std::int64_t first = nearestWord(BNDRY(dw::firstNode, k));
  std::int64_t n = nearestWord(BNDRY(dw::nodeCount, k));
  // An unusable start or count gives the empty list, so loops over it do nothing. A list that runs
  // past the store is cut: 10 entries, first = 8 and n = 5 leave 3.
  if (first < 1 || n < 1 || first > BNDNOD.extent()) return l;
  n = std::min<std::int64_t>(n, BNDNOD.extent() - first + 1);
  l.nodes = BNDNOD.at(first);
  l.n = static_cast<std::int32_t>(n);
  return l;
}

}  // namespace

// ----- Die movement -----

void DIESET(View<double> TABDAT, View<double> BNDRY, View<std::int32_t> TABDIR, std::int32_t NUMBDY,
            std::int32_t IPRDIE, View<double> OBJHDR) {
  const std::int32_t nb = boundedRows(BNDRY, NUMBDY);
  const double tnow = timeArgument();
  // The stroke is the length of the primary die's displacement, so it carries no sign; a primary
  // die outside 1..nb gives 0.
  const double stroke = IPRDIE >= 1 && IPRDIE <= nb
                            ? std::hypot(BNDRY(dw::dispX, IPRDIE), BNDRY(dw::dispY, IPRDIE))
                            : 0.0;
  double arg = 0.0;  // an argument kind other than 1, 2, 4, 5 keeps the previous record's argument

  // The user routine with the record's state; returns the speed or load result.
  auto user = [&](std::int32_t k, bool speedCall) {
    double fx = BNDRY(dw::loadX, k), fy = BNDRY(dw::loadY, k);
    // Only the local copies passed to the user routine are scaled; the loads in the record keep
    // their values.
    if ((GETP.IGEOTP == 1 || GETP.IGEOTP == 3) && GETP.words(3) == 0) {
      fx *= 2.0 * kPi;
      fy *= 2.0 * kPi;
    }
    // dt enters as the current limit. A nonzero value on return becomes the new DTMAX for the
    // whole model, not just for this record, while zero leaves the limit alone.
    double spd = 0.0, lod = 0.0, dt = STEP.DTMAX();
    USRDSP(std::abs(nearestWord(BNDRY(dw::table, k))), tnow, stroke, BNDRY(dw::velX, k),
           BNDRY(dw::velY, k), BNDRY(dw::dispX, k), BNDRY(dw::dispY, k), fx, fy, DIEW.DPRVAL(1),
           DIEW.DPRVAL(2), DIEW.DPRVAL(3), spd, lod, dt);
    if (dt != 0.0) STEP.DTMAX() = dt;
    return speedCall ? spd : lod;
  };

  for (std::int32_t k = 1; k <= nb; ++k) {
    const std::int32_t type = nearestWord(BNDRY(dw::movement, k));
    const std::int32_t def = nearestWord(BNDRY(dw::source, k));
    // These types get no speed or load from the definition, but they still reach the rotation
    // table at the end of the loop.
    const bool model = type == mt::hammer || type == mt::screwPress || type == mt::mechPress ||
                       type == mt::spring || type == mt::strainRate || type >= mt::loadSpeed;
    const bool follows = type == mt::speed && def == 2;
    // The record is skipped entirely, rotation included; its speed is left to FOLLOW, which DIEMOV
    // calls later.
    if (follows) continue;

    if (!model) {
      const std::int32_t argKind = nearestWord(BNDRY(dw::tableArg, k));
      if (argKind == 1)
        arg = stroke;
      else if (argKind == 2 || argKind == 5)
        arg = tnow;

      // Value of the definition (speed or load); false when the record stays unchanged.
      auto value = [&](bool speedCall, double& v) {
        // The source word picks the value: 1 a table, 0 the constant in the record, -1 the user
        // routine. Tables and the user routine also raise IDVCHG, a constant does not.
        if (def == 1) {
          if (speedCall && argKind == 4) {
            DIETAB(v, BNDRY, OBJHDR, iitem(item::OBJTBL), TABDAT, TABDIR, k);
          } else {
            const TableEntries tab =
                tableEntries(TABDAT, TABDIR, nearestWord(BNDRY(dw::table, k)), 2);
            if (tab.n == 0) return false;
            TABINT(v, arg, tab.data, tab.n);
          }
          DIEW.IDVCHG = 1;
        } else if (def == 0) {
          // Both call kinds read this word, so for a load-controlled record it is the load
          // magnitude.
          v = BNDRY(dw::speed, k);
        } else if (def == -1) {
          v = user(k, speedCall);
          DIEW.IDVCHG = 1;
        } else {
          return false;
        }
        return true;
      };

      if (type == mt::speed || type == mt::speed8) {
        double v = 0.0;
        if (!value(true, v)) {
          // An empty table also skips the rotation of this record, whereas an unknown source only
          // leaves the speed unchanged and goes on to the rotation.
          if (def == 1) continue;  // a table without pairs: the record is left as it is
        } else {
          double vx = v * BNDRY(dw::dirX, k), vy = v * BNDRY(dw::dirY, k);
          if (BNDRY(dw::speedTable, k) != 0.0) {
            const double now = std::hypot(BNDRY(dw::velX, k), BNDRY(dw::velY, k));
            const double next = std::hypot(vx, vy);
            // The new speed may not exceed the present one, and scaling both components keeps the
            // direction. With a present speed of 3 and a new velocity of (8, 6), length 10, the
            // factor 0.3 gives (2.4, 1.8). A die at rest sets no limit.
            if (now > 0.0 && now < next) {
              vx *= now / next;
              vy *= now / next;
            }
          }
          BNDRY(dw::velX, k) = vx;
          BNDRY(dw::velY, k) = vy;
        }
      } else if (type == mt::path) {
        const TableEntries tab = tableEntries(TABDAT, TABDIR, nearestWord(BNDRY(dw::table, k)), 3);
        if (tab.n == 0) continue;  // a path without points: the record is left as it is
        BNDRY(dw::dispX, k) = BNDRY(dw::refX, k);
        BNDRY(dw::dispY, k) = BNDRY(dw::refY, k);
        double cx = 0.0, cy = 0.0, v = 0.0;
        // Path tables have three values per point. PTHTGT returns the direction and the speed
        // along it, so the record's direction is replaced as well as its velocity.
        PTHTGT(arg, BNDRY(dw::refX, k), BNDRY(dw::refY, k), cx, cy, v, SSTU.DTSTEP(1), tab.data,
               tab.n);
        BNDRY(dw::dirX, k) = cx;
        BNDRY(dw::dirY, k) = cy;
        BNDRY(dw::velX, k) = v * cx;
        BNDRY(dw::velY, k) = v * cy;
        DIEW.IDVCHG = 1;
      } else {
        // Load-controlled records.
        double f = 0.0;
        if (!value(false, f)) {
          if (def == 1) continue;
        } else {
          BNDRY(dw::loadX, k) = f * BNDRY(dw::dirX, k);
          BNDRY(dw::loadY, k) = f * BNDRY(dw::dirY, k);
        }
      }
    }

    // Rotation from its table.
    const std::int32_t rsw = nearestWord(BNDRY(dw::rotTableSw, k));
    if (rsw != 0) {
      const TableEntries tab = tableEntries(TABDAT, TABDIR, nearestWord(BNDRY(dw::rotTable, k)), 2);
      if (tab.n > 0 && (rsw == 1 || rsw == 2)) {
        double w = 0.0;
        // Switch 1 looks the table up at the current time, switch 2 at the argument stored in the
        // record.
        TABINT(w, rsw == 1 ? tnow : BNDRY(dw::rotTableArg, k), tab.data, tab.n);
        if (GETP.IROL25() == 0) {
          if (nearestWord(BNDRY(dw::rotKind, k)) == 1)
            BNDRY(dw::omega, k) = w;
          else
            BNDRY(dw::rotValue, k) = w;
        }
      }
    }
  }
}

void RELSPD(View<double> BNDRY, View<double> BRELTN, View<double> URZ, View<double> RZ,
            View<std::int32_t> BNDNOD, std::int32_t NUMBDY) {
  const std::int32_t nb = boundedRows(BNDRY, NUMBDY);
  auto vel = [&](std::int32_t node, int c) { return URZ(c, node); };
  // Every pair entry is reset first, so a pair without relative motion keeps no source from an
  // earlier increment.
  SLIDSRC.assign(static_cast<std::size_t>(std::int64_t(NUMBDY) * NUMBDY), SlidingSpeedSource{});
  for (std::int32_t i = 1; i <= nb; ++i) {
    // Starting at j = i includes each record paired with itself: zero for a rigid die, the largest
    // difference between its own nodes for a kind 3 record.
    for (std::int32_t j = i; j <= nb; ++j) {
      const bool ni = nearestWord(BNDRY(dw::kind, i)) == 3;
      const bool nj = nearestWord(BNDRY(dw::kind, j)) == 3;
      double s = 0.0;
      SlidingSpeedSource src;  // what decided s, for the design derivative of s
      if (!ni && !nj) {
        s = std::hypot(BNDRY(dw::velX, i) - BNDRY(dw::velX, j),
                       BNDRY(dw::velY, i) - BNDRY(dw::velY, j));
      } else if (ni && nj) {
        const NodeList a = nodeList(BNDRY, i, BNDNOD), b = nodeList(BNDRY, j, BNDNOD);
        double s2 = 0.0;
        for (std::int32_t p = 0; p < a.n; ++p) {
          const double ux = vel(a.nodes[p], 1), uy = vel(a.nodes[p], 2);
          for (std::int32_t q = 0; q < b.n; ++q) {
            const double dx = ux - vel(b.nodes[q], 1), dy = uy - vel(b.nodes[q], 2);
            // Squares are compared so that one root after the loops is enough. On a tie the first
            // node pair stays, and if no nodes differ in velocity the source stays at its default.
            if (dx * dx + dy * dy <= s2) continue;
            s2 = dx * dx + dy * dy;
            src = {a.nodes[p], b.nodes[q], {dx, dy}, 0.0, {}};
          }
        }
        s = std::sqrt(s2);
      } else {
        const std::int32_t d = ni ? j : i;  // the record that moves as a rigid die
        const NodeList a = nodeList(BNDRY, ni ? i : j, BNDNOD);
        const double w = GETP.IROL25() != 0 ? 0.0 : BNDRY(dw::omega, d);
        const double x0 = BNDRY(dw::refX, d), y0 = BNDRY(dw::refY, d);
        for (std::int32_t p = 0; p < a.n; ++p) {
          const std::int32_t node = a.nodes[p];
          const double x = RZ(1, node), y = RZ(2, node);
          // Rigid-body velocity of the die at the node: translation plus rotation about the
          // reference point. With w = 2 and the node at (3, 4) from that point, the rotation adds
          // (-8, 6).
          const double vx = BNDRY(dw::velX, d) - w * (y - y0);
          const double vy = BNDRY(dw::velY, d) + w * (x - x0);
          const double r = std::hypot(vel(node, 1) - vx, vel(node, 2) - vy);
          if (!(r > s)) continue;
          s = r;
          src = {node, 0, {vel(node, 1) - vx, vel(node, 2) - vy}, w, {}, d};
        }
      }
      BRELTN(12, pairRecord(i, j, NUMBDY)) = s;
      BRELTN(12, pairRecord(j, i, NUMBDY)) = s;
      // A node of the second record of (i, j) moves with the opposite sign in (j, i).
      SlidingSpeedSource back = src;
      // In a mixed pair the source names the node and the die explicitly, so it serves both orders
      // unchanged.
      if (ni && nj) std::swap(back.a, back.b), back.rel[0] = -src.rel[0], back.rel[1] = -src.rel[1];
      SLIDSRC[std::size_t(pairRecord(i, j, NUMBDY) - 1)] = src;
      SLIDSRC[std::size_t(pairRecord(j, i, NUMBDY) - 1)] = back;
    }
  }
}

void DIEMOV(View<double> RWORK, View<double> OBJHDR, View<std::int32_t> IWORK) {
  (void)RWORK, (void)IWORK;
  const std::int32_t numnp = RSCE.NUMNP(), numbdy = RSCE.NUMBDY(), numobj = RSCE.NUMOBJ();
  View<double> TABDAT = ritem(item::TABDAT), BNDRY = ritem(item::BNDRY),
               BRELTN = ritem(item::IFPAIR), CRVENT = ritem(item::CRVENT);
  View<double> RZ = ritem(item::RZ), URZ = ritem(item::URZ), NODTMP = ritem(item::NODTMP);
  View<std::int32_t> TABDIR = iitem(item::TABDIR), OBJTBL = iitem(item::OBJTBL),
                     BNDNOD = iitem(item::BNDNOD), NODCOD = iitem(item::NODCOD),
                     NODTBL = iitem(item::NODTBL);
  const std::int32_t ndof = rowLength(item::URZ) > 0 ? rowLength(item::URZ) : 2;
  // The views are rebuilt with NDOF as row length so that codes can be addressed by component and
  // node.
  NODCOD = View<std::int32_t>(NODCOD.data(), ndof, NODCOD.extent());
  NODTBL = View<std::int32_t>(NODTBL.data(), ndof, NODTBL.extent());

  // 1. The largest nodal temperature (never below 0).
  double tmax = 0.0;
  const std::int64_t nt = std::min<std::int64_t>(numnp, NODTMP.extent());
  for (std::int64_t n = 1; n <= nt; ++n) tmax = std::max(tmax, NODTMP(n));
  // Must be stored before DIESET, which hands DPRVAL(3) to the user routine.
  DIEW.DPRVAL(3) = tmax;

  // 2. Definitions; 3. the press and control models.
  DIESET(TABDAT, BNDRY, TABDIR, numbdy, DBIS.IPRDIE(), OBJHDR);
  MPSTRK(BNDRY);
  HAMENG(BNDRY);
  SCRVEL(BNDRY);
  std::int32_t work = 0;
  MPRAM(BNDRY, work, TABDAT, TABDIR);
  SRCTRL(BNDRY, TABDAT, TABDIR);
  DIESPD(BNDRY, OBJHDR, OBJTBL);
  // A nonzero value from SPDTAB makes the pass leave out LODLIM.
  std::int32_t capped = 0;
  SPDTAB(BNDRY, TABDAT, OBJHDR, OBJTBL, TABDIR, capped);

  // 4. A dwelling die ends the pass here.
  if (DIES.DWLSTA > 0) return;

  // 5.-7. Load limit, following dies, drives, relative speeds.
  if (capped == 0) LODLIM(BNDRY, BRELTN, OBJTBL, OBJHDR, numbdy);
  FOLLOW(BNDRY, OBJTBL);
  DRVVEL(BNDRY, BRELTN, TABDIR, TABDAT);
  // Comes after the calls that may still change die velocities, since it reads velX, velY and
  // omega from the records.
  RELSPD(BNDRY, BRELTN, URZ, RZ, BNDNOD, numbdy);

  // 8. Boundary values at the end of the step from time tables.
  MBCTAB(ritem(item::NODBCV), URZ, ritem(item::NODPRF), ritem(item::NODBC2), TABDAT, NODTBL, NODCOD,
         TABDIR, OBJTBL, numobj);
  RVEBCT(OBJTBL, numobj);
  BCTEDG(NODCOD, numnp);

  // 9. Spring-loaded dies.
  if (springDiesInModel(BNDRY)) {
    // The die rows follow the nodal values, with NDOF + 1 values each: 100 nodes with 2 components
    // put the first die value at 201, in rows of 3.
    const std::int64_t dieStart = static_cast<std::int64_t>(numnp) * ndof + 1;
    View<double> URZDIE =
        dieStart <= URZ.extent() + 1 ? URZ.tail(dieStart, ndof + 1) : View<double>();
    SPRUPD(BNDRY, BRELTN, CRVENT, URZDIE, NODCOD, BNDNOD, numbdy, TABDAT, TABDIR, 0);
  }
}

}  // namespace kal
