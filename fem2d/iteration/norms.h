// Relative error norms of the velocity iterations (VELNRM, RESNRM) and the shared words of
// the iterations: iteration number, rigid-state ring, contact-update count.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// Shared words of the velocity iterations.
struct IterationWords {
  std::int32_t ITERNO = 0;  // current iteration number
  std::int32_t ITKIND = 2;  // 2: the solution is the total velocity; 1: a correction
  double DUMAX = 0.0;       // largest single velocity change of the last VELNRM
  std::int32_t NCNTUP = 0;  // contact updates of the current call
  std::int32_t ELONLY = 0;  // 1: only elastic objects deform
  double VNPREV = 0.0;      // velocity norm of the iteration before the last
  double VNLAST = 0.0;      // velocity norm of the last iteration
  double VERR = 0.0;        // last relative velocity error
  double FERR = 0.0;        // last relative force error
  std::int32_t SPRSTA = 0;  // spring-damping state
  std::int64_t NSOLVE = 0;  // linear solves of the velocity system (BFGS: also those with
                            // the stored factor); a running count the iterations never reset
  std::int32_t NONFIN = 0;  // 1: the attempt failed on a solution that is no number (set by
                            // brokenSolution, cleared by the caller before each attempt)
};
inline IterationWords ITRW;

// RIGFLG: word 1 the ring length, word 2 the flag of the current iteration, words 3..12 the
// ring of per-iteration flags, word 12 + j the flag of object j (j <= 200).
struct RigidFlags {
  Words<std::int32_t, 212> words{};
  RigidFlags() { words(1) = 2; }
  std::int32_t& ringLength() { return words(1); }
  std::int32_t& current() { return words(2); }
  std::int32_t& ring(int k) { return words(2 + k); }
  std::int32_t& object(int j) { return words(12 + j); }
};
inline RigidFlags RIGFLG;

// Velocity norm (square root of the sum of squares of the n values of U) and relative
// velocity error over the slots with an equation: kind 1 sums S(e)^2, other kinds
// (U(i) - S(e))^2; divided by the velocity norm when that is not 0. DUMAX takes the
// largest single change. Kind 1 with an undivided error below 1e-14 gives exactly 0.
void VELNRM(View<double> U, View<double> S, View<std::int32_t> EQNNUM, double& VNORM, double& ERR,
            std::int64_t n, std::int32_t kind);

// Relative force error. Kind 2: |previous - current| / |previous| over the slots with an
// equation (every third slot of a mesh node skipped when NDOF is 3), |previous| replaced
// by 1 below 0.1. Other kinds: |S(EQNNUM)| / |current| (undivided when |current| < 0.1).
void RESNRM(View<double> PREV, View<double> CURR, View<double> S, View<std::int32_t> EQNNUM,
            double& ERR, std::int64_t n, std::int32_t kind);

// Whether the norms of an iteration show a broken solution: a NaN or an infinite value in
// the velocities or the nodal forces. Such an iteration has failed (the attempt counts as
// not converged and the increment is cut); it is never taken as a solution. Lists the
// failure and sets ITRW.NONFIN.
bool brokenSolution(double vnorm, double verr, double ferr);

}  // namespace kal
