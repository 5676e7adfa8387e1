// Time of locating random points in a mesh of distorted 4-node elements with the bucket grid
// of the remap (boxes and grid built once, then the element of each point), for meshes and
// point sets of 2,500, 10,000, 40,000 and 160,000 (as many points as elements), with the
// growth exponent log(t2 / t1) / log(n2 / n1) between successive sizes (1 means linear in n).
// For the smallest two sizes also the scan over all elements per point, for comparison.
// About 5 % of the points lie outside the mesh (nearest-element search).
//
// Usage: bench_point_location [largest size, default 160000]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "fem2d/steady/point_location.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Mesh {
  int nx = 1;
  std::vector<double> xy;
  std::vector<std::int32_t> con;
  explicit Mesh(int n) : nx(n) {
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> u(-0.3, 0.3);
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) {
        const bool inside = i > 0 && i < n && j > 0 && j < n;
        xy.push_back(i + (inside ? u(rng) : 0.0));
        xy.push_back(j + (inside ? u(rng) : 0.0));
      }
    auto node = [&](int i, int j) { return j * (n + 1) + i + 1; };
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i)
        for (int k : {node(i, j), node(i + 1, j), node(i + 1, j + 1), node(i, j + 1)})
          con.push_back(k);
  }
  kal::View<double> X() {
    return kal::View<double>(xy.data(), 2, static_cast<std::int64_t>(xy.size()));
  }
  kal::View<std::int32_t> ELMCON() {
    return kal::View<std::int32_t>(con.data(), 4, static_cast<std::int64_t>(con.size()));
  }
};

std::vector<double> randomPoints(int count, double size) {
  std::mt19937 rng(29);
  std::uniform_real_distribution<double> u(-0.025 * size, 1.025 * size);
  std::vector<double> p;
  for (int i = 0; i < 2 * count; ++i) p.push_back(u(rng));
  return p;
}

double seconds(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int largest = argc > 1 ? std::atoi(argv[1]) : 160000;
  std::printf("%10s %12s %14s %10s %14s\n", "elements", "grid (s)", "per point (us)", "exponent",
              "all elements (s)");
  double previous = 0.0;
  int previousN = 0;
  for (int n = 2500; n <= largest; n *= 4) {
    const int side = static_cast<int>(std::lround(std::sqrt(n)));
    Mesh mesh(side);
    const int elements = side * side;
    const std::vector<double> pts = randomPoints(elements, side);
    const auto t0 = Clock::now();
    kal::ElementLocator locator(mesh.X(), mesh.ELMCON(), 1, elements);
    long found = 0;
    for (int i = 0; i < elements; ++i) {
      double st[2];
      found += locator.locate(&pts[2 * static_cast<std::size_t>(i)], st) > 0;
    }
    const double t = seconds(t0);
    double scan = 0.0;
    if (elements <= 10000) {
      std::vector<double> box(4 * static_cast<std::size_t>(elements));
      kal::View<double> BOX(box.data(), 4, static_cast<std::int64_t>(box.size()));
      const auto t1 = Clock::now();
      kal::ELMBOX(mesh.X(), BOX, mesh.ELMCON(), 1, elements);
      for (int i = 0; i < elements; ++i) {
        double st[2];
        std::int32_t e = 0;
        kal::FNDELM(mesh.X(), BOX, &pts[2 * static_cast<std::size_t>(i)], st, mesh.ELMCON(), 1,
                    elements, e);
      }
      scan = seconds(t1);
    }
    const double exponent =
        previousN > 0 ? std::log(t / previous) / std::log(double(elements) / previousN) : 0.0;
    std::printf("%10d %12.4f %14.3f %10.2f %14.4f%s\n", elements, t, 1e6 * t / elements, exponent,
                scan, found == elements ? "" : "  (points without element!)");
    previous = t;
    previousN = elements;
  }
  return 0;
}
