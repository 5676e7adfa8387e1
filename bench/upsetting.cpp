// Time of one direct-iteration step of frictionless upsetting (the in-memory model of the
// iteration tests) for 2,500, 10,000 and 40,000 elements, with the growth exponent of the
// step time in the element count, and the share of the assembly (the plastic object
// driver) in the step at each size. The step starts from the previous step's field, as
// every step of a run after the first does; the skyline solver (solver code 0) solves.
// Then, on the 10,000-element model (the middle size), the direct iteration and the
// Newton-Raphson iteration (iteration method 1, with its direct start) solve the same
// increment, and the total numbers of linear solves of each and their ratio are printed:
// from the previous step's field of frictionless upsetting, and from rest with the top
// held radially (a first step whose flow is not homogeneous).
// Usage: bench_upsetting [largest side, default 200].
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fem2d/common/items.h"
#include "fem2d/element/plastic_stiffness.h"
#include "fem2d/solver/iterations.h"
#include "fem2d/solver/newton.h"
#include "fem2d/solver/norms.h"
#include "lib2d/units.h"
#include "tests/support/upsetting_model.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

struct Result {
  int elements = 0;
  int iterations = 0;
  double step = 0.0;      // seconds of the DIRITR call
  double assembly = 0.0;  // seconds of the plastic assembly over its iterations
  double forceError = 0.0;
};

Result runOne(int n) {
  kal::test::UpsetSpec s;
  s.nx = n;
  s.ny = n;
  s.W = 1.0;
  s.H = 1.0;
  s.igeo = 1;
  s.startField = 1.0;
  kal::test::UpsetModel m(s);
  std::string listing;
  kal::setListingSink(&listing);
  std::int32_t result = 0;
  const auto t0 = Clock::now();
  kal::DIRITR(m.A, result, 0, 2);
  const auto t1 = Clock::now();
  Result r;
  r.elements = m.numel;
  r.iterations = kal::ITRW.ITERNO;
  r.step = seconds(t0, t1);
  r.forceError = m.topForce() / m.analyticTopForce() - 1.0;
  // One more assembly on the converged field, exactly as an iteration does it (matrix and
  // right-hand side cleared first), timed over several repetitions.
  kal::View<double> S = m.A.SOLWRK;
  kal::View<double> R(S.at(kal::SOLLAY.R), 1, kal::SOLLAY.NVTOT);
  kal::View<double> K(S.at(kal::SOLLAY.SKYMAT), 1, kal::CNEQ.PRFLEN());
  kal::PlasticStiffnessArgs pa = kal::plasticStiffnessArgs(m.A, R, K, 2);
  const int reps = 3;
  double best = 1e300;
  for (int k = 0; k < reps; ++k) {
    for (std::int64_t i = 1; i < kal::SOLLAY.W1; ++i) S(i) = 0.0;
    const auto a0 = Clock::now();
    kal::STFPLA(pa);
    const auto a1 = Clock::now();
    best = std::min(best, seconds(a0, a1));
  }
  r.assembly = best * r.iterations;
  kal::setListingSink(nullptr);
  if (result != 1) std::printf(" (%d elements: not converged, result %d)\n", r.elements, result);
  return r;
}

struct SolveCount {
  std::int32_t result = 0;
  std::int64_t solves = 0;
  double seconds = 0.0;
  double force = 0.0;
  std::vector<double> urz;
};

// One increment on an n x n model by the direct iteration (method 0) or Newton-Raphson
// (method 1), counting the linear solves.
SolveCount countSolves(int n, bool fromRest, int method) {
  kal::test::UpsetSpec s;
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
  c.force = m.topForce();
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

}  // namespace

int main(int argc, char** argv) {
  const int largest = argc > 1 ? std::atoi(argv[1]) : 200;
  const int sides[3] = {largest / 4, largest / 2, largest};
  std::vector<Result> res;
  std::printf(" Direct-iteration step of frictionless upsetting (skyline solver)\n");
  std::printf(" %10s %10s %12s %12s %10s %14s\n", "elements", "iterations", "step [s]",
              "assembly [s]", "assembly", "force error");
  for (int n : sides) {
    const Result r = runOne(n);
    res.push_back(r);
    std::printf(" %10d %10d %12.4f %12.4f %9.1f%% %14.3e\n", r.elements, r.iterations, r.step,
                r.assembly, 100.0 * r.assembly / r.step, r.forceError);
    std::fflush(stdout);
  }
  const double p1 =
      std::log(res[1].step / res[0].step) / std::log(double(res[1].elements) / res[0].elements);
  const double p2 =
      std::log(res[2].step / res[1].step) / std::log(double(res[2].elements) / res[1].elements);
  const double p =
      std::log(res[2].step / res[0].step) / std::log(double(res[2].elements) / res[0].elements);
  std::printf(" Growth exponent of the step time: %.2f (%d -> %d), %.2f (%d -> %d), %.2f overall\n",
              p1, res[0].elements, res[1].elements, p2, res[1].elements, res[2].elements, p);
  std::printf(" Assembly share at %d elements: %.1f %% (limit 30 %%)\n", res[2].elements,
              100.0 * res[2].assembly / res[2].step);

  const int mid = sides[1];
  std::printf("\n Linear solves of one increment, %d elements (skyline solver)\n", mid * mid);
  std::printf(" %-34s %8s %8s %8s %10s %10s %12s\n", "start", "direct", "Newton", "ratio",
              "direct [s]", "Newton [s]", "difference");
  for (const bool fromRest : {false, true}) {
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
  return 0;
}
