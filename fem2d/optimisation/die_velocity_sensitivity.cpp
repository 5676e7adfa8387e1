// The die-velocity design kinds: the sensitivities of the dies' speeds to the design variable
// of the pass, from the ordinate sensitivities of the speed tables in real section 17 of the
// design-data record.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/database_blocks.h"
#include "fem2d/common/die_words.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/optimisation_blocks.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/common/table_helpers.h"
#include "fem2d/dies/die_record.h"
#include "fem2d/optimisation/step_objectives.h"
#include "lib2d/format.h"

namespace kal {

namespace {

bool dieVelocityKind() {
  return OPTIM1.IOPT(3) == 1 && (OPTIM1.IOPT(2) == 31 || OPTIM1.IOPT(2) == 32);
}

// A speed table with more points than its row of section 17 holds: a damaged record.
[[noreturn]] void shortSection(std::int32_t r) {
  writeFmt(IOUT,
           "(/,' *** ERROR: THE SPEED-TABLE SENSITIVITIES OF ROW',I4,' OF THE DESIGN-DATA',"
           "' RECORD',/,'     HOLD FEWER VALUES THAN THE DIE''S SPEED TABLE')",
           {r});
  stopOnError(kStopDamagedDatabase);
}

// The speed sensitivity of die row n at table argument x from speed table t: the rows of
// OPTI13 whose object owns row n, the last one winning.
void rowSensitivity(const DieVelocityArgs& a, std::int32_t n, std::int32_t t, double x) {
  const TableEntries tab = tableEntries(a.TABDAT, a.TABDIR, t, 2);
  std::int64_t offset = 0;
  OptTable& T = OPTIM1.OPTI13;
  for (std::int32_t r = 1; r <= T.rows; ++r) {
    const std::int64_t o = offset;
    offset += T(3, r);
    const std::int32_t obj = T(1, r);
    if (obj < 1 || obj > RSCE.NUMOBJ()) continue;
    if (n < objWord(a.OBJTBL, obj, kObjFirstBdy) || n > objWord(a.OBJTBL, obj, kObjLastBdy))
      continue;
    if (tab.n < 1) continue;
    if (o + tab.n > a.S17.ld() || OPTIM1.IDV * a.S17.ld() > a.S17.extent()) shortSection(r);
    OPTIM1.SENTAB.assign(2 * static_cast<std::size_t>(tab.n), 0.0);
    for (std::int32_t k = 1; k <= tab.n; ++k) {
      OPTIM1.SENTAB[2 * static_cast<std::size_t>(k - 1)] = tab.data[2 * (k - 1)];
      OPTIM1.SENTAB[2 * static_cast<std::size_t>(k - 1) + 1] = a.S17(o + k, OPTIM1.IDV);
    }
    double q = 0.0;
    TABINT(q, x, OPTIM1.SENTAB.data(), tab.n);
    OPTIM1.DVVEL[3 * static_cast<std::size_t>(n - 1)] = std::fabs(a.BNDRY(dw::dirX, n)) * q;
    OPTIM1.DVVEL[3 * static_cast<std::size_t>(n - 1) + 1] = std::fabs(a.BNDRY(dw::dirY, n)) * q;
  }
}

bool speedTabled(const DieVelocityArgs& a, std::int32_t n) {
  return truncWord(a.BNDRY(dw::movement, n)) == mt::speed && truncWord(a.BNDRY(dw::source, n)) == 1;
}

// A speed table read at the stroke of the primary die while that die stands where the design
// moved it: the speed moves with the design along the table's slope, a term the pass does not
// build.
void requireFixedStrokeArguments(const DieVelocityArgs& a, std::int32_t d) {
  const std::int32_t p = a.primary;
  if (OPTIM1.DIEMOT.translationOf(d, p, 1) == 0.0 && OPTIM1.DIEMOT.translationOf(d, p, 2) == 0.0)
    return;
  bool stroke = false;
  for (std::int32_t n = 1; n <= a.NUMBDY; ++n) {
    const std::int32_t kind = truncWord(a.BNDRY(dw::tableArg, n));
    if (kind == 1 || kind == 2) stroke = kind == 1;
    if (stroke && speedTabled(a, n))
      stopNotAvailable("The die-speed design sensitivity of speed tables over a moving stroke");
  }
}

}  // namespace

void storeDieMotion(const DieVelocityArgs& a, std::int32_t d) {
  const std::int32_t rows = a.NUMBDY > 0 ? a.NUMBDY : 0;
  if (!OPTIM1.DIEMOT.sized()) {
    OPTIM1.DIEMOT.size(OPTIM1.NDV(), rows);
    for (std::int32_t n = 1; n <= rows; ++n)
      OPTIM1.DIEMOT.tracked[std::size_t(n - 1)] =
          a.BNDRY(dw::dispX, n) == 0.0 && a.BNDRY(dw::dispY, n) == 0.0;
  }
  if (d < 1 || d > OPTIM1.DIEMOT.ndv) return;
  for (std::int32_t n = 1; n <= std::min(rows, OPTIM1.DIEMOT.rows); ++n)
    for (int c = 1; c <= 2; ++c) {
      const double s = OPTIM1.DVVEL[3 * std::size_t(n - 1) + std::size_t(c - 1)];
      const double dir = a.BNDRY(c == 1 ? dw::dirX : dw::dirY, n);
      OPTIM1.DIEMOT.velocity[OPTIM1.DIEMOT.at(d, n, c)] = dir < 0.0 ? -s : s;
    }
}

void requireBuiltDieMotion(const DieVelocityArgs& a, std::int32_t d) {
  for (std::int32_t n = 1; n <= std::min(a.NUMBDY, OPTIM1.DIEMOT.rows); ++n) {
    const bool moves =
        OPTIM1.DIEMOT.velocityOf(d, n, 1) != 0.0 || OPTIM1.DIEMOT.velocityOf(d, n, 2) != 0.0;
    if (moves && OPTIM1.DIEMOT.tracked[std::size_t(n - 1)] == 0)
      stopNotAvailable("The die-speed design sensitivity of a die that moved before the run");
  }
  requireFixedStrokeArguments(a, d);
  // The increment's length follows the primary die's speed when the steps are sized by its
  // stroke.
  const std::int32_t p = a.primary;
  if (STEP.DSTRKS() > 0.0 && DBIS.IDTMOD() != 3 &&
      (OPTIM1.DIEMOT.velocityOf(d, p, 1) != 0.0 || OPTIM1.DIEMOT.velocityOf(d, p, 2) != 0.0))
    stopNotAvailable("The die-speed design sensitivity of steps sized by the die's stroke");
}

void SENLOD(const DieVelocityArgs& a) {
  const std::int32_t numbdy = a.NUMBDY > 0 ? a.NUMBDY : 0;
  OPTIM1.DVVEL.assign(3 * static_cast<std::size_t>(numbdy), 0.0);
  const std::int32_t p = a.primary;
  const double s =
      p >= 1 && p <= numbdy ? std::hypot(a.BNDRY(dw::dispX, p), a.BNDRY(dw::dispY, p)) : 0.0;
  double x = 0.0;
  for (std::int32_t n = 1; n <= numbdy; ++n) {
    const std::int32_t kind = truncWord(a.BNDRY(dw::tableArg, n));
    if (kind == 1) x = s;
    if (kind == 2) x = timeArgument();
    if (truncWord(a.BNDRY(dw::movement, n)) != mt::speed || !dieVelocityKind() ||
        truncWord(a.BNDRY(dw::source, n)) != 1)
      continue;
    rowSensitivity(a, n, truncWord(a.BNDRY(dw::table, n)), x);
  }
}

}  // namespace kal
