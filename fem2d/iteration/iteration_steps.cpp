/*
 * Does the solution-side work that the direct and Newton-Raphson iterations share, on the global
 * control blocks and the arrays of the increment. The views of the solver vector are set up first;
 * after assembly the solve overwrites the right-hand side with the solution, which is then moved
 * to the velocities or prepared as a correction. The rigid-state flag must be stored before it is
 * tested, both under the same iteration number, because that number selects the ring slot.
 */
#include "fem2d/iteration/iteration_steps.h"

#include <algorithm>
#include <cmath>

#include "fem2d/common/blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/common/step_arrays.h"
#include "fem2d/common/timers.h"
#include "fem2d/dies/spring_terms.h"
#include "fem2d/element/object_table.h"
#include "fem2d/iteration/iterations.h"
#include "fem2d/iteration/norms.h"
#include "fem2d/solver/mumps.h"
#include "fem2d/solver/skyline.h"
#include "fem2d/solver/solver_instance.h"
#include "fem2d/solver/solver_words.h"
#include "lib2d/format.h"
#include "lib2d/units.h"

namespace kal {

void solveVelocitySystem(StepArrays& A, const MatrixStore& SKYMAT, View<double> R) {
  ITRW.NSOLVE += 1;
  TIMER(-9);
  if (SOLD.MSOLVR == 0 || SOLD.MSOLVR == 1) {
    SKYSOL(skylineProfile(SKYMAT), R, SKYMAT.diagad(), SKYMAT.equations(), 0);
  } else if (SOLD.MSOLVR == 3) {
    SolverInstance& solver = solverIn(A.velocitySolver);
    if (MPSFLG.deformation() == 0) {
      SPRSOL(solver, SKYMAT, R);
    } else {
      MPSSOL(solver, SKYMAT, R);
      if (DBGW.IDBGCD == 7) writeFree(IOUT, {"MPSSOL"});
    }
  }
  TIMER(9);
}

MatrixStore velocityMatrix(StepArrays& A, View<double> values) {
  if (SOLLAY.SPARSE == 1) return MatrixStore::sparse(values, solverIn(A.velocitySolver).pattern);
  return MatrixStore::profile(values, iitem(item::SKYDIA), CNEQ.NEQ());
}

MatrixStore velocityMatrix(StepArrays& A) {
  return velocityMatrix(A, View<double>(A.SOLWRK.at(SOLLAY.SKYMAT), 1, velocityMatrixLength()));
}

std::int64_t velocityMatrixLength() { return SOLLAY.SPARSE == 1 ? SOLLAY.MATLEN : CNEQ.PRFLEN(); }

namespace {

// The ring slot of iteration ITERNO.
int ringSlot(std::int32_t L) {
  // Slots run from 1 to L, so a remainder of 0 means the last one: with L = 2, iterations 1, 2 and
  // 3 use slots 1, 2 and 1.
  const int k = ITRW.ITERNO % L;
  return k == 0 ? L : k;
}

std::int32_t ringLength() { return RIGFLG.ringLength() > 0 ? RIGFLG.ringLength() : 2; }

}  // namespace

int storeRigidRing() {
  const int k = ringSlot(ringLength());
  std::int32_t flag = RIGFLG.current();
  View<std::int32_t> RGD = OBJFLG.OBJRGD();
  for (int j = 1; j <= RSCE.NUMOBJ() && j <= RGD.extent(); ++j)
    if (RGD(j) == 0) flag = 0;
  RIGFLG.ring(k) = flag;
  return k;
}

bool rigidTwice() {
  const std::int32_t L = ringLength();
  const int k = ringSlot(L);
  const int kp = k == 1 ? L : k - 1;
  // At iteration 1 the preceding slot holds nothing from this pass, so the test can first succeed
  // at iteration 2.
  return RIGFLG.ring(k) == 1 && RIGFLG.ring(kp) == 1 && ITRW.ITERNO > 1;
}

VelocitySystem::VelocitySystem(StepArrays& a, std::int32_t ndof)
    : A(a), NDOF(ndof), NUMNP(RSCE.NUMNP()) {
  nmesh = static_cast<std::int64_t>(NDOF) * NUMNP;
  // With NDOF 2, 100 nodes and 3 die-control records this gives 200 + 3 x 3 = 209 slots.
  NVTOT = nmesh + static_cast<std::int64_t>(NDOF + 1) * RSCE.NUMBDY();
  NEQ = CNEQ.NEQ();
  S = A.SOLWRK;
  R = View<double>(S.at(SOLLAY.R), 1, NVTOT);
  SKYMAT = velocityMatrix(A);
  URZ = ritem(item::URZ);
  NODFRC = ritem(item::NODFRC);
  PREVF = ritem(item::FRCPRV);
  EQNNUM = iitem(item::EQNNUM);
  SKYDIA = iitem(item::SKYDIA);
  NODCOD = iitem(item::NODCOD);
}

bool springRepeat(const VelocitySystem& v, std::int32_t kind) {
  std::int32_t repeat = 0;
  SPRDIR(v.A.BNDRY, v.dieSlots(v.URZ), v.dieSlots(v.NODFRC), v.NODCOD, iitem(item::BNDNOD), repeat,
         kind);
  if (repeat != 1) return false;
  writeLine(IOUT, "");
  writeLine(IOUT, "Info: Simulation repeats to enable the spring.");
  writeLine(IOUT, "");
  return true;
}

void leaveIterationCount() {
  // A pass that exceeds the limit leaves ITERNO at MAXITR + 1, so with a limit of 30 the count 31
  // is stored as 30. The inner max keeps the clamp bounds in order for a negative limit.
  STPLP.ITRINC = std::clamp<std::int32_t>(ITRW.ITERNO, 0, std::max<std::int32_t>(SOLD.MAXITR, 0));
}

namespace {
constexpr double kFreeLimit = static_cast<double>(1e-9f);  // item-20 magnitude that frees a node
std::int32_t ndofOfRun() { return rowLength(item::URZ) > 0 ? rowLength(item::URZ) : 2; }
}  // namespace

void VELUPD(View<double> SOL, View<std::int32_t> EQNNUM, View<std::int32_t> NODCOD,
            View<double> URZ, View<double> ITEM20, View<std::int32_t> ITEM11, std::int32_t nvtot,
            std::int32_t mode) {
  if (mode == 1) {
    for (std::int32_t i = 1; i <= nvtot; ++i) {
      const std::int32_t eq = EQNNUM(i);
      // The Newton-Raphson caller adds the solution to URZ as a correction, so a zero here leaves
      // the prescribed velocity unchanged.
      if (eq > 0 && NODCOD(i) == 1 && ITEM11(i) == 0) SOL(eq) = 0.0;
    }
    return;
  }
  const std::int32_t ndof = ndofOfRun();
  for (std::int32_t i = 1; i <= nvtot; ++i) {
    // Slots are 1-based and grouped by node: with ndof 2, slots 3 and 4 both give node 2 and share
    // its ITEM20 entry.
    const std::int32_t node = (i - 1) / ndof + 1;
    if (NODCOD(i) == 1 && ITEM11(i) == 0 && std::abs(ITEM20(node)) <= kFreeLimit) continue;
    const std::int32_t eq = EQNNUM(i);
    if (eq > 0) URZ(i) = SOL(eq);
  }
}

}  // namespace kal
