/*
 * Handles dies carried by springs: it measures their compression along the die axis, derives a
 * force from it and decides whether each spring is free, loaded or blocked. SPRCHK must run first,
 * as it resets the shared SPRDAT, fixes the spring origins and finds which dies rest on one
 * another. In each pass SPRUPD refreshes stiffness, contact flags, force and state per die and
 * then settles dies resting on each other through restingPartners. SPRVEL takes velocities back
 * into the die records, and SPRDSP renews the compression words that the next force is computed
 * from.
 */
#include "fem2d/dies/spring_dies.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "fem2d/common/blocks.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/common/table_helpers.h"
#include "fem2d/dies/blocks.h"
#include "fem2d/dies/die_contact_time.h"
#include "fem2d/dies/die_record.h"
#include "fem2d/dies/time_step_criteria.h"
#include "fem2d/geometry/searches.h"
#include "lib2d/format.h"

namespace kal {

namespace {

constexpr int kLineEntity = 1, kArcEntity = 2, kEntityWords = 6;

bool isSpring(View<double> BNDRY, std::int32_t d) {
  return nearestWord(BNDRY(dw::movement, d)) == mt::spring;
}

std::int32_t carrierOf(View<double> BNDRY, std::int32_t d) {
  return nearestWord(BNDRY(dw::springCarrier, d));
}

// Origin of die d's spring: the carrier's displacement, or SPRORG.
void originOf(View<double> BNDRY, std::int32_t d, double* C) {
  // A carried spring takes its origin from the carrier's present displacement, so the origin
  // travels with the carrier. Otherwise it is the fixed point stored by setUpDie.
  const std::int32_t c = carrierOf(BNDRY, d);
  C[0] = c >= 1 ? BNDRY(dw::dispX, c) : SPRDAT.SPRORG(1, d);
  C[1] = c >= 1 ? BNDRY(dw::dispY, c) : SPRDAT.SPRORG(2, d);
}

void axisOf(View<double> BNDRY, std::int32_t d, double* axis) {
  axis[0] = BNDRY(dw::dirX, d);
  axis[1] = BNDRY(dw::dirY, d);
}

// SPRAXS of die d's axis with both components made non-negative.
void positiveAxis(View<double> BNDRY, std::int32_t d, double* u) {
  double axis[2];
  axisOf(BNDRY, d, axis);
  SPRAXS(axis, u);
  // With non-negative components, a product with a velocity difference keeps the sign of that
  // difference, which restingScan relies on.
  u[0] = std::fabs(u[0]), u[1] = std::fabs(u[1]);
}

const double* entitiesOf(View<double> BNDRY, View<double> CRVENT, std::int32_t d) {
  return CRVENT.at(nearestWord(BNDRY(dw::firstEntity, d)));
}

std::int32_t entityCount(View<double> BNDRY, std::int32_t d) {
  return truncWord(BNDRY(dw::entityCount, d));
}

// The resting partner of a rigid object's first die row from the velocity difference of
// the objects along the positive axis (set-up, step 4).
void restingScan(const SpringArrays& a) {
  const std::int32_t no = RSCE.NUMOBJ(), nb = a.NUMBDY;
  for (std::int32_t A = 1; A <= no; ++A) {
    // Only the first die row of an object is looked at, and an object without rows (0) is skipped.
    const std::int32_t D = objWord(a.OBJTBL, A, kObjFirstBdy);
    if (objWord(a.OBJTBL, A, kObjType) >= 1 || D == 0 || !isSpring(a.BNDRY, D) ||
        nearestWord(a.BNDRY(dw::kind, D)) >= 3)
      continue;
    for (std::int32_t B = 1; B <= no; ++B) {
      const std::int32_t J = objWord(a.OBJTBL, B, kObjFirstBdy);
      if (B == A || objWord(a.OBJTBL, B, kObjType) >= 1 || J == 0 ||
          nearestWord(a.BNDRY(dw::kind, J)) >= 3 ||
          nearestWord(a.BDYPAR(pw::contact, pairRecord(D, J, nb))) != 1)
        continue;
      // Counts ordered pairs: two spring dies that face each other are counted once from each side
      // if both pair records qualify.
      ++TSTW.NSPAIR;
      double u[2];
      positiveAxis(a.BNDRY, D, u);
      const double dx = a.OBJHDR(5, A) - a.OBJHDR(5, B), dy = a.OBJHDR(6, A) - a.OBJHDR(6, B);
      const bool moving = u[0] * dx + u[1] * dy != 0.0;
      // Velocity difference taken component by component along the axis: u = (0, 1) and a
      // difference of (3, -2) give (0, -2). If the sum is zero there is no direction to move in,
      // and SPRDST measures a distance instead.
      const double dir[2] = {moving ? u[0] * dx : 0.0, moving ? u[1] * dy : 0.0};
      const double g =
          SPRDST(entitiesOf(a.BNDRY, a.CRVENT, D), entitiesOf(a.BNDRY, a.CRVENT, J), dir,
                 entityCount(a.BNDRY, D), entityCount(a.BNDRY, J), moving ? 1 : 0);
      const double allowance = a.BDYPAR(pw::springGap, pairRecord(D, J, nb));
      // The partner is stored as a negative row number, so later code recovers it as -SPRCON(d)
      // and reads 0 as no partner. If several partners qualify, the last one scanned remains.
      if (g <= allowance) SPRDAT.SPRCON(D) = -J;
      SPRDAT.SPRGAP(D, J) = SPRDAT.SPRGAP(J, D) = allowance;
    }
  }
}

// Set-up of spring die d (step 3 a-d).
void setUpDie(View<double> BNDRY, std::int32_t d) {
  // A maximum compression left at zero is replaced by a very large one, so the spring does not
  // count as blocked from the start.
  if (std::fabs(BNDRY(dw::maxCompression, d)) < 1e-10) BNDRY(dw::maxCompression, d) = 100000.0;
  const std::int32_t c = carrierOf(BNDRY, d);
  const double x0 = BNDRY(dw::compression, d);
  if (c < 1) {
    const bool zero = std::fabs(x0) <= 1e-12;
    // The origin is set back along the axis by the initial compression: displacement 5, direction
    // (0, 1) and compression 2 give origin 3. springCompression then measures 5 - 3 = 2 again.
    SPRDAT.SPRORG(1, d) = BNDRY(dw::dispX, d) - (zero ? 0.0 : BNDRY(dw::dirX, d) * x0);
    SPRDAT.SPRORG(2, d) = BNDRY(dw::dispY, d) - (zero ? 0.0 : BNDRY(dw::dirY, d) * x0);
    return;
  }
  // Marks a die whose carrier moves along the spring axis. NSPRNG must be complete by now, which
  // is why SPRCHK counts the springs in a loop of its own.
  if (DIES.NSPRNG > 1 && std::fabs(BNDRY(dw::velX, c) * BNDRY(dw::dirX, d) +
                                   BNDRY(dw::velY, c) * BNDRY(dw::dirY, d)) > 1e-6)
    SPRDAT.SPRMOV(d) = 1;
  if (x0 == 0.0) {
    BNDRY(dw::dispX, d) = BNDRY(dw::dispX, c);
    BNDRY(dw::dispY, d) = BNDRY(dw::dispY, c);
    return;
  }
  double axis[2], frame[2];
  axisOf(BNDRY, d, axis);
  const double zero[2] = {0.0, 0.0}, P[2] = {BNDRY(dw::dispX, c), BNDRY(dw::dispY, c)};
  ROTPTS(P, frame, zero, axis, 1, 1);
  // The second component of the axis frame runs along the spring, so adding x0 there moves the die
  // away from its carrier by the initial compression and leaves the lateral position alone.
  frame[1] += x0;
  double back[2];
  ROTPTS(frame, back, zero, axis, 1, 2);
  BNDRY(dw::dispX, d) = back[0];
  BNDRY(dw::dispY, d) = back[1];
}

// Spring force of die d at the current pass (step 2g).
void springForce(View<double> BNDRY, std::int32_t d, View<double> TABDAT,
                 View<std::int32_t> TABDIR) {
  std::int32_t& st = SPRDAT.state(d);
  const bool table =
      nearestWord(BNDRY(dw::springLaw, d)) != 0 && nearestWord(BNDRY(dw::springTable, d)) >= 1;
  double& F = SPRDAT.SPRFRC(3, d);
  if (!table) {
    F = st < 1 ? 0.0
               : BNDRY(dw::compression, d) * BNDRY(dw::springStiffness, d) +
                     BNDRY(dw::springPreload, d);
    return;
  }
  // From the second pass of a step on, a tabulated spring with flag 4 set is not looked up again.
  // With an unchanged time step it takes the force kept in SPRFRC(5, d), otherwise the last force
  // is extended linearly: stiffness 10, compression from 2.0 to 2.1 and force 20 give 21.
  if (SPRDAT.INCNO >= 2 && SPRDAT.SPRSTS(4, d) == 1 && st != spr::blocked) {
    st = spr::loaded;
    F = SSTU.DTSTEP(1) == SPRDAT.SPRDTO
            ? SPRDAT.SPRFRC(5, d)
            : SPRDAT.SPRFRC(1, d) * (BNDRY(dw::compression, d) - SPRDAT.SPRFRC(4, d)) +
                  SPRDAT.SPRFRC(3, d);
    return;
  }
  // States below 1 carry no force, whatever the table gives.
  F = st < 1 ? 0.0
             : tableValue(TABDAT, TABDIR, nearestWord(BNDRY(dw::springTable, d)),
                          BNDRY(dw::compression, d));
}

void reachedMaximum(std::int32_t d) {
  writeFmt(IOUT, "(/,' SPRING-LOADED OBJECT',I5,' HAS REACHED ITS MAX DISPLACEMENT.')", {d});
}

// Steps 2b to 2i of the per-pass update for spring die d.
void updateDie(View<double> BNDRY, std::int32_t d, const SpringArrays& a) {
  const std::int32_t nb = a.NUMBDY;
  const std::int64_t g = a.NDOF + 1;
  // Each die row has NDOF + 1 words in URZDIE: with NDOF = 2, component 1 of row 3 is word 3 * 2 +
  // 1 = 7.
  auto dieVel = [&](std::int32_t row, int k) -> double& { return a.URZDIE(g * (row - 1) + k); };
  springStiffness(BNDRY, d, a.TABDAT, a.TABDIR);
  const std::int32_t c = carrierOf(BNDRY, d);
  if (c >= 1) BNDRY(dw::velX, d) = BNDRY(dw::velX, c), BNDRY(dw::velY, d) = BNDRY(dw::velY, c);
  const std::int32_t X = -SPRDAT.SPRCON(d);
  if (X > 0 && nearestWord(a.BDYPAR(pw::contact, pairRecord(d, X, nb))) == 1 &&
      nearestWord(BNDRY(dw::kind, X)) != 3) {
    // Both partners are flagged, so the other die also counts as held when its own turn comes.
    SPRDAT.SPRSTS(2, d) = SPRDAT.SPRSTS(2, X) = -1;
    dieVel(d, 1) = BNDRY(dw::velX, X), dieVel(d, 2) = BNDRY(dw::velY, X);
  } else {
    dieVel(d, 1) = dieVel(d, 2) = 0.0;
  }
  // Touch test: a boundary node of a deformable body held by the die.
  for (std::int32_t Y = 1; Y <= nb && SPRDAT.SPRSTS(1, d) == 0; ++Y) {
    if (nearestWord(BNDRY(dw::kind, Y)) != 3) continue;
    const std::int32_t first = nearestWord(BNDRY(dw::firstNode, Y));
    for (std::int32_t i = first; i < first + nearestWord(BNDRY(dw::nodeCount, Y)); ++i) {
      const std::int32_t n = a.BDYNOD(i);
      if (a.NODCOD(1, n) == -d || a.NODCOD(2, n) == -d) {
        SPRDAT.SPRSTS(1, d) = 1;
        break;
      }
    }
  }
  std::int32_t& st = SPRDAT.state(d);
  // With no touching node, no resting partner and no flag from another die, nothing loads the
  // spring. The die is stopped, which also undoes the carrier velocity copied above.
  if (SPRDAT.SPRSTS(1, d) == 0 && SPRDAT.SPRCON(d) == 0 && SPRDAT.SPRSTS(2, d) == 0) {
    st = spr::free;
    BNDRY(dw::velX, d) = BNDRY(dw::velY, d) = 0.0;
    dieVel(d, 1) = dieVel(d, 2) = 0.0;
    return;
  }
  double lateral = 0.0;
  const double xa = springCompression(BNDRY, d, &lateral);
  // Must precede springForce, which gives zero force to a spring still marked free. The threshold
  // of 1e-5 keeps rounding noise from loading it.
  if (xa > 1e-5 && SPRDAT.SPRSTS(1, d) != 0 && st == spr::free) st = spr::loaded;
  springForce(BNDRY, d, a.TABDAT, a.TABDIR);
  if (xa > 0.0) {
    // The state test makes the message appear when the limit is reached and not again while the
    // die stays blocked.
    if (xa >= BNDRY(dw::maxCompression, d) && st != spr::blocked) {
      st = spr::blocked;
      reachedMaximum(d);
    }
  } else if (!(TSTW.DTRES == -1 && SPRDAT.SPRSTS(2, d) != 0)) {
    st = spr::free;
    double C[2];
    originOf(BNDRY, d, C);
    // The inverse of ROTPTS with zero compression: the offset across the axis is kept and only the
    // part along it is removed.
    BNDRY(dw::dispX, d) = C[0] + lateral * BNDRY(dw::dirY, d);
    BNDRY(dw::dispY, d) = C[1] - lateral * BNDRY(dw::dirX, d);
  }
}

}  // namespace

// Mode 1 turns points into a frame at C whose second component runs along the axis, and other
// modes turn them back. For axis (0, 1) and C = (0, 3), the point (1, 5) becomes (1, 2) and
// returns to (1, 5). The round trip needs an axis of unit length. Both coordinates are read before
// writing, so A and B may be the same array.
void ROTPTS(const double* A, double* B, const double* C, const double* axis, std::int32_t N,
            std::int32_t mode) {
  const double c = axis[0], s = axis[1];
  for (std::int32_t k = 0; k < N; ++k) {
    const double a1 = A[2 * k], a2 = A[2 * k + 1];
    if (mode == 1) {
      B[2 * k] = s * (a1 - C[0]) - c * (a2 - C[1]);
      B[2 * k + 1] = c * (a1 - C[0]) + s * (a2 - C[1]);
    } else {
      B[2 * k] = s * a1 + c * a2 + C[0];
      B[2 * k + 1] = -c * a1 + s * a2 + C[1];
    }
  }
}

// A component below 1e-7 is set to zero and the other scaled to length 1: (1e-9, 0.5) becomes (0,
// 1). An axis without such a component comes back unscaled, and a zero axis stays zero, so there
// is no division by zero.
void SPRAXS(const double* axis, double* out) {
  out[0] = axis[0], out[1] = axis[1];
  bool snapped = false;
  if (std::fabs(out[1]) < 1e-7 && std::fabs(out[0]) > 0.0) {
    out[1] = 0.0, snapped = true;
  } else if (std::fabs(out[0]) < 1e-7 && std::fabs(out[1]) > 0.0) {
    out[0] = 0.0, snapped = true;
  }
  if (!snapped) return;
  const double len = std::hypot(out[0], out[1]);
  out[0] /= len, out[1] /= len;
}

// Smallest time or distance from D's corner points to J's outline. With sw set, the points travel
// along dir against a resting J; otherwise the nearest signed distance is taken. A D without line
// entities returns the start value of 1000000.
double SPRDST(const double* entD, const double* entJ, const double* dir, std::int32_t nd,
              std::int32_t nj, std::int32_t sw) {
  double result = 1000000.0;
  auto test = [&](const double* P) {
    // DIETIM starts from the best result so far, while the distance search replaces this with its
    // own large start value.
    double t = result;
    if (sw != 0) {
      DieMotion still;
      DIETIM(nj, still, entJ, P, dir, t);
    } else {
      // The signed distance to the nearest entity of J's outline, searched afresh (no entity
      // end marked, no reference length to bound the axis tolerance).
      NearestEntity s;
      s.count = nj, s.ent = entJ, s.mode = 0, s.Lr = std::numeric_limits<double>::infinity();
      double X[2] = {P[0], P[1]}, tang[2] = {0.0, 0.0};
      t = 1.0E7;
      NRENTS(s, X, tang, t);
    }
    result = std::min(result, t);
  };
  for (std::int32_t e = 1; e <= nd; ++e) {
    const double* ent = entD + kEntityWords * (e - 1);
    if (nearestWord(ent[0]) != kLineEntity) continue;
    test(ent + 1);
    // Line starts cover the shared corners, but the start of an arc is not tested because arcs are
    // skipped. The end of a line is therefore added before an arc and at the last entity, where
    // testing e == nd first avoids reading past the list.
    if (e == nd || nearestWord(ent[kEntityWords]) == kArcEntity) test(ent + 3);
  }
  return result;
}

void springStiffness(View<double> BNDRY, std::int32_t d, View<double> TABDAT,
                     View<std::int32_t> TABDIR) {
  const std::int32_t t = nearestWord(BNDRY(dw::springTable, d));
  double K = BNDRY(dw::springStiffness, d);
  if (BNDRY(dw::springLaw, d) != 0.0 && t >= 1) {
    const TableEntries tab = tableEntries(TABDAT, TABDIR, t, 2);
    auto F = [&](double x) { return tableValue(TABDAT, TABDIR, t, x); };
    const double x = BNDRY(dw::compression, d);
    const double xl = tab.n > 0 ? tab.data[2 * (tab.n - 1)] : 0.0;
    // The difference step is 1 percent of the last abscissa in the table: a table up to 10 gives
    // 0.1. At compression 2 the slope is (F(2) - F(1.9)) / 0.1, while at 0.05 it is taken from 0
    // so that the table is not read at a negative compression. At exactly 0 a forward step avoids
    // dividing by zero.
    const double h = double(0.01f) * xl;
    if (x > h)
      K = (F(x) - F(x - h)) / h;
    else if (x == 0.0)
      K = (F(h) - F(0.0)) / h;
    else
      K = (F(x) - F(0.0)) / x;
  }
  SPRDAT.SPRFRC(1, d) = K;
  // Word 2 is the force at full compression from the current slope, preload included.
  SPRDAT.SPRFRC(2, d) = K * BNDRY(dw::maxCompression, d) + BNDRY(dw::springPreload, d);
}

// Computed from the displacements and not from the stored compression word, so it is current even
// before SPRDSP has run. A negative result means that the die is past the origin.
double springCompression(View<double> BNDRY, std::int32_t d, double* lateral) {
  double C[2], axis[2], frame[2];
  originOf(BNDRY, d, C);
  axisOf(BNDRY, d, axis);
  const double P[2] = {BNDRY(dw::dispX, d), BNDRY(dw::dispY, d)};
  ROTPTS(P, frame, C, axis, 1, 1);
  if (lateral != nullptr) *lateral = frame[0];
  return frame[1];
}

void springPass(std::int32_t stepNo) {
  // A new step number restarts the count, so its first pass gets 1. springForce relies on this to
  // look the table up in pass 1 and extend linearly from pass 2.
  if (stepNo != SPRDAT.INCSTP) SPRDAT.INCNO = 0, SPRDAT.INCSTP = stepNo;
  ++SPRDAT.INCNO;
}

void SPRCHK(const SpringArrays& a) {
  View<double> BNDRY = a.BNDRY;
  const std::int32_t nb = a.NUMBDY;
  // Reset ahead of the early return, so a model without springs leaves zero counts and not old
  // ones.
  DIES.NSPRNG = 0;
  TSTW.NSPAIR = 0;
  for (std::int32_t d = 1; d <= nb; ++d)
    if (isSpring(BNDRY, d)) ++DIES.NSPRNG;
  SPRW.SPRNUM = DIES.NSPRNG;
  if (DIES.NSPRNG == 0) return;
  // Checked before the arrays of SPRDAT are indexed by die row, and only when springs are present.
  if (nb > kMaxSpringRows) {
    writeFree(IOUT, {" PROGRAM STOPPED --THE OBJECTS/BOUNDARIES"});
    writeFree(IOUT, {" SHOULD NOT BE MORE THAN 99 WHEN SPRING-"});
    writeFree(IOUT, {" LOADED DIES ARE INVOLVED IN MODELING."});
    stopOnError(kStopInvalidValue);
  }
  SPRDAT = SpringData{};
  for (std::int32_t d = 1; d <= nb; ++d) {
    SPRDAT.state(d) = spr::free;
    if (isSpring(BNDRY, d)) setUpDie(BNDRY, d);
  }
  // A view into SPRDAT itself, five words per die, so states changed later are seen through it
  // without copying.
  SPRW.SPRSTW = View<std::int32_t>(SPRDAT.SPRSTS_, 5, 5 * kMaxSpringRows);
  restingScan(a);
  SPRW.SPRCPL = TSTW.NSPAIR;
}

void SPRUPD(View<double> BNDRY, View<double> BDYPAR, View<double> CRVENT, View<double> URZDIE,
            View<std::int32_t> NODCOD, View<std::int32_t> BDYNOD, std::int32_t NUMBDY,
            View<double> TABDAT, View<std::int32_t> TABDIR, std::int32_t sw) {
  (void)sw;  // no effect
  SpringArrays a;
  a.BNDRY = BNDRY, a.BDYPAR = BDYPAR, a.CRVENT = CRVENT, a.URZDIE = URZDIE;
  // Viewed with at least two codes per node, because the touch test reads both. NDOF is taken from
  // this view and also sets the row length of URZDIE.
  a.NODCOD =
      View<std::int32_t>(NODCOD.data(), std::max<std::int64_t>(NODCOD.ld(), 2), NODCOD.extent());
  a.BDYNOD = BDYNOD, a.NUMBDY = NUMBDY, a.TABDAT = TABDAT, a.TABDIR = TABDIR;
  a.NDOF = static_cast<std::int32_t>(a.NODCOD.ld());
  const std::int32_t nb = std::min(NUMBDY, kMaxSpringRows);
  // The flags are cleared in a loop of their own because updateDie also sets flag 2 of the partner
  // die. Clearing them in the update loop would wipe a flag set by a lower-numbered die.
  for (std::int32_t d = 1; d <= nb; ++d) {
    SPRDAT.SPRSTS(1, d) = SPRDAT.SPRSTS(2, d) = 0;
    if (!isSpring(BNDRY, d)) SPRDAT.state(d) = spr::none;
  }
  for (std::int32_t d = 1; d <= nb; ++d)
    if (isSpring(BNDRY, d)) updateDie(BNDRY, d, a);
  restingPartners(BNDRY, "Warning -- Potential locking between Boundaries", false);
}

// Settles the states of dies resting on each other, after the single-die updates. A free die
// becomes loaded if its partner cannot give way, and two free springs are both loaded. A blocked
// die wakes a free spring partner, and against a partner that cannot give way it returns to loaded
// once its compression is below the maximum. Otherwise the pair is locked.
void restingPartners(View<double> BNDRY, const char* stopText, bool limitMessage) {
  const std::int32_t nb = std::min(dieRows(BNDRY), kMaxSpringRows);
  bool stop = false;
  for (std::int32_t d = 1; d <= nb; ++d) {
    const std::int32_t J = -SPRDAT.SPRCON(d);
    if (!isSpring(BNDRY, d) || J <= 0) continue;
    std::int32_t& st = SPRDAT.state(d);
    // A blocked spring counts as rigid, like a partner without a spring.
    const bool springJ = isSpring(BNDRY, J) && SPRDAT.state(J) != spr::blocked;
    if (st == spr::free || st == spr::none) {
      if (!springJ)
        st = spr::loaded;
      else if (SPRDAT.state(J) == spr::free)
        st = SPRDAT.state(J) = spr::loaded;
    } else if (st == spr::blocked) {
      if (springJ) {
        if (SPRDAT.state(J) == spr::free) SPRDAT.state(J) = spr::loaded;
      } else if (springCompression(BNDRY, d) < BNDRY(dw::maxCompression, d)) {
        st = spr::loaded;
      } else {
        writeFmt(IOUT, "(A,2I5)", {stopText, d, J});
        if (limitMessage)
          writeFmt(IOUT, "(A)", {"   (rigid contact and max. displacement of spring)"});
        // Only noted here, so every locked pair is printed before the run is stopped after the
        // loop.
        stop = true;
      }
    }
  }
  if (!stop) return;
  // The locked dies cannot move on: the run ends before its planned steps, an error of the
  // die set-up and never its normal end.
  stopOnError(kStopDieSetUp);
}

void SPRDSP(View<double> BNDRY) {
  const std::int32_t nb = std::min(dieRows(BNDRY), kMaxSpringRows);
  for (std::int32_t d = 1; d <= nb; ++d) {
    if (!isSpring(BNDRY, d)) continue;
    // The old compression must be saved before the next line replaces it, since springForce
    // extends the force by the difference of the two.
    SPRDAT.SPRFRC(4, d) = BNDRY(dw::compression, d);
    BNDRY(dw::compression, d) = springCompression(BNDRY, d);
  }
}

void SPRVEL(View<double> BNDRY, View<double> URZDIE) {
  const std::int32_t nb = std::min(dieRows(BNDRY), kMaxSpringRows);
  // The row length must equal the NDOF + 1 that updateDie uses for the same array. Rows of kind 3
  // and above keep their velocities.
  const std::int64_t g = URZDIE.ld();
  for (std::int32_t d = 1; d <= nb; ++d) {
    if (!isSpring(BNDRY, d) || nearestWord(BNDRY(dw::kind, d)) >= 3) continue;
    BNDRY(dw::velX, d) = URZDIE(g * (d - 1) + 1);
    BNDRY(dw::velY, d) = URZDIE(g * (d - 1) + 2);
  }
}

}  // namespace kal
