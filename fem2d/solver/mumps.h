// The MUMPS interface: symmetric solves of skyline systems through the double-precision
// MUMPS driver. Each linear system has its own MUMPS instance (MumpsSystem, part of the
// system's SolverInstance): it keeps the analysis of that system's last coordinates, so that a
// system with the same coordinates is only factorised and solved, and it is terminated
// when a call fails and when the system's owner releases it.
#pragma once
#include <cstdint>
#include <memory>

#include "fem2d/common/view.h"

namespace kal {

class SolverInstance;
class MatrixStore;

// The MUMPS instance of one linear system and the coordinate form of its last system.
// Started at the first solve; terminated when the object ends or by release().
class MumpsSystem {
 public:
  MumpsSystem();
  ~MumpsSystem();
  MumpsSystem(const MumpsSystem&) = delete;
  MumpsSystem& operator=(const MumpsSystem&) = delete;

  // Terminates the instance (JOB -2) and forgets the pattern of the last system; the next
  // solve starts a new instance.
  void release();

  struct State;
  State& state() { return *state_; }

 private:
  std::unique_ptr<State> state_;
};

// Solves the symmetric skyline system A x = F through the MUMPS instance of the system's
// solver instance; F is overwritten by the solution. Entries of A that are exactly 0.0 are not
// passed on. A failed MUMPS solve (INFOG(1) < 0) is reported on the listing with the library's
// codes; then, as for a failed sparse factorisation, damping mode DMPCTL.DMPMOD > 0 sets
// DMPCTL.PIVFLG = 1 and returns with F unchanged, 0 ends the process with exit code -1 and
// a negative mode ends the run through FSTOP.
void MPSSOL(SolverInstance& solver, View<double> A, View<double> F, View<std::int32_t> DIAGAD,
            int N);
// The same for the system held by a matrix store (values of a sparse store as they stand).
void MPSSOL(SolverInstance& solver, const MatrixStore& M, View<double> F);

// Result of MPSDRV: INFOG(1) and INFOG(2) of the failing MUMPS call (0 when all went well).
struct MumpsStatus {
  int infog1 = 0;
  int infog2 = 0;
};

// One MUMPS solve of the symmetric matrix given column by column: column j (1..N) has
// counts[j - 1] entries, each with its row index (1-based, row <= j) and value, in order.
// The coordinates of the instance's last analysis are factorised and solved at once;
// other coordinates are analysed first. F (N values) is overwritten by the solution when
// the solve succeeds and is left unchanged otherwise.
MumpsStatus MPSDRV(MumpsSystem& system, const double* values, double* F, const std::int32_t* counts,
                   const std::int32_t* rows, int N, std::int64_t NZ);

}  // namespace kal
