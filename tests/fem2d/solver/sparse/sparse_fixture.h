// Shared pieces of the sparse solver tests: dense and skyline matrices, a LAPACK
// reference solve, and a fixture that runs each test in a fresh working folder with the
// listing captured and process ends turned into exceptions.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/common/view.h"
#include "fem2d/solver/mumps.h"
#include "fem2d/solver/solver_instance.h"
#include "fem2d/solver/solver_words.h"
#include "fem2d/solver/sparse_driver.h"
#include "fem2d/solver/sparse_input.h"
#include "lib2d/process.h"
#include "lib2d/units.h"
#include "tests/support/engine_run.h"

extern "C" void dgesv_(int* n, int* nrhs, double* a, int* lda, int* ipiv, double* b, int* ldb,
                       int* info);

namespace kal::test {

// A dense symmetric matrix, 1-based, column-major.
struct Dense {
  int n = 0;
  std::vector<double> a;
  explicit Dense(int size) : n(size), a(static_cast<std::size_t>(size) * size, 0.0) {}
  double& operator()(int i, int j) { return a[static_cast<std::size_t>(j - 1) * n + (i - 1)]; }
  double operator()(int i, int j) const { return a[static_cast<std::size_t>(j - 1) * n + (i - 1)]; }
  void setSym(int i, int j, double v) {
    (*this)(i, j) = v;
    (*this)(j, i) = v;
  }
};

// Skyline storage of the upper triangle: column j from its diagonal upward.
struct Skyline {
  int N = 0;
  std::vector<double> A;
  std::vector<std::int32_t> diag;  // N + 1 addresses, 1-based
  View<double> a() { return View<double>(A.data(), 1, static_cast<std::int64_t>(A.size())); }
  View<std::int32_t> d() {
    return View<std::int32_t>(diag.data(), 1, static_cast<std::int64_t>(diag.size()));
  }
};

// The profile of column j reaches up to the first row i with a non-zero entry, or to the
// row given in top (when higher), so that explicit zeros can lie inside the profile.
inline Skyline toSkyline(const Dense& m, const std::vector<int>& top = {}) {
  Skyline s;
  s.N = m.n;
  s.diag.push_back(1);
  for (int j = 1; j <= m.n; ++j) {
    int first = j;
    for (int i = 1; i < j; ++i) {
      if (m(i, j) != 0.0) {
        first = i;
        break;
      }
    }
    if (!top.empty() && top[static_cast<std::size_t>(j - 1)] < first)
      first = top[static_cast<std::size_t>(j - 1)];
    for (int i = j; i >= first; --i) s.A.push_back(m(i, j));
    s.diag.push_back(static_cast<std::int32_t>(s.A.size()) + 1);
  }
  return s;
}

inline std::vector<double> denseSolve(const Dense& m, std::vector<double> b) {
  std::vector<double> a = m.a;
  int n = m.n, nrhs = 1, info = 0;
  std::vector<int> ipiv(static_cast<std::size_t>(n));
  dgesv_(&n, &nrhs, a.data(), &n, ipiv.data(), b.data(), &n, &info);
  EXPECT_EQ(info, 0);
  return b;
}

inline double relError(const std::vector<double>& x, const std::vector<double>& ref) {
  double num = 0.0, den = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    num += (x[i] - ref[i]) * (x[i] - ref[i]);
    den += ref[i] * ref[i];
  }
  return std::sqrt(num / (den > 0.0 ? den : 1.0));
}

// 5-point Laplacian of an nx x ny grid plus a shift (SPD).
inline Dense gridLaplacian(int nx, int ny, double shift = 0.1) {
  Dense m(nx * ny);
  auto id = [&](int i, int j) { return j * nx + i + 1; };
  for (int j = 0; j < ny; ++j) {
    for (int i = 0; i < nx; ++i) {
      m(id(i, j), id(i, j)) = 4.0 + shift;
      if (i + 1 < nx) m.setSym(id(i, j), id(i + 1, j), -1.0);
      if (j + 1 < ny) m.setSym(id(i, j), id(i, j + 1), -1.0);
    }
  }
  return m;
}

