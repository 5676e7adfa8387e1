// Time of one direct-iteration step of frictionless upsetting (the in-memory model of the
// iteration tests) for 2,500, 10,000 and 40,000 elements, with each linear solver: the
// skyline solver (solver code 0), SPOOLES on one thread and MUMPS (solver code 3). The
// step starts from the previous step's field, as every step of a run after the first
// does. For each size and solver: the iterations, the time of the step, the shares of the
// ordering (symbolic analysis), the factorisation with its solution, the copy of the
// skyline matrix into the sparse solver's input and the rest of the step (assembly of the
// system, its clearing and scaling, the nodal forces and the norms), the peak memory of
// the step (resident set) and the error of the top force against the analytic one.
//
// Then, unless --no-counts is given, on the 10,000-element model (the middle size) the
// direct iteration and the Newton-Raphson iteration (iteration method 1, with its direct
// start) solve the same increment with the skyline solver, and the total numbers of
// linear solves of each and their ratio are printed: from the previous step's field of
// frictionless upsetting, and from rest with the top held radially (a first step whose
// flow is not homogeneous).
//
// With --contact, in place of the above: engine runs of five steps on the 10,000- and
// 40,000-element models (the middle and largest sizes) with the top and bottom given by
// prescribed velocities, and with the same block forged through contact by a rigid flat
// top die moving down on a fixed flat bottom die (frictionless; the top and bottom nodes
// start in contact, node codes -2 and -3). Each step of a die run takes the contact
// detection and update, the interface terms and the solve. Both models use the sparse
// direct solver (solver code 3) and the direct iteration. The runs are taken in pairs, one
// of each in turn; the time per solve of a run is its wall time over its iterations, and
// the ratio per solve of each pair is printed as median, least and largest.
//
// With --database N SOLVER STEPS PATH, nothing is timed: the database of the engine model
// with prescribed velocities (N x N elements, the Newton-Raphson iteration, solver code
// SOLVER: 0 skyline, 3 SPOOLES, 5 MUMPS, STEPS steps) is written to PATH, for timing whole
// engine runs from outside.
//
// With --setup N, the equation set-up of an increment of the N x N model (nodes renumbered
// for profile reduction, equations, column heights, solver vector) made afresh and taken
// from the kept set-up, in turn: the median time of each over seven pairs.
//
// Usage: bench_upsetting [largest side, default 200] [--no-counts] [--contact]
//        bench_upsetting --database N SOLVER STEPS PATH
//        bench_upsetting --setup N
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "fem2d/common/items.h"
#include "fem2d/iteration/iterations.h"
#include "fem2d/iteration/newton.h"
#include "fem2d/iteration/norms.h"
#include "fem2d/solver/setup_cache.h"
#include "fem2d/solver/solver_words.h"
#include "lib2d/units.h"
#include "tests/support/engine_run.h"
#include "tests/support/model_builder.h"
#include "tests/support/upsetting_model.h"
#if __has_include("fem2d/solver/sparse_input.h")
#include "fem2d/solver/sparse_input.h"
#define KAL_BENCH_SHARES 1
#endif

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// Peak resident set of the process in MiB since the last resetPeak().
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5\n"; }
double peakMiB() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return 0.0;
}

struct Solver {
  const char* name;
  std::int32_t msolvr, mumps;
};
constexpr Solver kSolvers[] = {{"skyline", 0, 0}, {"SPOOLES", 3, 0}, {"MUMPS", 3, 1}};

struct Result {
  int elements = 0;
  int iterations = 0;
  double step = 0.0;  // seconds of the DIRITR call
  double ordering = 0.0, factorisation = 0.0, copy = 0.0;
  std::int64_t analyses = 0;
  double peak = 0.0;  // MiB
  double forceError = 0.0;
};

