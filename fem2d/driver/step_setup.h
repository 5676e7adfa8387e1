// Set-up of the deformation step loop, its step arrays and work blocks, the loop's own
// switch files ("RIGID.DAT", "CNSI.DAT", "KAL_EFRATEON.DAT", "FLOAT.DAT", "IWOUT.DAT",
// "DTSUB.DAT") and the end of the run.
#pragma once
#include <cstdint>

#include "fem2d/common/driver_blocks.h"  // LPSW
#include "fem2d/common/step_arrays.h"

namespace kal {

inline constexpr int kRigidUnit = 98;
inline constexpr int kIwoutUnit = 13;

// The work blocks given back on a stop path: SEFOLD and URZOLD only (stops at a step
// start), or all of them (stops after a cut and the write-error stop).
enum class WorkBlocks { StepStart, All };
void giveBackWorkBlocks(StepArrays& A, WorkBlocks which);

// Reads "DTSUB.DAT": when it exists, the line "INFO: DTSUB IS SET TO 1 " and w := 1.0.
void RDDTSB(double& w);

// Set-up of the loop, in its fixed order: step arrays, integration-point start values,
// old stop report, switch files, start-step number, model checks, spring, press, stop
// criteria and rolling set-ups. Ends with ISTEPR = 1 and NSTPRN the loop limit. A model
// error stops the run.
void setUpStepLoop(StepArrays& A);

// End of the run: record 1012, release of the work blocks and step arrays, objective
// evaluation. Returns to the caller of the loop.
void endOfRun(StepArrays& A);

// One trapped-pocket detection pass (when the run has pockets): the pockets of the current
// geometry, their pressures and the pocket file, which names `geometryStep`, the stored step
// whose geometry the pass sees.
void trappedGasPass(StepArrays& A, std::int32_t geometryStep);

}  // namespace kal
