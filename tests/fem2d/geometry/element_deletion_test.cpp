#include "fem2d/geometry/element_deletion.h"
#include "fem2d/common/object_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "lib2d/format.h"
#include "lib2d/units.h"
#include "tests/support/listing.h"

namespace kal {
namespace {

constexpr double kPi = std::numbers::pi;

TEST(Vecang, CounterClockwiseAngle) {
  struct Case {
    double a[2], b[2], theta;
  } cases[] = {
      {{1, 0}, {0, 1}, kPi / 2},      {{0, 1}, {1, 0}, 3 * kPi / 2},
      {{1, 0}, {-2, 0}, kPi},         {{1, 1}, {2, 2}, 0.0},
      {{1, 0}, {1, -1}, 7 * kPi / 4}, {{0, 0}, {1, 0}, 0.0},  // a zero vector: defined, not NaN
  };
  for (const auto& c : cases) {
    double t = -1;
    VECANG(c.a, c.b, t);
    EXPECT_NEAR(t, c.theta, 1e-12);
  }
  double v[2] = {3, 4};
  EXPECT_EQ(VLEN(v), 5.0);
  VUNIT(v);
  EXPECT_DOUBLE_EQ(v[0], 0.6);
  EXPECT_DOUBLE_EQ(v[1], 0.8);
  double z[2] = {0, 0};
  VUNIT(z);
  EXPECT_EQ(z[0], 0.0);
  const double a[2] = {1, 2}, b[2] = {3, 4};
  EXPECT_EQ(VCROSS(a, b), -2.0);
}

TEST(Pntwnd, SideAgainstClosedPolygon) {
  double pts[8] = {0, 0, 2, 0, 2, 2, 0, 2};
  View<double> v(pts, 2, 8);
  const std::int32_t ccw[5] = {1, 2, 3, 4, 1}, cw[5] = {1, 4, 3, 2, 1};
  double area = 0;
  POLARE(v, 5, ccw, area);
  EXPECT_DOUBLE_EQ(area, 4.0);
  POLARE(v, 5, cw, area);
  EXPECT_DOUBLE_EQ(area, -4.0);
  struct Case {
    double px, py;
    int ccw, cw;
  } cases[] = {
      {1, 1, -1, 1},  // inside: left of a counter-clockwise run
      {3, 1, 1, -1},  // outside
      {1, 0, 0, 0},   // on an edge
      {2, 2, 0, 0},   // on a vertex
      {-5, -5, 1, -1},
  };
  for (const auto& c : cases) {
    const double p[2] = {c.px, c.py};
    std::int32_t s = 9;
    PNTWND(v, p, ccw, 5, s);
    EXPECT_EQ(s, c.ccw) << c.px << "," << c.py;
    PNTWND(v, p, cw, 5, s);
    EXPECT_EQ(s, c.cw) << c.px << "," << c.py;
  }
}

TEST(Elbox4, WidenedBoxes) {
  double pts[8] = {0, 0, 4, 0, 4, 2, 0, 2};
  std::int32_t conn[4] = {1, 2, 3, 4};
  double box[4];
  ELBOX4(View<double>(pts, 2, 8), View<double>(box, 4, 4), View<std::int32_t>(conn, 4, 4), 1, 1);
  const double w = static_cast<double>(0.05f);
  EXPECT_DOUBLE_EQ(box[0], -4 * w);
  EXPECT_DOUBLE_EQ(box[1], 4 + 4 * w);
  EXPECT_DOUBLE_EQ(box[2], -2 * w);
  EXPECT_DOUBLE_EQ(box[3], 2 + 2 * w);
}

// An object meshed with unit squares on an integer grid. Two nodes and one element of another
// object come first, so the object's numbering does not start at 1.
struct GridObject {
  std::map<std::pair<int, int>, int> id;
  std::vector<double> rz = {-9, -9, -8, -9};
  std::vector<std::int32_t> elmcon = {1, 2, 1, 2};
  std::vector<std::pair<int, int>> cells;
  std::vector<std::int32_t> bndnod;
  std::vector<double> bndry;
  std::vector<std::int32_t> objtbl = std::vector<std::int32_t>(2 * kObjRowLength, 0);
  int nbnd = 0;

