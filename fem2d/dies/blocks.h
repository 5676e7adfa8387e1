// Shared words of the die kinematics: the dwell state, the spring-die count and the
// per-die loads of the die-speed routines.
#pragma once
#include <cstdint>
#include <vector>

#include "fem2d/common/view.h"

namespace kal {

// DIES: state of the die controls kept outside the die-control records.
//   DWLSTA: dwell state (0 not dwelling, 1 dwelling, -1 dwell finished); the step loop
//           reads it as IDWELL.
//   NSPRNG: number of spring-loaded dies (rows of movement type 5); 0 switches every
//           spring routine off.
//   DIELDS: per die (1-based die number) the magnitude of the die load along its
//           movement direction, kept by DIESPD from pass to pass.
//   MPSDIR: per die the stroke state of the mechanical-press crank model (1 moving, -1
//           just past the bottom dead centre); a die without an entry counts as 1. Lives
//           in memory only, so a restart starts every die at 1.
//   MPRDIR: the same state of the mechanical-press ram-data model.
//   DTFULL: the full time increment of the step, saved by the press stretch before the
//           geometry update; DTMOVE: the time increment of the die movement in the last
//           step (0 before the first step), read by the hammer and screw-press energy updates.
//   CUREFF: the efficiency last taken from an efficiency table by HAMEFF or SCREFF (0 at
//           the start of the step loop).
//   HAMDIE, HAMOTH: the energy die of the hammer and the other die of a counterblow hammer,
//           kept by HAMEFF from call to call (0: not chosen yet).
struct DiesBlock {
  std::int32_t DWLSTA = 0;
  std::int32_t NSPRNG = 0;
  std::vector<double> DIELDS;
  std::vector<std::int32_t> MPSDIR;
  std::vector<std::int32_t> MPRDIR;
  double DTFULL = 0.0;
  double DTMOVE = 0.0;
  double CUREFF = 0.0;
  std::int32_t HAMDIE = 0;
  std::int32_t HAMOTH = 0;
};
inline DiesBlock DIES;

}  // namespace kal
