// Mechanical boundary loads through the engine binary on builder databases: a rigid-
// viscoplastic block compressed by a uniform pressure on its top edge (no prescribed
// velocity on the loaded side) flows at the rate its flow law gives for the applied
// stress, and a block tilted on rotated roller supports slides along its inclined lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "fem2d/common/item_names.h"
#include "tests/support/engine_run.h"
#include "tests/support/keyed_file.h"
#include "tests/support/model_builder.h"
#include "tests/support/optimisation_run.h"
#include "tests/support/stored_step.h"

namespace kal::test {
namespace {

constexpr double kK = 100.0, kM = 0.5, kP = 50.0;

// The block of upsettingSetup without prescribed velocities, one step, its top edges
// (boundary list positions nx + ny + 1 .. 2 nx + ny of the counter-clockwise list) loaded
// by the edge value `value` (negative: compression).
ModelSetup pressedBlock(int geometry, double W, double H, double value) {
  ModelSetup s = upsettingSetup(geometry, 4, 4, W, H, 0.0, kK, kM);
  s.velocities.clear();
  s.stepsToRun = 1;
  s.timePerStep = 0.01;
  const int nb = 2 * (s.nx + s.ny) + 1;
  std::vector<std::int32_t> code(static_cast<std::size_t>(nb), 0);
  std::vector<double> value1(static_cast<std::size_t>(nb), 0.0);
  for (int j = s.nx + s.ny + 1; j <= 2 * s.nx + s.ny; ++j) {
    code[static_cast<std::size_t>(j - 1)] = 2;
    value1[static_cast<std::size_t>(j - 1)] = value;
  }
  s.intItems[item::SEGCOD] = code;
  s.realItems[item::SEGPRS] = value1;
  return s;
}

EngineResult run(const ModelSetup& spec, ScratchDir& dir) {
  EXPECT_TRUE(writeDatabase((dir / "FOR003").string(), spec));
  return runEngine(dir.path());
}

// Axisymmetric: a cylinder on a frictionless base, its top pressed by p: uniaxial
// compression, sigma_zz = -p, effective stress p, effective strain rate (p / K)^(1/m).
// The pressure is given on the top edges, or node-based: the top nodes carry code 2 on
// their axial velocity and the normal pressure in their pressure row.
class PressedCylinder : public ::testing::TestWithParam<bool> {};

TEST_P(PressedCylinder, FlowsAtTheRateOfItsFlowLaw) {
  const bool nodeBased = GetParam();
  ScratchDir dir(ScratchDir::kStay);
  const double W = 1.0, H = 1.0;
  ModelSetup spec = pressedBlock(1, W, H, nodeBased ? 0.0 : -kP);
  if (nodeBased) {
    spec.intItems.erase(item::SEGCOD);
    const int N = (spec.nx + 1) * (spec.ny + 1);
    std::vector<double> prs(static_cast<std::size_t>(2 * N), 0.0);
    for (int i = 0; i <= spec.nx; ++i) {
      const int n = blockNode(spec, i, spec.ny);
      prs[static_cast<std::size_t>(2 * n - 1)] = -kP;
      spec.velocities.push_back({n, 2, 0.0, 2, 0});
    }
    spec.realItems[item::NODBC2] = prs;
  }
  for (int j = 0; j <= spec.ny; ++j)
    spec.velocities.push_back({blockNode(spec, 0, j), 1, 0.0, 1, 0});
  for (int i = 0; i <= spec.nx; ++i)
    spec.velocities.push_back({blockNode(spec, i, 0), 2, 0.0, 1, 0});
  EngineResult r = run(spec, dir);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.listing.find("not available"), std::string::npos) << r.listing;
  StoredStep s = lastStep(dir / "FOR003");
  ASSERT_EQ(s.status, 0);
  ASSERT_EQ(s.stepNo, 1) << r.listing;
  const double rate = std::pow(kP / kK, 1.0 / kM);  // 0.25
  const std::vector<double> eps = s.real(item::EPSRAT), sig = s.real(item::EFSTRS);
  const std::vector<double> stress = s.real(item::ELMSTS), urz = s.real(item::URZ);
  ASSERT_EQ(eps.size(), 16u);
  for (std::size_t e = 0; e < eps.size(); ++e) {
    EXPECT_NEAR(eps[e], rate, 1e-4 * rate) << e;
    EXPECT_NEAR(sig[e], kP, 1e-4 * kP) << e;
    EXPECT_NEAR(stress[4 * e + 1], -kP, 1e-3 * kP) << e;  // axial stress
    EXPECT_NEAR(stress[4 * e], 0.0, 1e-3 * kP) << e;      // radial stress
  }
  for (int i = 0; i <= spec.nx; ++i) {
    const int n = blockNode(spec, i, spec.ny);
    EXPECT_NEAR(urz[static_cast<std::size_t>(2 * n - 1)], -rate * H, 1e-4 * rate * H);
    EXPECT_NEAR(urz[static_cast<std::size_t>(2 * n - 2)], 0.5 * rate * W * i / spec.nx,
                1e-4 * rate * W);
  }
}

INSTANTIATE_TEST_SUITE_P(BoundaryLoadsE2E, PressedCylinder, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "NodeBased" : "OnEdges"; });