Result runOne(int n, const Solver& solver) {
  resetPeak();
  kal::test::UpsetSetup s;
  s.nx = n;
  s.ny = n;
  s.W = 1.0;
  s.H = 1.0;
  s.igeo = 1;
  s.startField = 1.0;
  kal::test::UpsetModel m(s);
  kal::SOLD.MSOLVR = solver.msolvr;
  kal::MPSFLG = {};
  kal::MPSFLG.deformation() = solver.mumps;
  m.numberEquations(0);  // the set-up of the solver's matrix form
  std::string listing;
  kal::setListingSink(&listing);
  std::int32_t result = 0;
#ifdef KAL_BENCH_SHARES
  const kal::LinearSolveTimes before = kal::SOLVE_TIMES;
#endif
  const auto t0 = Clock::now();
  kal::DIRITR(m.A, result, 0, 2);
  const auto t1 = Clock::now();
  Result r;
  r.elements = m.numel;
  r.iterations = kal::ITRW.ITERNO;
  r.step = seconds(t0, t1);
#ifdef KAL_BENCH_SHARES
  const kal::LinearSolveTimes& now = kal::SOLVE_TIMES;
  r.ordering = now.ordering - before.ordering;
  r.factorisation = now.factorisation - before.factorisation;
  r.copy = now.copy - before.copy;
  r.analyses = now.analyses - before.analyses;
#endif
  r.peak = peakMiB();
  r.forceError = m.topForce() / m.analyticTopForce() - 1.0;
  kal::setListingSink(nullptr);
  if (result != 1) std::printf(" (%d elements: not converged, result %d)\n", r.elements, result);
  return r;
}

struct SolveCount {
  std::int32_t result = 0;
  std::int64_t solves = 0;
  double seconds = 0.0;
  std::vector<double> urz;
};

// One increment on an n x n model by the direct iteration (method 0) or Newton-Raphson
// (method 1), counting the linear solves.
SolveCount countSolves(int n, bool fromRest, int method) {
  kal::test::UpsetSetup s;
  s.nx = n;
  s.ny = n;
  s.igeo = 1;
  s.startField = fromRest ? 0.0 : 1.0;
  s.maxitr = 400;
  kal::test::UpsetModel m(s);
  if (fromRest) m.holdTopRadially();
  std::string listing;
  kal::setListingSink(&listing);
  kal::ITRW.NSOLVE = 0;
  SolveCount c;
  const auto t0 = Clock::now();
  if (method == 0) {
    kal::DIRITR(m.A, c.result, 0, 2);
  } else {
    kal::SOLD.ITRMTH = 1;
    c.result = 2;
    kal::CNRITR(m.A, c.result, 2, 1, 0);
  }
  c.seconds = seconds(t0, Clock::now());
  kal::setListingSink(nullptr);
  c.solves = kal::ITRW.NSOLVE;
  c.urz.assign(kal::ritem(kal::item::URZ).data(), kal::ritem(kal::item::URZ).data() + 2 * m.numnp);
  return c;
}

double relDiff(const std::vector<double>& a, const std::vector<double>& b) {
  double d = 0.0, n = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    d = std::max(d, std::fabs(a[i] - b[i]));
    n = std::max(n, std::fabs(b[i]));
  }
  return n > 0.0 ? d / n : d;
}

void solveCounts(int mid) {
  std::printf("\n Linear solves of one increment, %d elements (skyline solver)\n", mid * mid);
  std::printf(" %-34s %8s %8s %8s %10s %10s %12s\n", "start", "direct", "Newton", "ratio",
              "direct [s]", "Newton [s]", "difference");
  for (const bool fromRest : {false, true}) {
    kal::SOLD.MSOLVR = 0;
    const SolveCount d = countSolves(mid, fromRest, 0);
    const SolveCount nr = countSolves(mid, fromRest, 1);
    const char* what = fromRest ? "from rest, top held radially" : "previous field, frictionless";
    std::printf(" %-34s %8lld %8lld %8.2f %10.3f %10.3f %12.3e\n", what,
                static_cast<long long>(d.solves), static_cast<long long>(nr.solves),
                double(nr.solves) / double(d.solves), d.seconds, nr.seconds,
                relDiff(nr.urz, d.urz));
    if (d.result != 1 || nr.result != 1)
      std::printf(" (not converged: direct result %d, Newton result %d)\n", d.result, nr.result);
    std::fflush(stdout);
  }
}

