#include "fem2d/boundary/edge_kernels.h"

#include "fem2d/common/blocks.h"
#include "fem2d/common/run_stop.h"
#include "lib2d/format.h"

namespace kal {

void EDGMAT(const double* XY, double* M, std::int32_t IGEO) {
  const double L = edge::length(XY);
  M[0] = M[1] = M[2] = M[3] = 0.0;
  for (int g = 0; g < 2; ++g) {
    const edge::Point p = edge::point(XY, IGEO, g, L);
    M[0] += p.N1 * p.N1 * p.w;
    M[2] += p.N1 * p.N2 * p.w;
    M[1] += p.N1 * p.N2 * p.w;
    M[3] += p.N2 * p.N2 * p.w;
  }
}

std::int32_t EDGELM(std::int32_t N1, std::int32_t N2, View<std::int32_t> ELMCON,
                    std::int32_t NUMEL) {
  for (std::int32_t e = 1; e <= NUMEL; ++e) {
    for (int k = 1; k <= 4; ++k) {
      const std::int32_t a = ELMCON(4 * std::int64_t(e - 1) + k);
      const std::int32_t b = ELMCON(4 * std::int64_t(e - 1) + (k % 4) + 1);
      if ((a == N1 && b == N2) || (a == N2 && b == N1)) return e;
    }
  }
  writeFmt(IOUT, "('FAIL TO FIND ELEMENT WITH EDGE NODES ',2I5)", {N1, N2});
  stopOnError(kStopDamagedDatabase);
}

}  // namespace kal
