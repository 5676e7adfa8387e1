// View factors between two boundary edges: crossed strings for plane strips of unit depth,
// and for axisymmetric runs the ring-to-ring factor of the surfaces of revolution swept by
// the edges, cut into planar facets whose facet-to-facet factors come from the contour
// integral with Gauss-Legendre points along the facet sides and a blocking test against
// the other surfaces of revolution.
//
// Edge coordinates XY = (rA, zA, rB, zB), first node A; the edge radiates to its right-hand
// side (normal (dz, -dr) / L).
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "fem2d/common/radiation_blocks.h"

namespace kal {

using Vec3 = std::array<double, 3>;

// The surface data of an edge.
SurfaceData surfaceOf(const double* XY);

// F(i, k) of two plane strips: (|B - B'| + |A - A'| - |A - B'| - |B - A'|) / (2 |A - B|).
double crossed_strings(double rA, double zA, double rB, double zB, double rA2, double zA2,
                       double rB2, double zB2);

// Area of the facet P1..P4, split along the diagonal P1-P3.
double facet_area(const std::array<Vec3, 4>& P);

// A facet of a ring: its corners (P1 = B(a0), P2 = A(a0), P3 = A(a1), P4 = B(a1)), unit
// normal and reference point (mean radius at the middle angle, mean height).
struct Facet {
  std::array<Vec3, 4> P;
  Vec3 n, c;
};
Facet ringFacet(const double* XY, double a0, double a1);

// The surfaces that may block, in the order of their lowest height zmin, for the question
// which of them a sight line between two heights can cross: a crossing lies between the
// heights of the line's ends, and on an annulus or a cylinder also between the radii the
// line passes. `span` is the largest height range of a surface; `margin` lies far above
// the round-off of the crossing test, so the surfaces passed over are ones that test never
// finds. A cylinder's crossing comes from the roots of a quadratic, which near a double
// root carry an error of the order of the square root of the round-off: a cylinder is
// passed over on its radius only beyond the wider `cylinderMargin`, and never when it lies
// within `axisBand` of the axis.
struct BlockerIndex {
  std::vector<double> zmin;        // ascending
  std::vector<std::int32_t> edge;  // the edge number of each entry
  double span = 0.0, margin = 0.0, cylinderMargin = 0.0, axisBand = 0.0;
};
// The index of the edges with a mayBlock flag of 1.
BlockerIndex blockerIndex(const std::vector<SurfaceData>& surf, const std::vector<char>& mayBlock);

// The surfaces that may block a facet pair: surface data per edge number (1-based through
// index - 1) and a flag per edge (1 the edge may block; 0 an excluded object); with an
// index only the surfaces it names near the sight line are tested, else every one.
struct Blockers {
  const std::vector<SurfaceData>* surf = nullptr;
  const std::vector<char>* mayBlock = nullptr;
  const BlockerIndex* index = nullptr;
  // With an index: the surfaces of the index whose height range meets that of the facet
  // pair (heightCandidates), when the caller found them once for all facets of a ring pair.
  const std::vector<std::int32_t>* candidates = nullptr;
};
// The edges of the index, other than i and k, whose surface's height range meets the range
// from za to zb (widened by the margin); into out.
void heightCandidates(const BlockerIndex& x, const std::vector<SurfaceData>& surf, double za,
                      double zb, std::int32_t i, std::int32_t k, std::vector<std::int32_t>& out);

// Facet-to-facet factor from facet e (emitting) to facet r, 0 when they do not face each
// other or another surface (edges other than i and k) lies between their reference points.
// 4-point rule; the fine variant uses 8 points.
double facet_factor(const Facet& e, const Facet& r, std::int32_t i, std::int32_t k,
                    const Blockers& b);
double facet_factor_fine(const Facet& e, const Facet& r, std::int32_t i, std::int32_t k,
                         const Blockers& b);
// True when the segment c1 -> c2 crosses the surface of edge q within its ranges.
bool facetBlocked(const Vec3& c1, const Vec3& c2, const SurfaceData& q);

// One kernel call: edges i and k, their coordinates, the computation flag (1 compute and
// store, -1 recall), the mode (0: query, the exchange sums S0 and S1 get (J(i) - J(k)) F
// when F is positive), the radiosities per edge (1-based through index - 1), the ring
// division count and the blocking surfaces.
struct KernelCall {
  std::int32_t i = 0, k = 0;
  const double* XYi = nullptr;
  const double* XYk = nullptr;
  std::int32_t VFCALC = 1, mode = 1;
  double* S0 = nullptr;
  double* S1 = nullptr;
  const std::vector<double>* J0 = nullptr;
  const std::vector<double>* J1 = nullptr;
  std::int32_t Nu = 24;
  Blockers blockers;
};

// Plane factor: computed by crossed strings, clamped to [0, 1] and stored, or recalled.
double plane_factor(KernelStore& store, const KernelCall& c);
// Ring factor: computed from facets (rule and division count by the ratio of the mean
// radii and the relative distance), clamped to [0, 1] and stored, or recalled.
double ring_factor(KernelStore& store, const KernelCall& c);
// Divides the stored factors of row i by `sum`; returns sum.
double normaliseRow(KernelStore& store, std::int32_t i, double sum);
// The division count and rule of a ring pair (fine: the 8-point rule).
std::int32_t ringDivisions(const double* XYi, const double* XYk, std::int32_t Nu, bool& fine);

}  // namespace kal
