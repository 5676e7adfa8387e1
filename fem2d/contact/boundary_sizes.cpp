#include "fem2d/contact/boundary_sizes.h"

#include <cmath>
#include <limits>

#include "fem2d/common/die_words.h"

namespace kal {

namespace {

// Adds the integer part of v to a sum that saturates at the 32-bit limits.
std::int32_t addTruncated(std::int32_t sum, double v) {
  const double t = std::trunc(v);
  if (!(t == t)) return sum;  // not a number adds nothing
  const double r = static_cast<double>(sum) + t;
  if (r >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  if (r <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(r);
}

}  // namespace

void BNDSIZ(View<double> BNDRY, std::int32_t NUMBDY, std::int32_t& b1, std::int32_t& b2) {
  b1 = 1;
  b2 = 1;
  for (std::int32_t i = 1; i <= NUMBDY; ++i) {
    b1 = addTruncated(b1, BNDRY(dw::entityCount, i));
    const double w3 = BNDRY(dw::nodeCount, i);
    b2 = addTruncated(b2, w3 == 0.0 ? 1.0 : w3);
  }
}

}  // namespace kal
