// Remesh and element-deletion criteria: the per-object tests of RMCRIT with their stop
// words and listing messages, the fractured-element count, the interference check of
// RMCINT and the die polylines it measures against.
#include "fem2d/dies/remesh_criteria.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fem2d/common/items.h"
#include "fem2d/common/object_record.h"
#include "fem2d/common/object_table.h"
#include "fem2d/dies/die_record.h"
#include "lib2d/format.h"
#include "tests/fem2d/driver/die_test_support.h"

namespace kal {
namespace {

using test::DieTest;

constexpr double kPi = 3.14159265358979323846;

// Places the items (total words, row length) one after the other in work arrays rw and iw.
void layOut(const std::map<item::RealItem, std::pair<int, int>>& ri,
            const std::map<item::IntItem, std::pair<int, int>>& ii, std::vector<double>& rw,
            std::vector<std::int32_t>& iw) {
  int pos = 1;
  for (const auto& [k, sz] : ri) itemStart(k) = pos, rowLength(k) = sz.second, pos += sz.first;
  rw.assign(std::size_t(pos), 0.0);
  pos = 1;
  for (const auto& [k, sz] : ii) itemStart(k) = pos, rowLength(k) = sz.second, pos += sz.first;
  iw.assign(std::size_t(pos), 0);
  WORK = {};
  WORK.IWORK = iw.data(), WORK.nIWORK = static_cast<std::int64_t>(iw.size());
  WORK.RWORK = rw.data(), WORK.nRWORK = static_cast<std::int64_t>(rw.size());
}

// Object 1 (plastic, a 2 x 2 square of one element, boundary row 1 of kind 3 listed
// anticlockwise) and object 2 (a die, row 2, one line) in work arrays located through the
// item directories; no limit set.
class RemeshCriteria : public DieTest {
 protected:
  static constexpr int NO = 2, NB = 2, N = 4;
  std::vector<double> rw;
  std::vector<std::int32_t> iw;

