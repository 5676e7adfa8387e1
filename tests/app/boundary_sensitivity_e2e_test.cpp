// Temperature design sensitivities of radiating and tabled boundaries through the engine
// binary: a small plane block at 900 degrees that convects and radiates on its whole outline,
// in an optimisation run with one design variable. The accumulated sensitivities stored with
// the last record equal the central difference of two runs with the design variable moved up
// and down (the exchange is not linear in it: the step is small and the temperature
// iteration is converged far below it). With view factors (the block is convex: no edge sees
// another) the edges radiate through their radiosities, whose derivatives the pass solves.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "fem2d/common/item_names.h"
#include "tests/support/engine_run.h"
#include "tests/support/keyed_file.h"
#include "tests/support/model_builder.h"
#include "tests/support/optimisation_run.h"
#include "tests/support/stored_step.h"
#include "tests/support/thermal_model.h"

namespace kal::test {
namespace {

constexpr int kNodes = 9;  // the 2 x 2 block

// The block (conductivity 0.5, rho c 2) convecting with h = 1 to an environment at 100 and
// radiating with emissivity 0.5 (Stefan-Boltzmann constant 5.67e-10), ten steps of 0.02, the
// temperature iteration converged to 1e-13.
ThermalModel radiatingBlock() {
  ThermalModel m(2, 2, 1.0, 1.0, 0.5, 2.0, 900.0, 0.02, 10);
  m.spec.runctr[8] = 1.0e-13;
  m.spec.runctr[18] = 100.0;
  m.spec.runctr[19] = 1.0;
  m.spec.runctr[23] = 5.67e-10;
  m.material[45] = 0.5;
  for (auto& t : m.edgeTypes) t = 2;
  return m;
}

// The tables of the cases: 1 the coefficient over the temperature, 2 the environment over
// the time (ordinate 1 at time 0 is a design variable).
void withTables(ThermalModel& m) {
  m.spec.realItems[item::TABDAT] = {0.0, 0.5, 1000.0, 1.5, 0.0, 100.0, 0.1, 200.0, 1.0, 300.0};
  m.spec.intItems[item::TABDIR] = {1, 0, 5, 0, 11, 0};
}

struct BlockCase {
  const char* name;
  int kind;
  double p, d;                                     // the design variable and the step
  std::function<void(ThermalModel&, double)> set;  // puts the design variable into the model
  std::function<void(DesignRecord&)> design;       // the design rows of the kind (or none)
};

// The stored temperatures of the last step; with `dTdp` an optimisation run whose nodal
// sensitivities (column 1 of the last record) it receives.
std::vector<double> runBlock(const BlockCase& c, double p, std::vector<double>* dTdp) {
  ScratchDir dir(ScratchDir::kStay);
  ThermalModel m = radiatingBlock();
  c.set(m, p);
  m.write(dir);
  DesignRecord r = sensitivityRecord(c.kind, std::vector<double>(4 * kNodes, 0.0), 4, 4);
  if (c.design) c.design(r);
  const OptimisationRun o = runOptimisation(dir, r, dTdp != nullptr);
  EXPECT_EQ(o.run.listing.find("not available"), std::string::npos) << o.run.listing;
  for (int n = 1; dTdp != nullptr && n <= kNodes && !o.last.empty(); ++n)
    dTdp->push_back(DesignRecord::realValue(o.last, r, 99, 4 * (n - 1) + 1));
  return lastStep(dir / "FOR003").real(item::NODTMP);
}

TEST(BoundarySensitivityE2E, RadiatingAndTabledBoundariesGiveTheDifferenceOfTwoRuns) {
  const BlockCase cases[] = {
      {"radiation, the environment temperature", 8, 100.0, 0.01,
       [](ThermalModel& m, double p) { m.spec.runctr[18] = p; }, nullptr},
      {"radiation, the convection coefficient", 21, 1.0, 1.0e-4,
       [](ThermalModel& m, double p) { m.spec.runctr[19] = p; },
       [](DesignRecord& r) {
         r.opt(12, 1);
         r.intSection(7, {0, 0, 0, 0});  // the constant coefficient
       }},
      {"coefficient tabled over the temperature, the environment temperature", 8, 100.0, 0.01,
       [](ThermalModel& m, double p) {
         withTables(m);
         m.spec.runctr[20] = 1;  // the coefficient of table 1
         m.spec.runctr[18] = p;
       },
       nullptr},
      {"environment tabled over the time, its first ordinate", 8, 100.0, 0.01,
       [](ThermalModel& m, double p) {
         withTables(m);
         m.spec.realItems[item::TABDAT][5] = p;
         m.spec.runctr[24] = 2;  // the environment of table 2
       },
       nullptr},
      {"view factors, the environment temperature", 8, 100.0, 0.01,
       [](ThermalModel& m, double p) {
         m.spec.runcti[52] = 1;
         m.spec.runctr[18] = p;
       },
       nullptr},
      {"view factors, the convection coefficient", 21, 1.0, 1.0e-4,
       [](ThermalModel& m, double p) {
         m.spec.runcti[52] = 1;
         m.spec.runctr[19] = p;
       },
       [](DesignRecord& r) {
         r.opt(12, 1);
         r.intSection(7, {0, 0, 0, 0});
       }},
  };
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> dTdp;
    // The sensitivity passes leave the temperatures of the run bit for bit.
    EXPECT_EQ(runBlock(c, c.p, &dTdp), runBlock(c, c.p, nullptr));
    const std::vector<double> up = runBlock(c, c.p + c.d, nullptr);
    const std::vector<double> down = runBlock(c, c.p - c.d, nullptr);
    ASSERT_EQ(dTdp.size(), static_cast<std::size_t>(kNodes));
    ASSERT_EQ(up.size(), static_cast<std::size_t>(kNodes));
    ASSERT_EQ(down.size(), static_cast<std::size_t>(kNodes));
    for (int n = 0; n < kNodes; ++n) {
      const double fd = (up[n] - down[n]) / (2.0 * c.d);
      EXPECT_NE(fd, 0.0);
      EXPECT_NEAR(dTdp[n], fd, 1e-6 * std::fabs(fd)) << "node " << n + 1;
    }
  }
}

// The sparse solvers (SPOOLES, and MUMPS through its control file) factorise the substep's
// matrix once for the repeated solves of the pass that radiation and a tabled coefficient
// need, and give the skyline run's temperatures and sensitivities.
TEST(BoundarySensitivityE2E, SparseSolversGiveTheSkylineSensitivitiesOfARadiatingBlock) {
  if (is32BitProgram(testEngine())) GTEST_SKIP() << "no in-process sparse solver";
  struct SolverCase {
    const char* name;
    int code;
  };
  const SolverCase solvers[] = {{"SPOOLES", 3}, {"MUMPS", 4}};
  const BlockCase cases[] = {
      {"radiation, the environment temperature", 8, 100.0, 0.0,
       [](ThermalModel& m, double p) { m.spec.runctr[18] = p; }, nullptr},
      {"coefficient tabled over the temperature, the environment temperature", 8, 100.0, 0.0,
       [](ThermalModel& m, double p) {
         withTables(m);
         m.spec.runctr[20] = 1;
         m.spec.runctr[18] = p;
       },
       nullptr},
  };
  for (const BlockCase& c : cases) {
    std::vector<double> skyline;
    const std::vector<double> T = runBlock(c, c.p, &skyline);
    ASSERT_EQ(skyline.size(), static_cast<std::size_t>(kNodes));
    for (const SolverCase& s : solvers) {
      SCOPED_TRACE(std::string(c.name) + ", " + s.name);
      BlockCase sparse = c;
      sparse.set = [&](ThermalModel& m, double p) {
        c.set(m, p);
        m.spec.runcti[23] = s.code;
      };
      std::vector<double> dTdp;
      const std::vector<double> Ts = runBlock(sparse, c.p, &dTdp);
      ASSERT_EQ(dTdp.size(), static_cast<std::size_t>(kNodes));
      ASSERT_EQ(Ts.size(), static_cast<std::size_t>(kNodes));
      for (int n = 0; n < kNodes; ++n) {
        EXPECT_NEAR(Ts[n], T[n], 1e-12 * std::fabs(T[n])) << "node " << n + 1;
        EXPECT_NEAR(dTdp[n], skyline[n], 1e-10 * std::fabs(skyline[n])) << "node " << n + 1;
      }
    }
  }
}

}  // namespace
}  // namespace kal::test
