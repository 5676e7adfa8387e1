// BFGS quasi-Newton iteration: the directions of the three update variants against dense
// inverse updates, the refactorisation triggers, divergence, and whole passes on a small
// nonlinear system against its Newton solution.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fem2d/iteration/bfgs.h"
#include "lib2d/units.h"

extern "C" void dgesv_(const int* n, const int* nrhs, double* a, const int* lda, int* ipiv,
                       double* b, const int* ldb, int* info);

namespace kal {
namespace {

using Vec = std::vector<double>;
using Mat = std::vector<Vec>;  // row-major dense matrix

View<double> vw(Vec& v) { return View<double>(v.data(), 1, static_cast<std::int64_t>(v.size())); }

Mat inverse(const Mat& K) {
  const int n = static_cast<int>(K.size());
  Vec a(static_cast<std::size_t>(n * n)), b(static_cast<std::size_t>(n * n), 0.0);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) a[static_cast<std::size_t>(i + n * j)] = K[i][j];
  for (int i = 0; i < n; ++i) b[static_cast<std::size_t>(i + n * i)] = 1.0;
  std::vector<int> piv(static_cast<std::size_t>(n));
  int info = 0;
  dgesv_(&n, &n, a.data(), &n, piv.data(), b.data(), &n, &info);
  EXPECT_EQ(info, 0);
  Mat H(static_cast<std::size_t>(n), Vec(static_cast<std::size_t>(n)));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) H[i][j] = b[static_cast<std::size_t>(i + n * j)];
  return H;
}

Vec mul(const Mat& A, const Vec& x) {
  Vec y(A.size(), 0.0);
  for (std::size_t i = 0; i < A.size(); ++i)
    for (std::size_t j = 0; j < x.size(); ++j) y[i] += A[i][j] * x[j];
  return y;
}

double dotv(const Vec& x, const Vec& y) {
  double s = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) s += x[i] * y[i];
  return s;
}

double maxDiff(const Vec& x, const Vec& y) {
  double m = 0.0, scale = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    m = std::max(m, std::abs(x[i] - y[i]));
    scale = std::max(scale, std::abs(y[i]));
  }
  return m / scale;
}

// Dense inverse updates with step delta and change y of the right-hand side.
Mat bfgsInverse(const Mat& H, const Vec& dl, const Vec& y) {
  const std::size_t n = H.size();
  const double rho = 1.0 / dotv(dl, y);
  Mat E(n, Vec(n)), R(n, Vec(n, 0.0));
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) E[i][j] = (i == j ? 1.0 : 0.0) - rho * dl[i] * y[j];
  // R = E H E' + rho dl dl'
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) {
      double s = 0.0;
      for (std::size_t a = 0; a < n; ++a)
        for (std::size_t b = 0; b < n; ++b) s += E[i][a] * H[a][b] * E[j][b];
      R[i][j] = s + rho * dl[i] * dl[j];
    }
  return R;
}

Mat dfpInverse(const Mat& H, const Vec& dl, const Vec& y) {
  const Vec Hy = mul(H, y);
  const double yHy = dotv(y, Hy), dy = dotv(dl, y);
  Mat R = H;
  for (std::size_t i = 0; i < H.size(); ++i)
    for (std::size_t j = 0; j < H.size(); ++j) R[i][j] += -Hy[i] * Hy[j] / yHy + dl[i] * dl[j] / dy;
  return R;
}

Mat sr1Inverse(const Mat& H, const Vec& dl, const Vec& y) {
  const Vec Hy = mul(H, y);
  Vec z(dl.size());
  for (std::size_t i = 0; i < z.size(); ++i) z[i] = dl[i] - Hy[i];
  const double zy = dotv(z, y);
  Mat R = H;
  for (std::size_t i = 0; i < H.size(); ++i)
    for (std::size_t j = 0; j < H.size(); ++j) R[i][j] += z[i] * z[j] / zy;
  return R;
}

// A dense system for the update routines: solves with the inverse of a fixed matrix K0.
struct FixedFactor : BfgsSystem {
  Mat Kinv;
  int solves = 0;
  void residual(View<double>, View<double>, bool) override {}
  void contactUpdate(View<double>) override {}
  void solve(View<double> v, std::int32_t) override {
    ++solves;
    Vec x(Kinv.size());
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = v(static_cast<std::int64_t>(i + 1));
    const Vec y = mul(Kinv, x);
    for (std::size_t i = 0; i < x.size(); ++i) v(static_cast<std::int64_t>(i + 1)) = y[i];
  }
  double forceError(View<double>) override { return 0.0; }
};