// Plane strain, the block tilted by 30 degrees: its bottom nodes held normal to the
// inclined base and its left nodes normal to the inclined side, by frame angles of 30
// degrees (rotated roller supports), its top pressed by p. In the block's own axes this
// is plane-strain compression (effective stress (sqrt 3 / 2) p, effective rate
// (sigma / K)^(1/m)); the base nodes slide along the incline and the side nodes along
// the side, the velocity of every node being the rotated homogeneous field.
// Direct iteration, and Newton-Raphson iteration (residual form of the constraints).
class TiltedBlock : public ::testing::TestWithParam<int> {};

TEST_P(TiltedBlock, SlidesAlongItsRotatedSupports) {
  ScratchDir dir(ScratchDir::kStay);
  const double W = 1.0, H = 1.0, a = 30.0 * M_PI / 180.0, c = std::cos(a), sn = std::sin(a);
  ModelSetup spec = pressedBlock(2, W, H, -kP);
  const int N = (spec.nx + 1) * (spec.ny + 1);
  std::vector<double> rz(static_cast<std::size_t>(2 * N)), angle(static_cast<std::size_t>(N));
  for (int j = 0; j <= spec.ny; ++j)
    for (int i = 0; i <= spec.nx; ++i) {
      const int n = blockNode(spec, i, j);
      const double x = W * i / spec.nx, y = H * j / spec.ny;
      rz[static_cast<std::size_t>(2 * n - 2)] = c * x - sn * y;
      rz[static_cast<std::size_t>(2 * n - 1)] = sn * x + c * y;
      if (i == 0 || j == 0) angle[static_cast<std::size_t>(n - 1)] = 30.0;
    }
  spec.realItems[item::RZ] = rz;
  spec.realItems[item::NODANG] = angle;
  // A penalty on an inclined axis couples both velocities of a node: the builder's 1e12
  // (1e14 on the axis) leaves round-off above the iteration tolerance; 1e8 holds the
  // axis to about 1e-9 of the velocities.
  spec.interfacePenalty = 1.0e8;
  spec.iterationMethod = GetParam();
  for (int j = 0; j <= spec.ny; ++j)
    spec.velocities.push_back({blockNode(spec, 0, j), 1, 0.0, 1, 0});
  for (int i = 0; i <= spec.nx; ++i)
    spec.velocities.push_back({blockNode(spec, i, 0), 2, 0.0, 1, 0});
  EngineResult r = run(spec, dir);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.listing.find("not available"), std::string::npos) << r.listing;
  StoredStep s = lastStep(dir / "FOR003");
  ASSERT_EQ(s.status, 0);
  ASSERT_EQ(s.stepNo, 1) << r.listing;
  EXPECT_NE(r.listing.find(GetParam() == 1 ? "NEWTON" : " DIRECT METHOD"), std::string::npos)
      << r.listing;
  const double sigma = std::sqrt(3.0) / 2.0 * kP;
  const double rate = std::pow(sigma / kK, 1.0 / kM);  // effective rate 0.1875
  const double e1 = rate * std::sqrt(3.0) / 2.0;       // axial rate in the block's axes
  const std::vector<double> eps = s.real(item::EPSRAT), sig = s.real(item::EFSTRS);
  ASSERT_EQ(eps.size(), 16u);
  for (std::size_t e = 0; e < eps.size(); ++e) {
    EXPECT_NEAR(eps[e], rate, 1e-4 * rate) << e;
    EXPECT_NEAR(sig[e], sigma, 1e-4 * sigma) << e;
  }
  const std::vector<double> urz = s.real(item::URZ);
  for (int j = 0; j <= spec.ny; ++j)
    for (int i = 0; i <= spec.nx; ++i) {
      const int n = blockNode(spec, i, j);
      const double x = W * i / spec.nx, y = H * j / spec.ny;
      const double vx = e1 * x, vy = -e1 * y;  // in the block's axes
      const double gx = urz[static_cast<std::size_t>(2 * n - 2)];
      const double gy = urz[static_cast<std::size_t>(2 * n - 1)];
      EXPECT_NEAR(gx, c * vx - sn * vy, 1e-4 * e1) << "node " << n;
      EXPECT_NEAR(gy, sn * vx + c * vy, 1e-4 * e1) << "node " << n;
      // Base nodes move along the incline, side nodes along the side.
      if (j == 0) {
        EXPECT_NEAR(-sn * gx + c * gy, 0.0, 1e-6 * e1) << "node " << n;
      }
      if (i == 0) {
        EXPECT_NEAR(c * gx + sn * gy, 0.0, 1e-6 * e1) << "node " << n;
      }
    }
}

