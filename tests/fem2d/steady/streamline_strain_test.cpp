// The streamline strains of the machining mode: a uniform strain rate r in a uniform flow V
// along x gives the strain r x / V from the inflow face on, exactly, per element and per
// integration point; the strain flag of the steady-state test.
#include "fem2d/steady/streamline_strain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/object_table.h"
#include "tests/fem2d/steady/mesh_support.h"
#include "tests/support/listing.h"

namespace kal {
namespace {

using test::GridMesh;

// Object 1 (plastic) over the mesh moved by x0, flow V along x, strain rate r, the inflow
// face held in x (code 1); the other codes as given.
struct StrainFixture {
  GridMesh mesh;
  std::vector<double> xy, urz, rate, strain;
  std::vector<std::int32_t> objtbl, codes, tcodes;
  StrainArgs a;
  SteadyRun run;

  StrainFixture(double x0, double shake, double V, double r, int points)
      : mesh(6, 3, 3.0, 1.5, shake, 3) {
    const int nn = mesh.nodes(), ne = mesh.elements();
    xy = mesh.xy;
    for (std::size_t i = 0; i < xy.size(); i += 2) xy[i] += x0;
    urz.assign(2 * static_cast<std::size_t>(nn), 0.0);
    for (int n = 1; n <= nn; ++n) urz[2 * static_cast<std::size_t>(n - 1)] = V;
    rate.assign(static_cast<std::size_t>(ne), r);
    strain.assign(static_cast<std::size_t>(ne * points), -1.0);
    objtbl.assign(kObjRowLength, 0);
    View<std::int32_t> OT(objtbl.data(), 1, kObjRowLength);
    objWord(OT, 1, kObjType) = 1;
    objWord(OT, 1, kObjFirstNode) = 1, objWord(OT, 1, kObjLastNode) = nn;
    objWord(OT, 1, kObjFirstElem) = 1, objWord(OT, 1, kObjLastElem) = ne;
    codes.assign(2 * static_cast<std::size_t>(nn), 0);
    for (int j = 0; j <= 3; ++j) codes[2 * static_cast<std::size_t>(mesh.node(0, j) - 1)] = 1;
    tcodes.assign(static_cast<std::size_t>(nn), 0);
    a.RZ = View<double>(xy.data(), 2, static_cast<std::int64_t>(xy.size()));
    a.URZ = View<double>(urz.data(), 2, static_cast<std::int64_t>(urz.size()));
    a.EPSRAT = View<double>(rate.data(), 1, ne);
    a.EFEPS = View<double>(strain.data(), points, static_cast<std::int64_t>(strain.size()));
    a.OBJTBL = OT;
    a.ELMCON = mesh.ELMCON();
    a.NUMOBJ = 1;
    a.NODCOD = View<std::int32_t>(codes.data(), 2, static_cast<std::int64_t>(codes.size()));
    a.TMPCOD = View<std::int32_t>(tcodes.data(), 1, nn);
    a.strainPoints = points;
    ALEW = {};
    ALEW.SSETOL = 0.05;
  }
  ~StrainFixture() { ALEW = {}; }
  double x(int n) const { return xy[2 * static_cast<std::size_t>(n - 1)]; }
  double corner(int e, int k) const { return x(mesh.con[4 * static_cast<std::size_t>(e - 1) + k]); }
};

TEST(StreamlineStrain, UniformRateGivesRateTimesDistanceOverSpeed) {
  const struct Case {
    const char* name;
    int geometry;
    double x0, shake;
    int points;
  } cases[] = {{"plane strain", 2, 0.0, 0.0, 1},
               {"axisymmetric, distorted mesh", 1, 0.5, 0.25, 1},
               {"per integration point", 2, 0.0, 0.25, 4}};
  const double V = 2.0, r = 0.8;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StrainFixture f(c.x0, c.shake, V, r, c.points);
    f.a.IGEOTP = c.geometry;
    SSSTRN(f.a, f.run, 1);
    double largest = 0.0;
    for (int e = 1; e <= f.mesh.elements(); ++e) {
      if (c.points == 1) {
        double mean = 0.0;
        for (int k = 0; k < 4; ++k) mean += 0.25 * r * (f.corner(e, k) - c.x0) / V;
        EXPECT_NEAR(f.strain[static_cast<std::size_t>(e - 1)], mean, 1e-9) << e;
        largest = std::max(largest, mean);
        continue;
      }
      // Point k takes the strain of corner k.
      for (int k = 0; k < 4; ++k) {
        const double exact = r * (f.corner(e, k) - c.x0) / V;
        EXPECT_NEAR(f.strain[4 * static_cast<std::size_t>(e - 1) + k], exact, 1e-9) << e << k;
        largest = std::max(largest, exact);
      }
    }
    EXPECT_NEAR(f.run.SSNORM(2), largest, 1e-9);
  }
}

// In plane strain the strains do not depend on where the mesh lies: a rate varying from
// element to element gives the same strains with the mesh moved across the axis (x = 0).
TEST(StreamlineStrain, PlaneStrainDoesNotDependOnThePlaceOfTheMesh) {
  std::vector<double> reference;
  for (double x0 : {0.0, -1.6, -5.0}) {
    SCOPED_TRACE(x0);
    StrainFixture f(x0, 0.25, 1.5, 0.0, 1);
    f.a.IGEOTP = 2;
    for (std::size_t e = 0; e < f.rate.size(); ++e) f.rate[e] = 0.2 + 0.1 * double(e % 7);
    SSSTRN(f.a, f.run, 1);
    if (reference.empty()) reference = f.strain;
    for (std::size_t e = 0; e < reference.size(); ++e)
      EXPECT_NEAR(f.strain[e], reference[e], 1e-12) << e;
  }
}

// Pass 2 changes nothing; the second step of the same fields settles the strain flag; a
// negative nodal solution is cut to 0; a held temperature (code 1) counts as inflow, code 9
// does not.
TEST(StreamlineStrain, FlagPassTwoCutAndHeldNodes) {
  StrainFixture f(0.0, 0.0, 1.0, 0.5, 1);
  f.a.IGEOTP = 2;
  SSSTRN(f.a, f.run, 1);
  EXPECT_EQ(f.run.SSCONV(2), 0);  // no previous strain
  const std::vector<double> first = f.strain;
  const double norm = f.run.SSNORM(2);
  SSSTRN(f.a, f.run, 2);
  EXPECT_EQ(f.strain, first);
  EXPECT_EQ(f.run.SSCONV(2), 0);
  EXPECT_EQ(f.run.SSNORM(2), norm);
  SSSTRN(f.a, f.run, 1);
  EXPECT_EQ(f.run.SSCONV(2), 1);

  // Negative rates: every element at 0.
  StrainFixture g(0.0, 0.0, 1.0, -0.5, 1);
  g.a.IGEOTP = 2;
  SSSTRN(g.a, g.run, 1);
  for (double v : g.strain) EXPECT_EQ(v, 0.0);

  // The nodes of column 3 held by their temperature code 1 restart the strain there; code 9
  // leaves it running.
  for (int code : {1, 9}) {
    StrainFixture h(0.0, 0.0, 1.0, 0.5, 1);
    h.a.IGEOTP = 2;
    for (int j = 0; j <= 3; ++j) h.tcodes[static_cast<std::size_t>(h.mesh.node(3, j) - 1)] = code;
    SSSTRN(h.a, h.run, 1);
    const double last = h.strain[static_cast<std::size_t>(h.mesh.element(5, 0) - 1)];
    EXPECT_NEAR(last, code == 1 ? 0.5 * (2.75 - 1.5) : 0.5 * 2.75, 1e-9) << code;
  }
}

// The debug code writes the convergence line of each call with one value per element.
TEST(StreamlineStrain, DebugLine) {
  test::ListingCapture capture;
  StrainFixture f(0.0, 0.0, 1.0, 0.5, 1);
  f.a.IGEOTP = 2;
  f.a.debug = 1;
  SSSTRN(f.a, f.run, 1);
  EXPECT_NE(capture.listing.find("STEADY_STRAIN ICNV2"), std::string::npos) << capture.listing;
  capture.listing.clear();
  f.a.damagePoints = 4;  // the per-point variant writes none
  SSSTRN(f.a, f.run, 1);
  EXPECT_EQ(capture.listing, "");
}

}  // namespace
}  // namespace kal
