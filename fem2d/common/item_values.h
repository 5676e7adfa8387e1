// Reading the work arrays by item with a fallback: row lengths clamped for indexing, and a
// value that reads as 0 where the item does not hold it.
#pragma once
#include <cstdint>

#include "fem2d/common/items.h"

namespace kal {

// Row length of a real item: at least 0, and at least 1 for indexing.
std::int64_t rowLength0(item::RealItem k);
std::int64_t rowLength1(item::RealItem k);

// Value w of row r of real item k (row length at least 1), 0 when the item does not hold it.
double itemValue(item::RealItem k, std::int64_t r, std::int64_t w);

// Word w of row r of the nodal part of an element-state item (ADS3 word a, 1 effective
// strain, 2 damage, 3 stresses), 0 when the work array does not hold it.
double nodalCopy(int a, std::int64_t r, std::int64_t w);

// n := the row length of ELMSTS (real item 30); 16 gives 4, 24 gives 6, any other width
// is returned unchanged.
void NSTRCP(std::int32_t& n);

}  // namespace kal
