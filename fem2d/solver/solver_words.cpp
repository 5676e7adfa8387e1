#include "fem2d/solver/solver_words.h"

#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/solver/sparse_driver.h"
#include "lib2d/format.h"
#include "lib2d/runsvc.h"
#include "lib2d/units.h"

namespace kal {

void MPSSET() {
  MPSFLG.deformation() = 0;
  MPSFLG.temperature() = 0;
  if (fileExists("MUMPS.DAT")) {
    MPSFLG.deformation() = 1;
    MPSFLG.temperature() = 1;
  }
  if (SOLD.MSOLVR == 5) {
    SOLD.MSOLVR = 3;
    MPSFLG.deformation() = 1;
  }
  if (SOLT.TSOLVR() == 4) {
    MPSFLG.temperature() = 1;
    SOLT.TSOLVR() = 3;
  }
  // The velocity iterations know the skyline (0, 1) and the sparse direct solve (3); any
  // other code would leave the right-hand side in place of the solution.
  if (SOLD.MSOLVR != 0 && SOLD.MSOLVR != 1 && SOLD.MSOLVR != 3) {
    writeFmt(IOUT,
             "(/,' ERROR: deformation solver code',I6,' selects no equation solver',/,"
             "' (0 or 1 skyline, 3 sparse direct, 5 MUMPS)')",
             {SOLD.MSOLVR});
    FSTOP();
  }
}

std::int64_t skylineNonZeros(const double* A, const std::int32_t* DIAGAD, int N) {
  std::int64_t n = 0;
  if (N <= 0) return 0;
  const std::int32_t last = DIAGAD[N] - 1;  // DIAGAD(N + 1) - 1: profile length
  for (std::int32_t k = 0; k < last; ++k) n += A[k] != 0.0;
  return n;
}

void checkSkylineSystem(View<double> A, View<double> F, View<std::int32_t> DIAGAD, int N) {
  (void)DIAGAD(N + 1);
  (void)A(static_cast<std::int64_t>(DIAGAD(N + 1)) - 1);
  (void)F(N);
}

std::int64_t sparseCapacity(const double* A, const std::int32_t* DIAGAD, int N) {
  if (N <= 50000) return DIAGAD[N];
  return skylineNonZeros(A, DIAGAD, N) + 100;
}

void SPRSOL(View<double> A, View<double> F, View<std::int32_t> DIAGAD, int N) {
  if (N <= 0) return;
  checkSkylineSystem(A, F, DIAGAD, N);
  const std::int32_t* dia = DIAGAD.at(1);
  const double* a = A.at(1);
  double* f = F.at(1);

  // Compressed rows: row i (0-based) holds skyline column i + 1 from its diagonal upward,
  // i.e. the lower triangle by rows with column indices i, i - 1, ...
  const std::int64_t capacity = sparseCapacity(a, dia, N);
  std::vector<double> values;
  std::vector<std::int32_t> columns;
  values.reserve(static_cast<std::size_t>(capacity));
  columns.reserve(static_cast<std::size_t>(capacity));
  std::vector<std::int32_t> rowEnds(static_cast<std::size_t>(N));
  std::vector<std::int32_t> rows(static_cast<std::size_t>(N));
  for (int i = 0; i < N; ++i) {
    const std::int32_t first = dia[i] - 1;  // 0-based address of the diagonal of column i + 1
    const std::int32_t height = dia[i + 1] - dia[i];
    for (std::int32_t m = 0; m < height; ++m) {
      const double v = a[first + m];
      if (v != 0.0) {
        values.push_back(v);
        columns.push_back(i - m);
      }
    }
    rowEnds[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(values.size());
    rows[static_cast<std::size_t>(i)] = i;
  }

  cfnSOLVE_INIT(N);
  cfnSOLVE_MATRIX(N, rowEnds.data(), columns.data(), values.data());
  cfnSOLVE_RHS(N, rows.data(), f);
  float elapsed = 0.0f;
  if (DMPCTL.DMPMOD == 0) {
    cfnSOLVE_SOLVE(elapsed);
  } else {
    int status = kSparseOk;
    cfnSOLVE_SOLVE_STATUS(elapsed, status);
    if (status != kSparseOk) {
      DMPCTL.PIVFLG = 1;
      cfnSOLVE_FREE();
      if (DMPCTL.DMPMOD > 0) return;
      FSTOP();
    }
  }
  cfnSOLVE_SOLUTION(f);
  cfnSOLVE_FREE();
}

}  // namespace kal