const Mat kK0 = {
    {4, 1, 0, 0, 0.5}, {1, 5, 1, 0, 0}, {0, 1, 6, 1, 0}, {0, 0, 1, 7, 1}, {0.5, 0, 0, 1, 8}};
const Mat kKtrue = {{5, 2, 0, 0.5, 0},
                    {2, 6, 0.5, 0, 0},
                    {0, 0.5, 4, 1, 0.2},
                    {0.5, 0, 1, 9, 1},
                    {0, 0, 0.2, 1, 3}};

void runUpdate(int variant, BfgsUpdateArea& area, Vec& r, Vec& d, double s, BfgsSystem& sys) {
  if (variant == 1) BFGUP1(area, vw(r), vw(d), s, sys);
  if (variant == 2) BFGUP2(area, vw(r), vw(d), s, sys);
  if (variant == 3) BFGUP3(area, vw(r), vw(d), s, sys);
}

// Four successive updates of each variant: every new direction equals the dense inverse
// update of the previous inverse applied to the new right-hand side.
TEST(BfgsUpdates, DirectionsEqualDenseInverseUpdates) {
  const double steps[] = {1.0, 0.7, 1.0, 0.45};
  for (int variant = 1; variant <= 3; ++variant) {
    FixedFactor sys;
    sys.Kinv = inverse(kK0);
    Mat H = sys.Kinv;
    BfgsUpdateArea area(5);
    Vec rOld = {1.0, -0.5, 0.25, 2.0, -1.0};
    for (int i = 0; i < 5; ++i) area.rhs()(i + 1) = rOld[static_cast<std::size_t>(i)];
    Vec d = mul(H, rOld);
    for (int t = 0; t < 4; ++t) {
      const double s = steps[t];
      Vec dl(5);
      for (int i = 0; i < 5; ++i)
        dl[static_cast<std::size_t>(i)] = s * d[static_cast<std::size_t>(i)];
      const Vec y = mul(kKtrue, dl);
      Vec r(5);
      for (std::size_t i = 0; i < 5; ++i) r[i] = rOld[i] - y[i];
      runUpdate(variant, area, r, d, s, sys);
      H = variant == 1   ? bfgsInverse(H, dl, y)
          : variant == 2 ? dfpInverse(H, dl, y)
                         : sr1Inverse(H, dl, y);
      const Vec expect = mul(H, r);
      EXPECT_LT(maxDiff(d, expect), 1e-12) << "variant " << variant << " update " << t + 1;
      EXPECT_EQ(area.m, t + 1) << "variant " << variant;
      // The right-hand side of the accepted point lies behind the pairs.
      for (int i = 0; i < 5; ++i) EXPECT_EQ(area.rhs()(i + 1), r[static_cast<std::size_t>(i)]);
      rOld = r;
    }
  }
}

// Variant 1 drops a pair whose curvature is not positive or whose condition estimate
// reaches 100000; the earlier pair still shapes the direction.
TEST(BfgsUpdates, Variant1DropsBadPairs) {
  struct Case {
    const char* name;
    double yScale;  // y = yScale x Ktrue delta
  };
  for (const Case& c : {Case{"negative curvature", -1.0}, Case{"condition estimate", 1e-14}}) {
    FixedFactor sys;
    sys.Kinv = inverse(kK0);
    BfgsUpdateArea area(5);
    Vec rOld = {1.0, -0.5, 0.25, 2.0, -1.0};
    for (int i = 0; i < 5; ++i) area.rhs()(i + 1) = rOld[static_cast<std::size_t>(i)];
    Vec d = mul(sys.Kinv, rOld);
    // A good first pair.
    Vec y = mul(kKtrue, d);
    Vec r(5);
    for (std::size_t i = 0; i < 5; ++i) r[i] = rOld[i] - y[i];
    runUpdate(1, area, r, d, 1.0, sys);
    const Mat H1 = bfgsInverse(sys.Kinv, mul(sys.Kinv, rOld), y);
    ASSERT_EQ(area.m, 1);
    // The bad second pair.
    rOld = r;
    y = mul(kKtrue, d);
    for (double& v : y) v *= c.yScale;
    for (std::size_t i = 0; i < 5; ++i) r[i] = rOld[i] - y[i];
    runUpdate(1, area, r, d, 1.0, sys);
    EXPECT_EQ(area.m, 1) << c.name;
    EXPECT_LT(maxDiff(d, mul(H1, r)), 1e-12) << c.name;
    EXPECT_GT(maxDiff(d, mul(sys.Kinv, r)), 1e-3) << c.name;
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(area.rhs()(i + 1), r[static_cast<std::size_t>(i)]) << c.name;
  }
}

