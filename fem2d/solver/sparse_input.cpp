#include "fem2d/solver/sparse_input.h"

#include <chrono>

#include "fem2d/solver/solver_words.h"

namespace kal {

double solveClock() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

namespace {

// Gathers the values of the held pattern; false as soon as the profile has a non-zero
// entry where the pattern has none or the reverse.
bool gatherSamePattern(SkylineEntries& s, const double* A, const std::int32_t* DIAGAD, int N) {
  if (s.N != N || s.ends.size() != static_cast<std::size_t>(N)) return false;
  std::size_t k = 0;
  for (int j = 0; j < N; ++j) {
    const double* col = A + (DIAGAD[j] - 1);
    const std::int32_t height = DIAGAD[j + 1] - DIAGAD[j];
    const std::size_t end = static_cast<std::size_t>(s.ends[static_cast<std::size_t>(j)]);
    for (std::int32_t m = 0; m < height; ++m) {
      if (col[m] == 0.0) continue;
      if (k == end || s.above[k] != m) return false;
      s.values[k++] = col[m];
    }
    if (k != end) return false;
  }
  return true;
}

}  // namespace

bool SkylineEntries::take(const double* A, const std::int32_t* DIAGAD, int n) {
  if (gatherSamePattern(*this, A, DIAGAD, n)) return true;
  N = n;
  const auto capacity = static_cast<std::size_t>(sparseCapacity(A, DIAGAD, n));
  ends.assign(static_cast<std::size_t>(n), 0);
  above.clear();
  values.clear();
  above.reserve(capacity);
  values.reserve(capacity);
  for (int j = 0; j < n; ++j) {
    const double* col = A + (DIAGAD[j] - 1);
    const std::int32_t height = DIAGAD[j + 1] - DIAGAD[j];
    for (std::int32_t m = 0; m < height; ++m) {
      if (col[m] == 0.0) continue;
      above.push_back(m);
      values.push_back(col[m]);
    }
    ends[static_cast<std::size_t>(j)] = static_cast<std::int32_t>(values.size());
  }
  return false;
}

}  // namespace kal
