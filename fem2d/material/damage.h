// Ductile damage accumulation of an accepted deformation increment.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// Advances the damage records (real item 39) of every element of the deforming objects
// (types 1 and 3 and above) over the increment DT by the criterion of the element's
// material. IPRATE: point rates (4 per element); IPDMG: point damage records; NODDMG: the
// nodal damage part of item 39; NODECT: elements per node; ELMAVS: element-mean stresses;
// NC: stress components. A run whose damage item has no records (row length 0) carries no
// damage and nothing changes.
void DMGACC(double DT, View<double> IPRATE, View<double> IPDMG, View<double> NODDMG,
            View<std::int32_t> NODECT, View<double> ELMAVS, std::int32_t NC);

}  // namespace kal
