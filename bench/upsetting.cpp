// Time of one direct-iteration step of frictionless upsetting (the in-memory model of the
// iteration tests) for 2,500, 10,000 and 40,000 elements, with the growth exponent of the
// step time in the element count, and the share of the assembly (the plastic object
// driver) in the step at each size. The step starts from the previous step's field, as
// every step of a run after the first does; the skyline solver (solver code 0) solves.
// Usage: bench_upsetting [largest side, default 200].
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

}  // namespace

int main(int argc, char** argv) {
  const int largest = argc > 1 ? std::atoi(argv[1]) : 200;
  const int sides[3] = {largest / 4, largest / 2, largest};
  std::vector<Result> res;
  std::printf(" Direct-iteration step of frictionless upsetting (skyline solver)\n");
  std::printf(" %10s %10s %12s %12s %10s %14s\n", "elements", "iterations", "step [s]", "assembly [s]",
              "assembly", "force error");
  for (int n : sides) {
    const Result r = runOne(n);
    res.push_back(r);
    std::printf(" %10d %10d %12.4f %12.4f %9.1f%% %14.3e\n", r.elements, r.iterations, r.step, r.assembly,
                100.0 * r.assembly / r.step, r.forceError);
    std::fflush(stdout);
  }
  const double p1 = std::log(res[1].step / res[0].step) / std::log(double(res[1].elements) / res[0].elements);
  const double p2 = std::log(res[2].step / res[1].step) / std::log(double(res[2].elements) / res[1].elements);
  const double p = std::log(res[2].step / res[0].step) / std::log(double(res[2].elements) / res[0].elements);
  std::printf(" Growth exponent of the step time: %.2f (%d -> %d), %.2f (%d -> %d), %.2f overall\n", p1,
              res[0].elements, res[1].elements, p2, res[1].elements, res[2].elements, p);
  std::printf(" Assembly share at %d elements: %.1f %% (limit 30 %%)\n", res[2].elements,
              100.0 * res[2].assembly / res[2].step);
  return 0;
}
