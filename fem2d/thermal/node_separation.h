// Node separation check: which contact nodes of deformable objects leave their master
// boundary, after the converged velocity solution (mode 0: by the normal traction) and
// after the geometric update (mode 1: by the distance from the master).
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// BNDRY: the die-control rows. SEPFLG (out): 1 when a node was released.
void NODSEP(View<double> BNDRY, std::int32_t& SEPFLG, std::int32_t NDOF, std::int32_t MODE);
// Normal force FN and distance DIST of node n against master boundary m, from the node's
// force F (two values): with a rigid master from its nearest outline entity, otherwise from
// the nearest segment of its node list (segments of node n itself left out).
void SEPNRM(View<double> BNDRY, std::int32_t n, std::int32_t m, const double* F, double& FN,
            double& DIST);

}  // namespace kal
