// Time of the view-factor computation (visibility, blocking, crossed-strings factors and
// the radiosity solve at both temperature levels) of a plane rectangular cavity of 200, 800
// and 3,200 boundary edges with a square obstacle inside (a quarter of the edges), and the
// growth exponent log(t2 / t1) / log(m2 / m1) between successive sizes. Also the time of a
// system call that reuses the factors, and of the design derivatives of the radiosities a
// sensitivity pass solves with the kept factor. With --axisymmetric the same section, moved off the
// axis by 0.5, is taken as a section of revolution (ring factors).
//
// Usage: bench_view_factors [largest edge count, default 3200] [--axisymmetric]
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fem2d/boundary/view_factors.h"
#include "lib2d/units.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Model {
  std::vector<double> RZ, BNDRY, TN, DT, E1, E2, TE0, TE1;
  std::vector<std::int32_t> BNDNOD, OBJTBL;
  int nodes = 0, objects = 0;
  void chain(const std::vector<std::array<double, 2>>& pts) {
    const int first = nodes + 1, p = static_cast<int>(BNDNOD.size()) + 1;
    for (const auto& q : pts) {
      RZ.push_back(q[0]), RZ.push_back(q[1]);
      BNDNOD.push_back(++nodes);
    }
    BNDNOD.push_back(first);
    std::vector<double> rec(10, 0.0);
    rec[2] = static_cast<double>(pts.size() + 1), rec[3] = p;
    const int b = static_cast<int>(BNDRY.size()) / 10 + 1;
    BNDRY.insert(BNDRY.end(), rec.begin(), rec.end());
    std::vector<std::int32_t> row(20, 0);
    row[0] = 1, row[4] = first, row[5] = nodes, row[8] = b, row[9] = b;
    OBJTBL.insert(OBJTBL.end(), row.begin(), row.end());
    ++objects;
  }
};

// The points of a square of side s at (x0, y0) in n pieces per side, clockwise (facing
// in) or counter-clockwise (facing out).
std::vector<std::array<double, 2>> square(double x0, double y0, double s, int n, bool in) {
  std::vector<std::array<double, 2>> c = {{x0, y0}, {x0 + s, y0}, {x0 + s, y0 + s}, {x0, y0 + s}};
  if (in) std::swap(c[1], c[3]);
  std::vector<std::array<double, 2>> pts;
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < n; ++i) {
      const auto& p = c[k];
      const auto& q = c[(k + 1) % 4];
      pts.push_back({p[0] + (q[0] - p[0]) * i / n, p[1] + (q[1] - p[1]) * i / n});
    }
  return pts;
}

double runOne(int m, bool axi, double& reuse, double& derivatives) {
  Model md;
  const int inner = m / 16, outer = m / 4 - inner;  // edges per side
  const double x0 = axi ? 0.5 : 0.0;
  md.chain(square(x0, 0.0, 4.0, outer, true));
  md.chain(square(x0 + 1.5, 1.5, 1.0, inner, false));
  md.TN.assign(md.nodes, 900.0);
  for (int i = md.nodes - 4 * inner; i < md.nodes; ++i) md.TN[i] = 20.0;
  md.DT.assign(md.nodes, 0.0);
  const int edges = 4 * (outer + inner);
  md.E1.assign(edges, 0.7), md.E2.assign(edges, 0.7), md.TE0.assign(edges, 20.0),
      md.TE1.assign(edges, 20.0);
  kal::ViewFactorArgs a;
  a.IGEOTP = axi ? 1 : 2;
  a.RZ = kal::View<double>(md.RZ.data(), 2, md.RZ.size());
  a.BNDRY = kal::View<double>(md.BNDRY.data(), 10, md.BNDRY.size());
  a.BNDNOD = kal::View<std::int32_t>(md.BNDNOD.data(), 1, md.BNDNOD.size());
  a.OBJTBL = kal::View<std::int32_t>(md.OBJTBL.data(), 20, md.OBJTBL.size());
  a.NUMOBJ = md.objects;
  a.TN = kal::View<double>(md.TN.data(), 1, md.TN.size());
  a.DT = kal::View<double>(md.DT.data(), 1, md.DT.size());
  a.offset = 273.0;
  a.SBCONS = 5.67e-8;
  a.E1 = &md.E1, a.E2 = &md.E2, a.TE0 = &md.TE0, a.TE1 = &md.TE1;
  kal::resetViewFactors();
  const auto t0 = Clock::now();
  if (!kal::calculate_viewfactors(a, 1)) std::printf("radiosity system not solved\n");
  const auto t1 = Clock::now();
  kal::calculate_viewfactors(a, -1);
  const auto t2 = Clock::now();
  reuse = std::chrono::duration<double>(t2 - t1).count();
  std::vector<double> dTN(md.nodes, 1.0), dTE(edges, 1.0);
  a.dTN = kal::View<double>(dTN.data(), 1, dTN.size());
  a.dTE0 = &dTE, a.dTE1 = &dTE;
  if (!kal::radiosityDerivatives(a)) std::printf("radiosity derivatives not solved\n");
  derivatives = std::chrono::duration<double>(Clock::now() - t2).count();
  double worst = 0.0;
  for (int i = 1; i <= 4 * outer; ++i)
    worst = std::max(worst, std::fabs(kal::viewFactorSum(i) - 1.0));
  std::printf("%6d edges: row sums of the cavity within %.2e of 1\n", edges, worst);
  kal::resetViewFactors();
  return std::chrono::duration<double>(t1 - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  int largest = 3200;
  bool axi = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--axisymmetric")
      axi = true;
    else
      largest = std::atoi(argv[i]);
  }
  std::string listing;
  kal::setListingSink(&listing);  // progress lines stay out of the table
  std::vector<int> sizes;
  for (int m = largest; m >= 200 && sizes.size() < 3; m /= 4) sizes.insert(sizes.begin(), m);
  std::vector<double> times;
  for (int m : sizes) {
    double reuse = 0.0, derivatives = 0.0;
    times.push_back(runOne(m, axi, reuse, derivatives));
    std::printf(
        "%6d edges: view factors and solve %.3f s, reuse and solve %.3f s, radiosity "
        "derivatives %.4f s\n",
        m, times.back(), reuse, derivatives);
    std::fflush(stdout);
  }
  for (std::size_t k = 1; k < sizes.size(); ++k)
    std::printf("growth exponent %d -> %d edges: %.2f\n", sizes[k - 1], sizes[k],
                std::log(times[k] / times[k - 1]) / std::log(double(sizes[k]) / sizes[k - 1]));
  kal::setListingSink(nullptr);
  return 0;
}
