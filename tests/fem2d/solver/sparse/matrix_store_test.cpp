// The matrix store of a linear system: the sparse pattern made from the couplings against
// the skyline profile (the same assembled matrix, entry for entry, for every kind of term
// the assembly adds), an entry outside the couplings as an internal fault, and the sparse
// solves of a store against a dense LAPACK reference.
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "fem2d/contact/contact_terms.h"
#include "fem2d/element/scalar_kernels.h"
#include "fem2d/iteration/damping.h"
#include "fem2d/solver/cg.h"
#include "fem2d/solver/matrix_store.h"
#include "fem2d/solver/skyline.h"
#include "tests/fem2d/solver/sparse/sparse_fixture.h"

namespace kal::test {
namespace {

constexpr int kN = 9;  // equations of the fixture

// The couplings of a small model: three elements of four equations (one corner without an
// equation), an element of the last four, a contact pair and a die tie.
const std::vector<std::vector<std::int32_t>>& cliques() {
  static const std::vector<std::vector<std::int32_t>> c = {{1, 2, 4, 5}, {2, 3, 5, 6}, {4, 0, 7, 8},
                                                           {5, 6, 8, 9}, {9, 3},       {6, 7}};
  return c;
}

// Both forms of the fixture's matrix over the couplings above, with a right-hand side each.
struct TwoStores {
  std::vector<std::int32_t> diag;  // profile addresses
  std::vector<double> profile, values, Fp, Fs;
  SparsePattern pattern;
  MatrixStore P, S;
  ProfileCouplings saved = PROFILE_COUPLINGS;

