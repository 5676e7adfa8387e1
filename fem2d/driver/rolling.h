// The 2.5D rolling module as the deformation step loop calls it.
#pragma once
#include <cstdint>

namespace kal {

// Rolling set-up: may change the number of steps; error (out) 1 on an unsupported model.
// This build holds no rolling mode: a rolling run (IROL25 > 0) stops as not available.
void ROL25S(std::int32_t& NSTPRN, std::int32_t& error);

}  // namespace kal
