// Elasto-plastic and elastic objects through the engine binary: a cylinder with linear
// hardening compressed between frictionless boundaries (prescribed velocities, then rigid
// dies through contact), elastic first and then plastic, against the closed forms of uniaxial
// stress; Lame's thick cylinder as an elastic object.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "fem2d/common/item_names.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_record.h"
#include "tests/support/engine_run.h"
#include "tests/support/model_builder.h"
#include "tests/support/stored_step.h"

namespace kal::test {
namespace {

constexpr double kE = 2.0e5, kNu = 0.3, kS0 = 200.0, kH = 2000.0;

// Frictionless upsetting of an elasto-plastic cylinder (radius R, height H, top speed V,
// time per step dt), yield stress s0 + H eps_p (flow model 6); n x n elements, or a
// plane-strain block with geometry 2.
ModelSetup epUpsetting(double V, double dt, int steps, int geometry = 1, int n = 4) {
  ModelSetup s = elastoPlasticUpsettingSetup(geometry, n, V, dt, kS0, kH);
  s.youngs = kE, s.poisson = kNu;
  s.stepsToRun = steps;
  return s;
}

// Axial force of the stored step from the nodal forces of the top row (2 pi per radian).
double axialForce(const ModelSetup& spec, const StoredStep& s) {
  const std::vector<double> frc = s.real(item::NODFRC);
  double F = 0.0;
  for (int i = 0; i <= spec.nx; ++i)
    F += frc[static_cast<std::size_t>(2 * blockNode(spec, i, spec.ny) - 1)];
  return 2.0 * M_PI * F;
}

StoredStep runToEnd(const ModelSetup& spec, std::string* listing = nullptr,
                    const char* switchFile = nullptr) {
  ScratchDir dir(ScratchDir::kStay);
  EXPECT_TRUE(writeDatabase((dir / "FOR003").string(), spec));
  if (switchFile != nullptr) std::ofstream(dir / switchFile) << "1\n";
  EngineResult r = runEngine(dir.path());
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.listing.find("Simulation is completed"), std::string::npos) << r.listing;
  if (listing != nullptr) *listing = r.listing;
  return lastStep(dir / "FOR003");
}

// The stored stresses and velocities of run `d` are those of run `v`.
void expectSameSolution(const StoredStep& d, const StoredStep& v) {
  const std::vector<double> sv = v.real(item::ELMSTS), sd = d.real(item::ELMSTS);
  const std::vector<double> uv = v.real(item::URZ), ud = d.real(item::URZ);
  ASSERT_EQ(sv.size(), sd.size());
  for (std::size_t i = 0; i < sv.size(); ++i) EXPECT_NEAR(sd[i], sv[i], 1e-6 * kS0) << i;
  ASSERT_EQ(uv.size(), ud.size());
  for (std::size_t i = 0; i < uv.size(); ++i) EXPECT_NEAR(ud[i], uv[i], 1e-8) << i;
}

// One elastic step (strain 5e-4): uniaxial stress E times the mid-step strain increment at
// every element, no radial stress, the radius grown by nu times the strain, the force
// pi R^2 sigma.
TEST(ElastoPlasticE2E, ElasticCompressionOfACylinderGivesUniaxialStress) {
  const ModelSetup spec = epUpsetting(0.01, 0.05, 1);
  const StoredStep s = runToEnd(spec);
  ASSERT_EQ(s.status, 0);
  const std::vector<double> sig = s.real(item::ELMSTS);
  ASSERT_EQ(sig.size(), 64u);
  const double strain = 0.01 * 0.05 / (1.0 - 0.5 * 0.01 * 0.05);
  for (int e = 0; e < 16; ++e) {
    EXPECT_NEAR(sig[4 * e + 1], -kE * strain, 1e-6 * kE * strain) << "element " << e + 1;
    EXPECT_NEAR(sig[4 * e], 0.0, 1e-6 * kE * strain) << "element " << e + 1;
    EXPECT_NEAR(sig[4 * e + 2], 0.0, 1e-6 * kE * strain) << "element " << e + 1;
  }
  const std::vector<double> rz = s.real(item::RZ);
  const double R = rz[static_cast<std::size_t>(2 * (blockNode(spec, spec.nx, spec.ny) - 1))];
  EXPECT_NEAR(R, 1.0 + kNu * strain, 1e-3 * kNu * strain);
  EXPECT_NEAR(axialForce(spec, s), -M_PI * R * R * kE * strain, 1e-5 * M_PI * kE * strain);
}

// Twenty steps to 5 % reduction: the axial stress and the force pi R^2 sigma_y follow the
// closed form of uniaxial compression with linear hardening, sigma = (s0 + H e)/(1 + H/E)
// at the logarithmic strain e, R the stored current radius.
TEST(ElastoPlasticE2E, PlasticUpsettingForceFollowsTheHardeningCurve) {
  const double V = 0.05, dt = 0.05;
  const int steps = 20;
  const ModelSetup spec = epUpsetting(V, dt, steps);
  const StoredStep s = runToEnd(spec);
  ASSERT_EQ(s.status, 0);
  EXPECT_EQ(s.stepNo, steps);
  const double e = -std::log(1.0 - V * dt * steps);
  const double sigma = (kS0 + kH * e) / (1.0 + kH / kE);
  const std::vector<double> sig = s.real(item::ELMSTS), rz = s.real(item::RZ);
  for (int el = 0; el < 16; ++el)
    EXPECT_NEAR(sig[4 * el + 1], -sigma, 1e-3 * sigma) << "element " << el + 1;
  const double R = rz[static_cast<std::size_t>(2 * (blockNode(spec, spec.nx, spec.ny) - 1))];
  EXPECT_GT(R, 1.02);
  EXPECT_NEAR(axialForce(spec, s), -M_PI * R * R * sigma, 1e-2 * M_PI * R * R * sigma);
}

// The same upsetting to 5 % reduction between rigid flat dies through frictionless contact
// (the top die moving down, the bottom die fixed, only the axis held): the die force is
// pi R^2 sigma_y at the hardened yield stress, R the stored current radius, and the block
// stays a cylinder.
TEST(ElastoPlasticE2E, UpsettingBetweenFrictionlessDiesGivesTheYieldForce) {
  const double V = 0.05, dt = 0.05;
  const int steps = 20;
  ModelSetup spec = epUpsetting(V, dt, steps);
  spec.withDies = true;
  spec.friction = 0.0;
  spec.velocities.clear();
  for (int j = 0; j <= spec.ny; ++j)
    spec.velocities.push_back({blockNode(spec, 0, j), 1, 0.0, 1, 0});
  for (int i = 0; i <= spec.nx; ++i) {
    spec.velocities.push_back({blockNode(spec, i, spec.ny), 2, 0.0, -2, 0});
    spec.velocities.push_back({blockNode(spec, i, 0), 2, 0.0, -3, 0});
  }
  // The block lies on the right of each die's direction of travel.
  spec.top = DieLine{-1.0, 1.0, 2.0, 1.0, V, 0.0, -1.0};
  spec.bottom = DieLine{2.0, 0.0, -1.0, 0.0, 0.0, 0.0, 1.0};
  std::string listing;
  const StoredStep s = runToEnd(spec, &listing);
  ASSERT_EQ(s.status, 0) << listing;
  ASSERT_EQ(s.stepNo, steps) << listing;
  const double e = -std::log(1.0 - V * dt * steps);
  const double sigma = (kS0 + kH * e) / (1.0 + kH / kE);
  const std::vector<double> sig = s.real(item::ELMSTS), rz = s.real(item::RZ);
  for (int el = 0; el < 16; ++el)
    EXPECT_NEAR(sig[4 * el + 1], -sigma, 1e-3 * sigma) << "element " << el + 1;
  const double R = rz[static_cast<std::size_t>(2 * (blockNode(spec, spec.nx, spec.ny) - 1))];
  for (int j = 0; j <= spec.ny; ++j)
    EXPECT_NEAR(rz[static_cast<std::size_t>(2 * (blockNode(spec, spec.nx, j) - 1))], R, 1e-6)
        << "side node " << j;
  EXPECT_NEAR(rz[static_cast<std::size_t>(2 * blockNode(spec, 0, spec.ny) - 1)],
              1.0 - V * dt * steps, 1e-9);
  const double F = M_PI * R * R * sigma;
  const std::vector<double> frc = s.real(item::NODFRC);
  double bottom = 0.0;
  for (int i = 0; i <= spec.nx; ++i)
    bottom += frc[static_cast<std::size_t>(2 * blockNode(spec, i, 0) - 1)];
  EXPECT_NEAR(2.0 * M_PI * bottom, F, 1e-2 * F);
  EXPECT_NEAR(axialForce(spec, s), -F, 1e-2 * F);
}

// An elasto-plastic object that starts its steps with the Newton-type iteration (object word
// 67 = 2, no direct start as a plastic object) calibrates the damping on the elasto-plastic
// unit element. With damping at every iteration ("KAL_DAMP.DAT": mode 1, calibrated kind 2)
// the plane-strain block of 121 nodes gets 1e-10 x 2^16 = 6.5536e-6, the first doubling
// whose damping force 4 c on a unit translation of the test element reaches 0.00225 / 121
// (the threshold of a run not in SI units, run-control word 26 = 2; in SI units it is
// 10 / 121 and the clamp 1e-5 applies); the run converges to the stresses and velocities of
// the run without damping.
TEST(ElastoPlasticE2E, CalibratedDampingOfElastoPlasticObjectsKeepsTheSolution) {
  ModelSetup plain = epUpsetting(0.05, 0.05, 2, 2, 10);
  plain.runcti[26] = 2;
  ModelSetup spec = plain;
  std::vector<double> objrec(100, 0.0);
  objrec[orec::directStart - 1] = 2.0;
  spec.realItems[item::OBJREC] = objrec;
  ScratchDir dir(ScratchDir::kStay);
  ASSERT_TRUE(writeDatabase((dir / "FOR003").string(), spec));
  std::ofstream(dir / "KAL_DAMP.DAT") << "1\n2\n";
  const EngineResult r = runEngine(dir.path());
  EXPECT_EQ(r.exitCode, 0);
  ASSERT_NE(r.listing.find("Simulation is completed"), std::string::npos) << r.listing;
  EXPECT_NE(r.listing.find(" DAMPING IS ADDED (DAMPING COEFFICIENT =  0.65536000E-05)"),
            std::string::npos)
      << r.listing;
  const StoredStep d = lastStep(dir / "FOR003"), v = runToEnd(plain);
  ASSERT_EQ(d.status, 0);
  ASSERT_EQ(d.stepNo, 2);
  expectSameSolution(d, v);
}

// The element result record of an elasto-plastic object (its always-present block of the
// total strain) receives the strain increment of the step from the element's output row:
// after one elastic step of uniaxial compression, -e axially and nu e radially and in the
// hoop direction at every element, e the mid-step strain increment.
TEST(ElastoPlasticE2E, ResultRecordHoldsTheStrainOfTheStep) {
  const ModelSetup spec = epUpsetting(0.01, 0.05, 1);
  const StoredStep s = runToEnd(spec);
  ASSERT_EQ(s.status, 0);
  const std::vector<double> res = s.real(item::ELMRES);
  ASSERT_EQ(res.size(), 64u);
  const double e = 0.01 * 0.05 / (1.0 - 0.5 * 0.01 * 0.05);
  for (int el = 0; el < 16; ++el) {
    EXPECT_NEAR(res[4 * el], kNu * e, 1e-3 * e) << "element " << el + 1;
    EXPECT_NEAR(res[4 * el + 1], -e, 1e-6 * e) << "element " << el + 1;
    EXPECT_NEAR(res[4 * el + 2], kNu * e, 1e-3 * e) << "element " << el + 1;
    EXPECT_NEAR(res[4 * el + 3], 0.0, 1e-6 * e) << "element " << el + 1;
  }
}

// With "KAL_INCDISP.DAT" the Newton iterations solve for incremental displacements: the
// listing says so and the stored step is the one of the velocity solution.
TEST(ElastoPlasticE2E, IncrementalDisplacementsGiveTheVelocitySolution) {
  const ModelSetup spec = epUpsetting(0.05, 0.05, 4);
  std::string listing;
  const StoredStep v = runToEnd(spec);
  const StoredStep d = runToEnd(spec, &listing, "KAL_INCDISP.DAT");
  EXPECT_NE(listing.find("SOLUTION VARIABLE IS INCREMENTAL DISPLACEMENT"), std::string::npos)
      << listing;
  ASSERT_EQ(d.status, 0);
  expectSameSolution(d, v);
}

// Lame's thick cylinder (plane strain, axisymmetric, elastic object): the inner radius a
// moved out by ua in one step, the outer radius b free, no axial strain. Closed form
// u = A r + B / r with sigma_r(b) = 0: sigma_r = 2 (l + G) A - 2 G B / r^2, sigma_t =
// 2 (l + G) A + 2 G B / r^2. The stored element stresses at the element centres agree
// within 0.2 % of the largest stress (16 elements across the wall).
TEST(ElasticObjectE2E, LameThickCylinderUnderInnerDisplacement) {
  const double a = 1.0, b = 2.0, ua = 1e-3, dt = 0.1;
  const int nx = 16, ny = 1;
  ModelSetup spec = upsettingSetup(1, nx, ny, b - a, 0.1, 0.0, 0.0, 0.0);
  spec.objectType = 2;
  spec.youngs = kE, spec.poisson = kNu;
  spec.volumetricPenalty = 0.0;
  spec.timePerStep = dt;
  spec.stepsToRun = 1;
  spec.iterationMethod = 1;
  spec.velocities.clear();
  std::vector<double> rz;
  for (int j = 0; j <= ny; ++j)
    for (int i = 0; i <= nx; ++i) {
      rz.push_back(a + (b - a) * i / nx);
      rz.push_back(0.1 * j / ny);
      spec.velocities.push_back({blockNode(spec, i, j), 2, 0.0, 1, 0});
    }
  for (int j = 0; j <= ny; ++j)
    spec.velocities.push_back({blockNode(spec, 0, j), 1, ua / dt, 1, 0});
  spec.realItems[12] = rz;
  const StoredStep s = runToEnd(spec);
  ASSERT_EQ(s.status, 0);
  const double lam = kE * kNu / ((1 + kNu) * (1 - 2 * kNu)), G = kE / (2 * (1 + kNu));
  // (l + G) A b^2 = G B and A a + B / a = ua.
  const double A = ua / (a + (lam + G) * b * b / (G * a)), Bc = (lam + G) * A * b * b / G;
  const double smax = 2 * (lam + G) * A + 2 * G * Bc / (a * a);
  const std::vector<double> sig = s.real(item::ELMSTS);
  ASSERT_EQ(sig.size(), static_cast<std::size_t>(4 * nx * ny));
  for (int e = 0; e < nx; ++e) {
    const double r = a + (b - a) * (e + 0.5) / nx;
    const double sr = 2 * (lam + G) * A - 2 * G * Bc / (r * r);
    const double st = 2 * (lam + G) * A + 2 * G * Bc / (r * r);
    EXPECT_NEAR(sig[4 * e], sr, 2e-3 * smax) << "radial, element " << e + 1;
    EXPECT_NEAR(sig[4 * e + 2], st, 2e-3 * smax) << "hoop, element " << e + 1;
  }
}

}  // namespace
}  // namespace kal::test
