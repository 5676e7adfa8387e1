// Skyline assembly, the symmetric and unsymmetric skyline solvers, prescribed values and
// conjugate gradients, checked against dense LAPACK solves of the same systems.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fem2d/common/solver_blocks.h"
#include "fem2d/common/view.h"
#include "fem2d/solver/blas.h"
#include "fem2d/solver/cg.h"
#include "fem2d/solver/skyline.h"
#include "fem2d/solver/unsymmetric.h"
#include "fem2d/solver/vector_helpers.h"
#include "lib2d/process.h"
#include "lib2d/units.h"
#include "tests/support/scratch.h"

extern "C" void dgesv_(const int* n, const int* nrhs, double* a, const int* lda, int* ipiv,
                       double* b, const int* ldb, int* info);

namespace kal {
namespace {

using Vec = std::vector<double>;
using IVec = std::vector<std::int32_t>;

View<double> vw(Vec& v) { return View<double>(v.data(), 1, static_cast<std::int64_t>(v.size())); }
View<std::int32_t> vw(IVec& v) {
  return View<std::int32_t>(v.data(), 1, static_cast<std::int64_t>(v.size()));
}

// A dense n x n matrix (row-major access m(i, j), 1-based) with a skyline shape.
struct Dense {
  int n = 0;
  Vec a;
  explicit Dense(int n_) : n(n_), a(static_cast<std::size_t>(n_) * n_, 0.0) {}
  double& operator()(int i, int j) { return a[static_cast<std::size_t>(i - 1) * n + (j - 1)]; }
};

// Diagonal addresses for column heights h(1..n).
IVec addresses(const std::vector<int>& h) {
  IVec d(h.size() + 1);
  d[0] = 1;
  for (std::size_t j = 0; j < h.size(); ++j) d[j + 1] = d[j] + h[j];
  return d;
}

// The upper (first) profile of M: entry (i, j), i <= j, at DIAGAD(j) + j - i.
Vec upperProfile(Dense& m, const IVec& d) {
  Vec p(static_cast<std::size_t>(d.back() - 1), 0.0);
  for (int j = 1; j <= m.n; ++j)
    for (int i = j; i > j - (d[j] - d[j - 1]); --i) p[d[j - 1] - 1 + (j - i)] = m(i, j);
  return p;
}
// The lower (second) profile: entry M(j, i) at the address of row i of column j.
Vec lowerProfile(Dense& m, const IVec& d) {
  Vec p(static_cast<std::size_t>(d.back() - 1), 0.0);
  for (int j = 1; j <= m.n; ++j)
    for (int i = j; i > j - (d[j] - d[j - 1]); --i) p[d[j - 1] - 1 + (j - i)] = m(j, i);
  return p;
}

// Dense reference: solves M X = B for nrhs right-hand sides (B by columns).
Vec denseSolve(Dense m, Vec b, int nrhs) {
  const int n = m.n;
  Vec colMajor(static_cast<std::size_t>(n) * n);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) colMajor[(i - 1) + static_cast<std::size_t>(j - 1) * n] = m(i, j);
  std::vector<int> piv(n);
  int info = 0;
  SingleThreadBlas oneThread;  // a threaded solve of a small system only waits on a busy machine
  dgesv_(&n, &nrhs, colMajor.data(), &n, piv.data(), b.data(), &n, &info);
  EXPECT_EQ(info, 0);
  return b;
}

double relDiff(const Vec& x, const Vec& y) {
  double d = 0.0, s = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    d = std::max(d, std::fabs(x[i] - y[i]));
    s = std::max(s, std::fabs(y[i]));
  }
  return s > 0.0 ? d / s : d;
}

// A random matrix on random column heights; symmetric unless `unsym`; the diagonal is made
// dominant (positive definite when symmetric) or, for `indefinite`, of alternating sign.
struct ProfileCase {
  std::vector<int> h;
  Dense m;
};
ProfileCase randomProfile(int n, unsigned seed, bool unsym, bool indefinite, int maxHeight) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  ProfileCase c{std::vector<int>(n), Dense(n)};
  for (int j = 1; j <= n; ++j) {
    c.h[j - 1] = 1 + static_cast<int>(rng() % static_cast<unsigned>(std::min(j, maxHeight)));
    for (int i = j - c.h[j - 1] + 1; i < j; ++i) {
      c.m(i, j) = u(rng);
      c.m(j, i) = unsym ? u(rng) : c.m(i, j);
    }
  }
  for (int i = 1; i <= n; ++i) {
    double s = 0.0;
    for (int j = 1; j <= n; ++j)
      if (j != i) s += std::fabs(c.m(i, j)) + std::fabs(c.m(j, i));
    c.m(i, i) = (indefinite && i % 2 == 0) ? -(s + 1.0) : s + 1.0;
  }
  return c;
}

class SolverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    throwOnEnd();
    setListingSink(&listing);
    DMPCTL = {};
    SOLCTL = {};
  }
  void TearDown() override { setListingSink(nullptr); }
  std::string listing;
};

// ---------------------------------------------------------------------------------
// SKYSOL against the dense solve.

struct SymCase {
  const char* name;
  int n;
  unsigned seed;
  int maxHeight;  // 1: diagonal; 2: tridiagonal; larger: ragged
  bool indefinite;
  int nrhs;
};

