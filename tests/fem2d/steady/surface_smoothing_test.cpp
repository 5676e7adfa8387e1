#include "fem2d/steady/surface_smoothing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/geometry/vectors.h"
#include "tests/fem2d/steady/chip_fixture.h"
#include "tests/support/listing.h"

namespace kal {
namespace {

using test::ChipFixture;

// The chip of the fixture with a free-surface table made by hand: the right side from the
// tool contact up, then the top, with marker 2 at (2, 4) and marker 3 at (2, 8).
class Smoothing : public ::testing::Test {
 protected:
  void SetUp() override {
    ADS2 = {};
    ADS2.IUNITS = 1;
    ALEW = {};
    ALEW.ALEOPT = 2;
    ALEW.NALEST = 50;
    SSTU = {};
    SSTU.DTSTEP(1) = 0.01;
  }
  void TearDown() override {
    ADS2 = {};
    ALEW = {};
    SSTU = {};
  }
  FreeSurfaceTable table(const std::vector<std::array<int, 2>>& nodes) {
    FreeSurfaceTable t;
    for (const auto& ij : nodes) t.FSNODE.push_back(chip.mesh.node(ij[0], ij[1]));
    t.NFSNOD = static_cast<std::int32_t>(t.FSNODE.size());
    t.FSMARK(1) = chip.mesh.node(2, 0);
    t.FSMARK(2) = chip.mesh.node(2, 4);
    t.FSMARK(3) = chip.mesh.node(0, 8);
    t.FSMARK(4) = chip.mesh.node(2, 8);
    return t;
  }
  ChipObject object() { return chipObject(chip.model(), true); }
  test::ListingCapture cap;
  ChipFixture chip;
  SteadyRun run;
};

// The middle entries go onto the chord with the relative spacing they had at the first call,
// and keep it at later calls; neighbouring repeats in the table are merged.
TEST_F(Smoothing, MiddleStretchKeepsTheSpacingOfTheFirstCall) {
  chip.move(2, 5, 2.1, 5.2);
  chip.move(2, 6, 1.93, 5.9);
  chip.move(2, 7, 2.06, 7.3);
  FreeSurfaceTable t = table({{2, 0},
                              {2, 1},
                              {2, 1},
                              {2, 2},
                              {2, 3},
                              {2, 4},
                              {2, 5},
                              {2, 6},
                              {2, 7},
                              {2, 8},
                              {1, 8},
                              {0, 8}});
  std::vector<double> f;
  for (int j = 5; j <= 7; ++j)
    f.push_back(
        std::hypot(chip.at(2, 8)[0] - chip.at(2, j)[0], chip.at(2, 8)[1] - chip.at(2, j)[1]) /
        std::hypot(chip.at(2, 8)[0] - 2.0, chip.at(2, 8)[1] - 4.0));
  for (int call = 1; call <= 2; ++call) {
    SSSMTH(object(), t, run);
    EXPECT_EQ(t.NFSNOD, 11);
    const double *a = chip.at(2, 4), *b = chip.at(2, 8);
    for (int j = 5; j <= 7; ++j) {
      const double fk = f[static_cast<std::size_t>(j - 5)];
      EXPECT_NEAR(chip.at(2, j)[0], (1 - fk) * b[0] + fk * a[0], 1e-13) << call << " " << j;
      EXPECT_NEAR(chip.at(2, j)[1], (1 - fk) * b[1] + fk * a[1], 1e-13) << call << " " << j;
    }
    // The trail turns marker 3 towards the upward flow: it rises, the rest of the lead stays.
    EXPECT_GT(b[1], 8.0);
    EXPECT_EQ(a[1], 4.0);
    EXPECT_EQ(run.SSCONV(3), call == 1 ? 0 : 1);  // the first call never settles
  }
}

TEST_F(Smoothing, FlowAlongTheSurfaceMovesNothing) {
  FreeSurfaceTable t =
      table({{2, 0}, {2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 5}, {2, 6}, {2, 7}, {2, 8}});
  t.FSMARK(3) = 0;
  const std::vector<double> before = chip.mesh.xy;
  SSSMTH(object(), t, run);
  EXPECT_EQ(chip.mesh.xy, before);
  EXPECT_DOUBLE_EQ(run.SSNORM(3), 4.0);
}

// The single pass: the first predicted trail segment runs level, so nothing is projected
// (KP = 0, no trail movement); with no lead angle the first call settles, and a settled
// surface is left alone.
TEST_F(Smoothing, SinglePassWithALevelTrailSettlesAtOnce) {
  ALEW.FSDTOL = 0.05;
  FreeSurfaceTable t = table(
      {{2, 0}, {2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 5}, {2, 6}, {2, 7}, {2, 8}, {1, 8}, {0, 8}});
  SSSMT2(object(), t, run);
  EXPECT_EQ(run.singlePass.KP, 0);
  EXPECT_EQ(run.singlePass.history(1), 0.0);
  EXPECT_EQ(run.SSCONV(3), 1);
  EXPECT_NE(cap.listing.find(" DIST_MAX"), std::string::npos);
  EXPECT_NE(cap.listing.find(" ANG_MAX"), std::string::npos);
  const std::vector<double> settled = chip.mesh.xy;
  const std::size_t printed = cap.listing.size();
  SSSMT2(object(), t, run);
  EXPECT_EQ(chip.mesh.xy, settled);
  EXPECT_EQ(cap.listing.size(), printed);
}

TEST(SurfaceProjection, StraightPiecesWhenTheCurveRisesElseTheParabola) {
  test::ListingCapture cap;
  const double rising[6] = {0, 0, 1, 0, 2, 1};
  const double A[2] = {0.3, 0.5}, up[2] = {0.0, 1.0};
  double out[2] = {0, 0}, dist = 0;
  SSPRJ3(rising, A, out, dist, up);
  EXPECT_NEAR(out[0], 0.3, 1e-12);
  EXPECT_NEAR(out[1], 0.0, 1e-12);
  EXPECT_NEAR(dist, 0.5, 1e-12);
  EXPECT_NE(cap.listing.find(" LIN "), std::string::npos);
  // y = -s^2 through (-1, -1), (0, 0), (1, -1): the point on the vertical line through A.
  const double falling[6] = {-1, -1, 0, 0, 1, -1};
  const double B[2] = {0.5, 0.0};
  SSPRJ3(falling, B, out, dist, up);
  EXPECT_NEAR(out[0], 0.5, 1e-12);
  EXPECT_NEAR(out[1], -0.25, 1e-12);
  EXPECT_NEAR(dist, 0.0, 1e-12);
}

}  // namespace
}  // namespace kal
