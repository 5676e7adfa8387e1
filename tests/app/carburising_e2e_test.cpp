// Carburising runs through the engine binary on builder databases: a slab with a fixed
// surface carbon potential against the erfc solution, a surface mass transfer against the
// solution with a transfer coefficient and the carbon balance of every step, a uniform field
// that stays uniform under a carbon-dependent diffusivity, the two solvers of the carbon
// step, and a carburising model without carbon contents.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fem2d/common/item_names.h"
#include "tests/support/engine_run.h"
#include "tests/support/model_builder.h"
#include "tests/support/stored_step.h"
#include "tests/support/thermal_model.h"

namespace kal::test {
namespace {

// A slab of nx x 1 elements (length L, height H) carburised in a heat-treatment run:
// diffusivity D (constant, material word 57), carbon content c0, theta 1, `steps` steps of
// dt, every step stored.
struct CarbonSlab {
  static constexpr double H = 0.02;
  ThermalModel m;
  int nx;
  std::vector<double> carbon;
  std::vector<std::int32_t> segments;

  CarbonSlab(int nx_, double L, double D, double c0, double dt, int steps)
      : m(nx_, 1, L, H, 1.0, 1.0, 20.0, dt, steps), nx(nx_) {
    m.spec.runcti[48] = 1;  // carburising
    m.material[56] = D;
    carbon.assign(static_cast<std::size_t>(nodes()), c0);
    segments.assign(static_cast<std::size_t>(2 * (nx + 1) + 1), 0);
  }
  int nodes() const { return 2 * (nx + 1); }
  // The two nodes of the surface x = 0 held at the potential cs (carbon code 1).
  void fixSurface(double cs) {
    for (int j = 0; j <= 1; ++j) {
      const int n = blockNode(m.spec, 0, j);
      m.codes[static_cast<std::size_t>(2 * nodes() + n - 1)] = 1;
      carbon[static_cast<std::size_t>(n - 1)] = cs;
    }
  }
  // Surface mass transfer h (ce - c) on the edge x = 0 (the last segment of the outline).
  void transfer(double h, double ce) {
    segments[segments.size() - 2] = 2;
    m.spec.runctr[37] = ce;
    m.spec.runctr[39] = h;
  }
  EngineResult run(ScratchDir& dir) {
    m.spec.realItems[item::NODST2] = carbon;
    m.spec.intItems[item::SEGCBC] = segments;
    return m.run(dir);
  }
  // The stored carbon (or another nodal item) of step n.
  std::vector<double> carbonOf(const std::filesystem::path& db, int n,
                               item::RealItem k = item::NODST2) const {
    const std::vector<int> numbers = storedStepNumbers(db);
    for (std::size_t i = 0; i < numbers.size(); ++i)
      if (numbers[i] == n) return readStep(db, static_cast<int>(i) + 1).real(k);
    ADD_FAILURE() << "step " << n << " not stored";
    return {};
  }
  double x(int i) const { return m.spec.width * i / nx; }
  // The carbon of the slab: the lumped capacities (a quarter of each element) times c.
  double mass(const std::vector<double>& c) const {
    const double a = m.spec.width / nx * H / 4.0;
    double s = 0.0;
    for (int i = 0; i < nx; ++i)
      for (int j = 0; j <= 1; ++j)
        s += a * (c[blockNode(m.spec, i, j) - 1] + c[blockNode(m.spec, i + 1, j) - 1]);
    return s;
  }
};

// The largest difference from a profile c(x) over both rows of nodes.
template <class F>
double worst(const CarbonSlab& s, const std::vector<double>& c, F exact) {
  double w = 0.0;
  for (int i = 0; i <= s.nx; ++i)
    for (int j = 0; j <= 1; ++j)
      w = std::max(w, std::fabs(c[blockNode(s.m.spec, i, j) - 1] - exact(s.x(i))));
  return w;
}

constexpr int kNx = 100, kSteps = 80;
constexpr double kL = 1.0, kD = 1.0, kDt = 2.5e-4, kC0 = 0.2, kCs = 1.2;

TEST(CarburisingE2E, FixedSurfacePotentialFollowsTheErfcSolution) {
  ScratchDir dir(ScratchDir::kStay);
  CarbonSlab s(kNx, kL, kD, kC0, kDt, kSteps);
  s.fixSurface(kCs);
  EngineResult r = s.run(dir);
  ASSERT_EQ(r.exitCode, 0) << r.listing;
  EXPECT_EQ(r.listing.find("not available"), std::string::npos) << r.listing;
  // A linear problem: one pass per step, no iteration table.
  EXPECT_EQ(r.listing.find("CARBURIZING ITERATION"), std::string::npos);
  for (int step : {20, 40, 80}) {
    SCOPED_TRACE(step);
    const std::vector<double> c = s.carbonOf(dir / "FOR003", step);
    ASSERT_EQ(c.size(), static_cast<std::size_t>(s.nodes()));
    const double t = step * kDt;
    const double e = worst(s, c, [&](double x) {
      return kC0 + (kCs - kC0) * std::erfc(x / (2.0 * std::sqrt(kD * t)));
    });
    EXPECT_LT(e, 0.01 * (kCs - kC0));
    std::printf("carbon slab t = %g: largest error %.4f %% of the potential difference\n", t,
                100.0 * e / (kCs - kC0));
  }
}

// The surface takes carbon at h (ce - c): the profile of the semi-infinite body, and in
// every step the carbon gained equals dt times the transfer over the edge at the end of the
// step (theta 1), exactly.
TEST(CarburisingE2E, MassTransferHoldsTheFluxBalance) {
  ScratchDir dir(ScratchDir::kStay);
  const double h = 5.0, ce = 1.2;
  CarbonSlab s(kNx, kL, kD, kC0, kDt, kSteps);
  s.transfer(h, ce);
  s.m.spec.runcti[23] = 1;  // skyline
  EngineResult r = s.run(dir);
  ASSERT_EQ(r.exitCode, 0) << r.listing;
  std::vector<double> previous = s.carbonOf(dir / "FOR003", -1);
  double largest = 0.0;
  for (int step = 1; step <= kSteps; ++step) {
    const std::vector<double> c = s.carbonOf(dir / "FOR003", step);
    ASSERT_EQ(c.size(), static_cast<std::size_t>(s.nodes()));
    const double surface =
        0.5 * (c[blockNode(s.m.spec, 0, 0) - 1] + c[blockNode(s.m.spec, 0, 1) - 1]);
    const double gained = s.mass(c) - s.mass(previous);
    const double flux = kDt * h * CarbonSlab::H * (ce - surface);
    largest = std::max(largest, std::fabs(gained - flux) / flux);
    previous = c;
  }
  EXPECT_LT(largest, 1e-9);
  const double t = kSteps * kDt;
  const std::vector<double> c = s.carbonOf(dir / "FOR003", kSteps);
  const double e = worst(s, c, [&](double x) {
    const double xi = x / (2.0 * std::sqrt(kD * t)), b = h * std::sqrt(t / kD);
    return kC0 +
           (ce - kC0) * (std::erfc(xi) - std::exp(h * x / kD + h * h * t / kD) * std::erfc(xi + b));
  });
  EXPECT_LT(e, 0.01 * (ce - kC0));
  std::printf("transfer slab: balance %.2e, largest error %.4f %% of the potential difference\n",
              largest, 100.0 * e / (ce - kC0));
}

// A uniform carbon content stays uniform without boundary terms, also under a diffusivity
// that depends on the carbon (model 2, D0(T) exp(Q c)); with a conductivity over the
// temperature the problem is not linear, and the carbon step iterates and lists its
// iterations.
TEST(CarburisingE2E, UniformFieldStaysUniform) {
  ScratchDir dir(ScratchDir::kStay);
  CarbonSlab s(8, 1.0, kD, 0.45, 0.01, 3);
  s.m.material[53] = 2;  // D0(T) exp(Q c), rows (T, D0, Q)
  s.m.material[54] = 2, s.m.material[55] = 3, s.m.material[56] = 1;
  s.m.material[39] = 2;  // conductivity over the temperature
  s.m.spec.realItems[item::TABDAT] = {0.0, 1.0, 0.5, 1000.0, 2.0, 0.8, 0.0, 1.0, 1000.0, 2.0, 0.0};
  s.m.spec.intItems[item::TABDIR] = {1, 0, 7, 0, 11, 0};
  EngineResult r = s.run(dir);
  ASSERT_EQ(r.exitCode, 0) << r.listing;
  EXPECT_NE(r.listing.find(" CARBURIZING ITERATION "), std::string::npos) << r.listing;
  EXPECT_NE(r.listing.find("   NUMBER         NORM            ERROR NORM"), std::string::npos);
  const std::vector<double> c = s.carbonOf(dir / "FOR003", 3);
  ASSERT_EQ(c.size(), static_cast<std::size_t>(s.nodes()));
  for (double v : c) EXPECT_NEAR(v, 0.45, 1e-12);
}

// Conjugate gradients (solver code 0) and the skyline solver (1) give the same carbon; any
// other code solves with the skyline solver and says so at every iteration.
TEST(CarburisingE2E, BothSolversAgree) {
  std::vector<double> c[3];
  const int codes[3] = {0, 1, 2};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(codes[k]);
    ScratchDir dir(ScratchDir::kStay);
    CarbonSlab s(40, kL, kD, kC0, 1.0e-3, 5);
    s.fixSurface(kCs);
    s.m.spec.runcti[23] = codes[k];
    EngineResult r = s.run(dir);
    ASSERT_EQ(r.exitCode, 0) << r.listing;
    const std::size_t first =
        r.listing.find(" Switching to Skyline Solver       for Carburizing Iteration");
    EXPECT_EQ(first != std::string::npos, codes[k] == 2) << r.listing;
    c[k] = s.carbonOf(dir / "FOR003", 5);
    ASSERT_EQ(c[k].size(), static_cast<std::size_t>(s.nodes()));
  }
  for (std::size_t n = 0; n < c[0].size(); ++n) {
    EXPECT_NEAR(c[0][n], c[1][n], 1e-5 * (kCs - kC0)) << n;
    EXPECT_EQ(c[2][n], c[1][n]) << n;
  }
}

// With the sparse temperature solver (the temperatures in its pattern) the carbon step
// still solves on a profile of the same numbering: the carbon and the temperatures of the
// skyline run.
TEST(CarburisingE2E, SparseTemperatureSolverKeepsTheCarbonOfTheSkylineRun) {
  if (is32BitProgram(testEngine())) GTEST_SKIP() << "no in-process sparse solver";
  std::vector<double> c[2], T[2];
  const int codes[2] = {1, 3};
  std::size_t warmed = 0;  // a node next to the hot one
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(codes[k]);
    ScratchDir dir(ScratchDir::kStay);
    CarbonSlab s(20, kL, kD, kC0, 1.0e-3, 3);
    s.fixSurface(kCs);
    s.m.fix(blockNode(s.m.spec, 20, 0), 900.0);  // heat flows as well
    s.m.spec.runcti[23] = codes[k];
    EngineResult r = s.run(dir);
    ASSERT_EQ(r.exitCode, 0) << r.listing;
    c[k] = s.carbonOf(dir / "FOR003", 3);
    T[k] = s.carbonOf(dir / "FOR003", 3, item::NODTMP);
    warmed = static_cast<std::size_t>(blockNode(s.m.spec, 19, 0) - 1);
    ASSERT_EQ(c[k].size(), static_cast<std::size_t>(s.nodes()));
    ASSERT_EQ(T[k].size(), static_cast<std::size_t>(s.nodes()));
  }
  EXPECT_GT(c[0][0], kC0);
  EXPECT_GT(T[0][warmed], 20.0);
  for (std::size_t n = 0; n < c[0].size(); ++n) {
    EXPECT_NEAR(c[1][n], c[0][n], 1e-12) << n;
    EXPECT_NEAR(T[1][n], T[0][n], 1e-10 * T[0][n]) << n;
  }
}

// A carburising model without the carbon content of its nodes stops before its first step
// as a damaged model.
TEST(CarburisingE2E, ModelWithoutCarbonContentStops) {
  ScratchDir dir(ScratchDir::kStay);
  CarbonSlab s(4, 1.0, kD, kC0, 0.01, 2);
  s.m.spec.intItems[item::SEGCBC] = s.segments;
  EngineResult r = s.m.run(dir);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.listing.find("the model holds no carbon content (real item 27)"), std::string::npos)
      << r.listing;
  EXPECT_EQ(storedStepNumbers(dir / "FOR003").size(), 1u);
  // The error stop: state 5, code 1011.
  EXPECT_EQ(dir.read("REMESH.SCR").substr(0, 14), "      5   1011");
}

}  // namespace
}  // namespace kal::test
