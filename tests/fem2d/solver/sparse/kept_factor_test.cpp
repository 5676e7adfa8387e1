// The kept factor of the sparse direct solves: inside a KeptFactorScope the right-hand sides
// of one matrix cost one factorisation and give the solutions of solves that factorise each
// time; a matrix whose values differ in any way is factorised afresh, and the scope's end
// drops the factor.
#include <cstring>

#include "fem2d/solver/matrix_store.h"
#include "tests/fem2d/solver/sparse/sparse_fixture.h"

namespace kal::test {
namespace {

struct Recipe {
  const char* name;
  bool mumps;
  int threads;
};
constexpr Recipe kRecipes[] = {{"SPOOLES", false, 1}, {"SPOOLES", false, 2}, {"MUMPS", true, 1}};

// The profile of a skyline matrix as a sparse store of the same entries (the sparse layout
// is the profile's: each column from its diagonal upward).
struct SparseForm {
  SparsePattern pattern;
  explicit SparseForm(const Skyline& s) {
    pattern.N = s.N;
    for (int j = 1; j <= s.N; ++j) {
      const int height =
          s.diag[static_cast<std::size_t>(j)] - s.diag[static_cast<std::size_t>(j - 1)];
      for (int k = 0; k < height; ++k) pattern.above.push_back(k);
      pattern.ends.push_back(static_cast<std::int32_t>(pattern.above.size()));
    }
    pattern.generation = 1;
  }
};

class KeptFactor : public SparseFixture {
 protected:
  void useRecipe(const Recipe& r) {
    std::filesystem::remove(path("KAL_PROC.DAT"));
    if (r.threads > 1) write("KAL_PROC.DAT", std::to_string(r.threads) + "\n");
    mumps_ = r.mumps;
  }
  void solve(const MatrixStore& M, std::vector<double>& f) {
    if (mumps_)
      MPSSOL(solver, M, viewOf(f));
    else
      SPRSOL(solver, M, viewOf(f));
  }
  bool mumps_ = false;
};

// Three right-hand sides of one matrix, in both store forms: inside the scope one
// factorisation and two kept solves, the same solutions as three solves that factorise
// (bit for bit on one thread), and the dense reference solutions.
TEST_F(KeptFactor, RightHandSidesOfOneMatrixFactoriseOnce) {
  std::vector<int> top;
  const Dense m = randomProfileSpd(200, 30, 5u, top);
  const Skyline sky = toSkyline(m, top);
  std::vector<std::vector<double>> rhs, ref;
  for (unsigned k = 0; k < 3; ++k) {
    rhs.push_back(rhsFor(m.n, 20u + k));
    ref.push_back(denseSolve(m, rhs.back()));
  }
  for (const Recipe& r : kRecipes) {
    for (const bool sparse : {false, true}) {
      SCOPED_TRACE(std::string(r.name) + " threads " + std::to_string(r.threads) +
                   (sparse ? ", sparse store" : ", profile"));
      useRecipe(r);
      Skyline s = sky;
      const SparseForm form(s);
      const MatrixStore M = sparse ? MatrixStore::sparse(s.a(), form.pattern)
                                   : MatrixStore::profile(s.a(), s.d(), s.N);
      std::vector<std::vector<double>> fresh = rhs, kept = rhs;
      LinearSolveTimes before = SOLVE_TIMES;
      for (std::vector<double>& f : fresh) solve(M, f);
      EXPECT_EQ(SOLVE_TIMES.factorisations - before.factorisations, 3);
      EXPECT_EQ(SOLVE_TIMES.keptSolves - before.keptSolves, 0);
      before = SOLVE_TIMES;
      {
        KeptFactorScope scope(solver);
        for (std::vector<double>& f : kept) solve(M, f);
      }
      EXPECT_EQ(SOLVE_TIMES.factorisations - before.factorisations, 1);
      EXPECT_EQ(SOLVE_TIMES.keptSolves - before.keptSolves, 2);
      for (std::size_t k = 0; k < rhs.size(); ++k) {
        EXPECT_LT(relError(kept[k], ref[k]), 1e-12) << k;
        if (r.threads == 1) {
          EXPECT_EQ(kept[k], fresh[k]) << k;
        } else {
          EXPECT_LT(relError(kept[k], fresh[k]), 1e-14) << k;
        }
      }
      EXPECT_EQ(DMPCTL.PIVFLG, 0);
    }
  }
}

// A change of the matrix in its own storage between two solves of the scope, however small,
// is factorised afresh: the solution is that of the changed matrix, never the old factor's.
TEST_F(KeptFactor, ChangedValuesAreFactorisedAfresh) {
  struct Change {
    const char* name;
    int i, j;      // entry changed (i <= j)
    double value;  // its new value
  };
  std::vector<int> top;
  const Dense base = randomProfileSpd(120, 20, 9u, top);
  int zi = 0, zj = 0;  // an exact zero inside the profile
  for (int j = 2; j <= base.n && zi == 0; ++j)
    for (int i = top[static_cast<std::size_t>(j - 1)]; i < j && zi == 0; ++i)
      if (base(i, j) == 0.0) zi = i, zj = j;
  ASSERT_GT(zi, 0);
  const Change changes[] = {
      {"diagonal, last bit", 7, 7, std::nextafter(base(7, 7), 10.0)},
      {"off-diagonal", top[40], 41, base(top[40], 41) + 0.25},
      {"zero inside the profile becomes non-zero", zi, zj, 0.125},
  };
  const std::vector<double> b = rhsFor(base.n, 3u);
  for (const Recipe& r : kRecipes) {
    for (const Change& c : changes) {
      SCOPED_TRACE(std::string(r.name) + " threads " + std::to_string(r.threads) + ": " + c.name);
      useRecipe(r);
      Dense changed = base;
      changed.setSym(c.i, c.j, c.value);
      // The same profile (the base's tops) for both, so that the change lands in place.
      Skyline s = toSkyline(base, top);
      const Skyline t = toSkyline(changed, top);
      ASSERT_EQ(s.A.size(), t.A.size());
      const MatrixStore M = MatrixStore::profile(s.a(), s.d(), s.N);
      KeptFactorScope scope(solver);
      std::vector<double> f = b;
      solve(M, f);
      EXPECT_LT(relError(f, denseSolve(base, b)), 1e-12);
      s.A = t.A;  // the new values in the same storage
      const LinearSolveTimes before = SOLVE_TIMES;
      f = b;
      solve(M, f);
      EXPECT_EQ(SOLVE_TIMES.factorisations - before.factorisations, 1);
      EXPECT_EQ(SOLVE_TIMES.keptSolves - before.keptSolves, 0);
      const std::vector<double> ref = denseSolve(changed, b);
      EXPECT_LT(relError(f, ref), 1e-12);
      // and the changed matrix's factor serves its next right-hand side
      f = b;
      solve(M, f);
      EXPECT_EQ(SOLVE_TIMES.factorisations - before.factorisations, 1);
      EXPECT_LT(relError(f, ref), 1e-12);
    }
  }
}

// The end of the outermost scope drops the factor (an inner scope's end does not); a
// failed factorisation keeps none, so the same singular matrix fails again.
TEST_F(KeptFactor, ScopeEndAndFailuresDropTheFactor) {
  const Dense m = gridLaplacian(6, 6);
  const std::vector<double> b = rhsFor(m.n, 4u);
  const std::vector<double> ref = denseSolve(m, b);
  for (const Recipe& r : kRecipes) {
    SCOPED_TRACE(std::string(r.name) + " threads " + std::to_string(r.threads));
    useRecipe(r);
    Skyline s = toSkyline(m);
    const MatrixStore M = MatrixStore::profile(s.a(), s.d(), s.N);
    const FactorHolder holder = r.mumps ? FactorHolder::mumps : FactorHolder::sparseDriver;
    LinearSolveTimes before = SOLVE_TIMES;
    {
      KeptFactorScope outer(solver);
      {
        KeptFactorScope inner(solver);
        std::vector<double> f = b;
        solve(M, f);
      }
      EXPECT_TRUE(solver.keepFactor());
      EXPECT_EQ(solver.factorKey.holder(), holder);
      std::vector<double> f = b;
      solve(M, f);
      EXPECT_LT(relError(f, ref), 1e-12);
      EXPECT_EQ(SOLVE_TIMES.factorisations - before.factorisations, 1);
    }
    EXPECT_FALSE(solver.keepFactor());
    EXPECT_EQ(solver.factorKey.holder(), FactorHolder::none);
    EXPECT_FALSE(hasSparseFactor(solver.driver));
    before = SOLVE_TIMES;
    std::vector<double> f = b;
    solve(M, f);
    EXPECT_EQ(SOLVE_TIMES.factorisations - before.factorisations, 1);
    EXPECT_EQ(SOLVE_TIMES.keptSolves - before.keptSolves, 0);
    EXPECT_LT(relError(f, ref), 1e-12);

    // A singular matrix under damping: the pivot flag, the right-hand side kept, no factor.
    KeptFactorScope scope(solver);
    Skyline zs = singularSkyline();
    const MatrixStore Z = MatrixStore::profile(zs.a(), zs.d(), zs.N);
    DMPCTL.DMPMOD = 2;
    for (int attempt = 1; attempt <= 2; ++attempt) {
      DMPCTL.PIVFLG = 0;
      std::vector<double> g = {1.0, 2.0, 3.0};
      solve(Z, g);
      EXPECT_EQ(DMPCTL.PIVFLG, 1) << attempt;
      EXPECT_EQ(g, (std::vector<double>{1.0, 2.0, 3.0})) << attempt;
      EXPECT_EQ(solver.factorKey.holder(), FactorHolder::none) << attempt;
    }
    DMPCTL = {};
  }
}

}  // namespace
}  // namespace kal::test
