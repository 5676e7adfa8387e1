// Sizes of the contact work blocks.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// b1 := 1 + the sum of word 5 over the NUMBDY rows of BNDRY; b2 := 1 + the sum of word 3,
// a row whose word 3 is 0 counting 1 (both sums truncated to integers as they accumulate).
void BNDSIZ(View<double> BNDRY, std::int32_t NUMBDY, std::int32_t& b1, std::int32_t& b2);

}  // namespace kal
