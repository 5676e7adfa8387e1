// The remesh and element-deletion criteria as this build holds them: a model that sets none
// of their object-record words passes with no request; a model that sets one stops in order
// as not available.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/database_blocks.h"
#include "fem2d/common/object_record.h"
#include "fem2d/common/object_table.h"
#include "fem2d/dies/press_controls.h"
#include "lib2d/process.h"
#include "lib2d/units.h"
#include "tests/support/scratch.h"
#include "tests/support/stop_capture.h"

namespace kal {
namespace {

constexpr int kRec = 100;

TEST(RemeshCriteria, ModelsWithoutCriteriaPassAndModelsWithOneStop) {
  testing::StopCapture capture(4);
  ASSERT_TRUE(capture.dir.ok());
  std::string& listing = capture.listing;
  struct Case {
    const char* name;
    int word;
    double value;
    bool dieRows;
    const char* feature;  // nullptr: no stop
  };
  const std::vector<Case> cases = {
      {"no criterion", 0, 0.0, true, nullptr},
      {"interference limit without die rows", orec::interferenceLimit, 0.1, false, nullptr},
      {"interference limit", orec::interferenceLimit, 0.1, true,
       "The interference check of the remesh criteria"},
      {"stroke increment", orec::strokeIncrement, 2.0, true,
       "The remesh and element-deletion criteria"},
      {"time increment", orec::timeIncrement, 0.5, true,
       "The remesh and element-deletion criteria"},
      {"step increment", orec::stepIncrement, 5.0, true,
       "The remesh and element-deletion criteria"},
      {"step increment below one half", orec::stepIncrement, 0.4, true, nullptr},
      {"element-deletion interval", orec::deletionInterval, 10.0, true,
       "The remesh and element-deletion criteria"},
      {"fracture limit", orec::fractureLimit, 3.0, true,
       "The remesh and element-deletion criteria"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    listing.clear();
    STOPC = {};
    STOPC.ISTOP = 9;
    STOPC.IRMLST[0] = 2;
    RSCE = {};
    RSCE.NUMOBJ() = 2;
    std::vector<double> rec(2 * kRec, 0.0);
    std::vector<std::int32_t> objtbl(2 * kObjRowLength, 0);
    View<double> OBJREC(rec.data(), kRec, 2 * kRec);
    View<std::int32_t> OBJTBL(objtbl.data(), kObjRowLength, 2 * kObjRowLength);
    if (c.dieRows) objWord(OBJTBL, 2, kObjFirstBdy) = 1;
    OBJREC(orec::interferenceDepth, 1) = OBJREC(orec::interferenceDepth, 2) = 7.0;
    if (c.word != 0) OBJREC(c.word, 2) = c.value;
    std::int32_t flag = 5;
    try {
      RMCINT(OBJREC, OBJTBL);
      RMCRIT(OBJREC, 12, flag);
    } catch (const ProcessEnd& e) {
      ASSERT_NE(c.feature, nullptr) << listing;
      EXPECT_EQ(listing, std::string("\n ") + c.feature + " is not available in this build\n" +
                             " Program stopped by ERROR MOXT1007\n Capability has been disabled !\n"
                             " Check with MOXT for an Update.\n");
      EXPECT_EQ(testing::slurp("REMESH.SCR").substr(0, 14), "      6   1007");
      continue;
    }
    ASSERT_EQ(c.feature, nullptr);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(STOPC.ISTOP, 0);
    EXPECT_EQ(STOPC.IRMLST[0], 0);
    EXPECT_EQ(STOPC.ISTPST, 0);  // the report keeps naming the last written step
    EXPECT_EQ(OBJREC(orec::interferenceDepth, 1), 0.0);
    EXPECT_EQ(OBJREC(orec::interferenceDepth, 2), 0.0);
    EXPECT_EQ(listing, "");
  }
}

}  // namespace
}  // namespace kal