TEST_F(SolverTest, SkysolMatchesDenseSolve) {
  const SymCase cases[] = {
      {"1x1", 1, 1, 1, false, 1},
      {"diagonal", 7, 2, 1, false, 1},
      {"tridiagonal SPD", 12, 3, 2, false, 1},
      {"ragged SPD a", 40, 4, 12, false, 1},
      {"ragged SPD b", 60, 5, 60, false, 3},
      {"ragged SPD long columns", 90, 6, 45, false, 2},
      {"symmetric indefinite", 30, 7, 9, true, 2},
  };
  for (const SymCase& sc : cases) {
    SCOPED_TRACE(sc.name);
    ProfileCase c = randomProfile(sc.n, sc.seed, false, sc.indefinite, sc.maxHeight);
    if (sc.maxHeight == 2) {  // the classic -1, 2, -1 matrix
      for (int i = 1; i <= sc.n; ++i)
        for (int j = 1; j <= sc.n; ++j)
          c.m(i, j) = i == j ? 2.0 : (std::abs(i - j) == 1 ? -1.0 : 0.0);
      for (int j = 2; j <= sc.n; ++j) c.h[j - 1] = 2;
    }
    IVec d = addresses(c.h);
    Vec b(static_cast<std::size_t>(sc.n) * sc.nrhs);
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = std::sin(1.0 + static_cast<double>(i));
    const Vec ref = denseSolve(c.m, b, sc.nrhs);

    // Mode 0 on the first right-hand side.
    Vec a = upperProfile(c.m, d);
    Vec f(b.begin(), b.begin() + sc.n);
    SKYSOL(vw(a), vw(f), vw(d), sc.n, 0);
    EXPECT_LT(relDiff(f, Vec(ref.begin(), ref.begin() + sc.n)), 1e-12);

    // Mode 1 once, then mode 2 for every right-hand side.
    Vec a1 = upperProfile(c.m, d);
    Vec dummy(sc.n, 0.0);
    SKYSOL(vw(a1), vw(dummy), vw(d), sc.n, 1);
    for (int r = 0; r < sc.nrhs; ++r) {
      Vec fr(b.begin() + r * sc.n, b.begin() + (r + 1) * sc.n);
      SKYSOL(vw(a1), vw(fr), vw(d), sc.n, 2);
      EXPECT_LT(relDiff(fr, Vec(ref.begin() + r * sc.n, ref.begin() + (r + 1) * sc.n)), 1e-12);
      if (r == 0) {
        EXPECT_EQ(fr, f);  // mode 1 + mode 2 repeats mode 0 bit for bit
      }
    }
  }
  EXPECT_EQ(listing, "");
  EXPECT_EQ(DMPCTL.PIVFLG, 0);
}

TEST_F(SolverTest, SkysolOneByOneAndDiagonalAreDivisions) {
  Vec a{4.0};
  Vec f{2.0};
  IVec d{1, 2};
  SKYSOL(vw(a), vw(f), vw(d), 1, 0);
  EXPECT_EQ(f[0], 0.5);
  Vec ad{2.0, -4.0, 8.0};
  Vec fd{1.0, 1.0, 1.0};
  IVec dd{1, 2, 3, 4};
  SKYSOL(vw(ad), vw(fd), vw(dd), 3, 0);
  EXPECT_EQ(fd, (Vec{0.5, -0.25, 0.125}));
}

// [[1, 1], [1, 1]]: the second pivot is exactly zero. The pivot message comes first, then
// the error stop's own lines.
TEST_F(SolverTest, ZeroPivotStopsWithoutDamping) {
  test::ScratchDir dir;  // the stop report of the error stop
  DMPCTL.DMPMOD = 0;
  Vec a{1.0, 1.0, 1.0};
  Vec f{1.0, 2.0};
  IVec d{1, 2, 4};
  EXPECT_THROW(SKYSOL(vw(a), vw(f), vw(d), 2, 0), ProcessEnd);
  EXPECT_EQ(listing.rfind("\n"
                          " PROGRAM STOP!\n"
                          " STIFFNESS MATRIX IS NON-POSITIVE DEFINITE\n"
                          " NON-POSITIVE PIVOT FOR EQUATION NO  =     2\n"
                          " PIVOT IS                        =   0.000000000000E+00\n"
                          " Program stopped by ERROR MOXT1016\n",
                          0),
            0u)
      << listing;
}

TEST_F(SolverTest, ZeroPivotWithDampingSetsFlagAndReturns) {
  DMPCTL.DMPMOD = 2;
  Vec a{1.0, 1.0, 1.0};
  Vec f{1.0, 2.0};
  IVec d{1, 2, 4};
  SKYSOL(vw(a), vw(f), vw(d), 2, 0);
  EXPECT_EQ(DMPCTL.PIVFLG, 1);
  EXPECT_EQ(f, (Vec{1.0, 2.0}));  // right-hand side untouched
  EXPECT_EQ(listing,
            "\n"
            " STIFFNESS MATRIX IS NON-POSITIVE DEFINITE\n"
            " NON-POSITIVE PIVOT FOR EQUATION NO  =     2\n"
            " PIVOT IS                        =   0.000000000000E+00\n");
}

// ---------------------------------------------------------------------------------
// Larger profiles: the factorisation by blocks of columns on a dense window against the
// column-by-column sweep of the factorisation, written out plainly here.

