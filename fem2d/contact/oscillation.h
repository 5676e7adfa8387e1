// Contact-state services of the deformation step loop: the oscillation records of the
// contact nodes (OSCUPD) and the normal-stop test (NRMSTP).
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// mode 1: clears the oscillation records; mode 0: the update after a finished increment
// (nothing to update while no contact pair is active in this build).
void OSCUPD(std::int32_t mode, View<std::int32_t> OSCREC);

// Normal-stop test after the stop criteria: for every boundary of a deformable object that
// carries an exit line (BNDRY words 66 to 69), the run ends normally (stop code 113, the
// object as the remesh list) when all its nodes have passed the line, unless a boundary
// examined before it was found moving, or when none of its nodes moves any more. RZ with
// two values per node, URZ with the row length of its view (NDOF per node).
void NRMSTP(View<double> BNDRY, View<double> RZ, View<std::int32_t> OBJTBL,
            View<std::int32_t> BNDNOD, View<double> URZ);

}  // namespace kal
