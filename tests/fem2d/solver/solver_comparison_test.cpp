// The converged forging solution does not depend on the linear solver nor on the node
// numbering: frictionless upsetting with the top held radially (so the flow barrels and
// the field is not homogeneous), axisymmetric and plane strain, solved by the
// Newton-Raphson iteration (with its direct start) through the skyline solver, SPOOLES
// with one and with four threads and MUMPS, and with the nodes renumbered for profile
// reduction or kept in their order. Velocities and nodal forces are compared node by node.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/iteration/damping.h"
#include "fem2d/iteration/iteration_steps.h"
#include "fem2d/iteration/iterations.h"
#include "fem2d/iteration/newton.h"
#include "fem2d/iteration/norms.h"
#include "fem2d/solver/solver_instance.h"
#include "fem2d/solver/solver_words.h"
#include "fem2d/solver/sparse_driver.h"
#include "fem2d/solver/sparse_input.h"
#include "lib2d/process.h"
#include "lib2d/units.h"
#include "tests/support/scratch.h"
#include "tests/support/upsetting_model.h"

namespace kal {
namespace {

using test::UpsetModel;
using test::UpsetSetup;

// A wide block (more nodes across than up) so that the given row-by-row numbering has
// about twice the profile of a numbering across the short side.
struct Geometry {
  const char* name;
  int igeo;
};
constexpr Geometry kGeometries[] = {{"axisymmetric", 1}, {"plane strain", 2}};
constexpr int kNx = 20, kNy = 10;

// How the linear systems are solved: solver code, MUMPS flag, SPOOLES threads.
struct SolverCase {
  const char* name;
  std::int32_t msolvr, mumps, threads;
};
constexpr SolverCase kSkyline{"skyline", 0, 0, 1};
constexpr SolverCase kSolvers[] = {
    kSkyline, {"SPOOLES 1 thread", 3, 0, 1}, {"SPOOLES 4 threads", 3, 0, 4}, {"MUMPS", 3, 1, 1}};

struct Solution {
  std::vector<double> urz, force;  // by node slot
  double topForce = 0.0;
  std::int64_t solves = 0;
  std::int32_t neq = 0, prflen = 0;
  bool renumbered = false;  // the node order is not the identity
};

class SolverComparisonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    throwOnEnd();
    setListingSink(&listing);
    ASSERT_TRUE(dir.ok());
    resetSparseDriver(4);  // four processors whatever the machine has
  }
  void TearDown() override {
    setListingSink(nullptr);
    resetSparseDriver();
    MPSFLG = {};
  }

  // Solves one increment from rest with tight tolerances, so that every route ends at
  // the same discrete solution to round-off.
  Solution solve(const Geometry& g, const SolverCase& c, int renumber, std::int32_t itrmth = 1) {
    listing.clear();
    std::filesystem::remove("KAL_PROC.DAT");
    if (c.threads > 1) {
      std::ofstream("KAL_PROC.DAT") << c.threads << "\n";
    }
    UpsetSetup s;
    s.nx = kNx;
    s.ny = kNy;
    s.W = 2.0;
    s.H = 1.0;
    s.igeo = g.igeo;
    s.tolvel = 1e-12;
    s.tolfrc = itrmth >= 3 ? 1e-9 : 1e-11;  // the BFGS updates stall near 4e-11
    // The forces of the free nodes are residuals at round-off, of order the volumetric
    // penalty times the round-off of the volumetric rates; a penalty of 1e7 (still 1e4
    // times the viscous stiffness) keeps them near 1e-11 of the reactions.
    s.volPenalty = 1e7;
    UpsetModel m(s);
    m.holdTopRadially();
    SOLD.MSOLVR = c.msolvr;
    SOLD.ITRMTH = itrmth;
    MPSFLG = {};
    MPSFLG.deformation() = c.mumps;
    m.numberEquations(renumber);
    // The sparse solvers' systems are assembled into their sparse pattern, but for the BFGS
    // updates (they solve with the skyline factor).
    EXPECT_EQ(SOLLAY.SPARSE, c.msolvr == 3 && itrmth < 3 ? 1 : 0) << c.name;
    EXPECT_EQ(velocityMatrix(m.A).isSparse(), SOLLAY.SPARSE == 1) << c.name;
    std::int32_t result = 2;
    CNRITR(m.A, result, 2, 1, 0);
    EXPECT_EQ(result, 1) << g.name << ", " << c.name << ", renumber " << renumber << "\n"
                         << listing.substr(listing.size() > 2000 ? listing.size() - 2000 : 0);
    Solution out;
    const int nv = 2 * m.numnp;
    out.urz.assign(ritem(item::URZ).data(), ritem(item::URZ).data() + nv);
    out.force.assign(ritem(item::NODFRC).data(), ritem(item::NODFRC).data() + nv);
    out.topForce = m.topForce();
    out.solves = ITRW.NSOLVE;
    out.neq = CNEQ.NEQ();
    out.prflen = CNEQ.PRFLEN();
    View<std::int32_t> order = iitem(item::NODORD);
    for (int i = 1; i <= m.numnp; ++i) out.renumbered = out.renumbered || order(i) != i;
    if (c.threads > 1) {
      EXPECT_EQ(solverIn(m.A.velocitySolver).driver.threadCount(), c.threads) << c.name;
    }
    return out;
  }

