/*
 * Resolves items to views over the work arrays: the item number picks the main or the scratch
 * array, and the directory gives the one-based start and the row length. A view runs on to the end
 * of its array, so its extent does not tell where the item stops; itemValues works that out from
 * the starts of the other items.
 */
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
  // A start of n + 1 still passes and yields an empty view at the array's end; the row length is
  // raised to at least 1.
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

namespace {
template <class K>
std::int64_t valuesBetween(K k, int lo, int hi, std::int64_t arrayEnd) {
  const std::int64_t start = itemStart(k);
  if (start < 1 || rowLength(k) < 1) return 0;
  std::int64_t next = arrayEnd + 1;
  for (int j = lo; j <= hi; ++j) {
    const std::int64_t s = itemStart(static_cast<K>(j));
    // Starts of 1, 1 and 41 give the first item 0 values and the second 40.
    if (j > k && s == start) return 0;
    if (j != k && s > start && s < next) next = s;
  }
  return next > start ? next - start : 0;
}
}  // namespace

std::int64_t itemValues(item::RealItem k) {
  return k >= kRealScratchFirst ? valuesBetween(k, kRealScratchFirst, 139, WORK.nRSCR)
                                : valuesBetween(k, 1, kRealScratchFirst - 1, WORK.nRWORK);
}

std::int64_t itemValues(item::IntItem k) {
  return k >= kIntScratchFirst ? valuesBetween(k, kIntScratchFirst, 69, WORK.nISCR)
                               : valuesBetween(k, 1, kIntScratchFirst - 1, WORK.nIWORK);
}

View<double> objectHeaderRows(View<double> HWORK) {
  const std::int64_t nf = HEAD.NFIX > 0 ? HEAD.NFIX : 34;
  const std::int64_t np = HEAD.NPOBJ > 0 ? HEAD.NPOBJ : 100;
  // With 34 leading values the first object row begins at position 35.
  if (HWORK.extent() <= nf) return View<double>(HWORK.data(), np, 0);
  return HWORK.tail(nf + 1, np);
}

}  // namespace kal
