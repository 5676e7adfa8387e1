// Elastic object stiffness and infinite elements (being built): a model without elastic
// objects or infinite-element edges adds nothing here.
#include "fem2d/element/elastic_stiffness.h"

#include "fem2d/common/blocks.h"
#include "fem2d/common/die_words.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/element/object_table.h"

namespace kal {

void STFELA(StepArrays& A, View<double> SKYMAT, View<double> RHS, View<std::int32_t> INFFLG,
            std::int32_t ITFORM, std::int32_t IRESON) {
  (void)A, (void)SKYMAT, (void)RHS, (void)INFFLG, (void)ITFORM, (void)IRESON;
  View<std::int32_t> OBJTBL = iitem(item::OBJTBL);
  View<std::int32_t> HYP = OBJFLG.HYPFLG();
  for (int i = 1; i <= RSCE.NUMOBJ(); ++i) {
    if (objWord(OBJTBL, i, kObjState) != 1 || objWord(OBJTBL, i, kObjType) != kElastic) continue;
    if (i <= HYP.extent() && HYP(i) == 1) continue;
    if (objWord(OBJTBL, i, kObjFirstElem) <= 0 ||
        objWord(OBJTBL, i, kObjLastElem) < objWord(OBJTBL, i, kObjFirstElem))
      continue;
    stopNotAvailable("The elastic object stiffness");
  }
}

void INFREO(StepArrays& A, View<std::int32_t> INFFLG) {
  (void)INFFLG;
  // Thermal segment codes (integer item 16), one per position of the boundary node lists.
  if (itemStart(item::BNDSEG) <= 0 || RSCE.NUMBDY() <= 0) return;
  const View<double>& B = A.BNDRY;
  std::int64_t positions = 0;
  for (int b = 1; b <= RSCE.NUMBDY(); ++b) positions += truncWord(B(dw::nodeCount, b));
  View<std::int32_t> BNDSEG = iitem(item::BNDSEG);
  for (std::int64_t p = 1; p <= positions && p <= BNDSEG.extent(); ++p)
    if (BNDSEG(p) == 5) stopNotAvailable("Infinite elements");
}

}  // namespace kal
