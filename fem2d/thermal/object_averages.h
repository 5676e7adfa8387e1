// Per-object summaries of the element state after a step: the area-weighted averages in
// the object records (OBJAVG), the adaptation of the limiting strain rate of plastic
// objects (LIMSTR) and the accumulated rigid rotation of every element (ELMDFG).
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// OBJREC words 13, 15, 16 and 17 of every meshed deformable object from the element
// strain rates (real item 34), effective stresses (33), effective strains (35) and the
// fourth element value (36).
void OBJAVG();
// Adapts OBJREC words 2, 3 (and 4) of every plastic object to the strain rates of the step.
// HOBJ: the per-object part of the step header (object j's values from HOBJ(1 + (j-1) L)).
void LIMSTR(View<double> HOBJ);
// Reads the user floors of the limiting strain rate from "LMTSTR.DAT" (first call only).
void RDLMTS();
// Adds each element's rigid rotation of the step (degrees) to its row of real item 29.
// RZ: the coordinates at the start of the step.
void ELMDFG(View<double> RZ);
// Rotation angle (degrees, counter-clockwise positive) of the polar decomposition of the
// deformation gradient at the centre of the element XY (x1, y1, ..., x4, y4) displaced by
// DU (du1, dv1, ..., du4, dv4), added to ROT.
void ELMROT(double& ROT, const double* XY, const double* DU);

}  // namespace kal
