// Free-end torsion of a solid cylinder of a rate-independent material through the engine, in
// the geometry with a circumferential velocity.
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

constexpr double kK = 100.0, kR = 1.0, kH = 1.0, kOmega = 1.0, kLimit = 1.0e-4;

// The bottom face is held, the top face turns at omega about the axis and is free axially,
// the outer surface is free. The uniform twist w = omega r z / H is bilinear in each element,
// so the mesh holds it exactly: e_z-theta = omega r / H is the only rate, and the shear stress
// is k = K / sqrt(3) wherever the material flows.
ModelSetup torsionSpec(int n, int layers) {
  ModelSetup s = upsettingSetup(3, n, layers, kR, kH, 0.0, kK, 0.0);
  s.stepsToRun = 1;
  s.limitingRate = kLimit;
  s.velocities.clear();
  for (int j = 0; j <= layers; ++j)
    for (int dof : {1, 3}) s.velocities.push_back({blockNode(s, 0, j), dof, 0.0, 1, 0});
  s.velocities.push_back({blockNode(s, 0, 0), 2, 0.0, 1, 0});
  for (int i = 1; i <= n; ++i) {
    s.velocities.push_back({blockNode(s, i, 0), 2, 0.0, 1, 0});
    s.velocities.push_back({blockNode(s, i, 0), 3, 0.0, 1, 0});
    s.velocities.push_back({blockNode(s, i, layers), 3, kOmega * i * kR / n, 1, 0});
  }
  return s;
}

struct TorsionRun {
  std::vector<double> efs, rate;
  double torque = 0.0;
};

TorsionRun runTorsion(const ModelSetup& s) {
  TorsionRun out;
  ScratchDir dir(ScratchDir::kStay);
  EXPECT_TRUE(writeDatabase((dir / "FOR003").string(), s));
  const EngineResult r = runEngine(dir.path());
  EXPECT_EQ(r.listing.find("stopped by ERROR"), std::string::npos) << r.listing;
  EXPECT_EQ(r.exitCode, 0) << r.listing;
  const StoredStep st = lastStep(dir / "FOR003");
  out.efs = st.real(item::EFSTRS), out.rate = st.real(item::EPSRAT);
  const std::vector<double> frc = st.real(item::NODFRC), rz = st.real(item::RZ);
  if (frc.empty() || rz.empty()) return out;
  for (int i = 0; i <= s.nx; ++i) {
    const std::size_t node = static_cast<std::size_t>(blockNode(s, i, s.ny));
    out.torque += 2.0 * M_PI * rz[2 * node - 2] * frc[3 * node - 1];
  }
  return out;
}

// Fully plastic torque: T = integral of k r 2 pi r dr over the radius. The 2 x 2 rule
// integrates the r^2 of the element power exactly, so the mesh gives it to the solver's
// tolerance whatever its size.
const double kTorque = 2.0 * M_PI * kK * kR * kR * kR / (3.0 * std::sqrt(3.0));

// One layer of elements: the twist is forced through the height, every element flows at
// omega r / (H sqrt 3) at its centre radius and stores the flow stress K as its effective
// stress (the two circumferential shears belong in it).
TEST(TorsionE2E, FullyPlasticCylinderStoresTheFlowStressAndCarriesTheClosedFormTorque) {
  for (int n : {2, 4, 8}) {
    SCOPED_TRACE(n);
    const TorsionRun t = runTorsion(torsionSpec(n, 1));
    ASSERT_EQ(t.efs.size(), static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      SCOPED_TRACE(i + 1);
      const double rc = (i + 0.5) * kR / n;
      EXPECT_NEAR(t.rate[i], kOmega * rc / (kH * std::sqrt(3.0)), 1e-6 * t.rate[i]);
      EXPECT_NEAR(t.efs[i], kK, 1e-6 * kK);
    }
    EXPECT_NEAR(t.torque, kTorque, 1e-6 * kTorque);
  }
}

// Several layers: the rigid-perfectly-plastic twist is not unique and gathers in some layers,
// leaving the rest nearly rigid. An element at or above the limiting strain rate stores K; one
// below it is in the linear-viscous rigid zone and stores K rate / limit. The torque does not
// depend on where the twist goes.
TEST(TorsionE2E, LayeredCylinderStoresTheFlowStressAboveTheLimitingRateOnly) {
  const int n = 4;
  const TorsionRun t = runTorsion(torsionSpec(n, n));
  ASSERT_EQ(t.efs.size(), static_cast<std::size_t>(n * n));
  int flowing = 0;
  for (std::size_t e = 0; e < t.efs.size(); ++e) {
    SCOPED_TRACE(e + 1);
    const bool flows = t.rate[e] >= kLimit;
    flowing += flows ? 1 : 0;
    EXPECT_NEAR(t.efs[e], flows ? kK : kK * t.rate[e] / kLimit, 1e-6 * kK);
  }
  EXPECT_GE(flowing, n);  // at least one layer takes the twist
  EXPECT_NEAR(t.torque, kTorque, 1e-6 * kTorque);
}

// A database of this geometry whose element stress and strain-rate rows hold four components
// cannot keep the circumferential shears: the run stops as a damaged database before any step.
TEST(TorsionE2E, FourComponentRowsInTheCircumferentialGeometryStopTheRun) {
  ModelSetup s = torsionSpec(2, 1);
  for (int k : {item::ELMSTS, item::ELMSRC, item::ELMRES}) {
    s.realItems[k] = std::vector<double>(4 * 2, 0.0);
    s.realRowLengths[k] = 4;
  }
  ScratchDir dir(ScratchDir::kStay);
  ASSERT_TRUE(writeDatabase((dir / "FOR003").string(), s));
  const EngineResult r = runEngine(dir.path());
  EXPECT_NE(r.listing.find("needs six stress and strain-rate components"), std::string::npos)
      << r.listing;
  EXPECT_NE(r.listing.find("MOXT1011"), std::string::npos) << r.listing;
  EXPECT_EQ(r.listing.find("STEP NUMBER"), std::string::npos) << r.listing;
}

}  // namespace
}  // namespace kal::test
