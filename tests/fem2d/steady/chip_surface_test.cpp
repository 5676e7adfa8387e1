#include "fem2d/steady/chip_surface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "lib2d/format.h"
#include "tests/fem2d/steady/chip_fixture.h"
#include "tests/support/listing.h"
#include "tests/support/scratch.h"

namespace kal {
namespace {

using test::ChipFixture;

// Guide points of the chip: P1 at the foot of the tool contact, P2 and P3 bounding the
// straight middle stretch of the right side, P4 on the top.
constexpr const char* kGuideFile = "2.0 0.0\n2.0, 4.0\n2.0 8.0\n1.0 8.0\n";

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class ChipCorrection : public ::testing::Test {
 protected:
  void SetUp() override {
    ADS2 = {};
    ADS2.IUNITS = 1;
  }
  void TearDown() override { ADS2 = {}; }
  test::ScratchDir dir;
  test::ListingCapture cap;
  ChipFixture chip;
  SteadyRun run;
};

TEST_F(ChipCorrection, ReportShowsTheMarkersMiddleEntriesLandOnTheChordAndARepeatSettles) {
  dir.write("SS_FSPT.DAT", kGuideFile);
  // The middle of the right side is uneven and off the straight line.
  chip.move(2, 5, 2.1, 5.2);
  chip.move(2, 6, 1.93, 5.9);
  chip.move(2, 7, 2.06, 7.3);
  SSFREE(chip.model(), run);

  const std::string report =
      test::freeText({" "}) + "\n" + test::freeText({"_________________________"}) + "\n" +
      test::freeText({"Free surface node 1 ", chip.mesh.node(2, 0)}) + "\n" +
      test::freeText({"             node 2 ", chip.mesh.node(2, 4)}) + "\n" +
      test::freeText({"             node 3 ", chip.mesh.node(2, 8)}) + "\n" +
      test::freeText({"             node 4 ", chip.mesh.node(1, 8)}) + "\n" +
      test::freeText({" Total free surface nodes ", 10}) + "\n" +
      test::freeText({"_________________________"}) + "\n" + test::freeText({" "}) + "\n";
  EXPECT_NE(cap.listing.find(" Reading the free surface data points from SS_FSPT.DAT\n" + report),
            std::string::npos)
      << cap.listing;
  EXPECT_EQ(run.chip.NFSNOD, 10);

  // The three middle entries at one, two and three quarters of the chord from marker 2 to
  // marker 3.
  const double* a = chip.at(2, 4);
  const double* b = chip.at(2, 8);
  for (int q = 1; q <= 3; ++q) {
    const double* p = chip.at(2, 4 + q);
    EXPECT_NEAR(p[0], a[0] + (b[0] - a[0]) * q / 4.0, 1e-14) << q;
    EXPECT_NEAR(p[1], a[1] + (b[1] - a[1]) * q / 4.0, 1e-14) << q;
  }
  EXPECT_EQ(run.SSCONV(3), 0);  // the first correction never counts as settled
  EXPECT_DOUBLE_EQ(run.SSNORM(3), 4.0);

  SSFREE(chip.model(), run);
  EXPECT_EQ(run.SSCONV(3), 1);
  const std::vector<double> settled = chip.mesh.xy;
  SSFREE(chip.model(), run);  // a settled surface is left alone
  EXPECT_EQ(chip.mesh.xy, settled);
  EXPECT_EQ(count(cap.listing, "Total free surface nodes"), 1u);
}

TEST_F(ChipCorrection, WithoutTheGuideFileEveryCallReportsAndTheMeshIsUnchanged) {
  chip.urz.assign(chip.urz.size(), 0.7);
  const std::vector<double> before = chip.mesh.xy;
  for (int call = 1; call <= 3; ++call) SSFREE(chip.model(), run);
  EXPECT_EQ(count(cap.listing, " Error in reading SS_FSPT.DAT\n"), 3u);
  EXPECT_EQ(chip.mesh.xy, before);  // bit for bit
  EXPECT_EQ(run.SSCONV(3), 1);
  EXPECT_EQ(run.chipGuides.source, 0);
  // The file appearing later is read at the next call.
  dir.write("SS_FSPT.DAT", kGuideFile);
  SSFREE(chip.model(), run);
  EXPECT_EQ(run.chipGuides.source, 1);
  EXPECT_EQ(run.chip.NFSNOD, 10);
}

TEST_F(ChipCorrection, AShortFileEndsTheCorrectionsAfterOneMessage) {
  dir.write("SS_FSPT.DAT", "2.0 0.0\n2.0 4.0\n2.0 8.0\n");
  const std::vector<double> before = chip.mesh.xy;
  SSFREE(chip.model(), run);
  SSFREE(chip.model(), run);
  EXPECT_EQ(count(cap.listing, " Error in reading SS_FSPT.DAT"), 1u);
  EXPECT_EQ(count(cap.listing, " Reading the free surface data points from SS_FSPT.DAT"), 1u);
  EXPECT_EQ(chip.mesh.xy, before);
  EXPECT_EQ(run.SSCONV(3), 1);
}

TEST_F(ChipCorrection, WithoutToolContactTheIdentificationGivesUp) {
  dir.write("SS_FSPT.DAT", kGuideFile);
  chip.codes.assign(chip.codes.size(), 0);
  const std::vector<double> before = chip.mesh.xy;
  SSFREE(chip.model(), run);
  SSFREE(chip.model(), run);
  // A third of the boundary spacing is far above 0.001: one attempt only.
  EXPECT_EQ(count(cap.listing, "Total free surface nodes"), 1u);
  EXPECT_NE(
      cap.listing.find(test::freeText({" Error in identifying free surface points"}) + "\n" +
                       test::freeText({" Free surface corrections for chip are not carried out"})),
      std::string::npos);
  EXPECT_EQ(run.chip.NFSNOD, 0);
  EXPECT_EQ(run.SSCONV(3), 1);
  EXPECT_EQ(chip.mesh.xy, before);
}

// Guide points from the boundary: a closed outline of n nodes (n = 1 repeated at its end).
struct Outline {
  std::vector<double> xy;
  std::vector<std::int32_t> codes, bndnod, objtbl;
  std::vector<double> bndry;
  explicit Outline(const std::vector<std::array<double, 2>>& pts) {
    for (const auto& p : pts) xy.insert(xy.end(), {p[0], p[1]});
    codes.assign(2 * pts.size(), 0);
    for (std::size_t i = 1; i <= pts.size(); ++i) bndnod.push_back(static_cast<std::int32_t>(i));
    bndnod.push_back(1);
    bndry.assign(ChipFixture::kBndryRow, 0.0);
    bndry[dw::nodeCount - 1] = static_cast<double>(bndnod.size());
    bndry[dw::firstNode - 1] = 1.0;
    objtbl.assign(kObjRowLength, 0);
  }
  ChipModel model() {
    ChipModel m;
    m.RZ = View<double>(xy.data(), 2, static_cast<std::int64_t>(xy.size()));
    m.BNDRY = View<double>(bndry.data(), ChipFixture::kBndryRow, ChipFixture::kBndryRow);
    m.NODCOD = View<std::int32_t>(codes.data(), 2, static_cast<std::int64_t>(codes.size()));
    m.BNDNOD = View<std::int32_t>(bndnod.data(), 1, static_cast<std::int64_t>(bndnod.size()));
    m.OBJTBL = View<std::int32_t>(objtbl.data(), 1, kObjRowLength);
    return m;
  }
};

// A regular polygon about (0, 20) with n corners, each side cut in two (the midpoints are no
// corners); node 2k + 1 is corner k.
std::vector<std::array<double, 2>> polygon(int n) {
  std::vector<std::array<double, 2>> pts;
  for (int k = 0; k < n; ++k) {
    const double a0 = 2 * M_PI * k / n, a1 = 2 * M_PI * (k + 1) / n;
    pts.push_back({10 * std::cos(a0), 20 + 10 * std::sin(a0)});
    pts.push_back({5 * (std::cos(a0) + std::cos(a1)), 20 + 5 * (std::sin(a0) + std::sin(a1))});
  }
  return pts;
}

TEST(ChipGuidePoints, SixCornersAndCodeFiveTransitionsGiveTheGuidePoints) {
  Outline six(polygon(6));
  // A run of code-5 nodes over the top: the midpoint of the top side and the corner after it.
  six.codes[2 * 3] = 5;      // node 4 (top-side midpoint), first direction
  six.codes[2 * 4 + 1] = 5;  // node 5 (corner 2), second direction
  GuidePoints g;
  ASSERT_TRUE(findGuidePoints(six.model(), g));
  EXPECT_EQ(g.source, 2);
  // The two lowest corners take no part: P1 the right corner, P4 the left one.
  EXPECT_NEAR(g.P[0][0], 10.0, 1e-12);
  EXPECT_NEAR(g.P[0][1], 20.0, 1e-12);
  EXPECT_NEAR(g.P[3][0], -10.0, 1e-12);
  // P2 the entering node of the run (larger x), P3 its last node.
  EXPECT_NEAR(g.P[1][0], six.xy[2 * 3], 1e-12);
  EXPECT_NEAR(g.P[2][0], six.xy[2 * 4], 1e-12);
  EXPECT_NEAR(g.P[2][1], six.xy[2 * 4 + 1], 1e-12);

  GuidePoints five;
  EXPECT_FALSE(findGuidePoints(Outline(polygon(5)).model(), five));
  GuidePoints noRun;
  EXPECT_FALSE(findGuidePoints(Outline(polygon(6)).model(), noRun));  // no middle stretch
}

}  // namespace
}  // namespace kal
