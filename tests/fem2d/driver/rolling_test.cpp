// The rolling set-up as this build holds it: the mode word comes from run-control word 87;
// a rolling model stops in order (unsupported object types with the module's own error
// flag), and so does a run with one of the module's control files; other runs go on.
#include "fem2d/driver/rolling.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/database_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_table.h"
#include "lib2d/process.h"
#include "lib2d/units.h"
#include "tests/support/item_run.h"
#include "tests/support/scratch.h"
#include "tests/support/stop_capture.h"

namespace kal {
namespace {

TEST(RollingSetUp, ModeWordAndControlFiles) {
  test::StopCapture capture(3);
  ASSERT_TRUE(capture.dir.ok());
  std::string& listing = capture.listing;
  struct Case {
    const char* name;
    int mode;
    int secondType;    // type of object 2
    const char* file;  // control file present
    int error;         // error flag expected
    const char* stop;  // feature of the stop, nullptr: none
  };
  const std::vector<Case> cases = {
      {"plain forging", 0, kRigid, nullptr, 0, nullptr},
      {"rolling", 1, kRigid, nullptr, 0, "The 2.5D rolling mode"},
      {"rolling mode stored negative", -1, kRigid, nullptr, 0, "The 2.5D rolling mode"},
      {"rolling with an elastic object", 1, kElastic, nullptr, 1, nullptr},
      {"plain forging with the rolling file", 0, kRigid, "KAL_2DB3DN.DAT", 0,
       "The 2.5D rolling control file KAL_2DB3DN.DAT"},
      {"plain forging with the iteration switch of the module", 0, kRigid, "KAL_IRGTYP.DAT", 0,
       "The 2.5D rolling control file KAL_IRGTYP.DAT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    listing.clear();
    test::ItemRun run({}, {{item::RUNCTI, {100, 1}}, {item::OBJTBL, {40, 20}}});
    RSCE = {};
    RSCE.NUMOBJ() = 2;
    GETP = {};
    GETP.IROL25() = 7;
    STOPC = {};
    run.i(item::RUNCTI, 87) = c.mode;
    run.ir(item::OBJTBL, kObjState, 1) = 1;
    run.ir(item::OBJTBL, kObjType, 1) = kPlastic;
    run.ir(item::OBJTBL, kObjState, 2) = 1;
    run.ir(item::OBJTBL, kObjType, 2) = c.secondType;
    if (c.file) test::touch(c.file);
    std::int32_t steps = 10, error = 0;
    bool stopped = false;
    try {
      ROL25S(steps, error);
    } catch (const ProcessEnd&) {
      stopped = true;
    }
    if (c.file) std::remove(c.file);
    EXPECT_EQ(GETP.IROL25(), c.mode);
    EXPECT_EQ(steps, 10);
    ASSERT_EQ(stopped, c.stop != nullptr);
    if (stopped) {
      EXPECT_NE(listing.find(std::string(c.stop) + " is not available in this build"),
                std::string::npos)
          << listing;
      EXPECT_EQ(STOPC.ISTOP, 6);
    } else {
      EXPECT_EQ(error, c.error);
      EXPECT_EQ(listing, "");
    }
  }
}

}  // namespace
}  // namespace kal