// ---------------------------------------------------------------------------------
// Loop control with a scripted system: the right-hand side is scale(call) x e, the
// factor is the identity, and every event is logged (R right-hand side, M with matrix,
// F factorisation, C contact update).
struct Scripted : BfgsSystem {
  Vec e;
  std::vector<double> scales;  // by call number from 0; afterwards halving
  double constant = 0.0;       // > 0: a constant right-hand side
  double factorScale = 1.0;    // K = factorScale x I
  double ferr = 1.0;
  int calls = 0;
  std::string log;
  double scale(int call) const {
    if (call < static_cast<int>(scales.size())) return scales[static_cast<std::size_t>(call)];
    return scales.back() * std::ldexp(1.0, -(call - static_cast<int>(scales.size()) + 1));
  }
  void residual(View<double>, View<double> r, bool matrix) override {
    const double f = constant > 0.0 ? constant : scale(calls);
    ++calls;
    log += matrix ? 'M' : 'R';
    for (std::size_t i = 0; i < e.size(); ++i) r(static_cast<std::int64_t>(i + 1)) = f * e[i];
  }
  void contactUpdate(View<double>) override { log += 'C'; }
  void solve(View<double> v, std::int32_t mode) override {
    if (mode != 3) log += 'F';
    for (std::int64_t i = 1; i <= v.extent(); ++i) v(i) /= factorScale;
  }
  double forceError(View<double>) override { return ferr; }
};

struct NoNorms : BfgsFirstNorms {
  void norms(View<double> x, double& vnorm, double& verr) override {
    vnorm = 0.0;
    for (std::int64_t i = 1; i <= x.extent(); ++i) vnorm += x(i) * x(i);
    vnorm = std::sqrt(vnorm);
    verr = 1.0;
  }
};

struct BfgsLoop : ::testing::Test {
  std::string listing;
  void SetUp() override {
    BFGRUN = {};
    setListingSink(&listing);
  }
  void TearDown() override { setListingSink(nullptr); }
  std::int32_t run(Scripted& sys, BfgsSettings set, BfgsPass& p) {
    NoNorms first;
    std::int32_t contacts = 0;
    return bfgsPass(p, sys, first, set, contacts);
  }
};

TEST_F(BfgsLoop, TenUpdatesThenRefactorisationUpToTheLimit) {
  Scripted sys;
  sys.e = {0.6, 0.0, 0.8};
  sys.scales = {1.0};
  BfgsSettings set;
  set.TOLVEL = 0.0;  // never converges
  set.refactorLimit = 5;
  BfgsPass p(3);
  EXPECT_EQ(run(sys, set, p), 2);
  // Start: matrix and factorisation; then 11 line searches per factorisation, the
  // eleventh without an update, and a refactorisation; the sixth refactorisation ends it.
  std::string cycle = std::string(11, 'R') + "MF";
  std::string expect = "MF";
  for (int f = 0; f < 5; ++f) expect += cycle;
  expect += std::string(11, 'R');
  EXPECT_EQ(sys.log, expect);
  EXPECT_EQ(p.factorisations, 6);
  EXPECT_EQ(p.iterations, 66);
}

TEST_F(BfgsLoop, GrowingResidualRefactorisesAtOnceAndRaisesTheReference) {
  Scripted sys;
  sys.e = {0.6, 0.0, 0.8};
  // Calls: start, three trials, the refactorisation at the grown point, then a trial
  // whose norm lies between the old and the raised reference.
  sys.scales = {1.0, 0.5, 0.25, 2.0, 2.0, 1.5, 0.75};
  BfgsSettings set;
  set.TOLVEL = 0.0;
  set.refactorLimit = 1;
  BfgsPass p(3);
  run(sys, set, p);
  ASSERT_GE(sys.log.size(), 9u);
  EXPECT_EQ(sys.log.substr(0, 9), "MFRRRMFRR");
}

TEST_F(BfgsLoop, ShortLineSearchStepRefactorisesInTheSameIteration) {
  // One unknown, r(u) = 1 - u - 1000 u^3 from u0 = 0 with K = 1: the full step overshoots
  // (G(1) = -1000), the secant search stops below s = 0.001 and the iteration refactorises.
  struct Cubic : Scripted {
    void residual(View<double> u, View<double> r, bool matrix) override {
      log += matrix ? 'M' : 'R';
      r(1) = 1.0 - u(1) - 1000.0 * u(1) * u(1) * u(1);
    }
  } sys;
  BfgsSettings set;
  set.TOLVEL = 0.0;
  set.refactorLimit = 1;
  BfgsPass p(1);
  run(sys, set, p);
  EXPECT_EQ(sys.log.substr(0, 6), "MFRRMF");
}

