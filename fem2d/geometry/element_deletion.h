// Elements in regions of an object thinner than a given depth, and the plane helpers it uses.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// Lists the elements of object IOBJ that lie in regions thinner than D: DELLST(i) = i for the
// object's i-th element when listed, else 0; NDEL the number listed. Prints the count with
// " elements removed" when it is not 0. No mesh array is changed.
// OBJTBL: integer rows per object; BNDRY: real rows per boundary; BNDNOD: boundary node lists;
// RZ: coordinates (row length of the view); ELMCON: four nodes per element (row length 4).
void ELMDEL(std::int32_t IOBJ, double D, View<std::int32_t> OBJTBL, View<double> BNDRY,
            View<std::int32_t> BNDNOD, View<double> RZ, View<std::int32_t> ELMCON,
            View<std::int32_t> DELLST, std::int32_t& NDEL);

// Counter-clockwise angle from a to b in [0, 2π); 0 when either vector is zero.
void VECANG(const double* a, const double* b, double& theta);
// v := v / |v| (a zero vector stays zero).
void VUNIT(double* v);
// Plane cross product a.x b.y - a.y b.x.
double VCROSS(const double* a, const double* b);
// Length of v.
double VLEN(const double* v);
// Boxes (xmin, xmax, ymin, ymax; BOXES(1..4, e)) of the 4-node elements FIRST..LAST, widened
// by 5% of their width and height on each side. PTS: point k at PTS(1..2, k).
void ELBOX4(View<double> PTS, View<double> BOXES, View<std::int32_t> CONN, std::int32_t FIRST,
            std::int32_t LAST);
// Side of P against the closed polygon LIST(1..N) (LIST(N) = LIST(1)): -1 on its left, +1 on
// its right, 0 on it.
void PNTWND(View<double> PTS, const double* P, const std::int32_t* LIST, std::int32_t N,
            std::int32_t& SIDE);
// Signed area of the closed polygon LIST(1..N) (positive counter-clockwise).
void POLARE(View<double> PTS, std::int32_t N, const std::int32_t* LIST, double& A);

}  // namespace kal
