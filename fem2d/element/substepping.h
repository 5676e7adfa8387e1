// Elasto-plastic stress re-evaluation with substepping for a shortened increment.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// Re-evaluates the stresses of the elasto-plastic objects (types 3 and 4) for the increment
// DTSTEP(1) that the time-step controller shortened from DTSOLV; EFEPS_OLD: the previous
// effective strain rates; RESINC, ELRTIP: the step's result increments (STPLP.NSNAP per
// element) and point strain rates (four per element) that the re-evaluated elements rewrite
// (empty: none); EFRPAIR: the effective-strain-rate pair of the elements (rows e and
// e + NUMEL) that a rate-dependent flow stress reads with "KAL_EFRATEON.DAT"; flag (out) 1
// when it substepped. Without elasto-plastic objects there is nothing to re-evaluate (flag
// 0). A point whose stress return does not converge over the shortened increment ends the
// run through the error stop (code kStopStressFailure) before anything is committed.
void EPSUBS(double DTSOLV, View<double> EFEPS_OLD, View<double> RESINC, View<double> ELRTIP,
            View<double> EFRPAIR, std::int32_t& flag);

}  // namespace kal
