/*
 * Gives the four points of each element their starting stress, plastic strain and back stress.
 * Values already stored per point are copied one to one; element values are repeated at all four
 * points, and a back stress that is not stored starts at zero.
 */
#include "fem2d/matpoint/ip_start.h"

#include "fem2d/common/blocks.h"
#include "fem2d/common/items.h"

namespace kal {

namespace {

// Row length of an element array: its stored leading dimension, at least w.
std::int64_t rowOf(View<double> v, std::int64_t w) { return v.ld() >= w ? v.ld() : w; }

}  // namespace

bool elementTensorStateStored(View<double> ITEM51, std::int32_t nc) {
  return rowLength(item::ELTNS) >= nc && ITEM51.extent() >= std::int64_t{nc} * RSCE.NUMEL();
}

void IPFILL(View<double> IPSIG, View<double> EP1, View<double> EP7, View<double> ELMSTS,
            View<double> ITEM35, View<double> ITEM51, std::int32_t nstr) {
  const std::int64_t nc = nstr, numel = RSCE.NUMEL();
  const bool stressPerPoint = STRSTO() == 3, strainPerPoint = EPSSTO() == 3;
  const std::int64_t ls = rowOf(ELMSTS, nc), le = rowOf(ITEM35, 1), lt = rowOf(ITEM51, nc);
  const bool tensorState = elementTensorStateStored(ITEM51, nstr);
  for (std::int64_t e = 1; e <= numel; ++e) {
    for (int p = 1; p <= 4; ++p) {
      const std::int64_t point = 4 * (e - 1) + p;
      for (std::int64_t c = 1; c <= nc; ++c) {
        // Points are numbered through the mesh: point 2 of element 3 is point 10, and with 4
        // components its first slot is 37.
        const std::int64_t slot = (point - 1) * nc + c;
        IPSIG(slot) = stressPerPoint ? ELMSTS((point - 1) * nc + c) : ELMSTS((e - 1) * ls + c);
        EP7(slot) = tensorState ? ITEM51((e - 1) * lt + c) : 0.0;
      }
      EP1(point) = strainPerPoint ? ITEM35(point) : ITEM35((e - 1) * le + 1);
    }
  }
}

}  // namespace kal
