// Solidification of a pure metal through the engine binary (enthalpy method of
// "SOLID.DAT" with the solid/liquid pair of a two-phase mixture): a slab of liquid just
// above its melting point cooled from one face. With the face held below the melting
// point the front follows the similarity solution X = 2 lambda sqrt(alpha t); with a
// convective face the heat removed (sensible and latent) matches the heat through the face.
// A node of the pure metal is held at the melting point until its latent heat is spent, so
// the heat balance closes with the step: from half the test's step the front is within 3 %
// of the similarity solution and the heat balance within 1 %. At the test's step several
// nodes near the front sit at the melting point together, and the front read from the
// nodal temperatures (to the node) lags by up to 6 %; the bounds there are 6 % and 3 %.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fem2d/common/item_names.h"
#include "tests/support/engine_run.h"
#include "tests/support/model_builder.h"
#include "tests/support/stored_step.h"

namespace kal::test {
namespace {

constexpr double kTm = 1000.0, kTi = 1005.0, kT0 = 500.0;  // melting, initial, cold side
constexpr double kK = 1.0, kC = 1.0, kL = 500.0;           // alpha 1, Stefan number 1

// nx x 1 slab of material 1, a mixture of the liquid (2) and solid (3) phases of equal
// properties whose pair 2 -> 3 is the solid/liquid model at kTm with latent heat kL.
struct SlabModel {
  ModelSetup spec;
  std::vector<std::int32_t> codes, edgeTypes;
  std::vector<double> temperatures;
  SlabModel(int nx, double length, double height, double dt, int steps) {
    spec.title = "SOLIDIFYING SLAB";
    spec.geometry = 2;
    spec.nx = nx, spec.ny = 1, spec.width = length, spec.height = height;
    spec.withDies = false;
    spec.dieStep = 0.0;
    spec.timePerStep = dt;
    spec.stepsToRun = steps;
    spec.keepInterval = 1;
    spec.temperature = kTi;
    spec.runcti[1] = 2;    // run without deformation
    spec.runcti[22] = 0;   // non-linear temperature problem
    spec.runcti[24] = 40;  // iterations of a substep
    spec.runcti[30] = 3;   // materials
    spec.runctr[8] = 1.0e-7;
    spec.runctr[16] = 1.0;  // theta
    spec.runctr[17] = 1.0;
    std::vector<double> mat(3 * 170, 0.0);
    for (int m = 0; m < 3; ++m) {
      double* row = &mat[static_cast<std::size_t>(170 * m)];
      row[10] = 0.9, row[11] = 1, row[12] = 100.0, row[13] = 0.2;
      row[32] = 2.0e5, row[33] = 0.3, row[81] = 1.0;
      row[38] = kK, row[40] = kC;
    }
    mat[93] = 2, mat[94] = 1;  // material 1: two phases listed in table 1
    std::vector<double> trn(9 * 20, 0.0);
    double* pair = &trn[static_cast<std::size_t>(20 * ((3 - 1) * 3 + 2 - 1))];
    pair[0] = 1, pair[2] = 0, pair[3] = kL, pair[6] = 14, pair[7] = 2;
    std::vector<double> fractions(static_cast<std::size_t>(3 * nx), 0.0);
    for (int e = 0; e < nx; ++e) fractions[static_cast<std::size_t>(3 * e + 1)] = 1.0;
    std::vector<std::int32_t> objtbl(20, 0);
    objtbl[0] = 1, objtbl[1] = 1, objtbl[3] = 1, objtbl[4] = 1, objtbl[5] = 2 * (nx + 1);
    objtbl[6] = 1, objtbl[7] = nx, objtbl[8] = 1, objtbl[9] = 1, objtbl[12] = 1;
    spec.realItems[item::MATREC] = mat;
    spec.realItems[item::TRNREC] = trn;
    spec.realItems[item::TABDAT] = {2.0, 3.0, 0.0, 0.0, kTm, kTm};
    spec.intItems[item::TABDIR] = {1, 0, 3, 0, 7, 0};
    spec.realItems[item::VFRACT] = fractions;
    spec.realRowLengths[item::VFRACT] = 3;
    spec.intItems[item::OBJTBL] = objtbl;
    codes.assign(static_cast<std::size_t>(3 * 2 * (nx + 1)), 0);
    temperatures.assign(static_cast<std::size_t>(2 * (nx + 1)), kTi);
    edgeTypes.assign(static_cast<std::size_t>(2 * (nx + 1) + 1), 0);
  }
  EngineResult run(ScratchDir& dir) {
    spec.intItems[item::NODHCD] = codes;
    spec.realItems[item::NODTMP] = temperatures;
    spec.intItems[item::BNDSEG] = edgeTypes;
    EXPECT_TRUE(writeDatabase((dir / "FOR003").string(), spec));
    dir.write("SOLID.DAT", "0 0\n0 0\n3 2 0\n0 0\n1 1 1 1 1 1 1 1 1 1\n0\n1\n");
    return runEngine(dir.path());
  }
};

// Every stored step's temperatures, by step number.
std::vector<std::vector<double>> storedTemperatures(const std::filesystem::path& db, int steps) {
  std::vector<std::vector<double>> T(static_cast<std::size_t>(steps + 1));
  const std::vector<int> numbers = storedStepNumbers(db);
  for (std::size_t i = 0; i < numbers.size(); ++i)
    if (numbers[i] >= 0 && numbers[i] <= steps)
      T[static_cast<std::size_t>(numbers[i])] =
          readStep(db, static_cast<int>(i) + 1).real(item::NODTMP);
  return T;
}

// Position of the melting temperature along the bottom row (linear between nodes).
double frontPosition(const std::vector<double>& T, int nx, double dx) {
  for (int i = 0; i < nx; ++i) {
    const double a = T[static_cast<std::size_t>(i)], b = T[static_cast<std::size_t>(i + 1)];
    if (a < kTm && b >= kTm) return dx * (i + (kTm - a) / (b - a));
  }
  return -1.0;
}

// lambda of the two-phase similarity solution with equal properties:
// exp(-l^2) / erf(l) - (Ti - Tm) / (Tm - T0) exp(-l^2) / erfc(l) = l sqrt(pi) / St.
double similarityLambda() {
  const double St = kC * (kTm - kT0) / kL, r = (kTi - kTm) / (kTm - kT0);
  auto f = [&](double l) {
    return std::exp(-l * l) / std::erf(l) - r * std::exp(-l * l) / std::erfc(l) -
           l * std::sqrt(M_PI) / St;
  };
  double lo = 1e-3, hi = 3.0;
  for (int k = 0; k < 200; ++k) {
    const double mid = 0.5 * (lo + hi);
    (f(mid) > 0.0 ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

// The runs take the test's step divided by a factor (1, 2, 4); the bounds on the front and
// on the heat balance tighten from factor 2 on.
class SolidificationE2E : public ::testing::TestWithParam<int> {
 protected:
  int f = GetParam();
  double frontBound() const { return f == 1 ? 0.06 : 0.03; }
  double balanceBound() const { return f == 1 ? 0.03 : 0.01; }
};

TEST_P(SolidificationE2E, FrontFollowsTheSimilaritySolution) {
  const double lambda = similarityLambda();
  {
    ScratchDir dir(ScratchDir::kStay);
    const int nx = 200, steps = 400 * f;
    const double length = 2.0, dt = 2.5e-4 / f;
    SlabModel m(nx, length, 0.01, dt, steps);
    for (int j = 0; j <= 1; ++j) {
      const std::size_t n = static_cast<std::size_t>(j * (nx + 1));
      m.codes[n] = 1, m.temperatures[n] = kT0;
    }
    EngineResult r = m.run(dir);
    ASSERT_EQ(r.exitCode, 0) << r.listing;
    EXPECT_NE(r.listing.find("  Solid/Liquid phase transformation [Object            1 ]:"),
              std::string::npos)
        << r.listing;
    const auto T = storedTemperatures(dir / "FOR003", steps);
    for (int step : {200 * f, 400 * f}) {
      SCOPED_TRACE(step);
      ASSERT_EQ(T[static_cast<std::size_t>(step)].size(), static_cast<std::size_t>(2 * (nx + 1)));
      const double X = frontPosition(T[static_cast<std::size_t>(step)], nx, length / nx);
      const double exact = 2.0 * lambda * std::sqrt(step * dt);
      std::printf("dt/%d, t = %g: front %.5f, similarity %.5f (%.2f %%)\n", f, step * dt, X, exact,
                  100.0 * (X - exact) / exact);
      EXPECT_NEAR(X, exact, frontBound() * exact);
    }
  }
}

TEST_P(SolidificationE2E, HeatRemovedEqualsTheHeatThroughTheFace) {
  {
    ScratchDir dir(ScratchDir::kStay);
    const int nx = 200, steps = 800 * f;
    const double length = 2.0, height = 0.01, dt = 2.5e-4 / f, h = 20.0;
    SlabModel m(nx, length, height, dt, steps);
    m.spec.runctr[18] = kT0;  // environment
    m.spec.runctr[19] = h;
    m.edgeTypes[static_cast<std::size_t>(2 * nx + 1)] = 2;  // the left edge
    EngineResult r = m.run(dir);
    ASSERT_EQ(r.exitCode, 0) << r.listing;
    const auto T = storedTemperatures(dir / "FOR003", steps);
    const double dx = length / nx;
    double boundary = 0.0;
    for (int s = 1; s <= steps; ++s) {
      const std::vector<double>& Ts = T[static_cast<std::size_t>(s)];
      ASSERT_EQ(Ts.size(), static_cast<std::size_t>(2 * (nx + 1)));
      const double face = 0.5 * (Ts[0] + Ts[static_cast<std::size_t>(nx + 1)]);
      boundary += h * height * (face - kT0) * dt;
    }
    const std::vector<double>& Te = T[static_cast<std::size_t>(steps)];
    double sensible = 0.0;
    for (int j = 0; j <= 1; ++j)
      for (int i = 0; i <= nx; ++i) {
        const double share = (i == 0 || i == nx ? 1.0 : 2.0) * dx * height / 4.0;
        sensible += share * kC * (kTi - Te[static_cast<std::size_t>(j * (nx + 1) + i)]);
      }
    const double X = frontPosition(Te, nx, dx);
    ASSERT_GT(X, 0.0);
    const double latent = kL * X * height;
    std::printf("dt/%d: boundary %.6f, sensible %.6f, latent %.6f, front %.5f (%.2f %%)\n", f,
                boundary, sensible, latent, X, 100.0 * (sensible + latent - boundary) / boundary);
    EXPECT_NEAR(sensible + latent, boundary, balanceBound() * boundary);
  }
}

INSTANTIATE_TEST_SUITE_P(StepFactors, SolidificationE2E, ::testing::Values(1, 2, 4),
                         [](const ::testing::TestParamInfo<int>& i) {
                           return "dtOver" + std::to_string(i.param);
                         });

}  // namespace
}  // namespace kal::test
