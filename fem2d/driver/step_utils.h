// Step utility routines: the allocation-failure message, the per-object call of the user
// mesh hook, the pass over rotating rigid objects and the re-assembly of a shortened
// increment.
#pragma once
#include <cstdint>
#include "fem2d/common/step_arrays.h"

#include "fem2d/common/view.h"

namespace kal {

// The allocation-failure message with the error number of the failed allocation.
void ALCERR(std::int32_t code);

// The step loop's own arrays that CALMSH passes through to the user mesh hook (argument
// numbers of the hook in brackets).
struct MeshHookArrays {
  View<double> ELMSEP;       // [14] the separate element array (row length of real item 31)
  double* STPA23 = nullptr;  // [23] a whole nodal array
  double* STPA50 = nullptr;  // [50]
  double* STPA55 = nullptr;  // [55]
  double* STPA56 = nullptr;  // [56]
  std::int32_t STPW57 = 0;   // [57] a word (the hook receives a copy)
  double* STPA58 = nullptr;  // [58]
};

// The step arrays of the loop for the user mesh hook: [14] the element stresses ELMAVS
// (SA_ELS, n_c per element), [23] SA_ND1, [50] the integration-point rates SA_IP1, [55]
// SA_ND2, [56] SA_NDC, [57] the step number, [58] SA_NDS.
MeshHookArrays meshHookArrays(const StepArrays& A);

// The user mesh hook USRMSH, once for every meshed object with nodes and elements, with
// the object's slices of the step arrays. mode: 0 at the start of an increment, 1 after it
// has converged.
void CALMSH(View<double> RWORK, View<std::int32_t> IWORK, View<double> OBJREC, View<double> BNDRY,
            View<std::int32_t> OBJTBL, std::int32_t NUMOBJ, const MeshHookArrays& step,
            std::int32_t mode);

// True when CALMSH calls the hook for object obj of OBJTBL.
bool meshHookTakesObject(View<std::int32_t> OBJTBL, std::int32_t obj);

// RIGROT for every die record 1..NUMBDY whose object is rigid and whose rotation words
// (BNDRY words 31 and 32) are both non-zero; flag (out) 0, or as RIGROT sets it; the flag
// is also the rotating-die flag TSTW.IROTDF that the time-step control of the pass reads.
void RIGIFC(View<double> RZ, View<double> URZ, View<double> BRELTN, View<double> BNDRY,
            View<std::int32_t> OBJTBL, View<std::int32_t> NODCOD, std::int32_t NUMBDY,
            std::int32_t& flag);

// Re-assembles the residual and the nodal forces at the converged velocities of an increment
// that the time-step controller shortened (ITRASM with the correction kind and the matrix
// left as it is).
void CNVASM(StepArrays& A, std::int32_t NDOF);

}  // namespace kal
