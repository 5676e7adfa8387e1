#include "fem2d/common/items.h"

#include "fem2d/common/database_blocks.h"

namespace kal {

View<double> ritem(item::RealItem k) {
  if (k < 1 || k > 139) boundsFailure("real item", k, 139);
  const bool scratch = k >= kRealScratchFirst;
  double* base = scratch ? WORK.RSCR : WORK.RWORK;
  const std::int64_t n = scratch ? WORK.nRSCR : WORK.nRWORK;
  const std::int64_t pos = itemStart(k);
  const std::int64_t ld = rowLength(k);
  if (pos < 1 || pos > n + 1) return View<double>(base, ld > 0 ? ld : 1, 0);
  return View<double>(base + (pos - 1), ld > 0 ? ld : 1, n - (pos - 1));
}

View<std::int32_t> iitem(item::IntItem k) {
  if (k < 1 || k > 69) boundsFailure("integer item", k, 69);
  const bool scratch = k >= kIntScratchFirst;
  std::int32_t* base = scratch ? WORK.ISCR : WORK.IWORK;
  const std::int64_t n = scratch ? WORK.nISCR : WORK.nIWORK;
  const std::int64_t pos = itemStart(k);
  const std::int64_t ld = rowLength(k);
  if (pos < 1 || pos > n + 1) return View<std::int32_t>(base, ld > 0 ? ld : 1, 0);
  return View<std::int32_t>(base + (pos - 1), ld > 0 ? ld : 1, n - (pos - 1));
}

View<double> objectHeaderRows(View<double> HWORK) {
  const std::int64_t nf = HEAD.NFIX > 0 ? HEAD.NFIX : 34;
  const std::int64_t np = HEAD.NPOBJ > 0 ? HEAD.NPOBJ : 100;
  if (HWORK.extent() <= nf) return View<double>(HWORK.data(), np, 0);
  return HWORK.tail(nf + 1, np);
}

}  // namespace kal