  int node(int x, int y) {
    auto it = id.find({x, y});
    if (it != id.end()) return it->second;
    rz.push_back(x);
    rz.push_back(y);
    const int n = static_cast<int>(rz.size() / 2);
    id[{x, y}] = n;
    return n;
  }
  void cell(int x, int y) {
    cells.push_back({x, y});
    const int e[4] = {node(x, y), node(x + 1, y), node(x + 1, y + 1), node(x, y + 1)};
    elmcon.insert(elmcon.end(), e, e + 4);
  }
  void block(int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) cell(x, y);
  }
  // A closed boundary through the given corners in unit steps (the first corner repeated).
  void loop(std::vector<std::pair<int, int>> corners) {
    corners.push_back(corners.front());
    const int first = static_cast<int>(bndnod.size()) + 1;
    bndnod.push_back(node(corners[0].first, corners[0].second));
    for (std::size_t k = 1; k < corners.size(); ++k) {
      int x = corners[k - 1].first, y = corners[k - 1].second;
      const int dx = (corners[k].first > x) - (corners[k].first < x);
      const int dy = (corners[k].second > y) - (corners[k].second < y);
      while (x != corners[k].first || y != corners[k].second) {
        x += dx;
        y += dy;
        bndnod.push_back(node(x, y));
      }
    }
    std::vector<double> row(10, 0.0);
    row[2] = static_cast<double>(bndnod.size()) + 1 - first;
    row[3] = first;
    bndry.insert(bndry.end(), row.begin(), row.end());
    ++nbnd;
  }
  // Object 2: nodes 3.., elements 2.., boundaries 1..nbnd.
  int run(double d, std::vector<std::int32_t>& dellst) {
    const int nel = static_cast<int>(cells.size());
    View<std::int32_t> table(objtbl.data(), kObjRowLength, 2 * kObjRowLength);
    objWord(table, 2, kObjFirstNode) = 3;
    objWord(table, 2, kObjLastNode) = static_cast<int>(rz.size() / 2);
    objWord(table, 2, kObjFirstElem) = 2;
    objWord(table, 2, kObjLastElem) = 1 + nel;
    objWord(table, 2, kObjFirstBdy) = 1;
    objWord(table, 2, kObjLastBdy) = nbnd;
    dellst.assign(nel, -1);
    std::int32_t ndel = -1;
    ELMDEL(2, d, table, View<double>(bndry.data(), 10, static_cast<std::int64_t>(bndry.size())),
           View<std::int32_t>(bndnod.data(), 1, static_cast<std::int64_t>(bndnod.size())),
           View<double>(rz.data(), 2, static_cast<std::int64_t>(rz.size())),
           View<std::int32_t>(elmcon.data(), 4, static_cast<std::int64_t>(elmcon.size())),
           View<std::int32_t>(dellst.data(), 1, nel), ndel);
    return ndel;
  }
};

class ElmdelTest : public test::ListingTest {
 protected:
};

TEST_F(ElmdelTest, ThinRectangle) {
  GridObject g;
  g.block(0, 0, 10, 1);
  g.loop({{0, 0}, {10, 0}, {10, 1}, {0, 1}});
  std::vector<std::int32_t> del;
  EXPECT_EQ(g.run(0.5, del), 0);
  for (int v : del) EXPECT_EQ(v, 0);
  EXPECT_EQ(listing, "");  // nothing printed when nothing is listed

  EXPECT_EQ(g.run(1.5, del), 10);
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(del[i - 1], i);
  const FmtArg rec[] = {10, " elements removed"};
  EXPECT_EQ(listing, freeLine(rec) + "\n");
}

TEST_F(ElmdelTest, CornersAreTestedAtTheSegmentNormal) {
  // A 2 x 1 block, D = 1.2: at the corners the test points lie 1.2 along each segment's
  // normal, outside the material, so both cells are listed. The bisector offsets of the
  // corners, (0.85, 0.85) and the like, lie inside and would list nothing.
  GridObject g;
  g.block(0, 0, 2, 1);
  g.loop({{0, 0}, {2, 0}, {2, 1}, {0, 1}});
  std::vector<std::int32_t> del;
  EXPECT_EQ(g.run(1.2, del), 2);
}

TEST_F(ElmdelTest, ThickRectangleKeepsEverything) {
  GridObject g;
  g.block(0, 0, 10, 4);
  g.loop({{0, 0}, {10, 0}, {10, 4}, {0, 4}});
  std::vector<std::int32_t> del;
  EXPECT_EQ(g.run(1.5, del), 0);
  EXPECT_EQ(g.run(4.5, del), 40);
}

TEST_F(ElmdelTest, ThinFinOfAStep) {
  // A 3 x 4 block with a fin 7 long and 1 thick at its foot: the fin is thinner than 1.5. The
  // strip of the fin's last top segment fans out along the bisector of the re-entrant corner
  // (3, 1); the centre (2.5, 0.5) of the block cell next to the fin lies on its edge and is
  // listed as well.
  GridObject g;
  g.block(0, 0, 10, 1);
  g.block(0, 1, 3, 4);
  g.loop({{0, 0}, {10, 0}, {10, 1}, {3, 1}, {3, 4}, {0, 4}});
  std::vector<std::int32_t> del;
  const int n = g.run(1.5, del);
  EXPECT_EQ(n, 8);
  for (std::size_t i = 0; i < g.cells.size(); ++i) {
    const bool fin = g.cells[i].first >= 2 && g.cells[i].second == 0;
    EXPECT_EQ(del[i], fin ? static_cast<int>(i) + 1 : 0)
        << "cell " << g.cells[i].first << "," << g.cells[i].second;
  }
}

TEST_F(ElmdelTest, RingWithHole) {
  // A 5 x 5 square with a 3 x 3 hole (run clockwise): a ring 1 thick.
  GridObject g;
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x)
      if (x == 0 || x == 4 || y == 0 || y == 4) g.cell(x, y);
  g.loop({{0, 0}, {5, 0}, {5, 5}, {0, 5}});
  g.loop({{1, 1}, {1, 4}, {4, 4}, {4, 1}});
  std::vector<std::int32_t> del;
  EXPECT_EQ(g.run(0.5, del), 0);
  const int n = g.run(1.5, del);
  // Every side cell lies in a strip whose test points leave the material; each is counted once.
  int listed = 0;
  for (std::size_t i = 0; i < g.cells.size(); ++i) {
    const auto [x, y] = g.cells[i];
    const bool corner = (x == 0 || x == 4) && (y == 0 || y == 4);
    if (!corner) {
      EXPECT_EQ(del[i], static_cast<int>(i) + 1) << x << "," << y;
    }
    if (del[i] != 0) ++listed;
  }
  EXPECT_EQ(n, listed);
  EXPECT_EQ(n, 16);
}

}  // namespace
}  // namespace kal
