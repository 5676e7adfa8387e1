// The complex profile solvers (symmetric and unsymmetric), the profile of a complex system
// and the change norm, checked against dense complex LAPACK solves of the same systems.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "fem2d/common/die_words.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/common/view.h"
#include "fem2d/solver/blas.h"
#include "fem2d/solver/complex_skyline.h"
#include "lib2d/process.h"
#include "lib2d/units.h"
#include "tests/support/scratch.h"

namespace kal {
namespace {

using ZVec = std::vector<Zval>;
using IVec = std::vector<std::int32_t>;
using Vec = std::vector<double>;

View<Zval> vw(ZVec& v) { return View<Zval>(v.data(), 1, static_cast<std::int64_t>(v.size())); }
View<std::int32_t> vw(IVec& v) {
  return View<std::int32_t>(v.data(), 1, static_cast<std::int64_t>(v.size()));
}

// A dense n x n complex matrix, m(i, j) 1-based, with a profile shape.
struct Dense {
  int n = 0;
  ZVec a;
  explicit Dense(int n_) : n(n_), a(static_cast<std::size_t>(n_) * n_) {}
  Zval& operator()(int i, int j) { return a[static_cast<std::size_t>(j - 1) * n + (i - 1)]; }
};

IVec addresses(const std::vector<int>& h) {
  IVec d(h.size() + 1);
  d[0] = 1;
  for (std::size_t j = 0; j < h.size(); ++j) d[j + 1] = d[j] + h[j];
  return d;
}

// Upper profile (entry (i, j), i <= j) or, with `lower`, the entries (j, i) at the same address.
ZVec profile(Dense& m, const IVec& d, bool lower) {
  ZVec p(static_cast<std::size_t>(d.back() - 1));
  for (int j = 1; j <= m.n; ++j)
    for (int i = j; i > j - (d[j] - d[j - 1]); --i)
      p[d[j - 1] - 1 + (j - i)] = lower ? m(j, i) : m(i, j);
  return p;
}

// Dense reference: LU with partial pivoting of LAPACK.
ZVec denseSolve(Dense m, ZVec b) {
  const int n = m.n, one = 1;
  std::vector<int> piv(n);
  int info = 0;
  SingleThreadBlas oneThread;
  zgetrf_(&n, &n, m.a.data(), &n, piv.data(), &info);
  EXPECT_EQ(info, 0);
  zgetrs_("N", &n, &one, m.a.data(), &n, piv.data(), b.data(), &n, &info, 1);
  EXPECT_EQ(info, 0);
  return b;
}

double relDiff(const ZVec& x, const ZVec& y) {
  double d = 0.0, s = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    d = std::max(d, std::abs(x[i] - y[i]));
    s = std::max(s, std::abs(y[i]));
  }
  return s > 0.0 ? d / s : d;
}

struct ProfileCase {
  std::vector<int> h;
  Dense m;
  ZVec b;
};

// Random complex entries on random column heights (at most maxHeight); symmetric (not
// Hermitian) unless `unsym`. The diagonal has a random phase and a modulus above the sum of
// the row's other moduli, so every leading minor is regular; `imaginaryDiagonal` puts the
// whole diagonal on the imaginary axis, as the conductivity term of an induction system.
ProfileCase randomProfile(int n, unsigned seed, bool unsym, int maxHeight, bool imaginaryDiagonal) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  ProfileCase c{std::vector<int>(n), Dense(n), ZVec(n)};
  for (int j = 1; j <= n; ++j) {
    c.h[j - 1] = 1 + static_cast<int>(rng() % static_cast<unsigned>(std::min(j, maxHeight)));
    for (int i = j - c.h[j - 1] + 1; i < j; ++i) {
      c.m(i, j) = {u(rng), u(rng)};
      c.m(j, i) = unsym ? Zval(u(rng), u(rng)) : c.m(i, j);
    }
  }
  for (int i = 1; i <= n; ++i) {
    double s = 0.0;
    for (int j = 1; j <= n; ++j)
      if (j != i) s += std::max(std::abs(c.m(i, j)), std::abs(c.m(j, i)));
    const double phase = imaginaryDiagonal ? 1.5707963267948966 : 1.4 * u(rng);
    c.m(i, i) = std::polar(1.1 * s + 0.5, phase);
    c.b[i - 1] = {u(rng), u(rng)};
  }
  return c;
}

class ComplexSolverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    throwOnEnd();
    setListingSink(&listing);
    CNEQ = {};
  }
  void TearDown() override { setListingSink(nullptr); }
  std::string listing;
};

struct Case {
  const char* name;
  int n;
  unsigned seed;
  int maxHeight;  // 1: diagonal; larger: ragged
  bool imaginaryDiagonal;
};
const Case kCases[] = {
    {"one equation", 1, 1, 1, false},     {"diagonal", 12, 2, 1, false},
    {"tridiagonal", 30, 3, 2, false},     {"ragged", 120, 4, 25, false},
    {"tall columns", 300, 5, 200, false}, {"imaginary diagonal", 150, 6, 40, true},
};

TEST_F(ComplexSolverTest, SymmetricSolveMatchesDenseLu) {
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    ProfileCase c = randomProfile(k.n, k.seed, false, k.maxHeight, k.imaginaryDiagonal);
    IVec d = addresses(c.h);
    ZVec a = profile(c.m, d, false), b = c.b;
    CNEQ.NEQ() = k.n;
    ZSKYSL(vw(a), vw(b), vw(d), 0, 6);
    EXPECT_LT(relDiff(b, denseSolve(c.m, c.b)), 1e-12);
  }
  EXPECT_EQ(listing, "");
}

TEST_F(ComplexSolverTest, UnsymmetricSolveMatchesDenseLu) {
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    ProfileCase c = randomProfile(k.n, k.seed + 100, true, k.maxHeight, k.imaginaryDiagonal);
    IVec d = addresses(c.h);
    ZVec a = profile(c.m, d, false), l = profile(c.m, d, true), b = c.b;
    ZUCLSOL(vw(a), vw(l), vw(b), vw(d), k.n, 0);
    EXPECT_LT(relDiff(b, denseSolve(c.m, c.b)), 1e-12);
  }
  EXPECT_EQ(listing, "");
}

// Factorising once and solving later gives the solve of one call, for several right-hand
// sides; the unsymmetric solver on a symmetric matrix equals the symmetric one.
TEST_F(ComplexSolverTest, FactorThenSolveAndSymmetricAgreement) {
  ProfileCase c = randomProfile(80, 11, false, 20, false);
  IVec d = addresses(c.h);
  CNEQ.NEQ() = 80;
  ZVec a0 = profile(c.m, d, false), b0 = c.b;
  ZSKYSL(vw(a0), vw(b0), vw(d), 0, 6);
  ZVec a1 = profile(c.m, d, false), b1 = c.b;
  ZSKYSL(vw(a1), vw(b1), vw(d), 1, 6);
  EXPECT_EQ(b1, c.b);  // factorisation only
  ZSKYSL(vw(a1), vw(b1), vw(d), 2, 6);
  EXPECT_EQ(b1, b0);
  ZVec b2(80, Zval(0.0, 1.0));
  ZSKYSL(vw(a1), vw(b2), vw(d), 3, 6);
  EXPECT_LT(relDiff(b2, denseSolve(c.m, ZVec(80, Zval(0.0, 1.0)))), 1e-12);

  ZVec ua = profile(c.m, d, false), ul = ua, ub = c.b;
  ZUCLSOL(vw(ua), vw(ul), vw(ub), vw(d), 80, 1);
  ZUCLSOL(vw(ua), vw(ul), vw(ub), vw(d), 80, 2);
  EXPECT_LT(relDiff(ub, b0), 1e-13);
}

