// Kernels of the scalar-field elements (temperature, carbon, electric potential): the
// diffusion term of one integration point and the time integration of an assembled
// diffusion system.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"
#include "fem2d/solver/matrix_store.h"

namespace kal {

// Packed position of (n, d), n <= d, in the upper triangle row by row (4 x 4).
constexpr int packedQ4(int n, int d) {
  constexpr int rowStart[4] = {0, 4, 7, 9};
  return rowStart[n] + (d - n);
}

// One integration point: CE += DV N c; KE += DV k grad N . grad N (packed).
void HTCKRN(const double* N, const double* DSHP, double k, double DV, double* CE, double c,
            double* KE);

// A := F A over the profile 1..DIAGAD(NEQ + 1) - 1 of the NEQ equations, then
// A(DIAGAD(EQ(i))) += C(i) / D for every node i = 1..N that has an equation.
void SKYSCL(View<double> A, View<double> C, View<std::int32_t> DIAGAD, std::int32_t NEQ,
            std::int32_t N, View<std::int32_t> EQ, double D, double F);
// The same on a matrix of either form: every stored value times F, then the capacities.
void SKYSCL(const MatrixStore& A, View<double> C, std::int32_t N, View<std::int32_t> EQ, double D,
            double F);

}  // namespace kal
