// The deformation sensitivity solve through the engine binary: the frictionless upsetting of a
// cylinder (or a plane-strain block) between a fixed bottom and a top moving down at V, held by
// prescribed velocities (no dies, so the loads come without contact terms), in an
// optimisation run whose design variable is the start height H (a shape variable: every
// node moves with y / H). The velocity sensitivities are integrated into the coordinate
// sensitivities step by step, and the second assembly gives the nodal force sensitivities.
// The sensitivity of the top load stored with the last record equals the central difference
// of two full runs of heights H +- dH, and the homogeneous solution's
// d(ln L)/dH = 1/H - (1 + m)/h (L ~ H h^(-1-m), h = H - V t) without strain hardening; with
// hardening the strain sensitivity carried from step to step enters the flow stress. The
// optimisation run leaves every stored result of the plain run bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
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

constexpr int kN = 3;  // elements across and up
constexpr int kNodes = (kN + 1) * (kN + 1);
constexpr int kRow = 10;  // values per node: coordinates, velocities, temperatures, forces
constexpr int kSteps = 6;
constexpr double kK = 100.0, kM = 0.1, kV = 0.1;

// The shape variable H: design velocity y / H at every node, and the second assembly of the
// pass (word 9), which puts the force sensitivities in columns 9 and 10.
DesignRecord heightRecord() {
  std::vector<double> nodal(kRow * kNodes, 0.0);
  for (int j = 0; j <= kN; ++j)
    for (int i = 0; i <= kN; ++i)
      nodal[static_cast<std::size_t>(kRow * (j * (kN + 1) + i) + 1)] = double(j) / kN;
  return sensitivityRecord(1, nodal, kRow, kN * kN);
}

struct Upset {
  StoredStep last;
  double load = 0.0;   // sum of the axial nodal forces of the top nodes
  double dload = 0.0;  // its sensitivity from the last record
  std::string listing;
};

Upset upset(int geometry, double H, bool optimise, double n = 0.0) {
  ScratchDir dir(ScratchDir::kStay);
  ModelSetup s = upsettingSetup(geometry, kN, kN, 1.0, H, kV, kK, kM);
  s.stepsToRun = kSteps;
  s.flowCoefficients[1] = n;
  s.iterationMethod = 1;  // Newton-Raphson, to a tight tolerance
  s.velocityTolerance = 1e-11;
  s.forceTolerance = 1e-11;
  s.maxIterations = 100;
  EXPECT_TRUE(writeDatabase((dir / "FOR003").string(), s));
  const DesignRecord r = heightRecord();
  const OptimisationRun o = runOptimisation(dir, r, optimise);
  Upset u;
  u.listing = o.run.listing;
  u.last = lastStep(dir / "FOR003");
  EXPECT_EQ(u.last.stepNo, kSteps) << o.run.listing;
  const std::vector<double> f = u.last.real(item::NODFRC);
  for (int i = 0; i <= kN; ++i) u.load += f[static_cast<std::size_t>(2 * (kN * (kN + 1) + i) + 1)];
  if (o.last.empty()) return u;
  const std::vector<double>& fin = o.last;
  for (int i = 0; i <= kN; ++i)
    u.dload += DesignRecord::realValue(fin, r, 99, kRow * (kN * (kN + 1) + i) + kRow);
  return u;
}

TEST(DeformationSensitivityE2E, HeightSensitivityOfTheUpsettingLoad) {
  struct Case {
    const char* name;
    int geometry;
    double n;  // strain exponent: the strain sensitivity carried from step to step
  };
  const Case cases[] = {{"axisymmetric", 1, 0.0},
                        {"plane strain", 2, 0.0},
                        {"axisymmetric, hardening", 1, 0.2},
                        {"plane strain, hardening", 2, 0.2}};
  const double H = 1.0, dH = 1e-3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Upset base = upset(c.geometry, H, true, c.n);
    EXPECT_EQ(base.listing.find("not available"), std::string::npos) << base.listing;
    const Upset plain = upset(c.geometry, H, false, c.n);
    const Upset up = upset(c.geometry, H + dH, false, c.n);
    const Upset down = upset(c.geometry, H - dH, false, c.n);
    const double fd = (up.load - down.load) / (2.0 * dH);
    ASSERT_NE(base.load, 0.0);
    EXPECT_NEAR(base.dload, fd, 1e-4 * std::fabs(fd));
    // The homogeneous solution without hardening; in plane strain the load goes as
    // H h^(-1-m) too (the width ~ H / h).
    const double h = H - kV * 0.05 * (kSteps - 1);
    if (c.n == 0.0) {
      EXPECT_NEAR(base.dload / base.load, 1.0 / H - (1.0 + kM) / h, 5e-4);
    }
    // The sensitivity pass changes nothing the run stores.
    for (item::RealItem k :
         {item::RZ, item::URZ, item::NODFRC, item::EFSTRS, item::EPSRAT, item::EFEPS})
      EXPECT_EQ(base.last.real(k), plain.last.real(k)) << "item " << k;
  }
}

}  // namespace
}  // namespace kal::test