// The upsetting block of n x n elements through the engine: prescribed top and bottom
// velocities, or (dies) flat rigid dies through frictionless contact.
kal::test::ModelSetup engineSetup(int n, bool dies, int steps) {
  using namespace kal::test;
  constexpr double R = 1.0, H = 1.0, V = 0.1;
  ModelSetup s = upsettingSetup(1, n, n, R, H, V, 100.0, 0.1);
  s.stepsToRun = steps;
  s.keepInterval = 1000;
  s.runcti[16] = 3;
  if (!dies) return s;
  s.withDies = true;
  s.friction = 0.0;
  s.velocities.clear();
  for (int j = 0; j <= n; ++j) s.velocities.push_back({blockNode(s, 0, j), 1, 0.0, 1, 0});
  for (int i = 0; i <= n; ++i) {
    s.velocities.push_back({blockNode(s, i, n), 2, 0.0, -2, 0});
    s.velocities.push_back({blockNode(s, i, 0), 2, 0.0, -3, 0});
  }
  // The block lies on the right of each die's direction of travel.
  s.top = DieLine{-R, H, 2.0 * R, H, V, 0.0, -1.0};
  s.bottom = DieLine{2.0 * R, 0.0, -R, 0.0, 0.0, 0.0, 1.0};
  return s;
}

// Rows of the iteration tables in a listing (an iteration number, then three norms).
int iterationRows(const std::string& listing) {
  int rows = 0;
  std::size_t at = 0;
  while (at < listing.size()) {
    std::size_t end = listing.find('\n', at);
    if (end == std::string::npos) end = listing.size();
    const std::string line = listing.substr(at, end - at);
    int no = 0;
    double a = 0, b = 0, c = 0;
    char extra = 0;
    if (line.size() == 65 &&
        std::sscanf(line.c_str(), "%5d%20lf%20lf%20lf%c", &no, &a, &b, &c, &extra) == 4)
      ++rows;
    at = end + 1;
  }
  return rows;
}

struct EngineTime {
  double seconds = -1.0;  // negative when the run did not complete
  int iterations = 0;
};

// Wall time and iterations of an engine run of the model.
EngineTime engineSeconds(const kal::test::ModelSetup& s) {
  kal::test::ScratchDir dir(kal::test::ScratchDir::kStay);
  if (!kal::test::writeDatabase((dir / "FOR003").string(), s)) return {};
  const auto t0 = Clock::now();
  const kal::test::EngineResult r = kal::test::runEngine(dir.path());
  const double t = seconds(t0, Clock::now());
  if (r.exitCode != 0 || r.listing.find("Simulation is completed") == std::string::npos) {
    std::printf(" (%d elements, %s: the run did not complete, exit code %d)\n", s.nx * s.ny,
                s.withDies ? "dies" : "prescribed", r.exitCode);
    return {};
  }
  return {t, iterationRows(r.listing)};
}

// The ratio of the time per solve of the die run to that of the run with prescribed
// velocities (five steps each), from `reps` pairs of runs taken in turn (held, dies,
// held, dies, ...) so that a drift of the machine's speed falls on both: per pair the wall
// time of each run over its linear solves (iterations), then the median, least and largest
// ratio of the pairs, with the median times per solve.
struct SolveRatio {
  double held = -1.0, dies = -1.0;  // median seconds per solve
  int heldSolves = 0, diesSolves = 0;
  double median = 0.0, least = 0.0, largest = 0.0;
};

double medianOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n == 0 ? 0.0 : n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

SolveRatio solveRatio(int n, int reps) {
  std::vector<double> held, dies, ratios;
  SolveRatio r;
  for (int k = 0; k < reps; ++k) {
    const EngineTime h = engineSeconds(engineSetup(n, false, 5));
    const EngineTime d = engineSeconds(engineSetup(n, true, 5));
    if (h.seconds < 0.0 || d.seconds < 0.0 || h.iterations < 1 || d.iterations < 1) return {};
    held.push_back(h.seconds / h.iterations);
    dies.push_back(d.seconds / d.iterations);
    ratios.push_back(dies.back() / held.back());
    r.heldSolves = h.iterations, r.diesSolves = d.iterations;
  }
  r.held = medianOf(held), r.dies = medianOf(dies), r.median = medianOf(ratios);
  r.least = *std::min_element(ratios.begin(), ratios.end());
  r.largest = *std::max_element(ratios.begin(), ratios.end());
  return r;
}

