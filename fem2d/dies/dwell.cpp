#include "fem2d/dies/dwell.h"

#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/common/database_blocks.h"
#include "fem2d/dies/die_record.h"
#include "lib2d/format.h"

namespace kal {

namespace {

constexpr int kAccumulatedDwell = 40;  // run-control real word: accumulated dwell time
constexpr double kSmall = 1e-10;

void infoLine(const char* text) { writeFmt(IOUT, "(A)", {text}); }

// The die's load words are pinned to its load limits along the components it moves in.
void pinLoad(View<double> BNDRY, std::int32_t k) {
  if (std::fabs(BNDRY(dw::dirX, k)) > 1e-6)
    BNDRY(dw::loadX, k) = std::copysign(std::fabs(BNDRY(dw::loadLimX, k)), BNDRY(dw::dirX, k));
  if (std::fabs(BNDRY(dw::dirY, k)) > 1e-6)
    BNDRY(dw::loadY, k) = std::copysign(std::fabs(BNDRY(dw::loadLimY, k)), BNDRY(dw::dirY, k));
}

// Load words of die k along its direction.
double loadAlong(View<double> BNDRY, std::int32_t k) {
  return BNDRY(dw::dirY, k) * BNDRY(dw::loadY, k) + BNDRY(dw::dirX, k) * BNDRY(dw::loadX, k);
}

bool controlled(std::int32_t type, std::int32_t first) { return type >= first && type <= 10; }

}  // namespace

void DWELL(View<double> BNDRY, View<double> RUNCTR, View<double> OBJHDR, View<std::int32_t> OBJTBL,
           std::int32_t IPRDIE, std::int32_t& DWLSTA) {
  // 1. Only a controlled primary die dwells (a run without a primary die has none). A
  // finished dwell stays finished: the accumulated time would otherwise start it again at
  // once, and a run whose stop criteria pass over its end would dwell on without end.
  if (DWLSTA == -1) return;
  const std::int32_t k = IPRDIE;
  if (k < 1 || k > RSCE.NUMBDY()) return;
  if (!controlled(nearestWord(BNDRY(dw::movement, k)), mt::path)) return;

  // 2.-3. End of the dwell.
  const double L = std::fabs(loadAlong(BNDRY, k));
  const double td = RUNCTR(kAccumulatedDwell);
  const double tDwell = BNDRY(dw::dwellTime, k);
  if (DWLSTA == 1 && td >= tDwell && tDwell > kSmall) {
    infoLine("Infor:  Dwelling End");
    DWLSTA = -1;
    return;
  }
  // 4. Dwelling (also at once after a restart during a dwell).
  if (td > kSmall) {
    infoLine("Info :  Dwelling Calculation");
    DWLSTA = 1;
    pinLoad(BNDRY, k);
  }
  // 5.-6. Load and limit along the direction.
  double F = 0.0;
  if (L <= kSmall) {
    double speed = 0.0;
    OBJLDV(F, speed, OBJHDR, k, OBJTBL, BNDRY);
  } else {
    F = loadAlong(BNDRY, k);
  }
  const double B =
      BNDRY(dw::dirY, k) * BNDRY(dw::loadLimY, k) + BNDRY(dw::dirX, k) * BNDRY(dw::loadLimX, k);
  // 7.-8. Start of the dwell.
  if (DWLSTA != 0) return;
  if (std::fabs(F) >= std::fabs(B) && tDwell > kSmall) {
    infoLine("Info:  Dwelling starts");
    DWLSTA = 1;
    pinLoad(BNDRY, k);
  }
}

void SRCCHK(View<double> BNDRY, double DT, View<double> RUNCTR, View<double> OBJHDR,
            View<std::int32_t> OBJTBL, std::int32_t& DWLSTA) {
  const std::int32_t nb = RSCE.NUMBDY();
  for (std::int32_t k = 1; k <= nb; ++k) {
    const std::int32_t type = nearestWord(BNDRY(dw::movement, k));
    if (!controlled(type, mt::strainRate)) continue;
    if (DWLSTA == 1) RUNCTR(kAccumulatedDwell) += DT;
    if (type == mt::strainRate && BNDRY(dw::height, k) <= 0.0) {
      strainRateWarning(k, "         current billet height.");
      BNDRY(dw::velX, k) = 0.0;
      BNDRY(dw::velY, k) = 0.0;
    }
  }
  DWELL(BNDRY, RUNCTR, OBJHDR, OBJTBL, DBIS.IPRDIE(), DWLSTA);
}

}  // namespace kal
