// The reference coefficients of the numerical damping of the velocity iterations, calibrated
// once per run on a unit element (DMPREF with DMPKPL / DMPKEP); results in DMPDAT
// (fem2d/common/solver_blocks.h), used by the damping terms of fem2d/iteration/damping.h.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// Reference coefficients, called by the plastic stiffness for object IOBJ at every
// assembly; acts on its first call of the run only (nothing when IDMPMD is 0).
//   OBJREC: the real record of object IOBJ (word w = OBJREC(w)); OBJTBL: the object table;
//   TABDIR, TABDAT, MATREC: the flow-stress data of the object's material, as FLWCHK takes
//   them (the current material must be loaded, as for the element routine).
void DMPREF(View<double> OBJREC, View<std::int32_t> OBJTBL, View<std::int32_t> TABDIR,
            View<double> TABDAT, std::int32_t IOBJ, View<double> MATREC);

// Calibration kernels on the unit element (results in DMPDAT.DMPCX / DMPCY). OBJROW: the
// object's row of OBJTBL (word w = OBJROW(w)); OBJREC: its real record; TEMP: DMPTMP of
// the object. DMPKEP: the elasto-plastic element without history on the unit square (the
// elastic constants as the element driver left them in ELPBLK; no element stiffness when
// there are none, the current object being plastic), under a unit rigid translation in
// both directions; the coefficients, from 1e-10, double from the second pass on until the
// sum of the element forces at the four x-equations (the damping force DMPCX x 4 in plane
// geometry) reaches 0.00225 / n (10 / n with IUNITS 1), n the object's node count.
void DMPKPL(View<std::int32_t> OBJROW, View<double> OBJREC, View<double> TABDAT,
            View<std::int32_t> TABDIR, View<double> MATREC, double TEMP);
void DMPKEP(View<std::int32_t> OBJROW, View<double> OBJREC, View<double> TABDAT,
            View<std::int32_t> TABDIR, View<double> MATREC, double TEMP);

}  // namespace kal
