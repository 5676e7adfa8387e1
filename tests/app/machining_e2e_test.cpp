// The machining mode and ALE runs through the engine binary: a plane-strain channel of 6 x 2
// elements between two fixed frictionless dies, the material entering through its left side
// at unit speed. In these runs the mesh stays where it is while the material flows through
// it: the stored coordinates never change, the element strains are carried downstream and
// the temperatures remapped. In the machining mode (ALE interval 3, ALE mode 3) the chip
// free surface of "SS_FSPT.DAT" is identified and the run ends when all three steady-state
// flags have settled.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "fem2d/common/item_names.h"
#include "lib2d/format.h"
#include "tests/support/engine_run.h"
#include "tests/support/model_builder.h"
#include "tests/support/stored_step.h"

namespace kal::test {
namespace {

constexpr double kSpeed = 1.0, kDt = 0.1;

ModelSetup channel() {
  ModelSetup s = upsettingSetup(2, 6, 2, 6.0, 2.0, 0.0, 100.0, 0.1);
  s.title = "CHANNEL FLOW THROUGH A FIXED MESH";
  s.timePerStep = kDt;
  s.stepsToRun = 10;
  s.keepInterval = 1;
  touchFlatDies(s);
  for (NodeVelocity& v : s.velocities)
    if (v.dof == 1) v.value = kSpeed;  // the inflow side
  flatDies(s, -1.0, 7.0, 2.0, 0.0);
  // Effective strain 0.1 in the lower row of elements and 0.2 in the upper one: constant
  // along the flow, so transport leaves it as it is.
  for (int e = 1; e <= 12; ++e) s.realItems[item::EFEPS].push_back(e <= 6 ? 0.1 : 0.2);
  return s;
}

// A free-format listing line.
std::string line(std::initializer_list<FmtArg> values) {
  return freeLine(std::span<const FmtArg>(values.begin(), values.size())) + "\n";
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Checks of every stored step: the mesh of the start, the velocities of the flow and the
// strains that came through unchanged (constant along the flow).
void expectFixedMeshWithFlow(const std::filesystem::path& db, int lastStep) {
  const std::vector<int> stored = storedStepNumbers(db);
  ASSERT_EQ(stored.back(), lastStep);
  const StoredStep first = readStep(db, 1);
  for (int index = 2; index <= static_cast<int>(stored.size()); ++index) {
    const StoredStep s = readStep(db, index);
    SCOPED_TRACE(s.stepNo);
    const std::vector<double> rz = s.real(item::RZ), rz0 = first.real(item::RZ);
    const std::vector<double> urz = s.real(item::URZ), eps = s.real(item::EFEPS);
    for (int n = 1; n <= 21; ++n) {
      EXPECT_EQ(rz[std::size_t(2 * n - 2)], rz0[std::size_t(2 * n - 2)]) << n;
      EXPECT_EQ(rz[std::size_t(2 * n - 1)], rz0[std::size_t(2 * n - 1)]) << n;
      EXPECT_NEAR(urz[std::size_t(2 * n - 2)], kSpeed, 1e-6) << n;
      EXPECT_NEAR(urz[std::size_t(2 * n - 1)], 0.0, 1e-6) << n;
    }
    for (int e = 1; e <= 12; ++e) EXPECT_NEAR(eps[std::size_t(e - 1)], e <= 6 ? 0.1 : 0.2, 1e-6);
  }
}

TEST(MachiningE2E, ChannelRunConvergesToItsSteadyStateOnAFixedMesh) {
  ScratchDir dir(ScratchDir::kStay);
  ModelSetup spec = channel();
  spec.runcti[2] = 3;  // the machining mode
  ASSERT_TRUE(writeDatabase((dir / "FOR003").string(), spec));
  // ALE interval 3, temperature tolerance 0.1, ALE mode 3, strain tolerance 0.05 (tested),
  // free-surface tolerance 0.05.
  dir.write("KAL_ALEMACH.DAT", "3\n0.1\n3\n0.05\n0.05\n");
  // P1 on the outflow side, P2 and P3 on the top, P4 at its upstream end: the surface under
  // the top die from the outflow corner on.
  dir.write("SS_FSPT.DAT", "6.0 1.0\n4.0 2.0\n1.0 2.0\n0.0 2.0\n");
  const EngineResult r = runEngine(dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.listing;
  ASSERT_EQ(r.listing.find("not available"), std::string::npos) << r.listing;

  EXPECT_NE(r.listing.find("\n STEADY STATE ITERATION NUMBER         =          3\n"),
            std::string::npos)
      << r.listing;
  EXPECT_EQ(count(r.listing, " Reading the free surface data points from SS_FSPT.DAT"), 1u);
  // Markers 1 to 4: the outflow corner of the top (node 21), nodes (4, 2), (1, 2), (0, 2).
  const std::string report =
      line({"Free surface node 1 ", 21}) + line({"             node 2 ", 19}) +
      line({"             node 3 ", 16}) + line({"             node 4 ", 15}) +
      line({" Total free surface nodes ", 7});
  EXPECT_NE(r.listing.find(report), std::string::npos) << r.listing;
  // The flags settle one by one: free surface at the second step, strain at the third,
  // temperature once five steps agree; then the run ends.
  EXPECT_EQ(count(r.listing, "Convergence norms for Thermal, strain and Free_surf"), 4u);
  EXPECT_NE(r.listing.find("Steady state chip free surface computations have converged\n"),
            std::string::npos);
  EXPECT_NE(r.listing.find("******Message*******\n Steady state solution has converged  \n"),
            std::string::npos);
  EXPECT_EQ(r.listing.find("Simulation is completed and stopped at the user"), std::string::npos);
  expectFixedMeshWithFlow(dir / "FOR003", 5);
  // The clock runs in ALE mode 3: five steps of 0.1.
  EXPECT_NEAR(lastStep(dir / "FOR003").real(item::RUNCTR)[0], 0.5, 1e-12);
  std::istringstream stop(dir.read("REMESH.SCR"));
  int state = -1, code = -1;
  stop >> state >> code;
  EXPECT_EQ(state, 0);
}

// "KAL_ALE.DAT" in a forging run: the free-surface lines (none here: no code-4 node), the
// temperature remap and the transport, with the mesh fixed for all the planned steps.
TEST(MachiningE2E, AleIntervalOutsideTheMachiningModeKeepsTheMeshFixed) {
  ScratchDir dir(ScratchDir::kStay);
  ModelSetup spec = channel();
  spec.stepsToRun = 4;
  std::vector<double>& T = spec.realItems[item::NODTMP];
  for (int j = 0; j <= 2; ++j)
    for (int i = 0; i <= 6; ++i) T.push_back(20.0 + 10.0 * i);
  ASSERT_TRUE(writeDatabase((dir / "FOR003").string(), spec));
  dir.write("KAL_ALE.DAT", "3\n");
  const EngineResult r = runEngine(dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.listing;
  ASSERT_EQ(r.listing.find("not available"), std::string::npos) << r.listing;
  EXPECT_EQ(r.listing.find("STEADY STATE"), std::string::npos);
  EXPECT_NE(r.listing.find("Simulation is completed and stopped at the user"), std::string::npos);
  expectFixedMeshWithFlow(dir / "FOR003", 4);
  // The temperatures travel with the flow: the first step remaps them four times (three
  // passes of the temperature stage and once after the geometry phase) over 0.1 each, which
  // shifts the linear field exactly where the inflow has not reached (x of 4 and beyond).
  const std::vector<double> t = readStep(dir / "FOR003", 2).real(item::NODTMP);
  for (int j = 0; j <= 2; ++j)
    for (int i = 4; i <= 6; ++i)
      EXPECT_NEAR(t[std::size_t(blockNode(spec, i, j) - 1)], 20.0 + 10.0 * (i - 0.4), 1e-9)
          << i << " " << j;
  EXPECT_NEAR(t[std::size_t(blockNode(spec, 0, 1) - 1)], 20.0, 1e-9);  // the inflow side
}

}  // namespace
}  // namespace kal::test
