// User-routine hooks that the material routines call. The user-routine kit provides the
// routines; the material folder holds only a default that reports a missing kit.
#pragma once
#include <cstdint>

namespace kal {

// User flow-stress routine number NUM (flow-stress model numbers below 0 or above 15):
// numbers 2 to 10 are empty and leave the outputs unset; every other number runs the
// filled-in user flow-stress routine, which sets SIG, DSDE and DSDR.
void USRMTR(std::int32_t NUM, double& SIG, double& DSDE, double& DSDR, double& EPS, double* RATE,
            double& TEMP);

}  // namespace kal
