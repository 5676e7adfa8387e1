// The latent-heat branches of the temperature iteration: the increment lag at nodes that
// change zone, the latent heat of transformations as a working source (source-based
// method), the mushy-zone checks that decide convergence, and the release store kept
// consistent over substeps and refinements.
#pragma once
#include <cstdint>
#include <vector>

#include "fem2d/common/view.h"
#include "fem2d/thermal/solidification.h"

namespace kal {

// What the iteration does after the decision of one iteration.
enum class IterationOutcome { Converged, Next, Failed };

// The working arrays and words of one call of the temperature iteration with latent heat.
struct LatentIteration {
  std::vector<double> DTLAG, TRLTMP, PHSINC, workSource;
  std::vector<std::int32_t> SLFLAG;
  // Step-start copies restored on refinement; the substep-start release store.
  std::vector<double> entrySource, entryOldSource, stepStore, substepStore;
  // Latent heat and melting point per node of a pure material (enthalpy method, from the
  // assembly); the step-start liquid shares.
  std::vector<double> LATCAP, MELTTM, stepLiquid;
  // The phase fractions at entry (restored on refinement) and under iteration (committed
  // after a converged substep), source-based method.
  std::vector<double> entryFractions, workFractions;
  double substepStart = 0.0, substepLength = 0.0;  // the substep under iteration
  std::int64_t incRow = 1;                         // row length of the transformation increments
  bool entryDone = false, sourceStarted = false;
  std::int32_t ISTART = 0;

  // Allocation and the step-start copies (nothing when LHMODE is 0).
  void begin(std::int32_t numnp, std::int32_t numel);
  // A refinement restarts the step: sources and release store as at entry.
  void restart();
  // Substep start (time t0, length dt): flags, words and trial temperatures.
  void beginSubstep(View<double> TN, double t0, double dt);
  // Iteration k before the assembly: solidification set-up while a temperature is missing,
  // the working source, the flag reset and the lag at flagged nodes.
  void beforeAssembly(std::int32_t k, View<double> TN, View<double> DT);
  // Iteration k after SKYSCL: the lag is put back at flagged nodes.
  void afterScaling(std::int32_t k, View<double> DT);
  // Iteration k after the new increments.
  void afterSolve(std::int32_t k, View<double> DT);
  // Convergence decision of iteration k with the relative error norm E.
  IterationOutcome decide(std::int32_t k, double E, View<double> TN, View<double> DT);
  // The transformation update of the trial temperatures: the working fractions from the
  // committed ones, advanced over the substep by the second manager with the increments
  // into PHSINC.
  void transformationUpdate(View<double> DT);
  // After a converged substep: sources and phase fractions moved on, the release store kept.
  void commit();
  // After a converged substep, before TN += DT: the nodes of a pure material that reach the
  // melting point are held there until their latent heat is spent (DT is changed).
  void holdAtMelting(View<double> TN, View<double> DT, View<double> CAP);
  // The nodal source of the end of the substep for THTUPD.
  View<double> endSource(View<double> SRC);
};

// The scan arrays of the model for the solidification routines.
SolidScanArgs solidScanArgs(View<double> T, View<double> DT, View<double> DFRAC);

}  // namespace kal