  TwoStores() {
    // Column heights from the lowest coupled row of each column.
    std::vector<std::int32_t> top(kN + 1);
    for (int j = 1; j <= kN; ++j) top[static_cast<std::size_t>(j)] = j;
    CouplingRecorder rec;
    for (const auto& c : cliques()) {
      rec.clique(c.data(), static_cast<int>(c.size()));
      for (std::int32_t a : c)
        for (std::int32_t b : c)
          if (a > 0 && b > 0 && b < top[static_cast<std::size_t>(a)])
            top[static_cast<std::size_t>(a)] = b;
    }
    diag.push_back(1);
    for (int j = 1; j <= kN; ++j)
      diag.push_back(diag.back() + j - top[static_cast<std::size_t>(j)] + 1);
    rec.finish(diag.data(), kN);
    pattern.build(PROFILE_COUPLINGS);
    profile.assign(static_cast<std::size_t>(diag.back() - 1), 0.0);
    values.assign(static_cast<std::size_t>(pattern.size()), 0.0);
    Fp.assign(kN, 0.0);
    Fs.assign(kN, 0.0);
    P = MatrixStore::profile(
        viewOf(profile), View<std::int32_t>(diag.data(), 1, static_cast<std::int64_t>(diag.size())),
        kN);
    S = MatrixStore::sparse(viewOf(values), pattern);
  }
  ~TwoStores() { PROFILE_COUPLINGS = saved; }
  TwoStores(const TwoStores&) = delete;
  TwoStores& operator=(const TwoStores&) = delete;
};

// Symmetric positive definite element matrix of n equations (by columns), seeded.
std::vector<double> elementMatrix(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> val(-1.0, 1.0);
  std::vector<double> M(static_cast<std::size_t>(n * n)), E(M.size(), 0.0);
  for (double& m : M) m = val(rng);
  for (int a = 0; a < n; ++a)
    for (int b = 0; b < n; ++b) {
      double s = a == b ? 0.5 * n : 0.0;
      for (int k = 0; k < n; ++k)
        s += M[static_cast<std::size_t>(k * n + a)] * M[static_cast<std::size_t>(k * n + b)];
      E[static_cast<std::size_t>(b * n + a)] = s;
    }
  return E;
}

// Adds every clique as an element (matrix and vector) into M and F, and into the dense
// mirror when one is given.
void addElements(const MatrixStore& M, View<double> F, Dense* dense = nullptr) {
  unsigned seed = 11;
  for (const auto& c : cliques()) {
    std::vector<std::int32_t> LM = c;
    const int n = static_cast<int>(LM.size());
    std::vector<double> E = elementMatrix(n, seed++), Fe(static_cast<std::size_t>(n));
    for (int a = 0; a < n; ++a) Fe[static_cast<std::size_t>(a)] = 0.25 * (a + 1) + seed;
    M.add(F, viewOf(E), viewOf(Fe), View<std::int32_t>(LM.data(), 1, n), n, 0);
    if (dense == nullptr) continue;
    for (int a = 0; a < n; ++a)
      for (int b = 0; b < n; ++b)
        if (LM[static_cast<std::size_t>(a)] > 0 && LM[static_cast<std::size_t>(b)] > 0)
          (*dense)(LM[static_cast<std::size_t>(a)], LM[static_cast<std::size_t>(b)]) +=
              E[static_cast<std::size_t>(b * n + a)];
  }
}

struct StoreCase {
  const char* name;
  std::function<void(const MatrixStore&, View<double>)> apply;  // after the elements
};

std::vector<StoreCase> storeCases() {
  return {
      {"elements", [](const MatrixStore&, View<double>) {}},
      {"contact pair (equations in falling order)",
       [](const MatrixStore& M, View<double> F) {
         std::vector<double> K = {1e6, -1e6, -1e6, 1e6}, r = {3.0, -3.0};
         std::vector<std::int32_t> LM = {9, 3};
         M.add(F, viewOf(K), viewOf(r), View<std::int32_t>(LM.data(), 1, 2), 2, 0);
       }},
      {"right-hand side only",
       [](const MatrixStore& M, View<double> F) {
         std::vector<double> K = {7.0, 1.0, 1.0, 7.0}, r = {0.5, 0.25};
         std::vector<std::int32_t> LM = {6, 7};
         M.add(F, viewOf(K), viewOf(r), View<std::int32_t>(LM.data(), 1, 2), 2, 1);
       }},
      {"spring and penalty tie",
       [](const MatrixStore& M, View<double>) {
         M.diagonal(6) += 250.0;  // the spring's K dt
         const double pen = 1e8;  // die 9 tied to die 6
         M.diagonal(9) += pen;
         M.diagonal(6) += pen;
         M.entry(6, 9) -= pen;
       }},
      {"damping of the direct iteration",
       [](const MatrixStore& M, View<double> F) {
         // Nine nodal slots of two DOFs per node, the equations in falling order.
         std::vector<std::int32_t> eqn(kN);
         for (int k = 1; k <= kN; ++k) eqn[static_cast<std::size_t>(k - 1)] = kN + 1 - k;
         const Words<std::int32_t, 3> words = CNEQ.words;
         CNEQ.NEQ() = kN;
         DMPCTL = {};
         DMPDAT = {};
         DMPCTL.DMPMOD = 1;
         DMPDAT.DMPCX = 0.125;
         DMPDAT.DMPCY = 0.5;
         ITRDMP(M, F, View<std::int32_t>(eqn.data(), 1, kN), kN, 2);
         CNEQ.words = words;
         DMPCTL = {};
         DMPDAT = {};
       }},
      {"penalty number from the diagonal",
       [](const MatrixStore& M, View<double>) {
         std::vector<std::int32_t> eqn(kN), codes(kN, -1);
         for (int k = 1; k <= kN; ++k) eqn[static_cast<std::size_t>(k - 1)] = k;
         double pen = 0.0;
         PENNUM(M, View<std::int32_t>(eqn.data(), 1, kN), View<std::int32_t>(codes.data(), 1, kN),
                1, kN, pen);
         EXPECT_GT(pen, 0.0);
         M.diagonal(4) += pen;
       }},
      {"scaling of all and of one column",
       [](const MatrixStore& M, View<double>) {
         M.scale(0.01);
         M.scaleColumn(8, 3.0);
       }},
      {"cleared, then one pair",
       [](const MatrixStore& M, View<double> F) {
         M.clear();
         std::vector<double> K = {2.0, -1.0, -1.0, 2.0}, r = {1.0, 1.0};
         std::vector<std::int32_t> LM = {2, 5};
         M.add(F, viewOf(K), viewOf(r), View<std::int32_t>(LM.data(), 1, 2), 2, 0);
       }},
      {"packed symmetric element (one corner without an equation)",
       [](const MatrixStore& M, View<double> F) {
         std::vector<double> S = elementMatrix(4, 5), packed, Fe = {1.5, -2.0, 0.75, 4.0};
         for (int a = 0; a < 4; ++a)
           for (int b = a; b < 4; ++b) packed.push_back(S[static_cast<std::size_t>(b * 4 + a)]);
         std::vector<std::int32_t> LM = {9, 0, 5, 8};
         const View<std::int32_t> lm(LM.data(), 1, 4);
         if (M.isSparse())
           M.addPacked(F, viewOf(packed), viewOf(Fe), lm, 4);
         else  // the skyline routine itself
           SKYASM(M.values(), F, viewOf(packed), viewOf(Fe), M.diagad(), lm, 4);
       }},
      {"penalties of prescribed slots, both modes",
       [](const MatrixStore& M, View<double> F) {
         // Slots 1..5 on equations 9, 3, 0, 6, 1; codes 1 and 9 prescribed, 2 free.
         std::vector<std::int32_t> eqn = {9, 3, 0, 6, 1}, codes = {1, 2, 1, 9, 9};
         std::vector<double> values = {10.0, 20.0, 30.0, -40.0, 50.0};
         const View<std::int32_t> e(eqn.data(), 1, 5), c(codes.data(), 1, 5);
         for (const auto& [mode, flag] : {std::pair{1, 1}, {1, 0}, {2, 0}}) {
           if (M.isSparse())
             FIXPEN(M, F, 5, viewOf(values), c, e, mode, flag);
           else
             FIXPEN(M.values(), F, M.diagad(), 5, viewOf(values), c, e, mode, flag);
         }
       }},
      {"time integration with the capacities",
       [](const MatrixStore& M, View<double>) {
         // Eleven nodes: two without an equation, two on one equation.
         std::vector<std::int32_t> eq = {1, 0, 2, 3, 4, 5, 6, 0, 7, 8, 9, 4};
         std::vector<double> cap(eq.size());
         for (std::size_t i = 0; i < cap.size(); ++i) cap[i] = 0.3 + 0.7 * i;
         const View<std::int32_t> e(eq.data(), 1, static_cast<std::int64_t>(eq.size()));
         const std::int32_t n = static_cast<std::int32_t>(eq.size());
         if (M.isSparse())
           SKYSCL(M, viewOf(cap), n, e, 0.01, 0.5);
         else
           SKYSCL(M.values(), viewOf(cap), M.diagad(), M.equations(), n, e, 0.01, 0.5);
       }},
      {"matrix-vector products into the right-hand side",
       [](const MatrixStore& M, View<double> F) {
         std::vector<double> x(kN), z(kN);
         for (int i = 0; i < kN; ++i)
           x[static_cast<std::size_t>(i)] = 1.0 + 0.1 * i,
           z[static_cast<std::size_t>(i)] = -0.3 * i;
         M.multiply(viewOf(x), F, 1);
         M.multiply(viewOf(z), F, 2);
       }},
  };
}

// Every entry of the profile equals the sparse store's (bit for bit); the profile's entries
// outside the pattern stay exactly 0.0; every entry of the pattern lies in the profile.
void expectSameMatrix(TwoStores& t, const std::string& what) {
  std::int64_t compared = 0;
  for (int j = 1; j <= kN; ++j) {
    const int height =
        t.diag[static_cast<std::size_t>(j)] - t.diag[static_cast<std::size_t>(j - 1)];
    for (int i = j - height + 1; i <= j; ++i) {
      const std::int64_t k = t.pattern.find(i, j);
      if (k < 0) {
        EXPECT_EQ(t.P.entry(i, j), 0.0) << what << ": (" << i << ", " << j << ")";
        continue;
      }
      ++compared;
      EXPECT_EQ(t.P.entry(i, j), t.values[static_cast<std::size_t>(k)])
          << what << ": (" << i << ", " << j << ")";
    }
  }
  EXPECT_EQ(compared, t.pattern.size()) << what;
  EXPECT_EQ(t.Fp, t.Fs) << what;
}

class MatrixStoreTest : public SparseFixture {};

TEST_F(MatrixStoreTest, SparsePatternHoldsTheSameMatrixAsTheProfile) {
  for (const StoreCase& c : storeCases()) {
    TwoStores t;
    ASSERT_EQ(t.pattern.N, kN);
    ASSERT_LT(t.pattern.size(), static_cast<std::int64_t>(t.profile.size())) << "a leaner pattern";
    for (const MatrixStore* M : {&t.P, &t.S}) {
      View<double> F = viewOf(M == &t.P ? t.Fp : t.Fs);
      addElements(*M, F);
      c.apply(*M, F);
    }
    expectSameMatrix(t, c.name);
  }
}

// A term between equations that the set-up did not couple is an internal fault of the
// sparse form, even inside the profile (where the skyline form takes it).
TEST_F(MatrixStoreTest, EntryOutsideTheCouplingsStopsTheRun) {
  TwoStores t;
  ASSERT_GE(t.diag[9] - t.diag[8], 9 - 3 + 1);  // column 9 reaches row 3 (the pair)
  ASSERT_LT(t.pattern.find(4, 9), 0);
  t.P.entry(4, 9) += 1.0;  // inside the profile
  EXPECT_EQ(endCode([&] { t.S.entry(4, 9) += 1.0; }), 0);
  EXPECT_NE(listing.find("INTERNAL ERROR: matrix entry outside the sparse pattern, column index 9"),
            std::string::npos)
      << listing;
  // A skyline solve of the sparse form is the same kind of fault.
  listing.clear();
  EXPECT_EQ(endCode([&] { skylineProfile(t.S); }), 0);
  EXPECT_NE(listing.find("INTERNAL ERROR: skyline solve of a sparse matrix store"),
            std::string::npos);
}

// SPOOLES and MUMPS solve the sparse store's system to the dense LAPACK solution, give the
// very numbers of a solve of the same system gathered from the profile, and keep their
// analysis for the next system of the same pattern (a pattern rebuilt from the same
// couplings is the same pattern).
TEST_F(MatrixStoreTest, SparseSolvesOfTheStoreMatchADenseSolve) {
  struct Route {
    const char* name;
    bool mumps;
  };
  for (const Route r : {Route{"SPOOLES", false}, Route{"MUMPS", true}}) {
    TwoStores t;
    Dense dense(kN);
    addElements(t.S, viewOf(t.Fs), &dense);
    addElements(t.P, viewOf(t.Fp));
    const std::vector<double> b = t.Fs;
    const std::vector<double> ref = denseSolve(dense, b);
    auto solve = [&](SolverInstance& s, const MatrixStore& M, std::vector<double>& f) {
      r.mumps ? MPSSOL(s, M, viewOf(f)) : SPRSOL(s, M, viewOf(f));
    };
    SolverInstance fromProfile;
    solve(fromProfile, t.P, t.Fp);
    const LinearSolveTimes before = SOLVE_TIMES;
    solve(solver, t.S, t.Fs);
    EXPECT_LT(relError(t.Fs, ref), 1e-13) << r.name;
    EXPECT_EQ(t.Fs, t.Fp) << r.name;
    EXPECT_EQ(SOLVE_TIMES.analyses - before.analyses, 1) << r.name;

    // The next system on the same pattern: twice the matrix, the same right-hand side.
    const std::uint64_t generation = t.pattern.generation;
    t.pattern.build(PROFILE_COUPLINGS);
    EXPECT_EQ(t.pattern.generation, generation) << r.name;
    t.S.scale(2.0);
    t.Fs = b;
    solve(solver, t.S, t.Fs);
    for (double& v : t.Fs) v *= 2.0;
    EXPECT_LT(relError(t.Fs, ref), 1e-13) << r.name;
    EXPECT_EQ(SOLVE_TIMES.analyses - before.analyses, 1) << r.name;
    EXPECT_EQ(SOLVE_TIMES.reuses - before.reuses, 1) << r.name;
  }
}

}  // namespace
}  // namespace kal::test
