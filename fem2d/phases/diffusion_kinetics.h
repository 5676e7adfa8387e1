// Two kinetics models of the second manager that follow neither the JMAK nor the threshold
// pattern: diffusion-controlled growth of spherical precipitates (model 9, DIFFKN, the
// radius growing by the parabolic law driven by the supersaturation of the matrix) and the
// solid/liquid change over a temperature interval (model 14, SLTRNS).
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

struct DiffusionArgs {
  View<double> TRNREC, TABDAT;
  View<std::int32_t> TABDIR;
  View<double> RADIUS;  // precipitate radius per element (kept by the caller for the run)
  std::int32_t NMSZLS = 0;
  std::int32_t IUNITS = 1;  // 1: temperatures in degrees Celsius (absolute: + 273)
};

// Q moved from phase i to phase j of element e over the sub-step s (temperature Ts at its
// end, change dTs, length dt); pass is the caller's step counter: at the first sub-step of
// the first step every radius restarts at 5.
void DIFFKN(const DiffusionArgs& a, std::int32_t i, std::int32_t j, std::int32_t e, double Ts,
            double dTs, double Fp, double Fq, double& Q, double dt, std::int32_t s,
            std::int32_t pass);

// The growth constant lambda of the parabolic law R = 2 lambda sqrt(D t) at the
// supersaturation omega: the root of lambda^2 (1 - sqrt(pi) lambda exp(lambda^2)
// erfc(lambda)) = omega / 2 (erfc of the C library) by bisection on [1e-6, 10.000001]. Without a
// root in the bracket: 0 when omega is at or below 0, the bracket's upper end when omega is too
// large.
double growthConstant(double omega);

// Q of the solid/liquid change: C = (A, B, Ta, Tb) of the pair's data list.
void SLTRNS(const double* C, double Ts, double dTs, double Fp, double Fq, double& Q);

}  // namespace kal
