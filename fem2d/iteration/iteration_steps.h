// Steps the direct and the Newton-Raphson iterations of the velocity field share: the
// solve of the assembled system by the deformation solver code, and the ring of
// per-iteration rigid-state flags that ends an iteration whose objects stopped flowing.
#pragma once
#include <cstdint>

#include "fem2d/common/step_arrays.h"
#include "fem2d/common/view.h"
#include "fem2d/solver/matrix_store.h"

namespace kal {

// The velocity system of an increment as both iterations address it: the slot counts (NDOF
// per node, then NDOF + 1 per die-control record), the right-hand side R and the skyline
// matrix in the solver vector, the velocities, the nodal forces with those of the previous
// iteration, the equation numbers, the diagonal addresses and the codes.
struct VelocitySystem {
  StepArrays& A;
  std::int32_t NDOF, NUMNP;
  std::int64_t nmesh, NVTOT;  // nodal slots; all slots
  std::int32_t NEQ;
  View<double> S, R, URZ, NODFRC, PREVF;
  MatrixStore SKYMAT;
  View<std::int32_t> EQNNUM, SKYDIA, NODCOD;
  VelocitySystem(StepArrays& a, std::int32_t ndof);
  // The die (reference-node) part of a slot array, after the nodal slots.
  template <class T>
  View<T> dieSlots(View<T> v) const {
    return View<T>(v.at(nmesh + 1), 1, NVTOT - nmesh);
  }
};

// Solves the system SKYMAT x = R in place (R receives x) by the deformation solver code
// SOLD.MSOLVR: 0 or 1 SKYSOL (SKYMAT a profile); 3 SPRSOL, or MPSSOL when the deformation
// MUMPS flag is set, with the velocity system's solver instance of the step arrays A; any
// other code solves nothing. Counts the solve in ITRW.NSOLVE and times it under clock 9.
void solveVelocitySystem(StepArrays& A, const MatrixStore& SKYMAT, View<double> R);

// The matrix of the velocity system in the solver vector of the increment (SOLLAY): the
// profile, or the values of the velocity solver instance's sparse pattern when the
// increment's set-up chose the sparse form.
MatrixStore velocityMatrix(StepArrays& A);
// The same form over other storage of velocityMatrixLength() values.
MatrixStore velocityMatrix(StepArrays& A, View<double> values);
std::int64_t velocityMatrixLength();

// Stores the rigid-state flag of iteration ITERNO in its ring slot: the flag of word 2 of
// RIGFLG, cleared when any object's flag (OBJFLG.OBJRGD) is 0. Returns the slot.
int storeRigidRing();

// True when the ring holds the flag 1 for this iteration and the one before it (from the
// second iteration on).
bool rigidTwice();

// The spring check after a finished pass of the velocity iteration (kind 1 direct, 2
// Newton-Raphson) on the die slots of the velocities and nodal forces: true, with its listing
// lines, when the spring-loaded dies ask for the pass to be repeated.
bool springRepeat(const VelocitySystem& v, std::int32_t kind);

// Leaves the iteration count of the velocity iteration in the increment's iteration word
// (STPLP.ITRINC, summed per step for the time-step rule): the iteration number reached,
// at most the iteration limit.
void leaveIterationCount();

// Transfer of the solution of the velocity system. mode 1: the solution entries of the
// prescribed degrees of freedom (code 1, item-11 flag 0) are cleared. Other modes: every
// degree of freedom that has an equation takes its solution entry as velocity, except a
// prescribed one (code 1, item-11 flag 0) whose node has an item-20 magnitude of at most
// 1e-9. nvtot = NUMNP x NDOF nodal degrees of freedom; NDOF from the run.
void VELUPD(View<double> SOL, View<std::int32_t> EQNNUM, View<std::int32_t> NODCOD,
            View<double> URZ, View<double> ITEM20, View<std::int32_t> ITEM11, std::int32_t nvtot,
            std::int32_t mode);

}  // namespace kal
