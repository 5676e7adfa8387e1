// Time of the contact detection and the contact-status update of one step (CNTDET +
// CNTUPD, mode 1) for a strip billet whose top row of n boundary nodes lies on a die of 100
// line entities (a shallow zigzag), all top nodes in contact: the pairs are rebuilt, the
// nodes tracked and the run-end entries appended every step. Prints the best time per step
// for n and 10 n nodes and the growth exponent log(t2 / t1) / log(10).
// Usage: bench_contact [n, default 1000] [steps, default 20]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fem2d/common/contact_blocks.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/contact/contact_update.h"
#include "fem2d/contact/detection.h"
#include "fem2d/geometry/blocks.h"
#include "tests/fem2d/contact/contact_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;
using kal::test::ContactFixture;

// The die height at x: a zigzag of 100 lines over [0, L] with a rise of 1 % of a line.
double dieY(double x, double L) {
  const double w = L / 100.0;
  const double s = std::fmod(x, 2.0 * w);
  return 1.0 + 0.01 * w * (s <= w ? s / w : 2.0 - s / w);
}

double timePerStep(int n, int steps) {
  ContactFixture f;
  const double L = static_cast<double>(n - 1);
  std::vector<int> top, bottom;
  for (int i = 0; i < n; ++i) bottom.push_back(f.node(i, 0.0));
  for (int i = n - 1; i >= 0; --i) top.push_back(f.node(i, dieY(i, L)));
  std::vector<int> list = bottom;
  list.insert(list.end(), top.begin(), top.end());
  list.push_back(list.front());
  f.meshBoundary(list);
  std::vector<kal::test::Line> lines;
  for (int k = 100; k >= 1; --k) {
    const double x2 = L * k / 100.0, x1 = L * (k - 1) / 100.0;
    lines.push_back({x2, dieY(x2, L), x1, dieY(x1, L)});
  }
  const int die = f.curve(lines);
  f.object(kal::kPlastic, 1, 1);
  f.object(kal::kRigid, 2, 2);
  f.pair(1, die);
  for (int t : top) f.code(t, 2) = -die;
  std::vector<std::int32_t> pairs(std::size_t(14) * std::size_t(n + 10), 0);
  std::vector<std::int32_t> osc(5 * f.rz.size() / 2, 0), counters(f.rz.size() / 2, 0);
  kal::IFNM = {};
  kal::GLMT.words(2) = 0.01;
  kal::GETP.IGEOTP = 2;
  double best = 1e30;
  for (int s = 0; s < steps; ++s) {
    for (int t : top) f.vx(t) = 0.3;  // the nodes slide along the die (tracked, not moved)
    kal::ContactData M = f.data();
    kal::DetectionTables T = f.tables();
    const auto a = Clock::now();
    kal::CNTDET(M, T);
    kal::CNTUPD(
        M, T, kal::PairTable{kal::View<std::int32_t>(pairs.data(), 7, std::int64_t(pairs.size()))},
        kal::View<std::int32_t>(osc.data(), 5, std::int64_t(osc.size())),
        kal::View<std::int32_t>(counters.data(), 1, std::int64_t(counters.size())), 1);
    const auto b = Clock::now();
    best = std::min(best, std::chrono::duration<double>(b - a).count());
  }
  if (kal::IFNM.NIFREC != n - 1) std::printf("unexpected pair count %d\n", kal::IFNM.NIFREC);
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int steps = argc > 2 ? std::atoi(argv[2]) : 20;
  const double t1 = timePerStep(n, steps), t2 = timePerStep(10 * n, steps);
  std::printf("boundary nodes %8d: %10.6f s per step\n", n, t1);
  std::printf("boundary nodes %8d: %10.6f s per step\n", 10 * n, t2);
  std::printf("growth exponent: %.2f\n", std::log(t2 / t1) / std::log(10.0));
  return 0;
}
