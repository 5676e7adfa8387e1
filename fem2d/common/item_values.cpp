/*
 * Turns a row and word into a one-based position and checks it against the array's extent, so that
 * a position outside reads as 0.
 */
#include "fem2d/common/item_values.h"

#include <algorithm>

#include "fem2d/common/blocks.h"

namespace kal {

std::int64_t rowLength0(item::RealItem k) { return std::max<std::int64_t>(rowLength(k), 0); }
std::int64_t rowLength1(item::RealItem k) { return std::max<std::int64_t>(rowLength(k), 1); }

double itemValue(item::RealItem k, std::int64_t r, std::int64_t w) {
  View<double> v = ritem(k);
  const std::int64_t pos = w + (r - 1) * rowLength1(k);
  return pos >= 1 && pos <= v.extent() ? v(pos) : 0.0;
}

double nodalCopy(int a, std::int64_t r, std::int64_t w) {
  View<double> all(WORK.RWORK, 1, WORK.nRWORK);
  // The start is itself one-based, hence the final - 1: start 101, row length 3, row 2, word 2
  // give 105.
  const std::int64_t pos =
      ADS3.words(a) + (r - 1) * std::max<std::int32_t>(ADS3.rowLengths(a), 1) + w - 1;
  return ADS3.words(a) > 0 && pos >= 1 && pos <= all.extent() ? all(pos) : 0.0;
}

void NSTRCP(std::int32_t& n) {
  n = rowLength(item::ELMSTS);
  if (n == 16)
    n = 4;
  else if (n == 24)
    n = 6;
}

}  // namespace kal
