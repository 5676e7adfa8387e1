// The solve of a sensitivity pass with the friction terms the Newton matrix leaves out: the
// matrix corrected by terms of rank one (Woodbury's identity from solves with the matrix)
// against a dense elimination of the corrected matrix.
#include "fem2d/contact/friction_tangent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "lib2d/units.h"
#include "tests/support/stop_capture.h"

namespace kal {
namespace {

constexpr int kN = 7;

// x := M^-1 x by Gaussian elimination with partial pivoting (M dense, by columns, n x n).
void denseSolve(std::vector<double> M, std::vector<double>& x, int n) {
  for (int c = 0; c < n; ++c) {
    int p = c;
    for (int i = c + 1; i < n; ++i)
      if (std::fabs(M[std::size_t(i + n * c)]) > std::fabs(M[std::size_t(p + n * c)])) p = i;
    for (int j = 0; j < n; ++j) std::swap(M[std::size_t(c + n * j)], M[std::size_t(p + n * j)]);
    std::swap(x[std::size_t(c)], x[std::size_t(p)]);
    for (int i = c + 1; i < n; ++i) {
      const double m = M[std::size_t(i + n * c)] / M[std::size_t(c + n * c)];
      for (int j = c; j < n; ++j) M[std::size_t(i + n * j)] -= m * M[std::size_t(c + n * j)];
      x[std::size_t(i)] -= m * x[std::size_t(c)];
    }
  }
  for (int c = n - 1; c >= 0; --c) {
    for (int j = c + 1; j < n; ++j)
      x[std::size_t(c)] -= M[std::size_t(c + n * j)] * x[std::size_t(j)];
    x[std::size_t(c)] /= M[std::size_t(c + n * c)];
  }
}

// A symmetric, diagonally dominant matrix like a velocity system's, and terms f g^T whose
// vectors touch a few equations each (repeated equations add up).
struct System {
  std::vector<double> K = std::vector<double>(kN * kN, 0.0);
  FrictionTangentTerms T;
  System(int terms) {
    for (int i = 0; i < kN; ++i)
      for (int j = 0; j < kN; ++j)
        K[std::size_t(i + kN * j)] = i == j ? 10.0 + i : 1.0 / (1.0 + i + j);
    for (int t = 0; t < terms; ++t) {
      FrictionTangentTerm term;
      term.f.add(1 + t, 0.8 - 0.3 * t), term.f.add(3 + t, -1.1), term.f.add(1 + t, 0.25);
      term.g.add(2 + t, 2.5), term.g.add(7 - t, -1.7 + t), term.g.add(4, 0.6);
      T.terms.push_back(term);
    }
  }
  // The corrected matrix K - f g^T (the matrix is minus the residual's derivative).
  std::vector<double> corrected() const {
    std::vector<double> M = K;
    for (const FrictionTangentTerm& t : T.terms)
      for (std::size_t a = 0; a < t.f.eq.size(); ++a)
        for (std::size_t b = 0; b < t.g.eq.size(); ++b)
          M[std::size_t(t.f.eq[a] - 1 + kN * (t.g.eq[b] - 1))] -= t.f.value[a] * t.g.value[b];
    return M;
  }
};

TEST(FrictionTangent, LowRankSolveEqualsTheDenseSolveOfTheCorrectedMatrix) {
  for (int terms : {0, 1, 3}) {
    SCOPED_TRACE(terms);
    System s(terms);
    int solves = 0;
    LowRankSolve L;
    L.prepare(s.T, kN, [&](View<double> x) {
      ++solves;
      std::vector<double> y(x.data(), x.data() + kN);
      denseSolve(s.K, y, kN);
      for (int i = 0; i < kN; ++i) x(i + 1) = y[std::size_t(i)];
    });
    EXPECT_EQ(solves, terms);  // one solve per term, for every right-hand side
    EXPECT_EQ(L.empty(), terms == 0);
    for (int rhs = 0; rhs < 2; ++rhs) {
      std::vector<double> b(kN), y(kN);
      for (int i = 0; i < kN; ++i) b[std::size_t(i)] = std::sin(1.0 + i + 3.0 * rhs);
      y = b;
      denseSolve(s.K, y, kN);
      L.correct(View<double>(y.data(), 1, kN));
      std::vector<double> x = b;
      denseSolve(s.corrected(), x, kN);
      for (int i = 0; i < kN; ++i) EXPECT_NEAR(y[std::size_t(i)], x[std::size_t(i)], 1e-13);
    }
  }
}

// A term that makes the corrected matrix singular (K = I, f = g = e1: K - f g^T has a zero
// row) ends the run through the error stop of a singular system.
TEST(FrictionTangent, SingularCorrectedMatrixStops) {
  FrictionTangentTerms T;
  FrictionTangentTerm t;
  t.f.add(1, 1.0), t.g.add(1, 1.0);
  T.terms.push_back(t);
  test::StopCapture stop(5);
  LowRankSolve L;
  EXPECT_THROW(L.prepare(T, 3, [](View<double>) {}), ProcessEnd);
  EXPECT_NE(stop.listing.find("THE EXACT TANGENT OF THE FRICTION TERMS IS SINGULAR"),
            std::string::npos);
}

}  // namespace
}  // namespace kal
