// Kinetics of the second transformation manager: NAKDRV gives, for one ordered phase pair of
// one element and one sub-step, the absolute volume fraction Q that moves from the parent
// to the product phase. It reads the records and data lists of the first manager's
// kinetics without storage of its own, can cap the product fraction, and advances the JMAK
// models by a fictitious time (JMKSCL, JMKINC) instead of a rate and an incubation sum.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"
#include "fem2d/phases/phase_data.h"

namespace kal {

// One evaluation of a pair: its record, the sub-step state (T at the end of the sub-step,
// dT the change over the sub-step), the parent and product fractions Fp, Fq and, for model
// 6, the product total P6.
struct PairEvaluation {
  View<double> record;
  View<double> TABDAT;
  View<std::int32_t> TABDIR;
  ElementState st;
  double* state = nullptr;  // the pair's kinetics state (written by a user routine)
  double Fp = 0.0, Fq = 0.0, P6 = 0.0;
};

// Q >= 0 of the pair over the sub-step (models 1 to 8, 14 and the user routines; 9 is
// called by the manager itself).
void NAKDRV(PairEvaluation& p, double& Q);

// JMAK increment Q of the product fraction Fq over dt, below the cap when capped; unless
// "KAL_SCL.DAT" exists it is scaled by Fp / (1 - Fq).
void JMKSCL(double b, double n, double dt, std::int32_t capped, double cap, double Fp, double Fq,
            double& Q);

// dX of X = 1 - exp(-b t^n) over dt from the fictitious time of X (0 outside [0, 1], and
// when b or n is not positive).
void JMKINC(double b, double n, double dt, double X, double& dX);

}  // namespace kal
