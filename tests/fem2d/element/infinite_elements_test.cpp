// Infinite elements: the mapping reproduces the marked and the inner edge, its functions sum
// to 1 and interpolate the coordinates exactly, the derivatives and the determinant agree
// with finite differences of the mapping; a folded element stops with a remesh request; the
// marking and reordering of the elements named for code-5 segments.
#include "fem2d/element/infinite_elements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "lib2d/process.h"
#include "tests/support/stop_capture.h"

namespace kal {
namespace {

// An infinite element of a layer round the origin: marked (outer) edge 1-2 at radius 2,
// inner edge 4-3 at radius 1, so that the mapping's pole lies at the origin.
const double kXY[8] = {2.0 * std::cos(0.2), 2.0 * std::sin(0.2), 2.0 * std::cos(0.7),
                       2.0 * std::sin(0.7), std::cos(0.7),       std::sin(0.7),
                       std::cos(0.2),       std::sin(0.2)};

void map(const double* XY, double s, double t, double& x, double& y) {
  double N[4], D[8], DXJ = 0.0, r = 0.0;
  INFJAC(XY, s, t, 1, 0, N, D, DXJ, 1, r);
  x = y = 0.0;
  for (int i = 0; i < 4; ++i) x += N[i] * XY[2 * i], y += N[i] * XY[2 * i + 1];
}

TEST(InfiniteElements, MappingReproducesTheEdgesAndItsDerivatives) {
  const double pts[][2] = {{0.0, -1.0},
                           {0.0, 0.3},
                           {-1.0, 0.5},
                           {-0.5, -0.2},
                           {0.5, 0.8},
                           {0.9, -0.6},
                           {-0.57735026918963, 0.57735026918963}};
  for (const auto& p : pts) {
    const double s = p[0], t = p[1];
    SCOPED_TRACE(std::to_string(s) + " " + std::to_string(t));
    double N[4], D[8], DXJ = 0.0, r = 0.0;
    INFJAC(kXY, s, t, 1, 0, N, D, DXJ, 1, r);
    EXPECT_NEAR(N[0] + N[1] + N[2] + N[3], 1.0, 1e-14);
    if (s == 0.0) {
      EXPECT_NEAR(N[0], (1 - t) / 2, 1e-15);
      EXPECT_NEAR(N[1], (1 + t) / 2, 1e-15);
      EXPECT_NEAR(N[2], 0.0, 1e-15);
      EXPECT_NEAR(N[3], 0.0, 1e-15);
    }
    if (s == -1.0) {
      EXPECT_NEAR(N[3], (1 - t) / 2, 1e-15);
      EXPECT_NEAR(N[2], (1 + t) / 2, 1e-15);
      EXPECT_NEAR(N[0], 0.0, 1e-15);
      EXPECT_NEAR(N[1], 0.0, 1e-15);
    }
    // The derivatives reproduce the gradients of 1, x and y.
    double g[3][2] = {};
    for (int i = 0; i < 4; ++i)
      for (int d = 0; d < 2; ++d) {
        g[0][d] += D[2 * i + d];
        g[1][d] += D[2 * i + d] * kXY[2 * i];
        g[2][d] += D[2 * i + d] * kXY[2 * i + 1];
      }
    EXPECT_NEAR(g[0][0], 0.0, 1e-12);
    EXPECT_NEAR(g[0][1], 0.0, 1e-12);
    EXPECT_NEAR(g[1][0], 1.0, 1e-12);
    EXPECT_NEAR(g[1][1], 0.0, 1e-12);
    EXPECT_NEAR(g[2][0], 0.0, 1e-12);
    EXPECT_NEAR(g[2][1], 1.0, 1e-12);
    // The determinant against central differences of the mapping; DXJ = det r.
    const double h = 1e-6;
    double xa, ya, xb, yb, xc, yc, xd, yd;
    map(kXY, s + h, t, xa, ya), map(kXY, s - h, t, xb, yb);
    map(kXY, s, t + h, xc, yc), map(kXY, s, t - h, xd, yd);
    const double det = ((xa - xb) * (yc - yd) - (xc - xd) * (ya - yb)) / (4.0 * h * h);
    double x = 0.0, y = 0.0;
    map(kXY, s, t, x, y);
    EXPECT_NEAR(r, x, 1e-14);
    EXPECT_NEAR(DXJ / (det * r), 1.0, 1e-7);
    EXPECT_GT(DXJ, 0.0);
  }
  // Along a ray the mapping runs from the inner radius through the marked one to infinity:
  // with the pole at the origin the radius is 2 / (1 - s).
  for (double s : {-1.0, -0.5, 0.0, 0.5, 0.9, 0.99}) {
    double x = 0.0, y = 0.0;
    map(kXY, s, -1.0, x, y);
    EXPECT_NEAR(std::hypot(x, y), 2.0 / (1.0 - s), 1e-12) << s;
  }
}

TEST(InfiniteElements, AFoldedElementStopsWithARemeshRequest) {
  const double XY[8] = {kXY[2], kXY[3], kXY[0], kXY[1], kXY[6], kXY[7], kXY[4], kXY[5]};
  test::StopCapture capture(1);
  double N[4], D[8], DXJ = 0.0, r = 0.0;
  EXPECT_THROW(INFJAC(XY, 0.2, 0.1, 7, 0, N, D, DXJ, 3, r), ProcessEnd);
  EXPECT_NE(capture.listing.find(" SORRY, NEGATIVE JACOBIAN DETECTED AT ELEMENT NO.     7"),
            std::string::npos)
      << capture.listing;
  EXPECT_NE(capture.listing.find(" DXJ,S,T  =  "), std::string::npos);
  EXPECT_EQ(STOPC.ISTOP, 3);
  EXPECT_EQ(STOPC.IRMLST[0], 1);
  EXPECT_EQ(STOPC.IRMLST[1], 3);
}

TEST(InfiniteElements, RotationKeepsTheCyclicOrder) {
  for (int L = 1; L <= 4; ++L) {
    std::int32_t n[4] = {11, 12, 13, 14};
    INFROT(L, n);
    for (int j = 0; j < 4; ++j) EXPECT_EQ(n[j], 11 + (L - 1 + j) % 4) << L;
  }
}

// Element 1 (nodes 1 2 3 4) and element 2 (nodes 5 6 7 8); one boundary list whose segments
// name them with their codes.
TEST(InfiniteElements, MarkingAndReordering) {
  struct Case {
    const char* name;
    std::vector<std::int32_t> list, elems, codes;
    std::vector<std::int32_t> flags, elmcon;
  };
  const Case cases[] = {
      {"no code 5", {1, 2, 3}, {1, 1, 1}, {0, 2, 0}, {0, 0}, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"in the element's order", {3, 4, 1}, {1, 1, 1}, {5, 0, 0}, {1, 0}, {3, 4, 1, 2, 5, 6, 7, 8}},
      {"opposite", {4, 3, 2}, {1, 1, 1}, {5, 0, 0}, {1, 0}, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"from local 4 to local 1",
       {8, 5, 6},
       {2, 2, 2},
       {5, 0, 0},
       {0, 1},
       {1, 2, 3, 4, 8, 5, 6, 7}},
      {"at the last position", {1, 2, 3}, {1, 1, 1}, {0, 0, 5}, {1, 0}, {1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::int32_t> list = c.list, elems = c.elems, codes = c.codes, flags(2, 0);
    std::vector<std::int32_t> elmcon = {1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<double> bndry(20, 0.0);
    bndry[0] = 3.0, bndry[2] = double(list.size()), bndry[3] = 1.0;
    auto v = [](std::vector<std::int32_t>& x) {
      return View<std::int32_t>(x.data(), 1, std::int64_t(x.size()));
    };
    INFREO(v(flags), View<double>(bndry.data(), 20, 20), v(list), v(elems), v(codes), v(elmcon), 1);
    EXPECT_EQ(flags, c.flags);
    EXPECT_EQ(elmcon, c.elmcon);
    // Once ordered, a second pass changes nothing.
    INFREO(v(flags), View<double>(bndry.data(), 20, 20), v(list), v(elems), v(codes), v(elmcon), 1);
    EXPECT_EQ(elmcon, c.elmcon);
  }
  // Outlines (boundary kind 1) are skipped; a node that is not one of its element's stops.
  std::vector<std::int32_t> list = {9, 2}, elems = {1, 1}, codes = {5, 0}, flags(2, 0);
  std::vector<std::int32_t> elmcon = {1, 2, 3, 4, 5, 6, 7, 8};
  std::vector<double> bndry(20, 0.0);
  bndry[0] = 1.0, bndry[2] = 2.0, bndry[3] = 1.0;
  auto v = [](std::vector<std::int32_t>& x) {
    return View<std::int32_t>(x.data(), 1, std::int64_t(x.size()));
  };
  INFREO(v(flags), View<double>(bndry.data(), 20, 20), v(list), v(elems), v(codes), v(elmcon), 1);
  EXPECT_EQ(flags, (std::vector<std::int32_t>{0, 0}));
  bndry[0] = 3.0;
  test::StopCapture capture(1);
  EXPECT_THROW(INFREO(v(flags), View<double>(bndry.data(), 20, 20), v(list), v(elems), v(codes),
                      v(elmcon), 1),
               ProcessEnd);
  EXPECT_NE(capture.listing.find("boundary node 9 of boundary 1 is not a node of its infinite"),
            std::string::npos)
      << capture.listing;
}

}  // namespace
}  // namespace kal
