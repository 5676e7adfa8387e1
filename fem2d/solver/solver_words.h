// Solver words and the sparse direct solve of a skyline system.
//
// The solver words of the run-control data (loaded at start):
//   SOLD.MSOLVR  deformation solver: 0 or 1 skyline (SKYSOL); 3 sparse direct solve, through
//                MPSSOL when the deformation MUMPS flag is 1, else SPRSOL; 5 MUMPS (turned
//                into 3 with the flag by MPSSET)
//   SOLT.TSOLVR  temperature solver: 0 or 1 FIXPEN then SKYSOL; 3 FIXPEN then the sparse
//                direct solve (MPSSOL with the temperature MUMPS flag, else SPRSOL); 4 MUMPS
//                (turned into 3 with the flag by MPSSET); every other value FIXELM then CGSOLV
//   MPSFLG       word 1 deformation, word 2 temperature: 1 routes a sparse solve to MPSSOL
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// MPSFLG: the MUMPS flags of the deformation (word 1) and temperature (word 2) systems.
struct MpsflgBlock {
  Words<std::int32_t, 2> words;
  std::int32_t& deformation() { return words(1); }
  std::int32_t& temperature() { return words(2); }
};
inline MpsflgBlock MPSFLG;

// Once per run, before the step loops: both MUMPS flags from the presence of "MUMPS.DAT"
// in the working directory (its contents are not read); MSOLVR 5 becomes 3 with the
// deformation flag, TSOLVR 4 becomes 3 with the temperature flag. A deformation solver
// code that selects no solver (other than 0, 1, 3 after this) is reported on the listing
// and the run stops (FSTOP).
void MPSSET();

class SolverInstance;
class MatrixStore;

// Solves the symmetric skyline system A x = F through the sparse solver driver with the
// kept pattern and analysis of the system's solver instance; F is overwritten by the
// solution. Entries of A that are exactly 0.0 are not
// passed on. With damping mode DMPCTL.DMPMOD 0 a failed factorisation ends the process
// with exit code -1; otherwise it sets DMPCTL.PIVFLG = 1 and returns with F unchanged
// (DMPMOD > 0) or ends the run through FSTOP (DMPMOD < 0).
void SPRSOL(SolverInstance& solver, View<double> A, View<double> F, View<std::int32_t> DIAGAD,
            int N);
// The same for the system held by a matrix store: a sparse store's values are taken as
// they stand (the solvers keep their analysis while its pattern stays), a profile's
// entries are gathered as above.
void SPRSOL(SolverInstance& solver, const MatrixStore& M, View<double> F);

// Checks that a skyline system of N > 0 equations lies inside the views handed in: the
// diagonal addresses DIAGAD(1..N + 1), the profile A(1..DIAGAD(N + 1) - 1) and the
// right-hand side F(1..N); a part outside ends the run through the views' bounds check.
void checkSkylineSystem(View<double> A, View<double> F, View<std::int32_t> DIAGAD, int N);

// Number of stored entries of the profile that are not exactly 0.0.
std::int64_t skylineNonZeros(const double* A, const std::int32_t* DIAGAD, int N);

// Capacity of the temporary arrays of a sparse solve of a skyline system: the profile
// length + 1 (DIAGAD(N + 1)) when N <= 50000, else the non-zero count + 100.
std::int64_t sparseCapacity(const double* A, const std::int32_t* DIAGAD, int N);

}  // namespace kal
