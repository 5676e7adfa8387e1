/*
 * Compares the stored steps of two databases and gathers a capped list of difference lines and the
 * largest deviation. compareStoredSteps first compares the step tables, because steps are then
 * paired by their place in the table. A pair whose two reads both return status 0 goes to
 * compareStep, which takes the header, the integer part and the real part in that order. One
 * Comparison object carries tolerance, limit and result through all steps. The real part is judged
 * item by item with positions read from the integer part, so it is reached only when the integer
 * parts agree.
 */
#include "tests/support/database_compare.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <utility>

#include "fem2d/common/item_names.h"
#include "tests/support/stored_step.h"

namespace kal::test {

namespace {

constexpr int kTimerSeconds = 19;  // TMRSTA words 1 to 19: elapsed seconds per timer
constexpr int kRealItems = 140;

class Comparison {
 public:
  Comparison(double rtol, std::size_t limit) : rtol_(rtol), limit_(limit) {}

  // Keeps the first limit_ lines and drops later ones, so a list of exactly limit_ lines can stand
  // for more differences. largestDeviation is still updated after the list is full.
  void note(const std::string& line) {
    if (result_.differences.size() < limit_) result_.differences.push_back(line);
  }

  void integers(const std::string& where, const std::vector<std::int32_t>& a,
                const std::vector<std::int32_t>& b) {
    if (!sameSize(where, a.size(), b.size())) return;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (a[i] != b[i]) differ(where, i, a[i], b[i]);
  }

  // Words [from, to) of a and b (0-based), each deviation measured against the scale (or,
  // when scale < 0, against the word's own magnitude).
  void reals(const std::string& where, const std::vector<double>& a, const std::vector<double>& b,
             std::size_t from, std::size_t to, double scale) {
    for (std::size_t i = from; i < to; ++i) {
      // Equal bits pass at once, which also lets identical NaNs and infinities through. 0.0
      // against -0.0 goes on with a deviation of 0: reported when rtol is 0, accepted otherwise.
      if (std::memcmp(&a[i], &b[i], sizeof(double)) == 0) continue;
      // The floor of 1 turns the test into an absolute one for small values: with a scale of 0.01,
      // words 0.001 and 0.002 deviate by 0.001, not by 0.1.
      const double s = std::max(scale < 0.0 ? std::fabs(a[i]) : scale, 1.0);
      const double deviation = std::fabs(a[i] - b[i]) / s;  // NaN against a number: NaN
      // The order of the arguments matters: std::max keeps its first argument when the second is
      // NaN, so a NaN leaves the largest deviation as it was.
      result_.largestDeviation = std::max(result_.largestDeviation, deviation);
      // Written as a negated <= so that a NaN deviation, for which each comparison is false, is
      // reported too.
      if (rtol_ == 0.0 || !(deviation <= rtol_)) differ(where, i, a[i], b[i]);
    }
  }

  bool sameSize(const std::string& where, std::size_t a, std::size_t b) {
    if (a == b) return true;
    note(where + ": " + std::to_string(a) + " words against " + std::to_string(b));
    return false;
  }

  StoredStepComparison result() const { return result_; }

 private:
  template <class T>
  void differ(const std::string& where, std::size_t i, T a, T b) {
    std::ostringstream line;
    // 17 significant digits tell any two different doubles apart in the printed line.
    line.precision(17);
    line << where << " word " << i + 1 << ": " << a << " against " << b;
    note(line.str());
  }

  double rtol_;
  std::size_t limit_;
  StoredStepComparison result_;
};

// The 0-based ranges [start, next) of the real items of a step, in position order, with
// the timer seconds left out.
std::vector<std::pair<std::size_t, std::size_t>> realItemRanges(const StoredStep& s) {
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  if (s.iw.size() < 2 || s.iw[1] < 1) return ranges;
  // The second integer word holds the 1-based position of the real-item directory, whose first
  // kRealItems words are the start positions.
  const std::size_t q = static_cast<std::size_t>(s.iw[1]) - 1;
  if (q + kRealItems > s.iw.size()) return ranges;
  std::vector<std::size_t> starts;
  for (int k = 1; k <= kRealItems; ++k) {
    const std::int32_t p = s.iw[q + static_cast<std::size_t>(k) - 1];
    // A start one past the last word is valid: it belongs to an empty item at the end. Other
    // positions outside the real part are ignored.
    if (p >= 1 && static_cast<std::size_t>(p) <= s.rw.size() + 1)
      starts.push_back(static_cast<std::size_t>(p) - 1);
  }
  starts.push_back(s.rw.size());
  std::sort(starts.begin(), starts.end());
  // An empty item has the same start as the item after it, and dropping duplicates avoids empty
  // ranges. With 8 words and starts 1, 1 and 5 the list 0, 0, 4, 8 becomes 0, 4, 8 and gives [0,
  // 4) and [4, 8).
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  if (starts.front() > 0) ranges.push_back({0, starts.front()});
  for (std::size_t k = 0; k + 1 < starts.size(); ++k) ranges.push_back({starts[k], starts[k + 1]});
  // The range that begins at the timer item loses its first 19 words, or all of them if it is
  // shorter: a start position of 101 turns [100, 134) into [119, 134).
  const std::int32_t timers = s.iw[q + item::TMRSTA - 1];
  for (auto& r : ranges)
    if (timers >= 1 && r.first == static_cast<std::size_t>(timers) - 1)
      r.first = std::min(r.second, r.first + kTimerSeconds);
  return ranges;
}

void compareStep(Comparison& c, const std::string& where, const StoredStep& a,
                 const StoredStep& b) {
  if (c.sameSize(where + " header", a.header.size(), b.header.size()))
    c.reals(where + " header", a.header, b.header, 0, a.header.size(), -1.0);
  c.integers(where + " integer part", a.iw, b.iw);
  // The ranges come from the directory of a and index b as well, which holds only when both
  // integer parts and both real lengths are equal.
  if (a.iw != b.iw || !c.sameSize(where + " real part", a.rw.size(), b.rw.size())) return;
  for (const auto& [from, to] : realItemRanges(a)) {
    double scale = 0.0;
    for (std::size_t i = from; i < to; ++i) scale = std::max(scale, std::fabs(a.rw[i]));
    c.reals(where + " real part", a.rw, b.rw, from, to, scale);
  }
}

}  // namespace

StoredStepComparison compareStoredSteps(const std::filesystem::path& a,
                                        const std::filesystem::path& b, double rtol,
                                        std::size_t limit) {
  Comparison c(rtol, limit);
  const std::vector<int> stepsA = storedStepNumbers(a), stepsB = storedStepNumbers(b);
  // Two databases without steps have equal tables, so this line is what keeps them from comparing
  // as equal.
  if (stepsA.empty()) c.note(a.string() + ": no step table");
  if (stepsA != stepsB) {
    c.note("the step tables differ");
    return c.result();
  }
  for (std::size_t k = 1; k <= stepsA.size(); ++k) {
    // readStep is given the 1-based place in the step table, while the text of a difference names
    // the step number found there.
    const StoredStep sa = readStep(a, static_cast<int>(k)), sb = readStep(b, static_cast<int>(k));
    const std::string where = "step " + std::to_string(stepsA[k - 1]);
    if (sa.status != sb.status)
      c.note(where + ": read status " + std::to_string(sa.status) + " against " +
             std::to_string(sb.status));
    // A step that is no longer stored (superseded by a later one) is not read.
    if (sa.status == 0 && sb.status == 0) compareStep(c, where, sa, sb);
  }
  return c.result();
}

}  // namespace kal::test
