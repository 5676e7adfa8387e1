// View-factor kernels against closed forms: crossed strings of plane strips, coaxial disks
// and the row sums of closed enclosures of revolution, the clamping of the plane factor and
// the facet blocking by surfaces of revolution.
#include "fem2d/boundary/view_factor_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace kal {
namespace {

double plane(const std::vector<double>& e, const std::vector<double>& k) {
  KernelStore s;
  s.allocate(2);
  KernelCall c;
  c.i = 1, c.k = 2, c.XYi = e.data(), c.XYk = k.data();
  return plane_factor(s, c);
}

TEST(ViewFactorKernels, PlaneStripsMatchTheirClosedForms) {
  struct Case {
    const char* name;
    std::vector<double> e, k;
    double expected;
  };
  const double w = 2.0, h = 0.5;
  const Case cases[] = {
      // Facing strips of unit width at unit distance.
      {"unit strips", {1, 0, 0, 0}, {0, 1, 1, 1}, std::sqrt(2.0) - 1.0},
      // Width w, distance h: sqrt(1 + (h/w)^2) - h/w.
      {"wide strips", {w, 0, 0, 0}, {0, h, w, h}, std::sqrt(1.0 + h * h / (w * w)) - h / w},
      // Perpendicular strips with a common edge.
      {"perpendicular", {1, 0, 0, 0}, {0, 0, 0, 1}, 1.0 - std::sqrt(2.0) / 2.0},
      // Strips running the same way see each other's backs: the string difference is
      // negative and the factor is clamped to 0.
      {"backs", {0, 0, 1, 0}, {0, 1, 1, 1}, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(plane(c.e, c.k), c.expected, 1e-14);
  }
  EXPECT_NEAR(crossed_strings(0, 0, 1, 0, 0, 1, 1, 1), 1.0 - std::sqrt(2.0),
              1e-15);  // the raw rule is negative
}

TEST(ViewFactorKernels, RecallReturnsTheStoredValueAndQueriesAddTheExchange) {
  KernelStore s;
  s.allocate(2);
  const double e[4] = {1, 0, 0, 0}, k[4] = {0, 1, 1, 1};
  const std::vector<double> J0 = {10.0, 4.0}, J1 = {20.0, 5.0};
  double S0 = 0.0, S1 = 0.0;
  KernelCall c;
  c.i = 1, c.k = 2, c.XYi = e, c.XYk = k, c.J0 = &J0, c.J1 = &J1, c.S0 = &S0, c.S1 = &S1;
  const double F = plane_factor(s, c);  // system mode: nothing added
  EXPECT_EQ(S0, 0.0);
  s.at(1, 2) = 0.25;
  c.VFCALC = -1, c.mode = 0;
  EXPECT_EQ(plane_factor(s, c), 0.25);
  EXPECT_DOUBLE_EQ(S0, 6.0 * 0.25);
  EXPECT_DOUBLE_EQ(S1, 15.0 * 0.25);
  EXPECT_NEAR(F, std::sqrt(2.0) - 1.0, 1e-15);
  EXPECT_EQ(normaliseRow(s, 1, 2.0), 2.0);
  EXPECT_EQ(ring_factor(s, c), 0.125);  // a recall sees the divided value
}

// Disk of radius a at z = 0 facing up and disk of radius b at z = h facing down.
double diskToDisk(double a, double b, double h, int edges) {
  std::vector<std::vector<double>> up, down;
  for (int e = 0; e < edges; ++e) {
    up.push_back({a * (edges - e) / edges, 0.0, a * (edges - e - 1) / edges, 0.0});
    down.push_back({b * e / edges, h, b * (e + 1) / edges, h});
  }
  KernelStore s;
  s.allocate(2 * edges);
  std::vector<SurfaceData> surf;
  for (auto& x : up) surf.push_back(surfaceOf(x.data()));
  for (auto& x : down) surf.push_back(surfaceOf(x.data()));
  std::vector<char> may(2 * edges, 1);
  double areaF = 0.0, area = 0.0;
  for (int i = 0; i < edges; ++i) {
    const double* xi = up[i].data();
    const double Ai = M_PI * (xi[0] * xi[0] - xi[2] * xi[2]);
    area += Ai;
    for (int k = 0; k < edges; ++k) {
      KernelCall c;
      c.i = i + 1, c.k = edges + k + 1, c.XYi = xi, c.XYk = down[k].data();
      c.blockers = {&surf, &may};
      areaF += Ai * ring_factor(s, c);
    }
  }
  return areaF / area;
}

TEST(ViewFactorKernels, CoaxialDisksMatchTheAnalyticFactor) {
  struct Case {
    double a, b, h;
    int edges;
  };
  for (const Case& c : {Case{1.0, 1.0, 1.0, 1}, Case{1.0, 1.0, 0.5, 4}, Case{1.0, 2.0, 1.0, 3},
                        Case{1.0, 1.0, 2.0, 1}}) {
    const double R1 = c.a / c.h, R2 = c.b / c.h;
    const double X = 1.0 + (1.0 + R2 * R2) / (R1 * R1);
    const double exact = 0.5 * (X - std::sqrt(X * X - 4.0 * (R2 / R1) * (R2 / R1)));
    const double F = diskToDisk(c.a, c.b, c.h, c.edges);
    std::printf("disks a %g b %g h %g (%d edges): F %.6f, exact %.6f, error %.3f %%\n", c.a, c.b,
                c.h, c.edges, F, exact, 100.0 * (F / exact - 1.0));
    EXPECT_NEAR(F / exact, 1.0, 0.005) << c.a << " " << c.b << " " << c.h;
  }
}

// Disk of radius a to a coaxial disk of radius b at distance h (closed form).
double diskFactor(double a, double b, double h) {
  const double R1 = a / h, R2 = b / h;
  const double X = 1.0 + (1.0 + R2 * R2) / (R1 * R1);
  return 0.5 * (X - std::sqrt(X * X - 4.0 * (R2 / R1) * (R2 / R1)));
}

// Outer ring a <= r <= 1 of a cylinder's floor to the wall band z0 <= z <= z1 of the
// cylinder of radius 1 (closed form by view-factor algebra on coaxial disks).
double ringToWallBand(double a, double z0, double z1) {
  const auto toWallUpTo = [a](double h) {
    if (h <= 0.0) return 0.0;
    const double toLid = (diskFactor(1.0, 1.0, h) - a * a * diskFactor(a, 1.0, h)) / (1.0 - a * a);
    return 1.0 - toLid;
  };
  return toWallUpTo(z1) - toWallUpTo(z0);
}

TEST(ViewFactorKernels, RingToWallFactorsAgainstTheirClosedForm) {
  // The floor's outer ring (width w) sees the wall bands above it. Away from the corner the
  // four-point contour rule is accurate; the band that meets the ring at the corner circle
  // carries the rule's error at the singular integrand, the whole of the row-sum deficit
  // of the closed cylinder's corner rows.
  const double w = 0.25;
  std::vector<std::vector<double>> E;
  E.push_back({1.0, 0.0, 1.0 - w, 0.0});                                    // floor ring, normal up
  for (int b = 0; b < 4; ++b) E.push_back({1.0, w * (b + 1), 1.0, w * b});  // wall, normal in
  std::vector<SurfaceData> surf;
  for (auto& x : E) surf.push_back(surfaceOf(x.data()));
  std::vector<char> may(E.size(), 1);
  KernelStore s;
  s.allocate(static_cast<int>(E.size()));
  for (int b = 0; b < 4; ++b) {
    KernelCall c;
    c.i = 1, c.k = b + 2, c.XYi = E[0].data(), c.XYk = E[b + 1].data();
    c.blockers = {&surf, &may};
    const double F = ring_factor(s, c), exact = ringToWallBand(1.0 - w, w * b, w * (b + 1));
    std::printf("ring to wall band %d: F %.6f, exact %.6f, error %.3f %%\n", b, F, exact,
                100.0 * (F / exact - 1.0));
    EXPECT_NEAR(F / exact, 1.0, b == 0 ? 0.06 : 0.005) << b;
  }
}

TEST(ViewFactorKernels, ClosedCylinderRowsSumToOne) {
  // Inner surface of a closed cylinder of radius 1 and height 1: bottom disk facing up,
  // wall facing the axis, top disk facing down; n edges per side.
  const int n = 4;
  std::vector<std::vector<double>> E;
  for (int e = 0; e < n; ++e) E.push_back({double(e) / n, 0.0, double(e + 1) / n, 0.0});
  for (int e = 0; e < n; ++e) E.push_back({1.0, double(e) / n, 1.0, double(e + 1) / n});
  for (int e = 0; e < n; ++e) E.push_back({double(n - e) / n, 1.0, double(n - e - 1) / n, 1.0});
  // The bottom runs outwards with normal (0, -1): reverse it to face the cavity.
  for (int e = 0; e < n; ++e) E[e] = {E[e][2], E[e][1], E[e][0], E[e][3]};
  for (int e = 0; e < n; ++e) E[n + e] = {E[n + e][2], E[n + e][3], E[n + e][0], E[n + e][1]};
  for (int e = 0; e < n; ++e)
    E[2 * n + e] = {E[2 * n + e][2], E[2 * n + e][1], E[2 * n + e][0], E[2 * n + e][3]};
  const int m = static_cast<int>(E.size());
  std::vector<SurfaceData> surf;
  for (auto& x : E) surf.push_back(surfaceOf(x.data()));
  std::vector<char> may(m, 1);
  KernelStore s;
  s.allocate(m);
  double worst = 0.0;
  for (int i = 1; i <= m; ++i) {
    double sum = 0.0;
    for (int k = 1; k <= m; ++k) {
      // Flat edges of one disk do not see each other; a band of the wall sees itself.
      if ((k - 1) / n == (i - 1) / n && (i - 1) / n != 1) continue;
      KernelCall c;
      c.i = i, c.k = k, c.XYi = E[i - 1].data(), c.XYk = E[k - 1].data();
      c.blockers = {&surf, &may};
      sum += ring_factor(s, c);
    }
    SCOPED_TRACE(i);
    worst = std::max(worst, std::fabs(sum - 1.0));
    // Rows away from the corners close within 1e-3; a ring meeting another at a right
    // angle shares a circle with it, where the contour integrand is singular.
    const bool corner = i == n || i == n + 1 || i == 2 * n || i == 2 * n + 1;
    EXPECT_NEAR(sum, 1.0, corner ? 0.025 : (i > n && i <= 2 * n ? 3e-3 : 1e-3));
  }
  std::printf("closed cylinder: largest row-sum error %.4f\n", worst);
}

TEST(ViewFactorKernels, FacetBlockingBySurfacesOfRevolution) {
  // A cylinder of radius 1 between z = 0 and 1, an annulus at z = 2 from r = 0.5 to 1, a
  // cone through (1, 0) and (2, 1).
  const double cyl[4] = {1, 0, 1, 1}, ann[4] = {0.5, 2, 1, 2}, cone[4] = {1, 0, 2, 1};
  const SurfaceData C = surfaceOf(cyl), A = surfaceOf(ann), K = surfaceOf(cone);
  EXPECT_EQ(C.kind, -1);
  EXPECT_EQ(C.k2, 0.0);
  EXPECT_EQ(A.kind, 1);
  EXPECT_NEAR(K.z0R, -1.0, 1e-15);
  EXPECT_NEAR(K.k2, 1.0, 1e-15);
  struct Case {
    const char* name;
    Vec3 c1, c2;
    const SurfaceData& q;
    bool blocked;
  };
  const Case cases[] = {
      {"through the cylinder", {0, 0, 0.5}, {3, 0, 0.5}, C, true},
      {"above the cylinder", {0, 0, 1.5}, {3, 0, 1.5}, C, false},
      {"inside the cylinder", {-0.5, 0, 0.5}, {0.5, 0, 0.5}, C, false},
      {"through the annulus", {0.75, 0, 1}, {0.75, 0, 3}, A, true},
      {"inside the hole", {0.2, 0, 1}, {0.2, 0, 3}, A, false},
      {"short of the annulus", {0.75, 0, 1}, {0.75, 0, 1.9}, A, false},
      {"through the cone", {0, 0, 0.5}, {3, 0, 0.5}, K, true},
      {"below the cone", {0, 0, -0.5}, {3, 0, -0.5}, K, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(facetBlocked(c.c1, c.c2, c.q), c.blocked);
  }
  // Two facing rings with a wall between: the cylinder blocks every facet pair.
  const double inner[4] = {0.5, 0, 0.5, 1}, outer[4] = {2, 1, 2, 0};
  std::vector<SurfaceData> surf = {surfaceOf(inner), surfaceOf(outer), C};
  std::vector<char> may = {1, 1, 1};
  KernelStore s;
  s.allocate(3);
  KernelCall c;
  c.i = 1, c.k = 2, c.XYi = inner, c.XYk = outer;
  EXPECT_GT(ring_factor(s, c), 0.1);
  c.blockers = {&surf, &may};
  EXPECT_EQ(ring_factor(s, c), 0.0);
  may[2] = 0;  // an excluded object blocks nothing
  EXPECT_GT(ring_factor(s, c), 0.1);
}

TEST(ViewFactorKernels, RuleAndDivisionsFollowTheRadiusRatio) {
  struct Case {
    double ri, rk, dz;
    int N;
    bool fine;
  };
  // Edge lengths 1 (radial extent 0), mean radii ri and rk, axial gap dz.
  for (const Case& c : {Case{1.0, 3.0, 5.0, 24, false}, Case{0.85, 1.0, 5.0, 40, false},
                        Case{1.1764, 1.0, 5.0, 40, false}, Case{0.9, 1.0, 5.0, 50, false},
                        Case{0.96, 1.0, 5.0, 60, false}, Case{1.0, 1.0, 0.01, 60, true},
                        Case{1.0, 1.0, 0.05, 60, false}}) {
    const double a[4] = {c.ri, 0, c.ri, 1}, b[4] = {c.rk, c.dz + 1, c.rk, c.dz};
    bool fine = false;
    EXPECT_EQ(ringDivisions(a, b, 24, fine), c.N) << c.ri << " " << c.rk << " " << c.dz;
    EXPECT_EQ(fine, c.fine);
  }
  // A partner on the axis gives 0.
  KernelStore s;
  s.allocate(2);
  const double e[4] = {1, 0, 1, 1}, axis[4] = {0, 1, 0, 0};
  KernelCall c;
  c.i = 1, c.k = 2, c.XYi = e, c.XYk = axis;
  EXPECT_EQ(ring_factor(s, c), 0.0);
}

}  // namespace
}  // namespace kal
