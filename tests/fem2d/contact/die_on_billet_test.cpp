// A die moving down onto a billet, step by step: the detection and the contact update of
// each step on a plane-strain block (half-width 2, height 1, symmetry plane x = 0) whose
// nodes follow the homogeneous compression field of the die speed. A top node is coded as
// in contact once the die reaches it (what the contact-time limit of the time step does in
// a run); the update must find the contact in the step the die touches, keep every top
// node on the die surface and name the entity under each node.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fem2d/common/contact_blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/contact/contact_update.h"
#include "fem2d/contact/detection.h"
#include "fem2d/geometry/blocks.h"
#include "tests/fem2d/contact/contact_fixture.h"

namespace kal {
namespace {

using test::ContactFixture;

TEST(DieOnBillet, ContactFoundAndKeptOverTwentySteps) {
  ContactFixture f;
  const int nx = 4, ny = 2;
  const double width = 2.0, gap = 0.05, v = 0.01, junction = 1.1;
  std::vector<int> id((nx + 1) * (ny + 1));
  auto at = [&](int i, int j) -> int& { return id[std::size_t(j * (nx + 1) + i)]; };
  for (int j = 0; j <= ny; ++j)
    for (int i = 0; i <= nx; ++i) at(i, j) = f.node(width * i / nx, 1.0 * j / ny);
  std::vector<int> list;
  for (int i = 0; i < nx; ++i) list.push_back(at(i, 0));
  for (int j = 0; j < ny; ++j) list.push_back(at(nx, j));
  for (int i = nx; i > 0; --i) list.push_back(at(i, ny));
  for (int j = ny; j > 0; --j) list.push_back(at(0, j));
  list.push_back(list.front());
  f.meshBoundary(list);
  // The die: entity 1 from x = 3 to the junction, entity 2 from there to x = -1.
  const double y0 = 1.0 + gap;
  const int die = f.curve({{3, y0, junction, y0}, {junction, y0, -1, y0}});
  f.object(kPlastic, 1, 1);
  f.object(kRigid, 2, 2);
  f.pair(1, die);
  std::vector<std::int32_t> pairs(7 * 40, 0), osc(5 * f.rz.size() / 2, 0),
      counters(f.rz.size() / 2, 0);
  IFNM = {};
  GLMT = {};
  STEP = {};
  CNTW = {};
  RCWRDS = {};
  GETP.IGEOTP = 2;
  GLMT.words(2) = 0.01;
  const int first = static_cast<int>(f.rows[1][5]);  // the die's first entity word (0-based)
  int touchedAt = 0;
  for (int step = 1; step <= 20; ++step) {
    SCOPED_TRACE(step);
    // Die movement of the step, then the block height it leaves.
    for (int e = 0; e < 2; ++e) {
      f.crvent[std::size_t(first - 1 + 6 * e + 2)] -= v;
      f.crvent[std::size_t(first - 1 + 6 * e + 4)] -= v;
    }
    const double dieY = y0 - v * step;
    const double h = std::min(1.0, dieY);
    // Nodes the die has reached are coded as in contact with it.
    for (int i = 0; i <= nx; ++i)
      if (f.y(at(i, ny)) >= dieY - 1e-12) f.code(at(i, ny), 2) = -die;
    ContactData M = f.data();
    DetectionTables T = f.tables();
    CNTDET(M, T);
    CNTUPD(M, T, PairTable{View<std::int32_t>(pairs.data(), 7, std::int64_t(pairs.size()))},
           View<std::int32_t>(osc.data(), 5, std::int64_t(osc.size())),
           View<std::int32_t>(counters.data(), 1, std::int64_t(counters.size())), 1);
    if (IFNM.NIFREC > 0 && touchedAt == 0) touchedAt = step;
    if (dieY <= 1.0 + 1e-12) {
      ASSERT_EQ(IFNM.NIFREC, nx);  // one segment pair per top segment
      ASSERT_EQ(IFNM.NIFTOT, nx + 1);
      for (int i = 0; i <= nx; ++i) EXPECT_NEAR(f.y(at(i, ny)), dieY, 1e-12) << i;
      for (int r = 1; r <= nx; ++r) {
        const std::int32_t* p = &pairs[std::size_t(7 * (r - 1))];
        EXPECT_EQ(p[0], 5);
        for (int k = 0; k < 2; ++k) {
          const int n = list[std::size_t(p[3 + k] - 1)];
          EXPECT_EQ(p[5 + k], f.x(n) >= junction ? 1 : 2) << "node " << n << " x " << f.x(n);
        }
      }
    }
    // The block deforms with the die: homogeneous plane-strain compression.
    const double rate = h < 1.0 || dieY <= 1.0 ? v / h : 0.0;
    for (int n = 1; n <= static_cast<int>(f.rz.size() / 2); ++n) {
      f.x(n) += rate * f.x(n);
      f.y(n) -= rate * f.y(n);
    }
  }
  EXPECT_EQ(touchedAt, 5);  // the die reaches the top (gap 0.05 at 0.01 a step) in step 5
  // The node that started at x = 1 has slid from entity 2 onto entity 1.
  EXPECT_GT(f.x(at(2, ny)), junction);
  GLMT = {};
}

}  // namespace
}  // namespace kal
