// Factor-and-solve time of the symmetric skyline solver against LAPACK's banded Cholesky
// (dpbtrf + dpbtrs) on the same banded SPD matrix: the 5-point operator of an m x m grid
// (40,000 unknowns for m = 200) in natural order, bandwidth m. Both run on one thread, as
// the engine does, in turn; prints the best times and the ratio skyline / LAPACK. With
// --threads, LAPACK runs once more with the library's default threads, for information.
// Usage: bench_skyline [m, default 200] [pairs, default 5] [--threads]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fem2d/common/view.h"
#include "fem2d/solver/skyline.h"

extern "C" {
void dpbtrf_(const char* uplo, const int* n, const int* kd, double* ab, const int* ldab, int* info,
             std::size_t);
void dpbtrs_(const char* uplo, const int* n, const int* kd, const int* nrhs, const double* ab,
             const int* ldab, double* b, const int* ldb, int* info, std::size_t);
int openblas_get_num_threads(void);
void openblas_set_num_threads(int);
}

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// Entry (i, j), i <= j, of the grid operator (4.01 on the diagonal, -1 to the grid neighbours).
double entry(int m, int i, int j) {
  if (i == j) return 4.01;
  const int d = j - i;
  if (d == 1 && (i % m) != 0) return -1.0;  // same grid row (1-based numbering)
  if (d == m) return -1.0;
  return 0.0;
}

}  // namespace

int main(int argc, char** argv) {
  const int m = argc > 1 ? std::atoi(argv[1]) : 200;
  const int n = m * m;
  const int kd = m;
  const int reps = argc > 2 ? std::atoi(argv[2]) : 5;
  const bool threaded = argc > 3 && std::string(argv[3]) == "--threads";

  // Skyline profile: column j holds rows max(1, j - m) .. j.
  std::vector<std::int32_t> diag(n + 1);
  diag[0] = 1;
  for (int j = 1; j <= n; ++j) diag[j] = diag[j - 1] + (std::min(j, kd + 1));
  const std::int64_t plen = diag[n] - 1;
  std::vector<double> a0(plen);
  for (int j = 1; j <= n; ++j)
    for (int i = std::max(1, j - kd); i <= j; ++i) a0[diag[j - 1] - 1 + (j - i)] = entry(m, i, j);
  // Band storage (upper): AB(kd + 1 + i - j, j).
  const int ldab = kd + 1;
  std::vector<double> ab0(static_cast<std::size_t>(ldab) * n, 0.0);
  for (int j = 1; j <= n; ++j)
    for (int i = std::max(1, j - kd); i <= j; ++i)
      ab0[(kd + i - j) + static_cast<std::size_t>(j - 1) * ldab] = entry(m, i, j);
  std::vector<double> rhs(n);
  for (int i = 0; i < n; ++i) rhs[i] = 1.0 + 0.001 * (i % 97);

  auto runSkyline = [&](std::vector<double>& x) {
    std::vector<double> a = a0;
    x = rhs;
    const auto t0 = Clock::now();
    kal::SKYSOL(kal::View<double>(a.data(), 1, plen), kal::View<double>(x.data(), 1, n),
                kal::View<std::int32_t>(diag.data(), 1, n + 1), n, 0);
    return seconds(t0, Clock::now());
  };
  auto runLapack = [&](std::vector<double>& x) {
    std::vector<double> ab = ab0;
    x = rhs;
    int info = 0, one = 1;
    const auto t0 = Clock::now();
    dpbtrf_("U", &n, &kd, ab.data(), &ldab, &info, 1);
    dpbtrs_("U", &n, &kd, &one, ab.data(), &ldab, x.data(), &n, &info, 1);
    const double t = seconds(t0, Clock::now());
    if (info != 0) std::printf("dpbtrf/dpbtrs info %d\n", info);
    return t;
  };

  // Skyline and single-threaded LAPACK in turn, so that a change of the machine's load
  // falls on both; the ratio of the best times and the median ratio of the pairs.
  const int defaultThreads = openblas_get_num_threads();
  std::vector<double> xs, xl, ratios;
  double tSky = 1e30, tLap1 = 1e30, tLapN = 1e30;
  for (int r = 0; r < reps; ++r) {
    const double ts = runSkyline(xs);
    openblas_set_num_threads(1);
    const double tl = runLapack(xl);
    openblas_set_num_threads(defaultThreads);
    tSky = std::min(tSky, ts);
    tLap1 = std::min(tLap1, tl);
    ratios.push_back(ts / tl);
  }
  std::sort(ratios.begin(), ratios.end());
  const double medianRatio = ratios[ratios.size() / 2];
  if (threaded)
    for (int r = 0; r < reps; ++r) tLapN = std::min(tLapN, runLapack(xl));

  double diff = 0.0, scale = 0.0;
  for (int i = 0; i < n; ++i) {
    diff = std::max(diff, std::fabs(xs[i] - xl[i]));
    scale = std::max(scale, std::fabs(xl[i]));
  }
  std::printf("banded SPD system: %d unknowns, bandwidth %d, profile %lld entries\n", n, kd,
              static_cast<long long>(plen));
  std::printf("skyline SKYSOL (factor + solve):        %9.4f s\n", tSky);
  std::printf("LAPACK dpbtrf + dpbtrs, 1 thread:       %9.4f s\n", tLap1);
  if (threaded)
    std::printf("LAPACK dpbtrf + dpbtrs, %2d threads:     %9.4f s\n", defaultThreads, tLapN);
  std::printf("largest relative difference of the solutions: %.3e\n", diff / scale);
  std::printf("ratio skyline / LAPACK (1 thread): %.3f (best times), %.3f (median of %d pairs)\n",
              tSky / tLap1, medianRatio, reps);
  return 0;
}
