// The 2.5D rolling module as the deformation step loop calls it.
#pragma once
#include <cstdint>

namespace kal {

// Rolling set-up at the step-loop set-up: loads the rolling mode word IROL25 (run-control
// integer word 87). With the mode word not 0, error (out) is 1 when an active object of a
// type above 1 exists (the caller stops the run). This build holds no rolling module: a run
// whose mode word is not 0, or whose working directory holds one of the module's control
// files, stops as not available; any other run leaves NSTPRN alone.
void ROL25S(std::int32_t& NSTPRN, std::int32_t& error);

}  // namespace kal
