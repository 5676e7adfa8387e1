// The work arrays of a run and the lookup of items through the item directories.
#pragma once
#include <cstdint>

#include "fem2d/common/blocks.h"
#include "fem2d/common/item_names.h"
#include "fem2d/common/view.h"

namespace kal {

// The arrays of the current run (owned by the top routine). Sizes are element counts.
struct WorkArrays {
  double* RWORK = nullptr;
  std::int64_t nRWORK = 0;
  std::int32_t* IWORK = nullptr;
  std::int64_t nIWORK = 0;
  double* HWORK = nullptr;  // step header of the start step (STEPHDR values plus 26 spare)
  std::int64_t nHWORK = 0;
  double* RSCR = nullptr;  // real step scratch: items 130..139 and the elasto-plastic storage
  std::int64_t nRSCR = 0;
  std::int32_t* ISCR = nullptr;  // integer step scratch: items 63..69
  std::int64_t nISCR = 0;
};
inline WorkArrays WORK;

inline constexpr int kRealScratchFirst = 130;
inline constexpr int kIntScratchFirst = 63;

// A real item: its view from its position to the end of its base array, with its row
// length. Items 130..139 live in RSCR, the others in RWORK.
View<double> ritem(item::RealItem k);
// An integer item: items 63..69 live in ISCR, the others in IWORK.
View<std::int32_t> iitem(item::IntItem k);

// Number of values an item holds: from its start to the next item that starts behind it
// in the same base array (items are laid out in their number order, so an item that
// shares its start with a later one holds nothing); 0 for an item without a row length.
std::int64_t itemValues(item::RealItem k);
std::int64_t itemValues(item::IntItem k);

// The directory entries of an item: its first position and its row length.
inline std::int32_t& itemStart(item::RealItem k) { return ADS2.RPTRTB(k); }
inline std::int32_t& itemStart(item::IntItem k) { return ADS1.IPTRTB(k); }
inline std::int32_t& rowLength(item::RealItem k) { return ADS2.RPTRTB(item::kRealRowLengths + k); }
inline std::int32_t& rowLength(item::IntItem k) { return ADS1.IPTRTB(item::kIntRowLengths + k); }

// OBJHDR: the per-object rows of the step header HWORK, from position NF + 1 with row
// length NP as kept in the HEAD block when the start step was loaded (NF 34 and NP 100 when
// not set). Empty when the header holds no object row.
View<double> objectHeaderRows(View<double> HWORK);

// The die section of a nodal vector (URZ, NODFRC, EQNNUM): the rows of NDOF + 1 values of
// the die-control records after the NDOF x NUMNP nodal values (empty when the vector does
// not reach them).
template <class T>
View<T> dieSection(View<T> v, std::int32_t ndof) {
  const std::int64_t offset = std::int64_t(RSCE.NUMNP()) * ndof;
  if (ndof < 1 || v.extent() <= offset) return View<T>(v.data(), ndof + 1, 0);
  return View<T>(&v(offset + 1), ndof + 1, v.extent() - offset);
}

}  // namespace kal