// The column sweep on a 1-based profile a (address k at a[k - 1]); returns the column of
// a zero pivot, or 0.
int sweepFactor(Vec& a, const IVec& d, int n) {
  auto A = [&](int adr) -> double& { return a[static_cast<std::size_t>(adr - 1)]; };
  for (int j = 1; j <= n; ++j) {
    const int kn = d[j - 1], kl = kn + 1, ku = d[j] - 1, kh = ku - kl;
    for (int c = 1; c <= kh; ++c) {
      const int k = j - kh - 1 + c, p = ku - c, ki = d[k - 1], nd = d[k] - ki - 1;
      double s = 0.0;
      for (int l = 1; l <= std::min(c, nd); ++l) s += A(ki + l) * A(p + l);
      A(p) -= s;
    }
    double b = 0.0;
    int k = j;
    for (int kk = kl; kk <= ku; ++kk) {
      --k;
      const double c = A(kk) / A(d[k - 1]);
      b += c * A(kk);
      A(kk) = c;
    }
    A(kn) -= b;
    if (A(kn) == 0.0) return j;
  }
  return 0;
}

// A symmetric profile of n columns: band heights up to `band`, a few columns reaching row
// 1 (as the reference-node columns of the dies do) at the positions in `tall`, random
// entries, diagonal made dominant (every second pivot negative for `indefinite`).
struct BigProfile {
  int n;
  IVec d;
  Vec a;
};
BigProfile bigProfile(int n, int band, const std::vector<int>& tall, unsigned seed,
                      bool indefinite) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<int> h(n);
  for (int j = 1; j <= n; ++j) {
    h[j - 1] = std::min(j, 1 + static_cast<int>(rng() % static_cast<unsigned>(band)));
    if (std::find(tall.begin(), tall.end(), j) != tall.end()) h[j - 1] = j;
  }
  BigProfile b{n, addresses(h), {}};
  b.a.assign(static_cast<std::size_t>(b.d.back() - 1), 0.0);
  Vec rowSum(n + 1, 0.0);
  for (int j = 1; j <= n; ++j)
    for (int i = j - h[j - 1] + 1; i < j; ++i) {
      const double v = rng() % 4 == 0 ? 0.0 : u(rng);  // some zeros inside the profile
      b.a[b.d[j - 1] - 1 + (j - i)] = v;
      rowSum[i] += std::fabs(v);
      rowSum[j] += std::fabs(v);
    }
  for (int j = 1; j <= n; ++j)
    b.a[b.d[j - 1] - 1] = (indefinite && j % 2 == 0 ? -1.0 : 1.0) * (rowSum[j] + 1.0);
  return b;
}

// Sends every profile of a test through the dense window, whatever its height.
struct DenseWindow {
  double saved = skylineDenseHeight;
  DenseWindow() { skylineDenseHeight = 0.0; }
  ~DenseWindow() { skylineDenseHeight = saved; }
};

double maxAbs(const Vec& v) {
  double m = 0.0;
  for (double x : v) m = std::max(m, std::fabs(x));
  return m;
}

// SKYSOL (mode 0) on the profile b against the plain column sweep: the factor within `tol`
// of the sweep's, and a solution that solves the original system to `tol`.
void expectSweepFactorAndSolution(BigProfile b, const Vec& rhs, double tol) {
  Vec ref = b.a;
  ASSERT_EQ(sweepFactor(ref, b.d, b.n), 0);
  Vec a = b.a, f = rhs;
  SKYSOL(vw(a), vw(f), vw(b.d), b.n, 0);
  Vec diff(a.size());
  for (std::size_t k = 0; k < a.size(); ++k) diff[k] = a[k] - ref[k];
  EXPECT_LT(maxAbs(diff) / maxAbs(ref), tol);
  Vec r = rhs;
  SKYMVP(vw(b.a), vw(f), vw(r), vw(b.d), b.n, 0);
  EXPECT_LT(maxAbs(r) / maxAbs(rhs), tol);
}

