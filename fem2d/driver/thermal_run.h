// The services that the thermal step manager uses in a run without deformation: the user
// mesh hook at the start and end of a step, and the database write and the stop criteria of
// the deformation loop's step completion, over the driver's work arrays.
#pragma once

#include "fem2d/common/view.h"

namespace kal {

// Installs THHOOK for a thermal run over these arrays (kept until the next call).
void installThermalRunHooks(View<double> RWORK, View<double> HWORK, View<std::int32_t> IWORK,
                            View<double> BNDRY, View<double> DESIGN, View<std::int32_t> RUNA);

}  // namespace kal
