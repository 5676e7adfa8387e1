/*
 * Solves an unsymmetric system in place on skyline storage. Column j of A and row j of B are
 * reduced together against the finished columns before them and divided by the earlier pivots,
 * which yields pivot j. The right-hand side then goes through forward substitution with B,
 * division by the pivots and back substitution with A.
 */
#include "fem2d/solver/unsymmetric.h"

#include <algorithm>

#include "fem2d/common/run_stop.h"
#include "fem2d/solver/vector_helpers.h"
#include "lib2d/format.h"

namespace kal {

void UCLSOL(View<double> A, View<double> B, View<double> F, View<std::int32_t> DIAGAD, int N,
            int mode, int lunit) {
  if (N < 1) return;
#if KAL_CHECK_BOUNDS
  if (DIAGAD.extent() < N + 1) boundsFailure("DIAGAD", N + 1, DIAGAD.extent());
  if (A.extent() < DIAGAD(N + 1) - 1) boundsFailure("first profile", DIAGAD(N + 1) - 1, A.extent());
  if (B.extent() < DIAGAD(N + 1) - 1)
    boundsFailure("second profile", DIAGAD(N + 1) - 1, B.extent());
  if (F.extent() < N) boundsFailure("right-hand side", N, F.extent());
#endif
  double* a = A.data() - 1;
  double* b = B.data() - 1;
  const std::int32_t* da = DIAGAD.data() - 1;
  if (mode < 2) {
    for (int j = 1; j <= N; ++j) {
      const std::int32_t kn = da[j];
      const std::int32_t kl = kn + 1;
      const std::int32_t ku = da[j + 1] - 1;
      const std::int32_t kh = ku - kl;
      if (kh > 0) {
        // The topmost stored row needs no reduction, so k starts one row below it. g is the
        // overlap of columns j and k above row k. The entries after p are not yet divided by their
        // pivots, so no D appears in the sums.
        for (std::int32_t c = 1; c <= kh; ++c) {
          const std::int32_t k = j - kh - 1 + c;
          const std::int32_t p = ku - c;
          const std::int32_t ki = da[k];
          const std::int32_t nd = da[k + 1] - ki - 1;
          if (nd > 0) {
            const std::int32_t g = std::min(c, nd);
            const double su = dotContiguous(b + ki + 1, a + p + 1, g);
            const double sl = dotContiguous(a + ki + 1, b + p + 1, g);
            a[p] -= su;
            b[p] -= sl;
          }
        }
      }
      if (kh >= 0) {
        // With diagonal 4 and 3, M(1, 2) = 2 and M(2, 1) = 1, column 2 gets b = 0.25, s = 0.5, a =
        // 0.5 and the pivot 2.5. The sum must take a[kk] before its division.
        double s = 0.0;
        std::int32_t k = j;
        for (std::int32_t kk = kl; kk <= ku; ++kk) {
          --k;
          const double d = a[da[k]];
          b[kk] /= d;
          s += a[kk] * b[kk];
          a[kk] /= d;
        }
        a[kn] -= s;
      }
      // Only an exact 0.0 stops the run; a negative pivot is accepted.
      if (a[kn] == 0.0) {
        writeFmt(
            lunit,
            "2000(' STOP. STIFFNESS MATRIX IS NON-POSITIVE DEFINITE',/,       ' NON-POSITIVE "
            "PIVOT FOR EQUATION NO = ', I10,/,       ' PIVOT = ', E20.12, ' (ROUTINE UCLSOL)')",
            {j, a[kn]});
        stopOnError(kStopSingularSystem);
      }
    }
    if (mode != 0) return;
  }
  double* f = F.data() - 1;
  for (int j = 2; j <= N; ++j) {
    const std::int32_t kn = da[j];
    const std::int32_t m = da[j + 1] - kn - 1;
    double s = 0.0;
    for (std::int32_t t = 1; t <= m; ++t) s += b[kn + t] * f[j - t];
    f[j] -= s;
  }
  for (int j = 1; j <= N; ++j) f[j] /= a[da[j]];
  // Works by columns: f[j] is final when reached and is taken out of the rows above.
  for (int j = N; j >= 2; --j) {
    const std::int32_t kn = da[j];
    const std::int32_t m = da[j + 1] - kn - 1;
    const double fj = f[j];
    for (std::int32_t t = 1; t <= m; ++t) f[j - t] -= a[kn + t] * fj;
  }
}

}  // namespace kal
