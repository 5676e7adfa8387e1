// Forging between rigid dies through contact: a cylinder compressed by a moving flat top
// die on a fixed flat bottom die, against the analytic homogeneous solution and against
// the prescribed-velocity models of the same block (frictionless and sticking).
//
// The start step holds the top and bottom nodes in contact with their dies (node codes
// -2 and -3).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fem2d/common/item_names.h"
#include "tests/support/database_compare.h"
#include "tests/support/engine_run.h"
#include "tests/support/model_builder.h"
#include "tests/support/stored_step.h"

namespace kal::test {
namespace {

constexpr double kK = 100.0, kM = 0.1;
constexpr double kR = 1.0, kH = 1.0, kV = 0.1;

// The upsetting block with its top and bottom given by flat rigid dies instead of prescribed
// axial velocities; only the axis is held. Boundary 2 is the top die, 3 the bottom die.
ModelSetup dieSpec(double friction) {
  ModelSetup s = upsettingSetup(1, 4, 4, kR, kH, kV, kK, kM);
  s.friction = friction;
  touchFlatDies(s);
  flatDies(s, -kR, 2.0 * kR, kH, kV);
  return s;
}

// Runs a model; false when the run stopped at a part that is not available in this build.
bool runModel(const ModelSetup& spec, ScratchDir& dir, EngineResult& r) {
  EXPECT_TRUE(writeDatabase((dir / "FOR003").string(), spec));
  r = runEngine(dir.path());
  return r.listing.find("is not available in this build") == std::string::npos;
}

// Axial force on the bottom of the block, over the full circle.
double bottomForce(const ModelSetup& spec, const StoredStep& s) {
  const std::vector<double> frc = s.real(item::NODFRC);
  double F = 0.0;
  for (int i = 0; i <= spec.nx; ++i)
    F += frc[static_cast<std::size_t>(2 * blockNode(spec, i, 0) - 1)];
  return 2.0 * M_PI * F;
}

TEST(DieForgingE2E, FrictionlessFlatDiesGiveTheHomogeneousSolutionTo30PercentReduction) {
  ScratchDir dir(ScratchDir::kStay);
  ModelSetup spec = dieSpec(0.0);
  const int steps = 60;  // 0.005 of height a step
  spec.stepsToRun = steps;
  spec.keepInterval = 1;
  EngineResult r;
  ASSERT_TRUE(runModel(spec, dir, r)) << r.listing;
  ASSERT_EQ(r.exitCode, 0) << r.listing;
  const std::vector<int> stored = storedStepNumbers(dir / "FOR003");
  ASSERT_EQ(stored.back(), steps);
  int checked = 0;
  for (int index = 1; index <= static_cast<int>(stored.size()); ++index) {
    const StoredStep s = readStep(dir / "FOR003", index);
    if (s.stepNo < 1) continue;
    SCOPED_TRACE(s.stepNo);
    // The height at the start of the step gives the rate and the cross-section.
    const double h = kH - kV * spec.timePerStep * (s.stepNo - 1);
    const double rate = kV / h, sigma = kK * std::pow(rate, kM);
    // Homogeneous velocities over the step-start coordinates (the stored ones are updated).
    const std::vector<double> rz = s.real(item::RZ), urz = s.real(item::URZ);
    const double dt = spec.timePerStep;
    const int outer = blockNode(spec, spec.nx, 0);
    const double R = rz[std::size_t(2 * outer - 2)] - urz[std::size_t(2 * outer - 2)] * dt;
    const double area = M_PI * R * R;
    EXPECT_NEAR(bottomForce(spec, s), area * sigma, 1e-3 * area * sigma);
    for (int n = 1; n <= 25; ++n) {
      const double ux = urz[std::size_t(2 * n - 2)], uy = urz[std::size_t(2 * n - 1)];
      const double x0 = rz[std::size_t(2 * n - 2)] - ux * dt,
                   y0 = rz[std::size_t(2 * n - 1)] - uy * dt;
      EXPECT_NEAR(ux, 0.5 * kV * x0 / h, 1e-5 * kV) << n;
      EXPECT_NEAR(uy, -kV * y0 / h, 1e-5 * kV) << n;
    }
    ++checked;
  }
  EXPECT_EQ(checked, steps);
  (void)r;
}

TEST(DieForgingE2E, FrictionlessDiesGiveThePrescribedVelocityModel) {
  ScratchDir a(ScratchDir::kStay), b(ScratchDir::kStay);
  ModelSetup dies = dieSpec(0.0), held = upsettingSetup(1, 4, 4, kR, kH, kV, kK, kM);
  dies.stepsToRun = held.stepsToRun = 1;
  EngineResult r;
  ASSERT_TRUE(runModel(dies, a, r)) << r.listing;
  ASSERT_EQ(r.exitCode, 0) << r.listing;
  ASSERT_TRUE(runModel(held, b, r));
  const StoredStep s = lastStep(a / "FOR003"), t = lastStep(b / "FOR003");
  const std::vector<double> u = s.real(item::URZ), v = t.real(item::URZ);
  for (std::size_t i = 0; i < 50; ++i) EXPECT_NEAR(u[i], v[i], 1e-5 * kV) << i;
  EXPECT_NEAR(bottomForce(dies, s), bottomForce(held, t), 1e-5 * std::fabs(bottomForce(held, t)));
}

// The Newton-Raphson iteration (tangent friction with residual terms) stores the solution of
// the direct iteration (secant friction, prescribed terms on the right-hand side).
TEST(DieForgingE2E, NewtonRaphsonAndDirectIterationAgreeUnderFriction) {
  std::vector<double> force, velocity[2];
  for (int method : {2, 1}) {
    SCOPED_TRACE(method);
    ScratchDir dir(ScratchDir::kStay);
    ModelSetup spec = dieSpec(0.5);
    spec.stepsToRun = 1;
    spec.iterationMethod = method;
    EngineResult r;
    ASSERT_TRUE(runModel(spec, dir, r)) << r.listing;
    ASSERT_EQ(r.exitCode, 0) << r.listing;
    if (method == 1) {
      EXPECT_NE(r.listing.find(" CONVENTIONAL NEWTON RAPHSON METHOD "), std::string::npos);
    }
    const StoredStep s = lastStep(dir / "FOR003");
    force.push_back(bottomForce(spec, s));
    velocity[force.size() - 1] = s.real(item::URZ);
  }
  EXPECT_NEAR(force[1], force[0], 1e-4 * force[0]);
  for (std::size_t i = 0; i < 50; ++i) EXPECT_NEAR(velocity[1][i], velocity[0][i], 1e-5 * kV) << i;
}

TEST(DieForgingE2E, ShearFrictionForceLiesBetweenFrictionlessAndSticking) {
  // The sticking model: top and bottom nodes held radially as well.
  ModelSetup stick = upsettingSetup(1, 4, 4, kR, kH, kV, kK, kM);
  for (int i = 1; i <= stick.nx; ++i) {
    stick.velocities.push_back({blockNode(stick, i, 0), 1, 0.0, 1, 0});
    stick.velocities.push_back({blockNode(stick, i, stick.ny), 1, 0.0, 1, 0});
  }
  stick.stepsToRun = 1;
  ScratchDir sd(ScratchDir::kStay);
  EngineResult r;
  ASSERT_TRUE(runModel(stick, sd, r));
  const double Fstick = bottomForce(stick, lastStep(sd / "FOR003"));
  const double Ffree = M_PI * kR * kR * kK * std::pow(kV / kH, kM);
  std::vector<double> forces;
  for (double m : {0.2, 0.5, 1.0}) {
    SCOPED_TRACE(m);
    ScratchDir dir(ScratchDir::kStay);
    ModelSetup spec = dieSpec(m);
    spec.stepsToRun = 1;
    ASSERT_TRUE(runModel(spec, dir, r)) << r.listing;
    ASSERT_EQ(r.exitCode, 0) << r.listing;
    const StoredStep s = lastStep(dir / "FOR003");
    forces.push_back(bottomForce(spec, s));
    // The free surface barrels: the middle of the side moves out faster than its ends.
    const std::vector<double> urz = s.real(item::URZ);
    const double mid = urz[std::size_t(2 * blockNode(spec, spec.nx, 2) - 2)];
    const double top = urz[std::size_t(2 * blockNode(spec, spec.nx, spec.ny) - 2)];
    EXPECT_GT(mid, top);
  }
  EXPECT_GT(forces[0], Ffree);
  EXPECT_GT(forces[1], forces[0]);
  EXPECT_GT(forces[2], forces[1]);
  EXPECT_LT(forces[2], Fstick);
  // A shear factor well above 1 (the segment law is not capped) holds the interface: the
  // held-node force within 0.1 %.
  {
    ScratchDir dir(ScratchDir::kStay);
    ModelSetup spec = dieSpec(5.0);
    spec.stepsToRun = 1;
    ASSERT_TRUE(runModel(spec, dir, r));
    ASSERT_EQ(r.exitCode, 0) << r.listing;
    EXPECT_NEAR(bottomForce(spec, lastStep(dir / "FOR003")), Fstick, 1e-3 * Fstick);
  }
  // Nodes coded in contact in both directions stick to their die: the held-node model.
  ScratchDir dir(ScratchDir::kStay);
  ModelSetup spec = dieSpec(0.0);
  spec.stepsToRun = 1;
  for (int i = 1; i <= spec.nx; ++i) {
    spec.velocities.push_back({blockNode(spec, i, spec.ny), 1, 0.0, -2, 0});
    spec.velocities.push_back({blockNode(spec, i, 0), 1, 0.0, -3, 0});
  }
  ASSERT_TRUE(runModel(spec, dir, r));
  ASSERT_EQ(r.exitCode, 0) << r.listing;
  EXPECT_NEAR(bottomForce(spec, lastStep(dir / "FOR003")), Fstick, 0.01 * Fstick);
}

// Coulomb friction with a large coefficient: the friction stress mu p is capped at the shear
// flow stress k, so the interface carries the stress of shear factor 1 and the die force is
// that of m = 1, a little below the held-node model (top and bottom nodes held radially).
TEST(DieForgingE2E, LargeCoulombCoefficientSticksAtTheShearFlowStress) {
  ModelSetup stick = upsettingSetup(1, 4, 4, kR, kH, kV, kK, kM);
  for (int i = 1; i <= stick.nx; ++i) {
    stick.velocities.push_back({blockNode(stick, i, 0), 1, 0.0, 1, 0});
    stick.velocities.push_back({blockNode(stick, i, stick.ny), 1, 0.0, 1, 0});
  }
  ModelSetup coulomb = dieSpec(10.0), shear = dieSpec(1.0);
  coulomb.frictionType = 2;
  std::vector<double> F;
  for (ModelSetup* spec : {&stick, &coulomb, &shear}) {
    spec->stepsToRun = 1;
    ScratchDir dir(ScratchDir::kStay);
    EngineResult r;
    ASSERT_TRUE(runModel(*spec, dir, r)) << r.listing;
    ASSERT_EQ(r.exitCode, 0) << r.listing;
    F.push_back(bottomForce(*spec, lastStep(dir / "FOR003")));
  }
  EXPECT_NEAR(F[1], F[2], 1e-4 * F[2]);
  EXPECT_LT(F[1], F[0]);
  EXPECT_NEAR(F[1], F[0], 0.03 * F[0]);
}

// The same database in gives the same steps out, bit for bit (the timer seconds aside).
TEST(DieForgingE2E, RunsWithFrictionAreDeterministic) {
  ScratchDir a(ScratchDir::kStay), b(ScratchDir::kStay);
  ModelSetup spec = dieSpec(0.5);
  spec.stepsToRun = 3;
  EngineResult r;
  for (ScratchDir* dir : {&a, &b}) {
    ASSERT_TRUE(runModel(spec, *dir, r)) << r.listing;
    ASSERT_EQ(r.exitCode, 0) << r.listing;
  }
  const StoredStepComparison c = compareStoredSteps(a / "FOR003", b / "FOR003");
  EXPECT_TRUE(c.differences.empty()) << c.differences.front();
}

// Two stacked blocks (the upper one a slave on the lower one) between frictionless dies
// deform as the one block of their joint height: the homogeneous force.
TEST(DieForgingE2E, StackedBlocksActAsOne) {
  ModelSetup s = stackedBlocksBetweenDies(kR, kH, kV, kK, kM);
  s.stepsToRun = 1;
  s.contactPairs = {{2, 3, 1.0}, {1, 4, 1.0}, {2, 1, 1.0}};
  ScratchDir dir(ScratchDir::kStay);
  EngineResult r;
  ASSERT_TRUE(runModel(s, dir, r)) << r.listing;
  ASSERT_EQ(r.exitCode, 0) << r.listing;
  const StoredStep st = lastStep(dir / "FOR003");
  const double F = bottomForce(s, st), expected = M_PI * kR * kR * kK * std::pow(kV / kH, kM);
  EXPECT_NEAR(F, expected, 1e-3 * expected) << r.listing;
  const std::vector<double> urz = st.real(item::URZ);
  for (int i = 0; i <= 4; ++i)
    EXPECT_NEAR(urz[std::size_t(2 * secondBlockNode(s, i, 0) - 1)], -0.5 * kV, 1e-4 * kV) << i;
}

// Plane-strain compression of a wide thin strip between flat dies with shear friction m: the
// mean die pressure follows the slab estimate p / S = 1 + m w / (4 h) (w the full width, S
// the plane-strain flow stress 2 sigma / sqrt(3), the pressure of frictionless dies).
TEST(DieForgingE2E, PlaneStrainStripFollowsTheFrictionHill) {
  const double halfWidth = 2.0, h = 0.5, V = 0.05;
  for (double m : {0.3, 0.8}) {
    SCOPED_TRACE(m);
    ModelSetup s = upsettingSetup(2, 24, 4, halfWidth, h, V, kK, kM);
    s.friction = m;
    s.stepsToRun = 1;
    touchFlatDies(s);
    flatDies(s, -halfWidth, 3.0 * halfWidth, h, V);
    ScratchDir dir(ScratchDir::kStay);
    EngineResult r;
    ASSERT_TRUE(runModel(s, dir, r)) << r.listing;
    ASSERT_EQ(r.exitCode, 0) << r.listing;
    const StoredStep st = lastStep(dir / "FOR003");
    const std::vector<double> frc = st.real(item::NODFRC);
    double F = 0.0;  // per unit depth, over the half-width
    for (int i = 0; i <= s.nx; ++i) F += frc[static_cast<std::size_t>(2 * blockNode(s, i, 0) - 1)];
    // Flow stress at the effective rate 2 / sqrt(3) x V / h.
    const double S = 2.0 / std::sqrt(3.0) * kK * std::pow(2.0 / std::sqrt(3.0) * V / h, kM);
    const double slab = 1.0 + m * 2.0 * halfWidth / (4.0 * h);
    EXPECT_NEAR(F / halfWidth / S, slab, 0.05 * slab);
  }
}

}  // namespace
}  // namespace kal::test
