// Infinite elements: 4-node elements of the mesh whose outer edge carries the boundary
// segment code 5 reach from their inner edge through that edge to infinity. INFREO marks
// them and turns their node order so that the marked edge is local edge 1-2; INFJAC is their
// Jacobian in place of JACQ4.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

inline constexpr std::int32_t kInfiniteSegment = 5;  // segment code of an infinite element's edge

// Marks every element named for a code-5 segment (INFFLG(e) = 1) and rotates its node
// numbers so that the segment's first node becomes local node 1 when the segment runs in the
// element's own order; otherwise the order stays. Boundaries of kind 1 (outlines) are
// skipped. A boundary node that is not a node of its element stops the run.
void INFREO(View<std::int32_t> INFFLG, View<double> BNDRY, View<std::int32_t> BNDNOD,
            View<std::int32_t> BNDELM, View<std::int32_t> BNDSEG, View<std::int32_t> ELMCON,
            std::int32_t NUMBDY);

// Rotates the four node numbers NODES cyclically so that local node L (1..4) becomes 1.
void INFROT(std::int32_t L, std::int32_t* NODES);

// The mapped element at (S, T), S from -1 (inner edge) through 0 (marked edge) towards 1
// (infinity): shape values N, their derivatives D (dN/dx, dN/dy node by node), DXJ = the
// determinant times the radius and the radius R at the point. A negative determinant stops
// the run with a remesh request of object IOBJ. The fifth argument is not read.
void INFJAC(const double* XY, double S, double T, std::int32_t NEL, std::int32_t unused, double* N,
            double* D, double& DXJ, std::int32_t IOBJ, double& R);

}  // namespace kal
