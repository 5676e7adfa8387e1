// The outline of a die for the geometry tests: curve entities (six values each) given as a
// list of lists, flattened in order.
#pragma once
#include <initializer_list>
#include <vector>

namespace kal::test {

inline std::vector<double> curve(std::initializer_list<std::initializer_list<double>> ents) {
  std::vector<double> v;
  for (const auto& e : ents) v.insert(v.end(), e.begin(), e.end());
  return v;
}

}  // namespace kal::test
