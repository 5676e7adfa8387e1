/*
 * Turns the die-control record into die velocities: load-speed tables, strain-rate control, load
 * limits and followed dies all end in a scalar speed spread over the die's direction words. The
 * controls work on BNDRY in place, so the load-speed and load-limit steps start from the velocity
 * an earlier step left, and the order of calls matters. Rows, objects and tables count from 1, and
 * their numbers are clamped to what the views hold before anything is indexed.
 */
#include "fem2d/dies/die_record.h"

#include <algorithm>
#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/table_helpers.h"
#include "fem2d/dies/blocks.h"
#include "fem2d/geometry/projections.h"
#include "lib2d/format.h"

namespace kal {

std::int32_t dieRows(View<double> BNDRY) {
  const std::int64_t ld = BNDRY.ld() > 0 ? BNDRY.ld() : 1;
  // Only whole rows count: an extent of 200 with row length 80 fits 2 rows, so a NUMBDY of 3 is
  // cut to 2.
  const std::int64_t fit = BNDRY.extent() / ld;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(RSCE.NUMBDY(), 0, fit));
}

namespace {

std::int32_t objectCount(View<std::int32_t> OBJTBL) {
  const std::int64_t ld = OBJTBL.ld() > 0 ? OBJTBL.ld() : 1;
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(RSCE.NUMOBJ(), 0, OBJTBL.extent() / ld));
}

std::int32_t movementOf(View<double> BNDRY, std::int32_t k) {
  return nearestWord(BNDRY(dw::movement, k));
}

// The direction words must form a unit vector for v to be the true speed; a negative v moves the
// die against its direction.
void setVelocity(View<double> BNDRY, std::int32_t k, double v) {
  BNDRY(dw::velX, k) = BNDRY(dw::dirX, k) * v;
  BNDRY(dw::velY, k) = BNDRY(dw::dirY, k) * v;
}

// Zero and negative loads are replaced by 1e-10, which keeps the logarithm finite at about -23.
double logLoad(double x) { return std::log(x <= 0.0 ? 1e-10 : x); }

}  // namespace

double timeArgument() { return ADS2.ILOCTM == 1 ? ADS2.TLOCAL : ADS2.TIMNOW; }

TableEntries tableEntries(View<double> TABDAT, View<std::int32_t> TABDIR, std::int32_t t,
                          int width) {
  TableEntries e;
  // The end of table t is read from directory word 2t + 1, so t = 3 needs at least 7 words.
  if (t < 1 || width < 1 || 2 * static_cast<std::int64_t>(t) + 1 > TABDIR.extent()) return e;
  const std::int64_t start = tableStart(TABDIR, t);
  const std::int64_t next = tableNext(TABDIR, t);
  if (start < 1 || start > TABDAT.extent()) return e;
  // With start 11, next 18 and width 2 this gives 3 pairs and drops the odd value; if TABDAT ends
  // at 14, only 2 pairs fit.
  std::int64_t n = (next - start) / width;
  const std::int64_t fit = (TABDAT.extent() - start + 1) / width;
  n = std::clamp<std::int64_t>(n, 0, fit);
  if (n == 0) return e;
  e.data = TABDAT.at(start);
  e.n = static_cast<std::int32_t>(std::min<std::int64_t>(n, 2147483647));
  return e;
}

void DIESPD(View<double> BNDRY, View<double> OBJHDR, View<std::int32_t> OBJTBL) {
  const std::int32_t nb = dieRows(BNDRY);
  // The store only grows, so loads kept from earlier calls survive; new words start at 0, which
  // marks them as not yet set.
  if (DIES.DIELDS.size() < static_cast<std::size_t>(nb))
    DIES.DIELDS.resize(static_cast<std::size_t>(nb), 0.0);
  const std::int32_t no = objectCount(OBJTBL);
  for (std::int32_t i = 1; i <= no; ++i) {
    const std::int32_t k = objWord(OBJTBL, i, kObjFirstBdy);
    if (k < 1 || k > nb || nearestWord(BNDRY(dw::kind, k)) == 3) continue;
    double& word = DIES.DIELDS[static_cast<std::size_t>(k - 1)];
    const double c1 = BNDRY(dw::dirX, k), c2 = BNDRY(dw::dirY, k);
    // A stored magnitude of 0 selects the step header again on the next call; any other value
    // switches to the load words.
    if (word == 0.0)
      word = std::fabs(OBJHDR(1, i) * c1 + OBJHDR(2, i) * c2);
    else
      word = std::fabs(BNDRY(dw::loadX, k) * c1 + BNDRY(dw::loadY, k) * c2);
  }
}

