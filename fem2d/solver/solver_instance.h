// The solver instance of one linear system of the run: the velocity system, the temperature
// system, and each further system that is solved through the sparse direct solvers.
//
// It holds the system's equation set-up (numbering, profile, couplings) while its inputs stay
// the same, and what the sparse direct solves of its system keep from one solve to the next:
// the skyline entries taken over into the solvers' input (the pattern, kept while the
// profile keeps it), the sparse driver's objects with the ordering and symbolic analysis of
// the last pattern, and the MUMPS instance with the analysis of its last coordinates. A
// solve whose pattern is the kept one is only factorised and solved. Instances share
// nothing: the solves of one system never discard what another system keeps.
//
// The owner of the system keeps its instance for as long as the system lives and releases
// it with itself: the deformation loop keeps the velocity system's and that of the
// temperature system of its coupled steps in its step arrays (StepArrays::velocitySolver,
// temperatureSolver), the thermal step manager of a thermal run the temperature system's
// with that system (ThermalSystem).
#pragma once
#include <cstdint>
#include <vector>

#include "fem2d/common/solver_slot.h"
#include "fem2d/solver/kept_factor.h"
#include "fem2d/solver/matrix_store.h"
#include "fem2d/solver/mumps.h"
#include "fem2d/solver/setup_cache.h"
#include "fem2d/solver/sparse_driver.h"
#include "fem2d/solver/sparse_input.h"

namespace kal {

// The compressed rows of the last SPRSOL system of an instance, rebuilt only when its
// pattern changes: the entries with their column indices and the row list of the
// right-hand side.
struct CompressedRows {
  SkylineEntries entries;  // gathered from a profile
  TakenPattern pattern;
  std::vector<std::int32_t> columns, rows;
};

class SolverInstance final : public SolverInstanceBase {
 public:
  SolverInstance() = default;
  SolverInstance(const SolverInstance&) = delete;
  SolverInstance& operator=(const SolverInstance&) = delete;

  // Frees everything kept: the next solve takes its pattern afresh and analyses it.
  void release();

  // Whether the sparse direct solves keep their factor (inside a KeptFactorScope), and the
  // key of the factor kept.
  bool keepFactor() const { return keepFactor_; }
  FactorKey factorKey;

  // SPRSOL: the compressed rows, the same without exact zeros for the external program,
  // and the sparse driver's objects and kept analysis.
  CompressedRows rows, external;
  SparseDriverSystem driver;
  // MPSSOL: the coordinate form and the MUMPS instance.
  MumpsSystem mumps;
  // The equation set-up of the system, kept while the mesh and the contact set stand.
  EquationSetupCache setup;
  // The sparse pattern the system is assembled into when a sparse solver solves it, made
  // from the couplings of the set-up and kept with it.
  SparsePattern pattern;

 private:
  friend class KeptFactorScope;
  bool keepFactor_ = false;
};

// While a scope lives, the sparse direct solves of the instance (SPRSOL, MPSSOL) keep the
// factor of the system they factorised, and a later solve of the very same system (equal
// to its FactorKey bit for bit) only solves with it: the right-hand sides of one matrix
// cost one factorisation. A system with other values is factorised afresh and its factor
// kept in place of the other. The scope's end drops the factor and its key (an enclosing
// scope keeps them). Outside every scope each solve factorises, as the Newton iterations'
// matrices change from one solve to the next.
class KeptFactorScope {
 public:
  explicit KeptFactorScope(SolverInstance& solver);
  ~KeptFactorScope();
  KeptFactorScope(const KeptFactorScope&) = delete;
  KeptFactorScope& operator=(const KeptFactorScope&) = delete;

 private:
  SolverInstance& solver_;
  bool enclosing_;
};

// The instance in an owner's slot, made there at the first call.
SolverInstance& solverIn(SolverSlot& slot);

}  // namespace kal
