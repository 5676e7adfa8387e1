// The temperature sensitivity solve of a run with heat across contact, through the engine
// binary: a plane strip on a cold rigid die (interface coefficient h) that convects on its
// other faces to an environment at Tinf, the environment temperature as design variable. The
// accumulated sensitivities stored with the last step record equal the central difference of
// two runs with the environment moved up and down (the problem is linear in Tinf, so the
// difference is exact); the interface terms of the sensitivity pass carry the die's share.
// The same strip with its interface coefficient as design variable. With conductivities and
// capacities tabled over the temperature, the strip and two meshed blocks in contact.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fem2d/common/item_names.h"
#include "tests/support/engine_run.h"
#include "tests/support/keyed_file.h"
#include "tests/support/model_builder.h"
#include "tests/support/optimisation_run.h"
#include "tests/support/stored_step.h"

namespace kal::test {
namespace {

constexpr int kNy = 2, kNodes = 2 * (kNy + 1), kElements = kNy;
constexpr double kT0 = 1000.0, kDieT = 100.0;

// One design variable (kind 8, the environment temperature of the convecting edges) with the
// temperature sensitivities accumulated, no objective.
DesignRecord designRecord() {
  return sensitivityRecord(8, std::vector<double>(4 * kNodes, 0.0), 4, kElements);
}

// The strip 0.1 wide and 1 high (1 x kNy elements) resting on the bottom die (boundary 3,
// at kDieT) with coefficient h, its bottom nodes coded in contact; its other faces convect
// (coefficient 1) to Tinf. Run type 2, theta 1, conductivity k, rho c 1.
ModelSetup strip(double k, double h, double Tinf, double dt, int steps) {
  ModelSetup s;
  s.title = "STRIP ON A DIE";
  s.geometry = 2;
  s.nx = 1, s.ny = kNy, s.width = 0.1, s.height = 1.0;
  flatDies(s, -0.5, 0.6, 3.0, 0.0);
  s.velocities = {{blockNode(s, 0, 0), 2, 0.0, -3, 0}, {blockNode(s, 1, 0), 2, 0.0, -3, 0}};
  s.contactPairs = {{1, 3, 1.0, 0, 0, h}};
  s.temperature = kT0;
  s.objectTemperatures = {kT0, kT0, kDieT};
  heatTreatment(s, k, 1.0, dt, steps);
  s.runctr[18] = Tinf, s.runctr[19] = 1.0;  // the environment and its coefficient
  s.intItems[item::NODHCD] = std::vector<std::int32_t>(3 * kNodes, 0);
  s.realItems[item::NODTMP] = std::vector<double>(kNodes, kT0);
  // Every edge but the bottom one (position 1) convects.
  std::vector<std::int32_t> edges(2 * (1 + kNy) + 1, 2);
  edges[0] = 0;
  s.intItems[item::BNDSEG] = edges;
  return s;
}

struct StripRun {
  std::vector<double> T;     // stored temperatures of the last step
  std::vector<double> dTdp;  // column 1 of the nodal sensitivities of the last record
  std::string listing;
};

StripRun run(const ModelSetup& s, bool optimise, const DesignRecord& r = designRecord(),
             int nodes = kNodes) {
  ScratchDir dir(ScratchDir::kStay);
  EXPECT_TRUE(writeDatabase((dir / "FOR003").string(), s));
  if (optimise) {
    dir.write("KALTRO.OPT", "");
    EXPECT_TRUE(writeKeyedFile((dir / "FOR015").string(), {{0, r.v}}));
  }
  const EngineResult e = runEngine(dir.path());
  StripRun out;
  out.listing = e.listing;
  EXPECT_EQ(e.exitCode, 0) << e.listing;
  const StoredStep last = lastStep(dir / "FOR003");
  EXPECT_EQ(last.stepNo, s.stepsToRun);
  out.T = last.real(item::NODTMP);
  if (!optimise) return out;
  const KeyedFile f = readKeyedFile((dir / "FOR015").string());
  EXPECT_GE(f.count, 2);
  if (f.count < 2) return out;
  for (int n = 1; n <= nodes; ++n)
    out.dTdp.push_back(DesignRecord::realValue(f.entries.back().data, r, 99, 4 * (n - 1) + 1));
  return out;
}

TEST(InterfaceHeatSensitivityE2E, EnvironmentSensitivityAcrossADieContactEqualsTheDifference) {
  struct Case {
    const char* name;
    double k, h;
  };
  // With h = 0 the die takes no heat; with h = 20 it pulls the contact face towards kDieT and
  // the sensitivity there falls below that of the insulated strip.
  const Case cases[] = {{"insulated contact", 1.0, 0.0}, {"conducting contact", 1.0, 20.0}};
  const double Tinf = 500.0, d = 5.0, dt = 0.02;
  const int steps = 10;
  std::vector<double> bottom;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StripRun base = run(strip(c.k, c.h, Tinf, dt, steps), true);
    ASSERT_EQ(base.dTdp.size(), static_cast<std::size_t>(kNodes)) << base.listing;
    EXPECT_EQ(base.listing.find("not available"), std::string::npos) << base.listing;
    const StripRun up = run(strip(c.k, c.h, Tinf + d, dt, steps), false);
    const StripRun down = run(strip(c.k, c.h, Tinf - d, dt, steps), false);
    ASSERT_EQ(up.T.size(), static_cast<std::size_t>(kNodes));
    ASSERT_EQ(down.T.size(), static_cast<std::size_t>(kNodes));
    for (int n = 0; n < kNodes; ++n) {
      const double fd = (up.T[n] - down.T[n]) / (2.0 * d);
      EXPECT_NEAR(base.dTdp[n], fd, 1e-6 * std::fabs(fd) + 1e-12) << "node " << n + 1;
    }
    bottom.push_back(base.dTdp[0]);
  }
  EXPECT_LT(bottom[1], bottom[0]);
}

// The interface coefficient of the strip and the die as design variable (kind 22, the row of
// objects 1 and 3, which the set-up resolves to their boundaries 1 and 3): dT/dh equals the
// central difference of two runs with h moved up and down. Heat leaves through the contact
// face, which a larger coefficient cools most.
TEST(InterfaceHeatSensitivityE2E, InterfaceCoefficientSensitivityEqualsTheDifference) {
  struct Case {
    const char* name;
    double h;
  };
  const Case cases[] = {{"weak contact", 2.0}, {"conducting contact", 20.0}};
  const double Tinf = 500.0, d = 1e-3, dt = 0.02;
  const int steps = 10;
  DesignRecord r = sensitivityRecord(22, std::vector<double>(4 * kNodes, 0.0), 4, kElements);
  r.opt(11, 1);
  r.intSection(6, {1, 3, 0, 0, 0, 0});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StripRun base = run(strip(1.0, c.h, Tinf, dt, steps), true, r);
    ASSERT_EQ(base.dTdp.size(), static_cast<std::size_t>(kNodes)) << base.listing;
    EXPECT_EQ(base.listing.find("not available"), std::string::npos) << base.listing;
    const StripRun up = run(strip(1.0, c.h + d, Tinf, dt, steps), false);
    const StripRun down = run(strip(1.0, c.h - d, Tinf, dt, steps), false);
    ASSERT_EQ(up.T.size(), static_cast<std::size_t>(kNodes));
    ASSERT_EQ(down.T.size(), static_cast<std::size_t>(kNodes));
    for (int n = 0; n < kNodes; ++n) {
      const double fd = (up.T[n] - down.T[n]) / (2.0 * d);
      EXPECT_LT(fd, 0.0) << "node " << n + 1;
      EXPECT_NEAR(base.dTdp[n], fd, 1e-6 * std::fabs(fd)) << "node " << n + 1;
    }
    EXPECT_LT(base.dTdp[0], base.dTdp[kNodes - 1]);  // the contact face against the top
  }
}

