// The external back end of the sparse solver driver: the exchange files in the working
// directory and the external solver program.
//
// Files (binary, native byte order, 32-bit integers and 64-bit reals, no padding):
//   "matrix.%d.input"  per part: int N, int N, int entries of the part; then per entry
//                      int row, int column (0-based), real value
//   "rhs.%d.input"     per part: int rows of the part, int 1; then per row int row index
//                      (as the caller gave it), real value
//   "sol.output"       int n, then n reals: the solution in row order
// The N rows are split into P parts: part i holds rows base*i .. base*i + count - 1 with
// base = N / P; every part has base rows except the last, which also takes the N mod P
// remaining rows.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kal {

struct RowPart {
  int first = 0;  // first row (0-based)
  int count = 0;  // number of rows
};
RowPart exchangeRowPart(int N, int P, int part);

// Write the exchange files of the matrix and of the right-hand side for P parts. Each file
// is created anew (an existing file or link of its name is removed first, never written
// through). A file that cannot be written completely is reported and the process ends
// with exit code -1.
void writeMatrixFiles(int N, int P, const std::int32_t* rowEnds, const std::int32_t* columns,
                      const double* values);
void writeRhsFiles(int N, int P, const std::int32_t* rows, const double* values);

// The argument vector of the external solver for P processes, the engine folder dir
// being the value of "KALTRO3_DIR": P >= 2: mpirun -np P dir/EXE/KAL_MPI.EXE ..., else
// dir/EXE/KAL_SOL.EXE ...; then the message level 0, "test.msg", the value type 1, the
// symmetry code 0, the pivoting code 0 and the seed 10101.
std::vector<std::string> externalSolverArguments(int P, std::string_view dir);

// Runs the external solver for P processes and waits for it; elapsed receives the wall
// time in seconds. A stale "sol.output" is removed first. A missing "KALTRO3_DIR", a
// program that cannot be started or that does not end with exit status 0 is reported
// and the process ends with exit code -1.
void runExternalSolver(int P, float& elapsed);

// Reads "sol.output" into x (N values) and deletes it. A missing or short file, one that
// is not a regular file (a link, a pipe, a device), one that holds a count other than N,
// or a solution with a value that is not a finite number is reported and the process
// ends with exit code -1.
void readSolutionFile(int N, double* x);

// Every process of the external program has its own pair of exchange files, and each
// takes at least one row: the process count asked for is cut to this maximum and to the
// number of equations N (and is at least 1).
inline constexpr int kMaxExternalProcesses = 256;
int externalProcessCount(int requested, int N);

}  // namespace kal
