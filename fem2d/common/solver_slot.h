// The slot in which the owner of a linear system keeps that system's solver instance.
//
// The instance itself (fem2d/solver/solver_instance.h) holds what the sparse direct solves of
// one system keep from one solve to the next. Owners that live below the solver folder (the
// step arrays of the deformation loop) hold it through this base; the solver folder makes it
// in the slot at the first solve, and the slot frees it when its owner resets or ends.
#pragma once
#include <memory>

namespace kal {

class SolverInstanceBase {
 public:
  virtual ~SolverInstanceBase() = default;
};

using SolverSlot = std::unique_ptr<SolverInstanceBase>;

}  // namespace kal