// --- Conductivities and capacities tabled over the temperature ---

// Conductivity 0.2 at 0 to 1.2 at 1000 degrees (table 1), capacity 1 at 0 to 3 at 1000
// (table 2), on when asked, the temperature iteration converged tight; table 3 (2 at time 0
// to 20 at time 1) for an interface coefficient over the time.
void tableProperties(ModelSetup& s, bool conductivity, bool capacity) {
  s.runctr[8] = 1.0e-13;
  std::vector<double>& m = s.realItems[item::MATREC];
  if (conductivity) m[39] = 1;
  if (capacity) m[41] = 2;
  s.realItems[item::TABDAT] = {0.0, 0.2, 1000.0, 1.2, 0.0,  1.0, 1000.0,
                               3.0, 0.0, 2.0,    1.0, 20.0, 0.0};
  s.intItems[item::TABDIR] = {1, 0, 5, 0, 9, 0, 13, 0};
}

// Two blocks of nx x 2 and 1 x 2 elements, plane, the lower one (boundary 1, [0, 1] x [0, 1])
// at 900 and the upper one (boundary 2, [0, 1] x [1, 2]) at 200, the lower one's top face in
// stored contact with the upper one (coefficient h); insulated elsewhere. With nx 2 the lower
// block's middle node meets the middle of the upper block's bottom segment.
ModelSetup stackedBlocks(double h, double dt, int steps, int nx) {
  ModelSetup s;
  s.title = "TWO BLOCKS IN CONTACT";
  s.geometry = 2;
  s.nx = nx, s.ny = 2, s.width = 1.0, s.height = 1.0;
  s.second = {1, 2, 0.0, 1.0, 1.0, 1.0};
  s.withDies = false;
  s.contactPairs = {{1, 2, 1.0, 0, 0, h}};
  for (int i = 0; i <= s.nx; ++i) s.velocities.push_back({blockNode(s, i, s.ny), 2, 0.0, -2, 0});
  heatTreatment(s, 1.0, 1.0, dt, steps);
  const int nodes = secondBlockNode(s, 1, 2);
  s.intItems[item::NODHCD] = std::vector<std::int32_t>(3 * std::size_t(nodes), 0);
  std::vector<double> T(std::size_t(nodes), 900.0);
  for (int n = (s.nx + 1) * (s.ny + 1); n < nodes; ++n) T[std::size_t(n)] = 200.0;
  s.realItems[item::NODTMP] = T;
  return s;
}