INSTANTIATE_TEST_SUITE_P(BoundaryLoadsE2E, TiltedBlock, ::testing::Values(2, 1),
                         [](const auto& info) { return info.param == 2 ? "Direct" : "Newton"; });

}  // namespace
}  // namespace kal::test

namespace kal::test {
namespace {

// A lateral pressure on the free side of an upsetting cylinder (or plane-strain block) whose
// shape variable p moves every node by p (a x y, y) (W = H = 1): the side edges stretch, tilt
// and move away from the axis with the design, and their load with them. The pressure is given
// on the side edges or node-based (code 2 on the side nodes' radial velocities). The load
// sensitivity and the coordinate sensitivities of the side nodes stored with the last record
// equal the central differences of two full runs at p = +- dp; the optimisation run leaves the
// stored results of the plain run bit for bit.
constexpr int kSideN = 3, kSideSteps = 6, kRow = 10;  // kRow: values per node of the rows
constexpr double kTilt = 0.5, kSide = -20.0;

struct SideRun {
  StoredStep last;
  double load = 0.0, dload = 0.0;   // the top load and its sensitivity
  std::vector<double> drz;          // the coordinate sensitivities (two per node)
  std::vector<double> designSpeed;  // the design velocities the run starts from
  std::string listing;
};

SideRun sidePressed(int geometry, bool nodeBased, double p, bool optimise) {
  ScratchDir dir(ScratchDir::kStay);
  ModelSetup s = upsettingSetup(geometry, kSideN, kSideN, 1.0, 1.0, 0.1, kK, 0.1);
  s.stepsToRun = kSideSteps;
  s.iterationMethod = 1;  // Newton-Raphson, to a tight tolerance
  s.velocityTolerance = 1e-11;
  s.forceTolerance = 1e-11;
  s.maxIterations = 100;
  const int N = (s.nx + 1) * (s.ny + 1);
  std::vector<double> rz(static_cast<std::size_t>(2 * N)), nodal(kRow * N, 0.0);
  std::vector<double> prs(static_cast<std::size_t>(2 * N), 0.0);
  SideRun u;
  for (int j = 0; j <= s.ny; ++j)
    for (int i = 0; i <= s.nx; ++i) {
      const int n = blockNode(s, i, j);
      const double x = double(i) / s.nx, y = double(j) / s.ny;
      const std::size_t at = static_cast<std::size_t>(n - 1);
      nodal[kRow * at] = kTilt * x * y, nodal[kRow * at + 1] = y;
      rz[2 * at] = x + p * kTilt * x * y, rz[2 * at + 1] = y + p * y;
      if (i == s.nx && nodeBased) {
        prs[2 * at + 1] = kSide;
        s.velocities.push_back({n, 1, 0.0, 2, 0});
      }
    }
  s.realItems[item::RZ] = rz;
  if (nodeBased) {
    s.realItems[item::NODBC2] = prs;
  } else {  // the side edges: positions nx + 1 .. nx + ny of the counter-clockwise list
    const int nb = 2 * (s.nx + s.ny) + 1;
    std::vector<std::int32_t> code(static_cast<std::size_t>(nb), 0);
    std::vector<double> value(static_cast<std::size_t>(nb), 0.0);
    for (int j = s.nx + 1; j <= s.nx + s.ny; ++j)
      code[static_cast<std::size_t>(j - 1)] = 2, value[static_cast<std::size_t>(j - 1)] = kSide;
    s.intItems[item::SEGCOD] = code;
    s.realItems[item::SEGPRS] = value;
  }
  EXPECT_TRUE(writeDatabase((dir / "FOR003").string(), s));
  const DesignRecord r = sensitivityRecord(1, nodal, kRow, s.nx * s.ny);
  const OptimisationRun o = runOptimisation(dir, r, optimise);
  u.listing = o.run.listing;
  u.last = lastStep(dir / "FOR003");
  EXPECT_EQ(u.last.stepNo, kSideSteps) << o.run.listing;
  const std::vector<double> f = u.last.real(item::NODFRC);
  for (int i = 0; i <= s.nx; ++i)
    u.load += f[static_cast<std::size_t>(2 * blockNode(s, i, s.ny) - 1)];
  if (o.last.empty()) return u;
  for (int n = 1; n <= N; ++n) {
    for (int k = 1; k <= 2; ++k) {
      u.drz.push_back(DesignRecord::realValue(o.last, r, 99, kRow * (n - 1) + k));
      u.designSpeed.push_back(nodal[static_cast<std::size_t>(kRow * (n - 1) + k - 1)]);
    }
  }
  for (int i = 0; i <= s.nx; ++i)
    u.dload += DesignRecord::realValue(o.last, r, 99, kRow * (blockNode(s, i, s.ny) - 1) + kRow);
  return u;
}

TEST(PressureSensitivityE2E, PressureOnEdgesThatMoveWithTheDesignMatchesTwoRuns) {
  struct Case {
    const char* name;
    int geometry;
    bool nodeBased;
  };
  const Case cases[] = {{"axisymmetric, edge pressure", 1, false},
                        {"plane strain, edge pressure", 2, false},
                        {"axisymmetric, node-based pressure", 1, true},
                        {"plane strain, node-based pressure", 2, true}};
  const double dp = 1e-3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SideRun base = sidePressed(c.geometry, c.nodeBased, 0.0, true);
    EXPECT_EQ(base.listing.find("not available"), std::string::npos) << base.listing;
    const SideRun plain = sidePressed(c.geometry, c.nodeBased, 0.0, false);
    const SideRun up = sidePressed(c.geometry, c.nodeBased, dp, false);
    const SideRun down = sidePressed(c.geometry, c.nodeBased, -dp, false);
    const double fd = (up.load - down.load) / (2.0 * dp);
    ASSERT_NE(fd, 0.0);
    EXPECT_NEAR(base.dload, fd, 1e-4 * std::fabs(fd));
    // The coordinate sensitivities beyond the design velocities: the velocity sensitivities
    // integrated over the steps.
    const std::vector<double> rzUp = up.last.real(item::RZ), rzDown = down.last.real(item::RZ);
    ASSERT_EQ(base.drz.size(), rzUp.size());
    std::vector<double> moved(rzUp.size());
    double scale = 0.0;
    for (std::size_t i = 0; i < rzUp.size(); ++i) {
      moved[i] = (rzUp[i] - rzDown[i]) / (2.0 * dp) - base.designSpeed[i];
      scale = std::max(scale, std::fabs(moved[i]));
    }
    ASSERT_GT(scale, 0.0);
    for (std::size_t i = 0; i < moved.size(); ++i)
      EXPECT_NEAR(base.drz[i] - base.designSpeed[i], moved[i], 1e-4 * scale) << "slot " << i;
    for (item::RealItem k : {item::RZ, item::URZ, item::NODFRC, item::EFSTRS, item::EPSRAT})
      EXPECT_EQ(base.last.real(k), plain.last.real(k)) << "item " << k;
  }
}

}  // namespace
}  // namespace kal::test
