// The user channel of an engine whose hook sources are the kit's as delivered (packed only as
// far as the engine reads it) against an engine linked with a user routine of its own (the
// whole channel packed, the update routine run): a model that names no user routine stores
// the same steps, bit for bit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fem2d/common/item_names.h"
#include "tests/support/database_compare.h"
#include "tests/support/engine_run.h"
#include "tests/support/model_builder.h"
#include "tests/support/stored_step.h"

namespace kal::test {
namespace {

TEST(UserChannelE2E, KitAsDeliveredStoresTheStepsOfALinkedUserRoutine) {
  ModelSetup s;
  s.stepsToRun = 6;
  s.keepInterval = 1;
  const int N = (s.nx + 1) * (s.ny + 1), E = s.nx * s.ny;
  // Element and nodal state variables and hardness values, which the packer hands on.
  std::vector<double> elm(std::size_t(2 * E)), nod(std::size_t(2 * N)), hrd(std::size_t(2 * E));
  for (std::size_t k = 0; k < elm.size(); ++k) elm[k] = 1.0 + 0.5 * double(k);
  for (std::size_t k = 0; k < nod.size(); ++k) nod[k] = -2.0 - 0.25 * double(k);
  for (std::size_t k = 0; k < hrd.size(); ++k) hrd[k] = 200.0 + double(k);
  s.realItems[item::ELMUSV] = elm, s.realRowLengths[item::ELMUSV] = 2;
  s.realItems[item::NODUSV] = nod, s.realRowLengths[item::NODUSV] = 2;
  s.realItems[item::HRDREC] = hrd, s.realRowLengths[item::HRDREC] = 2;
  ScratchDir kit(ScratchDir::kStay), linked(ScratchDir::kStay);
  for (ScratchDir* d : {&kit, &linked}) {
    ASSERT_TRUE(writeDatabase((*d / "FOR003").string(), s));
    const EngineResult r =
        d == &kit ? runEngine(d->path()) : runEngine(d->path(), {}, 0.0, KAL_USER_FRICTION_ENGINE);
    ASSERT_EQ(r.exitCode, 0) << r.listing;
  }
  // The start step and the steps the run kept, with the state variables carried.
  EXPECT_GE(storedStepNumbers(kit / "FOR003").size(), 2u);
  EXPECT_EQ(lastStep(kit / "FOR003").real(item::ELMUSV), elm);
  const StoredStepComparison c = compareStoredSteps(kit / "FOR003", linked / "FOR003");
  std::string lines;
  for (const std::string& l : c.differences) lines += l + "\n";
  EXPECT_TRUE(c.differences.empty()) << lines;
}

}  // namespace
}  // namespace kal::test
