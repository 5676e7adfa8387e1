// The unsymmetric skyline solver: L D U on two profiles of the same shape.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// A (first profile) holds the diagonal and the upper entries M(i, j), i < j, at the address
// of row i of column j; B (second profile) the lower entries M(j, i) at the same address.
// Mode 0 factorises and solves, 1 (and any other mode below 2) factorises only, 2 and above
// solve with the factors of an earlier call; F is overwritten by the solution. After
// factorisation A holds D and the unit upper factor, B the unit lower factor. A zero pivot
// writes the stop message to unit `lunit` and ends the run through FSTOP.
void UCLSOL(View<double> A, View<double> B, View<double> F, View<std::int32_t> DIAGAD, int N,
            int mode, int lunit);

}  // namespace kal
