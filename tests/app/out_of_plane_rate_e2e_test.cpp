// Generalized plane strain at a prescribed out-of-plane rate (object record words 19 and 20)
// through the engine binary: a plane-strain block compressed at rate V/H between a fixed
// bottom and a top moving down, free at its side, elongated out of plane at Z. With Z = V/(2H)
// the block is in uniaxial compression: it spreads at V/(2H) across, the effective rate is V/H
// and the force on the top is the flow stress times the width; with Z = V/H it does not spread
// and, its side free of stress, the force is 1/sqrt(3) of the flow stress times the width
// (the out-of-plane tension carries the rest). Both iterations.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fem2d/common/item_names.h"
#include "tests/support/engine_run.h"
#include "tests/support/model_builder.h"
#include "tests/support/stored_step.h"

namespace kal::test {
namespace {

constexpr double kK = 100.0, kM = 0.1;
constexpr double kW = 1.0, kH = 1.0, kV = 0.1;

struct Case {
  const char* name;
  double zOverRate;  // Z / (V / H)
  int method;        // 2 direct iteration, 1 Newton-Raphson
};

TEST(OutOfPlaneRateE2E, HomogeneousCompressionGivesTheAnalyticForceAndSpread) {
  const std::vector<Case> cases = {{"uniaxial, direct", 0.5, 2},
                                   {"uniaxial, Newton-Raphson", 0.5, 1},
                                   {"plane strain across, direct", 1.0, 2},
                                   {"plane strain across, Newton-Raphson", 1.0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir(ScratchDir::kStay);
    ModelSetup s = upsettingSetup(2, 4, 4, kW, kH, kV, kK, kM);
    s.stepsToRun = 1;
    s.iterationMethod = c.method;
    const double rate = kV / kH, Z = c.zOverRate * rate, spread = rate - Z;
    s.objectWords[{1, 19}] = 1.0;
    s.objectWords[{1, 20}] = Z;
    ASSERT_TRUE(writeDatabase((dir / "FOR003").string(), s));
    const EngineResult r = runEngine(dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.listing;
    const StoredStep st = lastStep(dir / "FOR003");
    ASSERT_EQ(st.status, 0);
    ASSERT_EQ(st.stepNo, 1);
    // Effective rate sqrt(2/3 (spread^2 + rate^2 + Z^2)) and the flow stress at it.
    const double ebar = std::sqrt(2.0 / 3.0 * (spread * spread + rate * rate + Z * Z));
    const double sigma = kK * std::pow(ebar, kM);
    // Top force per unit depth: (s_xx - s_yy) x width with the side free of stress.
    const double expected = 2.0 * sigma / (3.0 * ebar) * (spread + rate) * kW;
    const std::vector<double> frc = st.real(item::NODFRC), urz = st.real(item::URZ),
                              rz = st.real(item::RZ);
    double F = 0.0;
    for (int i = 0; i <= s.nx; ++i) F += frc[std::size_t(2 * blockNode(s, i, s.ny) - 1)];
    EXPECT_NEAR(-F, expected, 1e-4 * expected);
    const std::vector<double> eps = st.real(item::EPSRAT);
    for (double e : eps) EXPECT_NEAR(e, ebar, 1e-4 * ebar);
    for (int n = 1; n <= (s.nx + 1) * (s.ny + 1); ++n) {
      const double ux = urz[std::size_t(2 * n - 2)];
      const double x0 = rz[std::size_t(2 * n - 2)] - ux * s.timePerStep;
      EXPECT_NEAR(ux, spread * x0, 1e-4 * kV) << n;
    }
  }
}

}  // namespace
}  // namespace kal::test
