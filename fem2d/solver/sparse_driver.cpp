#include "fem2d/solver/sparse_driver.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/solver/external_solver.h"
#include "fem2d/solver/sparse_input.h"
#include "lib2d/process.h"
#include "lib2d/units.h"

#ifndef KAL_WITHOUT_SPOOLES
extern "C" {
#include "MT/spoolesMT.h"
#include "SymbFac.h"
#include "misc.h"
}
// SPOOLES' memory macros must not leak into the engine's names.
#undef FREE
#undef ALLOCATE
#else
// A build without SPOOLES (the 32-bit program): the library's objects are never created.
struct InpMtx;
struct DenseMtx;
struct Graph;
struct ETree;
struct IV;
struct IVL;
struct FrontMtx;
struct SubMtxManager;
#endif

namespace kal {

namespace {

constexpr double kTau = 100.0;
constexpr double kDropTolerance = 0.0;
constexpr int kMessageLevel = 0;

// The run-wide settings of the driver: the first-initialisation flag, the processor count of
// the machine and the default thread count (and the process cut last listed) describe the
// machine and the run's control files, not a system, so they are kept for the whole run
// whichever system is solved first.
struct RunSettings {
  bool firstInit = true;
  int processors = 1;        // processor count of the machine
  int forcedProcessors = 0;  // test override of the processor count
  int defaultThreads = 1;
  int listedProcessCut = 0;  // the cut process count last listed (0: none yet)
};
RunSettings g_run;

}  // namespace

// What the driver keeps of one system: the objects of the system being solved and the
// analysis of its last pattern.
struct SparseDriverSystem::State {
  bool external = false;  // the external program serves this system
  int count = 1;          // thread count (in process) or process count (external)
  int N = 0;
  InpMtx* A = nullptr;
  DenseMtx* B = nullptr;
  DenseMtx* X = nullptr;
  Graph* graph = nullptr;
  FrontMtx* front = nullptr;
  SubMtxManager* manager = nullptr;
  bool samePattern = false;  // the entered matrix has the pattern of the kept analysis
  bool keep = false;         // cfnSOLVE_FREE keeps a sound factor
  bool factorHeld = false;   // front and manager hold the factor of the last solve
  std::vector<std::int32_t> newEnds, newColumns;  // the entered pattern, when it is new

  // The ordering and symbolic analysis of the last pattern, kept while the systems keep
  // that pattern (order, row ends and column indices): the front tree (permuted), the two
  // permutations and the symbolic factorisation.
  struct Analysis {
    int N = 0;
    std::vector<std::int32_t> rowEnds, columns;
    ETree* tree = nullptr;
    IV* oldToNew = nullptr;
    IV* newToOld = nullptr;
    IVL* symbfac = nullptr;
  } kept;

