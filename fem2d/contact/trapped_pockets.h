// Detection of trapped gas and lubricant pockets: closed cavities between the free surface
// of a deforming object and the dies (one die; a die and a symmetry or held line; two dies
// and the axis). GASINI is the detection pass of every deformation step; PKTFND finds the
// pockets of one boundary; the geometry routines measure a pocket's two sides (the stretch
// of the object, the die side) as signed areas (volumes per radian in axisymmetric runs)
// and length-weighted temperature sums. The pressure law and the loads live with the
// boundary loads (fem2d/boundary/trapped_gas.h), the pocket file beside them.
#pragma once
#include <cstdint>

#include "fem2d/boundary/trapped_gas.h"
#include "fem2d/common/step_arrays.h"
#include "fem2d/common/view.h"
#include "fem2d/contact/contact_tables.h"

namespace kal {

// The arrays the detection reads (and PKTND/PKTRL it writes).
struct PocketModel {
  View<std::int32_t> OBJTBL, NODCOD, BNDNOD;
  View<double> RZ, URZ, BNDRY, CRVARR, NODTMP, OBJREC;  // OBJREC(w, object)
  PairTable CNPAIR;
  std::int32_t NIFREC = 0;  // records of CNPAIR in use
  std::int32_t NDOF = 2;    // degrees of freedom per node (row length of NODCOD and URZ)
  std::int32_t NUMOBJ = 0;
  PocketArrays pk;
};

// The model of the current step (items, contact pairs and the loop's pocket arrays).
PocketModel pocketModel(StepArrays& A);

// Signed area (volume per radian when axisymmetric) of one side of a pocket and its
// temperature sums: sum of (absolute temperature x weight) and sum of weights.
struct PocketSide {
  double area = 0.0, tsum = 0.0, wsum = 0.0;
};

// The stretch from position A to B of the boundary of n positions from f (over the end of
// the list when A is above B).
PocketSide WPAREA(const PocketModel& M, std::int32_t n, std::int32_t f, std::int32_t A,
                  std::int32_t B);
// The die side of one die b from B back to A (case I); node dies mark their segment rows
// (PKTND word 4) with pocket P.
PocketSide DIEARE(const PocketModel& M, std::int32_t f, std::int32_t A, std::int32_t B,
                  std::int32_t b, std::int32_t P);
// The die side along die b and the line x = c (dir 1) or y = c (dir 2): side 1 when A touches
// the die and B lies on the line, 2 when B touches it (case II). AXSARE: one of the two dies
// of case III, the pocket closed along the axis x = 0 between the two dies' crossings.
struct LineSide {
  std::int32_t side = 1, dir = 1;
  double c = 0.0;
};
PocketSide SYMARE(const PocketModel& M, std::int32_t f, std::int32_t A, std::int32_t B,
                  std::int32_t b, const LineSide& line, std::int32_t P);
PocketSide AXSARE(const PocketModel& M, std::int32_t f, std::int32_t A, std::int32_t B,
                  std::int32_t b, const LineSide& line, std::int32_t P);
// Value of the nodal values V at point P, interpolated along the nearest segment of the node
// polyline of nd positions from fd (68.0 with fewer than two positions).
double BNDINT(View<double> RZ, View<std::int32_t> BNDNOD, std::int32_t fd, std::int32_t nd,
              View<double> V, const double* P);
// x component of the unit normal (dy, -dx) of the chord of the stretch from A to B (0 for a
// zero chord): below 0 when the stretch faces the axis.
double STRNRM(const PocketModel& M, std::int32_t n, std::int32_t f, std::int32_t A, std::int32_t B);

// The pockets of the boundary of n positions from f of object K: numbers its free
// stretches NTOT + 1, ... (COUNT of them), measures the pockets, fills the pocket table,
// restores stored pressures at the first step (STPCNT 1) and gives every pocket its
// pressure; leaves this pass's state as the previous one for the next pass.
void PKTFND(const PocketModel& M, std::int32_t n, std::int32_t f, std::int32_t& COUNT,
            std::int32_t NTOT, std::int32_t K, std::int32_t STPCNT, std::int32_t GASMOD);

// One detection pass over every boundary of the active deformable objects, then the pocket
// file with the step number `fileStep`. A model of one object is left alone.
void GASINI(const PocketModel& M, std::int32_t STPCNT, std::int32_t GASMOD, std::int32_t fileStep);

}  // namespace kal
