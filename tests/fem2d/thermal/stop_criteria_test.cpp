#include "fem2d/thermal/stop_criteria.h"

#include <gtest/gtest.h>

#include "fem2d/dies/blocks.h"
#include "tests/fem2d/driver/die_test_support.h"

namespace kal {
namespace {

using testing::DieTest;
using testing::resetBlocks;

// The end of a dwell is a stop criterion of the run: the criteria, not built yet, stop the
// run in order instead of letting it go on past the dwell; a dwell still running, the
// check at set-up or a run without criterion die go on.
TEST_F(DieTest, FinishedDwellIsNotPassedOverByTheStopCriteria) {
  struct Case {
    std::int32_t mode, die, dwell;
    bool stops;
  };
  const Case cases[] = {{0, 3, -1, true}, {0, 3, 1, false}, {1, 3, -1, false}, {0, 0, -1, false}};
  for (const Case& c : cases) {
    resetBlocks();
    RUNLIM = {};
    listing_.clear();
    RUNLIM.ICRDIE() = c.die;  // a die row outside the model: no die limits are read
    DIES.DWLSTA = c.dwell;
    std::int32_t flag = -1;
    if (c.stops) {
      EXPECT_THROW(STPCRT(c.mode, 0, flag), ProcessEnd);
      EXPECT_NE(listing_.find("The stop criteria of the run is not available in this build"),
                std::string::npos)
          << listing_;
    } else {
      STPCRT(c.mode, 0, flag);
      EXPECT_EQ(flag, 0);
    }
  }
}

}  // namespace
}  // namespace kal
