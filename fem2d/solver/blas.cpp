/*
 * Passes two dense kernels to the Fortran BLAS by address and holds a threaded OpenBLAS to one
 * thread while a guard object lives.
 */
#include "fem2d/solver/blas.h"

// The thread controls of a threaded BLAS; absent (null) with a BLAS that has none.
extern "C" {
void openblas_set_num_threads(int) __attribute__((weak));
int openblas_get_num_threads(void) __attribute__((weak));
}

namespace kal {

void gemmSubtractNT(int m, int n, int k, const double* a, int lda, const double* b, int ldb,
                    double* c, int ldc) {
  if (m <= 0 || n <= 0 || k <= 0) return;
  const double minusOne = -1.0, one = 1.0;
  // The trailing ones are the hidden lengths of the character arguments in the Fortran calling
  // convention.
  dgemm_("N", "T", &m, &n, &k, &minusOne, a, &lda, b, &ldb, &one, c, &ldc, 1, 1);
}

void trsmRightUnitUpper(int m, int n, const double* u, int ldu, double* b, int ldb) {
  if (m <= 0 || n <= 0) return;
  const double one = 1.0;
  dtrsm_("R", "U", "N", "U", &m, &n, &one, u, &ldu, b, &ldb, 1, 1, 1, 1);
}

SingleThreadBlas::SingleThreadBlas() {
  if (openblas_get_num_threads && openblas_set_num_threads) {
    // saved_ stays 0 when the controls are absent, so the destructor then changes nothing.
    saved_ = openblas_get_num_threads();
    if (saved_ != 1) openblas_set_num_threads(1);
  }
}

SingleThreadBlas::~SingleThreadBlas() {
  if (saved_ > 1 && openblas_set_num_threads) openblas_set_num_threads(saved_);
}

}  // namespace kal