  // Copy of the system as entered, kept for the threaded recipe: its result is checked
  // against it, and the system is entered again for the serial recipe when it fails.
  std::vector<std::int32_t> rowEnds, columns;
  std::vector<double> values, rhs;
};

namespace {

using State = SparseDriverSystem::State;

// The listing receives the driver's messages; a message that ends with a new line is one
// listing record without it.
void message(std::string text) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
  writeLine(IOUT, text);
}

std::string withInt(const char* fmt, int a) {
  char buf[512];
  std::snprintf(buf, sizeof buf, fmt, a);
  return buf;
}
std::string withInts(const char* fmt, int a, int b, int c) {
  char buf[512];
  std::snprintf(buf, sizeof buf, fmt, a, b, c);
  return buf;
}

// Reads one integer with "%d" from a text file: 1 read, 0 no integer, -1 no file (or no
// regular file: a pipe is never waited on).
int readCount(const char* name, int& value) {
  std::FILE* fp = openInputFile(name);
  if (!fp) return -1;
  const int n = std::fscanf(fp, "%d", &value);
  std::fclose(fp);
  return n == 1 ? 1 : 0;
}

// Lists a process count of the external program that is below the one asked for in
// "KAL_MPI.DAT"; the same cut is listed once, not at every solve.
void reportProcessCut(const State& g, int requested) {
  if (g.count == requested || g.count == g_run.listedProcessCut) return;
  g_run.listedProcessCut = g.count;
  message(" The external equation solver runs " + std::to_string(g.count) +
          " processes in place of the " + std::to_string(requested) + " of KAL_MPI.DAT (at most " +
          std::to_string(kMaxExternalProcesses) + ", and no more than the " + std::to_string(g.N) +
          " equations)");
}

#ifndef KAL_WITHOUT_SPOOLES

// Frees the objects of the current system (the kept analysis stays).
void freeObjects(State& g) {
  if (g.front) FrontMtx_free(g.front);
  if (g.X) DenseMtx_free(g.X);
  if (g.B) DenseMtx_free(g.B);
  if (g.A) InpMtx_free(g.A);
  if (g.manager) SubMtxManager_free(g.manager);
  if (g.graph) Graph_free(g.graph);
  g.front = nullptr;
  g.X = g.B = nullptr;
  g.A = nullptr;
  g.manager = nullptr;
  g.graph = nullptr;
  g.factorHeld = false;
}

// Frees what a kept factor does not need: the input matrix, the graph and the right-hand
// side and solution matrices.
void freeInput(State& g) {
  if (g.X) DenseMtx_free(g.X);
  if (g.B) DenseMtx_free(g.B);
  if (g.A) InpMtx_free(g.A);
  if (g.graph) Graph_free(g.graph);
  g.X = g.B = nullptr;
  g.A = nullptr;
  g.graph = nullptr;
}

void forgetAnalysis(State& g) {
  State::Analysis& k = g.kept;
  if (k.oldToNew) IV_free(k.oldToNew);
  if (k.newToOld) IV_free(k.newToOld);
  if (k.tree) ETree_free(k.tree);
  if (k.symbfac) IVL_free(k.symbfac);
  k = State::Analysis{};
}

// The entered matrix and right-hand side in the order of the analysis: rows and columns
// permuted, the matrix mapped to its upper triangle and stored by chevrons.
void permuteInput(State& g) {
  InpMtx_changeStorageMode(g.A, INPMTX_BY_VECTORS);
  InpMtx_permute(g.A, IV_entries(g.kept.oldToNew), IV_entries(g.kept.oldToNew));
  InpMtx_mapToUpperTriangle(g.A);
  InpMtx_changeCoordType(g.A, INPMTX_BY_CHEVRONS);
  InpMtx_changeStorageMode(g.A, INPMTX_BY_VECTORS);
  DenseMtx_permuteRows(g.B, g.kept.oldToNew);
}

// Steps shared by both recipes: graph, multisection ordering, front tree, permutations,
// permuted symmetric input matrix and right-hand side, symbolic factorisation. A system
// whose pattern is the one of the kept analysis only has its input permuted.
void analyse(State& g) {
  if (g.samePattern && g.kept.tree) {
    permuteInput(g);
    SOLVE_TIMES.reuses += 1;
    return;
  }
  forgetAnalysis(g);
  SOLVE_TIMES.analyses += 1;
  const int N = g.N;
  InpMtx_changeStorageMode(g.A, INPMTX_BY_VECTORS);
  IVL* adj = InpMtx_fullAdjacency(g.A);
  const int nedges = IVL_tsize(adj);
  g.graph = Graph_new();
  Graph_init2(g.graph, 0, N, 0, nedges, N, nedges, adj, nullptr, nullptr);

  State::Analysis& k = g.kept;
  k.tree = orderViaMS(g.graph, sparseMaxDomainSize(N), kSparseSeed, kMessageLevel, stdout);

  const int maxzeros = sparseMaxZeros(N);
  IV* nzeros = IV_new();
  IV_init(nzeros, ETree_nfront(k.tree), nullptr);
  IV_fill(nzeros, 0);
  ETree* t = ETree_mergeFrontsOne(k.tree, maxzeros, nzeros);
  ETree_free(k.tree);
  k.tree = ETree_mergeFrontsAll(t, maxzeros, nzeros);
  ETree_free(t);
  IV_free(nzeros);
  t = ETree_splitFronts(k.tree, nullptr, kSparseMaxFrontSize, kSparseSeed);
  ETree_free(k.tree);
  k.tree = t;

  k.oldToNew = ETree_oldToNewVtxPerm(k.tree);
  k.newToOld = ETree_newToOldVtxPerm(k.tree);
  ETree_permuteVertices(k.tree, k.oldToNew);
  permuteInput(g);
  k.symbfac = SymbFac_initFromInpMtx(k.tree, g.A);
  k.N = N;
  k.rowEnds = std::move(g.newEnds);
  k.columns = std::move(g.newColumns);
  g.newEnds.clear();
  g.newColumns.clear();
  g.samePattern = true;  // a repeated solve of this system keeps the analysis
}

// Result of a factorisation: status and, for a front error, the front number.
struct FactorResult {
  int status = kSparseOk;
  int front = -1;
};

// Creates the front matrix, its submatrix manager and a chevron manager for the
// factorisation, all with the given lock mode. Returns the chevron manager.
ChvManager* createFront(State& g, int lock) {
  g.front = FrontMtx_new();
  g.manager = SubMtxManager_new();
  SubMtxManager_init(g.manager, lock, 0);
  FrontMtx_init(g.front, g.kept.tree, g.kept.symbfac, SPOOLES_REAL, SPOOLES_SYMMETRIC,
                FRONTMTX_DENSE_FRONTS, SPOOLES_NO_PIVOTING, lock, 0, nullptr, g.manager,
                kMessageLevel, stdout);
  ChvManager* chv = ChvManager_new();
  ChvManager_init(chv, lock, 1);
  return chv;
}

// Completes a factorisation from what the factor call returned (root, error): frees the
// chevron manager and reports a singular matrix or a front error (frontErrorText, with
// the front number); when the factor is sound, solves for the right-hand side into X in
// the original order. The factor is solved with the serial solve in either case: the
// library's multithreaded solve (SolveMap_ddMap, FrontMtx_MT_solve) returns a wrong
// solution now and then.
FactorResult finishFactor(State& g, Chv* root, int error, ChvManager* chv,
                          const char* frontErrorText, double* cpus) {
  FactorResult r;
  if (root) {
    ChvManager_releaseListOfObjects(chv, root);
    r.status = kSparseSingular;
  } else if (error >= 0) {
    r.status = kSparseFrontError;
    r.front = error;
  }
  ChvManager_free(chv);
  if (r.status == kSparseSingular) {
    message("\n\n matrix found to be singular\n");
  } else if (r.status == kSparseFrontError) {
    message(withInt(frontErrorText, error));
  }
  if (r.status != kSparseOk) return r;

  FrontMtx_postProcess(g.front, kMessageLevel, stdout);
  DenseMtx_zero(g.X);
  FrontMtx_solve(g.front, g.X, g.B, g.manager, cpus, kMessageLevel, stdout);
  DenseMtx_permuteRows(g.X, g.kept.newToOld);
  return r;
}

FactorResult factorSerial(State& g) {
  ChvManager* chv = createFront(g, NO_LOCK);
  double cpus[20] = {};
  int stats[20] = {};
  int error = -1;
  Chv* root = FrontMtx_factorInpMtx(g.front, g.A, kTau, kDropTolerance, chv, &error, cpus, stats,
                                    kMessageLevel, stdout);
  return finishFactor(g, root, error, chv, "\n\n error encountered at front %d", cpus);
}

FactorResult factorThreaded(State& g) {
  const int nfront = ETree_nfront(g.kept.tree);
  if (nfront < g.count) g.count = nfront;
  const int nthread = g.count;

  DV* cumops = DV_new();
  DV_init(cumops, nthread, nullptr);
  IV* owners =
      ETree_ddMap(g.kept.tree, SPOOLES_REAL, SPOOLES_SYMMETRIC, cumops, 1.0 / (2.0 * nthread));
  DV_free(cumops);

  ChvManager* chv = createFront(g, LOCK_IN_PROCESS);
  double cpus[20] = {};
  int stats[20] = {};
  int error = -1;
  const int lookahead = 0;
  Chv* root = FrontMtx_MT_factorInpMtx(g.front, g.A, kTau, kDropTolerance, chv, owners, lookahead,
                                       &error, cpus, stats, kMessageLevel, stdout);
  IV_free(owners);
  return finishFactor(g, root, error, chv, "\n\n fatal error at front %d", cpus);
}

// Creates the input matrix and the right-hand-side and solution matrices of order N.
void createObjects(State& g, int N) {
  g.A = InpMtx_new();
  InpMtx_init(g.A, INPMTX_BY_ROWS, SPOOLES_REAL, 0, 0);
  g.B = DenseMtx_new();
  DenseMtx_init(g.B, SPOOLES_REAL, 0, 0, N, 1, 1, N);
  DenseMtx_zero(g.B);
  g.X = DenseMtx_new();
  DenseMtx_init(g.X, SPOOLES_REAL, 0, 0, N, 1, 1, N);
}

void enterMatrix(State& g, int N, const std::int32_t* rowEnds, const std::int32_t* columns,
                 const double* values) {
  InpMtx_setMaxnent(g.A, rowEnds[N - 1]);
  std::int32_t begin = 0;
  for (int r = 0; r < N; ++r) {
    const std::int32_t end = rowEnds[r];
    InpMtx_inputRealRow(g.A, r, end - begin, const_cast<int*>(columns + begin),
                        const_cast<double*>(values + begin));
    begin = end;
  }
}

// The in-process solve of the current system; the wall time goes to elapsed.
int solveInProcess(State& g, float& elapsed) {
  const double start = elapsed_ms();
  int status = kSparseOk;
  if (g.A) {
    double t0 = solveClock();
    analyse(g);
    SOLVE_TIMES.ordering += solveClock() - t0;
    t0 = solveClock();
    if (g.count > 1) {
      status = factorThreaded(g).status;
      // The library's threaded factorisation now and then returns a wrong factor: a
      // solution that does not solve the system is replaced by the serial recipe's.
      const auto n = static_cast<std::size_t>(g.N);
      if (status == kSparseOk && g.rowEnds.size() == n && g.rhs.size() == n) {
        const double* x = DenseMtx_entries(g.X);
        const double eta = sparseBackwardError(g.N, g.rowEnds.data(), g.columns.data(),
                                               g.values.data(), g.rhs.data(), x);
        if (eta > kSparseBackwardErrorLimit) {
          message(" multithreaded sparse solve failed its residual check; solved again serially");
          freeObjects(g);
          createObjects(g, g.N);
          enterMatrix(g, g.N, g.rowEnds.data(), g.columns.data(), g.values.data());
          for (int i = 0; i < g.N; ++i)
            DenseMtx_setRealEntry(g.B, i, 0, g.rhs[static_cast<std::size_t>(i)]);
          analyse(g);
          status = factorSerial(g).status;
        }
      }
    } else {
      status = factorSerial(g).status;
    }
    SOLVE_TIMES.factorisation += solveClock() - t0;
    SOLVE_TIMES.factorisations += 1;
    g.factorHeld = status == kSparseOk && g.front != nullptr;
  }
  elapsed = static_cast<float>((elapsed_ms() - start) / 1000.0);
  return status;
}

// The solve of finishFactor with the kept factor, on right-hand-side and solution matrices
// of its own.
void solveKept(State& g, const double* b, double* x) {
  DenseMtx* B = DenseMtx_new();
  DenseMtx_init(B, SPOOLES_REAL, 0, 0, g.N, 1, 1, g.N);
  DenseMtx_zero(B);
  for (int i = 0; i < g.N; ++i) DenseMtx_setRealEntry(B, i, 0, b[i]);
  DenseMtx_permuteRows(B, g.kept.oldToNew);
  DenseMtx* X = DenseMtx_new();
  DenseMtx_init(X, SPOOLES_REAL, 0, 0, g.N, 1, 1, g.N);
  DenseMtx_zero(X);
  double cpus[20] = {};
  FrontMtx_solve(g.front, X, B, g.manager, cpus, kMessageLevel, stdout);
  DenseMtx_permuteRows(X, g.kept.newToOld);
  const double* e = DenseMtx_entries(X);
  std::copy(e, e + g.N, x);
  DenseMtx_free(X);
  DenseMtx_free(B);
}

void setRhsEntry(State& g, int row, double value) { DenseMtx_setRealEntry(g.B, row, 0, value); }

void copySolution(const State& g, double* x) {
  const double* e = DenseMtx_entries(g.X);
  std::copy(e, e + g.N, x);
}

#else  // KAL_WITHOUT_SPOOLES

// The in-process back end needs SPOOLES: a system that would be solved in process stops
// the run in order; the external program and the other solvers are not affected.
void freeObjects(State&) {}
void freeInput(State&) {}
void forgetAnalysis(State&) {}
void solveKept(State&, const double*, double*) {}
void createObjects(State&, int) {
  stopNotAvailable("The in-process sparse direct solver (SPOOLES)");
}
void enterMatrix(State&, int, const std::int32_t*, const std::int32_t*, const double*) {}
int solveInProcess(State&, float& elapsed) {
  elapsed = 0.0f;
  return kSparseOk;
}
void setRhsEntry(State&, int, double) {}
void copySolution(const State&, double*) {}

#endif  // KAL_WITHOUT_SPOOLES

void clearCopies(State& g) {
  g.rowEnds = {};
  g.columns = {};
  g.values = {};
  g.rhs = {};
}

}  // namespace

