#include "fem2d/solver/mumps.h"

#include "fem2d/common/driver_blocks.h"

#include <algorithm>
#include <vector>

#include "dmumps_c.h"
#include "fem2d/common/blocks.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/solver/blas.h"
#include "fem2d/solver/matrix_store.h"
#include "fem2d/solver/solver_instance.h"
#include "fem2d/solver/solver_words.h"
#include "fem2d/solver/sparse_input.h"
#include "lib2d/format.h"
#include "lib2d/process.h"
#include "lib2d/units.h"

namespace kal {

namespace {

constexpr int kUseCommWorld = -987654;  // the host communicator of the C interface
constexpr int kDebugMumpsMessages = 70;

}  // namespace

// The MUMPS instance record of one system. It lives from the system's first solve on and
// keeps the analysis (ordering and symbolic factorisation) of its coordinates: a system with
// the same order and the same coordinates is only factorised and solved (JOB 5), any other
// is analysed first (JOB 1). The coordinate arrays stay with the instance, as the library
// reads them again when it factorises; the values are read where the caller holds them, and
// only during the calls of one solve. Terminated (JOB -2) when a call fails and when the
// system is released. Beside it the coordinate form of the last MPSSOL system, rebuilt
// only when its pattern changes.
struct MumpsSystem::State {
  DMUMPS_STRUC_C id{};
  bool live = false;      // JOB -1 done, JOB -2 not yet
  bool analysed = false;  // JOB 1 done for irn, jcn
  bool factored = false;  // JOB 2 done: the factor serves JOB 3 (kept factors)
  int defaults[4] = {};   // ICNTL(1..4) as the initialisation set them
  std::vector<int> irn, jcn;
  std::vector<double> rhs;

  SkylineEntries entries;  // gathered from a profile
  TakenPattern pattern;
  std::vector<std::int32_t> rows, counts;

