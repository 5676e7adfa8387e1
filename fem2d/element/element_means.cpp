/*
 * Reduces four integration-point rows to one element row; weights ignore point volume, so 4, 4, 8,
 * 8 gives 6.
 */
#include "fem2d/element/element_means.h"

namespace kal {

void ELMAVG(const double* IP, double* S, std::int32_t n, std::int32_t nc) {
  for (std::int64_t e = 0; e < n; ++e)
    for (std::int64_t c = 0; c < nc; ++c) {
      double s = 0.0;
      for (int p = 0; p < 4; ++p) s += 0.25 * IP[(e * 4 + p) * nc + c];
      S[e * nc + c] = s;
    }
}

}  // namespace kal