// No conjugation: d(1) = i, a(1, 2) = 1, d(2) = 2 gives the pivot d(2) - 1/i = 2 + i; the
// solution of [[i, 1], [1, 2]] x = (1, 0) is x = (2, -1) / (2i - 1).
TEST_F(ComplexSolverTest, NoConjugationInThePivots) {
  ZVec a{Zval(0.0, 1.0), Zval(2.0, 0.0), Zval(1.0, 0.0)};
  ZVec b{Zval(1.0, 0.0), Zval(0.0, 0.0)};
  IVec d{1, 2, 4};
  CNEQ.NEQ() = 2;
  ZSKYSL(vw(a), vw(b), vw(d), 1, 6);
  EXPECT_EQ(a[1], Zval(2.0, 1.0));
  ZSKYSL(vw(a), vw(b), vw(d), 2, 6);
  const Zval den(-1.0, 2.0);
  EXPECT_LT(std::abs(b[0] - 2.0 / den), 1e-15);
  EXPECT_LT(std::abs(b[1] + 1.0 / den), 1e-15);
}

TEST_F(ComplexSolverTest, SmithDivisionKeepsExtremeQuotients) {
  const struct {
    Zval a, d;
  } cases[] = {{{1e300, 1e300}, {1e300, 1e-300}},
               {{1.0, 2.0}, {3.0, -4.0}},
               {{1e-300, 0.0}, {0.0, 1e-300}},
               {{5.0, 0.0}, {0.0, -2.0}}};
  for (const auto& c : cases) {
    const Zval q = smithDivide(c.a, c.d);
    const Zval back = q * c.d;
    EXPECT_TRUE(std::isfinite(q.real()) && std::isfinite(q.imag()));
    EXPECT_LT(std::abs(back - c.a), 1e-14 * std::abs(c.a));
  }
}

TEST_F(ComplexSolverTest, ZeroPivotStops) {
  test::ScratchDir dir;  // the stop report of the error stop
  {
    // [[1, 1], [1, 1]]: the second pivot is exactly zero.
    ZVec a{Zval(1.0), Zval(1.0), Zval(1.0)}, b{Zval(1.0), Zval(2.0)};
    IVec d{1, 2, 4};
    CNEQ.NEQ() = 2;
    EXPECT_THROW(ZSKYSL(vw(a), vw(b), vw(d), 0, 6), ProcessEnd);
    EXPECT_EQ(listing.rfind("\n"
                            " PROGRAM STOP!\n"
                            " STIFFNESS MATRIX IS NON-POSITIVE DEFINITE\n"
                            " NON-POSITIVE PIVOT FOR EQUATION NO  =     2\n"
                            " PIVOT IS                        =   0.000000000000E+00  "
                            "0.000000000000E+00\n"
                            " Program stopped by ERROR MOXT1016\n",
                            0),
              0u)
        << listing;
  }
  listing.clear();
  {
    // A 1 x 1 unsymmetric system a = 0.
    ZVec a{Zval(0.0)}, l{Zval(0.0)}, b{Zval(1.0)};
    IVec d{1, 2};
    EXPECT_THROW(ZUCLSOL(vw(a), vw(l), vw(b), vw(d), 1, 0), ProcessEnd);
    EXPECT_EQ(listing.rfind(" STOP. STIFFNESS MATRIX IS NON-POSITIVE DEFINITE\n"
                            " NON-POSITIVE PIVOT FOR EQUATION NO =          1\n"
                            " PIVOT =   0.000000000000E+00  0.000000000000E+00 (ROUTINE UCLSOL)\n"
                            " Program stopped by ERROR MOXT1016\n",
                            0),
              0u)
        << listing;
  }
}

// A small pivot that is not exactly zero is accepted.
TEST_F(ComplexSolverTest, TinyPivotIsAccepted) {
  ZVec a{Zval(0.0, 1e-300)}, l{Zval(0.0)}, b{Zval(0.0, 1e-300)};
  IVec d{1, 2};
  ZUCLSOL(vw(a), vw(l), vw(b), vw(d), 1, 0);
  EXPECT_EQ(b[0], Zval(1.0));
}