  std::string listing;
  kal::test::ScratchDir dir;  // KAL_PROC.DAT lives here
};

// Largest difference relative to the largest entry of the reference.
double relDiff(const std::vector<double>& a, const std::vector<double>& ref) {
  double d = 0.0, n = 0.0;
  for (std::size_t i = 0; i < ref.size(); ++i) {
    d = std::max(d, std::fabs(a[i] - ref[i]));
    n = std::max(n, std::fabs(ref[i]));
  }
  return d / n;
}

void expectSame(const Solution& a, const Solution& ref, const std::string& what) {
  EXPECT_LT(relDiff(a.urz, ref.urz), 1e-9) << what;
  EXPECT_LT(relDiff(a.force, ref.force), 1e-9) << what;
}

TEST_F(SolverComparisonTest, SkylineSpoolesAndMumpsGiveTheSameSolution) {
  for (const Geometry& g : kGeometries) {
    const Solution ref = solve(g, kSkyline, 0);
    // The field is not the homogeneous one: the top holds the flow back, so the free side
    // leans (its foot moves out fastest, its top corner not at all) and the press needs more
    // force than the frictionless -R^2 sigma / 2 per radian or -(2/sqrt 3) sigma W.
    const double V = 0.1, W = 2.0, H = 1.0, K = 100.0, m = 0.1;
    const double rate = (g.igeo == 1 ? 1.0 : 2.0 / std::sqrt(3.0)) * V / H;
    const double sigma = K * std::pow(rate, m);
    const double frictionless =
        g.igeo == 1 ? 0.5 * W * W * sigma : 2.0 / std::sqrt(3.0) * sigma * W;
    EXPECT_LT(ref.topForce, -1.02 * frictionless) << g.name;
    auto radial = [&](int i, int j) {
      return ref.urz[static_cast<std::size_t>(2 * (j * (kNx + 1) + i))];
    };
    EXPECT_GT(radial(kNx, 0), 1.05 * radial(kNx, kNy / 2)) << g.name;
    EXPECT_GT(radial(kNx, kNy / 2), 0.0) << g.name;
    EXPECT_NEAR(radial(kNx, kNy), 0.0, 1e-9 * V) << g.name;
    for (const SolverCase& c : kSolvers) {
      if (&c == &kSolvers[0]) continue;
      expectSame(solve(g, c, 0), ref, std::string(g.name) + ", " + c.name);
    }
  }
}

TEST_F(SolverComparisonTest, RenumberedNodesGiveTheSameSolutionNodeByNode) {
  for (const Geometry& g : kGeometries) {
    const Solution ref = solve(g, kSkyline, 0);
    EXPECT_FALSE(ref.renumbered);
    for (const SolverCase& c : {kSolvers[0], kSolvers[1], kSolvers[3]}) {
      const Solution r = solve(g, c, 1);
      // Profile reduction numbers across the short side: a smaller profile, the same
      // equations.
      EXPECT_TRUE(r.renumbered) << g.name;
      EXPECT_EQ(r.neq, ref.neq);
      EXPECT_LT(r.prflen, 0.7 * ref.prflen) << g.name << ": " << r.prflen << " vs " << ref.prflen;
      expectSame(r, ref, std::string(g.name) + ", renumbered, " + c.name);
    }
  }
}

// The solve counter counts every solve of the direct start and of the Newton-Raphson
// passes: one per line of the iteration tables.
TEST_F(SolverComparisonTest, SolveCounterMatchesTheIterationTables) {
  const Solution r = solve(kGeometries[0], kSkyline, 0);
  std::int64_t rows = 0;
  std::istringstream in(listing);
  std::string line;
  while (std::getline(in, line)) {
    int it = 0;
    double a = 0, b = 0, c = 0;
    if (std::sscanf(line.c_str(), "%d %lf %lf %lf", &it, &a, &b, &c) == 4) ++rows;
  }
  EXPECT_GT(rows, 3);
  EXPECT_EQ(r.solves, rows) << listing;
}

}  // namespace
}  // namespace kal

