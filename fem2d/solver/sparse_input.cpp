#include "fem2d/solver/sparse_input.h"

#include <algorithm>
#include <chrono>
#include <functional>

#include "fem2d/common/view.h"
#include "fem2d/solver/solver_words.h"

namespace kal {

double solveClock() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void CouplingRecorder::clique(const std::int32_t* eqs, int n) {
  for (int a = 0; a < n; ++a)
    if (eqs[a] > 0) eqs_.push_back(eqs[a]);
  starts_.push_back(static_cast<std::int32_t>(eqs_.size()));
}

void CouplingRecorder::pair(std::int32_t a, std::int32_t b) {
  if (a <= 0 || b <= 0) return;
  const std::int32_t two[2] = {a, b};
  clique(two, 2);
}

void CouplingRecorder::finish(const std::int32_t* DIAGAD, int neq) {
  ProfileCouplings& p = PROFILE_COUPLINGS;
  p.numbering += 1;
  p.diagad.assign(DIAGAD, DIAGAD + neq + 1);
  p.ends.clear();
  p.above.clear();
  p.cliqueEqs = std::move(eqs_);
  p.cliqueStarts = std::move(starts_);
  eqs_ = {};
  starts_ = {0};
}

void ProfileCouplings::expand() {
  if (cliqueStarts.empty()) return;
  const int neq = static_cast<int>(diagad.size()) - 1;
  // Every pair (row, column), row <= column, of each clique, bucketed by column.
  auto eachPair = [&](auto take) {
    for (std::size_t c = 0; c + 1 < cliqueStarts.size(); ++c) {
      const std::int32_t* e = cliqueEqs.data() + cliqueStarts[c];
      const int n = cliqueStarts[c + 1] - cliqueStarts[c];
      for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b)
          if (e[b] >= e[a] && e[b] <= neq) take(e[b], e[a]);
    }
  };
  std::vector<std::int32_t> start(static_cast<std::size_t>(std::max(neq, 0)) + 2, 0);
  eachPair([&](std::int32_t col, std::int32_t) { ++start[static_cast<std::size_t>(col) + 1]; });
  for (std::size_t j = 1; j < start.size(); ++j) start[j] += start[j - 1];
  std::vector<std::int32_t> rows(static_cast<std::size_t>(start.back()));
  std::vector<std::int32_t> fill(start.begin(), start.end() - 1);
  eachPair([&](std::int32_t col, std::int32_t row) {
    rows[static_cast<std::size_t>(fill[static_cast<std::size_t>(col)]++)] = row;
  });
  cliqueEqs = {};
  cliqueStarts = {};
  ends.assign(static_cast<std::size_t>(std::max(neq, 0)), 0);
  above.clear();
  above.reserve(rows.size() / 2 + static_cast<std::size_t>(std::max(neq, 0)));
  // Each column from the diagonal upward: its distinct rows inside its height.
  for (std::int32_t j = 1; j <= neq; ++j) {
    const std::int32_t height =
        diagad[static_cast<std::size_t>(j)] - diagad[static_cast<std::size_t>(j) - 1];
    const auto first = rows.begin() + start[static_cast<std::size_t>(j)];
    const auto last = rows.begin() + start[static_cast<std::size_t>(j) + 1];
    std::sort(first, last, std::greater<>());
    above.push_back(0);
    for (auto r = first; r != last; ++r) {
      if (r != first && *r == *(r - 1)) continue;
      const std::int32_t m = j - *r;
      if (m > 0 && m < height) above.push_back(m);
    }
    ends[static_cast<std::size_t>(j - 1)] = static_cast<std::int32_t>(above.size());
  }
}

