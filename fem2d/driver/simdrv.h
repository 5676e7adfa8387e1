// The simulation driver: the run-wide control files, the run arrays and the route of the
// run to its step loop; and the column-range helper of the same code family.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// Runs the simulation between the start-up and the run stop: reports the job as running,
// reads the optional control files of the working directory, allocates the run arrays,
// calls the set-ups of the solver choice, solidification, optimisation and trapped gas, and
// hands the run to the step loop chosen by the run type; releases the run arrays when the
// loop returns. RWORK, HWORK, IWORK, RSCR and ISCR as allocated by the top routine (the
// item directories locate the items inside them).
void SIMDRV(View<double> RWORK, View<double> HWORK, View<std::int32_t> IWORK, View<double> RSCR,
            View<std::int32_t> ISCR);

// The routes of a run.
enum class SimRoute {
  StepLoop,     // deformation step loop STPMGR
  NoStep,       // a deformation run without deforming objects: no step is computed
  Thermal,      // step manager of runs without deformation HITMGR
  SteadyState,  // steady-state machining driver SSTDRV
};
// Run types 1 and 3 are deformation runs (the step loop when IOBKND is 1, 2 or 3); every
// other run type goes to HITMGR, or to SSTDRV in the machining mode (IPRMOD 3) with an ALE
// interval NALEST below 1.
SimRoute simRoute(std::int32_t IRUNTP, std::int32_t IOBKND, std::int32_t IPRMOD,
                  std::int32_t NALEST);

// Range of a table A of n rows of ld values (row i starts at (i - 1) x ld + 1): over column
// col of rows 1..n; with col 0 over the first column, or over the length of each row's
// first two values when ld is 2. amin starts at 10000 and amax at -10000; a value replaces
// either only when it is smaller or greater (an empty range keeps the start values).
void COLMNX(const double* A, std::int32_t ld, double& amin, double& amax, std::int32_t n,
            std::int32_t col);

}  // namespace kal