  void SetUp() override {
    DieTest::SetUp();
    ADS1 = {};
    ADS2 = {};
    const std::map<item::RealItem, std::pair<int, int>> ri = {{item::OBJREC, {100 * NO, 100}},
                                                              {item::BNDRY, {60 * NB, 60}},
                                                              {item::IFPAIR, {4 * NB * NB, 4}},
                                                              {item::RZ, {2 * N, 2}},
                                                              {item::CRVENT, {24, 6}},
                                                              {item::MATREC, {200, 100}},
                                                              {item::DAMAGE, {8, 2}}};
    const std::map<item::IntItem, std::pair<int, int>> ii = {{item::OBJTBL, {20 * NO, 20}},
                                                             {item::BNDNOD, {5, 1}},
                                                             {item::ELMCON, {4, 4}},
                                                             {item::ELMMAT, {1, 1}}};
    layOut(ri, ii, rw, iw);
    RSCE.NUMOBJ() = NO, RSCE.NUMBDY() = NB, RSCE.NUMNP() = N, RSCE.NUMEL() = 1;
    View<std::int32_t> obj = iitem(item::OBJTBL);
    objWord(obj, 1, kObjType) = kPlastic;
    objWord(obj, 1, kObjFirstElem) = 1, objWord(obj, 1, kObjLastElem) = 1;
    objWord(obj, 1, kObjFirstBdy) = 1, objWord(obj, 1, kObjLastBdy) = 1;
    objWord(obj, 2, kObjFirstBdy) = 2, objWord(obj, 2, kObjLastBdy) = 2;
    const double xy[N][2] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    for (int n = 1; n <= N; ++n)
      ritem(item::RZ)(1, n) = xy[n - 1][0], ritem(item::RZ)(2, n) = xy[n - 1][1];
    for (int p = 1; p <= 5; ++p) iitem(item::BNDNOD)(p) = p == 5 ? 1 : p;
    for (int j = 1; j <= 4; ++j) iitem(item::ELMCON)(j) = j;
    iitem(item::ELMMAT)(1) = 1;
    View<double> b = ritem(item::BNDRY);
    b(dw::kind, 1) = 3, b(dw::nodeCount, 1) = 5, b(dw::firstNode, 1) = 1;
    b(dw::kind, 2) = 1, b(dw::entityCount, 2) = 1, b(dw::firstEntity, 2) = 1;
    placeDie(2.5, 1.5);
  }
  void TearDown() override {
    WORK = {};
    ADS1 = {};
    ADS2 = {};
    DieTest::TearDown();
  }
  // The die line from (1, top) down to (1, bottom).
  void placeDie(double top, double bottom) {
    const double ent[6] = {1.0, 1.0, top, 1.0, bottom, 0.0};
    for (int w = 1; w <= 6; ++w) ritem(item::CRVENT)(w) = ent[w - 1];
  }
  // A rectangular die outline of four lines, anticlockwise.
  void dieOutline(double x0, double y0, double x1, double y1) {
    const double c[5][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
    for (int e = 0; e < 4; ++e) {
      const double ent[6] = {1.0, c[e][0], c[e][1], c[e + 1][0], c[e + 1][1], 0.0};
      for (int w = 1; w <= 6; ++w) ritem(item::CRVENT)(6 * e + w) = ent[w - 1];
    }
    ritem(item::BNDRY)(dw::entityCount, 2) = 4;
  }
  double& objrec(int w, int obj) { return ritem(item::OBJREC)(w, obj); }
  double& pairSwitch(int b, int c) { return ritem(item::IFPAIR)(1, pairRecord(b, c, NB)); }
  std::int32_t rmcrit(const RemeshCheck& c) {
    double interference = -1.0;
    std::int32_t flag = -1;
    RMCRIT(c, interference, flag);
    return flag;
  }
  static RemeshCheck at(std::int32_t step, std::int32_t start = 1) {
    RemeshCheck c;
    c.StepNo = step, c.startStep = start;
    return c;
  }
  std::vector<std::int32_t> remeshList() {
    return std::vector<std::int32_t>(STOPC.IRMLST, STOPC.IRMLST + 1 + STOPC.IRMLST[0]);
  }
};

TEST_F(RemeshCriteria, StepLimitFiveFromStartElevenStopsAtStepFifteen) {
  objrec(orec::stepIncrement, 1) = 5;
  for (std::int32_t step = 11; step <= 15; ++step) {
    SCOPED_TRACE(step);
    listing_.clear();
    const std::int32_t flag = rmcrit(at(step, 11));
    EXPECT_EQ(flag, step == 15 ? 1 : 0);
    EXPECT_EQ(STOPC.ISTOP, step == 15 ? 3 : 0);
    EXPECT_EQ(STOPC.ISTPST, step);
    EXPECT_EQ(remeshList(),
              step == 15 ? (std::vector<std::int32_t>{1, 1}) : (std::vector<std::int32_t>{0}));
  }
  EXPECT_EQ(
      listing_,
      "\n PROGRAM STOPPED!\n THE STEP INCREMENT     5 HAS REACHED THE SPECIFIED LIMIT     5\n");
}

TEST_F(RemeshCriteria, EachCriterionWithItsStateAndMessage) {
  struct Case {
    const char* what;
    int word;
    double value;
    RemeshCheck check;
    int state;
    const char* message;
  };
  RemeshCheck reversed = at(3);
  reversed.stroke = -0.5, reversed.startStroke = 2.0;  // | |-0.5| - |2| | = 1.5
  RemeshCheck later = at(3);
  later.TIMNOW = 2.5, later.startTime = 1.0;
  const Case cases[] = {
      {"stroke by magnitude", orec::strokeIncrement, 1.5, reversed, 3,
       " THE STROKE INCREMENT       1.5000000 HAS EXCEEDED THE SPECIFIED LIMIT       1.5000000\n"},
      {"stroke below", orec::strokeIncrement, 1.6, reversed, 0, nullptr},
      {"time", orec::timeIncrement, 1.5, later, 3,
       " THE TIME INCREMENT       1.5000000 HAS EXCEEDED THE SPECIFIED LIMIT       1.5000000\n"},
      {"deletion interval at step 20, whatever the start", orec::deletionInterval, 10, at(20, 17),
       7, " THE STEP INCREMENT    10 FOR ELEMENT DELETION HAS REACHED THE SPECIFIED LIMIT    10\n"},
      {"deletion interval between", orec::deletionInterval, 10, at(25, 17), 0, nullptr},
      {"step limit below 0.5 rounds to none", orec::stepIncrement, 0.4, at(1), 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    listing_.clear();
    objrec(c.word, 2) = c.value;
    EXPECT_EQ(rmcrit(c.check), c.state != 0 ? 1 : 0);
    EXPECT_EQ(STOPC.ISTOP, c.state);
    if (c.message) {
      EXPECT_EQ(listing_, std::string("\n PROGRAM STOPPED!\n") + c.message);
      EXPECT_EQ(remeshList(), (std::vector<std::int32_t>{1, 2}));
    } else {
      EXPECT_EQ(listing_, "");
    }
    objrec(c.word, 2) = 0.0;
  }
}

TEST_F(RemeshCriteria, SeveralObjectsAreListedAndTheLastStateStands) {
  objrec(orec::interferenceLimit, 1) = 0.2, objrec(orec::interferenceDepth, 1) = 0.25;
  objrec(orec::deletionInterval, 2) = 4;
  EXPECT_EQ(rmcrit(at(8)), 1);
  EXPECT_EQ(STOPC.ISTOP, 7);
  EXPECT_EQ(remeshList(), (std::vector<std::int32_t>{2, 1, 2}));
  EXPECT_NE(listing_.find(" THE INTERFERENCE ERROR       0.2500000 HAS EXCEEDED THE SPECIFIED "
                          "LIMIT       0.2000000\n"),
            std::string::npos)
      << listing_;
  // The interference test of an object comes first and ends its tests.
  objrec(orec::deletionInterval, 1) = 4;
  listing_.clear();
  EXPECT_EQ(rmcrit(at(8)), 1);
  EXPECT_EQ(listing_.find("FOR ELEMENT DELETION"), listing_.rfind("FOR ELEMENT DELETION"));
}

TEST_F(RemeshCriteria, FracturedElementsCountAgainstTheirLimit) {
  objrec(orec::fractureLimit, 1) = 1;
  ritem(item::MATREC)(75, 1) = 0.5;
  ritem(item::DAMAGE)(1, 1) = 0.4;
  EXPECT_EQ(rmcrit(at(3)), 0);
  ritem(item::DAMAGE)(1, 1) = 0.6;
  EXPECT_EQ(rmcrit(at(3)), 1);
  EXPECT_EQ(STOPC.ISTOP, 7);
  EXPECT_EQ(listing_,
            "\n PROGRAM STOPPED!\n The TOTAL NUMBER ELEMENTS     1 HAS EXCEED SPECIFIED FRACTURE "
            "LIMIT FOR ELEMENT  DELETION    1\n");
  // A critical value of 0 never counts.
  ritem(item::MATREC)(75, 1) = 0.0;
  EXPECT_EQ(rmcrit(at(3)), 0);
}

TEST_F(RemeshCriteria, InterferenceDepthOfBlockNodesAndDiePoints) {
  // A die of four lines around (1.6, 1.5)-(3, 3), anticlockwise (the die inside): node 3 of
  // the square, (2, 2), lies 0.4 inside it (nearest die point (1.6, 2)).
  dieOutline(1.6, 1.5, 3.0, 3.0);
  struct Case {
    double sw, limit, depth;
  };
  const Case cases[] = {
      {1.0, 0.3, 0.4},   // deeper than the limit
      {1.0, 0.45, 0.0},  // within the limit (the die corner is 0.4 inside the square too)
      {2.0, 0.3, 0.0},   // a wear-only pair is not checked
      {0.0, 0.3, 0.0},   // no pair
      {1.0, 0.0, 0.0},   // no limit: the depth is still cleared
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sw * 10 + c.limit);
    listing_.clear();
    pairSwitch(1, 2) = c.sw;
    objrec(orec::interferenceLimit, 1) = c.limit;
    objrec(orec::interferenceDepth, 1) = 9.0;
    double interference = 7.0;
    RMCINT(interference);
    EXPECT_EQ(interference, 0.0);
    EXPECT_NEAR(objrec(orec::interferenceDepth, 1), c.depth, 1e-12);
    if (c.depth > 0.0) {
      EXPECT_EQ(
          listing_,
          "\n PROGRAM STOPPED!\n INTERFERENCE BETWEEN (      2.0000000      2.0000000) AND \n "
          "(      1.6000000      2.0000000)  EXCEEDS THE LIMIT       0.3000000\n");
    } else {
      EXPECT_EQ(listing_, "");
    }
  }
  // A narrow die (0.8, 1.2)-(1.2, 3) poking 0.8 into the square with no node of the square
  // inside it: the die's points inside the square give the depth.
  dieOutline(0.8, 1.2, 1.2, 3.0);
  pairSwitch(1, 2) = 1.0;
  objrec(orec::interferenceLimit, 1) = 0.5;
  double interference = 0.0;
  RMCINT(interference);
  EXPECT_NEAR(objrec(orec::interferenceDepth, 1), 0.8, 1e-12);
}

// Object 1: one element (element 1, nodes 1 to 4) with no limits. Object 2: a strip 10 long
// and 1 thick of unit squares (elements 2 to 11, nodes 5 to 26), its boundary row 1 run
// anticlockwise. Materials 1 to 5 hold critical damage values 0.5, 0, 0.3, -1.5 and -0.5;
// the damage record has four words per element (one per point when damage is kept per point).
class FractureCriteria : public DieTest {
 protected:
  static constexpr int NO = 2, NE = 11, NN = 26, NL = 23;
  std::vector<double> rw;
  std::vector<std::int32_t> iw;