// Random SPD matrix with ragged column heights up to maxHeight; about a third of the
// entries inside the profile are exactly zero. top receives the profile tops.
inline Dense randomProfileSpd(int n, int maxHeight, unsigned seed, std::vector<int>& top) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> val(-1.0, 1.0);
  Dense m(n);
  top.assign(static_cast<std::size_t>(n), 1);
  for (int j = 1; j <= n; ++j) {
    const int h = 1 + static_cast<int>(rng() % static_cast<unsigned>(std::min(j, maxHeight)));
    top[static_cast<std::size_t>(j - 1)] = j - h + 1;
    for (int i = j - h + 1; i < j; ++i) {
      if (rng() % 3 != 0) m.setSym(i, j, val(rng));
    }
  }
  for (int j = 1; j <= n; ++j) {
    double s = 0.0;
    for (int i = 1; i <= n; ++i) {
      if (i != j) s += std::fabs(m(i, j));
    }
    m(j, j) = s + 0.5 + std::fabs(val(rng));
  }
  return m;
}

// Symmetric quasi-definite matrix [[S, B'], [B, -C]]: indefinite, yet every symmetric
// ordering has a factorisation without pivoting.
inline Dense quasiDefinite(int n1, int n2, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> val(-1.0, 1.0);
  Dense m(n1 + n2);
  for (int i = 1; i <= n1 + n2; ++i) m(i, i) = i <= n1 ? 4.0 : -3.0;
  for (int i = 1; i < n1; ++i) m.setSym(i, i + 1, 1.0);
  for (int i = n1 + 1; i < n1 + n2; ++i) m.setSym(i, i + 1, -0.5);
  for (int k = 1; k <= n2; ++k) {
    m.setSym(n1 + k, 1 + static_cast<int>(rng() % static_cast<unsigned>(n1)), val(rng));
    m.setSym(n1 + k, 1 + static_cast<int>(rng() % static_cast<unsigned>(n1)), val(rng));
  }
  return m;
}

// A 3 x 3 matrix with an exact zero pivot in every ordering of its first two equations.
inline Skyline singularSkyline() {
  Dense m(3);
  m.setSym(1, 1, 1.0);
  m.setSym(1, 2, 1.0);
  m.setSym(2, 2, 1.0);
  m(3, 3) = 2.0;
  return toSkyline(m);
}

inline std::vector<double> rhsFor(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> val(-2.0, 2.0);
  std::vector<double> b(static_cast<std::size_t>(n));
  for (double& v : b) v = val(rng);
  return b;
}

inline View<double> viewOf(std::vector<double>& v) {
  return View<double>(v.data(), 1, static_cast<std::int64_t>(v.size()));
}

inline std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each test in its own working folder, with the listing in `listing`, process ends as
// ProcessEnd exceptions and the solver words and driver settings at their defaults.
class SparseFixture : public ::testing::Test {
 protected:
  SparseFixture() : dir_(ScratchDir::kStay), cwd_(dir_.path()) {}
  void SetUp() override {
    setListingSink(&listing);
    throwOnEnd();
    resetSparseDriver(8);
    DMPCTL = {};
    SOLD = {};
    SOLT = {};
    MPSFLG = {};
    DBGW.IDBGCD = 0;
  }
  void TearDown() override {
    setListingSink(nullptr);
    setEndHandler({});
    resetSparseDriver();
  }
  void write(const std::string& name, const std::string& text) { dir_.write(name, text); }
  // The solver instance of the test's system.
  SolverInstance solver;
  std::filesystem::path path(const std::string& name) const { return dir_ / name; }

  // Runs f and returns the exit code of the process end it causes (or -999 when it returns).
  template <class F>
  int endCode(F&& f) {
    try {
      f();
    } catch (const ProcessEnd& e) {
      return e.code;
    }
    return -999;
  }

  std::string listing;

 private:
  ScratchDir dir_;
  ScopedCwd cwd_;
};

}  // namespace kal::test
