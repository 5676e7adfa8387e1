// The temperature sensitivity solve of an optimisation run: after every converged substep
// of the temperature iteration the design derivative of the substep's heat balance is
// assembled for each design variable (the element and boundary routines in a sensitivity
// pass) and solved with the temperature matrix of the substep.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "fem2d/common/view.h"
#include "fem2d/thermal/temperature_iteration.h"

namespace kal {

// Assembles into sys.F the pseudo-load of the current design variable (OPTIM1.IDV) from the
// design derivatives dT0 of the start temperatures and the current estimate dInc of those of
// the increments (one per node) and, in runs with deformation, dXY of the node coordinates
// (two per node; empty in runs without); true when the load depends on dInc.
using TemperaturePseudoLoad =
    std::function<bool(View<double> dT0, View<double> dInc, View<double> dXY)>;
// Assembles into sys.F the part of that pseudo-load which depends on dInc (it is linear in
// dInc): the load with dInc less the load with zeros.
using TemperatureIncrementLoad = std::function<void(View<double> dInc)>;

// The nodal sensitivities of the run's design-data record sys.DESIGN (real section 99, row
// length RSECTN(99)); a record whose section does not fit ends the run (damaged record).
View<double> temperatureSensitivities(const ThermalSystem& sys, std::int32_t columns);

// What a call of SENTMP reads of the substep: the start temperatures TN and increments DT,
// the nodal temperature codes, and the start time t0 and length dt of the substep (the
// window of the measuring times follows the substep whose temperatures it interpolates).
struct SubstepTemperatures {
  View<double> TN, DT;
  View<std::int32_t> codes;
  double t0 = 0.0, dt = 0.0;
  // The first substep of the step: the heat sources of the step are new (the previous step's
  // become the previous ones); the later substeps of the step share them.
  bool firstOfStep = true;
};

// After a converged substep: returns at once while the optimisation flag is 0. With the
// sensitivity switch, for each design variable k, the pseudo-load from the accumulated
// sensitivities (column k) is solved with the substep's matrix (a copy of sys.A: the skyline
// factors, or the assembled matrix for the sparse and conjugate-gradient solvers); the
// solution goes to column NDV + k (0 at nodes of code 1) and, when IOPT(9) is 1, is added to
// column k. A pseudo-load that depends on the derivatives of the increments (radiation, values
// tabled over the surface temperature) is assembled and solved again with estimates of them
// that GMRES chooses, until a solve no longer changes its estimate; one that does not settle
// ends the run (code 1012). With `increments` the full pseudo-load is assembled once per
// design variable and the later solves take the part that follows the estimate alone. In runs with
// deformation the columns of variable k are 4 NDV + k (accumulated), 5 NDV + k (substep) and
// 6 NDV + k, 7 NDV + k (the heat-source derivatives of this and the previous step): at the
// first substep of a step the previous takes the current, which restarts at every substep
// from the derivatives of the deformation and friction heat (with deformation heat or in
// coupled steps); the pseudo-load then holds the mesh's change (coordinate columns 2k - 1, 2k)
// and theta times the current plus 1 - theta times the previous source derivative; the Joule
// heat of the heating kinds stops the pass there. Then, for the temperature design kinds
// (20-29) with the main objective 60 (at nodes) or 61 (at points located in the mesh; a point
// outside ends the run, code 1012), the measured temperatures whose times fall in the substep
// (its start included on the run's first call only) add their squared deviations from the
// computed ones, interpolated linearly over the substep, to OBJVAL(0) (divided by the number
// of all records) and with the sensitivities to OBJVAL(k).
void SENTMP(ThermalSystem& sys, const SubstepTemperatures& s,
            const TemperaturePseudoLoad& pseudoLoad,
            const TemperatureIncrementLoad& increments = {});

// What the sensitivity solves of the process have cost (for the benchmark programs): the
// design variables solved, the solves with a substep's matrix and the seconds they took.
struct TemperatureSensitivityWork {
  std::int64_t variables = 0, solves = 0;
  double seconds = 0.0;
};
TemperatureSensitivityWork& temperatureSensitivityWork();

// The start of a run: the next call of SENTMP is the run's first.
void resetTemperatureSensitivity();

// What the calls of SENTMP over a temperature step accumulate (the design-data record, the
// objective and its sensitivities, the first-call flag): kept at the start of the step and
// put back when the step is refined, so that its substeps count once.
struct TemperatureSensitivityState {
  std::vector<double> design, objective;
  bool first = true;
};
TemperatureSensitivityState keepTemperatureSensitivity(const ThermalSystem& sys);
void restoreTemperatureSensitivity(ThermalSystem& sys, const TemperatureSensitivityState& s);

}  // namespace kal
