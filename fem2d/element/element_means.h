// Element means of integration-point values.
#pragma once
#include <cstdint>

namespace kal {

// S(c, e) := the mean of the four integration-point rows of element e (weights 0.25):
// IP holds 4 rows of nc values per element, S nc values per element; e = 1..n.
void ELMAVG(const double* IP, double* S, std::int32_t n, std::int32_t nc);

}  // namespace kal
