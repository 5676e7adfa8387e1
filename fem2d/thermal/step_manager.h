// The step manager of everything that is not the velocity solution: heat-treatment runs
// (run type 2) and the temperature part of coupled deformation steps.
#pragma once
#include <cstdint>

#include "fem2d/common/solver_slot.h"
#include "fem2d/common/view.h"
#include "fem2d/thermal/heat_matrices.h"

namespace kal {

// Services of the run that the thermal step manager uses when it closes a step of a
// thermal run; the simulation driver installs them before it calls HITMGR.
//   meshHook(stage, pass): the user mesh hook (stage 0 at the start of a step, 1 after);
//   writeStep(): packs the run-control words and writes step StepNo to FOR003; a failed
//                write ends the run;
//   stopTest(flag): the stop criteria after a written step; a criterion met ends the run.
struct ThermalRunHooks {
  void (*meshHook)(std::int32_t stage, std::int32_t pass) = nullptr;
  void (*writeStep)() = nullptr;
  void (*stopTest)(std::int32_t& flag) = nullptr;
};
inline ThermalRunHooks THHOOK;

// Runs all requested steps of a run without deformation (run type 2), or one temperature
// pass of a coupled step (run type 3, or 1 with a field module on). Arguments: the work
// arrays, the node block, boundary blocks 1 and 2, the step scratch arrays, run integer
// arrays A (the contact pair table) and B, the objective records, the design data, run real array
// C, a scratch word, the gas-pocket integers and reals and the induction block. The solver
// instance of the temperature system is the one in `solver` when the caller keeps it from
// call to call (the deformation loop), else one of this call's own.
void HITMGR(View<double> RWORK, View<double> HWORK, View<std::int32_t> IWORK,
            View<std::int32_t> NODBLK, View<std::int32_t> BNDBK1, View<std::int32_t> BNDBK2,
            View<double> RSCR, View<std::int32_t> ISCR, View<std::int32_t> RUNA,
            View<std::int32_t> RUNB, View<double> OBJRCS, View<double> DESIGN, View<double> RUNC,
            std::int32_t& scratch, View<std::int32_t> GASINT, View<double> GASREL,
            View<double> INDBLK, SolverSlot* solver = nullptr);

// The heat sources of the previous pass (real item 130) take those of real item 38, which
// are cleared; returns item 38 (empty when the model has no heat sources).
View<double> restartHeatSources();

// Heat sources of a pass: the previous sources kept, the current ones cleared, then the
// heat of plastic deformation and the friction heat of the contact pairs in CNPAIR
// (IDHGSW 1 or a coupled step).
void HTSRCS(View<std::int32_t> CNPAIR);

// The friction heat of the contact pairs of CNPAIR (IFNM.NIFREC records) into the nodal heat
// sources Q; partition: the slave side's share of every pair (negative: by the
// conductivities of the two sides, half on rigid dies).
// With `design` (a temperature sensitivity pass) the design derivatives instead (IFCHGN).
void frictionHeat(View<std::int32_t> CNPAIR, View<double> Q, double partition = -1.0,
                  const DeformationHeatDesign* design = nullptr);

// The design derivatives of the heat sources of HTSRCS in a temperature sensitivity pass of a
// run with deformation: the deformation heat and the friction heat of the pairs of CNPAIR,
// added to column IDV + 6 NDV of design.SENNOD.
void heatSourceDerivatives(View<std::int32_t> CNPAIR, const DeformationHeatDesign& design);

// Heat-transfer words from the real run-control block, once per run.
void loadHeatWords();

// The thermal tables of the run that interpolation needs at least two points of, the
// convection coefficient and, when timeStep is set in a run of run type 2, the time step
// (from the time-step table when timeStepTable is set and the run has one): a value that
// cannot serve stops the run (code 1012).
void checkThermalTables(bool timeStep = true, bool timeStepTable = true);

// The contact that the temperature system of a call sees, rebuilt from the current mesh:
// the material list, the heat-transfer marks of the node codes (nodes of meshed boundaries
// that touch another boundary), then the primary pairs of the pair table CNPAIR built afresh
// from the node codes, without release, tracking or run-end entries (timer 16). In a coupled
// step this replaces the pairs of the velocity solution; the next contact update of the step
// loop builds those again. ENTEND, NODTCH: boundary blocks 1 and 2; OSCREC: run array B.
void heatTransferContact(View<std::int32_t> ENTEND, View<std::int32_t> NODTCH,
                         View<std::int32_t> CNPAIR, View<std::int32_t> OSCREC);

// The increment DTSTEP(1) = DTMAX of pass k of a run that takes its own steps. In the
// step-size mode of the primary die's movement (mode 3) DTMAX is DTMIN when none is planned
// (neither: the missing movement control is listed and the run stops, state 6) and, from the
// second pass on, the proposal DTNEXT of the thermal step control when positive. Then it is
// cut to the time left before the time limit and raised to DTMIN (the minimum wins).
void stepIncrement(std::int32_t k);

// Closes pass k of a run that saves its own steps: timers 1-3 stopped, TLOCAL and TIMNOW
// advanced by DTSTEP(1), die wear, the user mesh hook after the step, the end-of-step
// update (stage 3), the object averages, NSTPLF lowered, the step written (THHOOK) and
// StepNo advanced.
void closeThermalStep(std::int32_t k, View<double> HWORK);

}  // namespace kal
