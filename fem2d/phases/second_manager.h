// The second phase-transformation manager TRNNA: absolute volume fractions, every active
// transformation of an element evaluated on its own with an adaptive number of sub-steps,
// each increment applied at once (earlier pairs change the fractions later pairs see), the
// fractions of each element renormalised to a sum of 1, suspicious sums and cyclic
// transformations reported. It feeds the latent-heat bookkeeping of the solidification
// routines: the time increment of the update (LTNH.TRNDT), the direction of the pair under
// evaluation (SOLID.LHTDIR) and the direction found per object (SOLID.OBJDR2).
#pragma once
#include <cstdint>

#include "fem2d/phases/first_manager.h"

namespace kal {

// Advances the fractions of every element of a mixture material over [t0, t0 + dt] (nothing
// when IPHASE is 0). TRNINC holds afterwards the volume each transformation moved; TRNSTA
// is written only by user kinetics routines; RADIUS is the radius of model 9.
void TRNNA(const PhaseStepArgs& a);

// The number of sub-steps of a pair: 1 with latent-heat coupling, else by the element's
// temperature change dT over the step and the step length dt.
std::int32_t substepCount(double dT, double dt, std::int32_t latentMode);

}  // namespace kal
