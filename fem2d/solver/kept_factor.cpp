/*
 * Keeps a full copy of a factorised system together with the solver that holds its factor, so a
 * later system can be compared with it before that factor is used again.
 */
#include "fem2d/solver/kept_factor.h"

#include <cstring>

#include "fem2d/solver/matrix_store.h"

namespace kal {

namespace {

// Bitwise equality (a value of -0.0 for 0.0, or another NaN, is another system).
template <class T>
bool sameBits(const std::vector<T>& kept, const T* given, std::int64_t n) {
  return static_cast<std::int64_t>(kept.size()) == n &&
         (n == 0 || std::memcmp(kept.data(), given, static_cast<std::size_t>(n) * sizeof(T)) == 0);
}

}  // namespace

bool FactorKey::matches(FactorHolder holder, const SystemEntries& in, std::int32_t N) const {
  // An empty key matches nothing, even when asked for holder none.
  if (holder_ == FactorHolder::none || holder != holder_ || N != N_ || N <= 0) return false;
  return sameBits(ends_, in.ends, N) && sameBits(above_, in.above, in.count) &&
         sameBits(values_, in.values, in.count);
}

void FactorKey::set(FactorHolder holder, const SystemEntries& in, std::int32_t N) {
  holder_ = holder;
  N_ = N;
  ends_.assign(in.ends, in.ends + N);
  above_.assign(in.above, in.above + in.count);
  values_.assign(in.values, in.values + in.count);
}

// Assigning a fresh key also releases the vectors' storage, which emptying them would keep.
void FactorKey::clear() { *this = FactorKey{}; }

}  // namespace kal