double sparseBackwardError(int N, const std::int32_t* rowEnds, const std::int32_t* columns,
                           const double* values, const double* b, const double* x) {
  if (N <= 0) return 0.0;
  std::vector<double> r(b, b + N);
  std::vector<double> rowSum(static_cast<std::size_t>(N), 0.0);
  std::int32_t k = 0;
  for (int i = 0; i < N; ++i) {
    for (; k < rowEnds[i]; ++k) {
      const int j = columns[k];
      const double v = values[k];
      r[static_cast<std::size_t>(i)] -= v * x[j];
      rowSum[static_cast<std::size_t>(i)] += std::fabs(v);
      if (j != i) {
        r[static_cast<std::size_t>(j)] -= v * x[i];
        rowSum[static_cast<std::size_t>(j)] += std::fabs(v);
      }
    }
  }
  double rn = 0.0, an = 0.0, xn = 0.0, bn = 0.0;
  for (int i = 0; i < N; ++i) {
    rn = std::max(rn, std::fabs(r[static_cast<std::size_t>(i)]));
    an = std::max(an, rowSum[static_cast<std::size_t>(i)]);
    xn = std::max(xn, std::fabs(x[i]));
    bn = std::max(bn, std::fabs(b[i]));
  }
  const double scale = an * xn + bn;
  return scale > 0.0 ? rn / scale : rn;
}

