// The table store of a list of tables as the database holds it, for tests that build their
// models in memory.
#pragma once
#include <cstdint>
#include <vector>

namespace kal::test {

// TABDAT: the values of the tables one after the other (table k the k-th of the list) and a
// closing zero; TABDIR: for each table its first position and a zero word, closed by the
// position after the last table.
inline void tableStore(const std::vector<std::vector<double>>& tables, std::vector<double>& tab,
                       std::vector<std::int32_t>& dir) {
  tab.clear(), dir.clear();
  for (const auto& t : tables) {
    dir.push_back(static_cast<std::int32_t>(tab.size()) + 1), dir.push_back(0);
    tab.insert(tab.end(), t.begin(), t.end());
  }
  dir.push_back(static_cast<std::int32_t>(tab.size()) + 1), dir.push_back(0);
  tab.push_back(0.0);
}

}  // namespace kal::test
