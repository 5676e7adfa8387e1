// The start-step reader: loads the start step of the run into the work arrays.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// Loads the start step from "FOR003" into RWORK, HWORK (the step header) and IWORK and
// sets the step-header layout words of HEAD. Ends the run with stop state 5 on failure.
void RDSTRT(View<double> RWORK, View<double> HWORK, View<std::int32_t> IWORK);

}  // namespace kal
