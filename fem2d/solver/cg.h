// Prescribed values on an assembled skyline system (penalty and exact elimination) and
// the conjugate-gradient solver on the skyline matrix.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

inline constexpr double kPenaltyFactor = 1.0e9;

class MatrixStore;

// Penalty: for every slot s (1..nslot) with code 1 or 9 and equation e = EQNTAB(s) > 0:
// mode 1 clears F(e) and, unless flag is 1, multiplies the diagonal by 1.0e9; any other
// mode multiplies the diagonal by 1.0e9 and sets F(e) := value(s) x the new diagonal.
void FIXPEN(View<double> A, View<double> F, View<std::int32_t> DIAGAD, int nslot,
            View<double> values, View<std::int32_t> codes, View<std::int32_t> EQNTAB, int mode,
            int flag);
// The same on a matrix of either form.
void FIXPEN(const MatrixStore& A, View<double> F, int nslot, View<double> values,
            View<std::int32_t> codes, View<std::int32_t> EQNTAB, int mode, int flag);

// Exact elimination: for every equation i = 1..N whose slot s = eqSlot(i) has code 1 or 9,
// with g = value(s) (0 when flag is 1): F(i) := g, unit diagonal, and row and column i
// cleared with their couplings moved to the right-hand side. maxHeight is the largest
// column height (CNEQ word 1).
void FIXELM(View<double> A, View<double> F, View<double> values, View<std::int32_t> eqSlot,
            View<std::int32_t> codes, View<std::int32_t> DIAGAD, int N, int maxHeight, int flag);

// Plain conjugate gradients on the symmetric skyline matrix A: X holds the start vector on
// entry and the solution on return; P, R and Q are work vectors of N doubles. Every pass
// ends with the test TOLVEL > |R| / |X| (the residual against the current solution); a
// start vector with a zero residual is returned as it is, and a zero right-hand side gives
// the solution 0 at once. Returns 0 when converged, 1 when the iteration stopped without
// convergence (pass limit or breakdown; a message is written to the listing), with the
// last iterate in X.
int CGSOLV(View<double> A, View<double> F, View<double> X, View<double> P, View<double> R,
           View<double> Q, int N, View<std::int32_t> DIAGAD);

// The largest number of passes CGSOLV makes for N equations.
int cgPassLimit(int N);

}  // namespace kal
