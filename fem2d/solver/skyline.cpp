#include "fem2d/solver/skyline.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/solver/blas.h"
#include "fem2d/solver/sparse_input.h"
#include "fem2d/solver/vector_helpers.h"
#include "lib2d/format.h"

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

typedef double Quad __attribute__((vector_size(32)));
typedef long long QuadIndex __attribute__((vector_size(32)));

// Back substitution with the unit triangle `upper` (1-based): f[i] -= u(i, j) f[j] for the
// columns j = N..2, each column read from its top down (the profile read backward), four
// rows at a time. Every entry loses its terms column by column from the right, as in the
// plain column loop, with the same roundings.
__attribute__((target_clones("avx2", "default"))) void backSubstitution(const double* upper,
                                                                        double* f,
                                                                        const std::int32_t* da,
                                                                        int N) {
  for (int j = N; j >= 2; --j) {
    const std::int32_t kn = da[j];
    const double fj = f[j];
    const Quad fv = {fj, fj, fj, fj};
    std::int32_t t = da[j + 1] - kn - 1;  // rows j - t .. j - 1
    for (; t >= 4; t -= 4) {
      Quad u, x;
      std::memcpy(&u, upper + kn + t - 3, sizeof u);  // entries of rows j - t + 3 .. j - t
      std::memcpy(&x, f + j - t, sizeof x);
      x -= __builtin_shuffle(u, QuadIndex{3, 2, 1, 0}) * fv;
      std::memcpy(f + j - t, &x, sizeof x);
    }
    for (; t >= 1; --t) f[j - t] -= upper[kn + t] * fj;
  }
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
  backSubstitution(upper, f, da, N);
}

}  // namespace

void SKYASM(View<double> A, View<double> F, View<double> S, View<double> Fe,
            View<std::int32_t> DIAGAD, View<std::int32_t> LM, int n) {
  scatterElement(F, Fe, LM, n, 0, [&](std::int32_t I, std::int32_t J, int a, int b) {
    A(DIAGAD(I) + I - J) += S(packedIndex(a, b, n));
  });
}

void SKYASU(View<double> AU, View<double> AL, View<double> F, View<double> E, View<double> Fe,
            View<std::int32_t> DIAGAD, View<std::int32_t> LM, int n, int unsym, int rhsOnly) {
  scatterElement(F, Fe, LM, n, rhsOnly, [&](std::int32_t I, std::int32_t J, int a, int b) {
    const std::int64_t adr = DIAGAD(I) + I - J;
    AU(adr) += E(a + (b - 1) * n);
    if (unsym == 1) AL(adr) += E(b + (a - 1) * n);
  });
}

namespace {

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
  stopOnError(kStopSingularSystem);
}

constexpr int kColumnGroup = 8;  // columns reduced together against each finished column

