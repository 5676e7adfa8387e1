// Time of one elasto-plastic step through the engine binary: frictionless compression of a
// cylinder of one elasto-plastic object (linear hardening, prescribed velocities, Newton-
// Raphson iteration with its direct start) past yield in its first step, at 10,000 and
// 40,000 elements, and the growth exponent of the time with the element count. The time
// is the wall time of the whole run (start-up, the step and its storing).
//
// Usage: bench_ep_step [smaller side, default 100]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "tests/support/engine_run.h"
#include "tests/support/model_builder.h"

namespace {

double runOne(int n) {
  using namespace kal::test;
  ModelSetup s = elastoPlasticUpsettingSetup(1, n, 0.05, 0.05, 200.0, 2000.0);
  s.stepsToRun = 1;
  ScratchDir dir(ScratchDir::kStay);
  writeDatabase((dir / "FOR003").string(), s);
  const auto t0 = std::chrono::steady_clock::now();
  const EngineResult r = runEngine(dir.path());
  const auto t1 = std::chrono::steady_clock::now();
  if (r.exitCode != 0 || r.listing.find("Simulation is completed") == std::string::npos)
    std::printf(" (%d elements: the run did not complete)\n", n * n);
  return std::chrono::duration<double>(t1 - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 100;
  const double t1 = runOne(n), t2 = runOne(2 * n);
  std::printf("elasto-plastic step: %7d elements %8.3f s, %7d elements %8.3f s\n", n * n, t1,
              4 * n * n, t2);
  std::printf("growth exponent (time ~ elements^k): k = %.2f\n", std::log(t2 / t1) / std::log(4.0));
  return 0;
}
