// The view-factor system of a run (fem2d/boundary/view_factors) and the records it keeps:
// the numbered edges, the surfaces of revolution of the edges and the factor stores of
// the kernels.
#pragma once
#include <cstdint>
#include <vector>

#include "lib2d/large_pages.h"

namespace kal {

// One numbered edge: its object, boundary record, local number (1-based), the BNDNOD
// position of its first node and its two nodes.
struct NumberedEdge {
  std::int32_t obj = 0, record = 0, local = 0;
  std::int64_t pos = 0;
  std::int32_t A = 0, B = 0;
};

// The surface of revolution of one edge, for the facet blocking test: kind 1 a flat
// annulus at z = zmin; kind -1 a cylinder of radius z0R (k2 = 0) or a cone x^2 + y^2 =
// k2 (z - z0R)^2; the ranges of the edge.
struct SurfaceData {
  std::int32_t kind = 0;
  double z0R = 0.0, k2 = 0.0;
  double zmin = 0.0, zmax = 0.0, rmin = 0.0, rmax = 0.0;
};

// The store of computed factors of a kernel (m x m, cleared at allocation).
struct KernelStore {
  std::int32_t m = 0;
  LargeVector<double> F;
  double& at(std::int32_t i, std::int32_t k) { return F[std::size_t(i - 1) * m + (k - 1)]; }
  void allocate(std::int32_t n) {
    if (m == n) return;
    m = n;
    F.assign(std::size_t(n) * n, 0.0);
  }
};

// VFSYS: the view-factor system of a run, allocated at its first call for the edge set of
// that moment: m numbered edges, the map from a BNDNOD position to its edge number, per
// edge the area, view-factor sum, right-hand sides and radiosities (J0, J1) and surface
// data, per pair (row i, column k at (i - 1) m + k - 1) the visibility flag, the blocking
// flag (1 free, -1 blocked) and the radiosity matrix R, and the stores of the two kernels
// (only the one of the run's geometry is allocated). solved: the radiosities of the last
// system call are valid; emissivityWarned: the warning on emissivities outside [0, 1]
// was printed. The radiosity matrix of the last factorisation is kept in skyline form
// (skyDiag, skyMatrix) with its factor (skyFactor): a call whose matrix is the same
// solves with the kept factor. dJ0, dJ1: the design derivatives of the radiosities of a
// sensitivity pass.
struct ViewFactorBlock {
  std::int32_t m = 0;
  bool allocated = false, solved = false, emissivityWarned = false;
  std::int32_t IGEOTP = 2;
  std::vector<NumberedEdge> edges;
  std::vector<std::int32_t> edgeOfPos;
  std::vector<double> Ae, Fs, rhs0, rhs1, J0, J1, dJ0, dJ1;
  std::vector<SurfaceData> surf;
  std::vector<char> mayBlock;
  LargeVector<char> vis, blk;
  LargeVector<double> R;
  std::vector<std::int32_t> skyDiag;
  LargeVector<double> skyMatrix, skyFactor;
  KernelStore plane, ring;
};
inline ViewFactorBlock VFSYS;

}  // namespace kal