namespace {

// Gathers the values of the held pattern (0.0 where the profile now holds an exact zero);
// returns the first column (1-based) with a non-zero entry outside the pattern, or 0.
int gatherHeldPattern(SkylineEntries& s, const double* A, const std::int32_t* DIAGAD, int N) {
  std::size_t k = 0;
  for (int j = 0; j < N; ++j) {
    const double* col = A + (DIAGAD[j] - 1);
    const std::int32_t height = DIAGAD[j + 1] - DIAGAD[j];
    const auto end = static_cast<std::size_t>(s.ends[static_cast<std::size_t>(j)]);
    for (std::int32_t m = 0; m < height; ++m) {
      if (k < end && s.above[k] == m)
        s.values[k++] = col[m];
      else if (col[m] != 0.0)
        return j + 1;
    }
  }
  return 0;
}

#if !KAL_CHECK_BOUNDS
// Gathers the values of the held pattern alone.
void gatherValues(SkylineEntries& s, const double* A, const std::int32_t* DIAGAD, int N) {
  std::size_t k = 0;
  for (int j = 0; j < N; ++j) {
    const double* col = A + (DIAGAD[j] - 1);
    const auto end = static_cast<std::size_t>(s.ends[static_cast<std::size_t>(j)]);
    for (; k < end; ++k) s.values[k] = col[s.above[k]];
  }
}
#endif

// Whether every entry of the second pattern lies in the first (both column by column, each
// column's entries by rising distance above the diagonal).
bool holdsPattern(const std::vector<std::int32_t>& ends, const std::vector<std::int32_t>& above,
                  const std::vector<std::int32_t>& otherEnds,
                  const std::vector<std::int32_t>& otherAbove) {
  std::size_t k = 0, o = 0;
  for (std::size_t j = 0; j < otherEnds.size(); ++j) {
    const auto end = static_cast<std::size_t>(ends[j]);
    for (; o < static_cast<std::size_t>(otherEnds[j]); ++o) {
      while (k < end && above[k] < otherAbove[o]) ++k;
      if (k == end || above[k] != otherAbove[o]) return false;
    }
    k = end;
  }
  return true;
}

// The union of two patterns (in the layout above) into ends and above.
void unitePatterns(const std::vector<std::int32_t>& aEnds, const std::vector<std::int32_t>& aAbove,
                   const std::vector<std::int32_t>& bEnds, const std::vector<std::int32_t>& bAbove,
                   std::vector<std::int32_t>& ends, std::vector<std::int32_t>& above) {
  ends.assign(aEnds.size(), 0);
  above.clear();
  std::size_t a = 0, b = 0;
  for (std::size_t j = 0; j < aEnds.size(); ++j) {
    const auto aEnd = static_cast<std::size_t>(aEnds[j]), bEnd = static_cast<std::size_t>(bEnds[j]);
    while (a < aEnd || b < bEnd) {
      if (b == bEnd || (a < aEnd && aAbove[a] < bAbove[b])) {
        above.push_back(aAbove[a++]);
      } else {
        if (a < aEnd && aAbove[a] == bAbove[b]) ++a;
        above.push_back(bAbove[b++]);
      }
    }
    ends[j] = static_cast<std::int32_t>(above.size());
  }
}

}  // namespace

bool SkylineEntries::take(const double* A, const std::int32_t* DIAGAD, int n) {
  const bool sameProfile = N == n && diagad.size() == static_cast<std::size_t>(n) + 1 &&
                           std::equal(DIAGAD, DIAGAD + n + 1, diagad.begin());
  ProfileCouplings& latest = PROFILE_COUPLINGS;
  // The latest couplings recorded are those of this profile.
  const bool numbered = latest.diagad.size() == static_cast<std::size_t>(n) + 1 &&
                        std::equal(DIAGAD, DIAGAD + n + 1, latest.diagad.begin());
  if (numbered) latest.expand();
  std::vector<std::int32_t> heldEnds, heldAbove;
  if (sameProfile && couplings) {
    // A pattern made from the couplings of the profile serves while it holds the couplings
    // of each later numbering of the same profile.
    if (!numbered || numbering == latest.numbering ||
        holdsPattern(ends, above, latest.ends, latest.above)) {
      if (numbered) numbering = latest.numbering;
#if KAL_CHECK_BOUNDS
      const int stray = gatherHeldPattern(*this, A, DIAGAD, n);
      if (stray > 0) boundsFailure("entry outside the couplings of the profile: column", stray, n);
#else
      gatherValues(*this, A, DIAGAD, n);
#endif
      return true;
    }
    // The new couplings reach outside it: a new pattern, the union of the two.
    unitePatterns(ends, above, latest.ends, latest.above, heldEnds, heldAbove);
  } else if (sameProfile) {
    if (gatherHeldPattern(*this, A, DIAGAD, n) == 0) return true;
    // A new pattern: the non-zero entries, together with the entries of the held pattern.
    heldEnds.swap(ends);
    heldAbove.swap(above);
  } else if (numbered) {
    // A new profile starts from the couplings it was sized from.
    heldEnds = latest.ends;
    heldAbove = latest.above;
  }
  const bool withHeld = !heldEnds.empty();
  couplings = withHeld && (!sameProfile || couplings);
  if (couplings) numbering = latest.numbering;
  N = n;
  diagad.assign(DIAGAD, DIAGAD + n + 1);
  const auto capacity = static_cast<std::size_t>(sparseCapacity(A, DIAGAD, n));
  ends.assign(static_cast<std::size_t>(n), 0);
  above.clear();
  values.clear();
  above.reserve(std::max(capacity, heldAbove.size()));
  values.reserve(std::max(capacity, heldAbove.size()));
  std::size_t h = 0;
  for (int j = 0; j < n; ++j) {
    const double* col = A + (DIAGAD[j] - 1);
    const std::int32_t height = DIAGAD[j + 1] - DIAGAD[j];
    const std::size_t hend = withHeld ? static_cast<std::size_t>(heldEnds[j]) : 0;
    for (std::int32_t m = 0; m < height; ++m) {
      const bool held = h < hend && heldAbove[h] == m;
      if (held) ++h;
      if (!held && col[m] == 0.0) continue;
      above.push_back(m);
      values.push_back(col[m]);
    }
    ends[static_cast<std::size_t>(j)] = static_cast<std::int32_t>(values.size());
  }
  return false;
}

}  // namespace kal
