// The state of the deformation step loop and the arrays it carries from step to step.
// The loop set-up fills them; the increment solution, the velocity iterations and the
// state updates read and write them through STEPAR and STPLP.
#pragma once
#include <cstdint>
#include <vector>

#include "fem2d/common/solver_slot.h"
#include "fem2d/common/steady_blocks.h"
#include "fem2d/common/view.h"

namespace kal {

// Persistent words of the loop (entered once per run).
struct StepLoopBlock {
  std::int32_t ISTEPR = 0;  // step counter of this run (1 for the first step taken)
  std::int32_t NSTPRN = 0;  // steps this run may take
  std::int32_t INCSTP = 0;  // increments started in the current step
  std::int32_t NFAIL = 0;   // failed attempts of the current increment
  std::int32_t ICONVG = 2;  // 2 before the first attempt, 0 while iterating, 1 converged
  std::int32_t ISTPDN = 0;  // step-complete flag
  std::int32_t ITRLST = 0;  // iterations of the current step (a cut adds 100)
  std::int32_t NFLSEQ = 0;  // failures since the last success, across increments
  std::int32_t IHYPSZ = 0;  // increment too large for a hyperelastic object
  std::int32_t IFLOOR = 1;  // 2 after the one extra attempt below the 1 % floor
  std::int32_t IDAMP = 0;   // numerical damping switch
  std::int32_t IDIESK = 0;  // die-movement skip flag
  std::int32_t NSTR = 4;    // stress components per element (4 or 6)
  std::int32_t NSNAP = 0;   // values per element in ELMSNP
  std::int32_t NCDV4 = 0;   // damage values per integration point
  // Appended by the step loop:
  std::int32_t ITRINC = 0;  // iterations of the last increment (left by the nonlinear iteration)
};
inline StepLoopBlock STPLP;

// The sixteen arguments of the loop and its step arrays. Views over storage that the
// loop owns (the vectors below) or that the driver passed in.
struct StepArrays {
  // Arguments of STPMGR.
  View<double> RWORK, HWORK;
  View<std::int32_t> IWORK;
  View<double> BNDRY;
  View<std::int32_t> NODBLK;  // driver's node block (argument 5)
  View<double> RSCR;
  View<std::int32_t> ISCR;
  View<std::int32_t> RUNA;    // driver's integer array (argument 8): the contact pair table CNPAIR
  View<std::int32_t> OSCREC;  // oscillation records (argument 9)
  View<double> OBJRCS, DESIGN, RUNC;  // arguments 10 to 12
  std::int32_t GASCNT = 0;            // trapped-gas pocket count (argument 13)
  View<std::int32_t> GASINT;          // arguments 14 and 15
  View<double> GASREL;
  View<double> INDBLK;  // induction-object array (argument 16)

  // Step arrays, made by the loop's set-up (createStepArrays, prepareVolumes). "Point" is one
  // of the four integration points of an element; NSTR stress components, NCDV4 damage words.
  View<double> ELMSNP;        // result-record values of the increment (RESINC), NSNAP per element
  View<double> EFEPS_OLD;     // effective strain rate of each element at the step start
  View<double> SA_IP1;        // effective strain rate of each point (IPRATE), 4 per element
  View<double> SA_IP2;        // effective strain of each point (IPEFEP), 4 per element
  View<double> SA_IPC;        // damage words of each point (IPDMG), NCDV4 per point
  View<double> SA_ND1;        // nodal effective strains (storage mode 2), one per node
  View<double> SA_ND2;        // nodal averages of the point strain rates, one per node
  View<double> SA_NDC;        // nodal damage words, NCDV4 per node
  View<double> SA_NDS;        // nodal stresses, the stress row length per node
  View<double> SA_ND3;        // nodal reference values (NODREF): the step change of item NODST2
  View<double> SA_EL2;        // effective-rate pair of each element (rows e and e + NUMEL)
  View<double> SA_ELS;        // element-mean stresses (ELMAVS), NSTR per element
  View<double> SA_IPS1;       // stresses of each point in the step (IPSTRS), NSTR per point
  View<double> SA_IPS2;       // hyperelastic stresses of each point (HYIPST), NSTR per point
  View<double> SA_EL3;        // thermal volume rate of each element (THVELM)
  View<double> SA_EL4;        // volume of each element (VOLCOR; ELMVOL of THVRAT)
  View<std::int32_t> SA_ND4;  // number of elements at each node (NODECT)
  View<std::int32_t> SA_IPI;  // one integer per point, 4 per element (kept for later use)
  // Work blocks.
  View<double> SEFOLD;  // effective stress of each element before the increment
  View<double> URZOLD;  // nodal velocities at the step start
  // Contact blocks: the detection tables ENTEND and NODTCH, the stored segment parameters.
  View<std::int32_t> CNTBK1, CNTBK2;
  View<double> CNTBK3;
  View<std::int32_t> RELCNT;  // release counters of the contact update (one per node)
  View<double> ELMBLK;        // element block, one value per element (not read)
  // The solver vector of the increment: R, the skyline matrix, W1, W2, W3.
  View<double> SOLWRK;

  // Storage owned by the loop for the arrays above, and for the solver vector.
  std::vector<std::vector<double>> ownedReals;
  std::vector<std::vector<std::int32_t>> ownedInts;
  std::vector<double> solverStorage;
  // Deforming flag of each element, left by the volume correction of an increment for the
  // stress update of the next one.
  std::vector<std::int32_t> deformingFlags;
  // The state of the steady-state machining and ALE modes over the run.
  SteadyRun steady;
  // The solver instances of the velocity system and of the temperature system of the coupled
  // steps (handed to HITMGR): what their sparse direct solves keep from one solve to the
  // next, for the whole loop (freed with the loop's arrays).
  SolverSlot velocitySolver, temperatureSolver;
};
inline StepArrays STEPAR;

}  // namespace kal
