#include "fem2d/steady/temperature_remap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/object_table.h"
#include "tests/fem2d/steady/mesh_support.h"
#include "tests/support/listing.h"

namespace kal {
namespace {

using test::GridMesh;

// A distorted mesh as the first object, its temperatures, and the arrays of a remap call.
struct RemapFixture {
  GridMesh mesh;
  std::vector<double> advanced, T, location;
  std::vector<std::int32_t> objtbl, elements;
  SteadyRun run;

  explicit RemapFixture(double shake = 0.25) : mesh(8, 6, 4.0, 3.0, shake, 9) {
    objtbl.assign(kObjRowLength, 0);
    View<std::int32_t> OT(objtbl.data(), 1, kObjRowLength);
    objWord(OT, 1, kObjFirstNode) = 1;
    objWord(OT, 1, kObjLastNode) = mesh.nodes();
    objWord(OT, 1, kObjFirstElem) = 1;
    objWord(OT, 1, kObjLastElem) = mesh.elements();
    advanced = mesh.xy;
    T.assign(static_cast<std::size_t>(mesh.nodes()), 0.0);
    location.assign(2 * T.size(), 0.0);
    elements.assign(2 * T.size(), 0);
    ALEW = {};
  }
  ~RemapFixture() { ALEW = {}; }
  // Advanced positions: the mesh moved by (dx, dy).
  void shift(double dx, double dy) {
    for (std::size_t i = 0; i < advanced.size(); i += 2) {
      advanced[i] = mesh.xy[i] + dx;
      advanced[i + 1] = mesh.xy[i + 1] + dy;
    }
  }
  double remap(std::int32_t iteration) {
    RemapArgs a;
    a.advanced = View<double>(advanced.data(), 2, static_cast<std::int64_t>(advanced.size()));
    a.RZ = mesh.X();
    a.OBJTBL = View<std::int32_t>(objtbl.data(), 1, kObjRowLength);
    a.ELMCON = mesh.ELMCON();
    a.NODTMP = View<double>(T.data(), 1, static_cast<std::int64_t>(T.size()));
    a.location = View<double>(location.data(), 2, static_cast<std::int64_t>(location.size()));
    a.elements = View<std::int32_t>(elements.data(), 1, static_cast<std::int64_t>(elements.size()));
    a.iteration = iteration;
    double measure = 0.0;
    TMPUPD_ST(a, run, measure);
    return measure;
  }
};

TEST(TemperatureRemap, ZeroVelocityMapsEveryNodeOntoItself) {
  RemapFixture f;
  for (int n = 1; n <= f.mesh.nodes(); ++n)
    f.T[static_cast<std::size_t>(n - 1)] = 300.0 + 50.0 * std::sin(f.mesh.x(n)) * f.mesh.y(n);
  const std::vector<double> before = f.T;
  f.remap(0);
  for (std::size_t i = 0; i < before.size(); ++i)
    EXPECT_NEAR(f.T[i], before[i], 1e-12 * std::fabs(before[i]));
}

// Temperatures carried with the material over v dt come back as the field shifted by v dt:
// exact (bilinear interpolation reproduces a linear field) at every node that the advanced
// mesh covers.
TEST(TemperatureRemap, LinearFieldShiftedByAUniformVelocityIsRemappedExactly) {
  RemapFixture f;
  const double dx = 0.37, dy = -0.21;
  auto field = [](double x, double y) { return 500.0 + 20.0 * x - 35.0 * y; };
  for (int n = 1; n <= f.mesh.nodes(); ++n)
    f.T[static_cast<std::size_t>(n - 1)] = field(f.mesh.x(n), f.mesh.y(n));
  f.shift(dx, dy);
  f.remap(1);
  int inside = 0;
  for (int n = 1; n <= f.mesh.nodes(); ++n) {
    const double x = f.mesh.x(n) - dx, y = f.mesh.y(n) - dy;  // where the material came from
    if (x < 0.0 || x > 4.0 || y < 0.0 || y > 3.0) continue;   // upstream of the mesh
    EXPECT_NEAR(f.T[static_cast<std::size_t>(n - 1)], field(x, y), 1e-10) << n;
    ++inside;
  }
  EXPECT_GT(inside, 25);
}

TEST(TemperatureRemap, MeasureStaysAtHundredForTheFirst200CallsThenComparesWith99Earlier) {
  RemapFixture f;
  ALEW.SSTTOL = 0.1;
  ALEW.ALEOPT = 0;
  for (int call = 1; call <= 230; ++call) {
    // A field that rises by 0.001 per call: 99 calls later it is 0.099 higher.
    for (double& t : f.T) t = 100.0 + 0.001 * call;
    const double m = f.remap(call == 1 ? 1 : 2);
    if (call <= 200) {
      ASSERT_EQ(m, 100.0) << call;
      EXPECT_EQ(f.run.SSCONV(1), 0);
    } else {
      ASSERT_NEAR(m, 0.099, 1e-9) << call;
      EXPECT_EQ(f.run.SSCONV(1), 1);
      EXPECT_EQ(f.run.remap.TMPSTB, 1);
    }
    EXPECT_NEAR(f.run.SSNORM(1), 100.0 + 0.001 * call, 1e-12);
  }
}

TEST(TemperatureRemap, FiveSettledCallsAfterTheCorrectionSetBothFlagsWithAleMode2) {
  RemapFixture f;
  ALEW.SSTTOL = 0.1;
  ALEW.ALEOPT = 2;
  const double maxima[] = {500.0, 500.05, 500.1, 500.12, 500.2, 500.21, 502.0};
  for (int call = 0; call < 7; ++call) {
    for (double& t : f.T) t = maxima[call];
    f.remap(0);
    // TMPMX5 starts at zero: only the fifth call of a settled series can set the flags.
    const bool settled = call == 4 || call == 5;
    EXPECT_EQ(f.run.SSCONV(1), settled ? 1 : 0) << call;
    EXPECT_EQ(f.run.SSCONV(2), settled ? 1 : 0) << call;
  }
}

TEST(TemperatureRemap, NegativeFieldGivesZeroMaximumAndDebugLines) {
  test::ListingCapture cap;
  RemapFixture f;
  ALEW.ALEOPT = 0;
  DBGW.IDBGCD = 1;
  for (double& t : f.T) t = -40.0;
  f.remap(0);
  DBGW = {};
  EXPECT_EQ(f.run.SSNORM(1), 0.0);
  EXPECT_NE(cap.listing.find(" TMPMX5  "), std::string::npos);
  EXPECT_NE(cap.listing.find(" ERR     "), std::string::npos);
  EXPECT_NE(cap.listing.find(" TMPUPD_ST ICNV1 ICNV2"), std::string::npos);
}

}  // namespace
}  // namespace kal
