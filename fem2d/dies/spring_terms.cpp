// Spring-loaded dies in the velocity iterations (being built): without spring-loaded dies
// nothing is added, damped or checked.
#include "fem2d/dies/spring_terms.h"

#include "fem2d/common/run_stop.h"
#include "fem2d/common/solver_blocks.h"

namespace kal {

void SPRITR(View<double> BNDRY, View<double> UREF, View<std::int32_t> EQREF,
            View<std::int32_t> DIAGAD, View<double> RHS, View<double> SKYMAT, std::int32_t kind) {
  (void)BNDRY, (void)UREF, (void)EQREF, (void)DIAGAD, (void)RHS, (void)SKYMAT, (void)kind;
  if (SPRW.SPRNUM > 0) stopNotAvailable("Spring-loaded dies");
}

void SPRDMP(View<double> BNDRY, std::int32_t code, std::int32_t& state) {
  (void)BNDRY, (void)code, (void)state;
  if (SPRW.SPRNUM > 0) stopNotAvailable("Spring-loaded dies");
}

void SPRDIR(View<double> BNDRY, View<double> UREF, View<double> FREF, View<std::int32_t> NODCOD,
            View<std::int32_t> BNDNOD, std::int32_t& repeat, std::int32_t kind) {
  (void)BNDRY, (void)UREF, (void)FREF, (void)NODCOD, (void)BNDNOD, (void)kind;
  repeat = 0;
  if (SPRW.SPRNUM > 0) stopNotAvailable("Spring-loaded dies");
}

}  // namespace kal
