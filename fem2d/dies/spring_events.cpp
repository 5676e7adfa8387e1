// Spring events: the time until a spring-loaded die touches a die it is paired with, reaches
// its maximum displacement or returns to its origin (the time-step limit SPRDTS), the state
// restore before a zero-time event is solved again (SPRSTA) and the separation of a die
// from the die it rests on (SPRSEP).
#include <algorithm>
#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/dies/die_record.h"
#include "fem2d/dies/spring_dies.h"
#include "fem2d/dies/time_step_criteria.h"
#include "lib2d/format.h"

namespace kal {

namespace {

// The d >= 1 test must stay first: an object whose first boundary is 0 would otherwise make this
// read a BNDRY row that does not exist.
bool springRow(View<double> BNDRY, std::int32_t d) {
  return d >= 1 && nearestWord(BNDRY(dw::movement, d)) == mt::spring;
}

// The die section is addressed as one flat run of values: with ld() = 3, component 2 of die 4 is
// value 3 * 3 + 2 = 11.
double velocity(View<double> URZDIE, std::int32_t d, int k) {
  return URZDIE(URZDIE.ld() * (d - 1) + k);
}

// Contact events of die D of object A (step 2b).
void contactEvents(View<double> BNDRY, View<double> BDYPAR, View<std::int32_t> OBJTBL,
                   View<double> CRVENT, View<double> URZDIE, std::int32_t A, std::int32_t D,
                   const double* u) {
  const std::int32_t nb = RSCE.NUMBDY(), no = RSCE.NUMOBJ();
  for (std::int32_t B = 1; B <= no; ++B) {
    const std::int32_t J = objWord(OBJTBL, B, kObjFirstBdy);
    if (B == A || objWord(OBJTBL, B, kObjType) >= 1 || J == 0 ||
        nearestWord(BNDRY(dw::kind, J)) == 3 ||
        nearestWord(BDYPAR(pw::contact, pairRecord(D, J, nb))) != 1 || J == -SPRDAT.SPRCON(D))
      continue;
    const double r[2] = {velocity(URZDIE, D, 1) - velocity(URZDIE, J, 1),
                         velocity(URZDIE, D, 2) - velocity(URZDIE, J, 2)};
    // u holds absolute axis components, so each product keeps the sign of the relative velocity.
    // With axis (0, -1) and r = (3, -2), dir becomes (0, -2): the lateral motion drops out and the
    // sense of travel stays. If the sum is exactly zero, dir is zero and SPRDST is asked for a
    // distance instead of a contact time.
    const bool moving = u[0] * r[0] + u[1] * r[1] != 0.0;
    const double dir[2] = {moving ? u[0] * r[0] : 0.0, moving ? u[1] * r[1] : 0.0};
    double t = SPRDST(CRVENT.at(nearestWord(BNDRY(dw::firstEntity, D))),
                      CRVENT.at(nearestWord(BNDRY(dw::firstEntity, J))), dir,
                      truncWord(BNDRY(dw::entityCount, D)), truncWord(BNDRY(dw::entityCount, J)),
                      moving ? 1 : 0) -
               SPRDAT.SPRGAP(D, J);
    if (std::fabs(t) <= 1e-10) t = 0.0;
    // SPRTEV starts at the candidate step, so later contacts are ignored. A negative value becomes
    // 0, an immediate event, and on equal times the J tested last replaces the earlier partner.
    if (t <= SPRDAT.SPRTEV(D)) SPRDAT.SPRTEV(D) = std::max(t, 0.0), SPRDAT.SPRLIM(D) = J;
  }
}

// Own events of die D (step 2c): back to the origin or at the maximum displacement. Returns
// true when a maximum-displacement time was found.
bool ownEvents(View<double> BNDRY, View<double> URZDIE, std::int32_t D, double& va) {
  // This tests the state saved by the last SPRDIR call, not the current one, which may have
  // changed since.
  if (SPRDAT.SPRSTS(4, D) == spr::blocked) return false;
  const std::int32_t c = nearestWord(BNDRY(dw::springCarrier, D));
  double p[2] = {velocity(URZDIE, D, 1), velocity(URZDIE, D, 2)};
  // Spring travel counts relative to the carrier, so its velocity comes off here and its
  // displacement is the frame origin below; without a carrier both are zero.
  if (c >= 1) p[0] -= velocity(URZDIE, c, 1), p[1] -= velocity(URZDIE, c, 2);
  const double C[2] = {c >= 1 ? BNDRY(dw::dispX, c) : 0.0, c >= 1 ? BNDRY(dw::dispY, c) : 0.0};
  const double axis[2] = {BNDRY(dw::dirX, D), BNDRY(dw::dirY, D)};
  const double P[2] = {BNDRY(dw::dispX, D), BNDRY(dw::dispY, D)};
  double frame[2];
  ROTPTS(P, frame, C, axis, 1, 1);
  const double xa = frame[1];
  if (xa == 0.0) return false;
  va = p[0] * axis[0] + p[1] * axis[1];
  if (va == 0.0) return false;
  double t = -1.0;
  bool maximum = false;
  // A negative axial velocity unloads the spring: compression 0.3 at va = -2 gives t = 0.15. With
  // no compression left, t stays -1 and no event is recorded.
  if (va < 0.0) {
    if (BNDRY(dw::compression, D) > 0.0) t = -BNDRY(dw::compression, D) / va;
  } else {
    // With a maximum of 5, an axial displacement of 4 and va = 2, the limit is reached at t = 0.5.
    // A die already past its maximum gets t = 0.
    const double rem = BNDRY(dw::maxCompression, D) - xa;
    t = rem >= 0.0 ? rem / va : 0.0;
    maximum = true;
  }
  // The contact events have been stored by now, so with <= the die's own event wins a tie. L == D
  // is how applyEvents recognises it.
  if (t >= 0.0 && t <= SPRDAT.SPRTEV(D)) SPRDAT.SPRLIM(D) = D, SPRDAT.SPRTEV(D) = t;
  return maximum;
}

std::int32_t ownerOf(View<std::int32_t> OBJTBL, std::int32_t J) {
  for (std::int32_t B = 1; B <= RSCE.NUMOBJ(); ++B)
    if (objWord(OBJTBL, B, kObjFirstBdy) <= J && J <= objWord(OBJTBL, B, kObjLastBdy)) return B;
  return 0;
}

// Applies the events at the smallest time tmin (step 4).
void applyEvents(View<double> BNDRY, View<std::int32_t> OBJTBL, const double* va, double tmin) {
  for (std::int32_t A = 1; A <= RSCE.NUMOBJ(); ++A) {
    if (objWord(OBJTBL, A, kObjType) >= 1) continue;
    for (std::int32_t D = objWord(OBJTBL, A, kObjFirstBdy);
         D >= 1 && D <= objWord(OBJTBL, A, kObjLastBdy); ++D) {
      const std::int32_t L = SPRDAT.SPRLIM(D);
      // Events within 1e-4 of the smallest time are applied together: with tmin = 0.01, one at
      // 0.01005 is included and one at 0.0102 is not.
      if (!springRow(BNDRY, D) || L == 0 || std::fabs(SPRDAT.SPRTEV(D) - tmin) > 1e-4) continue;
      if (L == D) {
        SPRDAT.state(D) = spr::blocked;
        writeFmt(IOUT,
                 va[D - 1] < 0.0
                     ? "(/,' SPRING-LOADED OBJECT',I5,' HAS RETURNED TO ITS ORIGIN.')"
                     : "(/,' SPRING-LOADED OBJECT',I5,' HAS REACHED ITS MAX DISPLACEMENT.')",
                 {A});
      } else {
        // SPRCON creates the tie that SPRITR assembles, while SPRHIT marks the contact as new so
        // that SPRSEP does not undo it. A blocked die becomes loaded again, since it now has to
        // move with its partner's push; a free die keeps its state.
        SPRDAT.SPRHIT(D) = SPRDAT.SPRCON(D) = -L;
        if (SPRDAT.state(D) == spr::blocked) SPRDAT.state(D) = spr::loaded;
        writeFmt(IOUT, "(/,' SPRING-LOADED OBJECT ',I5,' HAS CONTACTED OBJECT',I5)",
                 {A, ownerOf(OBJTBL, L)});
      }
    }
  }
}

}  // namespace

void SPRDTS(View<double> BNDRY, View<double> BDYPAR, View<std::int32_t> OBJTBL, View<double> CRVENT,
            View<double> URZDIE, std::int32_t NUMBDY, double& candidate, std::int32_t& flag) {
  const std::int32_t nb = std::min(NUMBDY, kMaxSpringRows);
  double va[kMaxSpringRows] = {};
  // Every row starts at the candidate step with no partner, so rows without an event cannot
  // shorten the step in the search below.
  for (std::int32_t d = 1; d <= nb; ++d)
    SPRDAT.SPRLIM(d) = SPRDAT.SPRHIT(d) = 0, SPRDAT.SPRTEV(d) = candidate;
  flag = 0;
  bool maximum = false;
  for (std::int32_t A = 1; A <= RSCE.NUMOBJ(); ++A) {
    const std::int32_t D = objWord(OBJTBL, A, kObjFirstBdy);
    if (objWord(OBJTBL, A, kObjType) >= 1 || D > nb || !springRow(BNDRY, D)) continue;
    double axis[2] = {BNDRY(dw::dirX, D), BNDRY(dw::dirY, D)}, u[2];
    SPRAXS(axis, u);
    u[0] = std::fabs(u[0]), u[1] = std::fabs(u[1]);
    contactEvents(BNDRY, BDYPAR, OBJTBL, CRVENT, URZDIE, A, D, u);
    if (ownEvents(BNDRY, URZDIE, D, va[D - 1])) maximum = true;
  }
  double tmin = candidate;
  for (std::int32_t d = 1; d <= nb; ++d)
    if (springRow(BNDRY, d) && SPRDAT.SPRTEV(d) >= 0.0 && SPRDAT.SPRTEV(d) < tmin)
      tmin = SPRDAT.SPRTEV(d);
  applyEvents(BNDRY, OBJTBL, va, tmin);
  // A zero-time event returns flag -1 and a zero step, a shortened step returns 1, and an
  // unchanged candidate leaves 0. The states and ties have already been altered by applyEvents at
  // this point.
  if (tmin == 0.0) {
    candidate = 0.0, flag = -1;
  } else if (tmin < candidate) {
    candidate = tmin, flag = 1;
  }
  if (maximum) restingPartners(BNDRY, "Program stop -- Potential locking between Boundaries", true);
}

void SPRSEP(View<double> BNDRY, View<std::int32_t> OBJTBL, View<double> URZDIE) {
  for (std::int32_t A = 1; A <= RSCE.NUMOBJ(); ++A) {
    const std::int32_t D = objWord(OBJTBL, A, kObjFirstBdy);
    if (D < 1 || D > kMaxSpringRows) continue;
    const std::int32_t J = -SPRDAT.SPRCON(D);
    // A contact applied by the latest SPRDTS call is left alone, so a die cannot touch and
    // separate in the same step.
    if (J <= 0 || SPRDAT.SPRHIT(D) == -J) continue;
    const double r[2] = {velocity(URZDIE, D, 1) - velocity(URZDIE, J, 1),
                         velocity(URZDIE, D, 2) - velocity(URZDIE, J, 2)};
    // A positive value means die D moves away from J along its axis. At the default penalty of
    // 1e9, the 1e-4 limit corresponds to a relative speed of 1e-13.
    const double ft = (BNDRY(dw::dirX, D) * r[0] + BNDRY(dw::dirY, D) * r[1]) * SPRDAT.SPRPEN;
    if (ft <= 1e-4) continue;
    std::int32_t B = 0;
    for (std::int32_t o = 1; o <= RSCE.NUMOBJ() && B == 0; ++o)
      if (objWord(OBJTBL, o, kObjFirstBdy) == J) B = o;
    // SPRSTS(5, D) is also raised by leftMaximum, so separations and departures from the maximum
    // share one allowance of two. Once it is used up, SPRCON is kept and the tie goes on acting.
    if (SPRDAT.SPRSTS(5, D) < 2) {
      writeFmt(IOUT,
               "(/,' SPRING-LOADED OBJECT ',I5,' IS SEPARATED                FROM "
               "SPRING-LOADED OBJECT ',I5)",
               {A, B});
      SPRDAT.SPRCON(D) = 0;
      ++SPRDAT.SPRSTS(5, D);
    } else {
      writeFmt(IOUT,
               "(/,' REPEATEDLY TOUCHING AND SEPARATING OF SPRING-LOADED',' OBJECT ',I5,' "
               "SEPARATION IS BLOCKED.')",
               {A});
    }
  }
}

// The saved state predates the changes of the last direction check, so restoring it undoes them. A
// die with a partner in SPRLIM is skipped, because the event may just have set its state.
void SPRSTA(View<double> BNDRY) {
  const std::int32_t nb = std::min(dieRows(BNDRY), kMaxSpringRows);
  for (std::int32_t d = 1; d <= nb; ++d)
    if (springRow(BNDRY, d) && SPRDAT.state(d) != SPRDAT.SPRSTS(4, d) && SPRDAT.SPRLIM(d) == 0)
      SPRDAT.state(d) = SPRDAT.SPRSTS(4, d);
}

}  // namespace kal
