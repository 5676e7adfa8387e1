// Entry points of the velocity iterations called by the increment solution of the step
// loop, and the layout of the solver vector they work on.
#pragma once
#include <cstdint>

#include "fem2d/common/step_arrays.h"

namespace kal {

// Layout of the solver vector STEPAR.SOLWRK of an increment (1-based positions):
// the right-hand side / solution R (NVTOT values), the matrix SKYMAT (MATLEN values: the
// profile of length CNEQ word 3, or with SPARSE 1 the values of the velocity system's
// sparse pattern), then three work vectors W1, W2, W3 of NVTOT values each.
struct SolverLayoutBlock {
  std::int64_t NVTOT = 0;  // NDOF x NUMNP + (NDOF + 1) x NUMBDY
  std::int64_t R = 1;
  std::int64_t SKYMAT = 0;
  std::int64_t MATLEN = 0;  // values of the matrix
  std::int32_t SPARSE = 0;  // 1: the matrix is the sparse pattern's values
  std::int64_t W1 = 0, W2 = 0, W3 = 0;
  std::int64_t LENGTH = 0;  // values of the whole vector
};
inline SolverLayoutBlock SOLLAY;

// Direct iteration of the velocity field. result: 1 converged, 2 not converged (or, with
// a hand-over code other than 0, ended at the hand-over threshold or the limit); left
// unchanged when the hyperelastic time-step flag stops the iteration.
void DIRITR(StepArrays& A, std::int32_t& result, std::int32_t handover, std::int32_t NDOF);

// Newton-Raphson (ITRMTH not 2; BFGS when ITRMTH >= 3) iteration with its direct start.
// result: 1 converged, 2 not converged; left unchanged when the hyperelastic time-step
// flag stops the iteration. ISTEPR: the loop's step counter; NFAIL: its failure count.
void CNRITR(StepArrays& A, std::int32_t& result, std::int32_t NDOF, std::int32_t ISTEPR,
            std::int32_t NFAIL);

}  // namespace kal
