// Cost of the deformation sensitivity solve against the step's own solution: the in-memory
// upsetting block of the iteration tests (top held radially, so the flow barrels; flow
// stress K e^n r^m + Y at a strain of 0.1) is solved from rest by the Newton-Raphson
// iteration with its direct start, then the sensitivities of two design variables (the
// coefficients m and Y) are solved, without and with the second assembly of the nodal force
// sensitivities. For 2,500, 10,000 and 40,000 elements and the skyline and sparse (SPOOLES)
// solvers: the time of the step's solution, the time of the sensitivity solve per design
// variable and their ratio (both ways), and the step's linear solves; then the linear-solve
// time of one of the step's solves (the mean), that of the sensitivity pass per design
// variable (without the second assembly), their ratio and the pass's factorisations by the
// sparse direct solvers (the skyline rows show 0: the skyline solver is not counted).
//
// Usage: bench_design_sensitivity [largest side, default 200]
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fem2d/common/items.h"
#include "fem2d/common/optimisation_blocks.h"
#include "fem2d/iteration/iterations.h"
#include "fem2d/iteration/norms.h"
#include "fem2d/material/blocks.h"
#include "fem2d/optimisation/step_objectives.h"
#include "fem2d/solver/sparse_input.h"
#include "lib2d/units.h"
#include "tests/support/upsetting_model.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

struct Solver {
  const char* name;
  std::int32_t msolvr;
};
constexpr Solver kSolvers[] = {{"skyline", 0}, {"SPOOLES", 3}};

// Seconds of the linear solves so far (input, ordering, factorisation and solution).
double linearSolveSeconds() {
  const kal::LinearSolveTimes& t = kal::SOLVE_TIMES;
  return t.copy + t.ordering + t.factorisation;
}

void run(int side, const Solver& solver) {
  using namespace kal;
  test::UpsetSetup s;
  s.nx = s.ny = side;
  s.igeo = 1;
  test::UpsetModel m(s);
  m.holdTopRadially();
  View<double> MAT = ritem(item::MATREC);
  MAT(14) = 0.2;
  MAT(16) = 20.0;
  View<double> EPS = ritem(item::EFEPS);
  for (int e = 1; e <= m.numel; ++e) EPS(e) = 0.1;
  SOLD.MSOLVR = solver.msolvr;
  SOLD.ITRMTH = 1;
  SOLD.MAXITR = 400;
  SOLCTL.TOLVEL() = 1e-8;
  SOLCTL.TOLFRC() = 1e-7;

  const std::int64_t solves0 = ITRW.NSOLVE;
  const double linear0 = linearSolveSeconds();
  const auto t0 = Clock::now();
  std::int32_t result = 2;
  CNRITR(m.A, result, 2, 1, 0);
  const auto t1 = Clock::now();
  const std::int64_t solves = ITRW.NSOLVE - solves0;
  const double stepSolve = (linearSolveSeconds() - linear0) / static_cast<double>(solves);

  // The sensitivity solve of the two variables as flow-stress kind 12, and as kind 11, which
  // adds the second assembly of the nodal force sensitivities (the state is left as it was,
  // so both start from the same solution).
  const int ndv = 2;
  double perVariable[2] = {0.0, 0.0};
  double linearPerVariable = 0.0;
  std::int64_t factorisations = 0;
  for (int pass = 0; pass < 2; ++pass) {
    OPTIM1 = {};
    OPTIM1.IOPT(1) = 1;
    OPTIM1.IOPT(2) = pass == 0 ? 12 : 11;
    OPTIM1.IOPT(3) = 1;
    OPTIM1.IOPT(4) = ndv;
    OPTIM1.zeroObjective();
    const int row = static_cast<int>(OPTIM1.secondPass() ? OPTIM1.forceColumn(ndv) : 4 * ndv);
    OPTIM1.RSECT(99) = 1;
    OPTIM1.RSECTN(99) = row;
    OPTIM1.RSECT(100) = 1 + row * m.numnp;
    OPTIM1.RSECTN(100) = 3 * ndv;
    FLWSNS.IDVACT(3) = 1;
    FLWSNS.IDVACT(4) = 1;
    std::vector<double> design(static_cast<std::size_t>(row * m.numnp + 3 * ndv * m.numel));
    std::vector<double> coefficients(static_cast<std::size_t>(19 * m.numel));
    m.A.DESIGN = View<double>(design.data(), 1, static_cast<std::int64_t>(design.size()));
    m.A.OBJRCS =
        View<double>(coefficients.data(), 1, static_cast<std::int64_t>(coefficients.size()));
    const double linear2 = linearSolveSeconds();
    const std::int64_t factorisations2 = SOLVE_TIMES.factorisations;
    const auto t2 = Clock::now();
    SENDEF(m.A);
    const auto t3 = Clock::now();
    perVariable[pass] = seconds(t2, t3) / ndv;
    if (pass == 0) {
      linearPerVariable = (linearSolveSeconds() - linear2) / ndv;
      factorisations = SOLVE_TIMES.factorisations - factorisations2;
    }
  }

  const double step = seconds(t0, t1);
  std::printf(
      "%7d  %-8s  %6s  %6lld  %10.3f  %12.3f  %6.3f  %12.3f  %6.3f  %12.4f  %12.4f  %6.3f  %6lld\n",
      m.numel, solver.name, result == 1 ? "yes" : "no", static_cast<long long>(solves), step,
      perVariable[0], perVariable[0] / step, perVariable[1], perVariable[1] / step, stepSolve,
      linearPerVariable, linearPerVariable / stepSolve, static_cast<long long>(factorisations));
}

}  // namespace

int main(int argc, char** argv) {
  const int largest = argc > 1 ? std::atoi(argv[1]) : 200;
  static std::string listing;  // the iteration tables are not printed
  kal::setListingSink(&listing);
  std::printf(
      "elements  solver  conv.  solves  step (s)  per var. (s)  ratio  with 2nd pass  ratio"
      "  1 solve (s)  lin./var (s)  ratio  factor.\n");
  for (int side : {50, 100, 200}) {
    if (side > largest) break;
    for (const Solver& s : kSolvers) {
      run(side, s);
      listing.clear();
    }
  }
  return 0;
}
