#include "fem2d/solver/mumps.h"

#include "fem2d/common/driver_blocks.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "dmumps_c.h"
#include "fem2d/common/blocks.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/solver/blas.h"
#include "fem2d/solver/solver_words.h"
#include "fem2d/solver/sparse_input.h"
#include "lib2d/format.h"
#include "lib2d/process.h"
#include "lib2d/units.h"

namespace kal {

namespace {

constexpr int kUseCommWorld = -987654;  // the host communicator of the C interface
constexpr int kDebugMumpsMessages = 70;

// The MUMPS instance record. It lives from the first solve on and keeps the analysis
// (ordering and symbolic factorisation) of its coordinates: a system with the same order
// and the same coordinates is only factorised and solved (JOB 5), any other is analysed
// first (JOB 1). The coordinate arrays stay with the instance, as the library reads them
// again when it factorises. Terminated (JOB -2) when it fails, when it is released and at
// the end of the process.
struct MumpsInstance {
  DMUMPS_STRUC_C id{};
  bool live = false;      // JOB -1 done, JOB -2 not yet
  bool analysed = false;  // JOB 1 done for irn, jcn
  int defaults[4] = {};   // ICNTL(1..4) as the initialisation set them
  std::vector<int> irn, jcn;
  std::vector<double> a, rhs;
};
MumpsInstance g_mumps;

// The coordinate form of the last MPSSOL system, rebuilt only when its pattern changes.
struct CoordinateInput {
  SkylineEntries entries;
  std::vector<std::int32_t> rows, counts;
};
CoordinateInput g_input;

int& ICNTL(int k) { return g_mumps.id.icntl[k - 1]; }
int INFOG(int k) { return g_mumps.id.infog[k - 1]; }

void callMumps(int job) {
  g_mumps.id.job = job;
  dmumps_c(&g_mumps.id);
}

void terminateInstance() {
  if (!g_mumps.live) return;
  g_mumps.id.irn = g_mumps.id.jcn = nullptr;
  g_mumps.id.a = g_mumps.id.rhs = nullptr;
  callMumps(-2);
  g_mumps = MumpsInstance{};
}

void terminateAtExit() { terminateInstance(); }

// A live instance; false (with the status) when the initialisation fails.
bool startInstance(MumpsStatus& st) {
  if (g_mumps.live) return true;
  static const bool registered = std::atexit(terminateAtExit) == 0;
  (void)registered;
  g_mumps.id = DMUMPS_STRUC_C{};
  g_mumps.id.comm_fortran = kUseCommWorld;
  g_mumps.id.sym = 2;  // general symmetric
  g_mumps.id.par = 1;  // the host takes part in the work
  callMumps(-1);
  if (INFOG(1) < 0) {
    st = {INFOG(1), INFOG(2)};
    g_mumps.id = DMUMPS_STRUC_C{};
    return false;
  }
  g_mumps.live = true;
  for (int k = 1; k <= 4; ++k) g_mumps.defaults[k - 1] = ICNTL(k);
  return true;
}

// Message and working-space controls, set before every call (the debug code may change).
void setControls() {
  const bool messages = DBGW.IDBGCD == kDebugMumpsMessages;
  for (int k = 1; k <= 4; ++k) ICNTL(k) = messages ? g_mumps.defaults[k - 1] : 0;
  if (messages) flushAllUnits();  // the library writes its messages to standard output itself
  ICNTL(14) = 100;                // working-space enlargement in per cent
}

// Runs one job; on failure the status is set and the instance terminated.
bool runJob(int job, MumpsStatus& st) {
  setControls();
  {
    SingleThreadBlas oneThread;  // the engine's one thread; no BLAS threads beside it
    callMumps(job);
  }
  if (INFOG(1) >= 0) return true;
  st = {INFOG(1), INFOG(2)};
  terminateInstance();
  return false;
}

}  // namespace

void releaseMumpsInstance() {
  terminateInstance();
  g_input = CoordinateInput{};
}

MumpsStatus MPSDRV(const double* values, double* F, const std::int32_t* counts,
                   const std::int32_t* rows, int N, std::int64_t NZ) {
  MumpsStatus st;
  const auto nz = static_cast<std::size_t>(NZ);
  // Coordinates column by column: entry k of column j is (IRN, JCN) = (j, row k).
  double t0 = solveClock();
  bool same = g_mumps.live && g_mumps.analysed && g_mumps.id.n == N && g_mumps.irn.size() == nz;
  std::size_t k = 0;
  for (int j = 1; same && j <= N; ++j)
    for (std::int32_t m = 0; same && m < counts[j - 1]; ++m, ++k)
      same = g_mumps.irn[k] == j && g_mumps.jcn[k] == rows[k];
  g_mumps.a.assign(values, values + nz);
  g_mumps.rhs.assign(F, F + N);
  SOLVE_TIMES.copy += solveClock() - t0;
  if (!startInstance(st)) return st;
  MumpsInstance& m = g_mumps;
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
    m.id.a = m.a.data();
    m.analysed = false;
    const bool ok = runJob(1, st);  // analysis
    SOLVE_TIMES.ordering += solveClock() - t0;
    SOLVE_TIMES.analyses += 1;
    if (!ok) return st;
    m.analysed = true;
  } else {
    SOLVE_TIMES.reuses += 1;
  }
  t0 = solveClock();
  m.id.a = m.a.data();
  m.id.rhs = m.rhs.data();
  const bool ok = runJob(5, st);  // factorisation and solution
  SOLVE_TIMES.factorisation += solveClock() - t0;
  if (ok) std::copy(m.rhs.begin(), m.rhs.end(), F);
  return st;
}

void MPSSOL(View<double> A, View<double> F, View<std::int32_t> DIAGAD, int N) {
  if (N <= 0) return;
  checkSkylineSystem(A, F, DIAGAD, N);

  // Coordinate form of the stored triangle without its zero entries.
  SkylineEntries& entries = g_input.entries;
  std::vector<std::int32_t>&rows = g_input.rows, &counts = g_input.counts;
  const double t0 = solveClock();
  if (!entries.take(A.at(1), DIAGAD.at(1), N)) {
    rows.resize(entries.above.size());
    counts.resize(static_cast<std::size_t>(N));
    std::size_t k = 0;
    for (int j = 1; j <= N; ++j) {
      const auto end = static_cast<std::size_t>(entries.ends[static_cast<std::size_t>(j - 1)]);
      counts[static_cast<std::size_t>(j - 1)] = static_cast<std::int32_t>(end - k);
      for (; k < end; ++k) rows[k] = j - entries.above[k];
    }
  }
  SOLVE_TIMES.copy += solveClock() - t0;

  const MumpsStatus st = MPSDRV(entries.values.data(), F.at(1), counts.data(), rows.data(), N,
                                static_cast<std::int64_t>(entries.values.size()));
  if (st.infog1 >= 0) return;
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
