// Model checks and boundary routines of the deformation step loop: the solution modes
// from the model, nodes carried by rotating rigid objects, the special pressure condition,
// the tabulated die path, object volumes and nodal averages.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"
#include "fem2d/geometry/element_area.h"  // TRIGEO

namespace kal {

// Model checks at the set-up of the step loop: direct-iteration word (a request of the
// switch files, DITR.MDIRRQ, is granted only as far as the model allows), the plane-stress
// porous flag, the generalized-plane-strain code, and the limiting strain rate (OBJREC
// word 3) of elasto-plastic objects.
void MODCHK(View<std::int32_t> OBJTBL, View<double> BRELTN, View<double> BNDRY, View<double> OBJREC,
            std::int32_t NUMBDY, std::int32_t& IFULDI, std::int32_t& porous, std::int32_t& gpsCode);

// Clears DITR.IFULDI when a node has code 2 or a segment of a deformable boundary has
// segment code 2. NODCOD with its row length NDOF.
void DIRCHK(View<double> BNDRY, View<std::int32_t> NODCOD, View<std::int32_t> SEGCOD,
            View<std::int32_t> OBJTBL);

// Velocities and codes of the nodes attached to the rotating rigid object k; mode (in/out):
// 0 none, 1 nodes attached in both directions, 2 sticking contact.
void RIGROT(View<double> RZ, View<double> URZ, View<double> BRELTN, View<double> BNDRY,
            View<std::int32_t> OBJTBL, View<std::int32_t> NODCOD, std::int32_t k,
            std::int32_t NUMBDY, std::int32_t& mode);

// Special pressure condition: segments of code 2 whose end nodes both lie beyond the
// radius DITR.PNCHRD get the pressure DITR.PNCHPR, the other code-2 segments 0.
void PRSSPC(View<double> BNDRY, View<double> RZ, View<std::int32_t> BNDNOD,
            View<std::int32_t> SEGCOD, View<double> SEGPRS, View<std::int32_t> OBJTBL);

// Direction (cx, cy) and speed v from (x, y) towards the point of the path table (n records
// of time, x, y) at t + dt. The last target is kept between calls (DIEW.PTHTGT).
void PTHTGT(double t, double x, double y, double& cx, double& cy, double& v, double dt,
            const double* table, std::int32_t n);

// Per-object volume and volume-correction factor of plastic objects (VOLB); measure (out)
// and deforming flag (out) per element; mode 1 at set-up.
void VOLCOR(View<double> RZ, View<std::int32_t> OBJTBL, View<std::int32_t> ELMCON,
            View<double> OBJREC, View<double> EPSRAT, View<std::int32_t> deforming,
            std::int32_t mode, View<double> measure);

// Nodal averages of integration-point values V (4 per element); nodeElements: number of
// elements at each node; result (out) per node.
void NODAVG(View<std::int32_t> OBJTBL, View<double> OBJREC, View<std::int32_t> ELMCON,
            View<double> V, View<std::int32_t> nodeElements, View<double> result);

}  // namespace kal
