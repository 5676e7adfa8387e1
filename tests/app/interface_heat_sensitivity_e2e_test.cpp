// The temperature sensitivity solve of a run with heat across contact, through the engine
// binary: a plane strip on a cold rigid die (interface coefficient h) that convects on its
// other faces to an environment at Tinf, the environment temperature as design variable. The
// accumulated sensitivities stored with the last step record equal the central difference of
// two runs with the environment moved up and down (the problem is linear in Tinf, so the
// difference is exact); the interface terms of the sensitivity pass carry the die's share.
// The same strip with its interface coefficient as design variable.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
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

StripRun run(const ModelSetup& s, bool optimise, const DesignRecord& r = designRecord()) {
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
  for (int n = 1; n <= kNodes; ++n)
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

}  // namespace
}  // namespace kal::test
