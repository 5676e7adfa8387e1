// Friction laws read from the database through the engine: a cylinder upset between flat
// rigid dies whose shear factor comes from a three-variable table over (contact pressure,
// interface temperature, surface expansion) instead of the pair's constant.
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

constexpr double kK = 100.0, kM = 0.1, kR = 1.0, kH = 1.0, kV = 0.1;

// The block of n x n elements between a moving flat top die and a fixed flat bottom die
// (boundaries 2 and 3), held only on the axis, at 20 degrees.
ModelSetup dieSpec(double friction, int n = 4) {
  ModelSetup s = upsettingSetup(1, n, n, kR, kH, kV, kK, kM);
  s.friction = friction;
  s.temperature = 20.0;
  s.stepsToRun = 1;
  touchFlatDies(s);
  flatDies(s, -kR, 2.0 * kR, kH, kV);
  return s;
}

// Law code 5 on table 1: pressure axis (0, 1e4), temperature axis (0, 1000), expansion axis
// (0.5, 2); m = m20 + 0.0004 (T - 20) + 2e-4 p (e - 0.5): m20 at 20 degrees without the
// pressure term (`flat`), above it with.
ModelSetup tableSpec(double m20, bool flat) {
  ModelSetup s = dieSpec(0.9);  // the constant is not used
  std::vector<double> dat = {0.0, 1.0e4, 0.0, 1000.0, 0.5, 2.0};
  for (double e : {0.5, 2.0})
    for (double T : {0.0, 1000.0})
      for (double p : {0.0, 1.0e4})
        dat.push_back(m20 + 0.0004 * (T - 20.0) + (flat ? 0.0 : 2e-4 * p * (e - 0.5)));
  s.realItems[item::TABDAT] = dat;
  s.intItems[item::TABDIR] = {1, 0, static_cast<std::int32_t>(dat.size()) + 1, 0};
  s.pairWords = {{5, 1.0}, {6, 5.0}, {25, 2.0}, {26, 2.0}, {27, 2.0}};
  return s;
}

// Axial force on the bottom of the block, over the full circle.
double bottomForce(const ModelSetup& spec, const ScratchDir& dir) {
  const std::vector<double> frc = lastStep(dir / "FOR003").real(item::NODFRC);
  double F = 0.0;
  for (int i = 0; i <= spec.nx; ++i)
    F += frc[static_cast<std::size_t>(2 * blockNode(spec, i, 0) - 1)];
  return 2.0 * M_PI * F;
}

double run(const ModelSetup& spec) {
  ScratchDir dir(ScratchDir::kStay);
  EXPECT_TRUE(writeDatabase((dir / "FOR003").string(), spec));
  const EngineResult r = runEngine(dir.path());
  EXPECT_EQ(r.listing.find("is not available in this build"), std::string::npos) << r.listing;
  EXPECT_EQ(r.exitCode, 0) << r.listing;
  return bottomForce(spec, dir);
}

TEST(FrictionLawsE2E, ThreeVariableTableGivesTheShearFactorOfItsInterfaceState) {
  // At the run's 20 degrees the flat table holds 0.3 and 0.6: the forces of the constants.
  for (double m : {0.3, 0.6}) {
    SCOPED_TRACE(m);
    const double constant = run(dieSpec(m)), table = run(tableSpec(m, true));
    EXPECT_NEAR(table, constant, 1e-9 * constant);
  }
  // With the pressure term the factor grows with the contact pressure (the traction of the
  // step before), and so does the force of a later step.
  ModelSetup plain = dieSpec(0.3), table = tableSpec(0.3, false);
  plain.stepsToRun = table.stepsToRun = 3;
  const double Fp = run(plain), Ft = run(table);
  EXPECT_GT(Ft, Fp * (1.0 + 1e-6));
}

}  // namespace
}  // namespace kal::test

namespace kal::test {
namespace {

// Sticking by a shear factor of 1 against the held-node model (top and bottom nodes held
// radially): the friction stress is capped at the shear flow stress of the slave element,
// while held nodes take whatever reaction the elements give them. The gap is a matter of the
// mesh: it shrinks as the mesh is refined and is within 1 % on a 16 x 16 mesh.
TEST(FrictionLawsE2E, ShearFactorOneApproachesTheHeldNodeModelAsTheMeshIsRefined) {
  std::vector<double> gap;
  for (int n : {4, 8, 16}) {
    SCOPED_TRACE(n);
    ModelSetup held = upsettingSetup(1, n, n, kR, kH, kV, kK, kM);
    held.stepsToRun = 1;
    for (int i = 1; i <= n; ++i) {
      held.velocities.push_back({blockNode(held, i, 0), 1, 0.0, 1, 0});
      held.velocities.push_back({blockNode(held, i, n), 1, 0.0, 1, 0});
    }
    const double Fheld = run(held), F1 = run(dieSpec(1.0, n));
    EXPECT_LT(F1, Fheld);
    gap.push_back(1.0 - F1 / Fheld);
  }
  EXPECT_LT(gap[1], 0.7 * gap[0]);
  EXPECT_LT(gap[2], 0.7 * gap[1]);
  EXPECT_LT(gap[2], 0.01);
}

}  // namespace
}  // namespace kal::test

