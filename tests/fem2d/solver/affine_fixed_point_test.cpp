// The fixed point of an affine map g(x) = c + M x, known only by evaluating it, against a
// dense solve of (I - M) x = c: maps whose repetition x := g(x) contracts slowly, grows, or
// mixes both, and the ends of the search (no dependence on x, a zero load, a singular
// I - M, a value that is no number, too few evaluations allowed).
#include "fem2d/solver/affine_fixed_point.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace kal {
namespace {

using Matrix = std::vector<std::vector<double>>;

// x of (I - M) x = c by Gaussian elimination with partial pivoting.
std::vector<double> denseFixedPoint(const Matrix& M, const std::vector<double>& c) {
  const std::size_t n = c.size();
  Matrix A(n, std::vector<double>(n + 1));
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) A[i][j] = (i == j ? 1.0 : 0.0) - M[i][j];
    A[i][n] = c[i];
  }
  for (std::size_t k = 0; k < n; ++k) {
    std::size_t p = k;
    for (std::size_t i = k + 1; i < n; ++i)
      if (std::fabs(A[i][k]) > std::fabs(A[p][k])) p = i;
    std::swap(A[k], A[p]);
    for (std::size_t i = k + 1; i < n; ++i) {
      const double f = A[i][k] / A[k][k];
      for (std::size_t j = k; j <= n; ++j) A[i][j] -= f * A[k][j];
    }
  }
  std::vector<double> x(n);
  for (std::size_t k = n; k-- > 0;) {
    double s = A[k][n];
    for (std::size_t j = k + 1; j < n; ++j) s -= A[k][j] * x[j];
    x[k] = s / A[k][k];
  }
  return x;
}

// The affine map of M and c, counting its evaluations and keeping the last value.
struct Map {
  Map(Matrix m, std::vector<double> load) : M(std::move(m)), c(std::move(load)) {}
  Matrix M;
  std::vector<double> c;
  bool dependsOnX = true;
  int calls = 0;
  std::vector<double> lastValue;
  AffineMap map() {
    return [this](const std::vector<double>& x, std::vector<double>& gx) {
      ++calls;
      for (std::size_t i = 0; i < c.size(); ++i) {
        gx[i] = c[i];
        for (std::size_t j = 0; j < c.size() && dependsOnX; ++j) gx[i] += M[i][j] * x[j];
      }
      lastValue = gx;
      return dependsOnX;
    };
  }
  // M v alone, counting its calls.
  int products = 0;
  LinearMap product() {
    return [this](const std::vector<double>& v, std::vector<double>& Mv) {
      ++products;
      for (std::size_t i = 0; i < c.size(); ++i) {
        Mv[i] = 0.0;
        for (std::size_t j = 0; j < c.size(); ++j) Mv[i] += M[i][j] * v[j];
      }
    };
  }
};

constexpr int kN = 8;

std::vector<double> load() {
  std::vector<double> c(kN);
  for (int i = 0; i < kN; ++i) c[i] = 100.0 * std::cos(1.0 + 0.7 * i);
  return c;
}

// alpha times a full matrix of spectral radius about 1 (entries of both signs), plus d on
// the diagonal.
Matrix fullMatrix(double alpha, double d) {
  Matrix M(kN, std::vector<double>(kN));
  for (int i = 0; i < kN; ++i)
    for (int j = 0; j < kN; ++j)
      M[i][j] =
          alpha * std::sin(1.3 * i + 2.9 * j + 0.4) / std::sqrt(double(kN)) + (i == j ? d : 0);
  return M;
}

// Upper triangular, diagonal 0.5 and entries up to 2 above it: non-normal, the repetition
// first grows by orders of magnitude before it contracts.
Matrix nonNormal() {
  Matrix M(kN, std::vector<double>(kN, 0.0));
  for (int i = 0; i < kN; ++i)
    for (int j = i; j < kN; ++j) M[i][j] = i == j ? 0.5 : 2.0 * std::cos(double(i + 2 * j));
  return M;
}

// The maps of the searches that settle.
struct Case {
  const char* name;
  Matrix M;
};
std::vector<Case> settlingCases() {
  return {
      {"slow contraction (radius about 0.9)", fullMatrix(0.9, 0.0)},
      {"repetition grows (shifted by 1.5)", fullMatrix(0.3, 1.5)},
      {"both signs, radius about 2", fullMatrix(2.0, 0.0)},
      {"non-normal", nonNormal()},
  };
}

// The answer equals the dense solve of (I - M) x = c within 1e-12 of its largest value.
void expectDenseAnswer(const Matrix& M, const std::vector<double>& c,
                       const std::vector<double>& answer) {
  const std::vector<double> x = denseFixedPoint(M, c);
  double size = 0.0;
  for (double v : x) size = std::max(size, std::fabs(v));
  for (int i = 0; i < kN; ++i) EXPECT_NEAR(answer[i], x[i], 1e-12 * size) << i;
}

TEST(AffineFixedPoint, AgreesWithTheDenseSolve) {
  for (const Case& c : settlingCases()) {
    SCOPED_TRACE(c.name);
    Map m(c.M, load());
    AffineFixedPoint p;
    p.n = kN;
    std::vector<double> answer;
    const AffineFixedPointResult r = solveAffineFixedPoint(p, m.map(), answer);
    ASSERT_TRUE(r.settled);
    EXPECT_EQ(r.evaluations, m.calls);
    // g(0), at most n + 1 products (a restart for the round-off) and the checks.
    EXPECT_LE(r.evaluations, kN + 4);
    EXPECT_EQ(answer, m.lastValue);  // the last evaluation is the answer
    expectDenseAnswer(c.M, m.c, answer);
  }
}

