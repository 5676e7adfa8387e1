#include "fem2d/steady/surface_lines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/die_words.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/object_table.h"
#include "lib2d/format.h"
#include "tests/fem2d/steady/mesh_support.h"
#include "tests/support/listing.h"

namespace kal {
namespace {

using test::GridMesh;

// A block of 4 x 2 unit elements (object 1, boundary 1 counter-clockwise from the bottom-left
// node) flowing to the right at unit speed, and a second object of two nodes after it.
struct Block {
  static constexpr int kRow = 80;
  GridMesh mesh{4, 2, 4.0, 2.0};
  std::vector<double> xy, urz, advanced, bndry;
  std::vector<std::int32_t> codes, bndnod, objtbl;
  SteadyRun run;

  Block() {
    xy = mesh.xy;
    xy.insert(xy.end(), {10.0, 10.0, 11.0, 10.0});  // object 2
    const int nn = mesh.nodes() + 2;
    for (int n = 0; n < nn; ++n) urz.insert(urz.end(), {1.0, 0.0});
    advanced = xy;
    for (double& v : advanced) v += 0.5;
    codes.assign(2 * static_cast<std::size_t>(nn), 0);
    for (int i = 0; i <= 4; ++i) bndnod.push_back(mesh.node(i, 0));
    for (int j = 1; j <= 2; ++j) bndnod.push_back(mesh.node(4, j));
    for (int i = 3; i >= 0; --i) bndnod.push_back(mesh.node(i, 2));
    bndnod.push_back(mesh.node(0, 1));
    bndnod.push_back(mesh.node(0, 0));
    bndry.assign(kRow, 0.0);
    bndry[dw::nodeCount - 1] = static_cast<double>(bndnod.size());
    bndry[dw::firstNode - 1] = 1.0;
    objtbl.assign(2 * kObjRowLength, 0);
    View<std::int32_t> OT(objtbl.data(), 1, 2 * kObjRowLength);
    objWord(OT, 1, kObjFirstNode) = 1;
    objWord(OT, 1, kObjLastNode) = mesh.nodes();
    objWord(OT, 1, kObjFirstElem) = 1;
    objWord(OT, 1, kObjLastElem) = mesh.elements();
    objWord(OT, 2, kObjFirstNode) = mesh.nodes() + 1;
    objWord(OT, 2, kObjLastNode) = mesh.nodes() + 2;
    ADS2 = {};
    ADS2.IUNITS = 1;
    ALEW = {};
    ALEW.NALEST = 10;
    SSTU = {};
    SSTU.DTSTEP(1) = 0.002;
  }
  ~Block() {
    ADS2 = {};
    ALEW = {};
    SSTU = {};
  }
  void code(int i, int j, int dof, int c) {
    codes[2 * static_cast<std::size_t>(mesh.node(i, j) - 1) + static_cast<std::size_t>(dof - 1)] =
        c;
  }
  double x(int i, int j) const { return xy[2 * static_cast<std::size_t>(mesh.node(i, j) - 1)]; }
  double y(int i, int j) const { return xy[2 * static_cast<std::size_t>(mesh.node(i, j) - 1) + 1]; }
  void line() {
    ChipModel m;
    m.RZ = View<double>(xy.data(), 2, static_cast<std::int64_t>(xy.size()));
    m.URZ = View<double>(urz.data(), 2, static_cast<std::int64_t>(urz.size()));
    m.BNDRY = View<double>(bndry.data(), kRow, kRow);
    m.OBJTBL = View<std::int32_t>(objtbl.data(), 1, static_cast<std::int64_t>(objtbl.size()));
    m.ELMCON = mesh.ELMCON();
    m.NODCOD = View<std::int32_t>(codes.data(), 2, static_cast<std::int64_t>(codes.size()));
    m.BNDNOD = View<std::int32_t>(bndnod.data(), 1, static_cast<std::int64_t>(bndnod.size()));
    m.NUMOBJ = 2;
    m.NDOF = 2;
    SSLINE(m, View<double>(advanced.data(), 2, static_cast<std::int64_t>(advanced.size())), run);
  }
};

// One run of code-4 nodes (the left side) and one code-5 node (the middle of the right side):
// two lines, one from each end of the run, both ending at the code-5 node. The flow leaves
// through the right side: the code-5 node moves out with it, once per line.
TEST(SurfaceLines, TwoLinesFromTheCodeFourRunEndAtTheCodeFiveNode) {
  test::ListingCapture cap;
  Block b;
  for (int j = 0; j <= 2; ++j) b.code(0, j, 2, 4);
  b.code(4, 1, 2, 5);
  b.line();
  const int end = b.mesh.node(4, 1);
  EXPECT_NE(cap.listing.find(test::freeText({"SURF LINE", 1, 6, b.mesh.node(0, 0), end})),
            std::string::npos)
      << cap.listing;
  EXPECT_NE(cap.listing.find(test::freeText({"SURF LINE", 2, 6, b.mesh.node(0, 2), end})),
            std::string::npos);
  ASSERT_EQ(b.run.lines.lines.size(), 2u);
  EXPECT_EQ(b.run.lines.FSLMAX, 6);
  // scale = 0.5 dt ALEINT; each line's mean segment is about 1 and its last turn about 90
  // degrees (exactly for the first line; the second sees the node already moved).
  const double scale = 0.5 * 0.002 * 10;
  EXPECT_NEAR(b.x(4, 1), 4.0 + 2 * scale * std::numbers::pi / 2, 5e-4);
  EXPECT_NEAR(b.y(4, 1), 1.0, 5e-4);
  EXPECT_EQ(b.x(0, 0), 0.0);  // the first node never moves
  EXPECT_EQ(b.x(2, 0), 2.0);  // along the flow: no move
  // Object 2 takes the advanced coordinates.
  EXPECT_EQ(b.xy[2 * static_cast<std::size_t>(b.mesh.nodes())], 10.5);
  EXPECT_EQ(b.xy.back(), 10.5);
  // The table is kept: a second call prints no lines.
  const std::size_t printed = cap.listing.size();
  b.line();
  EXPECT_EQ(cap.listing.find("SURF LINE", printed), std::string::npos);
}

// Code-4 runs on both sides and no code-5 node: every line ends on code 4 and is dropped
// (still listed with count 0); nothing of object 1 moves.
TEST(SurfaceLines, LinesEndingOnCodeFourAreDropped) {
  test::ListingCapture cap;
  Block b;
  for (int j = 0; j <= 2; ++j) {
    b.code(0, j, 1, 4);
    b.code(4, j, 1, 4);
  }
  const std::vector<double> before(b.xy.begin(), b.xy.begin() + 2 * b.mesh.nodes());
  b.line();
  ASSERT_EQ(b.run.lines.lines.size(), 4u);
  for (const auto& l : b.run.lines.lines) EXPECT_TRUE(l.empty());
  EXPECT_NE(cap.listing.find(test::freeText({"SURF LINE", 1, 0, b.mesh.node(0, 0), 0})),
            std::string::npos)
      << cap.listing;
  EXPECT_EQ(std::vector<double>(b.xy.begin(), b.xy.begin() + 2 * b.mesh.nodes()), before);
  EXPECT_EQ(cap.listing.find("scale vel_avg avg_len"), std::string::npos);
}

// No code-4 node: no line and no set-up; the other objects keep their coordinates.
TEST(SurfaceLines, WithoutCodeFourNothingHappens) {
  test::ListingCapture cap;
  Block b;
  const std::vector<double> before = b.xy;
  b.line();
  EXPECT_EQ(b.xy, before);
  EXPECT_EQ(b.run.lines.flag, 0);
  EXPECT_TRUE(cap.listing.empty());
}

}  // namespace
}  // namespace kal
