// The state of the deformation step loop and the arrays it carries from step to step.
// The loop set-up fills them; the increment solution, the velocity iterations and the
// state updates read and write them through STEPAR and STPLP.
#pragma once
#include <cstdint>
#include <vector>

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

  // Step arrays (double precision unless noted).
  View<double> ELMSNP, EFEPS_OLD, SA_IP1, SA_IP2, SA_IPC, SA_ND1, SA_ND2, SA_NDC, SA_NDS, SA_ND3,
      SA_EL2, SA_ELS, SA_IPS1, SA_IPS2, SA_EL3, SA_EL4;
  View<std::int32_t> SA_ND4, SA_IPI;
  // Work blocks: previous effective stresses, step-start velocities, contact blocks (the
  // detection tables ENTEND, NODTCH and the stored segment parameters), element block.
  View<double> SEFOLD, URZOLD;
  View<std::int32_t> CNTBK1, CNTBK2;
  View<double> CNTBK3;
  View<std::int32_t> RELCNT;  // release counters of the contact update (one per node)
  View<double> ELMBLK;
  // The solver vector of the increment: R, the skyline matrix, W1, W2, W3.
  View<double> SOLWRK;

  // Storage owned by the loop for the arrays above, and for the solver vector.
  std::vector<std::vector<double>> ownedReals;
  std::vector<std::vector<std::int32_t>> ownedInts;
  std::vector<double> solverStorage;
  // Deforming flag of each element, left by the volume correction of an increment for the
  // stress update of the next one.
  std::vector<std::int32_t> deformingFlags;
};
inline StepArrays STEPAR;

}  // namespace kal
