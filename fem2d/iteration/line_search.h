// Line search of the Newton-Raphson iteration: the search for the step coefficient ACOEF
// along the last applied correction (LINSRC), the residual norm of one trial point
// (LSEVAL) and the diagnostic scan of the residual along the correction (LSRNGE).
#pragma once
#include <cstdint>
#include <functional>

#include "fem2d/common/step_arrays.h"
#include "fem2d/common/view.h"
#include "fem2d/solver/matrix_store.h"

namespace kal {

// The list of residual norms of one search: RR(1) the norm accepted at the previous
// iteration, RR(2) the norm at the current velocities, RR(3) onward the trials. A search
// halves at most down to 1/64 and doubles at most up to 1, so a few entries suffice.
inline constexpr int kResidualListLength = 40;
using ResidualList = Words<double, kResidualListLength>;

// Evaluates the residual norm at the current velocities (LSEVAL in the engine; tests
// hand a function of the velocities).
using ResidualNorm = std::function<double()>;

// Searches a step coefficient along the last correction. u: the velocity slots (URZ),
// d: the last applied correction (real item 137), both n values, with u = u0 + d and
// d = ACOEF x (solved correction) at entry. RR(1), RR(2) as above. On return u holds the
// chosen point and ACOEF its coefficient; status := -1 (failure, restart the attempt),
// 0 (the coefficient changed: re-assemble), or stays as it was, RR(1) then being the
// norm of the chosen point. debug: the debug word ("DEBUG.INI"); 10 lists the trials.
void LINSRC(View<double> u, View<double> d, ResidualList& RR, double& ACOEF, std::int64_t n,
            std::int32_t& status, std::int32_t debug, const ResidualNorm& evaluate);

// Residual norm at the current velocities: ITRASM (iteration kind 1, right-hand side
// only) into R, then the square root of the sum of R(EQNNUM(i))^2 over the NVTOT slots
// with an equation. SKYMAT is not changed.
double LSEVAL(StepArrays& A, View<double> R, const MatrixStore& SKYMAT, std::int32_t NDOF);

// Diagnostic scan: prints the range end, then for 9 equally spaced coefficients c from 0
// to the range end the point number and the residual norm at u0 + c d (u0 = u - d), each
// evaluated by `evaluate`; u and d are restored afterwards.
void LSRNGE(View<double> u, View<double> d, std::int64_t n, double rangeEnd,
            const ResidualNorm& evaluate);

}  // namespace kal
