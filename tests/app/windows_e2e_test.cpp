// Boundary-condition windows through the engine binary on builder databases: a cylinder
// pressed by a pressure window over its top flows at the rate of its flow law (as under the
// equal edge pressure), a bar cooled at its end by a heat-exchange window reaches the steady
// 1-D conduction profile, and the windows move by their velocity times the step in both run
// kinds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fem2d/common/item_names.h"
#include "fem2d/common/object_record.h"
#include "tests/support/engine_run.h"
#include "tests/support/model_builder.h"
#include "tests/support/stored_step.h"

namespace kal::test {
namespace {

constexpr int kWindowWords = 20;

// A window row of `kind` over the rectangle x0..x1, y0..y1 (its four outline points after
// the `points` already given), moving with velocity (vx, vy) (movement code 1).
void addWindow(std::vector<double>& rows, std::vector<double>& points, int kind, double x0,
               double y0, double x1, double y1, double vx, double vy) {
  const double first = static_cast<double>(points.size() / 2 + 1);
  std::vector<double> w(kWindowWords, 0.0);
  w[0] = kind, w[1] = first, w[2] = first + 3, w[3] = 1.0, w[4] = vx, w[5] = vy;
  rows.insert(rows.end(), w.begin(), w.end());
  points.insert(points.end(), {x0, y0, x1, y0, x1, y1, x0, y1});
}

double& windowWord(std::vector<double>& rows, int w, int k) {
  return rows[static_cast<std::size_t>(kWindowWords * (w - 1) + k - 1)];
}

// The windows and the object record of a one-object model (its object record words 1, 3
// and 4 as the builder writes them, with `words` set on top).
void installWindows(ModelSetup& spec, const std::vector<double>& rows,
                    const std::vector<double>& points,
                    const std::vector<std::pair<int, double>>& words) {
  std::vector<double> objrec(100, 0.0);
  objrec[0] = spec.temperature, objrec[2] = spec.limitingRate, objrec[3] = spec.volumetricPenalty;
  for (auto [w, v] : words) objrec[static_cast<std::size_t>(w - 1)] = v;
  spec.realItems[item::OBJREC] = objrec;
  spec.realItems[item::BCWIN] = rows;
  spec.realItems[item::WINPTS] = points;
  spec.realRowLengths[item::BCWIN] = kWindowWords;
  spec.realRowLengths[item::WINPTS] = 2;
  spec.runcti[40] = static_cast<std::int32_t>(rows.size() / kWindowWords);
}

// Every outline point has moved by steps x (vx, vy) x dt.
void expectMoved(const std::vector<double>& stored, const std::vector<double>& start, double vx,
                 double vy, double dt, int steps) {
  ASSERT_EQ(stored.size(), start.size());
  for (std::size_t i = 0; i < start.size(); i += 2) {
    EXPECT_NEAR(stored[i], start[i] + vx * dt * steps, 1e-12) << i;
    EXPECT_NEAR(stored[i + 1], start[i + 1] + vy * dt * steps, 1e-12) << i;
  }
}

// Axisymmetric cylinder (radius 1, height 1, 4 x 4 elements) on a frictionless base, pressed
// on its top by the pressure window (kind 8, pressure p) of its object's range: uniaxial
// compression at the effective rate (p / K)^(1/m), as under the equal edge pressure. The
// window follows the top down at the top's speed; a second, fixed window of the same kind
// over the bottom lies outside the object's range and loads nothing.
TEST(WindowsE2E, PressureWindowPressesACylinderLikeTheEqualEdgePressure) {
  constexpr double K = 100.0, m = 0.5, p = 50.0, dt = 0.01;
  const double rate = std::pow(p / K, 1.0 / m);  // 0.25
  ScratchDir dir(ScratchDir::kStay);
  ModelSetup spec = upsettingSetup(1, 4, 4, 1.0, 1.0, 0.0, K, m);
  spec.velocities.clear();
  spec.stepsToRun = 2;
  spec.keepInterval = 1;
  spec.timePerStep = dt;
  for (int j = 0; j <= spec.ny; ++j)
    spec.velocities.push_back({blockNode(spec, 0, j), 1, 0.0, 1, 0});
  for (int i = 0; i <= spec.nx; ++i)
    spec.velocities.push_back({blockNode(spec, i, 0), 2, 0.0, 1, 0});
  std::vector<double> rows, points;
  addWindow(rows, points, 8, -0.5, 0.9, 1.5, 1.1, 0.0, -rate);
  windowWord(rows, 1, 8) = -p;  // compression
  addWindow(rows, points, 8, -0.5, -0.1, 1.5, 0.1, 0.0, 0.0);
  windowWord(rows, 2, 8) = 1.0e6;
  installWindows(spec, rows, points, {{orec::pressureFirst, 1.0}, {orec::pressureLast, 1.0}});
  EXPECT_TRUE(writeDatabase((dir / "FOR003").string(), spec));
  EngineResult r = runEngine(dir.path());
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.listing.find("not available"), std::string::npos) << r.listing;
  StoredStep s = lastStep(dir / "FOR003");
  ASSERT_EQ(s.status, 0);
  ASSERT_EQ(s.stepNo, 2) << r.listing;
  const std::vector<double> eps = s.real(item::EPSRAT), sig = s.real(item::EFSTRS);
  ASSERT_EQ(eps.size(), 16u);
  for (std::size_t e = 0; e < eps.size(); ++e) {
    EXPECT_NEAR(eps[e], rate, 1e-4 * rate) << e;
    EXPECT_NEAR(sig[e], p, 1e-4 * p) << e;
  }
  // Step 2 starts at the height 1 - rate dt that step 1 left: the top moves at -rate H.
  const std::vector<double> urz = s.real(item::URZ), rz = s.real(item::RZ);
  const double H = 1.0 - rate * dt;
  for (int i = 0; i <= spec.nx; ++i) {
    const int n = blockNode(spec, i, spec.ny);
    EXPECT_NEAR(urz[static_cast<std::size_t>(2 * n - 1)], -rate * H, 1e-4 * rate) << i;
    EXPECT_NEAR(rz[static_cast<std::size_t>(2 * n - 1)], H - rate * H * dt, 1e-6) << i;
  }
  // The top window moved with the top by v dt per step, the fixed one stayed.
  const std::vector<double> stored = s.real(item::WINPTS);
  ASSERT_EQ(stored.size(), points.size());
  expectMoved(std::vector<double>(stored.begin(), stored.begin() + 8),
              std::vector<double>(points.begin(), points.begin() + 8), 0.0, -rate, dt, 2);
  expectMoved(std::vector<double>(stored.begin() + 8, stored.end()),
              std::vector<double>(points.begin() + 8, points.end()), 0.0, 0.0, dt, 2);
}

constexpr double T1 = 500.0, k = 1.0, L = 1.0;

// The heat-treatment run of a plane bar of nx x ny elements (length L, height 0.25,
// conductivity k, capacity 1), its left end held at T1, every outline edge of thermal type 2
// with the run's coefficient 0; steps of dt.
ModelSetup barModel(int nx, int ny, double dt, int steps) {
  ModelSetup spec;
  spec.title = "HEAT TREATMENT";
  spec.geometry = 2;
  spec.nx = nx, spec.ny = ny, spec.width = L, spec.height = 0.25;
  spec.withDies = false;
  spec.dieStep = 0.0;
  spec.timePerStep = dt;
  spec.stepsToRun = steps;
  spec.keepInterval = steps;
  spec.temperature = T1;
  spec.runcti[1] = 2;   // run without deformation
  spec.runcti[22] = 1;  // linear temperature problem
  spec.runcti[24] = 30;
  spec.runctr[8] = 1.0e-6;
  spec.runctr[16] = 1.0;  // theta
  spec.runctr[17] = 1.0;
  spec.runctr[18] = 20.0;  // the run's environment (h 0: no exchange outside the window)
  spec.runctr[19] = 0.0;
  std::vector<double> material(170, 0.0);
  material[10] = 0.9, material[11] = 1, material[12] = 100.0, material[13] = 0.2;
  material[32] = 2.0e5, material[33] = 0.3, material[81] = 1.0;
  material[38] = k, material[40] = 1.0;
  std::vector<std::int32_t> objtbl(20, 0);
  objtbl[0] = 1, objtbl[1] = 1, objtbl[3] = 1, objtbl[4] = 1, objtbl[5] = (nx + 1) * (ny + 1),
  objtbl[6] = 1, objtbl[7] = nx * ny, objtbl[8] = 1, objtbl[9] = 1;
  const int N = (nx + 1) * (ny + 1);
  std::vector<std::int32_t> codes(3 * N, 0);
  std::vector<double> temperatures(N, T1);
  for (int j = 0; j <= ny; ++j) codes[static_cast<std::size_t>(blockNode(spec, 0, j) - 1)] = 1;
  spec.realItems[item::MATREC] = material;
  spec.intItems[item::OBJTBL] = objtbl;
  spec.intItems[item::NODHCD] = codes;
  spec.realItems[item::NODTMP] = temperatures;
  spec.intItems[item::BNDSEG] = std::vector<std::int32_t>(2 * (nx + ny) + 1, 2);
  return spec;
}

// Steady 1-D conduction in a plane bar (length 1, conductivity 1), its left end held at
// T1 = 500, the rest of its outline insulated but for its right end, which a heat-exchange
// window (kind 3, environment Te = 100, coefficient h = 2) covers: the profile is linear,
// T(1) = (k T1 / L + h Te) / (k / L + h). The window drifts along the bar end (velocity
// (0, 0.001)) without leaving it.
TEST(WindowsE2E, HeatExchangeWindowCoolsTheBarEndToTheSteadyConductionProfile) {
  constexpr double Te = 100.0, h = 2.0, dt = 1.0;
  constexpr int nx = 4, ny = 1, steps = 40;
  ModelSetup spec = barModel(nx, ny, dt, steps);
  const int N = (nx + 1) * (ny + 1);
  std::vector<double> rows, points;
  addWindow(rows, points, 3, 0.95, -0.1, 1.05, 0.2, 0.0, 0.001);
  windowWord(rows, 1, 8) = Te;
  windowWord(rows, 1, 10) = h;
  installWindows(spec, rows, points, {{orec::exchangeFirst, 1.0}, {orec::exchangeLast, 1.0}});
  ScratchDir dir(ScratchDir::kStay);
  EXPECT_TRUE(writeDatabase((dir / "FOR003").string(), spec));
  EngineResult r = runEngine(dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.listing;
  EXPECT_EQ(r.listing.find("not available"), std::string::npos) << r.listing;
  StoredStep s = lastStep(dir / "FOR003");
  ASSERT_EQ(s.status, 0);
  ASSERT_EQ(s.stepNo, steps) << r.listing;
  const double TL = (k * T1 / L + h * Te) / (k / L + h);
  const std::vector<double> T = s.real(item::NODTMP);
  ASSERT_EQ(T.size(), static_cast<std::size_t>(N));
  for (int j = 0; j <= ny; ++j)
    for (int i = 0; i <= nx; ++i) {
      const double x = L * i / nx;
      EXPECT_NEAR(T[static_cast<std::size_t>(blockNode(spec, i, j) - 1)], T1 + (TL - T1) * x / L,
                  1e-6 * T1)
          << i << " " << j;
    }
  expectMoved(s.real(item::WINPTS), points, 0.0, 0.001, dt, steps);
}

// A heat-treatment run with windows, an object with segment heat-transfer windows (OBJREC
// words 76 and 77) and a boundary pair with an interface record runs all its steps; no segment
// of the bar names a window (thermal code 2), so it ends with the temperatures of the same run
// without windows.
TEST(WindowsE2E, HeatTransferWindowsOfContactSegmentsRunWithTheRest) {
  auto run = [](bool windows) {
    ModelSetup spec = barModel(2, 1, 0.1, 3);
    spec.runctr[19] = 5.0;  // the run's convection coefficient: the bar cools
    if (windows) {
      std::vector<double> rows, points;
      addWindow(rows, points, 7, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0);
      windowWord(rows, 1, 17) = 1.0, windowWord(rows, 1, 18) = 1.0e4;
      installWindows(spec, rows, points,
                     {{orec::firstHeatWindow, 1.0}, {orec::lastHeatWindow, 1.0}});
    }
    std::vector<double> pair(40, 0.0);
    pair[0] = 1.0;  // the block's boundary against itself has an interface
    spec.realItems[item::IFPAIR] = pair;
    ScratchDir dir(ScratchDir::kStay);
    EXPECT_TRUE(writeDatabase((dir / "FOR003").string(), spec));
    EngineResult r = runEngine(dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.listing;
    EXPECT_EQ(r.listing.find("not available"), std::string::npos) << r.listing;
    const StoredStep s = lastStep(dir / "FOR003");
    EXPECT_EQ(s.stepNo, 3) << r.listing;
    return s.real(item::NODTMP);
  };
  const std::vector<double> with = run(true), without = run(false);
  ASSERT_EQ(with.size(), 6u);
  EXPECT_EQ(with, without);
  EXPECT_LT(with[2], T1 - 1.0);  // the far end cooled
}

}  // namespace
}  // namespace kal::test
