#include "fem2d/solver/mumps.h"

#include "fem2d/common/driver_blocks.h"

#include <algorithm>
#include <vector>

#include "dmumps_c.h"
#include "fem2d/common/blocks.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/solver/solver_words.h"
#include "lib2d/format.h"
#include "lib2d/process.h"
#include "lib2d/runsvc.h"
#include "lib2d/units.h"

namespace kal {

namespace {

// The MUMPS instance record, reused (and re-initialised) for every solve.
DMUMPS_STRUC_C g_mumps;

constexpr int kUseCommWorld = -987654;  // the host communicator of the C interface
constexpr int kDebugMumpsMessages = 70;

int& ICNTL(int k) { return g_mumps.icntl[k - 1]; }
int INFOG(int k) { return g_mumps.infog[k - 1]; }

void callMumps(int job) {
  g_mumps.job = job;
  dmumps_c(&g_mumps);
}

}  // namespace

MumpsStatus MPSDRV(const double* values, double* F, const std::int32_t* counts,
                   const std::int32_t* rows, int N, std::int64_t NZ) {
  g_mumps = DMUMPS_STRUC_C{};
  g_mumps.comm_fortran = kUseCommWorld;
  g_mumps.sym = 2;  // general symmetric
  g_mumps.par = 1;  // the host takes part in the work
  callMumps(-1);
  MumpsStatus st;
  if (INFOG(1) < 0) {
    st.infog1 = INFOG(1);
    st.infog2 = INFOG(2);
    return st;
  }
  if (DBGW.IDBGCD != kDebugMumpsMessages) {
    for (int k = 1; k <= 4; ++k) ICNTL(k) = 0;
  } else {
    flushAllUnits();  // the library writes its messages to standard output itself
  }
  ICNTL(14) = 100;  // working-space enlargement in per cent

  // Coordinates column by column: entry k of column j is (IRN, JCN) = (j, row k).
  std::vector<int> irn(static_cast<std::size_t>(NZ));
  std::vector<int> jcn(static_cast<std::size_t>(NZ));
  std::vector<double> a(values, values + NZ);
  std::vector<double> rhs(F, F + N);
  std::int64_t k = 0;
  for (int j = 1; j <= N; ++j) {
    for (std::int32_t m = 0; m < counts[j - 1]; ++m, ++k) {
      irn[static_cast<std::size_t>(k)] = j;
      jcn[static_cast<std::size_t>(k)] = rows[k];
    }
  }
  g_mumps.n = N;
  g_mumps.nnz = NZ;
  g_mumps.nz = NZ <= 2147483647 ? static_cast<int>(NZ) : 0;
  g_mumps.irn = irn.data();
  g_mumps.jcn = jcn.data();
  g_mumps.a = a.data();
  g_mumps.rhs = rhs.data();
  callMumps(6);  // analysis, factorisation and solution
  if (INFOG(1) < 0) {
    st.infog1 = INFOG(1);
    st.infog2 = INFOG(2);
  } else {
    std::copy(rhs.begin(), rhs.end(), F);
  }
  g_mumps.irn = g_mumps.jcn = nullptr;
  g_mumps.a = g_mumps.rhs = nullptr;
  callMumps(-2);
  return st;
}

void MPSSOL(View<double> A, View<double> F, View<std::int32_t> DIAGAD, int N) {
  if (N <= 0) return;
  checkSkylineSystem(A, F, DIAGAD, N);
  const std::int32_t* dia = DIAGAD.at(1);
  const double* a = A.at(1);

  // Coordinate form of the stored triangle without its zero entries.
  const std::int64_t capacity = sparseCapacity(a, dia, N);
  std::vector<double> values;
  std::vector<std::int32_t> rows;
  values.reserve(static_cast<std::size_t>(capacity));
  rows.reserve(static_cast<std::size_t>(capacity));
  std::vector<std::int32_t> counts(static_cast<std::size_t>(N), 0);
  for (int j = 1; j <= N; ++j) {
    const std::int32_t first = dia[j - 1] - 1;
    const std::int32_t height = dia[j] - dia[j - 1];
    for (std::int32_t m = 0; m < height; ++m) {
      const double v = a[first + m];
      if (v != 0.0) {
        values.push_back(v);
        rows.push_back(j - m);
        ++counts[static_cast<std::size_t>(j - 1)];
      }
    }
  }

  const MumpsStatus st = MPSDRV(values.data(), F.at(1), counts.data(), rows.data(), N,
                                static_cast<std::int64_t>(values.size()));
  if (st.infog1 >= 0) return;
  writeFmt(IOUT, "(/,' ERROR in the MUMPS equation solver: INFOG(1) =',I6,', INFOG(2) =',I12)",
           {st.infog1, st.infog2});
  if (DMPCTL.DMPMOD > 0) {
    DMPCTL.PIVFLG = 1;
    return;
  }
  if (DMPCTL.DMPMOD == 0) endProcess(-1);
  DMPCTL.PIVFLG = 1;
  FSTOP();
}

}  // namespace kal