TEST_F(SolverTest, BlockedFactorisationMatchesColumnSweep) {
  const DenseWindow dense;
  struct Case {
    const char* name;
    int n, band;
    std::vector<int> tall;
    bool indefinite;
  };
  // The long case has columns reaching row 1 beyond the widest dense window, so they are
  // brought in column by column.
  const Case cases[] = {
      {"banded", 1500, 60, {}, false},
      {"ragged with tall columns", 900, 120, {300, 301, 640, 899, 900}, false},
      {"indefinite", 700, 40, {500}, true},
      {"tall columns past the window", 2600, 12, {1300, 2590, 2599, 2600}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vec rhs(c.n);
    for (int i = 0; i < c.n; ++i) rhs[i] = std::cos(0.3 * i);
    expectSweepFactorAndSolution(bigProfile(c.n, c.band, c.tall, 17u, c.indefinite), rhs, 1e-12);
  }
  EXPECT_EQ(listing, "");
}

TEST_F(SolverTest, BlockedFactorisationMatchesDenseSolve) {
  const DenseWindow dense;
  BigProfile b = bigProfile(260, 70, {200, 259}, 5u, true);
  Dense m(b.n);
  for (int j = 1; j <= b.n; ++j)
    for (int i = j; i > j - (b.d[j] - b.d[j - 1]); --i)
      m(i, j) = m(j, i) = b.a[b.d[j - 1] - 1 + (j - i)];
  Vec f(b.n);
  for (int i = 0; i < b.n; ++i) f[i] = 1.0 + 0.01 * i;
  const Vec ref = denseSolve(m, f, 1);
  SKYSOL(vw(b.a), vw(f), vw(b.d), b.n, 0);
  EXPECT_LT(relDiff(f, ref), 1e-12);
}

// An exact zero pivot deep inside the profile: columns 149 and 150 form [[1, 1], [1, 1]]
// of their own. The columns before 150 are factorised as the sweep does, the message
// names equation 150; with damping the right-hand side is untouched, without it the run
// stops.
TEST_F(SolverTest, ZeroPivotInsideALargeProfile) {
  const DenseWindow dense;
  BigProfile b = bigProfile(400, 30, {}, 9u, false);
  for (int j : {149, 150}) {
    for (int adr = b.d[j - 1] + 1; adr < b.d[j]; ++adr) b.a[adr - 1] = 0.0;  // rows above
    for (int k = j + 1; k <= b.n; ++k)  // the rows of the later columns
      if (k - j < b.d[k] - b.d[k - 1]) b.a[b.d[k - 1] - 1 + (k - j)] = 0.0;
    b.a[b.d[j - 1] - 1] = 1.0;
  }
  b.a[b.d[149] - 1 + 1] = 1.0;  // entry (149, 150)
  Vec ref = b.a;
  ASSERT_EQ(sweepFactor(ref, b.d, b.n), 150);
  for (int dmpmod : {2, 0}) {
    SCOPED_TRACE(dmpmod);
    test::ScratchDir dir;  // the stop report of the error stop
    listing.clear();
    DMPCTL = {};
    DMPCTL.DMPMOD = dmpmod;
    Vec a = b.a, f(b.n, 1.0);
    if (dmpmod > 0) {
      SKYSOL(vw(a), vw(f), vw(b.d), b.n, 0);
      EXPECT_EQ(DMPCTL.PIVFLG, 1);
      EXPECT_EQ(f, Vec(b.n, 1.0));
      for (int k = 0; k < b.d[149] - 1; ++k) EXPECT_NEAR(a[k], ref[k], 1e-12 * maxAbs(ref)) << k;
    } else {
      EXPECT_THROW(SKYSOL(vw(a), vw(f), vw(b.d), b.n, 0), ProcessEnd);
    }
    EXPECT_NE(listing.find(" NON-POSITIVE PIVOT FOR EQUATION NO  =   150\n"), std::string::npos)
        << listing;
  }
}

// Profiles of given column heights (h[j - 1] <= j) with random entries and a dominant
// diagonal: the shapes at the edges of the blocks, windows, strips and sweep groups.
BigProfile shapedProfile(const std::vector<int>& h, unsigned seed, bool indefinite) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const int n = static_cast<int>(h.size());
  BigProfile b{n, addresses(h), {}};
  b.a.assign(static_cast<std::size_t>(b.d.back() - 1), 0.0);
  Vec rowSum(n + 1, 0.0);
  for (int j = 1; j <= n; ++j)
    for (int i = j - h[j - 1] + 1; i < j; ++i) {
      const double v = u(rng);
      b.a[b.d[j - 1] - 1 + (j - i)] = v;
      rowSum[i] += std::fabs(v);
      rowSum[j] += std::fabs(v);
    }
  for (int j = 1; j <= n; ++j)
    b.a[b.d[j - 1] - 1] = (indefinite && j % 3 == 0 ? -1.0 : 1.0) * (rowSum[j] + 1.0);
  return b;
}

// Column heights: `n` columns of height min(j, band), with the columns in `tall` reaching
// row 1 and those in `bare` holding their diagonal only.
std::vector<int> heights(int n, int band, const std::vector<int>& tall,
                         const std::vector<int>& bare) {
  std::vector<int> h(n);
  for (int j = 1; j <= n; ++j) {
    h[j - 1] = std::min(j, band);
    if (std::find(tall.begin(), tall.end(), j) != tall.end()) h[j - 1] = j;
    if (std::find(bare.begin(), bare.end(), j) != bare.end()) h[j - 1] = 1;
  }
  return h;
}

struct ShapeCase {
  const char* name;
  std::vector<int> h;
  bool indefinite;
};

std::vector<ShapeCase> shapeCases() {
  std::vector<int> ragged(150);
  for (int j = 1; j <= 150; ++j) ragged[j - 1] = j % 7 == 0 ? 1 : std::min(j, 1 + (j * 37) % 70);
  return {
      {"one equation", {1}, false},
      {"diagonal only", std::vector<int>(70, 1), false},
      {"columns 64 high", heights(200, 64, {}, {}), false},
      {"columns 65 high", heights(200, 65, {}, {}), true},
      {"band across strip edges", heights(300, 130, {}, {63, 64, 65, 128, 129}), false},
      {"bare columns and a column to row 1 at 65", heights(180, 40, {65, 180}, {1, 2, 33, 97}),
       true},
      {"block of 31, 32 and 33 columns", heights(33, 33, {}, {}), false},
      {"ragged", ragged, true},
  };
}

// The sweeps with a stored factor (mode 2) repeat the plain column loops of the forward
// reduction, the division by the pivots and the back substitution to the last bit.
TEST_F(SolverTest, SweepsRepeatThePlainColumnLoops) {
  for (const ShapeCase& sc : shapeCases()) {
    SCOPED_TRACE(sc.name);
    const BigProfile b = shapedProfile(sc.h, 23u, sc.indefinite);
    const int n = b.n;
    Vec f(n), ref(n);
    for (int i = 0; i < n; ++i) ref[i] = f[i] = std::sin(0.7 * i) * (1.0 + i % 5);
    auto A = [&](int adr) { return b.a[static_cast<std::size_t>(adr - 1)]; };
    for (int j = 2; j <= n; ++j) {
      double s = 0.0;
      for (int t = 1; t < b.d[j] - b.d[j - 1]; ++t) s += A(b.d[j - 1] + t) * ref[j - 1 - t];
      ref[j - 1] -= s;
    }
    for (int j = 1; j <= n; ++j) ref[j - 1] /= A(b.d[j - 1]);
    for (int j = n; j >= 2; --j)
      for (int t = 1; t < b.d[j] - b.d[j - 1]; ++t)
        ref[j - 1 - t] -= A(b.d[j - 1] + t) * ref[j - 1];
    Vec a = b.a;
    IVec d = b.d;
    SKYSOL(vw(a), vw(f), vw(d), n, 2);
    EXPECT_EQ(std::memcmp(f.data(), ref.data(), sizeof(double) * n), 0);
  }
}

