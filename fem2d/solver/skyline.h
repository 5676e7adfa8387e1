// Skyline (profile) matrices: assembly of element matrices, the symmetric L D L-transpose
// solver, and the products with a vector.
//
// Column j of a skyline matrix is stored from its diagonal upward: entry (i, j), i <= j,
// lies at DIAGAD(j) + (j - i); DIAGAD has NEQ + 1 entries and the height of column j is
// DIAGAD(j + 1) - DIAGAD(j).
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// Position (1-based) of entry (a, b) of a packed symmetric matrix of n rows (the upper
// triangle row by row).
inline int packedIndex(int a, int b, int n) {
  const int r = a < b ? a : b, c = a < b ? b : a;
  return (r - 1) * n - (r - 1) * (r - 2) / 2 + (c - r + 1);
}

// Adds a packed symmetric element matrix S (upper triangle row by row) and its vector Fe
// of n degrees of freedom with equation numbers LM (<= 0: none) into A and F.
void SKYASM(View<double> A, View<double> F, View<double> S, View<double> Fe,
            View<std::int32_t> DIAGAD, View<std::int32_t> LM, int n);

// The scatter of an element of n degrees of freedom with equation numbers LM (<= 0: none):
// Fe(a) into F(LM(a)), then, unless rhsOnly is 1, add(I, J, a, b) for every pair with
// J = LM(b) <= I = LM(a), by a then b (the order of additions of every matrix form).
template <class Add>
void scatterElement(View<double> F, View<double> Fe, View<std::int32_t> LM, int n, int rhsOnly,
                    Add add) {
  for (int a = 1; a <= n; ++a) {
    const std::int32_t I = LM(a);
    if (I <= 0) continue;
    F(I) += Fe(a);
    if (rhsOnly == 1) continue;
    for (int b = 1; b <= n; ++b) {
      const std::int32_t J = LM(b);
      if (J <= 0 || J > I) continue;
      add(I, J, a, b);
    }
  }
}

// Adds a full element matrix E (n x n, by columns) and its vector Fe. The first profile AU
// receives E(a, b) at the address of equations J <= I (I = LM(a), J = LM(b)); with the
// unsymmetric flag 1 the second profile AL receives E(b, a) at the same address. With the
// right-hand-side-only flag 1 only F is touched.
void SKYASU(View<double> AU, View<double> AL, View<double> F, View<double> E, View<double> Fe,
            View<std::int32_t> DIAGAD, View<std::int32_t> LM, int n, int unsym, int rhsOnly);

// Mean column height of a profile from which SKYSOL factorises on a dense window with
// products through the BLAS; lower profiles are reduced column by column in the engine's
// own arithmetic, which gives the same numbers in every build. Tests lower it to reach the
// dense window with small profiles.
inline double skylineDenseHeight = 64.0;

// Factorises the symmetric skyline matrix A in place as L D L-transpose and/or solves with
// it; F is overwritten by the solution. Mode 0 factorises and solves, 1 (and any other
// mode below 2) factorises only, 2 and above solve with the stored factor. A zero pivot
// with damping on (DMPCTL.DMPMOD > 0) prints the pivot message, sets DMPCTL.PIVFLG = 1 and
// returns; with damping off it prints the stop message and ends the run through FSTOP.
void SKYSOL(View<double> A, View<double> F, View<std::int32_t> DIAGAD, int N, int mode);

// Mode 1: y := y + A x; any other mode: y := y - A x (A the full symmetric matrix whose
// upper triangle is stored).
void SKYMVP(View<double> A, View<double> x, View<double> y, View<std::int32_t> DIAGAD, int N,
            int mode);

// y(b) := sum over a of A(a, b) x(a), b = 1..n (A is n x n by columns).
void DENMVP(View<double> A, View<double> y, View<double> x, int n);

}  // namespace kal
