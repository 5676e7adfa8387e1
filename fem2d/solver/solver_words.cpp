/*
 * Settles the solver codes and MUMPS flags of a run and carries a sparse direct solve from stored
 * entries to solution. The skyline overload of SPRSOL checks its views, wraps them in a
 * MatrixStore and hands over to the store overload. That one builds compressed rows, then either
 * solves with the factor kept in the SolverInstance or takes the driver through initialise,
 * matrix, right-hand side, solve, solution and free, in that order. The right-hand side array also
 * receives the solution.
 */
#include "fem2d/solver/solver_words.h"

#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/solver/matrix_store.h"
#include "fem2d/solver/solver_instance.h"
#include "fem2d/solver/sparse_driver.h"
#include "fem2d/solver/sparse_input.h"
#include "lib2d/format.h"
#include "lib2d/units.h"

namespace kal {

void MPSSET() {
  MPSFLG.deformation() = 0;
  MPSFLG.temperature() = 0;
  if (fileExists("MUMPS.DAT")) {
    MPSFLG.deformation() = 1;
    MPSFLG.temperature() = 1;
  }
  // Code 5 has to become 3 before the check below, which would otherwise stop the run.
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
    stopOnError(kStopInvalidValue);
  }
}

// DIAGAD holds 1-based addresses read through a 0-based pointer: for N = 2 and DIAGAD = {1, 2, 4},
// last is 3 and A[0] to A[2] are tested.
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

void SPRSOL(SolverInstance& solver, View<double> A, View<double> F, View<std::int32_t> DIAGAD,
            int N) {
  if (N <= 0) return;
  checkSkylineSystem(A, F, DIAGAD, N);
  SPRSOL(solver, MatrixStore::profile(A, DIAGAD, N), F);
}

void SPRSOL(SolverInstance& solver, const MatrixStore& M, View<double> F) {
  const int N = M.equations();
  if (N <= 0) return;
  double* f = F.at(1);
  (void)F(N);

  // Compressed rows: row i (0-based) holds column i + 1 of the upper triangle from its
  // diagonal upward, i.e. the lower triangle by rows with column indices i, i - 1, ...
  const double t0 = solveClock();
  CompressedRows& cr = solver.rows;
  const SystemEntries in = takeEntries(cr.entries, cr.pattern, M);
  if (!in.kept) {
    cr.columns.resize(static_cast<std::size_t>(in.ends[N - 1]));
    cr.rows.resize(static_cast<std::size_t>(N));
    // k runs on across the rows. With ends {1, 3} and above {0, 0, 1} the columns become {0, 1,
    // 0}.
    std::size_t k = 0;
    for (int i = 0; i < N; ++i) {
      for (; k < static_cast<std::size_t>(in.ends[i]); ++k) cr.columns[k] = i - in.above[k];
      cr.rows[static_cast<std::size_t>(i)] = i;
    }
  }
  SOLVE_TIMES.copy += solveClock() - t0;
  const std::int32_t* rowEnds = in.ends;
  const std::int32_t* columns = cr.columns.data();
  const double* values = in.values;
  const std::int32_t* rows = cr.rows.data();

  SparseDriverSystem& driver = solver.driver;
  // f can be both input and output: the kept solve works in its own vector and copies out only on
  // success, so a refusal leaves the right-hand side intact for the full solve.
  if (solver.keepFactor() && solver.factorKey.matches(FactorHolder::sparseDriver, in, N) &&
      solveWithKeptFactor(driver, f, f))
    return;
  // Initialising frees the held factor, so its key goes first; a failed solve then leaves no key
  // behind.
  solver.factorKey.clear();
  keepSparseFactor(driver, solver.keepFactor());
  cfnSOLVE_INIT(driver, N);
  if (driver.external()) {
    // The exchange files of the external program hold the entries that are not exactly
    // 0.0, whatever pattern the in-process solves keep.
    CompressedRows& x = solver.external;
    // Values {4, 5, 0} with row ends {1, 3} become {4, 5} with ends {1, 2}.
    x.entries.ends.resize(static_cast<std::size_t>(N));
    x.columns.clear();
    x.entries.values.clear();
    std::size_t k = 0;
    for (int i = 0; i < N; ++i) {
      for (; k < static_cast<std::size_t>(rowEnds[i]); ++k) {
        if (values[k] == 0.0) continue;
        x.columns.push_back(columns[k]);
        x.entries.values.push_back(values[k]);
      }
      x.entries.ends[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(x.columns.size());
    }
    // Taken only after filling, since push_back may move the arrays.
    rowEnds = x.entries.ends.data();
    columns = x.columns.data();
    values = x.entries.values.data();
  }
  cfnSOLVE_MATRIX(driver, N, rowEnds, columns, values);
  cfnSOLVE_RHS(driver, N, rows, f);
  float elapsed = 0.0f;
  if (DMPCTL.DMPMOD == 0) {
    cfnSOLVE_SOLVE(driver, elapsed);
  } else {
    int status = kSparseOk;
    cfnSOLVE_SOLVE_STATUS(driver, elapsed, status);
    if (status != kSparseOk) {
      DMPCTL.PIVFLG = 1;
      cfnSOLVE_FREE(driver);
      if (DMPCTL.DMPMOD > 0) return;
      stopOnError(kStopSingularSystem);
    }
  }
  // Must precede the free, which drops the solution matrix even when the factor stays.
  cfnSOLVE_SOLUTION(driver, f);
  cfnSOLVE_FREE(driver);
  if (solver.keepFactor() && hasSparseFactor(driver))
    solver.factorKey.set(FactorHolder::sparseDriver, in, N);
}

}  // namespace kal