// Both factorisations (column by column, and blocked on the dense window) on the shapes
// above: the factor of the plain column sweep, and a solution that solves the system.
TEST_F(SolverTest, FactorisationsOnBlockEdgeShapes) {
  struct DenseHeight {
    double saved = skylineDenseHeight;
    explicit DenseHeight(double h) { skylineDenseHeight = h; }
    ~DenseHeight() { skylineDenseHeight = saved; }
  };
  for (double denseHeight : {1e9, 0.0}) {
    const DenseHeight height(denseHeight);
    for (const ShapeCase& sc : shapeCases()) {
      SCOPED_TRACE(std::string(sc.name) + (denseHeight > 0.0 ? ", by columns" : ", blocked"));
      Vec rhs(sc.h.size());
      for (std::size_t i = 0; i < rhs.size(); ++i) rhs[i] = std::cos(0.3 * i) + 0.5;
      expectSweepFactorAndSolution(shapedProfile(sc.h, 29u, sc.indefinite), rhs, 1e-13);
    }
  }
  EXPECT_EQ(listing, "");
}

// ---------------------------------------------------------------------------------
// Assembly and products.

TEST_F(SolverTest, AssemblyMatchesDenseAssembly) {
  // Six equations, four elements of three degrees of freedom; element 3 puts two of its
  // degrees of freedom on equation 4, element 4 has a degree of freedom without equation.
  const int n = 6;
  const std::vector<IVec> lms{{1, 2, 3}, {2, 4, 5}, {4, 4, 6}, {0, 3, 6}};
  std::vector<int> h(n, 1);
  for (const IVec& lm : lms) {
    int mn = n;
    for (int e : lm)
      if (e > 0) mn = std::min(mn, e);
    for (int e : lm)
      if (e > 0) h[e - 1] = std::max(h[e - 1], e - mn + 1);
  }
  IVec d = addresses(h);
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Dense symRef(n), unsRef(n);
  Vec fRef(n, 0.0), fRefU(n, 0.0);
  Vec aSym(d.back() - 1, 0.0), fSym(n, 0.0);
  Vec aU(d.back() - 1, 0.0), aL(d.back() - 1, 0.0), fU(n, 0.0);
  for (IVec lm : lms) {
    Vec e(9), packed(6), fe(3);
    for (double& v : e) v = u(rng);
    for (double& v : fe) v = u(rng);
    // Packed upper triangle of the symmetric part of e, row by row.
    int p = 0;
    for (int r = 1; r <= 3; ++r)
      for (int c = r; c <= 3; ++c) packed[p++] = e[(r - 1) + (c - 1) * 3];
    SKYASM(vw(aSym), vw(fSym), vw(packed), vw(fe), vw(d), vw(lm), 3);
    SKYASU(vw(aU), vw(aL), vw(fU), vw(e), vw(fe), vw(d), vw(lm), 3, 1, 0);
    for (int a = 1; a <= 3; ++a) {
      const int I = lm[a - 1];
      if (I <= 0) continue;
      fRef[I - 1] += fe[a - 1];
      for (int b = 1; b <= 3; ++b) {
        const int J = lm[b - 1];
        if (J <= 0) continue;
        const int r = std::min(a, b), c = std::max(a, b);
        if (J <= I) symRef(J, I) += e[(r - 1) + (c - 1) * 3];
        unsRef(J, I) += e[(a - 1) + (b - 1) * 3];  // E(a, b) multiplies unknown a in equation b
      }
    }
  }
  Vec refUpperSym(d.back() - 1, 0.0);
  for (int j = 1; j <= n; ++j)
    for (int i = j; i > j - h[j - 1]; --i) {
      EXPECT_DOUBLE_EQ(aSym[d[j - 1] - 1 + (j - i)], symRef(i, j)) << i << "," << j;
      EXPECT_DOUBLE_EQ(aU[d[j - 1] - 1 + (j - i)], unsRef(i, j)) << i << "," << j;
      if (i < j) {
        EXPECT_DOUBLE_EQ(aL[d[j - 1] - 1 + (j - i)], unsRef(j, i)) << i << "," << j;
      }
    }
  for (int i = 0; i < n; ++i) {
    EXPECT_DOUBLE_EQ(fSym[i], fRef[i]);
    EXPECT_DOUBLE_EQ(fU[i], fRef[i]);
  }
  // Right-hand-side-only assembly leaves the profiles alone.
  Vec aU2(d.back() - 1, 0.0), aL2(d.back() - 1, 0.0), f2(n, 0.0);
  Vec e(9, 1.0), fe{1.0, 2.0, 3.0};
  IVec lm{1, 2, 3};
  SKYASU(vw(aU2), vw(aL2), vw(f2), vw(e), vw(fe), vw(d), vw(lm), 3, 1, 1);
  EXPECT_EQ(aU2, Vec(d.back() - 1, 0.0));
  EXPECT_EQ(f2, (Vec{1.0, 2.0, 3.0, 0.0, 0.0, 0.0}));
}

