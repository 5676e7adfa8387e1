/*
 * Small lookups for the phase kinetics: they find the data list of a transformation record, check
 * the number of a phase pair and average nodal values over an element.
 */
#include "fem2d/phases/phase_data.h"

#include <string>

#include "fem2d/common/blocks.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/common/table_helpers.h"
#include "fem2d/material/properties.h"
#include "lib2d/format.h"

namespace kal {

DataList dataList(View<double> record, View<double> TABDAT, View<std::int32_t> TABDIR) {
  DataList d;
  d.TABDAT = TABDAT;
  const std::int32_t t = nearestWord(record(kPairTable));
  // Length 0 tells the caller that there is no list, while p0 keeps its default of 1.
  if (!tableExists(TABDIR, t)) return d;
  d.p0 = tableStart(TABDIR, t);
  d.len = tableLength(TABDIR, t);
  return d;
}

std::int32_t transformationNumber(View<double> record, std::int32_t i, std::int32_t j,
                                  std::int64_t limit) {
  const std::int32_t k = nearestWord(record(kPairPhase));
  // Both the caller's limit and the fixed maximum apply, so limit = 30 still refuses 21.
  if (k >= 1 && k <= limit && k <= kMaxTransformations) return k;
  writeFmt(IOUT, "(/,' *** ERROR: ',A)",
           {"the transformation of phase " + std::to_string(i) + " into phase " +
            std::to_string(j) + " has the number " + std::to_string(k) + "; it must lie in 1.." +
            std::to_string(std::min<std::int64_t>(limit, 20))});
  stopOnError(kStopInvalidValue);
}

double cornerMean(View<double> nodal, View<std::int32_t> ELMCON, std::int32_t e) {
  if (nodal.empty()) return 0.0;
  double s = 0.0;
  // Corners are stored four per element: element 3 uses entries 9 to 12.
  for (int c = 1; c <= 4; ++c) s += nodal(ELMCON(4 * std::int64_t(e - 1) + c));
  return 0.25 * s;
}

}  // namespace kal
