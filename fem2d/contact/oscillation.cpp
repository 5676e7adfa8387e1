#include "fem2d/contact/oscillation.h"

#include <algorithm>
#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/dies/die_record.h"
#include "lib2d/format.h"
#include "lib2d/units.h"

namespace kal {

namespace {

constexpr std::int32_t kNormalStopCode = 113;

[[noreturn]] void normalStop(std::int32_t object, const char* why) {
  writeFree(IOUT, {});
  writeFree(IOUT, {"Normal stop: All nodes of Obj.", object, why});
  STOPC.ISTOP = 0;
  STOPC.ISTCOD = kNormalStopCode;
  STOPC.IRMLST[0] = 1;
  STOPC.IRMLST[1] = object;
  STOPRM();
}

}  // namespace

void OSCUPD(std::int32_t mode, View<std::int32_t> OSCREC) {
  if (mode == 1)
    for (std::int64_t i = 1; i <= OSCREC.extent(); ++i) OSCREC(i) = 0;
}

void NRMSTP(View<double> BNDRY, View<double> RZ, View<std::int32_t> OBJTBL,
            View<std::int32_t> BNDNOD, View<double> URZ) {
  const std::int64_t ndof = URZ.ld() > 0 ? URZ.ld() : 2;
  std::int32_t moving = 0;  // a boundary examined before was found moving
  for (std::int32_t k = 1; k <= RSCE.NUMOBJ(); ++k) {
    const std::int32_t first = objWord(OBJTBL, k, kObjFirstBdy);
    const std::int32_t last = objWord(OBJTBL, k, kObjLastBdy);
    if (objWord(OBJTBL, k, kObjType) == kRigid || first == 0 || last == 0 || first > last) continue;
    for (std::int32_t b = std::max(first, 1); b <= last && b <= RSCE.NUMBDY(); ++b) {
      const double c = BNDRY(dw::exitDirX, b), s = BNDRY(dw::exitDirY, b);
      if (std::fabs(c) < 1.0e-6 && std::fabs(s) < 1.0e-6) continue;  // no exit line
      const double ox = BNDRY(dw::exitX, b), oy = BNDRY(dw::exitY, b);
      const std::int64_t p0 = truncWord(BNDRY(dw::firstNode, b));
      const std::int64_t np =
          p0 < 1 ? 0
                 : std::clamp<std::int64_t>(truncWord(BNDRY(dw::nodeCount, b)), 0,
                                            std::max<std::int64_t>(BNDNOD.extent() - p0 + 1, 0));
      auto node = [&](std::int64_t p) { return static_cast<std::int64_t>(BNDNOD(p)); };
      // Exit test: every node on or past the exit line.
      bool passed = true;
      for (std::int64_t p = p0; p < p0 + np && passed; ++p) {
        const std::int64_t n = node(p);
        passed = (RZ(2 * n - 1) - ox) * c + (RZ(2 * n) - oy) * s >= 0.0;
      }
      if (passed && moving <= 0) normalStop(k, " has exited the die/roll.");
      // Velocity test.
      moving = 0;
      bool still = true;
      for (std::int64_t p = p0; p < p0 + np && still; ++p) {
        const std::int64_t n = node(p);
        still = std::fabs(URZ((n - 1) * ndof + 1)) <= 1.0e-10 &&
                std::fabs(URZ((n - 1) * ndof + 2)) <= 1.0e-10;
      }
      if (still) normalStop(k, " has velocity = 0.");
      moving = 1;
    }
  }
}

}  // namespace kal