// Works on a log-load axis and only ever lowers cap, so the caller must set its starting value.
void SPDPRJ(const double* pairs, std::int32_t n, double load, double speed, double& cap) {
  double p[2] = {logLoad(load), speed};
  double dmin = 1e10;
  for (std::int32_t i = 1; i <= n - 1; ++i) {
    const double xi = pairs[2 * (i - 1)], yi = pairs[2 * (i - 1) + 1];
    const double xj = pairs[2 * i], yj = pairs[2 * i + 1];
    const double a[2] = {logLoad(xi), yi};
    const double b[2] = {logLoad(xj), yj};
    double len = 0.0, d = 0.0, s = 0.0;
    PRJSEG(p, a, b, len, d, s, 1);
    if (std::fabs(d) < dmin) {
      // The distance is recorded even when the foot lies outside the segment, so a farther segment
      // can no longer change cap.
      dmin = std::fabs(d);
      if (s >= 0.0 && s <= 1.0) {
        // Linear between the end speeds: 10 and 20 with s = 0.25 give 12.5.
        const double foot = (1.0 - s) * yi + s * yj;
        if (cap > foot) cap = foot;
      }
    }
  }
}

// The owner is the first object whose range of die rows contains k. A nonzero load passed in is
// kept, and speed stays 0 when the load is negligible or no owner is found.
void OBJLDV(double& load, double& speed, View<double> OBJHDR, std::int32_t k,
            View<std::int32_t> OBJTBL, View<double> BNDRY) {
  speed = 0.0;
  const std::int32_t no = objectCount(OBJTBL);
  for (std::int32_t i = 1; i <= no; ++i) {
    const std::int32_t r1 = objWord(OBJTBL, i, kObjFirstBdy), r2 = objWord(OBJTBL, i, kObjLastBdy);
    if (r1 == 0 || r2 == 0 || k < r1 || k > r2) continue;
    const double c1 = BNDRY(dw::dirX, k), c2 = BNDRY(dw::dirY, k);
    if (load == 0.0) load = std::fabs(OBJHDR(2, i) * c2 + OBJHDR(1, i) * c1);
    if (std::fabs(load) > 1e-10) speed = std::fabs(OBJHDR(6, i) * c2 + OBJHDR(5, i) * c1);
    return;
  }
}

void SPDTAB(View<double> BNDRY, View<double> TABDAT, View<double> OBJHDR, View<std::int32_t> OBJTBL,
            View<std::int32_t> TABDIR, std::int32_t& flag) {
  flag = 0;
  double fmax = 0.0;
  const std::int32_t no = objectCount(OBJTBL);
  // The largest load is taken over all objects, not just the owner of the die being treated.
  for (std::int32_t i = 1; i <= no; ++i) fmax = std::max(fmax, OBJHDR(18, i));
  const std::int32_t nb = dieRows(BNDRY);
  for (std::int32_t k = 1; k <= nb; ++k) {
    const std::int32_t t = nearestWord(BNDRY(dw::speedTable, k));
    if (t == 0) continue;
    const double c1 = BNDRY(dw::dirX, k), c2 = BNDRY(dw::dirY, k);
    double f = std::fabs(BNDRY(dw::loadY, k) * c2 + BNDRY(dw::loadX, k) * c1);
    double s = 0.0;
    if (f == 0.0) OBJLDV(f, s, OBJHDR, k, OBJTBL, BNDRY);
    // The header speed is nonzero only if OBJLDV ran and found a load; otherwise the die's present
    // velocity is the starting speed.
    double v = std::fabs(s) > 0.0 ? s : std::hypot(BNDRY(dw::velX, k), BNDRY(dw::velY, k));
    double c = v;
    const TableEntries tab = tableEntries(TABDAT, TABDIR, t, 2);
    if (tab.n == 0) continue;
    double T = 0.0;
    TABINT(T, f, tab.data, tab.n);
    T = std::fabs(T);
    if (v > T) {
      // The cap starts at the smaller of the table's first speed and v, then the projection may
      // lower it further.
      const double first = tab.data[1];
      c = first;
      if (v > 0.0 && v < first) c = v;
      SPDPRJ(tab.data, tab.n, f, v, c);
    }
    // A load-speed die at rest takes the table speed at once, since scaling a zero speed would
    // never start it.
    if (movementOf(BNDRY, k) == mt::loadSpeed && v == 0.0) v = T;
    const double limit = BNDRY(dw::loadLimit, k);
    if (limit > 0.0 && fmax >= limit) {
      flag = 1;
      // For example, speed 10 with limit 100 and largest load 200 drops to 5.
      v = v * limit / fmax;
    }
    // A speed above the table value is eased down rather than set to it: c = 8, v = 10, T = 6 give
    // 8. A zero table speed halves v.
    if (v > T) v = T > 0.0 ? 0.25 * (2.0 * c + v + T) : 0.5 * v;
    setVelocity(BNDRY, k, v);
  }
}

void strainRateWarning(std::int32_t die, const char* lack) {
  writeFmt(
      IOUT, "(A,A,I5,A,/,A)",
      {"Warning: the strain rate control", " did not work for #", die, " due to lack of", lack});
}

