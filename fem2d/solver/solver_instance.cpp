/*
 * Manages what a system's solves keep: solverIn makes the instance on first use, KeptFactorScope
 * turns factor keeping on and off, and release empties it.
 */
#include "fem2d/solver/solver_instance.h"

#include <memory>

namespace kal {

void SolverInstance::release() {
  factorKey.clear();
  driver.release();
  mumps.release();
  rows = CompressedRows{};
  external = CompressedRows{};
  setup = EquationSetupCache{};
  pattern = SparsePattern{};
}

KeptFactorScope::KeptFactorScope(SolverInstance& solver)
    : solver_(solver), enclosing_(solver.keepFactor_) {
  solver_.keepFactor_ = true;
}

KeptFactorScope::~KeptFactorScope() {
  // Nested scopes leave the flag and factor to the outermost one.
  if (enclosing_) return;
  solver_.keepFactor_ = false;
  solver_.factorKey.clear();
  keepSparseFactor(solver_.driver, false);
}

SolverInstance& solverIn(SolverSlot& slot) {
  if (!slot) slot = std::make_unique<SolverInstance>();
  return static_cast<SolverInstance&>(*slot);
}

}  // namespace kal
