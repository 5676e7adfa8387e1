// A small run built in memory for the step-service tests: real and integer items placed
// one after another in RWORK and IWORK, with their directories set.
#pragma once
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/items.h"

namespace kal::testing {

struct ItemRun {
  std::vector<double> rw;
  std::vector<std::int32_t> iw;
  // item -> {length, row length}
  ItemRun(std::map<int, std::pair<int, int>> reals, std::map<int, std::pair<int, int>> ints) {
    ADS1 = {};
    ADS2 = {};
    std::int64_t next = 1;
    for (auto& [k, s] : reals) {
      ADS2.RPTRTB(k) = static_cast<std::int32_t>(next);
      ADS2.RPTRTB(140 + k) = s.second;
      next += s.first;
    }
    rw.assign(static_cast<std::size_t>(next), 0.0);
    next = 1;
    for (auto& [k, s] : ints) {
      ADS1.IPTRTB(k) = static_cast<std::int32_t>(next);
      ADS1.IPTRTB(70 + k) = s.second;
      next += s.first;
    }
    iw.assign(static_cast<std::size_t>(next), 0);
    WORK = {};
    WORK.RWORK = rw.data();
    WORK.nRWORK = static_cast<std::int64_t>(rw.size());
    WORK.IWORK = iw.data();
    WORK.nIWORK = static_cast<std::int64_t>(iw.size());
  }
  double& r(int item, std::int64_t i) { return ritem(item)(i); }
  std::int32_t& i(int item, std::int64_t k) { return iitem(item)(k); }
  // Word w of row j of a real / integer item.
  double& rr(int item, int w, int j) {
    return ritem(item)(w + std::int64_t(j - 1) * ADS2.RPTRTB(140 + item));
  }
  std::int32_t& ir(int item, int w, int j) {
    return iitem(item)(w + std::int64_t(j - 1) * ADS1.IPTRTB(70 + item));
  }
};

}  // namespace kal::testing
