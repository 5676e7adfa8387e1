// Start values of the integration-point arrays of the elasto-plastic objects.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// Fills the per-integration-point arrays (four points per element) from the element arrays
// ELMSTS (real item 30) and real items 35 and 51. IPSIG: real item 139 of the step scratch
// array; EP1, EP7: the first and the seventh elasto-plastic storage arrays; nstr: the number
// of stress components. Called only for models with elasto-plastic or user objects.
void IPFILL(View<double> IPSIG, View<double> EP1, View<double> EP7, View<double> ELMSTS,
            View<double> ITEM35, View<double> ITEM51, std::int32_t nstr);

// True when the element tensor state (real item 51) is stored: a row of at least nc words
// per element; otherwise the point back stresses start at zero and are not stored back.
bool elementTensorStateStored(View<double> ITEM51, std::int32_t nc);

}  // namespace kal
