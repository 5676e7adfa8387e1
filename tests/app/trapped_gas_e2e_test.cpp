// Trapped gas through the engine binary: a cylinder with a dent in its top face, pressed by
// a flat die with "KAL_GAS.DAT" switching the pocket computations on. The dent closes into
// a pocket whose gas pressure the engine writes to "KAL_GAS.INI" at every pass; a run that
// stops and restarts from its last state picks the stored pressure up again, so that it
// ends where an uninterrupted run ends, while a pocket file of another step is ignored.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fem2d/common/item_names.h"
#include "tests/support/engine_run.h"
#include "tests/support/model_builder.h"
#include "tests/support/stored_step.h"

namespace kal::test {
namespace {

constexpr double kR = 1.0, kH = 1.0, kV = 0.1;
constexpr int kN = 4;
constexpr double kDent = 0.1;  // depth of the dent at the middle top node

// The upsetting cylinder between flat rigid dies (top die 2 moving down, bottom die 3 at
// rest), the axis held; the middle top node lowered into a dent, free of the die.
ModelSetup dentedBlock(int startStep, int steps, const std::vector<double>& rz = {}) {
  ModelSetup s = upsettingSetup(1, kN, kN, kR, kH, kV, 100.0, 0.1);
  s.withDies = true;
  s.stepNo = startStep;
  s.stepsToRun = steps;
  s.keepInterval = 1;
  s.velocities.clear();
  for (int j = 0; j <= kN; ++j) s.velocities.push_back({blockNode(s, 0, j), 1, 0.0, 1, 0});
  for (int i = 0; i <= kN; ++i) {
    if (i != kN / 2) s.velocities.push_back({blockNode(s, i, kN), 2, 0.0, -2, 0});
    s.velocities.push_back({blockNode(s, i, 0), 2, 0.0, -3, 0});
  }
  // The top die where the top corner node stands.
  const double top = rz.empty() ? kH : rz[std::size_t(2 * blockNode(s, kN, kN) - 1)];
  s.top = DieLine{-kR, top, 2.0 * kR, top, kV, 0.0, -1.0};
  s.bottom = DieLine{2.0 * kR, 0.0, -kR, 0.0, 0.0, 0.0, 1.0};
  std::vector<double> xy = rz;
  if (xy.empty()) {
    xy.resize(2 * (kN + 1) * (kN + 1));
    for (int j = 0; j <= kN; ++j)
      for (int i = 0; i <= kN; ++i) {
        const int n = blockNode(s, i, j);
        xy[std::size_t(2 * n - 2)] = kR * i / kN;
        xy[std::size_t(2 * n - 1)] = kH * j / kN - (j == kN && i == kN / 2 ? kDent : 0.0);
      }
  }
  s.realItems[item::RZ] = xy;
  return s;
}

struct PocketFile {
  int pockets = -1, step = -1;
  std::vector<double> pressures;  // of every point
  double dent = -1.0;             // pressure of the pocket through the dent node (x 0.5)
};

PocketFile readPocketFile(const std::filesystem::path& path) {
  PocketFile f;
  std::ifstream in(path);
  std::string line;
  if (!std::getline(in, line)) return f;
  std::istringstream(line) >> f.pockets >> f.step;
  for (int p = 0; p < f.pockets && std::getline(in, line); ++p) {
    int index = 0, npts = 0, object = 0;
    std::istringstream(line) >> index >> npts >> object;
    for (int k = 0; k < npts && std::getline(in, line); ++k) {
      double x = 0, y = 0, pr = 0;
      std::istringstream(line) >> x >> y >> pr;
      f.pressures.push_back(pr);
      if (std::fabs(x - 0.5 * kR) < 0.05) f.dent = pr;
    }
  }
  return f;
}

EngineResult runWithGas(ScratchDir& dir, const ModelSetup& spec) {
  EXPECT_TRUE(writeDatabase((dir / "FOR003").string(), spec));
  std::ofstream(dir / "KAL_GAS.DAT") << "1\n";
  EngineResult r = runEngine(dir.path(), {}, 300.0);
  EXPECT_EQ(r.exitCode, 0) << r.listing;
  EXPECT_EQ(r.listing.find("not available"), std::string::npos) << r.listing;
  EXPECT_NE(r.listing.find(" Air or oil/lube trap computations are enabled"), std::string::npos);
  return r;
}

TEST(TrappedGasE2E, ThePocketFileCarriesThePressureThroughAStopAndRestart) {
  // Uninterrupted: four steps.
  ScratchDir whole(ScratchDir::kStay);
  runWithGas(whole, dentedBlock(-1, 4));
  // The dent (the corner on the axis may lift off the bottom die into a pocket of its own).
  const PocketFile end = readPocketFile(whole / "KAL_GAS.INI");
  ASSERT_GE(end.pockets, 1);
  ASSERT_EQ(end.step, 4);
  const double p = end.dent;
  EXPECT_GT(p, 0.1 * 1.1);  // compressed since the dent closed at 0.1

  // Three steps, then a new run from their last state (start step -4).
  ScratchDir split(ScratchDir::kStay);
  runWithGas(split, dentedBlock(-1, 3));
  const PocketFile stop = readPocketFile(split / "KAL_GAS.INI");
  ASSERT_EQ(stop.step, 3);
  EXPECT_GT(stop.dent, 0.1);
  EXPECT_LT(stop.dent, p);
  std::string stopFile;
  {
    std::ifstream in(split / "KAL_GAS.INI");
    stopFile.assign(std::istreambuf_iterator<char>(in), {});
  }
  const std::vector<double> rz = lastStep(split / "FOR003").real(item::RZ);
  const std::vector<double> nodes(rz.begin(), rz.begin() + 2 * (kN + 1) * (kN + 1));
  const ModelSetup restart = dentedBlock(-4, 1, nodes);
  runWithGas(split, restart);
  const PocketFile again = readPocketFile(split / "KAL_GAS.INI");
  EXPECT_EQ(again.step, 4);
  EXPECT_NEAR(again.dent, p, 1e-6 * p);

  // The same restart with that pocket file marked as one of step 2: it is not read, and the
  // pocket starts afresh at the ambient pressure.
  ScratchDir stale(ScratchDir::kStay);
  ASSERT_EQ(stopFile.substr(5, 11), "         3\n");
  std::ofstream(stale / "KAL_GAS.INI") << stopFile.substr(0, 5) << "         2\n"
                                       << stopFile.substr(16);
  runWithGas(stale, restart);
  const PocketFile fresh = readPocketFile(stale / "KAL_GAS.INI");
  // Boyle's law over the last step from the ambient pressure (the smaller pocket pressure
  // of this run deforms the dent a little differently: 1e-4).
  EXPECT_NEAR(fresh.dent / 0.1, p / stop.dent, 1e-4);
  EXPECT_LT(fresh.dent, 0.9 * p);
}

}  // namespace
}  // namespace kal::test
