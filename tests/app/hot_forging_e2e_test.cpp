// A hot upsetting run through the engine binary: a billet at 1000 degrees between flat dies
// at 200 degrees with shear friction, deformation and temperatures coupled in every step.
// The billet loses heat to the dies where it touches them and gains the heat of plastic
// deformation inside.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "fem2d/common/item_names.h"
#include "fem2d/common/object_record.h"
#include "tests/support/engine_run.h"
#include "tests/support/model_builder.h"
#include "tests/support/stored_step.h"

namespace kal::test {
namespace {

constexpr double kK = 100.0, kM = 0.1, kR = 1.0, kH = 1.0, kV = 0.3;
constexpr double kBillet = 1000.0, kDie = 200.0;

// The cylinder of the die-forging tests (boundary 2 the top die, 3 the bottom die) with
// temperature equations: conductivity k, capacity rho c, interface conductance h to both
// dies, heat transfer and deformation heat in the deformation run.
ModelSetup hotUpsetting(double k, double rc, double h, double friction, int steps) {
  ModelSetup s = upsettingSetup(1, 4, 4, kR, kH, kV, kK, kM);
  s.friction = friction;
  s.frictionType = 1;
  touchFlatDies(s);
  flatDies(s, -kR, 2.0 * kR, kH, kV);
  s.contactPairs = {{1, 2, 1.0, 0, 0, h}, {1, 3, 1.0, 0, 0, h}};
  s.stepsToRun = steps;
  s.keepInterval = 1;
  s.temperature = kBillet;
  s.thermalBlocks = true;
  s.objectTemperatures = {kBillet, kDie, kDie};
  s.runcti[45] = 1;  // heat transfer in the deformation run
  s.runcti[46] = 1;  // deformation heat
  s.runcti[24] = 30;
  s.runctr[16] = 1.0, s.runctr[17] = 1.0;  // theta, heat conversion factor
  std::vector<double> material(170, 0.0);
  material[10] = 0.9, material[11] = 1, material[12] = kK, material[14] = kM;
  material[32] = s.youngs, material[33] = s.poisson, material[81] = s.density;
  material[38] = k, material[40] = rc;
  s.realItems[2] = material;
  return s;
}

// Gives the first block's top face (positions nx + ny + 1..2 nx + ny of its closed outline)
// and, with `bottom`, its bottom face (positions 1..nx) thermal code 4 and the block's
// heat-transfer window 1 (object record words 76-77), a window of code `code` over the value
// hw. The object records keep the builder's words: temperatures `objectTemperatures`, the
// blocks' limiting rate and penalty.
void addFaceWindow(ModelSetup& spec, int blocks, bool bottom, int code, double hw) {
  const int nx = spec.nx, ny = spec.ny, nb = 2 * (nx + ny) + 1;
  std::vector<std::int32_t> seg(static_cast<std::size_t>(nb), 0), wnt = seg;
  if (blocks == 2) {
    const int nb2 = 2 * (spec.second.nx2 + spec.second.ny2) + 1;
    seg.resize(static_cast<std::size_t>(nb + nb2), 0), wnt = seg;
  }
  for (int i = 0; i < nx; ++i)
    for (int p : {i, nx + ny + i}) {
      if (p == i && !bottom) continue;
      seg[static_cast<std::size_t>(p)] = 4;
      wnt[static_cast<std::size_t>(p)] = 1;
    }
  spec.intItems[item::BNDSEG] = seg;
  spec.intItems[item::BNDWNT] = wnt;
  std::vector<double> row(20, 0.0);
  row[0] = 7.0, row[2] = -1.0;  // no outline
  row[16] = code, row[17] = hw;
  spec.realItems[item::BCWIN] = row;
  spec.realItems[item::WINPTS] = {0.0, 0.0};
  spec.realRowLengths[item::BCWIN] = 20;
  spec.realRowLengths[item::WINPTS] = 2;
  spec.runcti[40] = 1;
  const std::size_t objects = spec.objectTemperatures.size();
  std::vector<double> objrec(100 * objects, 0.0);
  for (std::size_t o = 0; o < objects; ++o) {
    objrec[100 * o] = spec.objectTemperatures[o];
    if (static_cast<int>(o) < blocks)
      objrec[100 * o + 2] = spec.limitingRate, objrec[100 * o + 3] = spec.volumetricPenalty;
  }
  objrec[orec::firstHeatWindow - 1] = objrec[orec::lastHeatWindow - 1] = 1.0;
  spec.realItems[item::OBJREC] = objrec;
}

// The nodal temperatures after the run of `spec` (its stored steps checked).
std::vector<double> finalTemperatures(const ModelSetup& spec) {
  ScratchDir dir(ScratchDir::kStay);
  EXPECT_TRUE(writeDatabase((dir / "FOR003").string(), spec));
  const EngineResult r = runEngine(dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.listing;
  EXPECT_EQ(r.listing.find("is not available in this build"), std::string::npos) << r.listing;
  const StoredStep s = lastStep(dir / "FOR003");
  EXPECT_EQ(s.stepNo, spec.stepsToRun) << r.listing;
  return s.real(item::NODTMP);
}

TEST(HotForgingE2E, ContactSurfaceCoolsWhileTheCentreHeatsByDeformation) {
  ScratchDir dir(ScratchDir::kStay);
  const int steps = 20;
  const ModelSetup spec = hotUpsetting(0.01, 4.0, 0.2, 0.3, steps);
  ASSERT_TRUE(writeDatabase((dir / "FOR003").string(), spec));
  EngineResult r = runEngine(dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.listing;
  ASSERT_EQ(r.listing.find("is not available in this build"), std::string::npos) << r.listing;
  std::vector<int> expected = {-1};
  for (int k = 1; k <= steps; ++k) expected.push_back(k);
  ASSERT_EQ(storedStepNumbers(dir / "FOR003"), expected);
  const StoredStep s = lastStep(dir / "FOR003");
  ASSERT_EQ(s.status, 0);
  const std::vector<double> T = s.real(item::NODTMP);
  ASSERT_EQ(T.size(), 25u);
  auto at = [&](int i, int j) { return T[static_cast<std::size_t>(blockNode(spec, i, j) - 1)]; };
  std::printf("hot upsetting: bottom centre %.2f, top centre %.2f, centre %.2f, side %.2f\n",
              at(0, 0), at(0, 4), at(0, 2), at(4, 2));
  for (int i = 0; i <= spec.nx; ++i) {
    EXPECT_LT(at(i, 0), kBillet - 50.0) << i;  // in contact with the dies
    EXPECT_LT(at(i, 4), kBillet - 50.0) << i;
    EXPECT_GT(at(i, 0), kDie) << i;
  }
  EXPECT_GT(at(0, 2), kBillet + 1.0);  // the centre heats by deformation
  EXPECT_LT(at(0, 2), kBillet + 20.0);
  // Every stored step went on cooling the contact surface.
  double previous = kBillet;
  for (int k = 1; k <= steps; ++k) {
    const std::vector<double> Tk = readStep(dir / "FOR003", k + 1).real(item::NODTMP);
    const double surface = Tk[static_cast<std::size_t>(blockNode(spec, 0, 0) - 1)];
    EXPECT_LT(surface, previous) << k;
    previous = surface;
  }
}

// A user heat-transfer routine (pair code -1) receives the stored coefficient and returns
// its value: the kit's routine keeps it, the test engine's routine doubles it; both runs
// match the runs with that constant coefficient.
TEST(HotForgingE2E, UserHeatTransferRoutineGivesTheCoefficient) {
  auto surface = [](double h, int code, const char* engine) {
    ScratchDir dir(ScratchDir::kStay);
    ModelSetup spec = hotUpsetting(0.01, 4.0, h, 0.3, 3);
    for (ContactPair& c : spec.contactPairs) c.heatCode = code;
    EXPECT_TRUE(writeDatabase((dir / "FOR003").string(), spec));
    const EngineResult r = runEngine(dir.path(), {}, 0.0, engine == nullptr ? "" : engine);
    EXPECT_EQ(r.exitCode, 0) << r.listing;
    EXPECT_EQ(r.listing.find("is not available in this build"), std::string::npos) << r.listing;
    const std::vector<double> T = lastStep(dir / "FOR003").real(item::NODTMP);
    return T.empty() ? 0.0 : T[static_cast<std::size_t>(blockNode(spec, 0, 0) - 1)];
  };
  const double kit = surface(0.1, -1, nullptr), user = surface(0.1, -1, KAL_USER_FRICTION_ENGINE);
  EXPECT_NEAR(kit, surface(0.1, 0, nullptr), 1e-9);
  EXPECT_NEAR(user, surface(0.2, 0, nullptr), 1e-9);
  EXPECT_LT(user, kit - 1.0);
}

// The billet's faces against the dies (thermal code 4) name the billet's heat-transfer
// window (object record words 76-77), which gives the interface coefficient hw in place of
// the pairs' own: the run with pair coefficient 0.05 and window coefficient 0.2 has the
// temperatures of the run with pair coefficient 0.2, whether that run has the window with
// code 0 (no value of its own) or no windows at all; code 0 with the pair's 0.05 cools less.
TEST(HotForgingE2E, SegmentHeatTransferWindowGivesTheInterfaceCoefficient) {
  constexpr double hw = 0.2, hp = 0.05;
  auto run = [](double hPair, int windowCode, bool windows) {
    ModelSetup spec = hotUpsetting(0.01, 4.0, hPair, 0.3, 3);
    if (windows) addFaceWindow(spec, 1, true, windowCode, hw);
    return finalTemperatures(spec);
  };
  const std::vector<double> window = run(hp, 1, true), pair = run(hw, 0, true),
                            plain = run(hw, 0, false), own = run(hp, 0, true);
  ASSERT_EQ(window.size(), 25u);
  ASSERT_EQ(pair.size(), 25u);
  ASSERT_EQ(plain.size(), 25u);
  ASSERT_EQ(own.size(), 25u);
  for (std::size_t n = 0; n < window.size(); ++n) {
    EXPECT_NEAR(window[n], pair[n], 1e-12 * kBillet) << n;
    EXPECT_NEAR(window[n], plain[n], 1e-12 * kBillet) << n;
  }
  const std::size_t corner = 0;  // node (0, 0): on the bottom die
  std::printf("segment window: contact node %.4f (pair's own h %.4f)\n", window[corner],
              own[corner]);
  EXPECT_LT(window[corner], own[corner] - 1.0);
}

// Friction heat: the same run with the friction heat reduced away (fraction 1, run-control
// real word 66) leaves the outer contact surface, where the billet slides most on the dies,
// cooler.
TEST(HotForgingE2E, FrictionHeatWarmsTheSlidingSurface) {
  double outer[2] = {0.0, 0.0};
  for (int f = 0; f < 2; ++f) {
    ScratchDir dir(ScratchDir::kStay);
    ModelSetup spec = hotUpsetting(0.01, 4.0, 0.2, 0.6, 5);
    if (f == 0) spec.runctr[66] = 1.0;
    ASSERT_TRUE(writeDatabase((dir / "FOR003").string(), spec));
    EngineResult r = runEngine(dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.listing;
    const std::vector<double> T = lastStep(dir / "FOR003").real(item::NODTMP);
    ASSERT_EQ(T.size(), 25u);
    outer[f] = T[static_cast<std::size_t>(blockNode(spec, spec.nx, 0) - 1)];
  }
  std::printf("outer contact node: friction heat off %.3f, on %.3f\n", outer[0], outer[1]);
  EXPECT_GT(outer[1], outer[0] + 0.1);
}

// Two stacked blocks of one material, the lower at 1000 and the upper at 200 degrees, upset
// between frictionless dies that exchange no heat: heat crosses only the meshed interface, so
// the lower block's interface row cools as much as the upper block's warms (the problem is
// symmetric about the interface), and the far faces stay nearly untouched.
ModelSetup stackedBlocks(double h) {
  ModelSetup s = stackedBlocksBetweenDies(kR, kH, kV, kK, kM);
  s.stepsToRun = 5;
  s.keepInterval = 1;
  s.contactPairs = {{2, 3, 1.0}, {1, 4, 1.0}, {2, 1, 1.0, 0, 0, h}};
  s.thermalBlocks = true;
  s.objectTemperatures = {kBillet, kDie, kDie, kBillet};
  s.runcti[45] = 1;
  s.runcti[24] = 30;
  s.runctr[16] = 1.0, s.runctr[17] = 1.0;
  std::vector<double> material(170, 0.0);
  material[10] = 0.9, material[11] = 1, material[12] = kK, material[14] = kM;
  material[32] = s.youngs, material[33] = s.poisson, material[81] = s.density;
  material[38] = 0.01, material[40] = 4.0;
  s.realItems[2] = material;
  std::vector<double> T0(30, kBillet);
  for (int j = 0; j <= 2; ++j)
    for (int i = 0; i <= 4; ++i) T0[static_cast<std::size_t>(secondBlockNode(s, i, j) - 1)] = kDie;
  s.realItems[21] = T0;
  return s;
}

TEST(HotForgingE2E, HeatCrossesTheInterfaceOfStackedBlocks) {
  const ModelSetup s = stackedBlocks(0.5);
  ScratchDir dir(ScratchDir::kStay);
  ASSERT_TRUE(writeDatabase((dir / "FOR003").string(), s));
  EngineResult r = runEngine(dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.listing;
  ASSERT_EQ(r.listing.find("is not available in this build"), std::string::npos) << r.listing;
  const std::vector<double> T = lastStep(dir / "FOR003").real(item::NODTMP);
  ASSERT_EQ(T.size(), 30u);
  const double mid = 0.5 * (kBillet + kDie);
  for (int i = 0; i <= 4; ++i) {
    SCOPED_TRACE(i);
    const double lower = T[static_cast<std::size_t>(blockNode(s, i, 2) - 1)];
    const double upper = T[static_cast<std::size_t>(secondBlockNode(s, i, 0) - 1)];
    EXPECT_LT(lower, kBillet - 20.0);
    EXPECT_GT(upper, kDie + 20.0);
    EXPECT_NEAR(lower - mid, -(upper - mid), 0.01 * (kBillet - kDie));
    EXPECT_NEAR(T[static_cast<std::size_t>(blockNode(s, i, 0) - 1)], kBillet, 1.0);
  }
  std::printf("stacked blocks: interface rows %.2f / %.2f\n",
              T[static_cast<std::size_t>(blockNode(s, 0, 2) - 1)],
              T[static_cast<std::size_t>(secondBlockNode(s, 0, 0) - 1)]);
}

// The lower block's top face, the master of the blocks' interface, names the lower block's
// heat-transfer window: the upper block's contact segments find it through their partner
// segment, so the run with pair coefficient 0.1 and window coefficient 0.5 has the
// temperatures of the run with pair coefficient 0.5.
TEST(HotForgingE2E, PartnerSegmentWindowGivesTheCoefficientBetweenStackedBlocks) {
  auto run = [](double hPair, int windowCode) {
    ModelSetup s = stackedBlocks(hPair);
    s.stepsToRun = 3;
    addFaceWindow(s, 2, false, windowCode, 0.5);
    return finalTemperatures(s);
  };
  const std::vector<double> window = run(0.1, 1), pair = run(0.5, 0), own = run(0.1, 0);
  ASSERT_EQ(window.size(), 30u);
  ASSERT_EQ(pair.size(), 30u);
  ASSERT_EQ(own.size(), 30u);
  for (std::size_t n = 0; n < window.size(); ++n)
    EXPECT_NEAR(window[n], pair[n], 1e-12 * kBillet) << n;
  const std::size_t top = 10;  // node (0, 2) of the lower block: on the interface
  std::printf("partner window: interface node %.4f (pair's own h %.4f)\n", window[top], own[top]);
  EXPECT_LT(window[top], own[top] - 1.0);
}

}  // namespace
}  // namespace kal::test
