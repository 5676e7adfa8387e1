// Spring-loaded dies in the velocity iterations: the spring terms SPRITR, the spring
// damping SPRDMP and the direction check SPRDIR.
#pragma once
#include <cstdint>

#include "fem2d/common/step_arrays.h"
#include "fem2d/common/view.h"

namespace kal {

// Spring-loaded die terms into SKYMAT and RHS. UREF: the reference-node part of URZ (the
// slots after NDOF x NUMNP); EQREF: the same part of EQNNUM. kind: 2 total velocities,
// 1 corrections.
void SPRITR(View<double> BNDRY, View<double> UREF, View<std::int32_t> EQREF,
            View<std::int32_t> DIAGAD, View<double> RHS, View<double> SKYMAT, std::int32_t kind);

// Spring damping: code 1, 2, 3 raise the damping level of every spring-loaded die not yet
// blocked and set `state` to 1, 2, 3; a negative code resets the damped dies. state: the
// spring-damping state (0 none), in and out.
void SPRDMP(View<double> BNDRY, std::int32_t code, std::int32_t& state);

// Checks the loading direction and the end positions of the spring-loaded dies; repeat := 1
// when the step must be repeated. UREF, FREF: the reference-node parts of URZ and NODFRC.
void SPRDIR(View<double> BNDRY, View<double> UREF, View<double> FREF, View<std::int32_t> NODCOD,
            View<std::int32_t> BNDNOD, std::int32_t& repeat, std::int32_t kind);

}  // namespace kal
