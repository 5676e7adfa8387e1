// Classification of the induction objects of a run.
#pragma once
#include "fem2d/common/view.h"

namespace kal {

// Marks the objects heated by induction (INDBLK). This build holds no induction heating:
// a run with induction stops as not available.
void INDOBJ(View<double> INDBLK);

}  // namespace kal
