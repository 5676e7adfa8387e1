/*
 * Lays out, factorises and solves complex profile systems and measures how far a nodal field
 * moved. ZCOLHT comes first: it turns the couplings of elements and boundary nodes into column
 * heights and writes DIAG and the CNEQ words. ZSKYSL takes its size from CNEQ, ZUCLSOL from its
 * argument; both factorise in place, column by column, and end in the same sweeps over the
 * right-hand side. A call that only solves needs the factor left in the same arrays by an earlier
 * call.
 */
#include "fem2d/solver/complex_skyline.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/die_words.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/common/stored_words.h"
#include "lib2d/format.h"

namespace kal {

namespace {

// The full complex product (no special handling of infinities).
inline Zval mul(Zval a, Zval b) {
  return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

// Sum over l = 1..m of x[l] y[l] (1-based offsets from the given pointers).
inline Zval dot(const Zval* x, const Zval* y, std::int32_t m) {
  double re = 0.0, im = 0.0;
  for (std::int32_t l = 1; l <= m; ++l) {
    re += x[l].real() * y[l].real() - x[l].imag() * y[l].imag();
    im += x[l].real() * y[l].imag() + x[l].imag() * y[l].real();
  }
  return {re, im};
}

void checkProfile(View<Zval> A, View<Zval> B, View<std::int32_t> DIAG, int N) {
#if KAL_CHECK_BOUNDS
  if (N < 1) return;
  // The length of DIAG is tested first because the next test reads DIAG(N + 1).
  if (DIAG.extent() < N + 1) boundsFailure("DIAG", N + 1, DIAG.extent());
  if (A.extent() < DIAG(N + 1) - 1) boundsFailure("complex profile", DIAG(N + 1) - 1, A.extent());
  if (B.extent() < N) boundsFailure("complex right-hand side", N, B.extent());
#else
  (void)A, (void)B, (void)DIAG, (void)N;
#endif
}

// Forward reduction with the unit lower factor `lower`, division by the diagonal of
// `upper`, back substitution with the unit upper factor `upper` (1-based pointers).
void sweeps(const Zval* lower, const Zval* upper, Zval* b, const std::int32_t* da, int N) {
  // Row j of the lower factor is stored like column j of the upper one, so b[j] takes one inner
  // product with values already reduced. With da[j] = 4 and da[j + 1] = 7, m is 2 and rows j - 1
  // and j - 2 enter.
  for (int j = 2; j <= N; ++j) {
    const std::int32_t kn = da[j];
    const std::int32_t m = da[j + 1] - kn - 1;
    Zval s = 0.0;
    for (std::int32_t t = 1; t <= m; ++t) s += mul(lower[kn + t], b[j - t]);
    b[j] -= s;
  }
  for (int j = 1; j <= N; ++j) b[j] = smithDivide(b[j], upper[da[j]]);
  // Going down from N, b[j] is final when reached; its multiples are then taken out of the rows
  // above, which again walks a single stored column.
  for (int j = N; j >= 2; --j) {
    const std::int32_t kn = da[j];
    const std::int32_t m = da[j + 1] - kn - 1;
    const Zval bj = b[j];
    for (std::int32_t t = 1; t <= m; ++t) b[j - t] -= mul(upper[kn + t], bj);
  }
}

[[noreturn]] void symmetricPivotStop(int lunit, int j, Zval pivot) {
  writeFmt(lunit,
           "2000(/,' PROGRAM STOP!',/,         ' STIFFNESS MATRIX IS NON-POSITIVE DEFINITE',/,"
           "         ' NON-POSITIVE PIVOT FOR EQUATION NO  =  ', I4,/,         ' PIVOT IS     "
           "                   = ', E20.12, E20.12)",
           {j, pivot.real(), pivot.imag()});
  stopOnError(kStopSingularSystem);
}

// Active-column L D L-transpose of the complex symmetric profile (1-based pointers).
void factoriseSymmetric(Zval* a, const std::int32_t* da, int N, int lunit) {
  for (int j = 1; j <= N; ++j) {
    const std::int32_t kn = da[j];
    const std::int32_t h = da[j + 1] - kn;  // entries of column j, the diagonal included
    const std::int32_t top = j - h + 1;
    // Rows top+1 .. j-1: the inner products with the finished columns.
    for (std::int32_t i = top + 1; i <= j - 1; ++i) {
      const std::int32_t ki = da[i];
      // Only rows present in both columns count: the shorter of column i above its diagonal and
      // the rows top .. i - 1 of column j. For j = 5 and h = 4, top is 2; at i = 4 with one entry
      // above its diagonal, m = min(1, 2) = 1 and row 3 alone enters. Column i is already divided
      // by its pivots, column j not yet, so the product carries the pivot exactly once.
      const std::int32_t m = std::min(da[i + 1] - ki - 1, i - top);
      if (m <= 0) continue;
      const std::int32_t p = kn + (j - i);
      a[p] -= dot(a + ki, a + p, m);
    }
    // Division by the pivots and the new pivot.
    Zval d = a[kn];
    // Division waits until the whole column is reduced, since the inner products above need the
    // undivided entries. Undivided t times the divided entry is the term the diagonal loses.
    std::int32_t i = j;
    for (std::int32_t p = kn + 1; p <= kn + h - 1; ++p) {
      --i;
      const Zval t = a[p];
      a[p] = smithDivide(t, a[da[i]]);
      d -= mul(t, a[p]);
    }
    a[kn] = d;
    // The pivots are complex and have no sign to test, so only an exact zero stops the run.
    if (d.real() == 0.0 && d.imag() == 0.0) symmetricPivotStop(lunit, j, d);
  }
}

}  // namespace

void ZSKYSL(View<Zval> A, View<Zval> B, View<std::int32_t> DIAG, int mode, int lunit) {
  const int N = CNEQ.NEQ();
  if (N < 1) return;
  checkProfile(A, B, DIAG, N);
  Zval* a = A.data() - 1;
  const std::int32_t* da = DIAG.data() - 1;
  if (mode < 2) {
    factoriseSymmetric(a, da, N, lunit);
    if (mode == 1) return;
  }
  // The factor is symmetric, so one array serves as both the lower and the upper factor.
  sweeps(a, a, B.data() - 1, da, N);
}

void ZUCLSOL(View<Zval> A, View<Zval> AL, View<Zval> B, View<std::int32_t> DIAG, int NEQ,
             int mode) {
  const int N = NEQ;
  if (N < 1) return;
  checkProfile(A, B, DIAG, N);
#if KAL_CHECK_BOUNDS
  if (AL.extent() < DIAG(N + 1) - 1)
    boundsFailure("second complex profile", DIAG(N + 1) - 1, AL.extent());
#endif
  Zval* a = A.data() - 1;
  // From here b is the lower profile AL, not the right-hand side B.
  Zval* b = AL.data() - 1;
  const std::int32_t* da = DIAG.data() - 1;
  if (mode < 2) {
    for (int j = 1; j <= N; ++j) {
      const std::int32_t kn = da[j];
      const std::int32_t kh = da[j + 1] - kn - 1;  // height above the diagonal
      // Rows below the top one: reduce the upper and the lower entry.
      for (std::int32_t c = 1; c <= kh - 1; ++c) {
        // c is also the number of entries of column j above row i. With j = 6 and kh = 3 the
        // column starts at row 3; c = 1 gives i = 4, p = kn + 2 and one row above.
        const std::int32_t i = j - kh + c;
        const std::int32_t p = kn + (j - i);
        const std::int32_t ki = da[i];
        const std::int32_t m = std::min(da[i + 1] - ki - 1, c);
        if (m <= 0) continue;
        // Each product pairs a finished, divided factor of column i with the undivided entries of
        // the opposite triangle in column j.
        const Zval su = dot(b + ki, a + p, m);
        const Zval sl = dot(a + ki, b + p, m);
        a[p] -= su;
        b[p] -= sl;
      }
      Zval s = 0.0;
      std::int32_t i = j;
      for (std::int32_t p = kn + 1; p <= kn + kh; ++p) {
        --i;
        const Zval d = a[da[i]];
        // The sum must use both entries before they are divided; afterwards the pivot would be
        // divided out twice.
        s += smithDivide(mul(a[p], b[p]), d);
        a[p] = smithDivide(a[p], d);
        b[p] = smithDivide(b[p], d);
      }
      a[kn] -= s;
      if (a[kn].real() == 0.0 && a[kn].imag() == 0.0) {
        writeFmt(
            IOUT,
            "2000(' STOP. STIFFNESS MATRIX IS NON-POSITIVE DEFINITE',/,       ' "
            "NON-POSITIVE PIVOT FOR EQUATION NO = ', I10,/,       ' PIVOT = ', E20.12, E20.12, "
            "' (ROUTINE UCLSOL)')",
            {j, a[kn].real(), a[kn].imag()});
        stopOnError(kStopSingularSystem);
      }
    }
    if (mode != 0) return;
  }
  sweeps(b, a, B.data() - 1, da, N);
}

void ZSKYBS(View<Zval> ZEL, View<Zval> X, View<std::int32_t> EQN, double& UNORM, double& DNORM,
            int NUMNP) {
  double u = 0.0, d = 0.0;
  for (int n = 1; n <= NUMNP; ++n) {
    // std::norm is the squared modulus, hence the roots below. Nodes without an equation count in
    // UNORM but not in DNORM.
    u += std::norm(ZEL(n));
    const std::int32_t e = EQN(n);
    if (e > 0) d += std::norm(ZEL(n) - X(e));
  }
  UNORM = std::sqrt(u);
  DNORM = std::sqrt(d);
  if (UNORM >= 9.999999747378752e-06) DNORM /= UNORM;
}

void ZCOLHT(const ComplexProfileArgs& a) {
  const int ND = a.ND;
  // The slots of a node: ND for a mesh node, ND + 1 (ND used when ND is 1) for a reference node.
  auto slots = [&](std::int32_t node, std::int64_t& first, int& width) {
    if (node >= 1 && node <= a.NUMNP) {
      first = static_cast<std::int64_t>(ND) * (node - 1) + 1;
      width = ND;
    } else if (node > a.NUMNP) {
      // Reference slots follow all mesh slots. With ND = 2 and NUMNP = 10, node 12 starts at 1 * 3
      // + 20 + 1 = 24 and has slots 24 to 26.
      first = static_cast<std::int64_t>(node - a.NUMNP - 1) * (ND + 1) +
              static_cast<std::int64_t>(a.NUMNP) * ND + 1;
      width = ND == 1 ? 1 : ND + 1;
    } else {
      width = 0;
    }
  };
  std::int32_t numbered = 0;
  for (std::int64_t s = 1; s <= a.EQN.extent(); ++s) numbered = std::max(numbered, a.EQN(s));
  std::vector<std::int32_t> h(static_cast<std::size_t>(numbered) + 1, 0);
  auto couple = [&](auto node, int count) {
    std::int32_t m = std::max(numbered, a.NUMNP);
    // The first pass finds the smallest equation m of the group, the second raises each column to
    // reach up to m. Equations 4, 7 and 9 need heights of at least 1, 4 and 6. Repeated nodes
    // change nothing, as only minima and maxima are taken.
    for (int pass = 0; pass < 2; ++pass) {
      for (int k = 1; k <= count; ++k) {
        std::int64_t first;
        int width;
        slots(node(k), first, width);
        for (int s = 0; s < width; ++s) {
          const std::int32_t e = a.EQN(first + s);
          if (e <= 0) continue;
          if (pass == 0)
            m = std::min(m, e);
          else
            h[static_cast<std::size_t>(e)] = std::max(h[static_cast<std::size_t>(e)], e - m + 1);
        }
      }
    }
  };
  for (int el = 1; el <= a.NUMEL; ++el)
    couple([&](int c) { return a.ELMCON(4 * (static_cast<std::int64_t>(el) - 1) + c); }, 4);
  std::int32_t last = 0;
  for (int k = 1; k <= a.NUMBDY; ++k)
    last = std::max(
        last, nearestWord(a.BNDRY(dw::firstNode, k)) + nearestWord(a.BNDRY(dw::nodeCount, k)) - 1);
  // Every pair of boundary nodes is coupled: one clique over all of them.
  std::vector<std::int32_t> bnodes;
  for (std::int32_t i = 1; i <= last; ++i) {
    const std::int32_t n = a.BDYNOD(i);
    if (n != 0 && n != -1) bnodes.push_back(n);
  }
  if (bnodes.size() >= 2)
    couple([&](int c) { return bnodes[static_cast<std::size_t>(c - 1)]; },
           static_cast<int>(bnodes.size()));
  for (std::int32_t e = 1; e <= numbered; ++e)
    if (h[static_cast<std::size_t>(e)] == 0) h[static_cast<std::size_t>(e)] = 1;
  std::int32_t neq = 0, hmax = 0;
  std::int64_t sum = 0;
  for (std::int32_t e = 1; e <= numbered; ++e) {
    const std::int32_t he = h[static_cast<std::size_t>(e)];
    h[static_cast<std::size_t>(++neq)] = he;
    hmax = std::max(hmax, he);
    sum += he;
  }
  CNEQ.MAXHGT() = hmax;
  CNEQ.NEQ() = neq;
  CNEQ.PRFLEN() = static_cast<std::int32_t>(sum);
  // The addresses are filled from the end: heights 1, 2, 3 give DIAG(4) = 7, then 4, 2 and 1.
  a.DIAG(neq + 1) = static_cast<std::int32_t>(sum + 1);
  for (std::int32_t j = neq; j >= 1; --j)
    a.DIAG(j) = a.DIAG(j + 1) - h[static_cast<std::size_t>(j)];
}

}  // namespace kal
