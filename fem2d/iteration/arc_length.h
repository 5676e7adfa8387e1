// Arc-length control of the load level of the prescribed nodal forces: after the ordinary
// solve of a Newton-Raphson iteration, ARCSOL solves the system once more with the
// prescribed forces as right-hand side, picks the load-factor increment from the quadratic
// constraint |D + d + dl q|^2 = dl_arc^2 NEQ on the step's displacement increment, and
// combines both solutions into the velocity correction.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"
#include "fem2d/solver/matrix_store.h"

namespace kal {

class SolverInstance;

// The arguments of ARCSOL by name. Vectors of equations have NEQ entries; vectors of
// velocity slots NVTOT entries (EQNNUM maps a slot to its equation, 0 or beyond NEQ: none).
struct ArcLengthArgs {
  MatrixStore MATRIX;  // solver code 0 or 1: an unfactorised copy of the profile SKYMAT
                       // (factorised here); otherwise SKYMAT
  View<double> DELTA;  // in: the correction of the ordinary solve; out: the combined one
  std::int32_t NEQ = 0;
  std::int32_t MSOLVR = 0;           // 0, 1 skyline; 3 sparse direct
  std::int32_t MUMPS = 0;            // 1: the sparse solve is MUMPS
  SolverInstance* solver = nullptr;  // the velocity system's solver instance (sparse solves;
                                     // none: a fresh one for this solve)
  View<double> LOAD16;               // prescribed nodal forces per slot (RWORK item 16)
  View<double> LOAD131;              // the second prescribed force vector per slot (real item 131)
  double ARCLEN = 0.0;               // the arc length
  double* LAMBDA = nullptr;          // the load factor (in, out)
  double* LAMINC = nullptr;          // the load-factor increment per step (in, out)
  std::int32_t ITERNO = 1;           // iteration number of the attempt
  View<double> ACCUM;                // the accumulated displacement increment of the attempt
  View<double> PREF;                 // the reference increment
  View<std::int32_t> NODCOD;         // slot codes
  View<std::int32_t> EQNNUM;         // slot -> equation
  View<double> URZ;                  // current velocities per slot
  View<double> LASTCORR;  // the last applied velocity correction per slot (real item 137)
  std::int32_t NVTOT = 0;
  std::int32_t* ARCLN = nullptr;  // the arc-length switch (cleared when no load acts)
  double ACOEF = 1.0;             // the line-search coefficient of the last correction
  double DT = 0.0;                // the time increment
  std::int32_t IDSPSW = 0;        // 1: incremental displacements (no scaling by DT)
};

// Below this sum of squares of the load on the free equations arc-length control ends.
inline constexpr double kArcNoLoad = 1e-20;

void ARCSOL(const ArcLengthArgs& a);

}  // namespace kal