TEST_F(SolverTest, ProductsMatchDenseProducts) {
  ProfileCase c = randomProfile(25, 21, false, false, 8);
  IVec d = addresses(c.h);
  Vec a = upperProfile(c.m, d);
  Vec x(25), y0(25), yp, ym;
  for (int i = 0; i < 25; ++i) x[i] = std::cos(0.3 * i), y0[i] = 0.1 * i;
  yp = y0;
  ym = y0;
  SKYMVP(vw(a), vw(x), vw(yp), vw(d), 25, 1);
  SKYMVP(vw(a), vw(x), vw(ym), vw(d), 25, 2);
  for (int i = 1; i <= 25; ++i) {
    double s = 0.0;
    for (int j = 1; j <= 25; ++j) s += c.m(i, j) * x[j - 1];
    EXPECT_NEAR(yp[i - 1], y0[i - 1] + s, 1e-12);
    EXPECT_NEAR(ym[i - 1], y0[i - 1] - s, 1e-12);
  }
  Vec e{1.0, 2.0, 3.0, 4.0};  // columns (1, 2) and (3, 4)
  Vec xv{1.0, 10.0}, yv(2, 99.0);
  DENMVP(vw(e), vw(yv), vw(xv), 2);
  EXPECT_EQ(yv, (Vec{21.0, 43.0}));
}

TEST_F(SolverTest, VectorHelpers) {
  Vec x{1.0, 2.0, 3.0}, y{4.0, 5.0, 6.0};
  EXPECT_EQ(VDOT(vw(x), vw(y), 3), 32.0);
  EXPECT_EQ(VDOT(vw(x), vw(y), 0), 0.0);
  VCOPY(vw(x), vw(y), 0);
  VZERO(vw(y), -1);
  EXPECT_EQ(y, (Vec{4.0, 5.0, 6.0}));
  VCOPY(vw(x), vw(y), 2);
  EXPECT_EQ(y, (Vec{1.0, 2.0, 6.0}));
  VZERO(vw(y), 3);
  EXPECT_EQ(y, Vec(3, 0.0));
  // The vector kernel against a plain sum, every length across its blocking.
  Vec p(70), q(70);
  for (int i = 0; i < 70; ++i) p[i] = 1.0 / (1 + i), q[i] = i % 5 - 2.0;
  for (int n = 0; n <= 70; ++n) {
    double s = 0.0;
    for (int i = 0; i < n; ++i) s += p[i] * q[i];
    EXPECT_NEAR(dotContiguous(p.data(), q.data(), n), s, 1e-13) << n;
  }
  // The paired quotients are the scalar quotients bit for bit, for every length (odd ones
  // end with a single division), divisors that do not divide exactly, subnormal quotients
  // and infinities.
  for (double d : {3.0, -7.1, 1e300, 1e-300, 0.0}) {
    Vec v(9), out(9, -1.0);
    for (int i = 0; i < 9; ++i)
      v[i] = (i % 2 ? -1.0 : 1.0) * (1.0 + i) / 3.0 * (i == 4 ? 1e-10 : 1);
    for (int n = 0; n <= 9; ++n) {
      divideContiguous(v.data(), d, out.data(), n);
      for (int i = 0; i < 9; ++i) {
        const double want = i < n ? v[i] / d : -1.0;
        ASSERT_EQ(std::memcmp(&out[i], &want, sizeof want), 0) << d << " " << n << " " << i;
      }
      out.assign(9, -1.0);
    }
  }
}

// ---------------------------------------------------------------------------------
// UCLSOL.

TEST_F(SolverTest, UclsolMatchesDenseSolve) {
  const struct {
    const char* name;
    int n;
    unsigned seed;
    int maxHeight;
    bool indefinite;
  } cases[] = {{"1x1", 1, 31, 1, false},
               {"tridiagonal", 10, 32, 2, false},
               {"ragged", 50, 33, 20, false},
               {"ragged, negative pivots", 40, 34, 40, true}};
  for (const auto& uc : cases) {
    SCOPED_TRACE(uc.name);
    ProfileCase c = randomProfile(uc.n, uc.seed, true, uc.indefinite, uc.maxHeight);
    IVec d = addresses(c.h);
    Vec b(uc.n);
    for (int i = 0; i < uc.n; ++i) b[i] = 1.0 + std::sin(2.0 * i);
    const Vec ref = denseSolve(c.m, b, 1);
    Vec a = upperProfile(c.m, d), l = lowerProfile(c.m, d), f = b;
    UCLSOL(vw(a), vw(l), vw(f), vw(d), uc.n, 0, 6);
    EXPECT_LT(relDiff(f, ref), 1e-12);
    Vec a1 = upperProfile(c.m, d), l1 = lowerProfile(c.m, d), f1 = b, dummy(uc.n);
    UCLSOL(vw(a1), vw(l1), vw(dummy), vw(d), uc.n, 1, 6);
    EXPECT_EQ(dummy, Vec(uc.n, 0.0));
    UCLSOL(vw(a1), vw(l1), vw(f1), vw(d), uc.n, 2, 6);
    EXPECT_EQ(f1, f);
  }
  // Equal profiles: the symmetric solver's solution.
  ProfileCase c = randomProfile(35, 35, false, false, 15);
  IVec d = addresses(c.h);
  Vec a = upperProfile(c.m, d), l = a, f(35, 1.0), as = a, fs(35, 1.0);
  UCLSOL(vw(a), vw(l), vw(f), vw(d), 35, 0, 6);
  SKYSOL(vw(as), vw(fs), vw(d), 35, 0);
  EXPECT_LT(relDiff(f, fs), 1e-13);
  EXPECT_EQ(listing, "");
}

