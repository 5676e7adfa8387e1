// Cost of the temperature sensitivity solve against the step's own temperature solution: a
// square steel plate of n x n elements at 1000 degrees cooling by convection (h = 10 to 20
// degrees) and radiation (emissivity 0.8) on its whole outline over one step of 100 s, with
// the environment temperature as design variable (one or two of them), once with a constant
// conductivity and once with the conductivity tabled over the temperature. Both make the
// pseudo-load depend on the derivatives of the increments, so each design variable takes
// repeated solves with the substep's factorised matrix. For each case: the solves per design
// variable and substep, the time of the step's own solution (the temperature iteration
// without the sensitivity solve), the time of the sensitivity solve per design variable and
// their ratio (medians of the repeats, each on a fresh model), and the largest accumulated
// dT/dp of the first variable, to compare the results of two builds.
//
// Usage: bench_temperature_sensitivity [largest side, default 100] [repeats, default 5]
//        [temperature solver code, default 0 (skyline)]
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/optimisation_blocks.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/thermal/blocks.h"
#include "fem2d/thermal/temperature_iteration.h"
#include "fem2d/thermal/temperature_sensitivity.h"
#include "lib2d/units.h"
#include "tests/support/plate_model.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Sample {
  double own = 0.0, perVariable = 0.0, ratio = 0.0, solves = 0.0;
  double largest = 0.0;  // the largest accumulated dT/dp of design variable 1
};

// One step of a fresh plate with ndv design variables (the environment temperature).
Sample step(int side, bool tabled, int ndv, int solver) {
  kal::test::RadiatingPlate plate(side, tabled);
  kal::SOLT.TSOLVR() = solver;
  std::string listing;
  kal::setListingSink(&listing);
  kal::ThermalSystem sys;
  sys.sparseWanted = solver == 3;
  kal::thermalSystemSetup(sys);
  const int N = (side + 1) * (side + 1);
  std::vector<double> design(static_cast<std::size_t>(2 * ndv * N), 0.0);
  sys.DESIGN = kal::View<double>(design.data(), 1, static_cast<std::int64_t>(design.size()));
  kal::OPTIM1 = {};
  kal::OPTIM1.IOPT(1) = 1;
  kal::OPTIM1.IOPT(2) = 8;
  kal::OPTIM1.IOPT(3) = 1;
  kal::OPTIM1.IOPT(4) = ndv;
  kal::OPTIM1.IOPT(9) = 1;
  kal::OPTIM1.zeroObjective();
  kal::OPTIM1.RSECT(99) = 1;
  kal::OPTIM1.RSECTN(99) = 2 * ndv;
  kal::resetTemperatureSensitivity();
  const kal::TemperatureSensitivityWork w0 = kal::temperatureSensitivityWork();
  std::vector<double> change;
  const auto t0 = Clock::now();
  kal::TMPITR(sys, 1, change);
  const double total = std::chrono::duration<double>(Clock::now() - t0).count();
  kal::setListingSink(nullptr);
  if (std::getenv("BENCH_LISTING")) std::fputs(listing.c_str(), stderr);
  const kal::TemperatureSensitivityWork& w = kal::temperatureSensitivityWork();
  Sample s;
  const double pass = w.seconds - w0.seconds;
  s.own = total - pass;
  s.perVariable = pass / ndv;
  s.ratio = s.perVariable / s.own;
  s.solves = double(w.solves - w0.solves) / double(w.variables - w0.variables);
  for (int k = 1; k <= N; ++k)
    s.largest = std::max(s.largest, std::fabs(design[static_cast<std::size_t>(2 * ndv * (k - 1))]));
  kal::OPTIM1 = {};
  return s;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int largest = argc > 1 ? std::atoi(argv[1]) : 100;
  const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const int solver = argc > 3 ? std::atoi(argv[3]) : 0;
  // Freed memory stays with the process, as in the engine's own runs.
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, 0x7fffffff);
  std::printf("Temperature sensitivity solve, solver code %d, medians of %d runs\n", solver,
              repeats);
  std::printf("%8s  %-12s  %3s  %14s  %12s  %14s  %6s  %22s\n", "elements", "conductivity", "ndv",
              "solves/var/sub", "step own (s)", "per var. (s)", "ratio", "largest dT/dp");
  step(10, true, 1, solver);  // warm-up
  for (int side : {50, 100, 200}) {
    if (side > largest) break;
    for (const bool tabled : {false, true})
      for (int ndv : {1, 2}) {
        std::vector<double> own, per, ratio, solves;
        double largest = 0.0;
        for (int r = 0; r < repeats; ++r) {
          const Sample s = step(side, tabled, ndv, solver);
          own.push_back(s.own), per.push_back(s.perVariable), ratio.push_back(s.ratio);
          solves.push_back(s.solves);
          largest = s.largest;
        }
        std::printf("%8d  %-12s  %3d  %14.1f  %12.4f  %14.4f  %6.3f  %22.15e\n", side * side,
                    tabled ? "tabled" : "constant", ndv, median(solves), median(own), median(per),
                    median(ratio), largest);
      }
  }
  return 0;
}
