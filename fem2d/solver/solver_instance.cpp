#include "fem2d/solver/solver_instance.h"

#include <memory>

namespace kal {

void SolverInstance::release() {
  driver.release();
  mumps.release();
  rows = CompressedRows{};
  external = CompressedRows{};
  setup = EquationSetupCache{};
  pattern = SparsePattern{};
}

SolverInstance& solverIn(SolverSlot& slot) {
  if (!slot) slot = std::make_unique<SolverInstance>();
  return static_cast<SolverInstance&>(*slot);
}

}  // namespace kal
