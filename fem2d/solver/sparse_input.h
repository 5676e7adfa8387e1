// The input of the sparse direct solves taken from a skyline matrix: the stored entries that
// are not exactly 0.0, column by column from the diagonal upward. The pattern of the last
// system is kept, so that the next system with the same pattern only gathers its values
// (one read of the profile, no arrays rebuilt), and the solvers can tell an unchanged
// pattern from a changed one and keep their ordering and symbolic analysis for it.
#pragma once
#include <cstdint>
#include <vector>

namespace kal {

// Where the time of the sparse and skyline solves goes (seconds, summed over the run):
// building the solver input from the skyline matrix, ordering and symbolic analysis,
// factorisation and solution. Read by the benchmarks.
struct LinearSolveTimes {
  double copy = 0.0;
  double ordering = 0.0;
  double factorisation = 0.0;
  std::int64_t analyses = 0;  // orderings computed
  std::int64_t reuses = 0;    // solves that kept the ordering of an earlier one
};
inline LinearSolveTimes SOLVE_TIMES;

// Seconds of a steady clock, for the times above.
double solveClock();

// The non-zero entries of a skyline matrix of N columns: column j (1..N) holds
// ends[j - 1] - ends[j - 2] entries (ends[-1] = 0), each given by its distance above the
// diagonal (0 for the diagonal, rising upward), with its value.
struct SkylineEntries {
  int N = 0;
  std::vector<std::int32_t> ends;
  std::vector<std::int32_t> above;
  std::vector<double> values;

  // Takes the entries of the profile A with diagonal addresses DIAGAD (0-based pointers
  // to A(1) and DIAGAD(1)). When the non-zero pattern is the one held, only the values
  // are replaced and the result is true; otherwise the pattern is rebuilt (capacity as
  // sparseCapacity gives) and the result is false.
  bool take(const double* A, const std::int32_t* DIAGAD, int N);
};

}  // namespace kal
