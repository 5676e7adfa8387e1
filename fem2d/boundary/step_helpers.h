// Small routines the deformation and temperature step loops call around the velocity and
// temperature solutions: nodal boundary values from time tables, clearing of the contact
// tractions at free nodes, the die loads after the velocity solution and the change norm
// of a nodal field.
//
// Nodal arrays are passed as views whose row length is the number of values per node:
// value d of node n is a(d, n).
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// For every node n = 1..numnp whose first two degree-of-freedom codes NODCOD(1, n) and
// NODCOD(2, n) are both >= 0 (no die contact), values(1, n) and values(2, n) := 0.
void NCNZRO(View<double> values, View<std::int32_t> NODCOD, std::int32_t numnp);

// Stores the die reactions into the die-control records (BNDRY, one row per record): with
// T the k-th group of NDOF + 1 reference-node values of refForces (the reference-node
// part of NODFRC), word 23 := f T(1), word 24 := f T(2), word 33 := T(3), f = 2 pi in
// axisymmetric runs (IGEOTP 1 or 3), else 1; records 1..NUMBDY. With gasCount > 0 words
// 23 and 24 also receive f times the record's trapped-gas force. refVelocities and
// refValues (the reference-node parts of URZ and NODBCV) are not used.
void DIELOD(View<double> BNDRY, View<double> refVelocities, View<double> refForces,
            View<double> refValues, std::int32_t NDOF, std::int32_t gasCount);

// norm := sqrt(sum over i = 1..n of (T(i) + dT(i))^2); change := sqrt(sum over the i with
// index(i) not 0 of (T(i) - X(index(i)))^2), divided by norm when norm >= 1e-5 (single
// precision). The callers pass the previous increment as T, the new solution as X, the
// base values as dT and the equation numbers as index.
void TMPNRM(View<double> T, View<double> X, View<double> dT, View<std::int32_t> index, double& norm,
            double& change, std::int32_t n);

// Nodal boundary values of the velocity problem from time tables, at TIMNOW (at TLOCAL when
// ILOCTM is 1). For every object whose type is not 0, its nodes and degrees of freedom 1
// and 2 with a table number v = tableNo(d, n) > 0 whose table holds at least one pair, the
// table value goes by the value kind NODCOD(d, n) to: kind 0 NODBCV(d, n); kind 1 URZ(d, n)
// for an object of type 1 and prescribedForces(d, n) for type 2; kind 2 item18(2, n).
void MBCTAB(View<double> NODBCV, View<double> URZ, View<double> prescribedForces,
            View<double> item18, View<double> TABDAT, View<std::int32_t> tableNo,
            View<std::int32_t> NODCOD, View<std::int32_t> TABDIR, View<std::int32_t> OBJTBL,
            std::int32_t nobj);

// Thermal nodal boundary values from time tables at the boundary-condition time (TIMNOW,
// or TLOCAL when ILOCTM is 1) plus dt, after BCTIME. For every object with a thermal flag
// and more than one node, each node n with kind k = kinds(n) and table v = tableNo(n):
// without a table (v < 1, or a table of no pairs) kind 1 sets S(n) := 0; with one, kind 0
// sets P(n) := value, kind 1 S(n) := value - T(n) (the prescribed increment), kind 3
// Q(n) := value.
void TBCTAB(View<double> T, View<double> P, View<double> Q, View<double> TABDAT, View<double> S,
            View<std::int32_t> tableNo, View<std::int32_t> kinds, View<std::int32_t> TABDIR,
            View<std::int32_t> OBJTBL, std::int32_t nobj, double dt);

}  // namespace kal
