// The key of a kept factor: the system it was made of, entry for entry (order, column ends,
// distances above the diagonal and values, as the sparse direct solvers take them).
//
// A solver instance keeps the factor of its last sparse direct solve only inside a
// KeptFactorScope (fem2d/solver/solver_instance.h), and it solves with that factor only when
// the system handed in equals the key bit for bit; any other system, whoever changed its
// values and however, is factorised afresh. No solve can therefore use the factor of other
// values: the caller needs no convention about when the matrix changes.
#pragma once
#include <cstdint>
#include <vector>

namespace kal {

struct SystemEntries;

// Which solver holds the factor of a key.
enum class FactorHolder { none, sparseDriver, mumps };

class FactorKey {
 public:
  // Whether `holder` keeps the factor of exactly this system of N equations.
  bool matches(FactorHolder holder, const SystemEntries& in, std::int32_t N) const;
  // Records the system whose factor `holder` keeps now.
  void set(FactorHolder holder, const SystemEntries& in, std::int32_t N);
  // No factor is kept (the memory of the copy is freed).
  void clear();
  FactorHolder holder() const { return holder_; }

 private:
  FactorHolder holder_ = FactorHolder::none;
  std::int32_t N_ = 0;
  std::vector<std::int32_t> ends_, above_;
  std::vector<double> values_;
};

}  // namespace kal
