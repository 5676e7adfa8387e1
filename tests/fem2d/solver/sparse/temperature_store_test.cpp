// The temperature system in the sparse pattern of its solver: two steps of a plate held hot
// on its left edge and convecting elsewhere, solved with the skyline solver, with SPOOLES
// and MUMPS assembling into the pattern, and with a sparse solver on the profile (the form
// kept when the caller does not ask for the pattern). The sparse runs hold no profile and
// give the skyline temperatures; the pattern and the solvers' analysis stay from step to
// step. The sensitivity pass after a substep factorises once for all its solves.
#include <algorithm>
#include <cmath>
#include <vector>

#include "fem2d/common/optimisation_blocks.h"
#include "fem2d/thermal/temperature_iteration.h"
#include "fem2d/thermal/temperature_sensitivity.h"
#include "tests/fem2d/solver/sparse/sparse_fixture.h"
#include "tests/support/plate_model.h"

namespace kal::test {
namespace {

constexpr int kSide = 10;  // elements along each side

class TemperatureStoreTest : public SparseFixture {};

TEST_F(TemperatureStoreTest, SparseSolversAssembleIntoThePatternAndGiveTheSkylineTemperatures) {
  struct Route {
    const char* name;
    std::int32_t solver;  // temperature solver code
    bool mumps, patternWanted, inPattern;
  };
  const Route routes[] = {{"skyline", 0, false, true, false},
                          {"SPOOLES", 3, false, true, true},
                          {"MUMPS", 3, true, true, true},
                          {"SPOOLES on the profile", 3, false, false, false},
                          {"renumbered, SPOOLES", 3, false, true, true}};
  std::vector<double> reference;
  for (const Route& r : routes) {
    SCOPED_TRACE(r.name);
    HotEdgePlate plate(kSide, 2000.0);
    SOLT.TSOLVR() = r.solver;
    SOLT.words(5) = r.name[0] == 'r' ? 1 : 0;  // renumbering
    MPSFLG = {};
    MPSFLG.temperature() = r.mumps ? 1 : 0;
    SolverSlot slot;
    ThermalSystem sys;
    sys.solverSlot = &slot;
    sys.sparseWanted = r.patternWanted;
    thermalSystemSetup(sys);
    ASSERT_EQ(sys.NEQ, plate.nodes());
    const SparsePattern& pattern = solverIn(slot).pattern;
    const std::int64_t profile = sys.DIAG[static_cast<std::size_t>(sys.NEQ)] - 1;
    EXPECT_EQ(sys.sparse, r.inPattern);
    if (r.inPattern) {
      // Nine-point couplings of the upper triangle: far fewer than the profile holds.
      EXPECT_EQ(pattern.N, sys.NEQ);
      EXPECT_EQ(static_cast<std::int64_t>(sys.A.size()), pattern.size());
      EXPECT_LT(2 * pattern.size(), profile);
    } else {
      EXPECT_EQ(static_cast<std::int64_t>(sys.A.size()), profile);
    }
    const LinearSolveTimes before = SOLVE_TIMES;
    std::vector<double> change;
    for (int step = 1; step <= 2; ++step) {
      TMPITR(sys, step, change);
      ADS2.TIMNOW += SSTU.DTSTEP(1);
    }
    if (r.solver == 3) {
      // One analysis for both steps: the pattern stays.
      EXPECT_EQ(SOLVE_TIMES.analyses - before.analyses, 1);
      EXPECT_GE(SOLVE_TIMES.reuses - before.reuses, 1);
    }
    const std::vector<double> T = plate.temperatures();
    if (reference.empty()) {
      reference = T;
      // Heat has entered the plate from the left edge.
      EXPECT_GT(T[static_cast<std::size_t>(plateNode(kSide, 1, kSide / 2) - 1)], 25.0);
      continue;
    }
    for (std::size_t n = 0; n < T.size(); ++n)
      EXPECT_NEAR(T[n], reference[n], 1e-10 * std::fabs(reference[n])) << "node " << n + 1;
  }
  SOLT.words(5) = 0;
}

// The sensitivity pass of two design variables (the environment temperature, twice) after
// each substep: through SPOOLES and MUMPS the substep's matrix is factorised once for all the
// pass's solves, and the sensitivities are the skyline run's.
TEST_F(TemperatureStoreTest, SensitivityPassFactorisesOncePerSubstep) {
  struct Route {
    const char* name;
    std::int32_t solver;
    bool mumps;
  };
  constexpr int kDesignVariables = 2;
  std::vector<double> reference;
  for (const Route& r :
       {Route{"skyline", 0, false}, Route{"SPOOLES", 3, false}, Route{"MUMPS", 3, true}}) {
    SCOPED_TRACE(r.name);
    HotEdgePlate plate(kSide, 2000.0);
    SMTP = {};
    SMTP.IRUNTP = 2;  // a thermal run
    SOLT.TSOLVR() = r.solver;
    MPSFLG = {};
    MPSFLG.temperature() = r.mumps ? 1 : 0;
    SolverSlot slot;
    ThermalSystem sys;
    sys.solverSlot = &slot;
    sys.sparseWanted = r.solver == 3;
    thermalSystemSetup(sys);
    std::vector<double> design(static_cast<std::size_t>(2 * kDesignVariables * plate.nodes()));
    sys.DESIGN = View<double>(design.data(), 1, static_cast<std::int64_t>(design.size()));
    OPTIM1 = {};
    OPTIM1.IOPT(1) = 1;
    OPTIM1.IOPT(2) = 8;  // the environment temperature
    OPTIM1.IOPT(3) = 1;
    OPTIM1.IOPT(4) = kDesignVariables;
    OPTIM1.IOPT(9) = 1;  // accumulated over the substeps
    OPTIM1.zeroObjective();
    OPTIM1.RSECT(99) = 1;
    OPTIM1.RSECTN(99) = 2 * kDesignVariables;
    resetTemperatureSensitivity();
    const TemperatureSensitivityWork w0 = temperatureSensitivityWork();
    const LinearSolveTimes before = SOLVE_TIMES;
    std::vector<double> change;
    TMPITR(sys, 1, change);
    const TemperatureSensitivityWork& w = temperatureSensitivityWork();
    const std::int64_t passes = (w.variables - w0.variables) / kDesignVariables;
    const std::int64_t solves = w.solves - w0.solves;
    OPTIM1 = {};
    SMTP = {};
    ASSERT_GE(passes, 1);
    ASSERT_GE(solves, kDesignVariables * passes);
    if (r.solver == 3) {
      EXPECT_EQ(SOLVE_TIMES.keptSolves - before.keptSolves, solves - passes);
    }
    if (reference.empty()) {
      reference = design;
      double largest = 0.0;
      for (const double v : reference) largest = std::max(largest, std::fabs(v));
      ASSERT_GT(largest, 0.0);
      continue;
    }
    for (std::size_t k = 0; k < design.size(); ++k)
      EXPECT_NEAR(design[k], reference[k], 1e-10 * (std::fabs(reference[k]) + 1e-300)) << k;
  }
}

}  // namespace
}  // namespace kal::test
