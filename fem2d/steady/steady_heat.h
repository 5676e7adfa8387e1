// The heat terms of the steady temperature step that do not come from its element matrices:
// the heat generated in the step (deformation heat with upwind weights, friction heat at the
// contacts) before the iteration, and inside each pass the conduction across the contacts
// and the heat exchange of the free boundary with the environment, assembled into both
// profiles of the unsymmetric system.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"
#include "fem2d/steady/steady_temperature.h"

namespace kal {

// The share of the friction heat of a contact that the steady step gives the slave side.
inline constexpr double kSteadyHeatPartition = 0.75;

// SSTIFH: the heat generated in the previous step (real item 130) takes that of real item 38,
// which is cleared with the right-hand side; in a coupled step (deformation-heat word 1 or
// run type 3) the deformation heat (SSHGEN) and the friction heat of the contacts (SSIFHT)
// are generated into real item 38.
void SSTIFH(SteadySystem& S);

// SSHGEN: the heat of plastic deformation of every element of the objects that are neither
// rigid nor elastic whose strain rate reaches the object's limiting strain rate, with the
// upwind weights of the element at its temperature (SSHGEL), into Q.
void SSHGEN(View<double> Q, SteadySystem& S);

// SSIFHT: the friction heat of the active contact pairs into Q, the slave side taking
// kSteadyHeatPartition of it.
void SSIFHT(View<std::int32_t> CNPAIR, View<double> Q);

// SSTCNT: the interface conductance of every active contact pair into both profiles and its
// loads into F (timer 15), at the temperatures TN; codes are the nodal thermal codes that
// the contact marks (IFMARK).
void SSTCNT(SteadySystem& S, View<double> TN, View<std::int32_t> codes);

// SSTBND: the heat exchange of the boundary edges with the environment (convection,
// radiation, heat flux, boundary-condition records, user routines) into both profiles and
// F, at the temperatures TN + DT, with the tables at time t over the step dt; the contact
// marks of the codes are reset afterwards.
void SSTBND(SteadySystem& S, View<double> TN, View<double> DT, View<std::int32_t> codes,
            View<double> flux, double t, double dt);

}  // namespace kal
