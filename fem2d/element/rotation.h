// Post-step services of the deformation step besides the stress update: the co-rotational
// update of the stored strain tensors, the thermal volume rate and the generalized plane
// strain of each object.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// Co-rotational update of every active plastic, elasto-plastic or user object that is
// not hyperelastic: the tensor blocks of ELMRES turn with the element's rigid rotation of
// the step and grow by the step's increments; elasto-plastic objects keep their effective
// strain rates in EPEFRT (current 1..NUMEL, previous NUMEL+1..2 NUMEL).
//   RZOLD   nodal coordinates at the start of the step (row length 2);
//   URZ     nodal velocities (row length NDOF);
//   EPSTR4  fourth array of the elasto-plastic storage (NC values per element);
//   ELMSRC, ELMRES, RESINC   per element with their row lengths.
void ROTUPD(View<double> RZOLD, View<double> URZ, View<double> ELMSRC, View<double> ELMRES,
            View<double> EFEPS, View<double> EPSTR4, View<std::int32_t> OBJTBL,
            View<std::int32_t> ELMCON, std::int32_t NDOF, std::int32_t NC, View<double> RESINC,
            View<double> EPEFRT);

// Rotates one tensor block t = (t1, t2, t3, t4) (t4 engineering shear) in place by the
// rigid rotation of an element whose corners start at XY and move by DXY over the step;
// nothing when "KAL_COROT_OFF.DAT" was found.
void ROTELM(const double* XY, const double* DXY, double* t, std::int32_t IOBJ, std::int32_t NEL);

// Volumetric thermal strain rate THVELM of the elements of type-1 objects whose thermal
// volume option (OBJREC word 85) is 10 or 11, and the accumulated thermal volume change
// in OBJREC word 86. The four arrays after ELMMAT are not read.
void THVRAT(View<std::int32_t> OBJTBL, View<std::int32_t> TABDIR, View<std::int32_t> ELMCON,
            View<double> MATREC, View<double> TABDAT, View<double> OBJREC, View<double> NODTMP,
            View<double> NODDTM, View<double> NODST2, View<double> RELDEN,
            View<std::int32_t> ELMMAT, View<double> UNUSED1, View<double> UNUSED2,
            View<double> UNUSED3, View<double> UNUSED4, View<double> ELMVOL, View<double> THVELM);

// Out-of-plane strain increment of each object before the velocity solution of a step.
void GPSINC(View<double> OBJREC);
// Adds each object's increment to its total after the velocity solution.
void GPSUPD();

}  // namespace kal
