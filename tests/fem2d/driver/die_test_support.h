// Small fixtures of the die-movement, model-check and RVE tests: column-major arrays with
// 1-based views, a model held in work arrays located through the item directories, and a
// scratch working directory for the tests that end the run.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/database_blocks.h"
#include "fem2d/common/die_blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/view.h"
#include "fem2d/dies/blocks.h"
#include "lib2d/process.h"
#include "lib2d/units.h"
#include "tests/support/listing.h"
#include "tests/support/scratch.h"

namespace kal::test {

// An owned array with a 1-based column-major view of row length ld.
template <class T>
struct Arr {
  std::vector<T> v;
  std::int64_t ld = 1;
  Arr(std::int64_t rowLength, std::int64_t rows)
      : v(static_cast<std::size_t>(rowLength * rows), T{}), ld(rowLength) {}
  View<T> view() { return View<T>(v.data(), ld, static_cast<std::int64_t>(v.size())); }
  T& operator()(std::int64_t i, std::int64_t j = 1) {
    return v[static_cast<std::size_t>(i - 1 + (j - 1) * ld)];
  }
};

// Resets every block the routines under test read or write.
inline void resetBlocks() {
  RSCE = {};
  GETP = {};
  SMTP = {};
  SSTU = {};
  STOPC = {};
  ADS2.TIMNOW = 0.0;
  ADS2.TLOCAL = 0.0;
  ADS2.ILOCTM = 0;
  STEP = {};
  DIES = {};
  DIEW = {};
  DITR = {};
  VOLB = {};
  RVEB = {};
  TIMTAB.NPTS = 0;
  DBIS = {};
  DBIS.NSTPLF() = 5;  // steps still to run: a stop on an error keeps its state
}

// A working directory of its own, the listing captured, and the process end turned into
// an exception; blocks reset before and after.
class DieTest : public ListingTest {
 protected:
  void SetUp() override {
    scratch_.emplace();
    ListingTest::SetUp();
    resetBlocks();
  }
  void TearDown() override {
    ListingTest::TearDown();
    scratch_.reset();
    resetBlocks();
  }
  std::string& listing_ = listing;

 private:
  std::optional<ScratchDir> scratch_;
};

}  // namespace kal::test
