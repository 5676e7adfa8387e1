// The die-velocity sensitivities of the speed tables (SENLOD) on three die rows: the primary
// die (row 1, object 1) with a three-point speed table read at its stroke 0.5, a hammer (row
// 2) and a die (row 3, object 2) whose one-point table is read at the time. The ordinate
// sensitivities come from real section 17 (five rows, one column per design variable).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/die_words.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/optimisation_blocks.h"
#include "fem2d/optimisation/step_objectives.h"
#include "lib2d/process.h"
#include "tests/support/listing.h"
#include "tests/support/stop_capture.h"

namespace kal {
namespace {

constexpr int kWords = 60;  // words of a die-control row here

struct Dies {
  std::vector<double> tabdat = {0, 1, 1, 2, 2, 4, 0, 5};  // table 1: 3 pairs; table 2: 1
  std::vector<std::int32_t> tabdir = {1, 11, 7, 12, 9};
  std::vector<double> bndry = std::vector<double>(3 * kWords, 0.0);
  std::vector<std::int32_t> objtbl = std::vector<std::int32_t>(2 * kObjRowLength, 0);
  // Section 17: rows 1-3 the points of table 1 (object 1), rows 4, 5 one point each for
  // object 2; column 2 ten times column 1.
  std::vector<double> s17 = {0.1, 0.2, 0.4, 7.0, 9.0, 1.0, 2.0, 4.0, 70.0, 90.0};
  RsceBlock keep = RSCE;