double elapsed_ms() { return static_cast<double>(std::time(nullptr)) * 1000.0; }

SparseDriverSystem::SparseDriverSystem() : state_(std::make_unique<State>()) {}

SparseDriverSystem::~SparseDriverSystem() { release(); }

void SparseDriverSystem::release() {
  freeObjects(*state_);
  forgetAnalysis(*state_);
  *state_ = State{};
}

int SparseDriverSystem::threadCount() const { return state_->count; }
bool SparseDriverSystem::external() const { return state_->external; }

void resetSparseDriver(int processors) {
  g_run = RunSettings{};
  g_run.forcedProcessors = processors > 0 ? processors : 0;
}

void cfnSOLVE_INIT(SparseDriverSystem& system, int N) {
  State& g = system.state();
  freeObjects(g);
  clearCopies(g);
  g.N = N;
  g.samePattern = false;

  // The external program, when "KAL_MPI.DAT" is present.
  int processes = 0;
  const int mpi = readCount("KAL_MPI.DAT", processes);
  if (mpi >= 0) {
    if (mpi == 0 || processes < 1) {
      message("\n\tYou need to include number of processor in KAL_MPI.DAT");
      stopOnError(kStopInvalidValue);
    }
    if (g_run.firstInit) {
      message(
          withInt("\n\tResetting number of threads for solving from KAL_MPI.DAT\n\n\t...number of "
                  "processors used      : %d\n\n",
                  processes));
      g_run.firstInit = false;
    }
    g.external = true;
    g.count = externalProcessCount(processes, N);
    reportProcessCut(g, processes);
    return;
  }
  g.external = false;

  RunSettings& r = g_run;
  if (r.firstInit) {
    long n = r.forcedProcessors > 0 ? r.forcedProcessors : sysconf(_SC_NPROCESSORS_ONLN);
    r.processors = n > 0 ? static_cast<int>(n) : 1;
    r.defaultThreads = std::min(r.processors, 4);
  }
  int c = 0;
  if (readCount("KAL_PROC.DAT", c) >= 0) {
    // An unreadable count leaves c at 0, which is not accepted.
    if (c > 0 && c <= r.processors && c != r.defaultThreads) {
      message(withInts(
          "\r\n\tResetting number of threads for solving from KAL_PROC.DAT\r\n\t...number of "
          "processors           : %d\r\n\t...number of available processors : %d\r\n\t...number "
          "of processors used      : %d\r\n",
          r.processors, r.processors, c));
      r.defaultThreads = c;
    }
  } else {
    r.defaultThreads = 1;
  }
  g.count = r.defaultThreads;
  if (r.firstInit) {
    if (g.count > 1) {
      message(withInts(
          "\r\n\tKALTRO equation solver initialization for multiple processors\r\n\t...number of "
          "processors           : %d\r\n\t...number of available processors : %d\r\n\t...number "
          "of processors used      : %d\r\n",
          r.processors, r.processors, g.count));
    }
    r.firstInit = false;
  }

  if (N <= 0) return;  // an empty system: nothing to factorise
  createObjects(g, N);
}