TEST_F(ComplexSolverTest, ChangeNormRelativeAndAbsolute) {
  const struct {
    const char* name;
    ZVec zel, x;
    IVec eq;
    double unorm, dnorm;
  } cases[] = {
      // A first solve after clearing: UNORM 0, DNORM the absolute norm of the new field.
      {"cleared", {Zval(0.0), Zval(0.0)}, {Zval(3.0, 0.0), Zval(0.0, 4.0)}, {1, 2}, 0.0, 5.0},
      // Relative change; a node without an equation counts only in UNORM.
      {"relative",
       {Zval(3.0, 0.0), Zval(0.0, 4.0), Zval(0.0, 0.0)},
       {Zval(3.0, 1.0), Zval(1.0, 4.0)},
       {1, 2, 0},
       5.0,
       std::sqrt(2.0) / 5.0},
      {"node without equation",
       {Zval(0.0, 5.0), Zval(1.0, 0.0)},
       {Zval(1.0, 0.0)},
       {0, 1},
       std::sqrt(26.0),
       0.0},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    double u = -1.0, dn = -1.0;
    ZSKYBS(vw(c.zel), vw(c.x), vw(c.eq), u, dn, static_cast<int>(c.zel.size()));
    EXPECT_NEAR(u, c.unorm, 1e-14);
    EXPECT_NEAR(dn, c.dnorm, 1e-14);
  }
}

// The profile of a strip of two elements 1-2-5-4 and 2-3-6-5 (nodes 1..6, node 4 without an
// equation) with a boundary node list 1 2 3 6 0 (-1 and 0 empty): every boundary node is
// coupled with every other; an equation in no element keeps its diagonal.
TEST_F(ComplexSolverTest, ProfileOfElementsAndBoundaryPairs) {
  const int kRowLength = 20;
  struct {
    const char* name;
    IVec eq;
    IVec bdy;
    std::vector<int> heights;
  } cases[] = {
      {"elements only", {1, 2, 3, 0, 4, 5}, {}, {1, 2, 2, 4, 4}},
      {"boundary pairs", {1, 2, 3, 0, 4, 5}, {1, 2, 3, 6, -1, 0, 1}, {1, 2, 3, 4, 5}},
      {"equation in no element", {1, 2, 3, 0, 4, 5, 6}, {}, {1, 2, 2, 4, 4, 1}},
  };
  IVec elm{1, 2, 5, 4, 2, 3, 6, 5};
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Vec bndry(kRowLength, 0.0);
    bndry[dw::firstNode - 1] = 1.0;
    bndry[dw::nodeCount - 1] = static_cast<double>(c.bdy.size());
    IVec bdy = c.bdy.empty() ? IVec{0} : c.bdy;
    IVec diag(c.eq.size() + 2, -7);
    ComplexProfileArgs args;
    args.BNDRY = View<double>(bndry.data(), kRowLength, kRowLength);
    args.BDYNOD = vw(bdy);
    args.ELMCON = vw(elm);
    args.NUMEL = 2;
    args.EQN = vw(c.eq);
    args.DIAG = vw(diag);
    args.NUMNP = static_cast<int>(c.eq.size());
    args.NUMBDY = c.bdy.empty() ? 0 : 1;
    ZCOLHT(args);
    const IVec expect = addresses(c.heights);
    EXPECT_EQ(CNEQ.NEQ(), static_cast<int>(c.heights.size()));
    EXPECT_EQ(CNEQ.MAXHGT(), *std::max_element(c.heights.begin(), c.heights.end()));
    EXPECT_EQ(CNEQ.PRFLEN(), expect.back() - 1);
    EXPECT_EQ(IVec(diag.begin(), diag.begin() + static_cast<long>(expect.size())), expect);
  }
}

}  // namespace
}  // namespace kal