  double& word(int row, int w) {
    return bndry[static_cast<std::size_t>((row - 1) * kWords + w - 1)];
  }
  Dies() {
    RSCE = {};
    RSCE.NUMOBJ() = 2;
    RSCE.NUMBDY() = 3;
    View<std::int32_t> T(objtbl.data(), 1, static_cast<std::int64_t>(objtbl.size()));
    objWord(T, 1, kObjFirstBdy) = 1, objWord(T, 1, kObjLastBdy) = 1;
    objWord(T, 2, kObjFirstBdy) = 2, objWord(T, 2, kObjLastBdy) = 3;
    const double rows[3][7] = {
        // movement, dirX, dirY, source, argument, table, stroke components
        {1, 0.0, -1.0, 1, 1, 1, 0.3},
        {2, 0.0, -1.0, 1, 0, 1, 0.0},
        {1, 0.6, 0.8, 1, 2, 2, 0.0},
    };
    for (int r = 1; r <= 3; ++r) {
      const double* v = rows[r - 1];
      word(r, dw::movement) = v[0], word(r, dw::dirX) = v[1], word(r, dw::dirY) = v[2];
      word(r, dw::source) = v[3], word(r, dw::tableArg) = v[4], word(r, dw::table) = v[5];
      word(r, dw::dispX) = v[6], word(r, dw::dispY) = r == 1 ? 0.4 : 0.0;
    }
    OPTIM1 = {};
    OPTIM1.IOPT(3) = 1;
    OPTIM1.IOPT(4) = 2;
    // Object 1: three points; object 2: one point, then one more that overrides it.
    OPTIM1.OPTI13.reset(3, 3);
    const std::int32_t t13[3][3] = {{1, 0, 3}, {2, 0, 1}, {2, 0, 1}};
    for (int r = 1; r <= 3; ++r)
      for (int w = 1; w <= 3; ++w) OPTIM1.OPTI13(w, r) = t13[r - 1][w - 1];
    ADS2.TIMNOW = 0.7;
    ADS2.ILOCTM = 0;
  }
  ~Dies() {
    RSCE = keep;
    OPTIM1 = {};
  }
  DieVelocityArgs args(std::int64_t sectionRows = 5) {
    DieVelocityArgs a;
    a.TABDAT = View<double>(tabdat.data(), 1, static_cast<std::int64_t>(tabdat.size()));
    a.TABDIR = View<std::int32_t>(tabdir.data(), 1, static_cast<std::int64_t>(tabdir.size()));
    a.BNDRY = View<double>(bndry.data(), kWords, static_cast<std::int64_t>(bndry.size()));
    a.NUMBDY = 3;
    a.primary = 1;
    a.OBJTBL = View<std::int32_t>(objtbl.data(), 1, static_cast<std::int64_t>(objtbl.size()));
    a.S17 = View<double>(s17.data(), sectionRows, 2 * sectionRows);
    return a;
  }
};

class DieVelocitySensitivity : public test::ListingTest {};

TEST_F(DieVelocitySensitivity, SpeedTableSensitivitiesByKindAndVariable) {
  struct Case {
    const char* name;
    std::int32_t kind, idv, sensitivities;
    double expected[9];  // DVVEL of the three rows
  };
  // Row 1: q = 0.15 (0.1 to 0.2 at stroke 0.5) along |dirY|; row 3: the overriding point.
  const Case cases[] = {
      {"die velocity, variable 1", 31, 1, 1, {0, 0.15, 0, 0, 0, 0, 0.6 * 9.0, 0.8 * 9.0, 0}},
      {"die velocity, variable 2", 32, 2, 1, {0, 1.5, 0, 0, 0, 0, 0.6 * 90.0, 0.8 * 90.0, 0}},
      {"flow-stress kind", 12, 1, 1, {}},
      {"no sensitivities", 31, 1, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dies d;
    OPTIM1.IOPT(2) = c.kind;
    OPTIM1.IOPT(3) = c.sensitivities;
    OPTIM1.IDV = c.idv;
    OPTIM1.DVVEL.assign(9, 5.0);  // stale values go
    SENLOD(d.args());
    ASSERT_EQ(OPTIM1.DVVEL.size(), 9u);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(OPTIM1.DVVEL[i], c.expected[i], 1e-14) << i;
  }
}

// A time table read at the second clock; a die without a table argument keeps the argument
// of the row before it.
TEST_F(DieVelocitySensitivity, TableArguments) {
  Dies d;
  OPTIM1.IOPT(2) = 31;
  OPTIM1.IDV = 1;
  d.word(3, dw::table) = 1;  // row 3 reads table 1 (three points) at the time
  // Object 2's three points in rows 4 to 6.
  d.s17 = {0.1, 0.2, 0.4, 1.0, 3.0, 5.0, 0, 0, 0, 0, 0, 0};
  OPTIM1.OPTI13.reset(3, 2);
  OPTIM1.OPTI13(1, 1) = 1, OPTIM1.OPTI13(3, 1) = 3;
  OPTIM1.OPTI13(1, 2) = 2, OPTIM1.OPTI13(3, 2) = 3;
  ADS2.ILOCTM = 1;
  ADS2.TLOCAL = 1.5;  // between the points 1 (3.0) and 2 (5.0) of object 2's table
  SENLOD(d.args(6));
  EXPECT_NEAR(OPTIM1.DVVEL[6], 0.6 * 4.0, 1e-14);
  EXPECT_NEAR(OPTIM1.DVVEL[7], 0.8 * 4.0, 1e-14);
  // Row 2 is a hammer: it takes no sensitivity, but row 3 with argument 0 reads at row 2's.
  d.word(3, dw::tableArg) = 0;
  d.word(2, dw::tableArg) = 1;  // the stroke 0.5
  SENLOD(d.args(6));
  EXPECT_NEAR(OPTIM1.DVVEL[7], 0.8 * 2.0, 1e-14);
  ADS2 = {};
}

// The dies' design motion of a variable: SENLOD's magnitudes signed along each die's direction
// (the primary die moves down, row 3 up and to the right). A die whose speed moves with the
// design stops the pass when it had moved before the run (the primary die's displacement of
// the fixture), and a speed table read over the primary die's stroke when that die stands
// where the design moved it; a die at its start with a fixed stroke goes through.
TEST_F(DieVelocitySensitivity, DieMotionIsSignedAndUnknownMotionStops) {
  struct Case {
    const char* name;
    bool movedBefore;
    double translation;  // of the primary die by the design, before the pass
    const char* stop;    // null: none
  };
  const Case cases[] = {
      {"moved before the run", true, 0.0, "of a die that moved before the run"},
      {"at its start", false, 0.0, nullptr},
      {"its stroke moved by the design", false, 0.01, "of speed tables over a moving stroke"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::StopCapture stop(5);
    Dies d;
    OPTIM1.IOPT(2) = 31;
    OPTIM1.IDV = 1;
    if (!c.movedBefore) d.word(1, dw::dispX) = d.word(1, dw::dispY) = 0.0;
    SENLOD(d.args());
    const double q1 = OPTIM1.DVVEL[1];  // the primary die's magnitude along y
    storeDieMotion(d.args(), 1);
    EXPECT_NEAR(OPTIM1.DIEMOT.velocityOf(1, 1, 1), 0.0, 1e-14);
    EXPECT_NEAR(OPTIM1.DIEMOT.velocityOf(1, 1, 2), -q1, 1e-14);
    EXPECT_NEAR(OPTIM1.DIEMOT.velocityOf(1, 3, 1), 0.6 * 9.0, 1e-14);
    EXPECT_NEAR(OPTIM1.DIEMOT.velocityOf(1, 3, 2), 0.8 * 9.0, 1e-14);
    OPTIM1.DIEMOT.translation[OPTIM1.DIEMOT.at(1, 1, 2)] = -c.translation;
    int code = -1;
    try {
      requireBuiltDieMotion(d.args(), 1);
    } catch (const ProcessEnd& e) {
      code = e.code;
    }
    if (c.stop == nullptr) {
      EXPECT_EQ(code, -1) << stop.listing;
      continue;
    }
    EXPECT_NE(code, -1);
    EXPECT_NE(stop.listing.find(std::string(c.stop) + " is not available in this build"),
              std::string::npos)
        << stop.listing;
  }
}

// A speed table longer than its rows of section 17 is a damaged record.
TEST_F(DieVelocitySensitivity, ShortSectionIsADamagedRecord) {
  Dies d;
  OPTIM1.IOPT(2) = 31;
  OPTIM1.IDV = 1;
  int code = -1;
  try {
    SENLOD(d.args(2));
  } catch (const ProcessEnd& e) {
    code = e.code;
  }
  EXPECT_NE(code, -1);
  EXPECT_NE(listing.find("HOLD FEWER VALUES THAN THE DIE'S SPEED TABLE"), std::string::npos)
      << listing;
}

}  // namespace
}  // namespace kal
