#include "fem2d/solver/cg.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "fem2d/common/blocks.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/solver/matrix_store.h"
#include "fem2d/solver/skyline.h"
#include "fem2d/solver/vector_helpers.h"
#include "lib2d/format.h"

namespace kal {

namespace {
bool prescribed(std::int32_t code) { return code == 1 || code == 9; }
}  // namespace

void FIXPEN(View<double> A, View<double> F, View<std::int32_t> DIAGAD, int nslot,
            View<double> values, View<std::int32_t> codes, View<std::int32_t> EQNTAB, int mode,
            int flag) {
  const std::int32_t N = static_cast<std::int32_t>(std::max<std::int64_t>(DIAGAD.extent() - 1, 0));
  FIXPEN(MatrixStore::profile(A, DIAGAD, N), F, nslot, values, codes, EQNTAB, mode, flag);
}

void FIXPEN(const MatrixStore& A, View<double> F, int nslot, View<double> values,
            View<std::int32_t> codes, View<std::int32_t> EQNTAB, int mode, int flag) {
  for (int s = 1; s <= nslot; ++s) {
    if (!prescribed(codes(s))) continue;
    const std::int32_t e = EQNTAB(s);
    if (e <= 0) continue;
    double& d = A.diagonal(e);
    if (mode == 1) {
      F(e) = 0.0;
      if (flag != 1) d *= kPenaltyFactor;
    } else {
      d *= kPenaltyFactor;
      F(e) = values(s) * d;
    }
  }
}

void FIXELM(View<double> A, View<double> F, View<double> values, View<std::int32_t> eqSlot,
            View<std::int32_t> codes, View<std::int32_t> DIAGAD, int N, int maxHeight, int flag) {
  for (int i = 1; i <= N; ++i) {
    const std::int32_t s = eqSlot(i);
    if (s <= 0 || !prescribed(codes(s))) continue;
    const double g = flag == 1 ? 0.0 : values(s);
    F(i) = g;
    const std::int32_t kn = DIAGAD(i);
    A(kn) = 1.0;
    // Column i: rows i - 1, i - 2, ... above the diagonal.
    std::int32_t r = i;
    for (std::int32_t adr = kn + 1; adr < DIAGAD(i + 1); ++adr) {
      --r;
      F(r) -= g * A(adr);
      A(adr) = 0.0;
    }
    // Row i: the later columns whose height reaches it.
    const std::int64_t last = std::min<std::int64_t>(N, static_cast<std::int64_t>(i) + maxHeight);
    for (std::int64_t k = i + 1; k <= last; ++k) {
      const std::int64_t adr = DIAGAD(k) + (k - i);
      if (adr >= DIAGAD(k + 1)) continue;
      F(k) -= g * A(adr);
      A(adr) = 0.0;
    }
  }
}

int cgPassLimit(int N) { return 3 * (N > 0 ? N : 0) + 100; }

int CGSOLV(View<double> A, View<double> F, View<double> X, View<double> P, View<double> R,
           View<double> Q, int N, View<std::int32_t> DIAGAD) {
  writeFmt(IOUT, "1000(/,5X,'CONJUGATE METHOD',/)");
  if (N < 1) return 0;
  const double tol = SOLCTL.TOLVEL();
  if (VDOT(F, F, N) == 0.0) {
    // A X = 0 has the solution 0 for the positive definite matrices this solver serves;
    // the relative test below could never be met by it.
    VZERO(X, N);
    return 0;
  }
  // R := F - A X, P := R.
  VCOPY(F, R, N);
  SKYMVP(A, X, R, DIAGAD, N, 2);
  VCOPY(R, P, N);
  double rr = VDOT(R, R, N);
  if (rr == 0.0) return 0;  // the start vector solves the system exactly
  // The test measures the residual against the current solution; the pass limit ends an
  // iteration that stagnates or whose solution norm stays zero.
  const int limit = cgPassLimit(N);
  double ratio = 0.0;
  int pass = 0;
  for (pass = 1; pass <= limit; ++pass) {
    VZERO(Q, N);
    SKYMVP(A, P, Q, DIAGAD, N, 1);
    const double pq = VDOT(P, Q, N);
    if (!(pq > 0.0)) break;  // breakdown: the matrix is not positive definite along P
    const double alpha = rr / pq;
    for (int i = 1; i <= N; ++i) X(i) += alpha * P(i);
    const double xx = VDOT(X, X, N);
    for (int i = 1; i <= N; ++i) R(i) -= alpha * Q(i);
    const double rrNew = VDOT(R, R, N);
    ratio = std::sqrt(rrNew) / std::sqrt(xx);
    if (tol > ratio || rrNew == 0.0) return 0;
    const double beta = rrNew / rr;
    for (int i = 1; i <= N; ++i) P(i) = R(i) + beta * P(i);
    rr = rrNew;
  }
  writeFmt(IOUT,
           "(/,5X,'CONJUGATE METHOD NOT CONVERGED AFTER',I10,' ITERATIONS',/,"
           "5X,'RESIDUAL / SOLUTION NORM = ',E15.8)",
           {pass > limit ? limit : pass, ratio});
  return 1;
}

}  // namespace kal
