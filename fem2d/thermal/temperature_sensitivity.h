// The temperature sensitivity solve of an optimisation run: after every converged substep
// of the temperature iteration the design derivative of the substep's heat balance is
// assembled for each design variable (the element and boundary routines in a sensitivity
// pass) and solved with the temperature matrix of the substep.
#pragma once
#include <cstdint>
#include <functional>

#include "fem2d/common/view.h"
#include "fem2d/thermal/temperature_iteration.h"

namespace kal {

// Assembles into sys.F the pseudo-load of the current design variable (OPTIM1.IDV) from the
// design derivatives dT0 of the start temperatures (one per node).
using TemperaturePseudoLoad = std::function<void(View<double> dT0)>;

// The nodal sensitivities of the run's design-data record sys.DESIGN (real section 99, row
// length RSECTN(99)); a record whose section does not fit ends the run (damaged record).
View<double> temperatureSensitivities(const ThermalSystem& sys, std::int32_t columns);

// What a call of SENTMP reads of the substep: the start temperatures TN and increments DT,
// the nodal temperature codes, and the start time t0 and length dt of the temperature step.
struct SubstepTemperatures {
  View<double> TN, DT;
  View<std::int32_t> codes;
  double t0 = 0.0, dt = 0.0;
};

// After a converged substep: returns at once while the optimisation flag is 0. With the
// sensitivity switch, for each design variable k, the pseudo-load from the accumulated
// sensitivities (column k) is solved with the substep's matrix (a copy of sys.A: the skyline
// factors, or the assembled matrix for the sparse and conjugate-gradient solvers); the
// solution goes to column NDV + k (0 at nodes of code 1) and, when IOPT(9) is 1, is added to
// column k. Thermal runs only: runs with deformation and interface heat transfer stop as not
// available. Then, for the temperature design kinds (20-29) with the main objective 60, the
// measured temperatures of the nodes whose times fall in the step (its start included on the
// run's first call only) add their squared deviations from the computed ones, interpolated
// linearly over the step, to OBJVAL(0) (divided by the number of all records) and with the
// sensitivities to OBJVAL(k); objective 61 (located points) stops as not available.
void SENTMP(ThermalSystem& sys, const SubstepTemperatures& s,
            const TemperaturePseudoLoad& pseudoLoad);

// The start of a run: the next call of SENTMP is the run's first.
void resetTemperatureSensitivity();

}  // namespace kal
