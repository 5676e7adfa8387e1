// The BLAS routines the linear solvers call on dense blocks and the LAPACK complex LU of the
// dense boundary-element matrices (Fortran interface of the installed libraries), and a guard
// that keeps the BLAS on the engine's one thread.
#pragma once
#include <complex>
#include <cstddef>

extern "C" {
void dgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k,
            const double* alpha, const double* a, const int* lda, const double* b, const int* ldb,
            const double* beta, double* c, const int* ldc, std::size_t, std::size_t);
void dtrsm_(const char* side, const char* uplo, const char* transa, const char* diag, const int* m,
            const int* n, const double* alpha, const double* a, const int* lda, double* b,
            const int* ldb, std::size_t, std::size_t, std::size_t, std::size_t);
void zgetrf_(const int* m, const int* n, std::complex<double>* a, const int* lda, int* ipiv,
             int* info);
void zgetrs_(const char* trans, const int* n, const int* nrhs, const std::complex<double>* a,
             const int* lda, const int* ipiv, std::complex<double>* b, const int* ldb, int* info,
             std::size_t);
}

namespace kal {

// C := C - A B' with A (m x k, leading dimension lda), B (n x k) and C (m x n), all by
// columns. Nothing happens when m, n or k is 0.
void gemmSubtractNT(int m, int n, int k, const double* a, int lda, const double* b, int ldb,
                    double* c, int ldc);

// B := B U^-1 for the unit upper triangle U (n x n, leading dimension ldu) and B (m x n).
void trsmRightUnitUpper(int m, int n, const double* u, int ldu, double* b, int ldb);

// While alive, the threaded BLAS (when the installed one is threaded) runs on the calling
// thread only; the earlier thread count is restored at the end.
class SingleThreadBlas {
 public:
  SingleThreadBlas();
  ~SingleThreadBlas();
  SingleThreadBlas(const SingleThreadBlas&) = delete;
  SingleThreadBlas& operator=(const SingleThreadBlas&) = delete;

 private:
  int saved_ = 0;
};

}  // namespace kal
