// The volumetric strain rate of a porous representative volume element under a prescribed
// trace of the macroscopic stress: the iteration of the porous yield condition that the
// time-table loading of a porous cell runs every step.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// Volumetric strain rate of a porous cell: adjusts the first n normal components of the
// strain-rate tensor (D11, D21, D12, D22 in D; D33) until the trace is consistent with the
// prescribed stress P (the trace of the macroscopic stress, three times its mean). The
// porous coefficients come from PORCOF at density R. OBJRC: the object's real record; OBJROW its
// OBJTBL row; MATNUM the element material numbers. Ends the run through the run stop when 100
// corrections do not converge.
void PORRVE(View<double> MATREC, double R, double* D, double& D33, View<double> OBJRC, double TEMP,
            View<std::int32_t> OBJROW, View<std::int32_t> MATNUM, View<double> TABDAT,
            View<std::int32_t> TABDIR, double EPS, double P, std::int32_t n);

}  // namespace kal
