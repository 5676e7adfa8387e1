// Cost of the deformation sensitivity pass with friction on the die pairs, through the engine
// binary: a cylinder of n x n elements upset between flat dies (shear-factor friction 0.3, or
// Coulomb friction 0.1) for two steps, once as a plain run and once as an optimisation run of
// four shape variables (each the radius), the same model. Per step: the plain run's time, the
// extra time of the optimisation run per variable (its pass with the exact friction tangent,
// the terms of which are solved once for all variables, and the writing of the design
// records) and their ratio, in processor time of the engine
// process (user and system, less disturbed by the machine's other load than the wall time):
// the medians over `repeats` interleaved pairs of runs (the plain run's time, and the
// optimisation run's time less the plain run's of the same pair). More design variables lift
// the pass's share of the run above the noise of the runs.
//
// Usage: bench_friction_sensitivity [largest side, default 40] [repeats, default 3]
//                                   [design variables, default 4]
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/engine_run.h"
#include "tests/support/keyed_file.h"
#include "tests/support/model_builder.h"
#include "tests/support/scratch.h"

namespace {

using namespace kal::test;
constexpr int kSteps = 2;
constexpr int kRow = 10;  // values per node and design variable of the sensitivity rows
int designVariables = 4;  // design variables of the optimisation run

// designVariables design variables, each the radius: every node moves with x / R.
DesignRecord radiusRecord(const ModelSetup& s) {
  const int nodes = (s.nx + 1) * (s.ny + 1), row = kRow * designVariables;
  std::vector<double> nodal(static_cast<std::size_t>(row * nodes), 0.0);
  for (int j = 0; j <= s.ny; ++j)
    for (int i = 0; i <= s.nx; ++i)
      for (int d = 0; d < designVariables; ++d)
        nodal[static_cast<std::size_t>(row * (j * (s.nx + 1) + i) + 2 * d)] = double(i) / s.nx;
  DesignRecord r = sensitivityRecord(1, nodal, row, s.nx * s.ny, 2 * designVariables);
  r.opt(4, designVariables);
  return r;
}

ModelSetup model(int n, int law) {
  ModelSetup s = upsettingSetup(1, n, n, 1.0, 1.0, 0.1, 100.0, 0.1);
  s.stepsToRun = kSteps;
  s.friction = law == 1 ? 0.3 : 0.1;
  s.frictionType = law;
  s.iterationMethod = 1;
  s.velocityTolerance = s.forceTolerance = 1e-9;
  s.maxIterations = 100;
  touchFlatDies(s);
  flatDies(s, -1.0, 3.0, 1.0, 0.1);
  return s;
}

// Processor time of the finished child processes so far.
double childSeconds() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// Processor time of one engine run of the model (0 when it failed).
double run(const ModelSetup& s, bool optimise) {
  ScratchDir dir(ScratchDir::kStay);
  if (!writeDatabase((dir / "FOR003").string(), s)) return 0.0;
  if (optimise) {
    dir.write("KALTRO.OPT", "");
    if (!writeKeyedFile((dir / "FOR015").string(), {{0, radiusRecord(s).v}})) return 0.0;
  }
  const double t0 = childSeconds();
  const EngineResult r = runEngine(dir.path());
  const double t = childSeconds() - t0;
  if (r.exitCode != 0 || r.listing.find("not available") != std::string::npos) return 0.0;
  return t;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t m = v.size() / 2;
  return v.size() % 2 == 1 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

}  // namespace

int main(int argc, char** argv) {
  const int largest = argc > 1 ? std::atoi(argv[1]) : 40;
  const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  if (argc > 3) designVariables = std::max(1, std::atoi(argv[3]));
  std::printf("%d design variables, medians of %d pairs of runs\n", designVariables, repeats);
  std::printf("elements  friction  plain step (s)  pass per var. (s)  ratio\n");
  for (int n : {10, 20, 40, 80}) {
    if (n > largest) break;
    for (int law : {1, 2}) {
      const ModelSetup s = model(n, law);
      std::vector<double> plain, extra;
      for (int k = 0; k < repeats; ++k) {
        const double a = run(s, false), b = run(s, true);
        if (a == 0.0 || b == 0.0) {
          std::printf("%8d  %-8s  run failed\n", n * n, law == 1 ? "m 0.3" : "mu 0.1");
          return 1;
        }
        plain.push_back(a / kSteps);
        extra.push_back((b - a) / kSteps / designVariables);
      }
      const double p = median(plain), e = median(extra);
      std::printf("%8d  %-8s  %14.3f  %17.3f  %5.3f\n", n * n, law == 1 ? "m 0.3" : "mu 0.1", p, e,
                  e / p);
    }
  }
  return 0;
}
