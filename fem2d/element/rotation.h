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

// The arguments of THVRAT, in the order of its argument list (numbers in brackets).
struct ThermalVolumeRateArgs {
  View<std::int32_t> OBJTBL;  // [1] object table
  View<std::int32_t> TABDIR;  // [2] table directory
  View<std::int32_t> ELMCON;  // [3] connectivity, 4 per element
  View<double> MATREC;        // [4] material records (row length = record length)
  View<double> TABDAT;        // [5] table store
  View<double> OBJREC;        // [6] object real records (row length = record length)
  View<double> NODTMP;        // [7] node temperatures at the end of the step
  View<double> NODDTM;        // [8] node temperature change of the step
  View<double> NODST2;        // [9] second nodal state field
  View<double> RELDEN;        // [10] relative density
  View<std::int32_t> ELMMAT;  // [11] element material numbers
  // [12] to [15]: four arrays of the step loop that THVRAT does not read.
  View<double> ELMVOL;  // [16] element volumes
  View<double> THVELM;  // [17] out: the volumetric thermal strain rate per element
};

// Volumetric thermal strain rate THVELM of the elements of type-1 objects whose thermal
// volume option (OBJREC word 85) is 10 or 11, and the accumulated thermal volume change
// in OBJREC word 86.
void THVRAT(const ThermalVolumeRateArgs& a);

// Out-of-plane strain increment of each object before the velocity solution of a step.
void GPSINC(View<double> OBJREC);
// Adds each object's increment to its total after the velocity solution.
void GPSUPD();

}  // namespace kal
