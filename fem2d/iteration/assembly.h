// Assembly of the velocity system of one Newton-type iteration: the system matrix SKYMAT
// and the out-of-balance right-hand side R at the current velocities, or R alone for a
// trial evaluation.
#pragma once
#include <cstdint>

#include "fem2d/common/step_arrays.h"
#include "fem2d/common/view.h"
#include "fem2d/solver/matrix_store.h"

namespace kal {

// ITRASM: R (NVTOT values, the first NEQ used) and, with matrixFlag 0, SKYMAT are
// rebuilt at the current velocities URZ; with matrixFlag 1 SKYMAT is left unchanged and
// the element and interface routines form their vectors only. ITKIND: 1 the solution is
// a correction (Newton-type callers), 2 the total velocity. NODFRC (real item 17) gains
// the nodal forces of the point. The caller adds numerical damping itself.
void ITRASM(StepArrays& A, View<double> R, const MatrixStore& SKYMAT, std::int32_t ITKIND,
            std::int32_t matrixFlag, std::int32_t NDOF);

}  // namespace kal
