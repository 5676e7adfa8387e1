// Time of one temperature step (the temperature iteration of the thermal step manager) of
// a square plate of n x n elements for 10,000 and 40,000 elements, with the skyline solver
// (temperature solver code 0): the left edge held at a fixed temperature, convection on the
// other edges, one iteration solve (linear problem). For each size: the time of the step,
// the share of the fixing and solution of the linear system (timer 17) and of the assembly
// (timer 13), the time of the equation set-up before it (numbering and profile), and the
// growth exponent of the step time between the two sizes
// (log(t2 / t1) / log(E2 / E1)).
//
// Usage: bench_thermal_step [smaller side, default 100]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/database_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/thermal/blocks.h"
#include "fem2d/thermal/temperature_iteration.h"
#include "lib2d/units.h"
#include "tests/support/plate_model.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Result {
  int elements = 0;
  double setup = 0.0, step = 0.0, solve = 0.0, assembly = 0.0;
};

Result runOne(int n) {
  const int E = n * n;
  kal::test::HotEdgePlate plate(n, 0.1);

  std::string listing;
  kal::setListingSink(&listing);
  kal::ThermalSystem sys;
  std::vector<double> change;
  const double solve0 = kal::CLOK.total(17), asm0 = kal::CLOK.total(13);
  const auto t0 = Clock::now();
  kal::thermalSystemSetup(sys);
  const auto ts = Clock::now();
  kal::TMPITR(sys, 1, change);
  const auto t1 = Clock::now();
  kal::setListingSink(nullptr);
  Result r;
  r.elements = E;
  r.setup = std::chrono::duration<double>(ts - t0).count();
  r.step = std::chrono::duration<double>(t1 - ts).count();
  r.solve = kal::CLOK.total(17) - solve0;
  r.assembly = kal::CLOK.total(13) - asm0;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 100;
  std::printf("One temperature step, skyline solver, linear problem\n");
  std::printf("%10s %12s %12s %14s %14s\n", "elements", "set-up (s)", "step (s)", "solve share",
              "assembly share");
  runOne(n / 2);  // warm-up
  Result r[2];
  for (int k = 0; k < 2; ++k) {
    r[k] = runOne(n * (k + 1));
    std::printf("%10d %12.4f %12.4f %13.1f%% %13.1f%%\n", r[k].elements, r[k].setup, r[k].step,
                100.0 * r[k].solve / r[k].step, 100.0 * r[k].assembly / r[k].step);
  }
  const double exponent =
      std::log(r[1].step / r[0].step) / std::log(double(r[1].elements) / r[0].elements);
  std::printf("growth exponent of the step time: %.2f\n", exponent);
  return 0;
}