// With the products given: g is evaluated once (at 0), every later value is g(0) + M x, and
// the answer is the dense solve's; a singular I - M still ends unsettled, and a g that does
// not depend on x needs no product.
TEST(AffineFixedPoint, GivenProductsEvaluateTheMapOnce) {
  for (const Case& c : settlingCases()) {
    SCOPED_TRACE(c.name);
    Map m(c.M, load());
    AffineFixedPoint p;
    p.n = kN;
    std::vector<double> answer;
    const AffineFixedPointResult r = solveAffineFixedPoint(p, m.map(), m.product(), answer);
    ASSERT_TRUE(r.settled);
    EXPECT_EQ(m.calls, 1);
    EXPECT_EQ(r.evaluations, 1 + m.products);
    EXPECT_LE(r.evaluations, kN + 4);
    expectDenseAnswer(c.M, m.c, answer);
  }
  AffineFixedPoint p;
  p.n = kN;
  std::vector<double> answer;
  {
    SCOPED_TRACE("I - M singular (M = I): given up");
    Matrix I(kN, std::vector<double>(kN, 0.0));
    for (int i = 0; i < kN; ++i) I[i][i] = 1.0;
    Map m(I, load());
    const AffineFixedPointResult r = solveAffineFixedPoint(p, m.map(), m.product(), answer);
    EXPECT_FALSE(r.settled);
    EXPECT_EQ(m.calls, 1);
    EXPECT_LE(r.evaluations, 3);
  }
  SCOPED_TRACE("no dependence on x: no product");
  Map m(fullMatrix(0.9, 0.0), load());
  m.dependsOnX = false;
  EXPECT_TRUE(solveAffineFixedPoint(p, m.map(), m.product(), answer).settled);
  EXPECT_EQ(m.products, 0);
  EXPECT_EQ(answer, m.c);
}

TEST(AffineFixedPoint, EndsOfTheSearch) {
  AffineFixedPoint p;
  p.n = kN;
  std::vector<double> answer;
  {
    SCOPED_TRACE("no dependence on x: g(0) is the answer");
    Map m(fullMatrix(0.9, 0.0), load());
    m.dependsOnX = false;
    const AffineFixedPointResult r = solveAffineFixedPoint(p, m.map(), answer);
    EXPECT_TRUE(r.settled);
    EXPECT_EQ(r.evaluations, 1);
    EXPECT_EQ(answer, m.c);
  }
  {
    SCOPED_TRACE("zero load: zero answer");
    Map m(fullMatrix(0.9, 0.0), std::vector<double>(kN, 0.0));
    const AffineFixedPointResult r = solveAffineFixedPoint(p, m.map(), answer);
    EXPECT_TRUE(r.settled);
    EXPECT_EQ(r.evaluations, 1);
    EXPECT_EQ(answer, std::vector<double>(kN, 0.0));
  }
  {
    SCOPED_TRACE("I - M singular (M = I): no fixed point, given up at once");
    Matrix I(kN, std::vector<double>(kN, 0.0));
    for (int i = 0; i < kN; ++i) I[i][i] = 1.0;
    Map m(I, load());
    const AffineFixedPointResult r = solveAffineFixedPoint(p, m.map(), answer);
    EXPECT_FALSE(r.settled);
    EXPECT_LE(r.evaluations, 3);
  }
  {
    SCOPED_TRACE("a value that is no number never settles");
    std::vector<double> c = load();
    c[3] = std::nan("");
    Map m(fullMatrix(0.9, 0.0), c);
    const AffineFixedPointResult r = solveAffineFixedPoint(p, m.map(), answer);
    EXPECT_FALSE(r.settled);
    EXPECT_EQ(r.evaluations, 1);
  }
  {
    SCOPED_TRACE("too few evaluations allowed");
    Map m(nonNormal(), load());
    AffineFixedPoint few = p;
    few.maxEvaluations = 4;
    const AffineFixedPointResult r = solveAffineFixedPoint(few, m.map(), answer);
    EXPECT_FALSE(r.settled);
    EXPECT_LE(r.evaluations, 4);
    EXPECT_EQ(m.calls, r.evaluations);
  }
}

// The floor of the stopping rule: an answer far below the floor settles as soon as its
// change is below tolerance times the floor.
TEST(AffineFixedPoint, FloorOfTheStoppingRule) {
  Map m(fullMatrix(0.9, 0.0), load());
  for (double& v : m.c) v *= 1e-6;
  AffineFixedPoint p;
  p.n = kN;
  p.tolerance = 1e-13;
  p.floor = 1e3;
  std::vector<double> answer;
  const AffineFixedPointResult r = solveAffineFixedPoint(p, m.map(), answer);
  ASSERT_TRUE(r.settled);
  const std::vector<double> x = denseFixedPoint(m.M, m.c);
  for (int i = 0; i < kN; ++i) EXPECT_NEAR(answer[i], x[i], 1e-13 * p.floor) << i;
}

}  // namespace
}  // namespace kal
