// Trapped gas through the engine binary: a cylinder with a dent in its top face, pressed by
// a flat die with "KAL_GAS.DAT" switching the pocket computations on. The dent closes into
// a pocket whose gas pressure the engine writes to "KAL_GAS.INI" at every pass; a run that
// stops and restarts from its last state picks the stored pressure up again, so that it
// ends where an uninterrupted run ends, while a pocket file of another step is ignored.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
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

// The dented cylinder hot (1000 degrees) between dies at 200 degrees, deformation and
// temperatures coupled in every step (run type 3) with interface conductance to both dies
// and convection (h 0.5) to an environment at 20 degrees on every free edge.
ModelSetup hotDentedBlock(int steps) {
  ModelSetup s = dentedBlock(-1, steps);
  s.runcti[1] = 3;  // deformation and temperatures coupled
  s.contactPairs = {{1, 2, 1.0, 0, 0, 0.5}, {1, 3, 1.0, 0, 0, 0.5}};
  s.temperature = 1000.0;
  s.thermalBlocks = true;
  s.objectTemperatures = {1000.0, 200.0, 200.0};
  s.runcti[24] = 30;
  s.runctr[16] = 1.0, s.runctr[17] = 1.0;  // theta, heat conversion factor
  std::vector<double> material(170, 0.0);
  material[10] = 0.9, material[11] = 1, material[12] = 100.0, material[14] = 0.1;
  material[32] = s.youngs, material[33] = s.poisson, material[81] = s.density;
  material[38] = 0.01, material[40] = 4.0;  // conductivity, capacity
  s.realItems[2] = material;
  s.runctr[18] = 20.0, s.runctr[19] = 0.5;  // environment temperature, convection
  s.intItems[16] = std::vector<std::int32_t>(4 * kN + 1, 2);
  return s;
}

// The dent pocket of a stored state: its volume per radian (Pappus, the polygon of the top
// nodes i = 3, 2, 1 closed along the die) and its gas temperature (absolute): the
// length x radius weighted mean of the surface chords' mean temperatures and of the die's.
struct DentGas {
  double V = 0.0, T = 0.0;
};
DentGas dentGas(const ModelSetup& s, const std::vector<double>& rz, const std::vector<double>& T,
                double die) {
  auto xy = [&](int i) {
    const std::size_t n = static_cast<std::size_t>(blockNode(s, i, kN) - 1);
    return std::array<double, 3>{rz[2 * n], rz[2 * n + 1], T[n]};
  };
  const std::array<double, 3> P[4] = {xy(3), xy(2), xy(1), xy(3)};
  double area = 0.0, tsum = 0.0, wsum = 0.0;
  for (int k = 0; k < 3; ++k) {
    const auto &a = P[k], &b = P[k + 1];
    area += 0.5 * (a[0] * b[1] - b[0] * a[1]) * (a[0] + b[0]) / 3.0;
    const double w = std::hypot(b[0] - a[0], b[1] - a[1]) * 0.5 * (a[0] + b[0]);
    tsum += w * (k < 2 ? 0.5 * (a[2] + b[2]) : die) + w * 273.0;
    wsum += w;
  }
  return {-area, tsum / wsum};
}

TEST(TrappedGasE2E, AHotDentedCylinderForgedWithTemperaturesFollowsTheGasLaw) {
  ScratchDir dir(ScratchDir::kStay);
  const int steps = 4;
  const ModelSetup spec = hotDentedBlock(steps);
  runWithGas(dir, spec);
  std::vector<int> expected = {-1};
  for (int k = 1; k <= steps; ++k) expected.push_back(k);
  ASSERT_EQ(storedStepNumbers(dir / "FOR003"), expected);
  const PocketFile end = readPocketFile(dir / "KAL_GAS.INI");
  ASSERT_EQ(end.step, steps);
  ASSERT_GT(end.dent, 0.0);
  // The pocket closed at the ambient pressure in the first state; p V / T has kept its
  // value since: p = 0.1 (V0 / T0) (T / V) with the stored last state.
  const StoredStep last = lastStep(dir / "FOR003");
  const DentGas g0 = dentGas(spec, spec.realItems.at(item::RZ),
                             std::vector<double>(last.real(item::NODTMP).size(), 1000.0), 200.0);
  const DentGas g = dentGas(spec, last.real(item::RZ), last.real(item::NODTMP), 200.0);
  const double p = 0.1 * g0.V / g0.T * g.T / g.V;
  std::printf("hot pocket: V %.6f -> %.6f, T %.2f -> %.2f K, p %.6f (engine %.6f, Boyle %.6f)\n",
              g0.V, g.V, g0.T, g.T, p, end.dent, 0.1 * g0.V / g.V);
  EXPECT_NEAR(end.dent, p, 1e-5 * p);
  // The surface cooled on the dies: the gas law differs from Boyle's.
  EXPECT_LT(g.T, g0.T - 5.0);
  EXPECT_GT(std::fabs(end.dent - 0.1 * g0.V / g.V), 1e-3 * p);
  // The temperatures stored are the coupled solution: the contact nodes cooled.
  const std::vector<double> T = last.real(item::NODTMP);
  const std::size_t contact = static_cast<std::size_t>(blockNode(spec, 1, kN) - 1);
  const std::size_t dent = static_cast<std::size_t>(blockNode(spec, kN / 2, kN) - 1);
  EXPECT_LT(T[contact], 1000.0 - 1.0);
  // Without the pocket computations the dent's edges convect to the environment at 20
  // degrees; in the pocket they see its gas (some 590 degrees): the dent stays hotter.
  ScratchDir open(ScratchDir::kStay);
  ASSERT_TRUE(writeDatabase((open / "FOR003").string(), spec));
  const EngineResult r = runEngine(open.path(), {}, 300.0);
  ASSERT_EQ(r.exitCode, 0) << r.listing;
  const std::vector<double> Topen = lastStep(open / "FOR003").real(item::NODTMP);
  std::printf("dent node: %.3f in the pocket, %.3f open (start 1000)\n", T[dent], Topen[dent]);
  EXPECT_LT(Topen[dent], 1000.0 - 1.0);
  EXPECT_GT(T[dent] - Topen[dent], 0.5 * (1000.0 - Topen[dent]));
}

}  // namespace
}  // namespace kal::test
