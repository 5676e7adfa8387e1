// The sparse direct solver driver: one symmetric real system A x = b with one right-hand
// side, given in compressed rows (0-based). Two back ends: in process through SPOOLES
// (serial, or multithreaded when more than one thread is configured), or an external
// solver program that exchanges binary files with the engine in the working directory
// (selected by the control file "KAL_MPI.DAT").
//
// Calling order for one system: cfnSOLVE_INIT, cfnSOLVE_MATRIX, cfnSOLVE_RHS,
// cfnSOLVE_SOLVE or cfnSOLVE_SOLVE_STATUS, cfnSOLVE_SOLUTION, cfnSOLVE_FREE, each with the
// SparseDriverSystem of the linear system being solved.
//
// In process, the ordering and symbolic factorisation of a system outlive cfnSOLVE_FREE in
// its SparseDriverSystem: the next system of that object whose order, row ends and column
// indices are the same is factorised on them; any other pattern is analysed anew. The
// thread settings (the first-initialisation messages, the processor count, the default
// thread count) are the run's, shared by every system.
#pragma once
#include <cstdint>
#include <memory>

namespace kal {

// Status of cfnSOLVE_SOLVE_STATUS.
inline constexpr int kSparseOk = 0;
inline constexpr int kSparseSingular = 1;
inline constexpr int kSparseFrontError = 2;

// Ordering and front-tree tuning of a system of order N.
// Maximum domain size of the multisection ordering: N / 32, or 100 when N < 32.
inline int sparseMaxDomainSize(int N) { return N < 32 ? 100 : N / 32; }
// Maximum number of zeros per merged front: N / 100 when that is above 1000, else 1000.
inline int sparseMaxZeros(int N) { return N / 100 > 1000 ? N / 100 : 1000; }
inline constexpr int kSparseMaxFrontSize = 64;
inline constexpr int kSparseSeed = 10101;

// What the driver keeps of one linear system (one object per system, in its solver
// instance): the library objects of the system being solved, its thread or process count,
// and the ordering and symbolic analysis of its last pattern. Everything is freed when the
// object ends, or earlier by release().
class SparseDriverSystem {
 public:
  SparseDriverSystem();
  ~SparseDriverSystem();
  SparseDriverSystem(const SparseDriverSystem&) = delete;
  SparseDriverSystem& operator=(const SparseDriverSystem&) = delete;

  // Frees the objects of the current system and the kept analysis; the next system is
  // analysed anew.
  void release();
  // The current system's thread count (in process) or process count (external), and
  // whether the external program serves it.
  int threadCount() const;
  bool external() const;

  struct State;
  State& state() { return *state_; }

 private:
  std::unique_ptr<State> state_;
};

// Starts a system of order N: chooses the back end and the thread or process count
// (messages on the listing at the run's first initialisation) and creates the input matrix
// and the right-hand-side and solution matrices. Objects of an earlier system that was not
// freed are freed first.
void cfnSOLVE_INIT(SparseDriverSystem& system, int N);
// Row ends: rowEnds[r] = number of entries in rows 0..r; columns and values of all entries
// in row order.
void cfnSOLVE_MATRIX(SparseDriverSystem& system, int N, const std::int32_t* rowEnds,
                     const std::int32_t* columns, const double* values);
// Entry k of the right-hand side goes to row rows[k] (0-based).
void cfnSOLVE_RHS(SparseDriverSystem& system, int N, const std::int32_t* rows,
                  const double* values);
// Factorises and solves. A singular matrix or an error at a front ends the process with
// exit code -1 after the message (the objects are freed first).
void cfnSOLVE_SOLVE(SparseDriverSystem& system, float& elapsed);
// Factorises and solves; status kSparseOk, kSparseSingular or kSparseFrontError.
void cfnSOLVE_SOLVE_STATUS(SparseDriverSystem& system, float& elapsed, int& status);
// Copies the N entries of the solution into x.
void cfnSOLVE_SOLUTION(SparseDriverSystem& system, double* x);
// Frees every library object of the current system (nothing in the external back end); the
// kept analysis stays.
void cfnSOLVE_FREE(SparseDriverSystem& system);

// Keeping the factor. With keep on, cfnSOLVE_FREE leaves the factor of a sound in-process
// solve in the object (with the permutations of its analysis), and solveWithKeptFactor solves
// further right-hand sides with it. The next cfnSOLVE_INIT, release() and keep off free it.
// The caller answers for the factor being that of the system it solves (FactorKey).
void keepSparseFactor(SparseDriverSystem& system, bool keep);
bool hasSparseFactor(SparseDriverSystem& system);
// Solves A x = b (N values in row order, 0-based rows) with the kept factor, as the solve
// that made the factor would have. False, with x untouched, when no factor is kept or the
// solution of a factor of the threaded recipe fails the residual check of that recipe (the
// factor is then dropped).
bool solveWithKeptFactor(SparseDriverSystem& system, const double* b, double* x);

// Normwise backward error |b - A x| / (|A| |x| + |b|) (maximum norms) of x for the system
// given in compressed rows, each off-diagonal entry standing for itself and its mirror.
double sparseBackwardError(int N, const std::int32_t* rowEnds, const std::int32_t* columns,
                           const double* values, const double* b, const double* x);
// A threaded solve whose backward error exceeds this is repeated with the serial recipe.
inline constexpr double kSparseBackwardErrorLimit = 1e-10;

// Whole seconds of the calendar clock times 1000.
double elapsed_ms();

// Run-wide settings of the driver, for tests: forgets the first initialisation (so the
// next cfnSOLVE_INIT prints its messages and asks for the processor count again).
// processors > 0 is used in place of the count the operating system reports.
void resetSparseDriver(int processors = 0);

}  // namespace kal
