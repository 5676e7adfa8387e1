#include "fem2d/solver/skyline.h"

#include <algorithm>

#include "fem2d/common/blocks.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/solver/vector_helpers.h"
#include "lib2d/format.h"
#include "lib2d/runsvc.h"

namespace kal {

namespace {

// Checks once per call that the profile and the vectors hold what DIAGAD addresses, so
// the inner loops may run on plain pointers.
void checkProfile(View<double> A, View<double> F, View<std::int32_t> DIAGAD, int N) {
#if KAL_CHECK_BOUNDS
  if (N < 1) return;
  if (DIAGAD.extent() < N + 1) boundsFailure("DIAGAD", N + 1, DIAGAD.extent());
  if (A.extent() < DIAGAD(N + 1) - 1)
    boundsFailure("skyline matrix", DIAGAD(N + 1) - 1, A.extent());
  if (F.extent() < N) boundsFailure("skyline vector", N, F.extent());
#else
  (void)A, (void)F, (void)DIAGAD, (void)N;
#endif
}

// The solution sweeps with a factor held as D (diagonal of `d`) and the unit triangles
// `lower` (forward reduction) and `upper` (back substitution), both 1-based pointers.
void skylineSweeps(const double* lower, const double* upper, double* f, const std::int32_t* da,
                   int N) {
  for (int j = 2; j <= N; ++j) {
    const std::int32_t kn = da[j];
    const std::int32_t m = da[j + 1] - kn - 1;
    double s = 0.0;
    for (std::int32_t t = 1; t <= m; ++t) s += lower[kn + t] * f[j - t];
    f[j] -= s;
  }
  for (int j = 1; j <= N; ++j) f[j] /= upper[da[j]];
  for (int j = N; j >= 2; --j) {
    const std::int32_t kn = da[j];
    const std::int32_t m = da[j + 1] - kn - 1;
    const double fj = f[j];
    for (std::int32_t t = 1; t <= m; ++t) f[j - t] -= upper[kn + t] * fj;
  }
}

}  // namespace

void SKYASM(View<double> A, View<double> F, View<double> S, View<double> Fe,
            View<std::int32_t> DIAGAD, View<std::int32_t> LM, int n) {
  for (int a = 1; a <= n; ++a) {
    const std::int32_t I = LM(a);
    if (I <= 0) continue;
    F(I) += Fe(a);
    for (int b = 1; b <= n; ++b) {
      const std::int32_t J = LM(b);
      if (J <= 0 || J > I) continue;
      const int r = std::min(a, b), c = std::max(a, b);
      const int pos = (r - 1) * n - (r - 1) * (r - 2) / 2 + (c - r + 1);
      A(DIAGAD(I) + I - J) += S(pos);
    }
  }
}

void SKYASU(View<double> AU, View<double> AL, View<double> F, View<double> E, View<double> Fe,
            View<std::int32_t> DIAGAD, View<std::int32_t> LM, int n, int unsym, int rhsOnly) {
  for (int a = 1; a <= n; ++a) {
    const std::int32_t I = LM(a);
    if (I <= 0) continue;
    F(I) += Fe(a);
    if (rhsOnly == 1) continue;
    for (int b = 1; b <= n; ++b) {
      const std::int32_t J = LM(b);
      if (J <= 0 || J > I) continue;
      const std::int64_t adr = DIAGAD(I) + I - J;
      AU(adr) += E(a + (b - 1) * n);
      if (unsym == 1) AL(adr) += E(b + (a - 1) * n);
    }
  }
}

namespace {

constexpr int kBlock = 8;  // columns reduced together against each finished column

// Writes the zero-pivot message of column j; returns true when the run goes on (damping on:
// PIVFLG is set), and ends the run otherwise.
bool zeroPivot(int j, double pivot) {
  if (DMPCTL.DMPMOD > 0) {
    writeFmt(IOUT,
             "3000(/,' STIFFNESS MATRIX IS NON-POSITIVE DEFINITE',/,         ' NON-POSITIVE "
             "PIVOT FOR EQUATION NO  =  ', I4,/,         ' PIVOT IS                        = ', "
             "E20.12)",
             {j, pivot});
    DMPCTL.PIVFLG = 1;
    return true;
  }
  writeFmt(IOUT,
           "2000(/,' PROGRAM STOP!',/,         ' STIFFNESS MATRIX IS NON-POSITIVE DEFINITE',/,"
           "         ' NON-POSITIVE PIVOT FOR EQUATION NO  =  ', I4,/,         ' PIVOT IS     "
           "                   = ', E20.12)",
           {j, pivot});
  FSTOP();
}

// Active-column L D L-transpose factorisation in place. Column j is reduced from its top
// down: the entry of row k (address p) loses the inner product of the stored part of
// column k with the part of column j above row k, then the off-diagonal entries are
// divided by their pivots and the pivot is formed. The columns are taken in blocks of
// kBlock: every finished column k left of the block is read once for the whole block
// (the reduction of rows k < j of all block columns), then the block's columns are
// finished one after the other. Returns the column of a zero pivot, or 0.
int factorise(double* a, const std::int32_t* da, int N) {
  for (int j0 = 1; j0 <= N; j0 += kBlock) {
    const int nb = std::min(kBlock, N - j0 + 1);
    // Column t of the block: its diagonal address and its top row.
    std::int32_t dn[kBlock], top[kBlock];
    std::int32_t kfirst = j0;
    for (int t = 0; t < nb; ++t) {
      const int j = j0 + t;
      dn[t] = da[j];
      top[t] = j - (da[j + 1] - da[j]) + 1;
      kfirst = std::min(kfirst, top[t] + 1);
    }
    // Rows k < j0: the reductions by finished columns.
    for (std::int32_t k = kfirst; k < j0; ++k) {
      const std::int32_t ki = da[k];
      const std::int32_t nd = da[k + 1] - ki - 1;
      if (nd <= 0) continue;
      const double* x = a + ki + 1;
      double* y[kBlock];
      std::int32_t g[kBlock];
      int nact = 0;
      for (int t = 0; t < nb; ++t) {
        if (top[t] >= k) {
          g[t] = 0;
          continue;
        }
        y[t] = a + dn[t] + (j0 + t - k);  // address p of row k in column j0 + t
        g[t] = std::min(k - top[t], nd);
        ++nact;
      }
      if (nact == 0) continue;
      // Groups of four active columns share one pass over column k.
      for (int t0 = 0; t0 < nb; t0 += 4) {
        const int t1 = std::min(nb, t0 + 4);
        bool full = t1 - t0 == 4;
        std::int32_t gm = nd;
        for (int t = t0; t < t1; ++t) {
          full = full && g[t] > 0;
          if (g[t] > 0) gm = std::min(gm, g[t]);
        }
        if (full) {
          double s[4];
          dotContiguous4(x, y[t0] + 1, y[t0 + 1] + 1, y[t0 + 2] + 1, y[t0 + 3] + 1, gm, s);
          for (int t = t0; t < t1; ++t) {
            double v = s[t - t0];
            if (g[t] > gm) v += dotContiguous(x + gm, y[t] + 1 + gm, g[t] - gm);
            *y[t] -= v;
          }
        } else {
          for (int t = t0; t < t1; ++t)
            if (g[t] > 0) *y[t] -= dotContiguous(x, y[t] + 1, g[t]);
        }
      }
    }
    // Finish the block's columns in order.
    for (int t = 0; t < nb; ++t) {
      const int j = j0 + t;
      const std::int32_t kn = dn[t];
      const std::int32_t ku = da[j + 1] - 1;
      for (std::int32_t k = std::max<std::int32_t>(j0, top[t] + 1); k < j; ++k) {
        const std::int32_t ki = da[k];
        const std::int32_t nd = da[k + 1] - ki - 1;
        if (nd <= 0) continue;
        const std::int32_t p = kn + (j - k);
        a[p] -= dotContiguous(a + ki + 1, a + p + 1, std::min(k - top[t], nd));
      }
      double b = 0.0;
      std::int32_t k = j;
      for (std::int32_t kk = kn + 1; kk <= ku; ++kk) {
        --k;
        const double c = a[kk] / a[da[k]];
        b += c * a[kk];
        a[kk] = c;
      }
      a[kn] -= b;
      if (a[kn] == 0.0) return j;
    }
  }
  return 0;
}

}  // namespace

void SKYSOL(View<double> A, View<double> F, View<std::int32_t> DIAGAD, int N, int mode) {
  if (N < 1) return;
  checkProfile(A, F, DIAGAD, N);
  double* a = A.data() - 1;                    // a[k]: address k
  const std::int32_t* da = DIAGAD.data() - 1;  // da[j]: DIAGAD(j)
  if (mode < 2) {
    const int j = factorise(a, da, N);
    if (j > 0) {
      zeroPivot(j, a[da[j]]);
      return;
    }
    if (mode != 0) return;
  }
  skylineSweeps(a, a, F.data() - 1, da, N);
}

void SKYMVP(View<double> A, View<double> x, View<double> y, View<std::int32_t> DIAGAD, int N,
            int mode) {
  if (N < 1) return;
  checkProfile(A, x, DIAGAD, N);
  checkProfile(A, y, DIAGAD, N);
  const double* a = A.data() - 1;
  const double* xv = x.data() - 1;
  double* yv = y.data() - 1;
  const std::int32_t* da = DIAGAD.data() - 1;
  const double sg = mode == 1 ? 1.0 : -1.0;
  for (int j = 1; j <= N; ++j) {
    const std::int32_t kn = da[j];
    const std::int32_t m = da[j + 1] - kn - 1;
    const double xj = xv[j];
    double s = a[kn] * xj;
    for (std::int32_t t = 1; t <= m; ++t) {
      yv[j - t] += sg * (a[kn + t] * xj);
      s += a[kn + t] * xv[j - t];
    }
    yv[j] += sg * s;
  }
}

void DENMVP(View<double> A, View<double> y, View<double> x, int n) {
  for (int b = 1; b <= n; ++b) {
    double s = 0.0;
    for (int a = 1; a <= n; ++a) s += A(a + (b - 1) * n) * x(a);
    y(b) = s;
  }
}

}  // namespace kal