namespace kal {
namespace {

// The set-up of a system that a sparse solver solves sizes the matrix part of the solver
// vector by the pattern (fewer entries than the profile) and keeps the pattern while the
// set-up is kept; a set-up made afresh from the same couplings keeps its generation (the
// solvers keep their analysis).
TEST_F(SolverComparisonTest, SparsePatternSizesTheSolverVectorAndStaysWithTheSetUp) {
  UpsetSetup s;
  s.nx = 6;
  s.ny = 4;
  UpsetModel m(s);
  SOLD.MSOLVR = 3;
  SOLD.ITRMTH = 1;
  m.numberEquations(1);
  SolverInstance& solver = solverIn(m.A.velocitySolver);
  const SparsePattern& p = solver.pattern;
  ASSERT_EQ(SOLLAY.SPARSE, 1);
  EXPECT_EQ(p.N, CNEQ.NEQ());
  EXPECT_EQ(SOLLAY.MATLEN, p.size());
  EXPECT_LT(p.size(), CNEQ.PRFLEN());
  EXPECT_EQ(SOLLAY.W1, SOLLAY.SKYMAT + p.size());
  EXPECT_EQ(static_cast<std::int64_t>(m.A.solverStorage.size()), SOLLAY.LENGTH);
  const std::uint64_t generation = p.generation;
  const std::int64_t reuses = solver.setup.reuses;
  m.numberEquations(1);
  EXPECT_EQ(solver.setup.reuses, reuses + 1);
  EXPECT_EQ(p.generation, generation);
  equationSetupCaching = false;
  m.numberEquations(1);
  equationSetupCaching = true;
  EXPECT_EQ(p.generation, generation);
  EXPECT_EQ(p.setup, solver.setup.builds);  // made again for the new set-up
  // The skyline solver's set-up goes back to the profile.
  SOLD.MSOLVR = 0;
  m.numberEquations(1);
  EXPECT_EQ(SOLLAY.SPARSE, 0);
  EXPECT_EQ(SOLLAY.MATLEN, CNEQ.PRFLEN());
}

// A BFGS iteration with a sparse solver keeps the velocity system in its profile (its
// direct start solves through the sparse solver, its updates with the skyline factor) and
// ends at the skyline run's solution.
TEST_F(SolverComparisonTest, BfgsWithASparseSolverKeepsTheProfile) {
  const Geometry& g = kGeometries[1];
  const Solution ref = solve(g, kSkyline, 1, 3);
  for (const SolverCase& c : {kSolvers[1], kSolvers[3]}) {
    const Solution r = solve(g, c, 1, 3);
    EXPECT_LT(relDiff(r.urz, ref.urz), 1e-7) << c.name;
    EXPECT_LT(relDiff(r.force, ref.force), 1e-7) << c.name;
  }
}

// The sparse solvers order and analyse a system once per pattern: every solve of an
// increment from rest after the first keeps the analysis (the pattern is the couplings
// the profile was sized from, so couplings that are exactly zero at rest and not later do
// not change it); renumbered nodes (a new profile) are analysed anew, and the solution is
// still the skyline's.
TEST_F(SolverComparisonTest, OneAnalysisPerPattern) {
  const Geometry& g = kGeometries[1];
  const Solution ref = solve(g, kSkyline, 1);
  for (const SolverCase& c : {kSolvers[1], kSolvers[2], kSolvers[3]}) {
    for (int renumber : {0, 1}) {
      const LinearSolveTimes before = SOLVE_TIMES;
      const Solution r = solve(g, c, renumber);
      const std::int64_t analyses = SOLVE_TIMES.analyses - before.analyses;
      EXPECT_EQ(analyses, 1) << c.name << ", renumber " << renumber;
      EXPECT_GT(r.solves, 4) << c.name;
      // The threaded factorisation is checked by its residual; a solve that fails the check is
      // done again serially on the kept analysis, which counts as one more reuse.
      std::int64_t serialAgain = 0;
      for (std::size_t at = listing.find("solved again serially"); at != std::string::npos;
           at = listing.find("solved again serially", at + 1))
        ++serialAgain;
      EXPECT_EQ(SOLVE_TIMES.reuses - before.reuses, r.solves - analyses + serialAgain) << c.name;
      expectSame(r, ref, std::string(c.name) + ", renumber " + std::to_string(renumber));
    }
  }
}

}  // namespace
}  // namespace kal
