// Random contact states on small models: two meshed blocks and a die of lines and arcs,
// with random node codes, pair flags (self contact included), node positions, velocities
// and pair-table sizes. Each update either returns a consistent pair table or ends the
// run in order; it never reads or writes outside its tables (run in the sanitizer build).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fem2d/common/contact_blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/contact/contact_update.h"
#include "fem2d/contact/detection.h"
#include "fem2d/geometry/blocks.h"
#include "lib2d/process.h"
#include "tests/fem2d/contact/contact_fixture.h"
#include "tests/support/stop_capture.h"

namespace kal {
namespace {

using test::ContactFixture;

// The constructor draws the whole model from one generator, and the test goes on drawing from it,
// so an added or reordered draw changes the model of every seed.
struct RandomModel : ContactFixture {
  std::mt19937 rng;
  int lower = 0, upper = 0, die = 0;
  explicit RandomModel(unsigned seed) : rng(seed) {
    std::uniform_real_distribution<double> jitter(-0.2, 0.2);
    // Lists nx nodes along the bottom from left to right, then nx along the top from right to
    // left. With nx = 4 the bottom runs from x0 to x0 + 3, the top from x0 + 4 back to x0 + 1, and
    // the closed list has 9 entries.
    auto block = [&](double x0, double y0, int nx) {
      std::vector<int> list;
      for (int i = 0; i < nx; ++i) list.push_back(node(x0 + i + jitter(rng), y0 + jitter(rng)));
      for (int i = nx; i > 0; --i)
        list.push_back(node(x0 + i + jitter(rng), y0 + 1.0 + jitter(rng)));
      list.push_back(list.front());
      return meshBoundary(list);
    };
    lower = block(0.0, 0.0, 4 + int(rng() % 4));
    upper = block(0.5, 1.0, 3 + int(rng() % 4));
    std::vector<test::Line> lines;
    double x = -1.0;
    // The bound is drawn again at each check, so the die gets one to four lines, four being the
    // rarest count.
    for (int k = 0; k < 1 + int(rng() % 4); ++k) {
      const double x2 = x + 0.5 + 2.0 * std::uniform_real_distribution<double>(0, 1)(rng);
      lines.push_back({x, 2.0 + jitter(rng), x2, 2.0 + jitter(rng)});
      x = x2;
    }
    if (rng() % 3 == 0) lines.push_back({x, 2.0, x, 2.0});  // a zero-length line
    die = curve(lines, {{x, 2.0, x, 3.0, rng() % 2 ? 1.0 : -1.0}});
    object(kPlastic, 1, 1);
    object(kPlastic, 2, 2);
    object(kRigid, 3, 3);
    const double flags[] = {0.0, 1.0, 1.0, 2.0};
    // Pairs come after all three boundaries because the offset of a flag depends on their number.
    for (int s = 1; s <= 3; ++s)
      for (int m = 1; m <= 3; ++m) pair(s, m, flags[rng() % 4]);
    // This local table hides the member of the same name, hence the this-> below; repeated entries
    // are drawn more often.
    const std::int32_t codes[] = {0, 0, 1, -1, -2, -3, -3, 100, -103, 9};
    for (std::size_t k = 0; k < this->codes.size(); ++k) this->codes[k] = codes[rng() % 10];
    for (double& v : urz) v = jitter(rng);
  }
};

TEST(ContactFuzz, RandomStatesGiveConsistentTablesOrAnOrderlyStop) {
  test::StopCapture capture(3);
  ASSERT_TRUE(capture.dir.ok());
  int stops = 0, runs = 0;
  for (unsigned seed = 1; seed <= 400; ++seed) {
    SCOPED_TRACE(seed);
    RandomModel f(seed);
    const std::size_t capacity = 1 + f.rng() % 12;
    std::vector<std::int32_t> pairs(7 * capacity, 0), osc(5 * f.rz.size() / 2, 0),
        counters(f.rz.size() / 2, 0);
    // These blocks are global and would otherwise carry one seed's state into the next.
    IFNM = {};
    GLMT = {};
    GLMT.words(2) = 0.01;
    STEP = {};
    CNTW = {};
    RCWRDS = {};
    RCWRDS.CNTWRD(1) = 1, RCWRDS.CNTWRD(2) = 2;
    GETP.IGEOTP = seed % 2 == 0 ? 1 : 2;
    capture.listing.clear();
    try {
      for (int step = 0; step < 3; ++step) {
        // Views are taken afresh each step, data() first because it sizes the vectors that
        // tables() views. The pair table and its counts carry over between steps.
        ContactData M = f.data();
        DetectionTables T = f.tables();
        CNTDET(M, T);
        CNTUPD(M, T, PairTable{View<std::int32_t>(pairs.data(), 7, std::int64_t(pairs.size()))},
               View<std::int32_t>(osc.data(), 5, std::int64_t(osc.size())),
               View<std::int32_t>(counters.data(), 1, std::int64_t(counters.size())), 1);
        // Fatal checks, since the loop below indexes the table up to NIFTOT.
        ASSERT_LE(IFNM.NIFREC, IFNM.NIFTOT);
        ASSERT_LE(IFNM.NIFTOT, static_cast<std::int32_t>(capacity));
        for (int r = 1; r <= IFNM.NIFTOT; ++r) {
          const std::int32_t* p = &pairs[std::size_t(7 * (r - 1))];
          if (r <= IFNM.NIFREC) {
            EXPECT_TRUE(p[0] >= 1 && p[0] <= 5) << r << " type " << p[0];
          } else {
            EXPECT_TRUE(p[0] == -1 || p[0] == -2 || p[0] == -4) << r << " type " << p[0];
          }
          ASSERT_TRUE(p[1] >= 1 && p[1] <= 3 && p[2] >= 1 && p[2] <= 3);
          // Word 3 of a boundary row is its node-list length. It is 0 for the die, so a record
          // with the die as slave fails here.
          EXPECT_TRUE(p[3] >= 1 && p[3] <= f.rows[std::size_t(p[1]) - 1][2]);
        }
        // Counts steps, not seeds: a stop in the third step still leaves two runs.
        ++runs;
      }
    } catch (const ProcessEnd&) {
      ++stops;
      EXPECT_TRUE(capture.listing.find("***ERROR") != std::string::npos ||
                  capture.listing.find("not available") != std::string::npos ||
                  capture.listing.find("MOXT1009") != std::string::npos)
          << capture.listing;
    }
  }
  // Both outcomes must occur, or one set of checks above was never exercised.
  EXPECT_GT(runs, 0);
  EXPECT_GT(stops, 0);
  GLMT = {};
  RCWRDS = {};
  GETP.IGEOTP = 0;
}

}  // namespace
}  // namespace kal
