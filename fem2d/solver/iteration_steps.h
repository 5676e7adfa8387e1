// Steps the direct and the Newton-Raphson iterations of the velocity field share: the
// solve of the assembled system by the deformation solver code, and the ring of
// per-iteration rigid-state flags that ends an iteration whose objects stopped flowing.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// Solves the skyline system SKYMAT x = R of NEQ equations in place (R receives x) by the
// deformation solver code SOLD.MSOLVR: 0 or 1 SKYSOL; 3 SPRSOL, or MPSSOL when the
// deformation MUMPS flag is set; any other code solves nothing. Counts the solve in
// ITRW.NSOLVE and times it under clock 9.
void solveVelocitySystem(View<double> SKYMAT, View<double> R, View<std::int32_t> SKYDIA,
                         std::int32_t NEQ);

// Stores the rigid-state flag of iteration ITERNO in its ring slot: the flag of word 2 of
// RIGFLG, cleared when any object's flag (OBJFLG.OBJRGD) is 0. Returns the slot.
int storeRigidRing();

// True when the ring holds the flag 1 for this iteration and the one before it (from the
// second iteration on).
bool rigidTwice();

// Leaves the iteration count of the velocity iteration in the increment's iteration word
// (STPLP.ITRINC, summed per step for the time-step rule): the iteration number reached,
// at most the iteration limit.
void leaveIterationCount();

}  // namespace kal
