#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fem2d/common/items.h"
#include "fem2d/common/object_table.h"
#include "fem2d/dies/die_record.h"
#include "fem2d/dies/press_controls.h"
#include "tests/fem2d/driver/die_test_support.h"

namespace kal {
namespace {

using test::DieTest;

// Object 1 (plastic, boundary row 1 of kind 3) and object 2 (a die, row 2) in work arrays
// located through the item directories; no remesh limit set.
class RemeshCriteria : public DieTest {
 protected:
  std::vector<double> rw = std::vector<double>(336, 0.0);
  std::vector<std::int32_t> iw = std::vector<std::int32_t>(40, 0);

  void SetUp() override {
    DieTest::SetUp();
    ADS1 = {};
    ADS2 = {};
    itemStart(item::OBJTBL) = 1, rowLength(item::OBJTBL) = 20;
    itemStart(item::OBJREC) = 1, rowLength(item::OBJREC) = 100;
    itemStart(item::BNDRY) = 201, rowLength(item::BNDRY) = 60;
    itemStart(item::IFPAIR) = 321, rowLength(item::IFPAIR) = 4;
    WORK = {};
    WORK.IWORK = iw.data(), WORK.nIWORK = static_cast<std::int64_t>(iw.size());
    WORK.RWORK = rw.data(), WORK.nRWORK = static_cast<std::int64_t>(rw.size());
    RSCE.NUMOBJ() = 2, RSCE.NUMBDY() = 2;
    View<std::int32_t> obj = iitem(item::OBJTBL);
    objWord(obj, 1, kObjType) = kPlastic;
    objWord(obj, 1, kObjFirstBdy) = 1, objWord(obj, 1, kObjLastBdy) = 1;
    objWord(obj, 2, kObjFirstBdy) = 2, objWord(obj, 2, kObjLastBdy) = 2;
    ritem(item::BNDRY)(dw::kind, 1) = 3;
    ritem(item::BNDRY)(dw::kind, 2) = 1;
  }
  void TearDown() override {
    WORK = {};
    ADS1 = {};
    ADS2 = {};
    DieTest::TearDown();
  }
  double& objrec(int w, int obj) { return ritem(item::OBJREC)(w, obj); }
  double& pairSwitch(int b, int c) { return ritem(item::IFPAIR)(1, pairRecord(b, c, 2)); }
};

// A model without limits passes both checks as the full criteria would; a model with one
// stops in order naming the criteria, never passing over its limit in silence.
TEST_F(RemeshCriteria, LimitsOfTheModelStopInOrder) {
  struct Case {
    int word;
    double value;
    bool stops;
  };
  const Case cases[] = {{22, 1.0, true}, {23, 0.5, true},   {24, 0.4, false},
                        {24, 0.5, true}, {54, 1.0, true},   {54, 0.4, false},
                        {55, 2.0, true}, {22, -1.0, false}, {21, 0.5, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.word) + " = " + std::to_string(c.value));
    listing_.clear();
    objrec(c.word, 2) = c.value;
    objrec(25, 2) = 7.0;  // an interference depth of an earlier step
    std::int32_t flag = -1;
    RMCINT();
    EXPECT_EQ(objrec(25, 2), 0.0);
    if (c.stops) {
      EXPECT_THROW(RMCRIT(0.0, 0.0, 1, flag), ProcessEnd);
      EXPECT_NE(listing_.find("The remesh and element-deletion criteria is not available"),
                std::string::npos)
          << listing_;
    } else {
      RMCRIT(0.0, 0.0, 1, flag);
      EXPECT_EQ(flag, 0);
    }
    objrec(c.word, 2) = 0.0;
  }
}

// The interference check walks outlines only for a limit on an object whose boundary
// (kind other than 1) is paired with another row by a switch other than 0 and 2.
TEST_F(RemeshCriteria, InterferenceCheckStopsOnlyForAPairedBoundary) {
  const std::pair<double, bool> cases[] = {{0.0, false}, {2.0, false}, {1.0, true}, {3.0, true}};
  for (const auto& [sw, stops] : cases) {
    SCOPED_TRACE(sw);
    listing_.clear();
    objrec(21, 1) = 0.1;
    pairSwitch(1, 2) = sw;
    if (stops) {
      EXPECT_THROW(RMCINT(), ProcessEnd);
      EXPECT_NE(listing_.find("The interference check of the remesh criteria"), std::string::npos);
    } else {
      RMCINT();
    }
  }
  // The die's own outline (kind 1) is never the walked boundary.
  pairSwitch(1, 2) = 0.0;
  pairSwitch(2, 1) = 1.0;
  objrec(21, 1) = 0.0;
  objrec(21, 2) = 0.1;
  RMCINT();
}

}  // namespace
}  // namespace kal