void cfnSOLVE_MATRIX(SparseDriverSystem& system, int N, const std::int32_t* rowEnds,
                     const std::int32_t* columns, const double* values) {
  State& g = system.state();
  if (g.external) {
    writeMatrixFiles(N, g.count, rowEnds, columns, values);
    return;
  }
  if (!g.A || N <= 0) return;
  const std::size_t nnz = static_cast<std::size_t>(rowEnds[N - 1]);
  const State::Analysis& k = g.kept;
  g.samePattern = k.tree && k.N == N && k.columns.size() == nnz &&
                  std::equal(rowEnds, rowEnds + N, k.rowEnds.begin()) &&
                  std::equal(columns, columns + nnz, k.columns.begin());
  if (!g.samePattern) {
    g.newEnds.assign(rowEnds, rowEnds + N);
    g.newColumns.assign(columns, columns + nnz);
  }
  enterMatrix(g, N, rowEnds, columns, values);
  if (g.count > 1) {
    g.rowEnds.assign(rowEnds, rowEnds + N);
    g.columns.assign(columns, columns + rowEnds[N - 1]);
    g.values.assign(values, values + rowEnds[N - 1]);
  }
}

void cfnSOLVE_RHS(SparseDriverSystem& system, int N, const std::int32_t* rows,
                  const double* values) {
  State& g = system.state();
  if (g.external) {
    writeRhsFiles(N, g.count, rows, values);
    return;
  }
  if (!g.B) return;
  for (int k = 0; k < N; ++k) setRhsEntry(g, rows[k], values[k]);
  if (g.count > 1) {
    g.rhs.assign(static_cast<std::size_t>(g.N), 0.0);
    for (int k = 0; k < N; ++k) g.rhs[static_cast<std::size_t>(rows[k])] = values[k];
  }
}

