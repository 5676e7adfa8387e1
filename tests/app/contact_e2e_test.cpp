// Contact detection through the engine binary on builder databases: a block compressed by
// prescribed velocities beside two rigid dies (curves of lines and an arc) whose outlines
// overlap, and a die curve of zero length.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "fem2d/common/items.h"

#include "tests/support/engine_run.h"
#include "tests/support/model_builder.h"
#include "tests/support/stored_step.h"

namespace kal::test {
namespace {

// Plane-strain compression of a 1 x 1 block (prescribed velocities, no contact of its own)
// and two dies: boundary 2 of two lines and an arc, boundary 3 one line lying on the first
// line of boundary 2. The two dies are searched against each other.
ModelSetup touchingDies() {
  ModelSetup setup = upsettingSetup(2, 4, 2, 1.0, 1.0, 0.1, 100.0, 0.1);
  setup.stepsToRun = 3;
  setup.withDies = true;
  DieCurve a;
  a.lines = {{{5, 3, 15, 3}}, {{15, 3, 15, 8}}};
  a.arcs = {{{15, 8, 10, 8, 0.5}}};
  DieCurve b;
  b.lines = {{{10, 3, 25, 3}}};
  setup.curves = {a, b};
  // The block is paired with die 2 for wear only (flag 2: no contact pairs, no time-step
  // limit), so that its segments give the detection its base length.
  setup.contactPairs = {{2, 3, 1.0}, {3, 2, 1.0}, {1, 2, 2.0}};
  return setup;
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Three objects with searched boundary pairs run through the contact detection and update
// of every step to the end. The builder's die objects carry no mesh (object-table word 1 is
// 0), so the outline check of touching dies leaves them out.
TEST(ContactEndToEnd, RunWithDiesAndContactPairsGoesToTheEnd) {
  ScratchDir dir(ScratchDir::kStay);
  ASSERT_TRUE(writeDatabase((dir / "FOR003").string(), touchingDies()));
  EngineResult r = runEngine(dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.listing;
  EXPECT_EQ(r.listing.find("not available"), std::string::npos) << r.listing;
  EXPECT_EQ(count(r.listing, " STEP NUMBER         ="), 3u) << r.listing;
  EXPECT_EQ(count(r.listing, "is contacting with Boundary"), 0u);
}

TEST(ContactEndToEnd, DieCurveOfZeroLengthStopsInOrder) {
  ScratchDir dir(ScratchDir::kStay);
  ModelSetup setup = touchingDies();
  setup.curves[1].lines = {{{10, 3, 10, 3}}};
  ASSERT_TRUE(writeDatabase((dir / "FOR003").string(), setup));
  EngineResult r = runEngine(dir.path());
  EXPECT_EQ(r.signal, 0);
  EXPECT_NE(r.listing.find("\n ***ERROR: Boundary 3: the die curve has zero length\n"),
            std::string::npos)
      << r.listing;
  std::istringstream report(dir.read("REMESH.SCR"));
  int state = 0, code = 0;
  report >> state >> code;
  EXPECT_EQ(state, 6);
  EXPECT_EQ(code, 1012);
}

}  // namespace
}  // namespace kal::test

namespace kal::test {
namespace {

// Two deformable blocks, each compressed by prescribed velocities, side by side: the
// second block is object and boundary 2 of the builder, its pair with the first flagged
// for wear only, so the run goes through detection and update to the end.
TEST(ContactEndToEnd, TwoDeformableBlocksRunToTheEnd) {
  ScratchDir dir(ScratchDir::kStay);
  ModelSetup setup = upsettingSetup(2, 4, 2, 1.0, 1.0, 0.1, 100.0, 0.1);
  setup.stepsToRun = 2;
  setup.second = {2, 1, 3.0, 0.0, 1.0, 1.0};
  for (int j = 0; j <= 1; ++j) setup.velocities.push_back({secondBlockNode(setup, 0, j), 1, 0.0});
  for (int i = 0; i <= 2; ++i) {
    setup.velocities.push_back({secondBlockNode(setup, i, 0), 2, 0.0});
    setup.velocities.push_back({secondBlockNode(setup, i, 1), 2, -0.1});
  }
  setup.contactPairs = {{2, 1, 2.0}};
  ASSERT_TRUE(writeDatabase((dir / "FOR003").string(), setup));
  EngineResult r = runEngine(dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.listing;
  EXPECT_EQ(r.listing.find("not available"), std::string::npos) << r.listing;
  EXPECT_EQ(count(r.listing, " STEP NUMBER         ="), 2u) << r.listing;
  // Both blocks are compressed: their top nodes moved down 0.1 x 0.05 a step.
  StoredStep s = lastStep(dir / "FOR003");
  ASSERT_EQ(s.status, 0);
  const std::vector<double> rz = s.real(item::RZ);
  for (int n : {blockNode(setup, 4, 2), secondBlockNode(setup, 2, 1), secondBlockNode(setup, 0, 1)})
    EXPECT_NEAR(rz[std::size_t(2 * n - 1)], 0.99, 1e-9) << n;
  EXPECT_NEAR(rz[std::size_t(2 * secondBlockNode(setup, 0, 0) - 2)], 3.0, 1e-12);
}

}  // namespace
}  // namespace kal::test