TEST_F(BfgsLoop, DivergenceEndsThePass) {
  struct Case {
    const char* name;
    double factorScale;
    double constant;
  };
  for (const Case& c : {Case{"velocity norm above 1e10", 1e-12, 1.0},
                        Case{"velocities not numbers", 1.0, std::nan("")}}) {
    Scripted sys;
    sys.e = {0.6, 0.0, 0.8};
    sys.scales = {1.0};
    sys.factorScale = c.factorScale;
    sys.constant = std::isnan(c.constant) ? 0.0 : c.constant;
    if (std::isnan(c.constant)) sys.scales = {std::nan("")};
    BfgsSettings set;
    BfgsPass p(3);
    listing.clear();
    EXPECT_EQ(run(sys, set, p), 2) << c.name;
    EXPECT_EQ(p.iterations, 1) << c.name;
  }
}

// ---------------------------------------------------------------------------------
// Whole passes on r(u) = b - A u - g u^3 (componentwise cube), factor of the tangent.
struct Nonlinear : BfgsSystem {
  Mat A;
  Vec b;
  double g = 0.5;
  Mat Kinv, Kcur;
  int factorisations = 0, contacts = 0;
  void residual(View<double> u, View<double> r, bool matrix) override {
    const std::size_t n = b.size();
    for (std::size_t i = 0; i < n; ++i) {
      double s = b[i];
      for (std::size_t j = 0; j < n; ++j) s -= A[i][j] * u(static_cast<std::int64_t>(j + 1));
      const double ui = u(static_cast<std::int64_t>(i + 1));
      r(static_cast<std::int64_t>(i + 1)) = s - g * ui * ui * ui;
    }
    if (matrix) {
      Kcur = A;
      for (std::size_t i = 0; i < n; ++i) {
        const double ui = u(static_cast<std::int64_t>(i + 1));
        Kcur[i][i] += 3.0 * g * ui * ui;
      }
    }
  }
  void contactUpdate(View<double>) override { ++contacts; }
  void solve(View<double> v, std::int32_t mode) override {
    if (mode != 3) {
      Kinv = inverse(Kcur);
      ++factorisations;
    }
    Vec x(b.size());
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = v(static_cast<std::int64_t>(i + 1));
    const Vec y = mul(Kinv, x);
    for (std::size_t i = 0; i < x.size(); ++i) v(static_cast<std::int64_t>(i + 1)) = y[i];
  }
  double forceError(View<double> r) override {
    double rr = 0.0;
    for (std::int64_t i = 1; i <= r.extent(); ++i) rr += r(i) * r(i);
    return std::sqrt(rr / dotv(b, b));
  }
};

TEST_F(BfgsLoop, EveryVariantConvergesToTheNewtonSolution) {
  const Mat A = {{4, -1, 0, 0}, {-1, 4, -1, 0}, {0, -1, 4, -1}, {0, 0, -1, 3}};
  const Vec b = {3.0, -2.0, 5.0, 1.0};
  // Newton reference.
  Nonlinear ref;
  ref.A = A;
  ref.b = b;
  Vec u(4, 0.0), r(4);
  for (int it = 0; it < 50; ++it) {
    ref.residual(vw(u), vw(r), true);
    ref.solve(vw(r), 0);
    for (int i = 0; i < 4; ++i) u[static_cast<std::size_t>(i)] += r[static_cast<std::size_t>(i)];
  }
  for (int variant = 1; variant <= 3; ++variant) {
    Nonlinear sys;
    sys.A = A;
    sys.b = b;
    BfgsSettings set;
    set.BFGVAR = variant;
    set.TOLVEL = 1e-6;
    set.TOLFRC = 1e-6;
    BfgsPass p(4);
    NoNorms first;
    std::int32_t contacts = 0;
    BFGRUN = {};
    ASSERT_EQ(bfgsPass(p, sys, first, set, contacts), 1) << "variant " << variant;
    Vec x(4);
    for (std::size_t i = 0; i < 4; ++i) x[i] = p.u0[i] + p.c[i];
    EXPECT_LT(maxDiff(x, u), 1e-6) << "variant " << variant;
    EXPECT_GE(contacts, 2);
    // The factor is reused: fewer factorisations than iterations.
    EXPECT_LT(sys.factorisations, p.iterations) << "variant " << variant;
    EXPECT_GT(BFGRUN.UMAXSQ, 0.0);
  }
}

}  // namespace
}  // namespace kal
