// Codes, counts, record and table numbers that the database stores in double words, read
// back as 32-bit integers. The one conversion of the engine: values beyond the 32-bit range
// give the nearest limit and a NaN gives 0, so a damaged word never has undefined behaviour.
#pragma once
#include <cmath>
#include <cstdint>
#include <limits>

namespace kal {

// The word truncated toward zero.
inline std::int32_t truncWord(double w) {
  if (std::isnan(w)) return 0;
  constexpr double lo = std::numeric_limits<std::int32_t>::min();
  constexpr double hi = std::numeric_limits<std::int32_t>::max();
  if (w <= lo) return std::numeric_limits<std::int32_t>::min();
  if (w >= hi) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(w);
}

// The nearest integer, halves away from zero.
inline std::int32_t nearestWord(double w) { return truncWord(std::round(w)); }

}  // namespace kal
