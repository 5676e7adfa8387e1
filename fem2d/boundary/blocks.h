// Shared data blocks of the boundary conditions.
#pragma once
#include <cstdint>

namespace kal {

// The global time table of the macroscopic loading (filled by the driver at start, at
// most 1000 points): times, mean stress, temperature, four stress values (the first three
// normal stresses) and the nine components of the velocity gradient L (component
// 3(i - 1) + j is L(i, j)). Each column is stored point after point.
inline constexpr int kMaxTimePoints = 1000;
struct TimeTableBlock {
  std::int32_t NPTS = 0;
  double TIMES[kMaxTimePoints] = {};
  double SMEAN[kMaxTimePoints] = {};
  double TEMP[kMaxTimePoints] = {};
  double STRESS[4][kMaxTimePoints] = {};
  double VELGRD[9][kMaxTimePoints] = {};
  // Value of stress column c (1..4) and gradient component c (1..9) at point p (1..NPTS).
  double& stress(int c, int p) { return STRESS[c - 1][p - 1]; }
  double& grad(int c, int p) { return VELGRD[c - 1][p - 1]; }
  // Number of points that may be used (NPTS bounded by the table size).
  int points() const { return NPTS < 0 ? 0 : (NPTS > kMaxTimePoints ? kMaxTimePoints : NPTS); }
};
inline TimeTableBlock TIMTAB;

}  // namespace kal

#include "fem2d/boundary/view_factor_kernels.h"
#include "fem2d/boundary/view_factors.h"

namespace kal {

// VFSYS: the view-factor system of a run, allocated at its first call for the edge set of
// that moment: m numbered edges, the map from a BNDNOD position to its edge number, per
// edge the area, view-factor sum, right-hand sides and radiosities (J0, J1) and surface
// data, per pair (row i, column k at (i - 1) m + k - 1) the visibility flag, the blocking
// flag (1 free, -1 blocked) and the radiosity matrix R, and the stores of the two kernels.
// solved: the radiosities of the last system call are valid; emissivityWarned: the
// warning on emissivities outside [0, 1] was printed.
struct ViewFactorBlock {
  std::int32_t m = 0;
  bool allocated = false, solved = false, emissivityWarned = false;
  std::int32_t IGEOTP = 2;
  std::vector<NumberedEdge> edges;
  std::vector<std::int32_t> edgeOfPos;
  std::vector<double> Ae, Fs, rhs0, rhs1, J0, J1;
  std::vector<SurfaceData> surf;
  std::vector<char> vis, blk, mayBlock;
  std::vector<double> R;
  KernelStore plane, ring;
};
inline ViewFactorBlock VFSYS;

}  // namespace kal
