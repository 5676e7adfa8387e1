// Boundary terms of the velocity system called by the velocity iterations: window
// pressures BCPRES, prescribed nodal forces BCFORC, skew boundary conditions BCROTN and the
// trapped-gas loads GASLOD and segment update GASSEG.
#pragma once
#include <cstdint>

#include "fem2d/common/step_arrays.h"
#include "fem2d/common/view.h"

namespace kal {

// Pressure loads of the boundary windows into RHS and SKYMAT.
void BCPRES(StepArrays& A, View<double> SKYMAT, View<double> RHS, std::int32_t ITKIND);

// For every slot i of the n slots with code 0, 2 or 13 and an equation e:
// RHS(e) += FORCE(i) + FORCE2(i) (times the arc-length load factor when ARCLN is 1).
// An empty FORCE2 counts as zero.
void BCFORC(View<double> FORCE, View<double> FORCE2, View<double> RHS, View<std::int32_t> NODCOD,
            View<std::int32_t> EQNNUM, std::int64_t n);

// Arc-length load factor applied by BCFORC when the arc-length switch ARCL.ARCLN is 1.
struct ArcLoadWords {
  double ARCLAM = 1.0;
};
inline ArcLoadWords ARCLW;

// Prescribed nodal velocities (codes 1 and 9, code 4 in process mode 3) imposed by penalty
// in the node's frame: K += p g g^T, p = 100 x the interface penalty number. mode 1:
// residual form (the prescribed entry of the right-hand side is cleared first, the vector
// takes -p (g.u) g); mode 2: load form (the prescribed value moves to the right-hand side).
// matrixFlag 1 suppresses the matrix terms. Frame angles: NODANG (degrees per node; an
// empty view means every node keeps the global frame).
void BCROTN(StepArrays& A, View<double> SKYMAT, View<double> RHS, std::int32_t mode,
            std::int32_t matrixFlag, View<double> NODANG = {});

// Pressure loads of the trapped-gas pockets into RHS.
void GASLOD(StepArrays& A, View<double> SKYMAT, View<double> RHS, std::int32_t ITKIND);

// Update of the trapped-gas pocket segments after a contact update.
void GASSEG(StepArrays& A);

}  // namespace kal