void cfnSOLVE_SOLVE(SparseDriverSystem& system, float& elapsed) {
  State& g = system.state();
  if (g.external) {
    runExternalSolver(g.count, elapsed);
    return;
  }
  if (solveInProcess(g, elapsed) != kSparseOk) {
    freeObjects(g);
    endProcess(-1);
  }
}

void cfnSOLVE_SOLVE_STATUS(SparseDriverSystem& system, float& elapsed, int& status) {
  State& g = system.state();
  if (g.external) {
    // The system lives in the exchange files only: the external program solves it.
    runExternalSolver(g.count, elapsed);
    status = kSparseOk;
    return;
  }
  status = solveInProcess(g, elapsed);
}

void cfnSOLVE_SOLUTION(SparseDriverSystem& system, double* x) {
  State& g = system.state();
  if (g.external) {
    readSolutionFile(g.N, x);
    return;
  }
  if (!g.X) return;
  copySolution(g, x);
}

void cfnSOLVE_FREE(SparseDriverSystem& system) {
  State& g = system.state();
  if (g.external) return;
  if (g.keep && g.factorHeld) {
    freeInput(g);  // the copies stay for the residual check of a threaded factor
    return;
  }
  freeObjects(g);
  clearCopies(g);
}

void keepSparseFactor(SparseDriverSystem& system, bool keep) {
  State& g = system.state();
  g.keep = keep;
  if (keep || !g.factorHeld) return;
  freeObjects(g);
  clearCopies(g);
}

bool hasSparseFactor(SparseDriverSystem& system) {
  const State& g = system.state();
  return !g.external && g.factorHeld;
}

bool solveWithKeptFactor(SparseDriverSystem& system, const double* b, double* x) {
  State& g = system.state();
  if (g.external || !g.factorHeld || g.N <= 0) return false;
  const double t0 = solveClock();
  std::vector<double> y(static_cast<std::size_t>(g.N));
  solveKept(g, b, y.data());
  SOLVE_TIMES.factorisation += solveClock() - t0;
  const auto n = static_cast<std::size_t>(g.N);
  if (g.count > 1 && g.rowEnds.size() == n) {
    // The residual check of the threaded recipe, for every right-hand side of its factor.
    if (sparseBackwardError(g.N, g.rowEnds.data(), g.columns.data(), g.values.data(), b, y.data()) >
        kSparseBackwardErrorLimit) {
      freeObjects(g);
      clearCopies(g);
      return false;
    }
  }
  SOLVE_TIMES.keptSolves += 1;
  std::copy(y.begin(), y.end(), x);
  return true;
}

}  // namespace kal
