// Coefficients of the quadratic (Hill) anisotropic yield function of a material.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// Fills ANISO (IANISO and ANICOF = F, G, H, 2L, 2M, 2N) from the anisotropy words of
// material M. The state follows the material of each call: a material without usable
// anisotropy data is isotropic (IANISO = 0). The three middle arguments are not read.
void ANIYLD(std::int32_t M, double T, double XVAL, double RDEN, View<double> MATREC,
            View<double> TABDAT, View<std::int32_t> TABDIR);

}  // namespace kal
