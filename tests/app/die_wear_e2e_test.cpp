// Die wear through the engine binary: a cylinder upset on a flat meshed die. The die (object
// 1, twice the billet's radius, of a material 1e4 times harder) moves up at the die speed on
// its bottom row, its top free axially; the billet (object 2) is held axially at its top.
// The billet is the slave of the die (pair flag 1); the die wears against the billet (pair
// flag 2, Archard). Without friction the upsetting is homogeneous: the die nodes see the
// flow stress as contact pressure and the radial surface speed r V / (2 h) as sliding speed.
//
// The die's top nodes are left free radially too (held, they would not carry the contact).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fem2d/common/item_names.h"
#include "tests/support/engine_run.h"
#include "tests/support/model_builder.h"
#include "tests/support/scratch.h"
#include "tests/support/stored_step.h"

namespace kal::test {
namespace {

constexpr double kK = 100.0, kM = 0.1;           // flow stress K rate^m
constexpr double kR = 1.0, kH = 1.0, kV = 0.02;  // billet radius, height; die speed
constexpr double kWear = 1.0e-3, kHard = 200.0;  // Archard coefficient, die hardness
constexpr int kNx = 4, kNy = 2, kDieNx = 8;      // billet and die elements across
constexpr double kDieH = 0.25;                   // die height

ModelSetup wearSpec() {
  // Object 1: the die, twice the billet's radius, its top at the billet's bottom with nodes at
  // the billet's bottom nodes' radii and between; its bottom row moves up at the die speed.
  ModelSetup s = upsettingSetup(1, kDieNx, 1, 2.0 * kR, kDieH, kV, kK, kM);
  s.stepsToRun = 3;
  s.keepInterval = 1;
  s.velocities.clear();
  for (int i = 0; i <= kDieNx; ++i) {
    s.velocities.push_back({blockNode(s, i, 0), 1, 0.0, 1, 0});
    s.velocities.push_back({blockNode(s, i, 0), 2, kV, 1, 0});
    if (i == 0) s.velocities.push_back({blockNode(s, i, 1), 1, 0.0, 1, 0});
  }
  // Object 2: the billet on the die, its axis held radially, its top axially, its bottom in
  // contact with the die.
  s.second = {kNx, kNy, 0.0, kDieH, kR, kH};
  for (int j = 0; j <= kNy; ++j) s.velocities.push_back({secondBlockNode(s, 0, j), 1, 0.0, 1, 0});
  for (int i = 0; i <= kNx; ++i) {
    s.velocities.push_back({secondBlockNode(s, i, kNy), 2, 0.0, 1, 0});
    s.velocities.push_back({secondBlockNode(s, i, 0), 2, 0.0, -1, 0});
  }
  s.contactPairs = {{2, 1, 1.0}, {1, 2, 2.0, 1, 1}};
  // Archard table 1: c1 = c2 = c3 = 1, c4 = K (K p v / H).
  s.realItems[item::TABDAT] = {1.0, 1.0, 1.0, kWear};
  s.intItems[item::TABDIR] = {1, 0, 5, 0};
  const int N = 2 * (kDieNx + 1) + (kNx + 1) * (kNy + 1), E = kDieNx + kNx * kNy;
  s.realItems[item::WEARRS].assign(std::size_t(5 * N), 0.0);
  s.realRowLengths[item::WEARRS] = 5;
  s.realItems[item::HRDREC].assign(std::size_t(2 * E), 0.0);
  for (int e = 1; e <= kDieNx; ++e) s.realItems[item::HRDREC][std::size_t(2 * e - 2)] = kHard;
  s.realRowLengths[item::HRDREC] = 2;
  // The die's material (2): the billet's with a flow stress 1e4 times higher, so that the die
  // keeps its shape to 1e-9 of the billet's strain rate.
  std::vector<double> mat(340, 0.0);
  mat[10] = mat[170 + 10] = 0.9;
  mat[11] = mat[170 + 11] = 1;
  const double coef[4] = {kK, 0.0, kM, 0.0};
  for (int k = 0; k < 4; ++k) mat[std::size_t(12 + k)] = mat[std::size_t(182 + k)] = coef[k];
  mat[182] = 1.0e4 * kK;
  for (int o : {0, 170})
    mat[std::size_t(o + 32)] = s.youngs, mat[std::size_t(o + 34)] = s.poisson,
                        mat[std::size_t(o + 81)] = s.density;
  s.realItems[item::MATREC] = mat;
  std::vector<std::int32_t> elmmat(std::size_t(E), 1);
  for (int e = 1; e <= kDieNx; ++e) elmmat[std::size_t(e - 1)] = 2;
  s.intItems[item::ELMMAT] = elmmat;
  s.runcti[30] = 2;  // two materials
  s.realItems[item::TRNREC].assign(80, 0.0);
  return s;
}

TEST(DieWearE2E, FlatDieOnAnUpsetCylinderWearsByArchard) {
  ScratchDir dir(ScratchDir::kStay);
  const ModelSetup s = wearSpec();
  ASSERT_TRUE(writeDatabase((dir / "FOR003").string(), s));
  const EngineResult r = runEngine(dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.listing;
  ASSERT_EQ(r.listing.find("not available"), std::string::npos) << r.listing;
  const std::vector<int> stored = storedStepNumbers(dir / "FOR003");
  ASSERT_EQ(stored.back(), s.stepsToRun);
  const double dt = s.timePerStep;
  int checked = 0;
  std::vector<double> depth(kDieNx + 1, 0.0);
  for (int index = 1; index <= static_cast<int>(stored.size()); ++index) {
    const StoredStep st = readStep(dir / "FOR003", index);
    if (st.stepNo < 1) continue;
    SCOPED_TRACE(st.stepNo);
    const std::vector<double> W = st.real(item::WEARRS);
    ASSERT_GE(W.size(), std::size_t(5 * secondBlockNode(s, kNx, kNy)));
    // Homogeneous upsetting at the step-start height h: pressure K (V/h)^m, radial speed
    // r V / (2 h) at a die node of radius r. The wear reads the contact on the coordinates at
    // the end of the step, whose radii are larger by V dt / (2 h) = 5e-4: the sliding speed
    // interpolated at a fixed die point is lower by that, the pressure over the grown area by
    // twice that; with the iteration tolerance the values agree to 0.5 %, rate and depth to 1 %.
    const double h = kH - kV * dt * (st.stepNo - 1);
    const double p = kK * std::pow(kV / h, kM);
    // Die nodes between interior billet nodes (the billet's corner node also carries the area
    // of its side face, so its contact stress is not the pressure).
    for (int i = 1; i < kDieNx / 2; ++i) {
      const int n = blockNode(s, i, 1);
      const double r0 = 2.0 * kR * i / kDieNx, v = r0 * kV / (2.0 * h);
      const double rate = kWear * p * v / kHard;
      depth[std::size_t(i)] += rate * dt;
      const double* w = &W[std::size_t(5 * (n - 1))];
      EXPECT_NEAR(w[1], v, 0.005 * v) << "sliding at node " << n;
      EXPECT_NEAR(w[2], p, 0.005 * p) << "pressure at node " << n;
      EXPECT_NEAR(w[3], rate, 0.01 * rate) << "rate at node " << n;
      EXPECT_NEAR(w[4], depth[std::size_t(i)], 0.01 * depth[std::size_t(i)]) << "depth at " << n;
    }
    // The die's top and the billet do not wear.
    for (int i = 0; i <= kDieNx; ++i)
      EXPECT_EQ(W[std::size_t(5 * blockNode(s, i, 0) - 1)], 0.0) << i;
    for (int i = 0; i <= kNx; ++i)
      for (int j = 0; j <= kNy; ++j)
        EXPECT_EQ(W[std::size_t(5 * secondBlockNode(s, i, j) - 1)], 0.0) << i << " " << j;
    ++checked;
  }
  EXPECT_EQ(checked, s.stepsToRun);
}

}  // namespace
}  // namespace kal::test

namespace kal::test {
namespace {

// A heat-treatment run (no deformation) of a block with the wear item: every step closes with
// the wear, which clears the words of the step and keeps the depth (no pair wears here).
TEST(DieWearE2E, HeatTreatmentStepsCarryTheWearItem) {
  ScratchDir dir(ScratchDir::kStay);
  ModelSetup s;
  s.title = "HEAT TREATMENT WITH WEAR";
  s.geometry = 2, s.nx = 2, s.ny = 1, s.width = 1.0, s.height = 1.0;
  s.withDies = false;
  s.dieStep = 0.0, s.timePerStep = 0.1, s.stepsToRun = 3, s.keepInterval = 1;
  s.runcti[1] = 2;   // run without deformation
  s.runcti[22] = 1;  // linear temperature problem
  s.runcti[24] = 30;
  s.runctr[8] = 1.0e-6, s.runctr[16] = 1.0, s.runctr[17] = 1.0;
  std::vector<double> mat(170, 0.0);
  mat[10] = 0.9, mat[11] = 1, mat[12] = 100.0, mat[13] = 0.2, mat[32] = 2.0e5, mat[33] = 0.3;
  mat[81] = 1.0, mat[38] = 1.0, mat[40] = 1.0;  // density, conductivity, capacity
  s.realItems[item::MATREC] = mat;
  std::vector<std::int32_t> objtbl(20, 0);
  objtbl[0] = 1, objtbl[1] = 1, objtbl[3] = 1, objtbl[4] = 1, objtbl[5] = 6, objtbl[6] = 1,
  objtbl[7] = 2, objtbl[8] = 1, objtbl[9] = 1;
  s.intItems[item::OBJTBL] = objtbl;
  const int N = 6;
  std::vector<double> W(5 * N, 9.0);
  for (int n = 1; n <= N; ++n) W[std::size_t(5 * n - 1)] = 1.0e-3 * n;
  s.realItems[item::WEARRS] = W;
  s.realRowLengths[item::WEARRS] = 5;
  ASSERT_TRUE(writeDatabase((dir / "FOR003").string(), s));
  const EngineResult r = runEngine(dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.listing;
  ASSERT_EQ(r.listing.find("not available"), std::string::npos) << r.listing;
  const std::vector<int> stored = storedStepNumbers(dir / "FOR003");
  ASSERT_EQ(stored.back(), 3);
  for (int index = 1; index <= static_cast<int>(stored.size()); ++index) {
    const StoredStep st = readStep(dir / "FOR003", index);
    if (st.stepNo < 1) continue;
    SCOPED_TRACE(st.stepNo);
    const std::vector<double> w = st.real(item::WEARRS);
    ASSERT_GE(w.size(), std::size_t(5 * N));
    for (int n = 1; n <= N; ++n) {
      for (int k = 1; k <= 4; ++k) EXPECT_EQ(w[std::size_t(5 * (n - 1) + k - 1)], 0.0) << n;
      EXPECT_EQ(w[std::size_t(5 * n - 1)], 1.0e-3 * n) << n;
    }
  }
}

}  // namespace
}  // namespace kal::test