// Sides whose conductivity (and capacity) follow the temperature: the interface conductance
// takes its coefficient from the pair record alone, so the side properties only reach dT/dp
// through the conduction and capacity of the elements, whose slopes the pass takes. dT/dp of
// the strip on a die (the interface coefficient, the environment and the convection
// coefficient as design variables; a die coefficient over the time) and of two meshed blocks
// exchanging heat (their interface coefficient; matching meshes or not) equals the central
// difference of two runs.
TEST(InterfaceHeatSensitivityE2E, TabledSidePropertiesGiveTheDifferenceOfTwoRuns) {
  struct Case {
    const char* name;
    bool blocks;  // two meshed blocks, else the strip on a die
    bool capacity;
    bool other;  // the strip's die coefficient over the time; a lower block of 2 x 2
    int kind;    // 22 the interface coefficient, 8 the environment, 21 the convection coefficient
    double d;
  };
  // The steps are small enough for the difference's own error (of order d^2) to stay below
  // 1e-7: with 1e-3 in place of 1e-4 the convection coefficient's difference misses by 3e-6.
  const Case cases[] = {
      {"strip, interface coefficient", false, false, false, 22, 1e-4},
      {"strip, k and c, interface coefficient", false, true, false, 22, 1e-4},
      {"strip, environment", false, false, false, 8, 1e-2},
      {"strip, convection coefficient", false, false, false, 21, 1e-4},
      {"strip, die coefficient over the time, convection coefficient", false, true, true, 21, 1e-4},
      {"blocks, interface coefficient", true, false, false, 22, 1e-4},
      {"blocks, k and c, interface coefficient", true, true, false, 22, 1e-4},
      {"blocks, lower one finer, interface coefficient", true, false, true, 22, 1e-4},
  };
  const double Tinf = 500.0, h = 5.0, dt = 0.02;
  const int steps = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The blocks' layout (node numbers and counts).
    const ModelSetup at = stackedBlocks(h, dt, steps, c.other ? 2 : 1);
    const int nodes = c.blocks ? secondBlockNode(at, 1, 2) : kNodes;
    auto model = [&](double dp) {
      const double hi = h + (c.kind == 22 ? dp : 0.0);
      ModelSetup s = c.blocks ? stackedBlocks(hi, dt, steps, c.other ? 2 : 1)
                              : strip(1.0, hi, Tinf, dt, steps);
      if (c.other && !c.blocks) s.contactPairs[0].heatCode = 1, s.pairWords[8] = 3;
      if (c.kind == 8) s.runctr[18] += dp;
      if (c.kind == 21) s.runctr[19] += dp;
      tableProperties(s, true, c.capacity);
      return s;
    };
    DesignRecord r = sensitivityRecord(c.kind, std::vector<double>(4 * nodes, 0.0), 4,
                                       c.blocks ? at.nx * at.ny + 2 : kElements);
    if (c.kind == 22) r.opt(11, 1), r.intSection(6, {1, c.blocks ? 2.0 : 3.0, 0, 0, 0, 0});
    if (c.kind == 21) r.opt(12, 1), r.intSection(7, {0, 0, 0, 0});
    const StripRun base = run(model(0.0), true, r, nodes);
    ASSERT_EQ(base.dTdp.size(), static_cast<std::size_t>(nodes)) << base.listing;
    EXPECT_EQ(base.listing.find("not available"), std::string::npos) << base.listing;
    const StripRun up = run(model(c.d), false), down = run(model(-c.d), false);
    ASSERT_EQ(up.T.size(), static_cast<std::size_t>(nodes));
    ASSERT_EQ(down.T.size(), static_cast<std::size_t>(nodes));
    double worst = 0.0;
    for (int n = 0; n < nodes; ++n) {
      const double fd = (up.T[n] - down.T[n]) / (2.0 * c.d);
      EXPECT_NEAR(base.dTdp[n], fd, 1e-6 * std::fabs(fd) + 1e-12) << "node " << n + 1;
      if (std::fabs(fd) > 0.0)
        worst = std::max(worst, std::fabs(base.dTdp[n] - fd) / std::fabs(fd));
    }
    std::printf("%s: largest relative miss %.3e\n", c.name, worst);
    // A larger interface coefficient cools the hot side's contact face and warms the cold one.
    if (c.kind == 22 && c.blocks) {
      EXPECT_LT(base.dTdp[std::size_t(blockNode(at, 0, at.ny) - 1)], 0.0);
      EXPECT_GT(base.dTdp[std::size_t(secondBlockNode(at, 0, 0) - 1)], 0.0);
    } else if (c.kind == 22) {
      EXPECT_LT(base.dTdp[0], 0.0);
    }
  }
}

}  // namespace
}  // namespace kal::test
