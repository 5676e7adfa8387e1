// Time of one carburising step (the carbon diffusion of the thermal step manager, CARBSL) of
// a square plate of n x n elements for 10,000 and 40,000 elements: the left edge held at a
// carbon potential (carbon code 1), surface mass transfer on the other three edges (carbon
// segment code 2), a constant diffusivity (one pass, linear problem). For each size: the
// time of the equation set-up of the temperature system the step borrows (numbering and
// profile), the time of the step with the skyline solver (solver code 1) and with conjugate
// gradients (code 0), and the growth exponent of each step time between the two sizes
// (log(t2 / t1) / log(E2 / E1)).
//
// Usage: bench_carburising_step [smaller side, default 100]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/thermal/blocks.h"
#include "fem2d/thermal/microstructure_steps.h"
#include "fem2d/thermal/temperature_iteration.h"
#include "lib2d/units.h"
#include "tests/support/item_run.h"
#include "tests/support/plate_model.h"

namespace {

using Clock = std::chrono::steady_clock;
using kal::item::IntItem;
using kal::item::RealItem;

struct Result {
  int elements = 0;
  double setup = 0.0, skyline = 0.0, cg = 0.0, surface = 0.0;
};

double seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// The plate's model; returns the run whose items it holds.
kal::test::ItemRun plate(int n) {
  const int N = (n + 1) * (n + 1), E = n * n, nb = 4 * n + 1;
  kal::test::ItemRun run({{RealItem::TABDAT, {1, 1}},
                          {RealItem::MATREC, {170, 170}},
                          {RealItem::OBJREC, {100, 100}},
                          {RealItem::BNDRY, {10, 10}},
                          {RealItem::RZ, {2 * N, 2}},
                          {RealItem::NODTMP, {N, 1}},
                          {RealItem::NODHBV, {3 * N, 1}},
                          {RealItem::NODST2, {N, 1}}},
                         {{IntItem::TABDIR, {2, 1}},
                          {IntItem::OBJTBL, {20, 20}},
                          {IntItem::BNDNOD, {nb, 1}},
                          {IntItem::ELMCON, {4 * E, 4}},
                          {IntItem::ELMMAT, {E, 1}},
                          {IntItem::NODHCD, {3 * N, 1}},
                          {IntItem::SEGCBC, {nb, 1}}});
  kal::test::plateControls(n);
  kal::RSCE.NMSZLS() = 1;
  kal::HTTM = {};
  kal::HTTM.ICARB() = 1;
  kal::RCWRDS = {};
  kal::RCWRDS.CBNCTL(2) = 1.2;   // environment carbon
  kal::RCWRDS.CBNCTL(4) = 1e-3;  // transfer coefficient
  kal::SSTU.DTSTEP(1) = 100.0;
  kal::ADS2.TIMNOW = 0.0;
  kal::test::fillPlate(run, n);
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      const int k = kal::test::plateNode(n, i, j);
      run.r(RealItem::NODTMP, k) = 920.0;
      run.r(RealItem::NODST2, k) = i == 0 ? 1.0 : 0.2;
      if (i == 0) run.i(IntItem::NODHCD, 2 * N + k) = 1;
    }
  run.r(RealItem::MATREC, 1) = 1;
  run.r(RealItem::MATREC, 57) = 1.0e-5;  // diffusivity
  run.i(IntItem::TABDIR, 1) = 1, run.i(IntItem::TABDIR, 2) = 1;
  for (int q = 1; q < nb; ++q) run.i(IntItem::SEGCBC, q) = q <= 3 * n ? 2 : 0;
  return run;
}

Result runOne(int n) {
  Result r;
  r.elements = n * n;
  std::string listing;
  kal::setListingSink(&listing);
  for (int solver : {1, 0}) {
    kal::test::ItemRun run = plate(n);
    kal::SOLT.TSOLVR() = solver;
    kal::ThermalSystem sys;
    const auto t0 = Clock::now();
    kal::thermalSystemSetup(sys);
    const auto t1 = Clock::now();
    kal::carburisingStep(sys);
    const auto t2 = Clock::now();
    r.setup = seconds(t0, t1);
    (solver == 1 ? r.skyline : r.cg) = seconds(t1, t2);
    if (solver == 1) r.surface = run.r(RealItem::NODST2, 2);
  }
  kal::setListingSink(nullptr);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 100;
  std::printf("One carburising step, linear problem (one pass)\n");
  std::printf("%10s %12s %14s %14s\n", "elements", "set-up (s)", "skyline (s)", "conj. grad. (s)");
  runOne(n / 2);  // warm-up
  Result r[2];
  for (int k = 0; k < 2; ++k) {
    r[k] = runOne(n * (k + 1));
    std::printf("%10d %12.4f %14.4f %14.4f\n", r[k].elements, r[k].setup, r[k].skyline, r[k].cg);
  }
  const double ratio = std::log(double(r[1].elements) / r[0].elements);
  std::printf("growth exponent of the step time: skyline %.2f, conjugate gradients %.2f\n",
              std::log(r[1].skyline / r[0].skyline) / ratio, std::log(r[1].cg / r[0].cg) / ratio);
  return 0;
}
