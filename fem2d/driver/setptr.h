// Item directories and control words of the run, unpacked from the start step.
#pragma once
#include <cstdint>

#include "fem2d/common/item_names.h"
#include "fem2d/common/items.h"
#include "fem2d/common/view.h"

namespace kal {

// Fills IPTRTB and RPTRTB from the stored directory at the head of IWORK, copies the run
// text (integer item 14) into RUNTXT and unpacks the run-control blocks RUNCTI (integer
// item 9) and RUNCTR (real item 4) and the timer statistics (real item 5) into the shared
// control words. The only word written into IWORK is RUNCTI word 57 (0 becomes 1).
// A start step whose directory, items or parameter-table sizes do not fit the arrays and
// tables they address gets a listing message and an orderly stop.
void SETPTR(View<double> RWORK, View<std::int32_t> IWORK);

// Publishes in ADS3 the positions and row lengths of the nodal parts of real items 35, 39
// and 30 (feature words 61, 60 and 62 equal to 2), with n = RUNCTI word 28 (NUMEL).
void SETOFS(View<std::int32_t> IWORK);

// The view of integer item k (1..62) or real item k (1..129) inside the given work array,
// located through IPTRTB or RPTRTB, from its position to the end of the array.
View<std::int32_t> intItemIn(View<std::int32_t> IWORK, item::IntItem k);
View<double> realItemIn(View<double> RWORK, item::RealItem k);

}  // namespace kal
