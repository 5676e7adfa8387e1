// Cost of the start-up checks of the start database against the run time of the bundled
// example (examples/upsetting: 96 elements, five steps). The checks of the start step
// (directories, counts against the items, node, element, material, boundary and table
// numbers), of the model values and of the step sizes run on the example's start step built
// in memory; the check of the next free record runs on the example's FOR003. The engine
// binary then runs the example in a scratch folder (the median of five runs), and the
// share of the checks in that run time is printed.
// Usage: bench_startup_checks [repetitions of the checks, default 2000].
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/database_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/driver/setptr.h"
#include "fem2d/driver/startup_checks.h"
#include "lib2d/units.h"
#include "pre2d3d/database.h"
#include "tests/support/engine_run.h"
#include "tests/support/model_builder.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// The example model as tests/tools/make_example.cpp writes it.
kal::test::ModelSetup exampleSetup() {
  kal::test::ModelSetup setup = kal::test::upsettingSetup(1, 8, 12, 10.0, 15.0, 1.0, 100.0, 0.1);
  setup.stepsToRun = 5;
  setup.keepInterval = 1;
  setup.timePerStep = 0.1;
  return setup;
}

// Seconds per pass of the checks of the start step, the model values and the sizes.
double stepChecks(int reps) {
  kal::test::BuiltModel m = kal::test::buildModel(exampleSetup());
  std::vector<std::int32_t>& iw = m.step.iwork;
  std::vector<double>& rw = m.step.rwork;
  kal::View<std::int32_t> IWORK(iw.data(), 1, static_cast<std::int64_t>(iw.size()));
  kal::View<double> RWORK(rw.data(), 1, static_cast<std::int64_t>(rw.size()));
  kal::WORK = {};
  kal::WORK.RWORK = rw.data();
  kal::WORK.nRWORK = static_cast<std::int64_t>(rw.size());
  kal::WORK.IWORK = iw.data();
  kal::WORK.nIWORK = static_cast<std::int64_t>(iw.size());
  kal::ARSZ.words(1) = kal::ARSZ.words(2) = 30000000;
  kal::SETPTR(RWORK, IWORK);
  int faults = 0;
  const auto t0 = Clock::now();
  for (int k = 0; k < reps; ++k) {
    faults += kal::checkStartStep(RWORK, IWORK);
    faults += kal::checkModelValues();
    faults += kal::checkStepSizes(static_cast<std::int64_t>(iw.size()),
                                  static_cast<std::int64_t>(rw.size()), 134);
  }
  const double s = seconds(t0, Clock::now()) / reps;
  if (faults != 0) std::printf(" the example's start step has %d faults\n", faults / reps);
  return s;
}

// Seconds per check of the next free record on the example's database.
double nextFreeCheck(const fs::path& file, int reps) {
  int status = 0;
  kal::OPNFIL(5, 3, file.string(), "OLD", status);
  int index = 0, stepNo = 0, hs = 0, is = 0, rs = 0;
  kal::DBOPER(3, 0, index, stepNo, hs, {}, is, {}, rs, {}, status);
  const std::int64_t records = static_cast<std::int64_t>(fs::file_size(file) / 512);
  int faults = 0;
  const auto t0 = Clock::now();
  for (int k = 0; k < reps; ++k) {
    kal::DINDEX.cachedBlock = 0;  // the step-table block is read again, as at a start
    faults += kal::checkNextFreeRecord(3, kal::HEAD.NSTEP(), records);
  }
  const double s = seconds(t0, Clock::now()) / reps;
  kal::OPNFIL(0, 3, "", "", status);
  if (faults != 0) std::printf(" the example's next free record is refused\n");
  return s;
}

// Median wall time of the engine on the example in a scratch folder.
double engineRun(const fs::path& example, int runs) {
  std::vector<double> t;
  for (int k = 0; k < runs; ++k) {
    kal::test::ScratchDir dir(kal::test::ScratchDir::kStay);
    fs::copy_file(example, dir / "FOR003");
    const auto t0 = Clock::now();
    const kal::test::EngineResult r = kal::test::runEngine(dir.path());
    t.push_back(seconds(t0, Clock::now()));
    if (r.exitCode != 0) std::printf(" the engine ended with exit code %d\n", r.exitCode);
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
  const fs::path example = fs::path(KAL_SOURCE_DIR) / "examples" / "upsetting" / "FOR003";
  std::string sink;
  kal::setListingSink(&sink);
  const double checks = stepChecks(reps);
  const double nextFree = nextFreeCheck(example, reps);
  kal::setListingSink(nullptr);
  const double run = engineRun(example, 5);
  const double total = checks + nextFree;
  std::printf(" start-step, value and size checks : %10.2f us\n", checks * 1e6);
  std::printf(" next free record check            : %10.2f us\n", nextFree * 1e6);
  std::printf(" engine run of the example (median): %10.2f ms\n", run * 1e3);
  std::printf(" share of the checks in the run    : %10.4f %%\n", 100.0 * total / run);
  return 0;
}
