/*
 * Accumulates one integration point's capacity and diffusion terms, and turns an assembled
 * diffusion matrix into that of a time step. The profile form checks its length against the
 * storage, then hands over to the MatrixStore form. Scaling by F comes first, so the capacities C
 * / D go onto the diagonal unscaled.
 */
#include "fem2d/element/scalar_kernels.h"

namespace kal {

void HTCKRN(const double* N, const double* DSHP, double k, double DV, double* CE, double c,
            double* KE) {
  for (int n = 0; n < 4; ++n) CE[n] += DV * N[n] * c;
  for (int n = 0; n < 4; ++n)
    for (int d = n; d < 4; ++d)
      KE[packedQ4(n, d)] +=
          DV * k * (DSHP[2 * n] * DSHP[2 * d] + DSHP[2 * n + 1] * DSHP[2 * d + 1]);
}

void SKYSCL(View<double> A, View<double> C, View<std::int32_t> DIAGAD, std::int32_t NEQ,
            std::int32_t N, View<std::int32_t> EQ, double D, double F) {
  // The profile alone, however long the storage is.
  const std::int64_t length = NEQ >= 1 ? DIAGAD(NEQ + 1) - 1 : 0;
  if (length > A.extent()) boundsFailure("skyline matrix", length, A.extent());
  SKYSCL(MatrixStore::profile(View<double>(A.data(), 1, length), DIAGAD, NEQ), C, N, EQ, D, F);
}

void SKYSCL(const MatrixStore& A, View<double> C, std::int32_t N, View<std::int32_t> EQ, double D,
            double F) {
  A.scale(F);
  for (std::int64_t i = 1; i <= N; ++i)
    if (EQ(i) >= 1) A.diagonal(EQ(i)) += C(i) / D;
}

}  // namespace kal