  void SetUp() override {
    DieTest::SetUp();
    ADS1 = {};
    ADS2 = {};
    layOut({{item::OBJREC, {100 * NO, 100}},
            {item::BNDRY, {60, 60}},
            {item::RZ, {2 * NN, 2}},
            {item::MATREC, {100 * 5, 100}},
            {item::DAMAGE, {4 * NE, 4}}},
           {{item::OBJTBL, {20 * NO, 20}},
            {item::BNDNOD, {NL, 1}},
            {item::ELMCON, {4 * NE, 4}},
            {item::ELMMAT, {NE, 1}}},
           rw, iw);
    RSCE.NUMOBJ() = NO, RSCE.NUMBDY() = 1, RSCE.NUMNP() = NN, RSCE.NUMEL() = NE;
    View<std::int32_t> obj = iitem(item::OBJTBL);
    objWord(obj, 1, kObjType) = kPlastic, objWord(obj, 2, kObjType) = kPlastic;
    objWord(obj, 1, kObjFirstNode) = 1, objWord(obj, 1, kObjLastNode) = 4;
    objWord(obj, 1, kObjFirstElem) = 1, objWord(obj, 1, kObjLastElem) = 1;
    objWord(obj, 2, kObjFirstNode) = 5, objWord(obj, 2, kObjLastNode) = NN;
    objWord(obj, 2, kObjFirstElem) = 2, objWord(obj, 2, kObjLastElem) = NE;
    objWord(obj, 2, kObjFirstBdy) = 1, objWord(obj, 2, kObjLastBdy) = 1;
    View<double> rz = ritem(item::RZ);
    const double sq[4][2] = {{20, 0}, {21, 0}, {21, 1}, {20, 1}};
    for (int n = 1; n <= 4; ++n) rz(1, n) = sq[n - 1][0], rz(2, n) = sq[n - 1][1];
    for (int x = 0; x <= 10; ++x) {
      rz(1, bottom(x)) = x, rz(2, bottom(x)) = 0;
      rz(1, top(x)) = x, rz(2, top(x)) = 1;
    }
    View<std::int32_t> con = iitem(item::ELMCON);
    for (int k = 1; k <= 4; ++k) con(k, 1) = k;
    for (int x = 0; x < 10; ++x) {
      const std::int32_t e[4] = {bottom(x), bottom(x + 1), top(x + 1), top(x)};
      for (int k = 1; k <= 4; ++k) con(k, x + 2) = e[k - 1];
    }
    View<std::int32_t> bnd = iitem(item::BNDNOD);
    int p = 1;
    for (int x = 0; x <= 10; ++x) bnd(p++) = bottom(x);
    for (int x = 10; x >= 0; --x) bnd(p++) = top(x);
    bnd(p) = bottom(0);
    View<double> b = ritem(item::BNDRY);
    b(dw::kind, 1) = 3, b(dw::nodeCount, 1) = NL, b(dw::firstNode, 1) = 1;
    const double critical[5] = {0.5, 0.0, 0.3, -1.5, -0.5};
    for (int m = 1; m <= 5; ++m) ritem(item::MATREC)(75, m) = critical[m - 1];
    for (int e = 1; e <= NE; ++e) iitem(item::ELMMAT)(e) = 1;
  }
  void TearDown() override {
    WORK = {};
    ADS1 = {};
    ADS2 = {};
    DieTest::TearDown();
  }
  static std::int32_t bottom(int x) { return 5 + x; }
  static std::int32_t top(int x) { return 16 + x; }
  void setDamage(int e, const std::vector<double>& points) {
    for (int g = 1; g <= 4; ++g) ritem(item::DAMAGE)(g, e) = points[std::size_t(g - 1)];
  }
  std::int32_t check() {
    double interference = -1.0;
    std::int32_t flag = -1;
    RemeshCheck c;
    c.StepNo = 3, c.startStep = 1;
    RMCRIT(c, interference, flag);
    return flag;
  }
  std::vector<std::int32_t> remeshList() {
    return std::vector<std::int32_t>(STOPC.IRMLST, STOPC.IRMLST + 1 + STOPC.IRMLST[0]);
  }
  static std::string fractureMessage(int count, int limit) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "\n PROGRAM STOPPED!\n The TOTAL NUMBER ELEMENTS %5d HAS EXCEED SPECIFIED "
                  "FRACTURE LIMIT FOR ELEMENT  DELETION%5d\n",
                  count, limit);
    return line;
  }
};

TEST_F(FractureCriteria, PositiveCriticalValuesSelectTheElementsAboveThem) {
  // Per element of object 2: its material and its four point values; whether it counts by
  // word 1 of its record and by the mean of its points (damage kept per point).
  struct Row {
    int element, material;
    std::vector<double> points;
    bool byWord, byMean;
  };
  const Row rows[] = {
      {2, 1, {0.6, 0.6, 0.6, 0.6}, true, true},
      {3, 1, {0.5, 0.5, 0.5, 0.5}, false, false},  // equal to the critical value
      {4, 1, {0.3, 0.6, 0.6, 0.7}, false, true},   // mean 0.55
      {5, 1, {0.9, 0.1, 0.1, 0.1}, true, false},   // mean 0.3
      {6, 2, {5.0, 5.0, 5.0, 5.0}, false, false},  // critical value 0: never
      {7, 3, {0.31, 0.31, 0.31, 0.31}, true, true},
  };
  // Object 1's element lies far above its critical value but is not object 2's.
  setDamage(1, {0.9, 0.9, 0.9, 0.9});
  for (const bool perPoint : {false, true}) {
    SCOPED_TRACE(perPoint ? "damage per point" : "damage per element");
    ADS2.FEATUR(8) = perPoint ? 3 : 0;
    int selected = 0;
    for (const Row& r : rows) {
      iitem(item::ELMMAT)(r.element) = r.material;
      setDamage(r.element, r.points);
      selected += (perPoint ? r.byMean : r.byWord) ? 1 : 0;
    }
    ASSERT_EQ(selected, 3);
    // All rows at once: the limit is reached at exactly the number selected.
    ritem(item::OBJREC)(orec::fractureLimit, 2) = selected + 1;
    listing_.clear();
    EXPECT_EQ(check(), 0);
    EXPECT_EQ(listing_, "");
    ritem(item::OBJREC)(orec::fractureLimit, 2) = selected;
    EXPECT_EQ(check(), 1);
    EXPECT_EQ(STOPC.ISTOP, 7);
    EXPECT_EQ(remeshList(), (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(listing_, fractureMessage(selected, selected));
    // Each row alone (the other elements undamaged): the stop comes for the selected ones only.
    ritem(item::OBJREC)(orec::fractureLimit, 2) = 1;
    for (const Row& alone : rows) {
      SCOPED_TRACE(alone.element);
      for (const Row& r : rows) setDamage(r.element, {0, 0, 0, 0});
      setDamage(alone.element, alone.points);
      EXPECT_EQ(check(), (perPoint ? alone.byMean : alone.byWord) ? 1 : 0);
    }
  }
}

TEST_F(FractureCriteria, NegativeCriticalValueListsTheThinRegionsAtItsDepth) {
  // The first element of object 2 with a negative critical value gives the depth: at 1.5 the
  // whole strip 1 thick is listed, at 0.5 nothing. Damage plays no part then: element 2 lies
  // above its positive critical value and is not counted on its own.
  struct Case {
    const char* what;
    int material3, material4, limit, flag, removed;
  };
  const Case cases[] = {
      {"depth 1.5, limit reached", 4, 5, 10, 1, 10},
      {"depth 1.5, limit above", 4, 5, 11, 0, 10},
      {"depth 0.5", 5, 4, 1, 0, 0},
  };
  iitem(item::ELMMAT)(1) = 5;  // object 1's negative value is not object 2's
  setDamage(2, {0.9, 0.9, 0.9, 0.9});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    listing_.clear();
    iitem(item::ELMMAT)(3) = c.material3, iitem(item::ELMMAT)(4) = c.material4;
    ritem(item::OBJREC)(orec::fractureLimit, 2) = c.limit;
    const std::vector<double> rw0 = rw;
    const std::vector<std::int32_t> iw0 = iw;
    EXPECT_EQ(check(), c.flag);
    EXPECT_EQ(STOPC.ISTOP, c.flag != 0 ? 7 : 0);
    std::string expected;
    if (c.removed > 0) {
      const FmtArg rec[] = {c.removed, " elements removed"};
      expected = freeLine(rec) + "\n";
    }
    if (c.flag != 0) expected += fractureMessage(c.removed, c.limit);
    EXPECT_EQ(listing_, expected);
    // No work array changes: the run stops and the calling program removes the elements.
    EXPECT_EQ(rw, rw0);
    EXPECT_EQ(iw, iw0);
  }
}

TEST(DiePolyline, PointsOfLinesAndArcs) {
  // A line: start, midpoint and end; a line of no length: nothing.
  const std::vector<double> l = {1.0, 0, 0, 2, 0, 0, 1.0, 2, 0, 2, 0, 0};
  EXPECT_EQ(ENTPLY(l.data(), 2, 0.1), (std::vector<double>{0, 0, 1, 0, 2, 0}));
  // A quarter arc of radius 1 at h = 0.01: |round((pi/2) / (2 acos(0.99)))| = 6 inner steps,
  // 8 points on the circle from the start to the end.
  const std::vector<double> a = {2.0, 1, 0, 0, 0, kPi / 2};
  const std::vector<double> p = ENTPLY(a.data(), 1, 0.01);
  ASSERT_EQ(p.size(), 16u);
  for (std::size_t k = 0; k < 8; ++k) EXPECT_NEAR(std::hypot(p[2 * k], p[2 * k + 1]), 1.0, 1e-14);
  EXPECT_NEAR(p[14], 0.0, 1e-15);
  EXPECT_NEAR(p[15], 1.0, 1e-15);
  // An arc whose radius is not above the spacing gives no points.
  EXPECT_TRUE(ENTPLY(a.data(), 1, 1.0).empty());
  // Cleaning: repeated points merge; a closed outline ends on its start.
  const std::vector<double> sq = {1.0, 0, 0, 1, 0, 0, 1.0, 1, 0, 1, 1, 0, 1.0, 1, 1, 0, 0, 0};
  const std::vector<double> poly = DIEPLY(sq.data(), 3, 30.0);
  EXPECT_EQ(poly, (std::vector<double>{0, 0, 0.5, 0, 1, 0, 1, 0.5, 1, 1, 0.5, 0.5, 0, 0}));
}

}  // namespace
}  // namespace kal
