// The step manager of everything that is not the velocity solution: heat-treatment runs
// (run type 2) and the temperature part of coupled deformation steps.
#pragma once
#include <cstdint>

#include "fem2d/common/solver_slot.h"
#include "fem2d/common/view.h"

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

// Heat sources of a pass: the previous sources kept, the current ones cleared, then the
// heat of plastic deformation and the friction heat of the contact pairs in CNPAIR
// (IDHGSW 1 or a coupled step).
void HTSRCS(View<std::int32_t> CNPAIR);

// Heat-transfer words from the real run-control block, once per run.
void loadHeatWords();

}  // namespace kal
