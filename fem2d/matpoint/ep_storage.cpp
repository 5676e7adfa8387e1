/*
 * Lays the ten integration-point arrays end to end in the step scratch array and records where
 * each begins. Sizes are multiples of components times elements, so a tensor at four points takes
 * four such units.
 */
#include "fem2d/matpoint/ep_storage.h"

#include <limits>

#include "fem2d/common/blocks.h"
#include "fem2d/common/item_values.h"
#include "fem2d/common/items.h"
#include "fem2d/common/run_stop.h"
#include "lib2d/format.h"

namespace kal {

std::int32_t epComponents() {
  std::int32_t n = 0;
  NSTRCP(n);
  return n;
}

void EPSTOR(std::int32_t epflag, std::int32_t, std::int32_t& rwfree) {
  const std::int64_t n = static_cast<std::int64_t>(epComponents()) * RSCE.NUMEL();
  const std::int64_t b = rwfree;
  if (epflag == 0) {
    itemStart(item::IPSTRS) = rwfree;
    for (int w = 1; w <= 9; ++w) EPSTRG.words(w) = rwfree;
    return;
  }
  // Summed in 64 bits, so the test itself cannot wrap.
  if (b + 28 * n > std::numeric_limits<std::int32_t>::max()) {
    writeFmt(IOUT, "(/,' *** ERROR: Elasto-plastic storage exceeds the addressable size')");
    stopOnError(kStopNoRoom);
  }
  // Offsets of arrays 1..10 from b, in storage order.
  static constexpr std::int64_t offset[10] = {0, 4, 5, 9, 10, 14, 15, 19, 23, 27};
  itemStart(item::IPSTRS) = static_cast<std::int32_t>(b);
  // With 4 components and 100 elements n is 400: IPEQP starts at b + 1600 and rwfree moves by
  // 11200.
  for (int w = 1; w <= 9; ++w) EPSTRG.words(w) = static_cast<std::int32_t>(b + offset[w] * n);
  rwfree = static_cast<std::int32_t>(b + 28 * n);
}

}  // namespace kal
