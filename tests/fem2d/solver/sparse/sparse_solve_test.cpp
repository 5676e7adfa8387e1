// Sparse direct solves of skyline systems (SPRSOL through SPOOLES, MPSSOL through MUMPS)
// against a dense LAPACK reference, and the failed-factorisation paths.
#include <functional>
#include <random>
#include <set>

#include "tests/fem2d/solver/sparse/sparse_fixture.h"

namespace kal::test {
namespace {

struct MatrixCase {
  const char* name;
  std::function<Dense(std::vector<int>&)> make;
};

std::vector<MatrixCase> matrixCases() {
  return {
      {"1x1",
       [](std::vector<int>&) {
         Dense m(1);
         m(1, 1) = 2.5;
         return m;
       }},
      {"diagonal",
       [](std::vector<int>&) {
         Dense m(7);
         for (int i = 1; i <= 7; ++i) m(i, i) = 0.5 * i;
         return m;
       }},
      {"tridiagonal",
       [](std::vector<int>&) {
         Dense m(60);
         for (int i = 1; i <= 60; ++i) m(i, i) = 2.0;
         for (int i = 1; i < 60; ++i) m.setSym(i, i + 1, -1.0);
         return m;
       }},
      {"grid 24x24", [](std::vector<int>&) { return gridLaplacian(24, 24); }},
      {"ragged profile with zeros",
       [](std::vector<int>& top) { return randomProfileSpd(300, 40, 7u, top); }},
      {"quasi-definite", [](std::vector<int>&) { return quasiDefinite(150, 60, 3u); }},
  };
}

using Solver = std::function<void(SolverInstance&, Skyline&, std::vector<double>&)>;

void sprsol(SolverInstance& solver, Skyline& s, std::vector<double>& f) {
  SPRSOL(solver, s.a(), viewOf(f), s.d(), s.N);
}
void mpssol(SolverInstance& solver, Skyline& s, std::vector<double>& f) {
  MPSSOL(solver, s.a(), viewOf(f), s.d(), s.N);
}

// The sparse solve recipes: SPOOLES serial and threaded, and MUMPS.
struct Recipe {
  const char* name;
  bool mumps;
  int threads;
};
constexpr Recipe kRecipes[] = {{"SPOOLES", false, 1}, {"SPOOLES", false, 2}, {"MUMPS", true, 1}};

class SparseSolveTest : public SparseFixture {
 protected:
  // The cases with their skyline form, right-hand side and dense reference solution,
  // prepared once for the whole test program.
  struct Prepared {
    const char* name;
    Skyline sky;
    std::vector<double> rhs, ref;
  };
  static const std::vector<Prepared>& prepared() {
    static const std::vector<Prepared> all = [] {
      std::vector<Prepared> out;
      for (const MatrixCase& c : matrixCases()) {
        std::vector<int> top;
        const Dense m = c.make(top);
        Prepared p{c.name, toSkyline(m, top), rhsFor(m.n, 11u), {}};
        p.ref = denseSolve(m, p.rhs);
        out.push_back(std::move(p));
      }
      return out;
    }();
    return all;
  }
  // Solves every case with solver and compares with the dense solve.
  void checkTable(const Solver& solve, const std::string& label) {
    for (const Prepared& c : prepared()) {
      Skyline s = c.sky;
      std::vector<double> f = c.rhs;
      solve(solver, s, f);
      EXPECT_LT(relError(f, c.ref), 1e-11) << label << ": " << c.name;
      EXPECT_EQ(DMPCTL.PIVFLG, 0) << label << ": " << c.name;
    }
  }
  void useThreads(int n) {
    std::filesystem::remove(path("KAL_PROC.DAT"));
    if (n > 1) write("KAL_PROC.DAT", std::to_string(n) + "\n");
  }
  // The solve of a recipe, with its thread count set.
  Solver recipe(const Recipe& c) {
    useThreads(c.threads);
    return c.mumps ? Solver(mpssol) : Solver(sprsol);
  }
};

TEST_F(SparseSolveTest, SpoolesOneTwoAndFourThreadsAgreeWithDenseSolve) {
  for (int threads : {1, 2, 4}) {
    useThreads(threads);
    checkTable(sprsol, "SPOOLES threads " + std::to_string(threads));
  }
  // The grid (the fourth case) has fronts enough for 4 threads.
  useThreads(4);
  Skyline s = prepared()[3].sky;
  std::vector<double> f = prepared()[3].rhs;
  SPRSOL(solver, s.a(), viewOf(f), s.d(), s.N);
  EXPECT_EQ(solver.driver.threadCount(), 4);
}

TEST_F(SparseSolveTest, MumpsAgreesWithDenseSolve) { checkTable(mpssol, "MUMPS"); }

TEST_F(SparseSolveTest, MumpsAndSpoolesSolveInOneProcess) {
  useThreads(2);
  Dense m = gridLaplacian(20, 15);
  const std::vector<double> b = rhsFor(m.n, 9u);
  const std::vector<double> ref = denseSolve(m, b);
  for (int round = 0; round < 2; ++round) {
    for (const Solver& solve : {Solver(sprsol), Solver(mpssol)}) {
      Skyline s = toSkyline(m);
      std::vector<double> f = b;
      solve(solver, s, f);
      EXPECT_LT(relError(f, ref), 1e-11) << "round " << round;
    }
  }
}

TEST_F(SparseSolveTest, DiagonalMumpsSolveIsRightHandSideOverDiagonal) {
  Dense m(5);
  const double d[] = {2.0, -4.0, 0.5, 8.0, 1.0};
  for (int i = 1; i <= 5; ++i) m(i, i) = d[i - 1];
  Skyline s = toSkyline(m);
  std::vector<double> f = {1.0, 2.0, 3.0, 4.0, 5.0};
  MPSSOL(solver, s.a(), viewOf(f), s.d(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(f[i], (i + 1.0) / d[i]);
}

// [[1, 1], [1, 1]] has the exact pivot 0 after the first elimination.
// The exact zero pivot stops the factorisation: SPOOLES reports it as a singular matrix
// or as an error at the front that holds it.
bool failureMessage(const std::string& listing, int threads) {
  const std::string front =
      threads > 1 ? "\n\n fatal error at front " : "\n\n error encountered at front ";
  return listing.ends_with("\n\n matrix found to be singular\n") ||
         (listing.find(front) != std::string::npos && listing.back() == '\n');
}

struct SingularCase {
  const char* solver;
  int threads;
};

TEST_F(SparseSolveTest, SingularMatrixUnderDampingSetsPivotFlagAndKeepsRightHandSide) {
  for (const SingularCase& c :
       {SingularCase{"SPOOLES", 1}, SingularCase{"SPOOLES", 2}, SingularCase{"MUMPS", 1}}) {
    useThreads(c.threads);
    cfnSOLVE_INIT(solver.driver, 1);  // the thread messages of the first initialisation
    cfnSOLVE_FREE(solver.driver);
    listing.clear();
    DMPCTL.DMPMOD = 2;
    DMPCTL.PIVFLG = 0;
    Skyline s = singularSkyline();
    std::vector<double> f = {1.0, 2.0, 3.0};
    if (std::string(c.solver) == "MUMPS") {
      mpssol(solver, s, f);
      EXPECT_NE(listing.find("ERROR in the MUMPS equation solver: INFOG(1) ="), std::string::npos);
    } else {
      sprsol(solver, s, f);
      EXPECT_TRUE(failureMessage(listing, c.threads)) << listing;
    }
    EXPECT_EQ(DMPCTL.PIVFLG, 1) << c.solver;
    EXPECT_EQ(f, (std::vector<double>{1.0, 2.0, 3.0})) << c.solver;
  }
  // The next solve starts from fresh objects and succeeds.
  Dense m = gridLaplacian(4, 4);
  Skyline s = toSkyline(m);
  std::vector<double> f = rhsFor(16, 1u);
  const std::vector<double> ref = denseSolve(m, f);
  sprsol(solver, s, f);
  EXPECT_LT(relError(f, ref), 1e-12);
}

TEST_F(SparseSolveTest, SingularMatrixWithoutDampingStopsTheRun) {
  struct Case {
    const char* solver;
    int dmpmod;
    int code;
  };
  for (const Case& c : {Case{"SPOOLES", 0, -1}, Case{"SPOOLES", -1, 0}, Case{"MUMPS", 0, -1},
                        Case{"MUMPS", -1, 0}}) {
    listing.clear();
    DMPCTL.DMPMOD = c.dmpmod;
    Skyline s = singularSkyline();
    std::vector<double> f = {1.0, 2.0, 3.0};
    const bool mumps = std::string(c.solver) == "MUMPS";
    EXPECT_EQ(endCode([&] { mumps ? mpssol(solver, s, f) : sprsol(solver, s, f); }), c.code)
        << c.solver << " " << c.dmpmod;
    if (mumps) {
      EXPECT_NE(listing.find("INFOG(1) ="), std::string::npos) << listing;
    } else {
      EXPECT_TRUE(failureMessage(listing, 1)) << listing;
    }
  }
}

TEST_F(SparseSolveTest, ExplicitZerosAndNotANumberInTheProfile) {
  // A zero inside the profile is not a matrix entry; a NaN is kept and reaches the solution.
  Dense m(3);
  m(1, 1) = 2.0;
  m(2, 2) = 3.0;
  m(3, 3) = 4.0;
  m.setSym(1, 3, 1.0);  // column 3 reaches row 1 past the zero (2, 3)
  Skyline s = toSkyline(m);
  ASSERT_EQ(s.A.size(), 5u);
  EXPECT_EQ(skylineNonZeros(s.A.data(), s.diag.data(), 3), 4);
  std::vector<double> f = {1.0, 1.0, 1.0};
  const std::vector<double> ref = denseSolve(m, f);
  sprsol(solver, s, f);
  EXPECT_LT(relError(f, ref), 1e-14);

  s.A[1] = std::nan("");  // diagonal of column 2
  std::vector<double> g = {1.0, 1.0, 1.0};
  DMPCTL.DMPMOD = 1;
  sprsol(solver, s, g);
  EXPECT_TRUE(std::isnan(g[1]));
}

}  // namespace
}  // namespace kal::test

namespace kal::test {
namespace {

// A kept analysis serves the next system while its non-zero entries lie in the kept
// pattern: values that change or turn zero keep it, a new profile (a contact pair that
// couples distant equations) or a new non-zero inside the profile redoes it; every solve
// agrees with the dense solve.
TEST_F(SparseSolveTest, AnalysisIsKeptWhilePatternIsUnchangedAndRedoneWhenItChanges) {
  for (const Recipe& c : kRecipes) {
    SCOPED_TRACE(std::string(c.name) + " threads " + std::to_string(c.threads));
    solver.release();
    const Solver solve = recipe(c);
    Dense m = gridLaplacian(12, 10);
    std::vector<int> top;
    const std::vector<double> b = rhsFor(m.n, 4u);
    auto check = [&](const Dense& dm, const std::vector<int>& tops, std::int64_t analyses,
                     std::int64_t reuses, const char* step) {
      const LinearSolveTimes before = SOLVE_TIMES;
      Skyline s = toSkyline(dm, tops);
      std::vector<double> f = b;
      solve(solver, s, f);
      EXPECT_LT(relError(f, denseSolve(dm, b)), 1e-11) << step;
      EXPECT_EQ(SOLVE_TIMES.analyses - before.analyses, analyses) << step;
      EXPECT_EQ(SOLVE_TIMES.reuses - before.reuses, reuses) << step;
    };
    check(m, top, 1, 0, "first system");
    for (int i = 1; i <= m.n; ++i) m(i, i) += 0.5 * i;  // new values, same pattern
    check(m, top, 0, 1, "new values");
    // A pair couples equations 3 and 100: column 100 now reaches row 3.
    m.setSym(3, 100, -0.25);
    check(m, top, 1, 0, "pair coupling distant equations");
    check(m, top, 0, 1, "the same again");
    // A taller profile that only holds zeros more: the same entries, the analysis stays.
    std::vector<int> tops(static_cast<std::size_t>(m.n));
    for (int j = 1; j <= m.n; ++j) tops[static_cast<std::size_t>(j - 1)] = std::max(1, j - 12);
    check(m, tops, 0, 1, "profile with explicit zeros");
    // A non-zero where the profile held an exact zero: same profile, new pattern.
    m.setSym(50, 55, 0.125);
    check(m, tops, 1, 0, "a zero of the profile becomes an entry");
    // An entry that turns zero stays in the pattern (passed as 0.0): the analysis stays.
    m.setSym(50, 55, 0.0);
    check(m, tops, 0, 1, "and an entry becomes zero again");
    m.setSym(50, 55, 1e-9);
    check(m, tops, 0, 1, "and a round-off residue again");
  }
}

}  // namespace
}  // namespace kal::test

namespace kal::test {
namespace {

// The couplings the profile was sized from make the pattern of its first system: a
// coupling that is zero there and not later keeps the analysis. A later numbering of the
// same profile keeps it too while its couplings lie in the pattern; a pair outside it (the
// column heights stay as they were) makes a new pattern that holds it. An entry outside
// the couplings is a fault of the assembly; builds with bounds checks stop on it.
TEST_F(SparseSolveTest, CouplingsOfTheProfileMakeThePattern) {
  for (const bool mumps : {false, true}) {
    SCOPED_TRACE(mumps ? "MUMPS" : "SPOOLES");
    solver.release();
    Dense m = gridLaplacian(6, 5);  // 30 equations, columns reaching 6 rows up
    std::vector<int> tops(30);
    for (int j = 1; j <= 30; ++j) tops[static_cast<std::size_t>(j - 1)] = std::max(1, j - 6);
    const Skyline profile = toSkyline(m, tops);  // the column heights never change below
    // A numbering: the grid's couplings and the given pairs of equations.
    auto number = [&](std::vector<std::pair<int, int>> pairs) {
      CouplingRecorder rec;
      for (int j = 1; j <= 30; ++j)
        for (int i = 1; i <= j; ++i)
          if (m(i, j) != 0.0) rec.pair(i, j);
      for (const auto& [i, j] : pairs) rec.pair(i, j);
      rec.finish(profile.diag.data(), 30);
    };
    const Solver solve = mumps ? Solver(mpssol) : Solver(sprsol);
    const std::vector<double> b = rhsFor(30, 2u);
    auto check = [&](std::int64_t analyses, const std::string& step) {
      const LinearSolveTimes before = SOLVE_TIMES;
      Skyline s = toSkyline(m, tops);
      ASSERT_EQ(s.diag, profile.diag) << step;
      std::vector<double> f = b;
      solve(solver, s, f);
      EXPECT_LT(relError(f, denseSolve(m, b)), 1e-12) << step;
      EXPECT_EQ(SOLVE_TIMES.analyses - before.analyses, analyses) << step;
    };
    number({{3, 8}});  // equations 3 and 8 share no element: a pair couples them
    const double values[3] = {0.0, -0.3, 0.0};
    for (int k = 0; k < 3; ++k) {
      m.setSym(3, 8, values[k]);
      check(k == 0 ? 1 : 0, "pair value " + std::to_string(values[k]));
    }
    number({{3, 8}});
    check(0, "a new numbering with the same couplings");
    m.setSym(2, 7, 0.5);
    number({{3, 8}, {2, 7}});
    check(1, "a new pair inside the profile");
    m.setSym(2, 7, -0.25);
    number({{3, 8}, {2, 7}});
    check(0, "the pair stays");
    m.setSym(2, 7, 0.0);
    number({{3, 8}});
    check(0, "the pair is gone, its entry stays in the pattern");
#if KAL_CHECK_BOUNDS
    m.setSym(4, 9, 0.5);  // no element and no pair couples equations 4 and 9
    Skyline stray = toSkyline(m, tops);
    std::vector<double> f = b;
    listing.clear();
    EXPECT_THROW(solve(solver, stray, f), ProcessEnd);
    EXPECT_NE(listing.find(" INTERNAL ERROR: entry outside the couplings of the profile: column "
                           "index 9 outside 1..30"),
              std::string::npos)
        << listing;
#endif
  }
}

// The record of the couplings against a plain reference: per column the distinct rows of
// its pairs inside the column's height, from the diagonal upward (the diagonal first, once),
// whatever the order, repetition and orientation of the pairs; pairs of equations beyond
// the system are left out.
TEST_F(SparseSolveTest, CouplingRecordHoldsEachColumnsDistinctRowsWithinItsHeight) {
  struct Case {
    const char* name;
    int neq, pairs, band;
    unsigned seed;
  };
  for (const Case& c : {Case{"one column", 1, 5, 1, 3u}, Case{"narrow band", 40, 400, 4, 5u},
                        Case{"wide band, many repeats", 200, 5000, 30, 7u}}) {
    SCOPED_TRACE(c.name);
    std::mt19937 gen(c.seed);
    std::vector<std::int32_t> diag(static_cast<std::size_t>(c.neq) + 1, 1);
    for (int j = 1; j <= c.neq; ++j)
      diag[static_cast<std::size_t>(j)] =
          diag[static_cast<std::size_t>(j) - 1] + std::min<int>(j, 1 + int(gen() % (c.band + 1)));
    std::vector<std::set<int>> ref(static_cast<std::size_t>(c.neq) + 1);
    CouplingRecorder rec;
    for (int k = 0; k < c.pairs; ++k) {
      const int a = 1 + int(gen() % (c.neq + 2)), b = std::max(1, a - int(gen() % (c.band + 2)));
      k % 2 ? rec.pair(a, b) : rec.pair(b, a);
      if (a <= c.neq) ref[static_cast<std::size_t>(a)].insert(b);
    }
    rec.finish(diag.data(), c.neq);
    std::vector<std::int32_t> ends, above;
    for (int j = 1; j <= c.neq; ++j) {
      const int height = diag[static_cast<std::size_t>(j)] - diag[static_cast<std::size_t>(j) - 1];
      above.push_back(0);
      for (auto r = ref[static_cast<std::size_t>(j)].rbegin();
           r != ref[static_cast<std::size_t>(j)].rend(); ++r)
        if (j - *r > 0 && j - *r < height) above.push_back(j - *r);
      ends.push_back(static_cast<std::int32_t>(above.size()));
    }
    EXPECT_TRUE(PROFILE_COUPLINGS.ends.empty());  // expanded at the first use only
    PROFILE_COUPLINGS.expand();
    EXPECT_EQ(PROFILE_COUPLINGS.ends, ends);
    EXPECT_EQ(PROFILE_COUPLINGS.above, above);
    EXPECT_EQ(PROFILE_COUPLINGS.diagad, diag);
  }
}

}  // namespace
}  // namespace kal::test

namespace kal::test {
namespace {

// Two systems solved in turn, each with its own solver instance (as the velocity and the
// temperature system of a coupled step): each keeps the analysis of its own pattern, so
// after the first solve of each only new values are factorised; releasing one instance
// leaves the other's analysis alone. Every solve agrees with the dense solve.
TEST_F(SparseSolveTest, EachInstanceKeepsTheAnalysisOfItsOwnSystem) {
  for (const Recipe& c : kRecipes) {
    SCOPED_TRACE(std::string(c.name) + " threads " + std::to_string(c.threads));
    const Solver solve = recipe(c);
    SolverInstance first, second;
    Dense a = gridLaplacian(12, 10), b = gridLaplacian(9, 7, 0.3);
    const std::vector<double> ra = rhsFor(a.n, 5u), rb = rhsFor(b.n, 6u);
    auto check = [&](SolverInstance& instance, const Dense& m, const std::vector<double>& r,
                     std::int64_t analyses, const std::string& step) {
      const LinearSolveTimes before = SOLVE_TIMES;
      Skyline s = toSkyline(m);
      std::vector<double> f = r;
      solve(instance, s, f);
      EXPECT_LT(relError(f, denseSolve(m, r)), 1e-11) << step;
      EXPECT_EQ(SOLVE_TIMES.analyses - before.analyses, analyses) << step;
      EXPECT_EQ(SOLVE_TIMES.reuses - before.reuses, 1 - analyses) << step;
    };
    check(first, a, ra, 1, "first system");
    check(second, b, rb, 1, "second system");
    for (int round = 1; round <= 2; ++round) {
      for (int i = 1; i <= a.n; ++i) a(i, i) += 0.25;
      for (int i = 1; i <= b.n; ++i) b(i, i) += 0.5;
      check(first, a, ra, 0, "first system, new values " + std::to_string(round));
      check(second, b, rb, 0, "second system, new values " + std::to_string(round));
    }
    first.release();
    check(second, b, rb, 0, "second system after the first one's release");
    check(first, a, ra, 1, "first system after its release");
  }
}

}  // namespace
}  // namespace kal::test
