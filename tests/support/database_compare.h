// Word-by-word comparison of the steps stored in two simulation databases.
#pragma once
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace kal::test {

struct StoredStepComparison {
  std::vector<std::string> differences;  // one line per difference (at most `limit`)
  // The largest deviation of a real word, |a - b| / max(scale, 1), where the scale of a
  // word of a real item is the item's largest magnitude in the first database and that of
  // a header word its own magnitude.
  double largestDeviation = 0.0;
};

// Compares the steps of two databases: the step numbers of their step tables, then for
// every step its header, integer part and real part, word by word. Integer words must be
// equal. Real words must have equal bits when rtol is 0, else deviate (see above) by at
// most rtol. The elapsed seconds of the timer statistics (item TMRSTA, words 1 to 19) are
// left out: they differ from run to run.
StoredStepComparison compareStoredSteps(const std::filesystem::path& a,
                                        const std::filesystem::path& b, double rtol = 0.0,
                                        std::size_t limit = 20);

}  // namespace kal::test
