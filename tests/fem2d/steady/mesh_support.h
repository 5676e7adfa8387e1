// Structured test meshes for the steady-state machining tests: an nx x ny grid of 4-node
// elements (corners counter-clockwise), nodes numbered row by row from the bottom-left, with
// the interior nodes optionally shifted at random (distorted but valid quadrilaterals).
#pragma once
#include <cstdint>
#include <initializer_list>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "fem2d/common/view.h"
#include "lib2d/format.h"

namespace kal::test {

struct GridMesh {
  int nx = 1, ny = 1;
  std::vector<double> xy;         // two per node
  std::vector<std::int32_t> con;  // four per element

  // shake: the largest interior-node shift as a fraction of the element size.
  GridMesh(int nx_, int ny_, double w, double h, double shake = 0.0, unsigned seed = 1)
      : nx(nx_), ny(ny_) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const double dx = w / nx, dy = h / ny;
    for (int j = 0; j <= ny; ++j)
      for (int i = 0; i <= nx; ++i) {
        double x = dx * i, y = dy * j;
        if (i > 0 && i < nx && j > 0 && j < ny) {
          x += shake * dx * u(rng);
          y += shake * dy * u(rng);
        }
        xy.push_back(x);
        xy.push_back(y);
      }
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i)
        for (int n : {node(i, j), node(i + 1, j), node(i + 1, j + 1), node(i, j + 1)})
          con.push_back(n);
  }
  int node(int i, int j) const { return j * (nx + 1) + i + 1; }
  int element(int i, int j) const { return j * nx + i + 1; }
  int nodes() const { return (nx + 1) * (ny + 1); }
  int elements() const { return nx * ny; }
  View<double> X() { return View<double>(xy.data(), 2, static_cast<std::int64_t>(xy.size())); }
  View<std::int32_t> ELMCON() {
    return View<std::int32_t>(con.data(), 4, static_cast<std::int64_t>(con.size()));
  }
  double x(int n) const { return xy[2 * static_cast<std::size_t>(n - 1)]; }
  double y(int n) const { return xy[2 * static_cast<std::size_t>(n - 1) + 1]; }
};

// The bilinear map of the element of corners xy (x1, y1, .., x4, y4) at (s, t).
inline void bilinearPoint(const double* xy, double s, double t, double* p) {
  const double N[4] = {(1 - s) * (1 - t) / 4, (1 + s) * (1 - t) / 4, (1 + s) * (1 + t) / 4,
                       (1 - s) * (1 + t) / 4};
  p[0] = p[1] = 0.0;
  for (int k = 0; k < 4; ++k) {
    p[0] += N[k] * xy[2 * k];
    p[1] += N[k] * xy[2 * k + 1];
  }
}

// The free-format listing line of the values (as writeFree writes it, without the newline).
inline std::string freeText(std::initializer_list<FmtArg> values) {
  return freeLine(std::span<const FmtArg>(values.begin(), values.size()));
}

}  // namespace kal::test