void contactSteps(const int* sides, int count) {
  constexpr int kPairs = 5;
  std::printf(
      " Engine runs of five steps of upsetting with prescribed top and bottom velocities and\n"
      " with flat rigid dies through frictionless contact (sparse solver, direct iteration):\n"
      " median time per solve of %d pairs of runs taken in turn, and the ratio per solve\n"
      " (dies / prescribed) of each pair: median, least, largest\n",
      kPairs);
  std::printf(" %9s %12s %6s %12s %6s %8s %8s %8s\n", "elements", "held [s]", "solves", "dies [s]",
              "solves", "ratio", "least", "largest");
  for (int k = 0; k < count; ++k) {
    const int n = sides[k];
    const SolveRatio r = solveRatio(n, kPairs);
    std::printf(" %9d %12.4f %6d %12.4f %6d %8.3f %8.3f %8.3f\n", n * n, r.held, r.heldSolves,
                r.dies, r.diesSolves, r.median, r.least, r.largest);
    std::fflush(stdout);
  }
}

void setupTimes(int n) {
  kal::test::UpsetSetup s;
  s.nx = n;
  s.ny = n;
  kal::test::UpsetModel m(s);
  std::string listing;
  kal::setListingSink(&listing);
  std::vector<double> times[2];
  for (int pair = 0; pair < 7; ++pair) {
    for (int caching = 0; caching < 2; ++caching) {
      kal::equationSetupCaching = caching == 1;
      listing.clear();
      const auto t0 = Clock::now();
      m.numberEquations(1);
      times[caching].push_back(seconds(t0, Clock::now()));
    }
  }
  kal::equationSetupCaching = true;
  kal::setListingSink(nullptr);
  for (auto& t : times) std::sort(t.begin(), t.end());
  std::printf(
      " Equation set-up of %d elements (renumbered): afresh %.4f s, kept %.4f s (median of 7)\n",
      n * n, times[0][3], times[1][3]);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--setup") == 0) {
    setupTimes(std::atoi(argv[2]));
    return 0;
  }
  if (argc == 6 && std::strcmp(argv[1], "--database") == 0) {
    kal::test::ModelSetup s = engineSetup(std::atoi(argv[2]), false, std::atoi(argv[4]));
    s.runcti[16] = std::atoi(argv[3]);
    s.iterationMethod = 1;
    return kal::test::writeDatabase(argv[5], s) ? 0 : 1;
  }
  int largest = 200;
  bool counts = true, contact = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-counts") == 0)
      counts = false;
    else if (std::strcmp(argv[i], "--contact") == 0)
      contact = true;
    else
      largest = std::atoi(argv[i]);
  }
  const int sides[3] = {largest / 4, largest / 2, largest};
  if (contact) {
    contactSteps(sides + 1, 2);
    return 0;
  }
  std::printf(" Direct-iteration step of frictionless upsetting from the previous field\n");
  std::printf(
      " shares of the step: ordering, factorisation (with the solution), copy into the\n"
      " solver's input, and the rest (assembly, clearing and scaling of the system,\n"
      " nodal forces, norms)\n");
  std::printf(" %9s %-8s %5s %9s %9s %9s %9s %9s %8s %9s %11s\n", "elements", "solver", "iter",
              "step [s]", "ordering", "factor", "copy", "assembly", "analyses", "peak MiB",
              "force error");
  for (int n : sides) {
    for (const Solver& solver : kSolvers) {
      const Result r = runOne(n, solver);
      const double rest = r.step - r.ordering - r.factorisation - r.copy;
      std::printf(" %9d %-8s %5d %9.3f %8.1f%% %8.1f%% %8.1f%% %8.1f%% %8lld %9.0f %11.3e\n",
                  r.elements, solver.name, r.iterations, r.step, 100.0 * r.ordering / r.step,
                  100.0 * r.factorisation / r.step, 100.0 * r.copy / r.step, 100.0 * rest / r.step,
                  static_cast<long long>(r.analyses), r.peak, r.forceError);
      std::fflush(stdout);
    }
  }
  if (counts) solveCounts(sides[1]);
  return 0;
}
