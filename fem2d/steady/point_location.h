// Point location in a mesh of 4-node elements: the element that holds a point and the
// point's natural coordinates (s, t) there, so that nodal values can be interpolated at it.
//
// Coordinates are (x, y) pairs, X(2n - 1) and X(2n) of node n; ELMCON holds four node numbers
// per element (corners counter-clockwise), element e at ELMCON(4(e - 1) + 1 ..). The natural
// coordinates of the corners are (-1, -1), (1, -1), (1, 1), (-1, 1).
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "fem2d/common/view.h"

namespace kal {

// Natural coordinates (s, t) of corner k (0..3).
inline constexpr double kNaturalCorner[4][2] = {{-1.0, -1.0}, {1.0, -1.0}, {1.0, 1.0}, {-1.0, 1.0}};

// Enlarged boxes of the elements first..last: BOX(1..4, e) = x_min, x_max, y_min, y_max of the
// corners, each side pushed out by 0.05 of the box width or height.
void ELMBOX(View<double> X, View<double> BOX, View<std::int32_t> ELMCON, std::int32_t first,
            std::int32_t last);

// The boundary loops of a set of elements: the nodes of each loop in order with the loop's
// first node repeated at its end and a 0 after each loop, the last 0 replaced by -1 (the single
// entry -1 when there is no boundary edge); loops holds (start, end) positions (1-based) of
// each loop in nodes, the end being that of the repeated first node.
struct BoundaryLoops {
  std::vector<std::int32_t> nodes;
  std::vector<std::array<std::int32_t, 2>> loops;
  std::int32_t node(std::int32_t position) const { return nodes[position - 1]; }
};

// The boundary edges of the count elements from element first on, chained into loops. SSEDGE
// leaves out element sides whose two nodes are the same; BNDEDG keeps them.
BoundaryLoops BNDEDG(std::int32_t count, View<std::int32_t> ELMCON, std::int32_t first);
BoundaryLoops SSEDGE(std::int32_t count, View<std::int32_t> ELMCON, std::int32_t first);

// Natural coordinates (S, T) of point P in the element of corners XY (x1, y1, .., x4, y4):
// STATUS 0 when P lies inside (within 1.001; S and T are then cut to [-1, 1]), else 1.
void PNTQD4(const double* XY, const double* P, double& S, double& T, std::int32_t& STATUS);

// The element of first..last that holds P (boxes from ELMBOX), with ST its natural
// coordinates; when none holds it, the element whose outline is nearest, with P moved onto its
// nearest side. Element 0 when the range holds no element within reach.
void FNDELM(View<double> X, View<double> BOX, const double* P, double* ST,
            View<std::int32_t> ELMCON, std::int32_t first, std::int32_t last,
            std::int32_t& element);

// Fallback through the boundary loops: the element of first..last whose side is the loop
// segment nearest to P, with P projected on it.
void FNDBND(View<double> X, const double* P, const BoundaryLoops& loops, View<std::int32_t> ELMCON,
            double* ST, std::int32_t first, std::int32_t last, std::int32_t& element);

// Locates the points firstPoint..lastPoint of POINTS (two values each) in the elements
// first..last: their elements and natural coordinates (two per point); a point without an
// element gets the listing line "Fail to find element in FNDST".
void FNDST(View<double> X, View<double> POINTS, View<double> ST, std::int32_t firstPoint,
           std::int32_t lastPoint, View<std::int32_t> ELMCON, std::int32_t first, std::int32_t last,
           View<std::int32_t> ELEMENTS);

// The search of FNDELM over a bucket grid of the element boxes: the same element and natural
// coordinates, found among the elements near the point instead of all of them. Built once
// for a mesh and used for many points.
class ElementLocator {
 public:
  ElementLocator(View<double> X, View<std::int32_t> ELMCON, std::int32_t first, std::int32_t last);
  // The element of FNDELM for P (0: none) and its natural coordinates ST.
  std::int32_t locate(const double* P, double* ST);

 private:
  std::int32_t cellX(double x) const;
  std::int32_t cellY(double y) const;
  std::int32_t nearest(const double* P, double* ST);

  View<double> X_;
  View<std::int32_t> ELMCON_;
  std::int32_t first_ = 1, last_ = 0;
  std::vector<double> boxStore_;
  View<double> BOX_;
  double x0_ = 0.0, y0_ = 0.0, hx_ = 1.0, hy_ = 1.0, margin_ = 0.0;
  std::int32_t nx_ = 1, ny_ = 1;
  std::vector<std::int32_t> cellStart_, cellItems_;
  std::vector<std::uint32_t> seen_;
  std::uint32_t stamp_ = 0;
};

}  // namespace kal