namespace kal::test {
namespace {

// A cylinder of a rate-independent material (flow stress K, so k = K / sqrt(3) everywhere)
// upset in the geometry with a circumferential velocity: the bottom die turns at omega about
// the axis while the top face and the axis are held circumferentially. The bottom face slides
// on the die under the shear factor m, so the torque on it is that of rings of area
// dA = 2 pi r dr at radius r: T = integral of m k r dA = 2 pi m k R^3 / 3.
TEST(FrictionLawsE2E, TurningDieDragsTheBottomFaceWithTheTorqueOfTheShearFactor) {
  const double m = 0.5, omega = 1.0, dt = 0.05;
  for (int method : {2, 1}) {
    SCOPED_TRACE(method);
    ModelSetup s = upsettingSetup(3, 4, 4, kR, kH, kV, kK, 0.0);
    s.withDies = true, s.friction = m, s.stepsToRun = 1, s.iterationMethod = method;
    s.velocities.clear();
    for (int j = 0; j <= s.ny; ++j)
      for (int dof : {1, 3}) s.velocities.push_back({blockNode(s, 0, j), dof, 0.0, 1, 0});
    for (int i = 0; i <= s.nx; ++i) {
      s.velocities.push_back({blockNode(s, i, s.ny), 2, 0.0, -2, 0});
      s.velocities.push_back({blockNode(s, i, s.ny), 3, 0.0, 1, 0});
      s.velocities.push_back({blockNode(s, i, 0), 2, 0.0, -3, 0});
    }
    s.top = DieLine{-kR, kH, 2.0 * kR, kH, kV, 0.0, -1.0};
    s.bottom = DieLine{2.0 * kR, 0.0, -kR, 0.0, 0.0, 0.0, 1.0, omega};
    ScratchDir dir(ScratchDir::kStay);
    ASSERT_TRUE(writeDatabase((dir / "FOR003").string(), s));
    const EngineResult r = runEngine(dir.path());
    ASSERT_EQ(r.listing.find("is not available in this build"), std::string::npos) << r.listing;
    ASSERT_EQ(r.exitCode, 0) << r.listing;
    const StoredStep st = lastStep(dir / "FOR003");
    const std::vector<double> frc = st.real(item::NODFRC), urz = st.real(item::URZ),
                              rz = st.real(item::RZ);
    double torque = 0.0;
    for (int i = 0; i <= s.nx; ++i) {
      const std::size_t n = static_cast<std::size_t>(blockNode(s, i, 0));
      const double x = rz[2 * n - 2] - urz[3 * n - 3] * dt;  // the step-start radius
      if (i > 0) {
        EXPECT_LT(urz[3 * n - 1], omega * x);
      }  // the face slides on the die
      torque += 2.0 * M_PI * x * frc[3 * n - 1];
    }
    const double k = kK / std::sqrt(3.0), expected = 2.0 * M_PI * m * k * kR * kR * kR / 3.0;
    EXPECT_NEAR(torque, expected, 1e-3 * expected);
  }
}

}  // namespace
}  // namespace kal::test

namespace kal::test {
namespace {

// A pair whose law code is -1 takes its friction from user routine 1. The kit's routine
// answers 0 (a frictionless run); an engine linked with a user routine that answers a shear
// factor of 0.5 for the contact points it is given runs as the constant 0.5 does.
TEST(FrictionLawsE2E, UserFrictionRoutineOfTheLinkedKitGivesTheFriction) {
  ModelSetup user = dieSpec(0.9);  // the constant is not used
  user.pairWords = {{6, -1.0}};
  const double Fhalf = run(dieSpec(0.5)), Fnone = run(dieSpec(0.0));
  ScratchDir kit(ScratchDir::kStay), linked(ScratchDir::kStay);
  for (ScratchDir* d : {&kit, &linked}) {
    ASSERT_TRUE(writeDatabase((*d / "FOR003").string(), user));
    const EngineResult r =
        d == &kit ? runEngine(d->path()) : runEngine(d->path(), {}, 0.0, KAL_USER_FRICTION_ENGINE);
    ASSERT_EQ(r.exitCode, 0) << r.listing;
  }
  EXPECT_NEAR(bottomForce(user, kit), Fnone, 1e-9 * Fnone);
  EXPECT_NEAR(bottomForce(user, linked), Fhalf, 1e-9 * Fhalf);
  EXPECT_GT(Fhalf, Fnone * 1.01);
}

}  // namespace
}  // namespace kal::test