  int& ICNTL(int k) { return id.icntl[k - 1]; }
  int INFOG(int k) const { return id.infog[k - 1]; }
  void call(int job) {
    id.job = job;
    dmumps_c(&id);
  }
};

namespace {

using State = MumpsSystem::State;

void terminateInstance(State& m) {
  if (!m.live) return;
  m.id.irn = m.id.jcn = nullptr;
  m.id.a = m.id.rhs = nullptr;
  m.call(-2);
  m.id = DMUMPS_STRUC_C{};
  m.live = m.analysed = m.factored = false;
  m.irn = {};
  m.jcn = {};
  m.rhs = {};
}

// A live instance; false (with the status) when the initialisation fails.
bool startInstance(State& m, MumpsStatus& st) {
  if (m.live) return true;
  m.id = DMUMPS_STRUC_C{};
  m.id.comm_fortran = kUseCommWorld;
  m.id.sym = 2;  // general symmetric
  m.id.par = 1;  // the host takes part in the work
  m.call(-1);
  if (m.INFOG(1) < 0) {
    st = {m.INFOG(1), m.INFOG(2)};
    m.id = DMUMPS_STRUC_C{};
    return false;
  }
  m.live = true;
  for (int k = 1; k <= 4; ++k) m.defaults[k - 1] = m.ICNTL(k);
  return true;
}

// Message and working-space controls, set before every call (the debug code may change).
void setControls(State& m) {
  const bool messages = DBGW.IDBGCD == kDebugMumpsMessages;
  for (int k = 1; k <= 4; ++k) m.ICNTL(k) = messages ? m.defaults[k - 1] : 0;
  if (messages) flushAllUnits();  // the library writes its messages to standard output itself
  m.ICNTL(14) = 100;              // working-space enlargement in per cent
}

// Runs one job; on failure the status is set and the instance terminated.
bool runJob(State& m, int job, MumpsStatus& st) {
  setControls(m);
  {
    SingleThreadBlas oneThread;  // the engine's one thread; no BLAS threads beside it
    m.call(job);
  }
  if (m.INFOG(1) >= 0) return true;
  st = {m.INFOG(1), m.INFOG(2)};
  terminateInstance(m);
  return false;
}

}  // namespace

MumpsSystem::MumpsSystem() : state_(std::make_unique<State>()) {}

MumpsSystem::~MumpsSystem() { release(); }

void MumpsSystem::release() {
  terminateInstance(*state_);
  *state_ = State{};
}

namespace {

// How a MUMPS solve goes: factorised and solved in one call (JOB 5), factorised (JOB 2) and
// then solved (JOB 3) so that the factor serves later right-hand sides, or solved with the
// factor of the instance's last factorisation (JOB 3).
enum class MumpsJobs { factoriseAndSolve, factoriseThenSolve, solveOnly };

// Solves with the instance's factor; F is overwritten when the solve succeeds.
bool solveFactorised(State& m, double* F, MumpsStatus& st) {
  const double t0 = solveClock();
  m.rhs.assign(F, F + m.id.n);
  m.id.rhs = m.rhs.data();
  const bool ok = runJob(m, 3, st);
  SOLVE_TIMES.factorisation += solveClock() - t0;
  if (ok) std::copy(m.rhs.begin(), m.rhs.end(), F);
  return ok;
}

MumpsStatus mumpsSolve(MumpsSystem& system, const double* values, double* F,
                       const std::int32_t* counts, const std::int32_t* rows, int N, std::int64_t NZ,
                       MumpsJobs jobs) {
  State& m = system.state();
  MumpsStatus st;
  if (jobs == MumpsJobs::solveOnly) {
    m.factored = m.factored && solveFactorised(m, F, st);
    return st;
  }
  const auto nz = static_cast<std::size_t>(NZ);
  // Coordinates column by column: entry k of column j is (IRN, JCN) = (j, row k).
  double t0 = solveClock();
  bool same = m.live && m.analysed && m.id.n == N && m.irn.size() == nz;
  std::size_t k = 0;
  for (int j = 1; same && j <= N; ++j)
    for (std::int32_t c = 0; same && c < counts[j - 1]; ++c, ++k)
      same = m.irn[k] == j && m.jcn[k] == rows[k];
  m.rhs.assign(F, F + N);
  SOLVE_TIMES.copy += solveClock() - t0;
  if (!startInstance(m, st)) return st;
  if (!same) {
    t0 = solveClock();
    m.irn.resize(nz);
    m.jcn.resize(nz);
    k = 0;
    for (int j = 1; j <= N; ++j)
      for (std::int32_t c = 0; c < counts[j - 1]; ++c, ++k) {
        m.irn[k] = j;
        m.jcn[k] = rows[k];
      }
    m.id.n = N;
    m.id.nnz = NZ;
    m.id.nz = NZ <= 2147483647 ? static_cast<int>(NZ) : 0;
    m.id.irn = m.irn.data();
    m.id.jcn = m.jcn.data();
    m.id.a = const_cast<double*>(values);  // read, never written, by the library
    m.analysed = false;
    const bool ok = runJob(m, 1, st);  // analysis
    SOLVE_TIMES.ordering += solveClock() - t0;
    SOLVE_TIMES.analyses += 1;
    if (!ok) return st;
    m.analysed = true;
  } else {
    SOLVE_TIMES.reuses += 1;
  }
  t0 = solveClock();
  m.id.a = const_cast<double*>(values);
  m.id.rhs = m.rhs.data();
  const bool both = jobs == MumpsJobs::factoriseAndSolve;
  m.factored = false;
  const bool ok = runJob(m, both ? 5 : 2, st);  // factorisation (and solution)
  m.id.a = nullptr;                             // the caller's values are not kept
  SOLVE_TIMES.factorisation += solveClock() - t0;
  SOLVE_TIMES.factorisations += 1;
  if (!ok) return st;
  m.factored = !both;
  if (both) {
    std::copy(m.rhs.begin(), m.rhs.end(), F);
  } else {
    m.factored = solveFactorised(m, F, st);
  }
  return st;
}

}  // namespace

MumpsStatus MPSDRV(MumpsSystem& system, const double* values, double* F, const std::int32_t* counts,
                   const std::int32_t* rows, int N, std::int64_t NZ) {
  return mumpsSolve(system, values, F, counts, rows, N, NZ, MumpsJobs::factoriseAndSolve);
}

void MPSSOL(SolverInstance& solver, View<double> A, View<double> F, View<std::int32_t> DIAGAD,
            int N) {
  if (N <= 0) return;
  checkSkylineSystem(A, F, DIAGAD, N);
  MPSSOL(solver, MatrixStore::profile(A, DIAGAD, N), F);
}

void MPSSOL(SolverInstance& solver, const MatrixStore& M, View<double> F) {
  const int N = M.equations();
  if (N <= 0) return;
  (void)F(N);

  // Coordinate form of the stored triangle.
  MumpsSystem& system = solver.mumps;
  State& input = system.state();
  std::vector<std::int32_t>&rows = input.rows, &counts = input.counts;
  const double t0 = solveClock();
  const SystemEntries in = takeEntries(input.entries, input.pattern, M);
  if (!in.kept) {
    rows.resize(static_cast<std::size_t>(in.count));
    counts.resize(static_cast<std::size_t>(N));
    std::size_t k = 0;
    for (int j = 1; j <= N; ++j) {
      const auto end = static_cast<std::size_t>(in.ends[j - 1]);
      counts[static_cast<std::size_t>(j - 1)] = static_cast<std::int32_t>(end - k);
      for (; k < end; ++k) rows[k] = j - in.above[k];
    }
  }
  SOLVE_TIMES.copy += solveClock() - t0;

  MumpsJobs jobs = MumpsJobs::factoriseAndSolve;
  if (solver.keepFactor()) {
    const bool kept = input.factored && solver.factorKey.matches(FactorHolder::mumps, in, N);
    jobs = kept ? MumpsJobs::solveOnly : MumpsJobs::factoriseThenSolve;
    if (kept) SOLVE_TIMES.keptSolves += 1;
  }
  if (jobs != MumpsJobs::solveOnly) solver.factorKey.clear();
  const MumpsStatus st =
      mumpsSolve(system, in.values, F.at(1), counts.data(), rows.data(), N, in.count, jobs);
  if (jobs == MumpsJobs::factoriseThenSolve && input.factored)
    solver.factorKey.set(FactorHolder::mumps, in, N);
  if (st.infog1 >= 0) return;
  solver.factorKey.clear();
  writeFmt(IOUT, "(/,' ERROR in the MUMPS equation solver: INFOG(1) =',I6,', INFOG(2) =',I12)",
           {st.infog1, st.infog2});
  if (DMPCTL.DMPMOD > 0) {
    DMPCTL.PIVFLG = 1;
    return;
  }
  if (DMPCTL.DMPMOD == 0) endProcess(-1);
  DMPCTL.PIVFLG = 1;
  stopOnError(kStopSingularSystem);
}

}  // namespace kal
