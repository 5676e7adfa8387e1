// The steady temperature field of the machining mode: the steady convection-diffusion
// equation of all thermal objects on the fixed mesh (conduction with Galerkin weights, heat
// carried by the velocity field with streamline-upwind weights, no time term), with the
// die-contact and boundary heat terms, solved in unsymmetric profile storage.
#pragma once
#include <cstdint>
#include <vector>

#include "fem2d/common/steady_blocks.h"
#include "fem2d/thermal/temperature_iteration.h"

namespace kal {

// The system of one call of the steady step driver: the equation numbers, the diagonal
// addresses SKYDIA (sys.DIAG), the lower-row profile (sys.A) and the right-hand side
// (sys.F) of the temperature system, and the upper-column profile.
struct SteadySystem {
  ThermalSystem sys;
  std::vector<double> upper;
};

// Numbers the equations (renumbering and its report as the thermal step manager does) and
// sizes both profiles; the contact pair table is sys.CNPAIR.
void steadySystemSetup(SteadySystem& S);

// SSTITR: the steady temperatures of one step into NODTMP. Each substep (TMPSUB, when an
// allowed change per substep is set and the step size is not set by the die) takes the
// boundary tables at its time, sets the free temperatures to 0 and makes passes (at most
// MAXTIT): assembly (SSTASM), die-contact conduction (SSTCNT), boundary heat (SSTBND), heat
// loads, prescribed temperatures by penalty and the solve of the correction of the current
// temperatures; the free temperatures move 0.8 of the way to the solution (all the way in a
// linear problem, which ends after one pass) until the relative error norm is below the
// tolerance. Then the temperature caps and SSTFLR; the change of the step is kept for the
// next substep choice and in real item 59.
void SSTITR(SteadySystem& S, std::int32_t passIndex, SteadyRun& run);

// SSTASM: clears F and both profiles, then adds the element matrices of every thermal object
// at the temperatures TN + THETA DT.
void SSTASM(SteadySystem& S, View<double> TN, View<double> DT, SteadyRun& run);

// SSTFLR: for each plastic object (type 1): the steady-state test on its largest temperature
// (a change below 2 % of it against SSNORM word 1 sets SSCONV word 1; SSNORM word 1 takes
// it), then, with more than one node, every temperature is raised to the lowest temperature
// of its prescribed nodes (code 1; 0 when it has none).
void SSTFLR(View<std::int32_t> OBJTBL, View<std::int32_t> codes, View<double> TN,
            std::int32_t NUMOBJ, SteadyRun& run);

}  // namespace kal
