// Element value transfer by least squares: element values carried from a mesh to the same
// mesh with moved nodes (same elements and connectivity), each new element taking the value
// of a weighted bilinear fit over the old element centres around its centre.
#pragma once
#include <cstdint>

#include "fem2d/common/steady_blocks.h"
#include "fem2d/common/view.h"

namespace kal {

struct TransferArgs {
  View<double> oldXY, newXY;          // node coordinates, two per node
  View<double> oldValues, newValues;  // ncomp per element
  std::int32_t ncomp = 1;
  std::int32_t numnp = 0;     // nodes
  std::int32_t numel = 0;     // elements of the old mesh
  std::int32_t newCount = 0;  // elements to fill
  View<std::int32_t> ELMCON;  // shared by both meshes
  std::int32_t mode = 0;      // 0 or 1: set up, then transfer; 2 or more: transfer only
};

// SSELTR: each new element's value at its centre from the fit over its neighbours, cut to the
// range of the neighbours' values and to the range of all old values.
void SSELTR(const TransferArgs& a, LeastSquaresState& s);

// SSINEL: the old element (first..count) that holds P by the side tests: RECORD = its four
// corner nodes and its number, or zeros.
void SSINEL(const double* P, std::int32_t* RECORD, std::int32_t count, View<double> XY,
            View<std::int32_t> ELMCON);

// MATINV: Gauss-Jordan inversion in place of the n x n matrix A (row-major) with full
// pivoting. False when the matrix is singular (A is then left part-way).
bool MATINV(double* A, int n);

}  // namespace kal
