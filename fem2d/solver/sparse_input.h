// The input of the sparse direct solves taken from a skyline matrix: its stored entries
// column by column from the diagonal upward, without the ones that are exactly 0.0.
//
// The pattern of the last system (of one solver instance) is kept while the profile (order
// and diagonal addresses) stays the same: a system whose non-zero entries all lie in it
// only has its values gathered (one read of the profile, an entry of the pattern that is
// now exactly 0.0 passed as such), so that the solvers see the same pattern and keep their
// ordering and symbolic analysis. A non-zero entry outside it makes a new pattern, the
// union of the two (an entry that is zero in one iteration and a round-off residue in the
// next does not change the pattern again); a new profile starts from its own non-zero
// entries together with the couplings it was sized from (PROFILE_COUPLINGS), when those are
// its. A pattern made from the couplings of its profile serves while it holds the
// couplings of every later numbering of that profile; couplings outside it (a contact pair
// that the column heights do not show) make a new pattern, the union of the two.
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
  std::int64_t analyses = 0;        // orderings computed
  std::int64_t reuses = 0;          // solves that kept the ordering of an earlier one
  std::int64_t factorisations = 0;  // numerical factorisations (sparse direct solvers)
  std::int64_t keptSolves = 0;      // solves with a kept factor, without factorising
};
inline LinearSolveTimes SOLVE_TIMES;

// Seconds of a steady clock, for the times above.
double solveClock();

// The couplings the profile of the last numbered system was sized from (elements, contact
// pairs, die couplings; every diagonal): for its diagonal addresses, the entries column
// by column as SkylineEntries holds them. The first system on that profile takes them as
// its pattern, so that a coupling whose value is exactly 0.0 in one iteration and not in
// the next does not change the pattern.
// The couplings are kept as the cliques of equations the numbering coupled and expanded into
// ends and above only when a sparse solve first asks for them (`expand`): a system that
// only the skyline solver solves never pays for them.
struct ProfileCouplings {
  std::vector<std::int32_t> diagad, ends, above;
  std::uint64_t numbering = 0;                        // counts the recorded numberings
  std::vector<std::int32_t> cliqueEqs, cliqueStarts;  // clique c: cliqueStarts[c] .. [c + 1]
  // Fills ends and above from the cliques (once per numbering).
  void expand();
};
inline ProfileCouplings PROFILE_COUPLINGS;

// Collects the couplings while the profile is sized, then stores them in PROFILE_COUPLINGS.
class CouplingRecorder {
 public:
  // Every two of the n equations (> 0) are coupled.
  void clique(const std::int32_t* eqs, int n);
  // Equations a and b are coupled.
  void pair(std::int32_t a, std::int32_t b);
  // The profile is sized: DIAGAD(1..neq + 1) from the pointer to DIAGAD(1).
  void finish(const std::int32_t* DIAGAD, int neq);

 private:
  std::vector<std::int32_t> eqs_, starts_{0};  // the cliques' equations (> 0), clique by clique
};

// The non-zero entries of a skyline matrix of N columns: column j (1..N) holds
// ends[j - 1] - ends[j - 2] entries (ends[-1] = 0), each given by its distance above the
// diagonal (0 for the diagonal, rising upward), with its value.
struct SkylineEntries {
  int N = 0;
  std::vector<std::int32_t> ends;
  std::vector<std::int32_t> above;
  std::vector<double> values;

  std::vector<std::int32_t> diagad;  // the diagonal addresses of the held pattern
  bool couplings = false;       // the held pattern holds the couplings the profile was sized from
  std::uint64_t numbering = 0;  // the numbering (PROFILE_COUPLINGS) whose couplings it holds

  // Takes the entries of the profile A with diagonal addresses DIAGAD (pointers to A(1)
  // and DIAGAD(1)). When the non-zero entries lie in the held pattern, only the values
  // are replaced and the result is true; otherwise the pattern is rebuilt as above (its
  // capacity as sparseCapacity gives) and the result is false. A held pattern that holds
  // the couplings of its profile (those of the latest numbering, when that numbered this
  // profile) is trusted to hold every entry the assembly can make: its values are gathered
  // without reading the rest of the profile (builds with bounds checks read it all the same
  // and stop on an entry outside it).
  bool take(const double* A, const std::int32_t* DIAGAD, int N);
};

}  // namespace kal
