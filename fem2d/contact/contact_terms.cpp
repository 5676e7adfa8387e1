// Contact terms of the velocity iterations (being built): a model without contact pairs,
// nodes in die contact or rotation-tied nodes adds nothing. PENNUM is complete.
#include "fem2d/contact/contact_terms.h"

#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/solver_blocks.h"

namespace kal {

namespace {
// True when some mesh slot of NODCOD satisfies pred.
template <class P>
bool anyMeshCode(P pred) {
  if (itemStart(item::NODCOD) <= 0) return false;
  View<std::int32_t> NODCOD = iitem(item::NODCOD);
  const std::int64_t n = static_cast<std::int64_t>(RSCE.NUMNP()) * rowLength(item::URZ);
  for (std::int64_t i = 1; i <= n && i <= NODCOD.extent(); ++i)
    if (pred(NODCOD(i))) return true;
  return false;
}
}  // namespace

void ROTCON(StepArrays& A, View<double> SKYMAT, View<double> RHS, std::int32_t ITKIND) {
  (void)A, (void)SKYMAT, (void)RHS, (void)ITKIND;
  if (anyMeshCode([](std::int32_t c) { return c == 3; }))
    stopNotAvailable("Nodes tied to rotating dies");
}

void IFCSTF(StepArrays& A, View<double> SKYMAT, View<double> RHS, std::int32_t ITKIND,
            std::int32_t updateCode) {
  (void)A, (void)SKYMAT, (void)RHS, (void)ITKIND, (void)updateCode;
  if (IFNM.NIFREC > 0 || anyMeshCode([](std::int32_t c) { return c < 0; }))
    stopNotAvailable("Contact and friction");
}

void PENNUM(View<double> SKYMAT, View<std::int32_t> DIAGAD, View<std::int32_t> EQNNUM,
            View<std::int32_t> NODCOD, std::int32_t NDOF, std::int32_t NUMNP, double& penalty) {
  double largest = 0.0;
  const std::int64_t n = static_cast<std::int64_t>(NDOF) * NUMNP;
  for (std::int64_t i = 1; i <= n; ++i) {
    if (NODCOD(i) >= 0) continue;
    const std::int32_t e = EQNNUM(i);
    if (e <= 0) continue;
    largest = std::max(largest, std::fabs(SKYMAT(DIAGAD(e))));
  }
  penalty = 1.0e5 * largest;
}

}  // namespace kal
