// A small run built in memory for the step-service tests: real and integer items placed
// one after another in RWORK and IWORK, with their directories set.
#pragma once
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/items.h"
#include "tests/support/scratch.h"

namespace kal::test {

struct ItemRun {
  std::vector<double> rw;
  std::vector<std::int32_t> iw;
  // item -> {length, row length}
  ItemRun(std::map<item::RealItem, std::pair<int, int>> reals,
          std::map<item::IntItem, std::pair<int, int>> ints) {
    ADS1 = {};
    ADS2 = {};
    std::int64_t next = 1;
    for (auto& [k, s] : reals) {
      itemStart(k) = static_cast<std::int32_t>(next);
      rowLength(k) = s.second;
      next += s.first;
    }
    rw.assign(static_cast<std::size_t>(next), 0.0);
    next = 1;
    for (auto& [k, s] : ints) {
      itemStart(k) = static_cast<std::int32_t>(next);
      rowLength(k) = s.second;
      next += s.first;
    }
    iw.assign(static_cast<std::size_t>(next), 0);
    WORK = {};
    WORK.RWORK = rw.data();
    WORK.nRWORK = static_cast<std::int64_t>(rw.size());
    WORK.IWORK = iw.data();
    WORK.nIWORK = static_cast<std::int64_t>(iw.size());
  }
  double& r(item::RealItem k, std::int64_t i) { return ritem(k)(i); }
  std::int32_t& i(item::IntItem k, std::int64_t i) { return iitem(k)(i); }
  // Word w of row j of a real / integer item.
  double& rr(item::RealItem k, int w, int j) {
    return ritem(k)(w + std::int64_t(j - 1) * rowLength(k));
  }
  std::int32_t& ir(item::IntItem k, int w, int j) {
    return iitem(k)(w + std::int64_t(j - 1) * rowLength(k));
  }
};

}  // namespace kal::test
