// Coefficients of the quadratic (Hill) anisotropic yield function of a material.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// Fills ANISO (IANISO and ANICOF = F, G, H, 2L, 2M, 2N) from the anisotropy words of
// material M. While IANISO is 0 it takes the anisotropy type (word 134, truncated, capped
// at 1) and then stays as it is for the run; ANICOF changes only for a material with
// supported anisotropy data. The three middle arguments are not read.
void ANIYLD(std::int32_t M, double T, double XVAL, double RDEN, View<double> MATREC,
            View<double> TABDAT, View<std::int32_t> TABDIR);

}  // namespace kal
