// Die movement of an increment: the speed, load and rotation of every die-control record
// from its definition, the die models, the largest relative speed of every pair of records,
// and the boundary values of the step from time tables.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// Die movement at the start of every increment (before contact detection). RWORK and
// IWORK are the work arrays of the run (their items are located through the directories);
// OBJHDR the per-object rows of the step header (row length NP).
void DIEMOV(View<double> RWORK, View<double> OBJHDR, View<std::int32_t> IWORK);

// Speed, load and rotation of records 1..NUMBDY from their definitions (constant, table,
// user routine, path). IPRDIE: the primary die (its stroke is a table argument).
void DIESET(View<double> TABDAT, View<double> BNDRY, View<std::int32_t> TABDIR, std::int32_t NUMBDY,
            std::int32_t IPRDIE, View<double> OBJHDR);

// Largest relative speed of every pair (i, j) of records into word 12 of the pair records
// (i, j) and (j, i) of BRELTN. URZ with row length NDOF, RZ with row length 2, BNDNOD the
// boundary node lists.
void RELSPD(View<double> BNDRY, View<double> BRELTN, View<double> URZ, View<double> RZ,
            View<std::int32_t> BNDNOD, std::int32_t NUMBDY);

}  // namespace kal
