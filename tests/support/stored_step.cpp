/*
 * Reads steps back from a stored database through the engine's own database calls, so a test can
 * look at single items of a step. The path is opened on unit 3, the step table turns an entry
 * index into a step number, and the integer and real parts are then loaded whole. Items are cut
 * out of those arrays afterwards through the directories held in the integer part.
 */
#include "tests/support/stored_step.h"

#include <algorithm>
#include <string>
#include <utility>

#include "fem2d/common/database_blocks.h"
#include "fem2d/common/view.h"
#include "lib2d/units.h"
#include "pre2d3d/database.h"

namespace kal::test {

// Word 2 of iw is the 1-based position of the real directory, and an item ends where the next
// entry starts. With q = 80, item 3 runs from iw[81] up to but not including iw[82]; an empty or
// unset range gives an empty vector.
std::vector<double> StoredStep::real(item::RealItem k) const {
  if (iw.size() < 2) return {};
  const int q = iw[1];
  const int start = iw[static_cast<std::size_t>(q - 1 + k - 1)];
  const int next = iw[static_cast<std::size_t>(q - 1 + k)];
  if (start < 1 || next <= start) return {};
  return std::vector<double>(rw.begin() + (start - 1), rw.begin() + (next - 1));
}

// Here the length comes from the caller, not from the next directory entry; a range reaching past
// iw gives an empty vector, not a shortened one.
std::vector<std::int32_t> StoredStep::integer(item::IntItem k, int n) const {
  if (iw.empty() || iw[0] < 1 || iw[0] - 1 + k - 1 >= static_cast<int>(iw.size())) return {};
  const int start = iw[static_cast<std::size_t>(iw[0] - 1 + k - 1)];
  if (start < 1 || n < 0 || start - 1 + n > static_cast<int>(iw.size())) return {};
  return std::vector<std::int32_t>(iw.begin() + (start - 1), iw.begin() + (start - 1 + n));
}

namespace {

// Opens the database on unit 3 and reads its header; false when it cannot be opened.
bool openDatabase(const std::filesystem::path& path) {
  int ost = -1;
  OPNFIL(5, 3, path.string(), "OLD", ost);
  if (ost != 0) return false;
  int idx = 0, sn = 0, hs = 0, is = 0, rs = 0, st = -1;
  DBOPER(3, 0, idx, sn, hs, {}, is, {}, rs, {}, st);
  return true;
}

void closeDatabase() {
  int c = 0;
  OPNFIL(0, 3, "", "", c);
}

// Step number of table entry `index` (1-based) of the open database.
int stepNumberAt(int index) {
  const int nstep = HEAD.NSTEP();
  std::vector<std::int32_t> tab(static_cast<std::size_t>(std::max(nstep, 1)) * 10 + 1);
  int idx = 0, sn = 0, hs = 0, is = 0, rs = 0, st = -1;
  DBOPER(3, 1, idx, sn, hs, {}, is,
         View<std::int32_t>(tab.data(), 1, static_cast<std::int64_t>(tab.size()) - 1), rs, {}, st);
  // Table rows are ten words with the step number second: index 3 reads tab[21].
  return tab[static_cast<std::size_t>(10 * (index - 1) + 1)];
}

}  // namespace

std::vector<int> storedStepNumbers(const std::filesystem::path& path) {
  std::vector<int> numbers;
  std::string sink;
  // The sink is a local string, so it must be unset before returning.
  setListingSink(&sink);
  if (openDatabase(path)) {
    for (int k = 1; k <= HEAD.NSTEP(); ++k) numbers.push_back(stepNumberAt(k));
    closeDatabase();
  }
  setListingSink(nullptr);
  return numbers;
}

StoredStep readStep(const std::filesystem::path& path, int index) {
  StoredStep s;
  std::string sink;
  setListingSink(&sink);
  if (!openDatabase(path)) {
    setListingSink(nullptr);
    return s;
  }
  const int nstep = HEAD.NSTEP();
  // An index outside 1..nstep selects the last entry.
  if (index <= 0 || index > nstep) index = nstep;
  s.stepNo = stepNumberAt(index);
  closeDatabase();
  int nint = 0, nreal = 0, hsize = 0, version = 0, st = -1;
  DBSIZE(path.string(), s.stepNo, nint, nreal, hsize, version, st);
  openDatabase(path);
  std::vector<double> h(static_cast<std::size_t>(std::max(hsize, 1)));
  // At least one element is kept, so data() stays valid for a zero size.
  s.iw.assign(static_cast<std::size_t>(std::max(nint, 1)), 0);
  s.rw.assign(static_cast<std::size_t>(std::max(nreal, 1)), 0.0);
  int idx = index, sn = 0, hs = 0, is = 0, rs = 0;
  DBOPER(3, 2, idx, sn, hs, View<double>(h.data(), 1, hsize), is, {}, rs, {}, st);
  is = rs = 0;
  DBOPER(3, 3, idx, sn, hs, View<double>(h.data(), 1, hsize), is,
         View<std::int32_t>(s.iw.data(), 1, nint), rs, View<double>(s.rw.data(), 1, nreal), st);
  s.status = st;
  s.header = std::move(h);
  closeDatabase();
  setListingSink(nullptr);
  return s;
}

}  // namespace kal::test
