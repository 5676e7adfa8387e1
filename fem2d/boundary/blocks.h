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
