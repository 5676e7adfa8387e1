/*
 * Checks area and first moment of closed curves, the share of one arc, and the shifting and
 * turning of curves in place, against hand values and numerical integration. A curve is a flat
 * array of six words per entity: type, two points, sweep. The points are the ends of a line, or
 * the start and centre of an arc. Area and moment change sign with the direction of travel,
 * counter-clockwise being positive for the area.
 */
#include "fem2d/geometry/transforms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "fem2d/geometry/vectors.h"
#include "lib2d/units.h"
#include "tests/fem2d/geometry/curve_support.h"
#include "tests/support/listing.h"

namespace kal {
namespace {

constexpr double kPi = std::numbers::pi;

using test::curve;

class ClscrvTest : public test::ListingTest {
 protected:
};

// The expected moment is area times centroid x: the unit square gives 1 x 0.5, its reversal flips
// both signs, and the quarter disc gives π/4 x 4/(3π) = 1/3.
TEST_F(ClscrvTest, AreasOfClosedCurves) {
  struct Case {
    const char* name;
    std::vector<double> ent;
    double area, xmom;
  } cases[] = {
      {"square ccw",
       curve({{1, 0, 0, 1, 0, 0}, {1, 1, 0, 1, 1, 0}, {1, 1, 1, 0, 1, 0}, {1, 0, 1, 0, 0, 0}}), 1.0,
       0.5},
      {"square cw",
       curve({{1, 0, 0, 0, 1, 0}, {1, 0, 1, 1, 1, 0}, {1, 1, 1, 1, 0, 0}, {1, 1, 0, 0, 0, 0}}),
       -1.0, -0.5},
      {"full circle", curve({{2, 1, 0, 0, 0, 2 * GEO_PI}}), GEO_PI, 0.0},
      {"half disc", curve({{1, -1, 0, 1, 0, 0}, {2, 1, 0, 0, 0, GEO_PI}}), kPi / 2, 0.0},
      // A disc of radius 1 about (3, 0), clockwise: area -π, moment -3π.
      {"shifted disc cw", curve({{2, 4, 0, 3, 0, -2 * GEO_PI}}), -kPi, -3 * kPi},
      // Quarter disc: centroid x = 4/(3π).
      {"quarter disc", curve({{1, 0, 0, 1, 0, 0}, {2, 1, 0, 0, 0, GEO_PI / 2}, {1, 0, 1, 0, 0, 0}}),
       kPi / 4, 1.0 / 3.0},
  };
  for (const auto& c : cases) {
    // Start values that no case expects, so an output left unset fails.
    double area = 99, xmom = 99;
    std::int32_t ierr = -1;
    CLSCRV(c.ent.data(), static_cast<std::int32_t>(c.ent.size() / 6), area, xmom, ierr);
    EXPECT_EQ(ierr, 0) << c.name;
    EXPECT_NEAR(area, c.area, 1e-12) << c.name;
    EXPECT_NEAR(xmom, c.xmom, 1e-12) << c.name;
  }
  EXPECT_EQ(listing, "");
}

TEST_F(ClscrvTest, OpenCurveIsReported) {
  // The last line ends at (0, gap) instead of the start (0, 0). The gaps lie on either side of the
  // closing tolerance: 2.0E-7 is an error, 5.0E-8 passes.
  for (double gap : {2.0E-7, 5.0E-8}) {
    auto ent =
        curve({{1, 0, 0, 1, 0, 0}, {1, 1, 0, 1, 1, 0}, {1, 1, 1, 0, 1, 0}, {1, 0, 1, 0, gap, 0}});
    double area = 7, xmom = 8;
    std::int32_t ierr = -1;
    // Without this the message of the first gap would still stand when the second expects an empty
    // listing.
    listing.clear();
    CLSCRV(ent.data(), 4, area, xmom, ierr);
    if (gap > 1.0E-7) {
      EXPECT_EQ(ierr, 1);
      EXPECT_EQ(area, 7.0);  // left as they were
      EXPECT_EQ(xmom, 8.0);
      EXPECT_EQ(listing, "\n  NOT CLOSED CURVE ERROR\n\n\n");
    } else {
      EXPECT_EQ(ierr, 0);
      EXPECT_NEAR(area, 1.0, 1e-7);
      EXPECT_EQ(listing, "");
    }
  }
  // No entity at all is not a closed curve either.
  double area = 7, xmom = 8;
  std::int32_t ierr = 0;
  listing.clear();
  CLSCRV(nullptr, 0, area, xmom, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(area, 7.0);
}

TEST(Arcmom, DegenerateArcsAddNothing) {
  const double s[2] = {1, 0}, c[2] = {0, 0};
  // Both outputs must be overwritten with exact zeros, first for a tiny sweep, then for a start
  // point on the centre (radius 0).
  double a = 9, m = 9;
  ARCMOM(s, c, 1.0E-6, a, m);
  EXPECT_EQ(a, 0.0);
  EXPECT_EQ(m, 0.0);
  const double z[2] = {2, 3};
  ARCMOM(z, z, 1.0, a, m);
  EXPECT_EQ(a, 0.0);
  EXPECT_EQ(m, 0.0);
}

// Area and first moment of the region origin -> S -> arc -> E -> origin by Green's theorem:
// area = 1/2 ∮ (x dy - y dx), moment = 1/2 ∮ x² dy; the radial lines add nothing to the
// area, and x² dy along them in closed form.
TEST(Arcmom, MatchesBoundaryIntegral) {
  std::mt19937_64 gen(7);
  std::uniform_real_distribution<double> u(-3.0, 3.0), sw(-2 * kPi, 2 * kPi), r(0.3, 2.0);
  for (int n = 0; n < 50; ++n) {
    const double c[2] = {u(gen), u(gen)};
    const double rad = r(gen), phi = u(gen), sweep = sw(gen);
    const double s[2] = {c[0] + rad * std::cos(phi), c[1] + rad * std::sin(phi)};
    double area = 0, xmom = 0;
    ARCMOM(s, c, sweep, area, xmom);
    // Gauss-Legendre (5 points) over 200 pieces of the arc.
    const double gx[5] = {-0.9061798459386640, -0.5384693101056831, 0.0, 0.5384693101056831,
                          0.9061798459386640};
    const double gw[5] = {0.2369268850561891, 0.4786286704993665, 0.5688888888888889,
                          0.4786286704993665, 0.2369268850561891};
    double ia = 0, im = 0;
    const int pieces = 200;
    for (int k = 0; k < pieces; ++k) {
      for (int g = 0; g < 5; ++g) {
        // f runs from 0 to 1 over the whole arc, piece k covering k/200 to (k+1)/200. dx and dy
        // are derivatives by f, hence their factor sweep, and the Gauss weights sum to 2, hence
        // the 0.5 in w.
        const double f = (k + 0.5 + 0.5 * gx[g]) / pieces;
        const double a = phi + f * sweep;
        const double x = c[0] + rad * std::cos(a), y = c[1] + rad * std::sin(a);
        const double dx = -rad * std::sin(a) * sweep, dy = rad * std::cos(a) * sweep;
        const double w = 0.5 * gw[g] / pieces;
        ia += w * 0.5 * (x * dy - y * dx);
        im += w * 0.5 * x * x * dy;
      }
    }
    const double e[2] = {c[0] + rad * std::cos(phi + sweep), c[1] + rad * std::sin(phi + sweep)};
    // On origin -> S, x = s0 t and y = s1 t, so 1/2 ∫ x² dy = s0² s1 / 6; the way back from E
    // counts negative.
    im += s[0] * s[0] * s[1] / 6.0 - e[0] * e[0] * e[1] / 6.0;
    EXPECT_NEAR(area, ia, 1e-9 * (1 + std::fabs(ia))) << n;
    EXPECT_NEAR(xmom, im, 1e-9 * (1 + std::fabs(im))) << n;
  }
}

// The centre of the arc shifts with its start, while type words and the sweep of 3 stay.
TEST(Crvmov, MovesPointsOnly) {
  auto ent = curve({{1, 0, 0, 1, 0, 0}, {2, 1, 0, 2, 0, 3}});
  CRVMOV(2, ent.data(), 0.5, -1.0);
  const std::vector<double> want = {1, 0.5, -1, 1.5, -1, 0, 2, 1.5, -1, 2.5, -1, 3};
  EXPECT_EQ(ent, want);
  CRVMOV(0, ent.data(), 9, 9);
  EXPECT_EQ(ent, want);
}

TEST(Crvrot, RotatesAboutCentreKeepingSweep) {
  auto ent = curve({{2, 1, 0, 2, 0, kPi}, {1, 2, 1, 3, 1, 0}});
  CRVROT(2, ent.data(), kPi / 2, 0.0, 0.0);
  // A quarter turn takes (x, y) to (-y, x): the arc's start (1, 0) goes to (0, 1), its centre (2,
  // 0) to (0, 2).
  const double want[12] = {2, 0, 1, 0, 2, kPi, 1, -1, 2, -1, 3, 0};
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(ent[i], want[i], 1e-15) << i;
  EXPECT_EQ(ent[5], kPi);
  // About another point.
  auto line = curve({{1, 2, 1, 3, 1, 0}});
  CRVROT(1, line.data(), kPi, 1.0, 1.0);
  EXPECT_NEAR(line[1], 0.0, 1e-15);
  EXPECT_NEAR(line[2], 1.0, 1e-15);
  EXPECT_NEAR(line[3], -1.0, 1e-15);
  EXPECT_NEAR(line[4], 1.0, 1e-15);
}

}  // namespace
}  // namespace kal
