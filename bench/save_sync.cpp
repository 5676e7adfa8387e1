// Cost of the crash safety of a run on the bundled example (examples/upsetting): the one
// flush (fdatasync) of every saved step and the start-up work on the stop report (the old
// report taken and deleted, this run's report reserved). The example runs as the engine
// runs it, each run in a forked child in a fresh folder, alternately with and without the
// flush. Two figures of the flush: the time spent in the flushes themselves (summed in
// the child), and the difference of the median run times with and without them. The
// start-up work is timed on its own. Every share is of the median run time with flushes.
// Usage: bench_save_sync [FOR003 of the example] [runs of each kind, default 21]
//                        [folder for the runs, default the temporary folder].
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fem2d/common/remesh_blocks.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/driver/kalmain.h"
#include "pre2d3d/database.h"
#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n == 0 ? 0.0 : (n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]));
}

// One run of the engine on a copy of the database; returns its wall time, or -1.
// flushSeconds (shared with the child) receives the time spent in the flushes.
double runOnce(const fs::path& db, const fs::path& dir, bool sync, double* flushSeconds) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy_file(db, dir / "FOR003");
  *flushSeconds = 0.0;
  const auto t0 = Clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) return -1.0;
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    if (null < 0 || ::dup2(null, 1) < 0 || ::chdir(dir.c_str()) != 0) ::_exit(99);
    kal::setDatabaseSync(sync);
    kal::setDatabaseSyncTimer(flushSeconds);
    kal::KALMAIN();
    ::_exit(98);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1.0;
  return seconds(t0, Clock::now());
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path db =
      argc > 1 ? fs::path(argv[1]) : fs::path(KAL_SOURCE_DIR) / "examples" / "upsetting" / "FOR003";
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 21;
  const fs::path where = argc > 3 ? fs::path(argv[3]) : fs::temp_directory_path();
  if (!fs::exists(db)) {
    std::printf(" No database %s\n", db.c_str());
    return 1;
  }
  const kal::test::ScratchDir scratch(kal::test::ScratchDir::kStay, where);
  if (!scratch.ok()) return 1;
  const fs::path base = scratch.path();
  void* shared =
      ::mmap(nullptr, sizeof(double), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) return 1;
  double* flushSeconds = static_cast<double*>(shared);

  // The runs, the two kinds alternating (each pair in turn order) so that drifts of the
  // machine weigh on both alike.
  std::vector<double> with, without, flushes;
  for (int r = 0; r < runs; ++r) {
    for (int k = 0; k < 2; ++k) {
      const bool sync = (r + k) % 2 == 0;
      const double t = runOnce(db, base / "run", sync, flushSeconds);
      if (t < 0) {
        std::printf(" The example run failed\n");
        return 1;
      }
      (sync ? with : without).push_back(t);
      if (sync) flushes.push_back(*flushSeconds);
    }
  }

  // The start-up work on the stop report, as a run does it after an earlier run's stop.
  const fs::path startDir = base / "startup";
  fs::create_directories(startDir);
  const fs::path old = fs::current_path();
  fs::current_path(startDir);
  const int reps = 200;
  kal::reserveStopReport();
  const auto s0 = Clock::now();
  for (int k = 0; k < reps; ++k) {
    kal::RMSC = {};
    kal::removeOldStopReport();
    kal::reserveStopReport();
  }
  const double startup = seconds(s0, Clock::now()) / reps;
  kal::RMSC = {};
  fs::current_path(old);

  const double on = median(with), off = median(without);
  const double spent = median(flushes);
  const double share = 100.0 * spent / on;
  const double startupShare = 100.0 * startup / on;
  std::printf(" Example: %s, %d runs of each kind in %s\n", db.c_str(), runs, where.c_str());
  std::printf(" Run time with the flush of each save (median):   %9.2f ms\n", on * 1e3);
  std::printf(" Run time without it (median):                    %9.2f ms\n", off * 1e3);
  std::printf(" Difference of the medians:                       %9.2f ms  %6.2f %%\n",
              (on - off) * 1e3, 100.0 * (on - off) / on);
  std::printf(
      " Time in the flushes of a run (median, min, max): %9.2f ms  %6.2f %%  (%.2f, %.2f)\n",
      spent * 1e3, share, *std::min_element(flushes.begin(), flushes.end()) * 1e3,
      *std::max_element(flushes.begin(), flushes.end()) * 1e3);
  std::printf(" Stop report at start-up (taken, reserved):       %9.3f ms  %6.2f %%\n",
              startup * 1e3, startupShare);
  const double total = share + startupShare;
  std::printf(" Flushes and start-up together: %.2f %% of the run (limit 2 %%: %s)\n", total,
              total < 2.0 ? "met" : "NOT met");
  return 0;
}
