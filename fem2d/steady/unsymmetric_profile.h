// The unsymmetric profile storage of the steady-state mode (steady temperature step and
// streamline strains): two arrays of one profile shape with common diagonal addresses
// SKYDIA. Column e occupies SKYDIA(e) .. SKYDIA(e + 1) - 1 upward from its diagonal; the
// lower-row array holds at SKYDIA(e) + k the entry M(e, e - k), the upper-column array the
// entry M(e - k, e); both hold the diagonal.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// A 4-node element of the steady-state systems: row a is the equation weighted by corner a,
// column b the trial function of corner b.
using ElementMatrix = double[4][4];

// SSASMU: adds K + C of one element into the profiles and RE into the right-hand side F;
// LM: the equation numbers of the element's n corners (0: none).
void SSASMU(View<double> lower, View<double> upper, View<double> F, const ElementMatrix& K,
            const ElementMatrix& C, const double* RE, View<std::int32_t> SKYDIA,
            const std::int32_t* LM, int n);

// SSFIXP: penalty on the equations of the nodes 1..numnp whose code is exactly 1 and that
// have an equation e (EQN). Mode 1: F(e) = 0 and, unless zeroFlag is 1, both diagonals times
// 1.0e9; any other mode: both diagonals times 1.0e9 and F(e) = values(node) x the new
// diagonal.
void SSFIXP(View<double> lower, View<double> upper, View<double> F, View<std::int32_t> SKYDIA,
            std::int32_t numnp, View<double> values, View<std::int32_t> codes,
            View<std::int32_t> EQN, std::int32_t mode, std::int32_t zeroFlag);

// y := y - M x for the NEQ equations of the profile pair.
void unsymmetricResidual(View<double> lower, View<double> upper, View<double> x, View<double> y,
                         View<std::int32_t> SKYDIA, std::int32_t NEQ);

// Factorises the profile pair and solves M x = F; F is overwritten by x, the profiles by the
// factors. A zero pivot stops the run with the solver's message.
void solveUnsymmetric(View<double> lower, View<double> upper, View<double> F,
                      View<std::int32_t> SKYDIA, std::int32_t NEQ);

}  // namespace kal
