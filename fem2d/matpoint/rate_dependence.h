// Whether the flow stress of the elasto-plastic materials depends on the strain rate,
// decided from the material data alone: RATDEP (DRVSW.ICNVAR: 0 independent, 1 dependent,
// 10 forced by "KAL_RAT.DAT") and the run flag RATSET (DRVSW.ICNVR2).
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// Flag 1 when the table values (strain index fastest, then rate, then temperature) are the
// same along the rate axis in every plane, or when the rate axis has at most one point.
void TBLVAR(const double* strainAxis, const double* rateAxis, const double* tempAxis,
            const double* V, std::int32_t Ns, std::int32_t Nr, std::int32_t Nt, std::int32_t& flag);

// Result 1 when material m (or a phase of the mixture m) is rate-dependent, else 0; a
// result of 10 is left as it is.
void RATMAT(std::int32_t m, View<double> MATREC, View<double> TABDAT, View<std::int32_t> TABDIR,
            std::int32_t& result);

// Scans the plastic, elasto-plastic and user objects and sets RATSET once one of their
// materials is rate-dependent; after that it returns at once.
void RATCHK(View<double> MATREC, View<double> TABDAT, View<std::int32_t> TABDIR,
            View<std::int32_t> OBJTBL, View<std::int32_t> ELMMAT);

}  // namespace kal