TEST_F(SolverTest, UclsolZeroPivotStops) {
  test::ScratchDir dir;  // the stop report of the error stop
  DMPCTL.DMPMOD = 2;     // damping does not apply to this solver
  Vec a{1.0, 1.0, 1.0}, l{0.0, 0.0, 1.0}, f{1.0, 1.0};
  IVec d{1, 2, 4};
  EXPECT_THROW(UCLSOL(vw(a), vw(l), vw(f), vw(d), 2, 0, 6), ProcessEnd);
  EXPECT_EQ(listing.rfind(" STOP. STIFFNESS MATRIX IS NON-POSITIVE DEFINITE\n"
                          " NON-POSITIVE PIVOT FOR EQUATION NO =          2\n"
                          " PIVOT =   0.000000000000E+00 (ROUTINE UCLSOL)\n"
                          " Program stopped by ERROR MOXT1016\n",
                          0),
            0u)
      << listing;
  EXPECT_EQ(DMPCTL.PIVFLG, 0);
}

// ---------------------------------------------------------------------------------
// FIXELM, FIXPEN and CGSOLV.

// A ragged SPD system with slots = equations, some prescribed (codes 1 and 9).
struct PrescribedCase {
  ProfileCase c;
  IVec d;
  Vec b, values;
  IVec codes, slots;
  Vec reference;  // dense solve of the system with the prescribed unknowns moved right
};
PrescribedCase prescribedCase(int n, unsigned seed) {
  PrescribedCase p{
      randomProfile(n, seed, false, false, 10), {}, Vec(n), Vec(n), IVec(n, 0), IVec(n), {}};
  p.d = addresses(p.c.h);
  for (int i = 0; i < n; ++i) {
    p.b[i] = std::cos(1.7 * i);
    p.values[i] = 10.0 + i;
    p.slots[i] = i + 1;
    if (i % 4 == 1) p.codes[i] = 1;
    if (i % 7 == 3) p.codes[i] = 9;
    if (i % 4 == 2) p.codes[i] = 3;  // another code: free
  }
  Dense r = p.c.m;
  Vec rhs = p.b;
  for (int k = 1; k <= n; ++k) {
    if (p.codes[k - 1] != 1 && p.codes[k - 1] != 9) continue;
    for (int i = 1; i <= n; ++i) {
      rhs[i - 1] -= p.c.m(i, k) * p.values[k - 1];
      r(i, k) = r(k, i) = 0.0;
    }
    r(k, k) = 1.0;
  }
  for (int k = 1; k <= n; ++k)
    if (p.codes[k - 1] == 1 || p.codes[k - 1] == 9) rhs[k - 1] = p.values[k - 1];
  p.reference = denseSolve(r, rhs, 1);
  return p;
}

int largestHeight(const std::vector<int>& h) { return *std::max_element(h.begin(), h.end()); }

TEST_F(SolverTest, FixelmImposesValuesExactly) {
  PrescribedCase p = prescribedCase(40, 41);
  Vec a = upperProfile(p.c.m, p.d), f = p.b;
  FIXELM(vw(a), vw(f), vw(p.values), vw(p.slots), vw(p.codes), vw(p.d), 40, largestHeight(p.c.h),
         0);
  // Row and column of every prescribed equation hold the unit diagonal alone.
  for (int j = 1; j <= 40; ++j)
    for (int i = j; i > j - p.c.h[j - 1]; --i) {
      const bool pi = p.codes[i - 1] == 1 || p.codes[i - 1] == 9;
      const bool pj = p.codes[j - 1] == 1 || p.codes[j - 1] == 9;
      const double v = a[p.d[j - 1] - 1 + (j - i)];
      if (i == j && pi) {
        EXPECT_EQ(v, 1.0);
      } else if (pi || pj) {
        EXPECT_EQ(v, 0.0);
      }
    }
  SKYSOL(vw(a), vw(f), vw(p.d), 40, 0);
  EXPECT_LT(relDiff(f, p.reference), 1e-12);
  for (int i = 0; i < 40; ++i) {
    if (p.codes[i] == 1 || p.codes[i] == 9) {
      EXPECT_EQ(f[i], p.values[i]);
    }
  }
  // Flag 1 imposes zero whatever the values.
  Vec a0 = upperProfile(p.c.m, p.d), f0 = p.b;
  FIXELM(vw(a0), vw(f0), vw(p.values), vw(p.slots), vw(p.codes), vw(p.d), 40, largestHeight(p.c.h),
         1);
  SKYSOL(vw(a0), vw(f0), vw(p.d), 40, 0);
  for (int i = 0; i < 40; ++i) {
    if (p.codes[i] == 1 || p.codes[i] == 9) {
      EXPECT_EQ(f0[i], 0.0);
    }
  }
}

