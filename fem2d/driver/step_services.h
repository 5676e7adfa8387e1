// Services of the deformation step loop used by the loop and by other subsystems: sizes
// of per-element records, tabulated step values, per-object sums of
// nodal values, copies and differences of nodal arrays and two model tests.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// n := the row length of the element damage record (real item 39); divided by 4 (integer
// division) when the damage storage mode (run-control word 60) is 3.
void CNTDV4(std::int32_t& n);

// Adds the nodal values v of the boundary nodes of every active object (OBJTBL word 1 is 1)
// to its sum S(object); S is not cleared first.
void OBJSUM(View<std::int32_t> OBJTBL, View<double> BNDRY, View<std::int32_t> BNDNOD,
            View<double> v, View<double> S);

// Database-size control: status := 0 (never asks the caller to stop).
void DBCTLB(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t& status);

// mode 0: A(i) := B(i); otherwise A(i) := B(i) - A(i); i = 1..NUMNP.
void NODDIF(View<double> A, View<double> B, std::int32_t mode);

// mode 1: C := NODCOD for nodes 1..n (all codes of a node, row length of NODCOD);
// otherwise every node whose saved codes are all equal and negative gets them back.
void NDCOPY(View<std::int32_t> C, View<std::int32_t> NODCOD, std::int32_t n, std::int32_t mode);

// v := 0 when abs(v) <= 1e-10 and at least one object is elastic or elasto-plastic.
void SMLZER(double& v, View<std::int32_t> OBJTBL);

// Sets IELAST from the active objects of OBJTBL.
void ELACHK(View<std::int32_t> OBJTBL);

}  // namespace kal
