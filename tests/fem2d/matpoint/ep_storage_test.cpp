/*
 * Checks how EPSTOR lays out the elasto-plastic arrays in the workspace. Row length and element
 * count go in through global state; the array starts come back in EPSTRG and the item table, and
 * rwfree moves past the last array. The cases cover a model without such objects, the full layout,
 * and a size that 32-bit positions cannot hold.
 */
#include "fem2d/matpoint/ep_storage.h"
#include "fem2d/common/items.h"

#include <gtest/gtest.h>

#include <string>

#include "fem2d/common/blocks.h"
#include "lib2d/process.h"
#include "lib2d/units.h"
#include "tests/support/scratch.h"

namespace kal {
namespace {

class EpStorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ADS2 = {};
    RSCE = {};
    EPSTRG = {};
  }
};

TEST_F(EpStorageTest, NoElastoPlasticObjectsGiveEmptyArraysAtTheFreePosition) {
  rowLength(item::ELMSTS) = 16;
  RSCE.NUMEL() = 9;
  itemStart(item::IPSTRS) = 203;
  std::int32_t rwfree = 239;
  EPSTOR(0, 5, rwfree);
  EXPECT_EQ(rwfree, 239);
  EXPECT_EQ(itemStart(item::IPSTRS), 239);
  for (int w = 1; w <= 9; ++w) EXPECT_EQ(EPSTRG.words(w), 239);
}

TEST_F(EpStorageTest, TenArraysBehindTheScratchItems) {
  struct Case {
    std::int32_t width, ncomp;
  };
  for (const Case& c : {Case{16, 4}, Case{24, 6}, Case{20, 20}}) {
    rowLength(item::ELMSTS) = c.width;
    RSCE.NUMEL() = 9;
    std::int32_t rwfree = 239;
    EPSTOR(1, 0, rwfree);
    const std::int32_t n = c.ncomp * 9;
    EXPECT_EQ(itemStart(item::IPSTRS), 239);
    // Starts count in units of n, and word w belongs to array w + 1. For width 16, n = 4 * 9 = 36,
    // so array 2 starts at 239 + 144 = 383 and the free position ends at 1247.
    const std::int32_t starts[9] = {4, 5, 9, 10, 14, 15, 19, 23, 27};
    for (int w = 1; w <= 9; ++w)
      EXPECT_EQ(EPSTRG.words(w), 239 + starts[w - 1] * n) << "array " << w + 1;
    EXPECT_EQ(EPSTRG.IPEQP(), 239 + 4 * n);
    EXPECT_EQ(EPSTRG.ELRATE(), 239 + 27 * n);
    EXPECT_EQ(rwfree, 239 + 28 * n);
  }
}

TEST_F(EpStorageTest, StorageBeyondThe32BitRangeStopsInOrder) {
  test::ScratchDir dir;  // the stop report of the error stop
  std::string listing;
  setListingSink(&listing);
  throwOnEnd();
  rowLength(item::ELMSTS) = 24;
  // With six components n is 1.2e8, and 28 n = 3.36e9 exceeds the 32-bit limit of 2147483647.
  RSCE.NUMEL() = 20000000;
  std::int32_t rwfree = 1000;
  EXPECT_THROW(EPSTOR(1, 0, rwfree), ProcessEnd);
  EXPECT_EQ(rwfree, 1000);
  EXPECT_NE(listing.find("Elasto-plastic storage"), std::string::npos);
  // The sink points at a local string and both hooks outlive the test, so they are reset here.
  setListingSink(nullptr);
  setEndHandler({});
}

}  // namespace
}  // namespace kal
