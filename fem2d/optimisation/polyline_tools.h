// Polylines of the shape and volume objectives: crossings of two polylines inserted into one
// of them (INSCRS, INSCRA), the design sensitivities of polyline points (PLYSNS) and the
// nearest point of a polyline with the side on which a point lies (NEARPS). The curve
// entities become polylines through BNDDSC (fem2d/geometry/polylines).
//
// A polyline is a vector of (x, y) pairs; point k (1-based) is (p[2k-2], p[2k-1]). Point
// attributes are three integers per point: word 1 the node number (0: an inserted crossing),
// words 2 and 3 for an inserted point the word-1 values of the two points around it.
#pragma once
#include <cstdint>
#include <vector>

#include "fem2d/common/view.h"

namespace kal {

using PointList = std::vector<double>;
using PointAttributes = std::vector<std::int32_t>;

inline std::int32_t pointCount(const PointList& p) {
  return static_cast<std::int32_t>(p.size() / 2);
}

// Inserts into A every point where a segment of A crosses a segment of B (B open: segments
// B(j)-B(j+1)); crossings at or next to the ends of a segment of A are left out, those of one
// segment come in the order of their distance from its start.
void INSCRS(PointList& A, const PointList& B);

// As INSCRS, keeping the attributes IA (3 per point) with their points; a crossing is kept
// only when it lies ahead of the segment's start. Inserted points get (0, node before, node
// after); doubled inserted points are then removed (the later one stays).
void INSCRA(PointList& A, const PointList& B, PointAttributes& IA);

// Sensitivities of the NP points of P (attributes IA) into D (LDD words per point, words
// 1..2 NDVAR): node points copy the nodal sensitivities S (LDS words per node), inserted
// points interpolate those of their two nodes (X the nodal coordinates). A point lying on a
// corner of the closed target C keeps only the components along the corner's edges that
// point away from it.
void PLYSNS(const PointList& P, const PointList& C, const PointAttributes& IA, View<double> D,
            View<double> S, std::int32_t NDVAR, View<double> X);

// Nearest point XN of the polyline of NC points C (point k = C(IDX(k)) when USEIDX != 0) to P
// within DMIN (in: the bound, out: the distance), ISEG its segment (or its vertex), IFLAG the
// side: +1 right of the direction of travel, -1 left, 0 within 1.0e-5. ICLOSE = 1 closes the
// polyline. Nothing within the bound leaves XN, ISEG and IFLAG as given.
void NEARPS(const double* C, const double* P, double* XN, double& DMIN, std::int32_t& ISEG,
            std::int32_t NC, std::int32_t& IFLAG, std::int32_t ICLOSE, const std::int32_t* IDX,
            std::int32_t USEIDX);

// The side of P against the closed polyline of the first n - 1 points of C (the call of the
// objective routines: bound 1.0e6, closed, no index list).
std::int32_t sideOf(const PointList& C, const double* P);

}  // namespace kal