TEST_F(SolverTest, FixpenImposesValuesToPenaltyAccuracy) {
  PrescribedCase p = prescribedCase(40, 42);
  Vec a = upperProfile(p.c.m, p.d), f = p.b;
  FIXPEN(vw(a), vw(f), vw(p.d), 40, vw(p.values), vw(p.codes), vw(p.slots), 2, 0);
  SKYSOL(vw(a), vw(f), vw(p.d), 40, 0);
  EXPECT_LT(relDiff(f, p.reference), 1e-9);

  // The described single case, and a slot without an equation is skipped.
  Vec a1{2.0, 5.0}, f1{0.0, 7.0}, v1{300.0, 1.0};
  IVec d1{1, 2, 3}, c1{1, 9}, e1{1, 0};
  FIXPEN(vw(a1), vw(f1), vw(d1), 2, vw(v1), vw(c1), vw(e1), 2, 0);
  EXPECT_EQ(a1[0], 2.0e9);
  EXPECT_EQ(f1[0], 6.0e11);
  EXPECT_EQ(a1[1], 5.0);
  EXPECT_EQ(f1[1], 7.0);
  // Mode 1 clears the right-hand side; flag 1 leaves the diagonal.
  Vec a2{2.0}, f2{3.0};
  IVec d2{1, 2}, c2{1}, e2{1};
  Vec v2{4.0};
  FIXPEN(vw(a2), vw(f2), vw(d2), 1, vw(v2), vw(c2), vw(e2), 1, 1);
  EXPECT_EQ(a2[0], 2.0);
  EXPECT_EQ(f2[0], 0.0);
  FIXPEN(vw(a2), vw(f2), vw(d2), 1, vw(v2), vw(c2), vw(e2), 1, 0);
  EXPECT_EQ(a2[0], 2.0e9);
}

TEST_F(SolverTest, CgsolvConvergesToDenseSolution) {
  SOLCTL.TOLVEL() = 1e-12;
  ProfileCase c = randomProfile(60, 51, false, false, 15);
  IVec d = addresses(c.h);
  Vec a = upperProfile(c.m, d), b(60), x(60, 0.0), p(60), r(60), q(60);
  for (int i = 0; i < 60; ++i) b[i] = std::sin(0.5 * i) + 0.2;
  const Vec ref = denseSolve(c.m, b, 1);
  EXPECT_EQ(CGSOLV(vw(a), vw(b), vw(x), vw(p), vw(r), vw(q), 60, vw(d)), 0);
  EXPECT_LT(relDiff(x, ref), 1e-10);
  EXPECT_EQ(listing, "\n     CONJUGATE METHOD\n\n");

  // Started from the exact solution it stops at once with that solution.
  Vec xe = ref;
  Vec fe(60, 0.0);
  SKYMVP(vw(a), vw(xe), vw(fe), vw(d), 60, 1);
  Vec x2 = xe;
  EXPECT_EQ(CGSOLV(vw(a), vw(fe), vw(x2), vw(p), vw(r), vw(q), 60, vw(d)), 0);
  EXPECT_LT(relDiff(x2, xe), 1e-14);

  // A zero right-hand side gives the zero solution, not an endless loop.
  Vec z(60, 0.0), x3(60, 5.0);
  EXPECT_EQ(CGSOLV(vw(a), vw(z), vw(x3), vw(p), vw(r), vw(q), 60, vw(d)), 0);
  EXPECT_EQ(x3, Vec(60, 0.0));
}

TEST_F(SolverTest, CgsolvMeasuresTheResidualAgainstTheSolution) {
  // diag(1, 2) x = (1, 1) from x = 0: the first pass gives x = (2/3, 2/3) with the residual
  // (1/3, -1/3); |r| / |x| = 0.5 while |r| / |f| = 1/3. The stop test uses the solution norm
  // and is strict: a tolerance of 0.4 needs the second pass (the exact solution), 0.6 stops
  // after the first.
  struct Case {
    double tol, x1, x2;
  };
  for (const Case& c : {Case{0.4, 1.0, 0.5}, Case{0.6, 2.0 / 3.0, 2.0 / 3.0}}) {
    SCOPED_TRACE(c.tol);
    SOLCTL.TOLVEL() = c.tol;
    Vec a{1.0, 2.0}, b{1.0, 1.0}, x(2, 0.0), p(2), r(2), q(2);
    IVec d{1, 2, 3};
    EXPECT_EQ(CGSOLV(vw(a), vw(b), vw(x), vw(p), vw(r), vw(q), 2, vw(d)), 0);
    EXPECT_NEAR(x[0], c.x1, 1e-15);
    EXPECT_NEAR(x[1], c.x2, 1e-15);
  }
}

TEST_F(SolverTest, CgsolvReportsNonConvergence) {
  // An indefinite matrix breaks the iteration down; an unreachable tolerance exhausts it.
  SOLCTL.TOLVEL() = 1e-300;
  Vec a{1.0, -1.0};
  IVec d{1, 2, 3};
  Vec b{1.0, 1.0}, x(2, 0.0), p(2), r(2), q(2);
  EXPECT_EQ(CGSOLV(vw(a), vw(b), vw(x), vw(p), vw(r), vw(q), 2, vw(d)), 1);
  EXPECT_NE(listing.find("CONJUGATE METHOD NOT CONVERGED"), std::string::npos);
  for (double v : x) EXPECT_TRUE(std::isfinite(v));

  listing.clear();
  ProfileCase c = randomProfile(30, 52, false, false, 30);
  for (int i = 1; i <= 30; ++i) c.m(i, i) *= std::pow(10.0, i % 6);  // badly conditioned
  IVec d2 = addresses(c.h);
  Vec a2 = upperProfile(c.m, d2), b2(30, 1.0), x2(30, 0.0), p2(30), r2(30), q2(30);
  SOLCTL.TOLVEL() = 0.0;
  EXPECT_EQ(CGSOLV(vw(a2), vw(b2), vw(x2), vw(p2), vw(r2), vw(q2), 30, vw(d2)), 1);
  EXPECT_NE(listing.find("NOT CONVERGED AFTER"), std::string::npos);
}

}  // namespace
}  // namespace kal