void SRCTRL(View<double> BNDRY, View<double> TABDAT, View<std::int32_t> TABDIR) {
  const std::int32_t nb = dieRows(BNDRY);
  for (std::int32_t k = 1; k <= nb; ++k) {
    if (movementOf(BNDRY, k) != mt::strainRate) continue;
    const double h = BNDRY(dw::height, k);
    if (h == 0.0) {
      strainRateWarning(k, "         current billet height.");
      BNDRY(dw::velX, k) = 0.0;
      BNDRY(dw::velY, k) = 0.0;
      continue;
    }
    double r = 0.0;
    // Source 0 takes the rate straight from the speed word; otherwise a table is needed, and
    // without a usable one r stays 0 and ends in the warning.
    if (BNDRY(dw::source, k) == 0.0) {
      r = BNDRY(dw::speed, k);
    } else if (BNDRY(dw::table, k) > 0.0) {
      // Argument 1 the stroke so far, 2 the time; any other code is read as the stroke.
      const double x = nearestWord(BNDRY(dw::tableArg, k)) == 2
                           ? timeArgument()
                           : std::hypot(BNDRY(dw::dispX, k), BNDRY(dw::dispY, k));
      const TableEntries tab = tableEntries(TABDAT, TABDIR, nearestWord(BNDRY(dw::table, k)), 2);
      if (tab.n > 0) TABINT(r, x, tab.data, tab.n);
    }
    if (r > 0.0) {
      // Height 50 and rate 0.2 give speed 10.
      setVelocity(BNDRY, k, h * r);
    } else {
      // Unlike a zero height, which stops the die, this case leaves the velocity words as they
      // were.
      strainRateWarning(k, "         average strain rate value.");
    }
  }
}

void LODLIM(View<double> BNDRY, View<double> BRELTN, View<std::int32_t> OBJTBL, View<double> OBJHDR,
            std::int32_t NUMBDY) {
  const std::int32_t nb = std::min(NUMBDY, dieRows(BNDRY));
  const std::int32_t no = objectCount(OBJTBL);
  for (std::int32_t k = 1; k <= nb; ++k) {
    const std::int32_t type = movementOf(BNDRY, k);
    const double limit = BNDRY(dw::loadLimit, k);
    if (type < 7 || type > 9 || limit == 0.0) continue;
    double fmax = 0.0;
    for (std::int32_t i = 1; i <= no; ++i) {
      const std::int32_t j = objWord(OBJTBL, i, kObjFirstBdy);
      if (objWord(OBJTBL, i, kObjType) <= 0 || j <= 0 || j > nb) continue;
      // An object counts if its first die row is k itself or is the second row of a type-2 pair
      // with k. NUMBDY is the stride of the pair table, so it must be the value the table was
      // built with.
      if (nearestWord(BRELTN(1, pairRecord(k, j, NUMBDY))) == 2 || j == k)
        fmax = std::max(fmax, OBJHDR(18, i));
    }
    if (fmax > limit) {
      // The magnitude is taken, so the scaled die moves along its direction words whatever the
      // sign before; speed 10 with limit 100 and load 125 becomes 8.
      const double u = std::fabs(BNDRY(dw::velY, k) * BNDRY(dw::dirY, k) +
                                 BNDRY(dw::velX, k) * BNDRY(dw::dirX, k));
      setVelocity(BNDRY, k, u * limit / fmax);
    }
  }
}

void FOLLOW(View<double> BNDRY, View<std::int32_t> OBJTBL) {
  const std::int32_t nb = dieRows(BNDRY);
  const std::int32_t no = objectCount(OBJTBL);
  for (std::int32_t k = 1; k <= nb; ++k) {
    if (movementOf(BNDRY, k) != mt::speed || nearestWord(BNDRY(dw::source, k)) != 2) continue;
    // For a follower the table word holds an object number and the speed word a ratio: 0.5 on a
    // leader moving at 10 gives 5.
    const std::int32_t o = nearestWord(BNDRY(dw::table, k));
    const std::int32_t j = o >= 1 && o <= no ? objWord(OBJTBL, o, kObjFirstBdy) : 0;
    double v = 0.0;
    if (j > 0 && j <= nb) {
      // Rows are handled in ascending order, so a leader that is itself a follower passes on its
      // new velocity only if its row comes first.
      v = BNDRY(dw::speed, k) *
          (BNDRY(dw::velY, j) * BNDRY(dw::dirY, j) + BNDRY(dw::velX, j) * BNDRY(dw::dirX, j));
    } else {
      writeFmt(IOUT, "(A,A,I5,/,A)",
               {"Warning: The object to be followed is not", "defined for #", k,
                "         A zero speed is used instead."});
    }
    setVelocity(BNDRY, k, v);
  }
}

bool springDiesInModel(View<double> BNDRY) {
  if (DIES.NSPRNG > 0) return true;
  const std::int32_t nb = dieRows(BNDRY);
  // The rows are scanned only when the count is not positive.
  for (std::int32_t k = 1; k <= nb; ++k)
    if (movementOf(BNDRY, k) == mt::spring) return true;
  return false;
}

}  // namespace kal
