/*
 * Gives assembly and solvers one set of matrix operations over two storage forms: with no pattern,
 * positions come from the diagonal addresses; with one, they come from a search in the pattern. A
 * pattern is first made by patternOfSetup, then a store is laid over it, filled through add or
 * addPacked, and handed to a sparse solver by takeEntries. A store owns nothing, so its values,
 * addresses and pattern must outlive it. Rebuilding a pattern moves its entries, which makes
 * values laid out for the earlier generation meaningless.
 */
#include "fem2d/solver/matrix_store.h"

#include <algorithm>

#include "fem2d/solver/setup_cache.h"
#include "fem2d/solver/skyline.h"
#include "fem2d/solver/sparse_input.h"

namespace kal {

// Binary search on the distance j - i, which needs each column's distances in ascending order.
// With distances {0, 1, 3} in column 5, entry (2, 5) looks for 3 and is found at first(5) + 2,
// while (3, 5) looks for 2, stops at 3 and gives -1.
std::int64_t SparsePattern::find(std::int32_t i, std::int32_t j) const {
  if (i < 1 || i > j || j > N) return -1;
  const auto begin = above.begin() + first(j);
  const auto end = above.begin() + ends[static_cast<std::size_t>(j) - 1];
  const auto at = std::lower_bound(begin, end, j - i);
  if (at == end || *at != j - i) return -1;
  return at - above.begin();
}

void SparsePattern::build(ProfileCouplings& couplings) {
  // Expansion must come before the comparison, which reads the expanded lists.
  couplings.expand();
  if (couplings.ends == ends && couplings.above == above) return;
  ends = couplings.ends;
  above = couplings.above;
  N = static_cast<std::int32_t>(ends.size());
  ++generation;
}

bool patternOfSetup(SparsePattern& pattern, const EquationSetupCache& cache,
                    const std::int32_t* DIAGAD, std::int32_t neq) {
  if (neq <= 0) return false;
  // A matching build count skips the comparison of addresses; otherwise all neq + 1 recorded
  // addresses must equal DIAGAD before the couplings are used.
  if (!(cache.valid && pattern.setup == cache.builds)) {
    // Only the couplings recorded for this profile make its pattern.
    const std::vector<std::int32_t>& recorded = PROFILE_COUPLINGS.diagad;
    if (recorded.size() != static_cast<std::size_t>(neq) + 1 ||
        !std::equal(recorded.begin(), recorded.end(), DIAGAD)) {
      pattern.setup = -1;
      return false;
    }
    pattern.build(PROFILE_COUPLINGS);
    // Without a valid cache there is no build count to tie the pattern to, so the next call
    // compares the addresses again.
    pattern.setup = cache.valid ? cache.builds : -1;
  }
  return pattern.N == neq;
}

MatrixStore MatrixStore::profile(View<double> A, View<std::int32_t> DIAGAD, std::int32_t N) {
  MatrixStore m;
  m.values_ = A;
  m.DIAGAD_ = DIAGAD;
  m.N_ = N;
  return m;
}

MatrixStore MatrixStore::sparse(View<double> values, const SparsePattern& pattern) {
  MatrixStore m;
  m.values_ = values;
  m.pattern_ = &pattern;
  m.N_ = pattern.N;
  return m;
}

double& MatrixStore::entry(std::int32_t i, std::int32_t j) const {
  // The caller must keep i within the height of column j: with DIAGAD(4) = 6, entry (2, 4) is
  // value 8.
  if (pattern_ == nullptr) return values_(static_cast<std::int64_t>(DIAGAD_(j)) + (j - i));
  const std::int64_t k = pattern_->find(i, j);
  // A term outside the couplings the system was numbered with: an internal fault.
  if (k < 0) boundsFailure("matrix entry outside the sparse pattern, column", j, N_);
  // find counts from 0, the view from 1.
  return values_(k + 1);
}

double MatrixStore::stored(std::int32_t i, std::int32_t j) const {
  if (i > j) std::swap(i, j);
  if (i < 1 || j > N_) return 0.0;
  if (pattern_ == nullptr) {
    const std::int64_t at = static_cast<std::int64_t>(DIAGAD_(j)) + (j - i);
    // A column ends where the next diagonal starts: with DIAGAD(4) = 6 and DIAGAD(5) = 9, (2, 4)
    // reads value 8, but (1, 4) would be 9 and gives 0.
    return at < DIAGAD_(j + 1) ? values_(at) : 0.0;
  }
  const std::int64_t k = pattern_->find(i, j);
  return k < 0 ? 0.0 : values_(k + 1);
}

void MatrixStore::clear() const {
  if (!values_.empty()) std::fill(values_.data(), values_.data() + values_.extent(), 0.0);
}

void MatrixStore::scale(double f) const {
  for (std::int64_t i = 1; i <= values_.extent(); ++i) values_(i) *= f;
}

void MatrixStore::scaleColumn(std::int32_t j, double f) const {
  std::int64_t begin = 0, end = 0;
  if (pattern_ == nullptr) {
    begin = DIAGAD_(j);
    end = DIAGAD_(j + 1);
  } else {
    // Both limits are shifted to the view's 1-based positions; end stays exclusive, as in the
    // profile form.
    begin = pattern_->first(j) + 1;
    end = static_cast<std::int64_t>(pattern_->ends[static_cast<std::size_t>(j) - 1]) + 1;
  }
  for (std::int64_t i = begin; i < end; ++i) values_(i) *= f;
}

void MatrixStore::add(View<double> F, View<double> E, View<double> Fe, View<std::int32_t> LM, int n,
                      int rhsOnly) const {
  if (pattern_ == nullptr) {
    SKYASU(values_, values_, F, E, Fe, DIAGAD_, LM, n, 0, rhsOnly);
    return;
  }
  scatterElement(F, Fe, LM, n, rhsOnly, [&](std::int32_t I, std::int32_t J, int a, int b) {
    entry(J, I) += E(a + (b - 1) * n);
  });
}

void MatrixStore::addPacked(View<double> F, View<double> S, View<double> Fe, View<std::int32_t> LM,
                            int n) const {
  if (pattern_ == nullptr) {
    SKYASM(values_, F, S, Fe, DIAGAD_, LM, n);
    return;
  }
  scatterElement(F, Fe, LM, n, 0, [&](std::int32_t I, std::int32_t J, int a, int b) {
    entry(J, I) += S(packedIndex(a, b, n));
  });
}

void MatrixStore::multiply(View<double> x, View<double> y, int mode) const {
  if (pattern_ == nullptr) {
    SKYMVP(values_, x, y, DIAGAD_, N_, mode);
    return;
  }
  if (N_ < 1) return;
  (void)x(N_), (void)y(N_), (void)values_(pattern_->size());
  const double* a = values_.data();
  // Shifted by one so that the loops can use equation numbers 1..N directly.
  const double* xv = x.data() - 1;
  double* yv = y.data() - 1;
  const std::int32_t* above = pattern_->above.data();
  const double sg = mode == 1 ? 1.0 : -1.0;
  std::int64_t k = 0;
  for (std::int32_t j = 1; j <= N_; ++j) {
    const std::int64_t end = pattern_->ends[static_cast<std::size_t>(j) - 1];
    const double xj = xv[j];
    double s = a[k] * xj;
    for (++k; k < end; ++k) {
      const std::int32_t t = above[k];
      // Each term above the diagonal serves twice, for row j - t and, by symmetry, for row j. As y
      // is written while x is still being read, the two must not overlap.
      yv[j - t] += sg * (a[k] * xj);
      s += a[k] * xv[j - t];
    }
    yv[j] += sg * s;
  }
}

View<double> skylineProfile(const MatrixStore& M) {
  if (M.isSparse())
    boundsFailure("skyline solve of a sparse matrix store, equations", M.equations(), 0);
  return M.values();
}

SystemEntries takeEntries(SkylineEntries& gathered, TakenPattern& last, const MatrixStore& M) {
  SystemEntries in;
  const SparsePattern* p = M.pattern();
  if (p == nullptr) {
    const bool same = gathered.take(M.values().at(1), M.diagad().at(1), M.equations());
    // The gathered lists count as kept only if the previous system also came from a profile; a
    // sparse one in between means the solver's derived data belongs to another pattern.
    in.kept = same && last.pattern == nullptr;
    last = TakenPattern{};
    in.ends = gathered.ends.data();
    in.above = gathered.above.data();
    in.values = gathered.values.data();
    in.count = static_cast<std::int64_t>(gathered.values.size());
    return in;
  }
  (void)M.values()(p->size());
  // The address alone is not enough, since build can change the same object in place; the
  // generation shows that.
  in.kept = last.pattern == p && last.generation == p->generation;
  last = TakenPattern{p, p->generation};
  in.ends = p->ends.data();
  in.above = p->above.data();
  in.values = M.values().data();
  in.count = p->size();
  return in;
}

}  // namespace kal
