// The matrix of a symmetric linear system as the assembly fills it: either the skyline
// profile (the skyline solver factorises it in place) or a fixed sparse pattern whose
// values the sparse direct solvers take as they stand.
//
// The sparse pattern is the upper triangle column by column, each column from its diagonal
// upward (the layout of SkylineEntries, fem2d/solver/sparse_input.h): it is made once per
// numbering from the couplings the profile was sized from (PROFILE_COUPLINGS), which every
// term of the assembly falls in. An entry outside it is an internal fault and stops the run
// in every build (it is never dropped).
//
// MatrixStore is a view (copied freely): it refers to the values (the caller's storage)
// and, for the sparse form, to the pattern (kept by the system's solver instance). Every
// operation gives the profile form the arithmetic and order of additions of the skyline
// routines (SKYASU, SKYMVP), and the sparse form the same roundings entry for entry.
#pragma once
#include <cstdint>
#include <vector>

#include "fem2d/common/view.h"

namespace kal {

struct EquationSetupCache;
struct ProfileCouplings;
struct SkylineEntries;

// A fixed pattern of the upper triangle by columns (see above).
struct SparsePattern {
  std::int32_t N = 0;
  std::vector<std::int32_t> ends;   // column j (1..N) ends before entry ends[j - 1]
  std::vector<std::int32_t> above;  // each entry's distance above the diagonal (0 first)
  std::uint64_t generation = 0;     // changes whenever the entries change
  std::int64_t setup = -1;          // the equation set-up it was made for (owner's count)

  std::int64_t size() const { return static_cast<std::int64_t>(above.size()); }
  // First entry (0-based) of column j (1..N): its diagonal.
  std::int64_t first(std::int32_t j) const {
    return j > 1 ? ends[static_cast<std::size_t>(j) - 2] : 0;
  }
  // Position (0-based) of entry (i, j), 1 <= i <= j <= N; -1 when it is not in the pattern.
  std::int64_t find(std::int32_t i, std::int32_t j) const;
  // The pattern of the couplings (expanded here); the generation stays when nothing
  // changes, so that the solvers keep their analysis.
  void build(ProfileCouplings& couplings);
};

// Makes `pattern` the pattern of the set-up just made or taken from `cache` (a system of neq
// equations with the diagonal addresses DIAGAD(1..neq + 1)), from the couplings recorded for
// that very profile (PROFILE_COUPLINGS); kept while the set-up is kept. False when no such
// couplings are recorded (the system then keeps its profile).
bool patternOfSetup(SparsePattern& pattern, const EquationSetupCache& cache,
                    const std::int32_t* DIAGAD, std::int32_t neq);

class MatrixStore {
 public:
  MatrixStore() = default;
  // The skyline profile A(1..DIAGAD(N + 1) - 1) of N equations.
  static MatrixStore profile(View<double> A, View<std::int32_t> DIAGAD, std::int32_t N);
  // The values (pattern.size() of them, in its order) of a sparse pattern.
  static MatrixStore sparse(View<double> values, const SparsePattern& pattern);

  bool isSparse() const { return pattern_ != nullptr; }
  bool empty() const { return values_.empty() && N_ == 0; }
  std::int32_t equations() const { return N_; }
  // The stored values: the profile, or the pattern's values in its order.
  View<double> values() const { return values_; }
  // The diagonal addresses of the profile (profile form only).
  View<std::int32_t> diagad() const { return DIAGAD_; }
  const SparsePattern* pattern() const { return pattern_; }

  // Entry (i, j) of the upper triangle, 1 <= i <= j <= N.
  double& entry(std::int32_t i, std::int32_t j) const;
  double& diagonal(std::int32_t e) const { return entry(e, e); }
  // Entry (i, j), 1 <= i, j <= N, of the full symmetric matrix: 0 where nothing is stored.
  double stored(std::int32_t i, std::int32_t j) const;
  // Every stored value := 0, or times f.
  void clear() const;
  void scale(double f) const;
  // The stored entries of column j (from its diagonal upward) times f.
  void scaleColumn(std::int32_t j, double f) const;
  // Adds a full element matrix E (n x n, by columns) and its vector Fe of the equations LM
  // (<= 0: none): E(a, b) to entry (LM(b), LM(a)) for LM(b) <= LM(a), Fe into F. With the
  // right-hand-side-only flag 1 only F is touched (as SKYASU with one profile).
  void add(View<double> F, View<double> E, View<double> Fe, View<std::int32_t> LM, int n,
           int rhsOnly) const;
  // Adds a packed symmetric element matrix S (upper triangle row by row) and its vector Fe
  // of the equations LM (<= 0: none), as SKYASM does into a profile.
  void addPacked(View<double> F, View<double> S, View<double> Fe, View<std::int32_t> LM,
                 int n) const;
  // Mode 1: y := y + A x; any other mode: y := y - A x (A the full symmetric matrix).
  void multiply(View<double> x, View<double> y, int mode) const;

 private:
  View<double> values_;
  View<std::int32_t> DIAGAD_;
  const SparsePattern* pattern_ = nullptr;
  std::int32_t N_ = 0;
};

// The profile of a store of the profile form, as the skyline solver takes it; a sparse
// store stops the run (an internal fault: only the sparse solvers solve it).
View<double> skylineProfile(const MatrixStore& M);

// The entries of a system as the sparse solvers take them: column by column from the
// diagonal upward, column j (1..N) ending before entry ends[j - 1], each entry with its
// distance above the diagonal and its value.
struct SystemEntries {
  const std::int32_t* ends = nullptr;
  const std::int32_t* above = nullptr;
  const double* values = nullptr;
  std::int64_t count = 0;
  bool kept = false;  // the pattern is that of the holder's last system
};

// The pattern a solver's input was last made for (none: gathered from a profile).
struct TakenPattern {
  const SparsePattern* pattern = nullptr;
  std::uint64_t generation = 0;
};

// The entries of M: the values of a sparse store as they stand, those of a profile
// gathered into `gathered` (SkylineEntries::take). `last` records the pattern taken.
SystemEntries takeEntries(SkylineEntries& gathered, TakenPattern& last, const MatrixStore& M);

}  // namespace kal
