// Elastic constants of an element over the step (ELPSTP): Young's modulus, Poisson's ratio
// and the expansion coefficient with their temperature rates, for a single material or a
// phase mixture, into ELPBLK (fem2d/common/plasticity_blocks.h) and PTYE.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// m: material; Ts, Te: element temperature at the start and the end of the step; Tx: an
// extra temperature (ALPREF); x2, x3: second and third table arguments; objType: OBJTYP of
// the element's object (2: the expansion coefficient is the end value). Phase mixtures
// (PHSMTR.NPHASE > 0) average 1/E, nu/E and alpha over the phases with MATCUR.PHSFRC. A
// fraction sum not above 0 stops the run (stop code 1008), a modulus not above 0 too
// (1004).
void ELPSTP(std::int32_t m, double Ts, double Te, double Tx, double x2, double x3,
            View<double> MATREC, View<double> TABDAT, View<std::int32_t> TABDIR,
            std::int32_t objType);

}  // namespace kal
