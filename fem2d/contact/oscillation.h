// Contact-state services of the deformation step loop: the oscillation records of the
// contact nodes (OSCUPD) and the normal-stop test (NRMSTP).
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// mode 1: clears the oscillation records; mode 0: the update after a finished increment
// (nothing to update while no contact pair is active in this build).
void OSCUPD(std::int32_t mode, View<std::int32_t> OSCREC);
// Normal-stop test after the stop criteria.
void NRMSTP();

}  // namespace kal
