// The contact-time limit through the engine binary: a flat die closing on a block that is
// compressed by prescribed velocities; the step in which the die would pass the block's top
// is cut so that the die lands on it.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/engine_run.h"
#include "tests/support/model_builder.h"

namespace kal::test {
namespace {

TEST(ContactTimeEndToEnd, DieClosingOnTheBlockCutsTheStepToTheMeetTime) {
  ScratchDir dir(ScratchDir::kStay);
  // Block 1 x 1, top moving down at 0.1; die line over it at y = 1.1 moving down at 1.0:
  // they meet after 0.1 / 0.9 s, in the third step of 0.05 s.
  ModelSetup spec = upsettingSetup(2, 4, 2, 1.0, 1.0, 0.1, 100.0, 0.1);
  spec.stepsToRun = 3;
  spec.withDies = true;
  DieCurve die;
  die.lines = {{{-1.0, 1.1, 3.0, 1.1}}};
  die.speed = 1.0, die.dirX = 0.0, die.dirY = -1.0;
  spec.curves = {die};
  spec.contactPairs = {{1, 2, 1.0}};
  ASSERT_TRUE(writeDatabase((dir / "FOR003").string(), spec));
  EngineResult r = runEngine(dir.path(), {}, 120.0);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.listing.find("contact-time limit"), std::string::npos) << r.listing;
  // Steps 1 and 2 whole, then the third cut at the meet time 0.1 / 0.9.
  const std::string cut =
      " UPDATED TIME       =     0.111111E+00\n TIME INCREMENT     =     0.111111E-01\n";
  const std::size_t at = r.listing.find(cut);
  ASSERT_NE(at, std::string::npos) << r.listing;
  EXPECT_NE(r.listing.rfind(" UPDATED TIME       =     0.100000E+00", at), std::string::npos);
  // The free top nodes (the corner on the symmetry plane is prescribed both ways) are put
  // into contact with the die in that increment.
  const std::string before = r.listing.substr(0, at);
  for (int n : {12, 13, 14, 15})
    EXPECT_NE(before.find(" NODAL POINT    " + std::to_string(n) +
                          " OF OBJECT     1 HAS CONTACTED WITH BOUNDARY    2"),
              std::string::npos)
        << n;
  EXPECT_EQ(before.find(" NODAL POINT    11 "), std::string::npos);
}

}  // namespace
}  // namespace kal::test
