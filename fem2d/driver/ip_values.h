// Start values of the integration-point arrays of the deformation step loop and the
// restart file of elasto-plastic integration-point stresses "KAL_STS4E.DAT".
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// Gauss coordinate of the 2 x 2 rule of the 4-node element.
inline constexpr double kGauss4 = 0.57735026918963;

// Shape values of the 4-node element at (s, t): N1 = (1-s)(1-t)/4, N2 = (1+s)(1-t)/4,
// N3 = (1+s)(1+t)/4, N4 = (1-s)(1+t)/4. The two integers are not read.
void SHPN4(double s, double t, std::int32_t unused1, std::int32_t unused2, double* N);

// Fills the integration-point arrays of the run (4 points per element, ordered
// (-g,-g), (-g,+g), (+g,-g), (+g,+g)):
//   IPEPS (out, 4 per element) from the element effective strains ELMEPS (item 35) or,
//   with the storage-mode word 2, from the nodal ones NODEPS;
//   IPDMG (out, D words per point) from the element damage records ELMDMG (item 39) or,
//   with the damage-mode word 2, from the nodal ones NODDMG (D words per node);
//   NODCNT (out): the number of elements at each node; NODCPY (out): the nodal effective
//   strains (storage mode 2) or 0. Then STSRST reads the restart stresses into IPSIG.
// Arguments 8 and 9 are not read.
void IPINIT(View<double> IPEPS, View<double> ELMEPS, View<double> NODEPS, View<double> IPDMG,
            View<double> ELMDMG, View<double> NODDMG, View<double> IPSIG, View<double> unused8,
            View<double> unused9, View<std::int32_t> ELMCON, View<std::int32_t> OBJTBL,
            View<std::int32_t> NODCNT, View<double> NODCPY, std::int32_t D);

// Mode 1: when an elasto-plastic object exists and "KAL_STS4E.DAT" belongs to the
// current start step (its step number is minus DBIS StepNo and its element count NUMEL),
// reads its integration-point stresses (4 values per point, 16 per element) into IPSIG.
// The file is deleted whenever it was opened. A file whose records cannot be read leaves
// the stresses as they were loaded.
void STSRST(View<double> IPSIG, View<std::int32_t> ELMCON, View<std::int32_t> OBJTBL,
            std::int32_t mode);

}  // namespace kal
