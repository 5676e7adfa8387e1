// The remesh criteria through the engine binary: a step-increment limit of 5 on a run that
// starts at step 11 stops the run after step 15 with a remesh request for the object.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "fem2d/common/item_names.h"

#include "tests/support/engine_run.h"
#include "tests/support/model_builder.h"

namespace kal::test {
namespace {

TEST(RemeshCriteriaEndToEnd, StepLimitStopsAtStepFifteenWithTheObjectListed) {
  ScratchDir dir(ScratchDir::kStay);
  ModelSetup spec = upsettingSetup(2, 4, 2, 1.0, 1.0, 0.1, 100.0, 0.1);
  spec.stepNo = -11;
  spec.stepsToRun = 10;
  const BuiltModel built = buildModel(spec);
  DatabaseImage db = modelDatabase(spec);
  // Object record word 24 of object 1: the step-increment limit.
  const int objrec = built.rptr[std::size_t(item::OBJREC - 1)];
  db.steps.back().rwork[std::size_t(objrec - 1 + 23)] = 5.0;
  ASSERT_TRUE(writeDatabaseFile((dir / "FOR003").string(), db));
  EngineResult r = runEngine(dir.path(), {}, 120.0);
  EXPECT_EQ(r.signal, 0);
  EXPECT_NE(r.listing.find(" STEP NUMBER         =         11\n"), std::string::npos);
  EXPECT_NE(r.listing.find(" STEP NUMBER         =         15\n"), std::string::npos);
  EXPECT_EQ(r.listing.find(" STEP NUMBER         =         16\n"), std::string::npos);
  EXPECT_NE(r.listing.find("\n PROGRAM STOPPED!\n THE STEP INCREMENT     5 HAS REACHED THE "
                           "SPECIFIED LIMIT     5\n"),
            std::string::npos)
      << r.listing;
  // The stop report: remesh state 3, step 15, one object: object 1.
  std::istringstream report(dir.read("REMESH.SCR"));
  int state = -1, code = -1, step = -1, sim = -1, count = -1, object = -1;
  report >> state >> code >> step >> sim >> count >> object;
  EXPECT_EQ(state, 3);
  EXPECT_EQ(step, 15);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(object, 1);
}

}  // namespace
}  // namespace kal::test
