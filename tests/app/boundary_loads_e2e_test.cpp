// Mechanical boundary loads through the engine binary on builder databases: a rigid-
// viscoplastic block compressed by a uniform pressure on its top edge (no prescribed
// velocity on the loaded side) flows at the rate its flow law gives for the applied
// stress, and a block tilted on rotated roller supports slides along its inclined lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "fem2d/common/item_names.h"
#include "tests/support/engine_run.h"
#include "tests/support/error_stop.h"
#include "tests/support/keyed_file.h"
#include "tests/support/model_builder.h"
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

// A pressure load on edges that move with a shape variable changes with the design (the
// edges' lengths and normals), and the sensitivity pass has no such term: the optimisation
// run ends through the error stop as not available before it stores a step. A shape variable
// that leaves the loaded nodes in place goes through.
TEST(PressureSensitivityE2E, PressureOnEdgesThatMoveWithTheDesignStops) {
  constexpr int kRow = 10;  // values per node of the sensitivity rows
  for (bool topMoves : {true, false}) {
    SCOPED_TRACE(topMoves ? "the loaded top moves" : "only the bottom row moves");
    ScratchDir dir(ScratchDir::kStay);
    ModelSetup spec = pressedBlock(1, 1.0, 1.0, -kP);
    for (int j = 0; j <= spec.ny; ++j)
      spec.velocities.push_back({blockNode(spec, 0, j), 1, 0.0, 1, 0});
    for (int i = 0; i <= spec.nx; ++i)
      spec.velocities.push_back({blockNode(spec, i, 0), 2, 0.0, 1, 0});
    ASSERT_TRUE(writeDatabase((dir / "FOR003").string(), spec));
    const int nodes = (spec.nx + 1) * (spec.ny + 1);
    std::vector<double> nodal(static_cast<std::size_t>(kRow * nodes), 0.0);
    for (int j = 0; j <= spec.ny; ++j)
      for (int i = 0; i <= spec.nx; ++i) {
        const std::size_t at = static_cast<std::size_t>(kRow * (blockNode(spec, i, j) - 1));
        if (topMoves) nodal[at + 1] = double(j) / spec.ny;  // the height: y / H
        if (!topMoves && j == 0) nodal[at] = double(i) / spec.nx;
      }
    const DesignRecord r = sensitivityRecord(1, nodal, kRow, spec.nx * spec.ny);
    dir.write("KALTRO.OPT", "");
    ASSERT_TRUE(writeKeyedFile((dir / "FOR015").string(), {{0, r.v}}));
    dir.write(kJobStatusFileName, "jobID=7\nstatus=Running\n");
    const EngineResult run = runEngine(dir.path());
    if (topMoves) {
      expectErrorStop(dir, run,
                      " The design sensitivity of pressure loads on moving edges is not available "
                      "in this build",
                      "      6   1007\n");
    } else {
      EXPECT_EQ(run.exitCode, 0);
      EXPECT_EQ(run.listing.find("not available"), std::string::npos) << run.listing;
      EXPECT_EQ(lastStep(dir / "FOR003").stepNo, 1) << run.listing;
    }
  }
}

}  // namespace
}  // namespace kal::test
