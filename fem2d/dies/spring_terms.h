// Spring-loaded dies in the velocity iterations: the spring terms SPRITR, the spring
// damping SPRDMP and the direction check SPRDIR.
#pragma once
#include <cstdint>

#include "fem2d/common/step_arrays.h"
#include "fem2d/common/view.h"
#include "fem2d/solver/matrix_store.h"

namespace kal {

// The arrays of the spring terms: UREF the die part of URZ (the slots after NDOF x NUMNP,
// NDOF + 1 a die row); EQREF the same part of EQNNUM; DIAGAD the diagonal addresses of
// the profile (an equation without one is a mistake of the set-up); SKYMAT the matrix.
// residual 1: the residual (Newton-Raphson) form, the terms of the current velocities go to
// the right-hand side. matrixSwitch 0: every term into the matrix; 1: none; other values:
// only the tie penalties.
struct SpringTermArrays {
  View<double> BNDRY, UREF, RHS;
  MatrixStore SKYMAT;
  View<std::int32_t> EQREF, DIAGAD;
  std::int32_t residual = 0;
  std::int32_t matrixSwitch = 0;
};
// Spring terms of every spring die of kind below 3: K dt and the spring force of a loaded
// die, the penalty that holds a free or blocked die to its carrier, the damping of levels
// 2 to 4, and the ties of dies resting on another die.
void SPRITR(const SpringTermArrays& a);

// The direct iteration's transfer of the solution SOL into the die part UREF of URZ for the
// velocity components of the spring dies that have an equation (their codes keep them
// prescribed for the transfer of the nodal velocities).
void springVelocities(View<double> BNDRY, View<double> UREF, View<std::int32_t> EQREF,
                      View<double> SOL);

// Spring damping: code 1, 2, 3 raise the damping of every eligible spring die by one level
// (state 1 to 2, 2 to 3 from code 2, 3 to 4 from code 3); a negative code releases it and
// clears the retry count of the step loop (STPLP.NFLSEQ) when it is above 2.
// state (out): the damping flag DMPLVL (0 none, else the level applied in this call).
void SPRDMP(View<double> BNDRY, std::int32_t code, std::int32_t& state);

// Direction check after a solve: the predicted spring force against the preload, the end
// positions and the loading direction; repeat := 1 when a spring state changed. UREF: the
// die part of URZ; FREF is not read (the contact force comes from the nodal forces).
void SPRDIR(View<double> BNDRY, View<double> UREF, View<double> FREF, View<std::int32_t> NODCOD,
            View<std::int32_t> BNDNOD, std::int32_t& repeat, std::int32_t kind);

}  // namespace kal