// Active-column L D L-transpose factorisation in place. Column j is reduced from its top
// down: the entry of row k (address p) loses the inner product of the stored part of
// column k with the part of column j above row k, then the off-diagonal entries are
// divided by their pivots and the pivot is formed. The columns are taken in blocks of
// kColumnGroup: every finished column k left of the block is read once for the whole block
// (the reduction of rows k < j of all block columns), then the block's columns are
// finished one after the other. Returns the column of a zero pivot, or 0. Used for
// low profiles, where dense products do not pay; its arithmetic is the engine's own, so
// every build computes the same numbers.
int factoriseByColumns(double* a, const std::int32_t* da, int N) {
  for (int j0 = 1; j0 <= N; j0 += kColumnGroup) {
    const int nb = std::min(kColumnGroup, N - j0 + 1);
    // Column t of the block: its diagonal address and its top row.
    std::int32_t dn[kColumnGroup], top[kColumnGroup];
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
      double* y[kColumnGroup];
      std::int32_t g[kColumnGroup];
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

// Blocking of the factorisation: columns finished together, and the widest dense window
// of columns kept (a column whose rows reach further up is brought in column by column).
constexpr int kBlockColumns = 32;
constexpr int kWindowLimit = 2048;
constexpr int kStripColumns = 32;  // columns of one product of the window update
constexpr int kWindowSlack = 256;  // most columns of storage beyond the widest window
double meanColumnHeight(const std::int32_t* da, int N) {
  return static_cast<double>(da[N + 1] - da[1]) / N;
}

// The profile being factorised, with 1-based pointers: a[k] is address k, da[j] DIAGAD(j).
struct Profile {
  double* a;
  const std::int32_t* da;
  int top(int j) const { return j - (da[j + 1] - da[j]) + 1; }   // top row of column j
  double& at(int i, int j) const { return a[da[j] + (j - i)]; }  // entry (i, j), i <= j
};

// The dense window of the right-looking factorisation: the upper triangle of rows and
// columns w0..e (column-major, leading dimension ld, row and column `base` at the start of
// the storage, base <= w0). Rows above w0 are finished and stored back in the profile. The
// storage is wider than the widest window, so that the window slides down over several
// blocks before its columns are moved back to the start.
struct Window {
  int w0 = 1, e = 0, ld = 0, base = 1;
  std::vector<double> m, x, t, g;
  double* at(int i, int c) {
    return m.data() + (i - base) + static_cast<std::size_t>(c - base) * ld;
  }
};

// reach[r]: the last column whose top row is r or above.
std::vector<int> reachOfRows(const Profile& p, int N) {
  std::vector<int> reach(static_cast<std::size_t>(N) + 1, 0);
  for (int c = 1; c <= N; ++c) reach[p.top(c)] = std::max(reach[p.top(c)], c);
  for (int r = 2; r <= N; ++r) reach[r] = std::max(reach[r], reach[r - 1]);
  return reach;
}

// Last column of the window for the block ending at j1: every column reached by the
// block's rows, within kWindowLimit columns from w0.
int windowEnd(const std::vector<int>& reach, int w0, int j1, int N) {
  return std::min({N, w0 + kWindowLimit - 1, std::max(j1, reach[j1])});
}

// Brings column c into the window. A column whose top lies above the window is first
// reduced over those rows with the finished columns (column by column, as the sweep
// does), its finished part stored back and the window rows reduced by it.
void loadColumn(const Profile& p, Window& w, int c) {
  const int tc = p.top(c);
  double* col = w.at(w.w0, c) - w.w0;  // col[i]: row i
  for (int i = w.w0; i < std::min(tc, c + 1); ++i) col[i] = 0.0;
  const double* src = p.a + p.da[c];  // the column from its diagonal up, read forward
  for (int i = c; i >= std::max(tc, w.w0); --i) col[i] = *src++;
  if (tc >= w.w0) return;
  w.g.assign(static_cast<std::size_t>(w.w0 - tc), 0.0);
  double* g = w.g.data() - tc;  // g[i]: reduced entry of row i < w0
  for (int i = tc; i < w.w0; ++i) g[i] = p.at(i, c);
  for (int k = tc + 1; k < w.w0; ++k) {
    double s = 0.0;
    for (int i = std::max(p.top(k), tc); i < k; ++i) s += p.at(i, k) * g[i];
    g[k] -= s;
  }
  double d = 0.0;
  for (int k = w.w0; k < c; ++k) {
    double s = 0.0;
    for (int i = std::max(p.top(k), tc); i < w.w0; ++i) s += p.at(i, k) * g[i];
    col[k] -= s;
  }
  for (int i = tc; i < w.w0; ++i) {
    const double u = g[i] / p.a[p.da[i]];
    d += u * g[i];
    p.at(i, c) = u;
  }
  col[c] -= d;
}

// Finishes the block's nb columns in the window's square, in order: the reduction by the
// block's earlier columns, the division by their pivots and the pivot. Returns the offset
// of the first column whose pivot is exactly 0.0, or nb.
int finishBlock(Window& w, int nb) {
  for (int c = 0; c < nb; ++c) {
    double* bc = w.at(w.w0, w.w0 + c);
    int r = 1;
    for (; r + 3 < c; r += 4) {  // four rows' sums side by side, each in its own order
      const double* b0 = w.at(w.w0, w.w0 + r);
      const double* b1 = w.at(w.w0, w.w0 + r + 1);
      const double* b2 = w.at(w.w0, w.w0 + r + 2);
      const double* b3 = w.at(w.w0, w.w0 + r + 3);
      double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
      for (int q = 0; q < r; ++q) {
        const double x = bc[q];
        s0 += b0[q] * x;
        s1 += b1[q] * x;
        s2 += b2[q] * x;
        s3 += b3[q] * x;
      }
      bc[r] -= s0;
      s1 += b1[r] * bc[r];
      bc[r + 1] -= s1;
      s2 += b2[r] * bc[r];
      s2 += b2[r + 1] * bc[r + 1];
      bc[r + 2] -= s2;
      s3 += b3[r] * bc[r];
      s3 += b3[r + 1] * bc[r + 1];
      s3 += b3[r + 2] * bc[r + 2];
      bc[r + 3] -= s3;
    }
    for (; r < c; ++r) {
      const double* br = w.at(w.w0, w.w0 + r);
      double s = 0.0;
      for (int q = 0; q < r; ++q) s += br[q] * bc[q];
      bc[r] -= s;
    }
    double d = 0.0;
    for (int r = 0; r < c; ++r) {
      const double u = bc[r] / w.at(w.w0 + r, w.w0 + r)[0];
      d += u * bc[r];
      bc[r] = u;
    }
    bc[c] -= d;
    if (bc[c] == 0.0) return c;
  }
  return nb;
}

// The block's rows of the columns after it, held transposed in w.x (one row per later
// column): reduced by the block's unit triangle, divided by the pivots (into w.t) and taken
// out of the rest of the window.
void updateWindow(const Profile& p, Window& w, int nb) {
  const int j1 = w.w0 + nb - 1, n = w.e - j1;
  if (n <= 0) return;
  const std::size_t ldx = static_cast<std::size_t>(n);
  w.x.resize(ldx * nb);
  w.t.resize(ldx * nb);
  for (int c = 0; c < n; ++c) {
    const double* col = w.at(w.w0, j1 + 1 + c);
    for (int r = 0; r < nb; ++r) w.x[r * ldx + c] = col[r];
  }
  trsmRightUnitUpper(n, nb, w.at(w.w0, w.w0), w.ld, w.x.data(), n);
  for (int r = 0; r < nb; ++r)
    divideContiguous(w.x.data() + r * ldx, w.at(w.w0 + r, w.w0 + r)[0], w.t.data() + r * ldx, n);
  for (int c0 = j1 + 1; c0 <= w.e; c0 += kStripColumns) {
    const int c1 = std::min(w.e, c0 + kStripColumns - 1);
    // The block's rows above every column of the strip are zeros there: no products.
    int r0 = nb;
    for (int c = c0; c <= c1; ++c) r0 = std::min(r0, std::max(0, p.top(c) - w.w0));
    gemmSubtractNT(c1 - j1, c1 - c0 + 1, nb - r0, w.t.data() + r0 * ldx, n,
                   w.x.data() + r0 * ldx + (c0 - j1 - 1), n, w.at(j1 + 1, c0), w.ld);
  }
}

// Stores the block's rows of columns w0..last back into the profile: the block's own
// columns from the window, the later ones (last > w0 + nb - 1) from w.t (transposed).
// Each column is written from row min(c, j1) upward, the profile forward.
void storeRows(const Profile& p, Window& w, int nb, int last) {
  const int j1 = w.w0 + nb - 1;
  for (int c = w.w0; c <= last; ++c) {
    const int first = std::max(p.top(c), w.w0);
    double* dst = p.a + p.da[c] + (c - std::min(c, j1));
    if (c <= j1) {
      const double* src = w.at(w.w0, c) - w.w0;
      for (int i = c; i >= first; --i) *dst++ = src[i];
    } else {
      const std::size_t n = static_cast<std::size_t>(w.e - j1);
      const double* src = w.t.data() + (c - j1 - 1);
      for (int i = j1; i >= first; --i) *dst++ = src[(i - w.w0) * n];
    }
  }
}

// Makes room in the storage for the columns up to `end`: when they would not fit, the
// window's columns w0..e are moved to the start of the storage (row and column w0 first).
void makeRoom(Window& w, int end) {
  if (end - w.base < w.ld) return;
  for (int c = w.w0; c <= w.e; ++c) {
    const double* src = w.at(w.w0, c);
    double* dst = w.m.data() + static_cast<std::size_t>(c - w.w0) * w.ld;
    std::memmove(dst, src, sizeof(double) * static_cast<std::size_t>(c - w.w0 + 1));
  }
  w.base = w.w0;
}

// Right-looking L D L-transpose factorisation in place on a dense window that slides down
// the profile: the block's square is finished column by column with the pivot test of
// each, its rows of the later columns are reduced by its triangle and the rest of the
// window loses their inner products (dense products). Same profile, same pivots and the
// same zero-pivot column as the column-by-column sweep; results differ from it by
// rounding only. Returns the column of a zero pivot (the columns before it factorised and
// stored), or 0.
int factorise(double* a, const std::int32_t* da, int N) {
  const Profile p{a, da};
  const std::vector<int> reach = reachOfRows(p, N);
  Window w;
  for (int w0 = 1; w0 <= N; w0 += kBlockColumns) {
    const int j1 = std::min(N, w0 + kBlockColumns - 1);
    w.ld = std::max(w.ld, windowEnd(reach, w0, j1, N) - w0 + 1);
  }
  w.ld += std::min(std::max(w.ld / 2, kBlockColumns), kWindowSlack);
  w.m.assign(static_cast<std::size_t>(w.ld) * w.ld, 0.0);
  SingleThreadBlas oneThread;
  while (w.w0 <= N) {
    const int nb = std::min(kBlockColumns, N - w.w0 + 1);
    const int end = std::max(w.e, windowEnd(reach, w.w0, w.w0 + nb - 1, N));
    makeRoom(w, end);
    for (int c = w.e + 1; c <= end; ++c) loadColumn(p, w, c);
    w.e = end;
    const int done = finishBlock(w, nb);
    if (done < nb) {
      storeRows(p, w, nb, w.w0 + done);
      return w.w0 + done;
    }
    updateWindow(p, w, nb);
    storeRows(p, w, nb, w.e);
    w.w0 += nb;
  }
  return 0;
}

}  // namespace

void SKYSOL(View<double> A, View<double> F, View<std::int32_t> DIAGAD, int N, int mode) {
  if (N < 1) return;
  checkProfile(A, F, DIAGAD, N);
  double* a = A.data() - 1;                    // a[k]: address k
  const std::int32_t* da = DIAGAD.data() - 1;  // da[j]: DIAGAD(j)
  const double t0 = solveClock();
  if (mode < 2) {
    const int j = meanColumnHeight(da, N) >= skylineDenseHeight ? factorise(a, da, N)
                                                                : factoriseByColumns(a, da, N);
    if (j > 0) {
      SOLVE_TIMES.factorisation += solveClock() - t0;
      zeroPivot(j, a[da[j]]);
      return;
    }
    if (mode != 0) {
      SOLVE_TIMES.factorisation += solveClock() - t0;
      return;
    }
  }
  skylineSweeps(a, a, F.data() - 1, da, N);
  SOLVE_TIMES.factorisation += solveClock() - t0;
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
