#include "fem2d/dies/time_step_control.h"
#include "fem2d/common/object_table.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/contact_blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/database_blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/dies/die_record.h"
#include "fem2d/dies/press_updates.h"
#include "fem2d/dies/time_step_criteria.h"
#include "fem2d/element/object_table.h"
#include "fem2d/geometry/blocks.h"
#include "tests/fem2d/driver/die_test_support.h"

namespace kal {
namespace {

using test::Arr;
using test::DieTest;

constexpr int kLd = 100;  // die-control row length (words 70, 71 of the press dies)

// A plane model in work arrays: object 1 plastic, two unit squares side by side
//   4---5---6
//   | 1 | 2 |
//   1---2---3
// with its boundary (die row 1, kind 3); object 2 a rigid die (row 2, an outline).
// The pair table is 0: no node is tested for contact.
class TimeStep : public DieTest {
 public:
  static constexpr int N = 6, E = 2, NB = 2, NO = 2;
  std::vector<double> rw, rs;
  std::vector<std::int32_t> iw, is;
  Arr<double> bndry{kLd, NB};
  StepArrays A;
  std::int32_t code = 99;
  int ndof = 2;  // velocity components per node

  void SetUp() override {
    DieTest::SetUp();
    build();
  }
  // Resets the blocks and builds the model afresh.
  void build() {
    test::resetBlocks();
    TSTW = {};
    HTTM = {};
    RUNLIM = {};
    IFNM = {};
    DRVSW = {};
    SPRW.SPRNUM = 0;
    RSCE.NUMNP() = N;
    RSCE.NUMEL() = E;
    RSCE.NUMOBJ() = NO;
    RSCE.NUMBDY() = NB;
    GETP.IGEOTP = 2;
    const int nv = ndof * N + (ndof + 1) * NB;  // nodal values, then NDOF + 1 per die
    const std::map<item::RealItem, std::pair<int, int>> ri = {
        {item::TABDAT, {4, 1}},           {item::OBJREC, {100 * NO, 100}},
        {item::IFPAIR, {4 * NB * NB, 4}}, {item::CRVENT, {6, 6}},
        {item::RZ, {2 * N, 2}},           {item::URZ, {nv, ndof}},
        {item::NODFRC, {nv, ndof}},       {item::EPSRAT, {E, 1}}};
    const std::map<item::IntItem, std::pair<int, int>> ii = {
        {item::TABDIR, {4, 2}}, {item::OBJTBL, {20 * NO, 20}}, {item::BNDNOD, {8, 1}},
        {item::BNDELM, {8, 1}}, {item::ELMCON, {4 * E, 4}},    {item::NODCOD, {nv, ndof}},
        {item::CNPAIR, {7, 7}}};
    ADS1 = {};
    ADS2 = {};
    int pos = 1;
    for (const auto& [k, sz] : ri) {
      itemStart(k) = pos, rowLength(k) = sz.second;
      pos += sz.first;
    }
    rw.assign(static_cast<std::size_t>(pos), 0.0);
    itemStart(item::DTNODE) = 1, rowLength(item::DTNODE) = 1;
    rs.assign(N, 0.0);
    pos = 1;
    for (const auto& [k, sz] : ii) {
      itemStart(k) = pos, rowLength(k) = sz.second;
      pos += sz.first;
    }
    iw.assign(static_cast<std::size_t>(pos), 0);
    itemStart(item::NODBDY) = 1, rowLength(item::NODBDY) = 1;
    itemStart(item::NODSMK) = 1 + N, rowLength(item::NODSMK) = 1;
    is.assign(2 * N, 0);
    WORK = {};
    WORK.RWORK = rw.data(), WORK.nRWORK = static_cast<std::int64_t>(rw.size());
    WORK.IWORK = iw.data(), WORK.nIWORK = static_cast<std::int64_t>(iw.size());
    WORK.RSCR = rs.data(), WORK.nRSCR = static_cast<std::int64_t>(rs.size());
    WORK.ISCR = is.data(), WORK.nISCR = static_cast<std::int64_t>(is.size());

    const double xy[N][2] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}};
    for (int n = 1; n <= N; ++n)
      ritem(item::RZ)(1, n) = xy[n - 1][0], ritem(item::RZ)(2, n) = xy[n - 1][1];
    const int con[E][4] = {{1, 2, 5, 4}, {2, 3, 6, 5}};
    for (int e = 1; e <= E; ++e)
      for (int j = 1; j <= 4; ++j) iitem(item::ELMCON)(j, e) = con[e - 1][j - 1];
    View<std::int32_t> obj = iitem(item::OBJTBL);
    objWord(obj, 1, kObjState) = 1, objWord(obj, 1, kObjType) = kPlastic;
    objWord(obj, 1, kObjFirstNode) = 1, objWord(obj, 1, kObjLastNode) = N;
    objWord(obj, 1, kObjFirstElem) = 1, objWord(obj, 1, kObjLastElem) = E;
    objWord(obj, 1, kObjFirstBdy) = 1, objWord(obj, 1, kObjLastBdy) = 1;
    objWord(obj, 2, kObjState) = 1, objWord(obj, 2, kObjType) = kRigid;
    objWord(obj, 2, kObjFirstBdy) = 2, objWord(obj, 2, kObjLastBdy) = 2;
    const int loop[7] = {1, 2, 3, 6, 5, 4, 1};
    for (int p = 1; p <= 7; ++p) iitem(item::BNDNOD)(p) = loop[p - 1];
    bndry(dw::kind, 1) = 3, bndry(dw::nodeCount, 1) = 7, bndry(dw::firstNode, 1) = 1;
    bndry(dw::kind, 2) = 1, bndry(dw::movement, 2) = mt::speed;
    A.BNDRY = bndry.view();

    SSTU.DTSTEP(1) = 0.1;
    SSTU.DTSTEP(5) = 0.1;
    STEP.DTMAX() = 1.0;
    DBIS.DTCODE() = 77;
  }
  void TearDown() override {
    WORK = {};
    ADS1 = {};
    ADS2 = {};
    TSTW = {};
    DieTest::TearDown();
  }
  std::int32_t run() {
    TIMSTP(A, code, ndof);
    return code;
  }
  static void writeFile(const char* name, const char* text) { std::ofstream(name) << text; }
};

// ----- The planned increment stands -----

TEST_F(TimeStep, PlannedIncrementStandsAndLowersTheTimeLeft) {
  struct Case {
    double dt3, dt5, dtmax;
    int code;
    double dt1, dtmaxAfter;
  };
  const Case cases[] = {
      {0.0, 0.1, 1.0, 1, 0.1, 0.9},
      {0.5, 0.1, 1.0, 2, 0.1, 0.9},    // a second step value selects code 2
      {0.0, 0.05, 1.0, 1, 0.05, 0.9},  // the reference step caps the next increment
      {0.0, 0.2, 1.0, 1, 0.1, 0.9},    // a larger reference step does not
      {0.0, 0.05, 0.1, 1, 0.1, 0.0},   // the step is used up: the increment is left alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dt3 + 10 * c.dt5 + 100 * c.dtmax);
    SSTU.DTSTEP(1) = 0.1, SSTU.DTSTEP(2) = 7.0, SSTU.DTSTEP(3) = c.dt3, SSTU.DTSTEP(5) = c.dt5;
    STEP.DTMAX() = c.dtmax;
    for (int n = 1; n <= N; ++n) ritem(item::DTNODE)(n) = -3.0, iitem(item::NODBDY)(n) = 5;
    EXPECT_EQ(run(), c.code);
    EXPECT_EQ(DBIS.DTCODE(), c.code);
    EXPECT_DOUBLE_EQ(SSTU.DTSTEP(1), c.dt1);
    EXPECT_EQ(SSTU.DTSTEP(2), 0.0);
    EXPECT_NEAR(STEP.DTMAX(), c.dtmaxAfter, 1e-15);
    for (int n = 1; n <= N; ++n) {
      EXPECT_EQ(ritem(item::DTNODE)(n), 0.1);
      EXPECT_EQ(iitem(item::NODBDY)(n), 0);
    }
  }
  EXPECT_EQ(listing_, "");
}

// ----- Strain increment -----

TEST_F(TimeStep, StrainIncrementShortensToLimitOverRate) {
  STEP.DSTMAX() = 0.01;
  ritem(item::EPSRAT)(1) = 0.5, ritem(item::EPSRAT)(2) = 2.0;
  EXPECT_EQ(run(), 4);
  EXPECT_EQ(DBIS.DTCODE(), 4);
  EXPECT_DOUBLE_EQ(SSTU.DTSTEP(1), 0.005);
  EXPECT_DOUBLE_EQ(SSTU.DTSTEP(2), 0.1 - 0.005);
  EXPECT_DOUBLE_EQ(STEP.DTMAX(), 1.0 - 0.005);
  EXPECT_EQ(
      listing_,
      "\n TIME STEP IS DETERMINED BY STRAIN INCREMENT\n AT ELEMENT NUMBER     2 OF OBJECT   1\n");
}

TEST_F(TimeStep, StrainIncrementIgnoresIdleElementsRigidObjectsAndTies) {
  STEP.DSTMAX() = 0.05;
  View<std::int32_t> obj = iitem(item::OBJTBL);
  struct Case {
    double r1, r2;
    std::int32_t type;
    double start, cand;
    int flag;
  };
  const Case cases[] = {
      {0.0, 0.0, kPlastic, 0.1, 0.1, 0},  // no element deforms
      {5.0, 0.0, kRigid, 0.1, 0.1, 0},    // a rigid object is not scanned
      {2.0, 0.0, kPlastic, 0.1, 0.025, 1},
      {0.5, 1.0, kPlastic, 0.05, 0.05, 0},  // 0.05 / 1.0 equals the candidate: no decrease
  };
  for (const Case& c : cases) {
    ritem(item::EPSRAT)(1) = c.r1, ritem(item::EPSRAT)(2) = c.r2;
    objWord(obj, 1, kObjType) = c.type;
    double cand = c.start;
    std::int32_t flag = 0;
    DTSTRN(ritem(item::EPSRAT), obj, NO, cand, flag);
    EXPECT_DOUBLE_EQ(cand, c.cand);
    EXPECT_EQ(flag, c.flag);
  }
}

// ----- Volume change -----

TEST_F(TimeStep, VolumeChangeOfShrinkingElementOrObject) {
  // Node 6 moves down at unit speed: over 0.5 element 2 loses a quarter of its area
  // (the object an eighth of its area); the limits are per unit of DTMAX = 1.
  ritem(item::URZ)(2, 6) = -1.0;
  struct Case {
    double vchelm, vchobj;
    int code;
    double dt1;
    const char* text;
  };
  const Case cases[] = {
      {0.1, 0.0, 8, 0.5 * 0.05 / 0.25,
       "\n TIME STEP IS DETERMINED BY VOLUME CHANGE\n AT ELEMENT NUMBER     2 OF OBJECT   1\n"},
      {0.0, 0.1, 8, 0.5 * 0.05 / 0.125,
       "\n TIME STEP IS DETERMINED BY VOLUME CHANGE OF OBJECT     1\n"},
      {0.1, 0.1, 8, 0.5 * 0.05 / 0.25,
       "\n TIME STEP IS DETERMINED BY VOLUME CHANGE\n AT ELEMENT NUMBER     2 OF OBJECT   1\n"},
      {1.0, 0.0, 1, 0.5, ""},  // the change stays within the limit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    STEP.VCHELM() = c.vchelm, STEP.VCHOBJ() = c.vchobj;
    SSTU.DTSTEP(1) = SSTU.DTSTEP(5) = 0.5;
    STEP.DTMAX() = 1.0;
    listing_.clear();
    EXPECT_EQ(run(), c.code);
    EXPECT_NEAR(SSTU.DTSTEP(1), c.dt1, 1e-14);
    EXPECT_NEAR(SSTU.DTSTEP(2), 0.5 - c.dt1, 1e-14);
    EXPECT_EQ(listing_, c.text);
  }
}

// ----- Distance target -----

class DistanceTarget : public TimeStep {
 protected:
  void SetUp() override {
    TimeStep::SetUp();
    // Object 1's reference point is fixed at (0, 0), object 2's at (6, 8): 10 apart.
    View<double> rec = ritem(item::OBJREC);
    rec(56, 1) = 1, rec(51, 1) = 0.0, rec(52, 1) = 0.0;
    rec(56, 2) = 1, rec(51, 2) = 6.0, rec(52, 2) = 8.0;
    RUNLIM.DSTCRT(1) = 1, RUNLIM.DSTCRT(2) = 2, RUNLIM.DSTCRT(4) = 4.0;
  }
  double dtdist(double cand, std::int32_t& flag) {
    flag = 0;
    DTDIST(ritem(item::RZ), ritem(item::OBJREC), bndry.view(), iitem(item::OBJTBL), NO, cand, flag);
    return cand;
  }
};

TEST_F(DistanceTarget, TimeToReachTargetByDirectionMode) {
  struct Case {
    int mode;
    double vx, vy, target, expect;
  };
  const Case cases[] = {
      {0, -1, -2, 4, 6.0 / 2.2},  // approach along the line: (10 - 4) / |w.d / L|
      {0, 1, 2, 4, 6.0 / 2.2},    // separating: the speed is taken as a magnitude
      {1, -1, -2, 4, 2.0},        // x distance 6 to 4 at relative x speed 1
      {2, -1, -2, 4, 2.0},        // y distance 8 to 4 at relative y speed 2
      {1, 0, -2, 4, 5.0},         // no relative x motion: no limit
      {0, -1, -2, 12, 5.0},       // already inside the target distance
      {0, 0, 0, 4, 5.0},          // no relative motion
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode * 100 + c.vx * 10 + c.vy);
    RUNLIM.DSTCRT(3) = c.mode, RUNLIM.DSTCRT(4) = c.target;
    bndry(dw::velX, 2) = c.vx, bndry(dw::velY, 2) = c.vy;
    std::int32_t flag = 0;
    EXPECT_NEAR(dtdist(5.0, flag), c.expect, 1e-12);
    EXPECT_EQ(flag, c.expect < 5.0 ? 1 : 0);
  }
}

TEST_F(DistanceTarget, ReferencePointsAndMissingData) {
  bndry(dw::velY, 2) = -2.0;
  RUNLIM.DSTCRT(3) = 2;
  std::int32_t flag = 0;
  // A node as reference point: node 5 at (1, 1), y distance 7 to 4 at speed 2.
  ritem(item::OBJREC)(56, 1) = 2, ritem(item::OBJREC)(51, 1) = 5;
  EXPECT_NEAR(dtdist(5.0, flag), 1.5, 1e-12);
  EXPECT_EQ(flag, 1);
  // A node outside the mesh or an unknown point mode gives no reference point.
  ritem(item::OBJREC)(51, 1) = 9;
  EXPECT_EQ(dtdist(5.0, flag), 5.0);
  ritem(item::OBJREC)(56, 1) = 3;
  EXPECT_EQ(dtdist(5.0, flag), 5.0);
  ritem(item::OBJREC)(56, 1) = 1;
  // A smaller candidate stands.
  EXPECT_EQ(dtdist(1.0, flag), 1.0);
  EXPECT_EQ(flag, 0);
  // One object without a die row, an object number 0, or the same object twice: no limit.
  objWord(iitem(item::OBJTBL), 2, kObjFirstBdy) = 0;
  EXPECT_EQ(dtdist(5.0, flag), 5.0);
  objWord(iitem(item::OBJTBL), 2, kObjFirstBdy) = 2;
  RUNLIM.DSTCRT(2) = 0;
  EXPECT_EQ(dtdist(5.0, flag), 5.0);
  RUNLIM.DSTCRT(2) = 1;
  EXPECT_EQ(dtdist(5.0, flag), 5.0);
  EXPECT_EQ(flag, 0);
}

TEST_F(DistanceTarget, LaterBindingCriterionNamesTheIncrement) {
  // The strain increment cuts 0.1 to 0.05; the distance target (y distance 8 to 4 at
  // relative speed vy) cuts further only when it is stricter.
  STEP.DSTMAX() = 0.05;
  ritem(item::EPSRAT)(1) = 1.0;
  RUNLIM.DSTCRT(3) = 2;
  struct Case {
    double vy;
    int code;
    double dt1;
  };
  const Case cases[] = {{-100.0, 10, 0.04}, {-50.0, 4, 0.05}};
  for (const Case& c : cases) {
    bndry(dw::velY, 2) = c.vy;
    SSTU.DTSTEP(1) = 0.1;
    STEP.DTMAX() = 1.0;
    EXPECT_EQ(run(), c.code);
    EXPECT_NEAR(SSTU.DTSTEP(1), c.dt1, 1e-15);
    EXPECT_NEAR(SSTU.DTSTEP(2), 0.1 - c.dt1, 1e-15);
  }
}

// ----- Minimum ratio -----

TEST_F(TimeStep, MinimumRatioFloor) {
  // The strain increment alone would cut 0.1 to 1e-5.
  STEP.DSTMAX() = 1e-5;
  ritem(item::EPSRAT)(1) = 1.0;
  struct Case {
    std::int32_t phase;
    const char* file;
    double dt1;
  };
  const Case cases[] = {
      {0, nullptr, 1e-5},
      {1, nullptr, 0.01 * 0.1},  // phase transformation: no pass shorter than 1 %
      {0, "0.5\n", 0.05},
      {1, "0.5\n", 0.05},   // the file replaces the default ratio
      {0, "1.0\n", 0.1},    // every reduction undone
      {0, "none\n", 1e-5},  // no readable number: no floor
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "no file");
    std::remove("KAL_MINTIM.DAT");
    if (c.file) writeFile("KAL_MINTIM.DAT", c.file);
    HTTM.IPHASE() = c.phase;
    SSTU.DTSTEP(1) = SSTU.DTSTEP(5) = 0.1;
    STEP.DTMAX() = 1.0;
    EXPECT_EQ(run(), 4);  // the code still names the criterion
    EXPECT_NEAR(SSTU.DTSTEP(1), c.dt1, 1e-17);
    EXPECT_NEAR(SSTU.DTSTEP(2), 0.1 - c.dt1, 1e-15);
    EXPECT_NEAR(STEP.DTMAX(), 1.0 - c.dt1, 1e-15);
  }
}

TEST_F(TimeStep, RotatingDieWithRatioFileChangesNothing) {
  STEP.DSTMAX() = 1e-3;
  ritem(item::EPSRAT)(1) = 1.0;
  TSTW.IROTDF = 1;
  writeFile("KAL_MINTIM.DAT", "0.5\n");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(DBIS.DTCODE(), 77);
  EXPECT_EQ(SSTU.DTSTEP(1), 0.1);
  EXPECT_EQ(STEP.DTMAX(), 1.0);
  // Without the file the flag has no effect.
  std::remove("KAL_MINTIM.DAT");
  EXPECT_EQ(run(), 4);
  EXPECT_DOUBLE_EQ(SSTU.DTSTEP(1), 1e-3);
}

// The hammer limit reads the die forces where the die-force sums put them: the die section
// of NODFRC after the NDOF x NUMNP nodal values, NDOF + 1 values per die, also with a third
// velocity component. A blow energy of 0.05 against a power of 1 allows an increment of 0.05.
TEST_F(TimeStep, HammerLimitReadsTheDieForcesOfTheDieSection) {
  for (int n : {2, 3}) {
    SCOPED_TRACE(n);
    ndof = n;
    build();
    bndry(dw::movement, 2) = mt::hammer;
    bndry(dw::speed, 2) = 0.05;  // blow energy
    bndry(dw::dirY, 2) = -1.0, bndry(dw::velY, 2) = -1.0;
    bndry(dw::efficiency, 2) = 1.0;
    dieSection(ritem(item::NODFRC), ndof)(2, 2) = -1.0;  // power 1 along the blow
    EXPECT_EQ(run(), 5);
    EXPECT_NEAR(SSTU.DTSTEP(1), 0.05, 1e-15);
  }
  ndof = 2;
}

TEST_F(TimeStep, NodeContactAtOnceLeavesTheIncrementForAnotherPass) {
  // A zero planned increment: every node time is 0, so the pass is solved again.
  SSTU.DTSTEP(1) = 0.0, SSTU.DTSTEP(2) = 0.3;
  EXPECT_EQ(run(), -1);
  EXPECT_EQ(DBIS.DTCODE(), -1);
  EXPECT_EQ(SSTU.DTSTEP(2), 0.3);
  EXPECT_EQ(STEP.DTMAX(), 1.0);
}

// ----- Contact time -----

// Die row 2 becomes a flat top die over the squares, from (-1, y) to (3, y) (the body on
// its right), moving down at unit speed; the block is tested against it.
class DieOverBlock : public TimeStep {
 protected:
  void SetUp() override {
    TimeStep::SetUp();
    placeDie(1.5);
    ritem(item::IFPAIR)(1, pairRecord(1, 2, NB)) = 1.0;
    bndry(dw::entityCount, 2) = 1, bndry(dw::firstEntity, 2) = 1;
    bndry(dw::velY, 2) = -1.0;
    SSTU.DTSTEP(1) = SSTU.DTSTEP(5) = 0.6;
  }
  void placeDie(double y) {
    const double ent[6] = {1.0, -1.0, y, 3.0, y, 0.0};
    for (int w = 1; w <= 6; ++w) ritem(item::CRVENT)(w) = ent[w - 1];
  }
  View<std::int32_t> codes() { return View<std::int32_t>(iitem(item::NODCOD).data(), 2, 2 * N); }
};

TEST_F(DieOverBlock, IncrementIsCutSoTheTopNodesLandOnTheDie) {
  EXPECT_EQ(run(), 6);
  EXPECT_EQ(DBIS.DTCODE(), 6);
  EXPECT_NEAR(SSTU.DTSTEP(1), 0.5, 1e-12);
  EXPECT_NEAR(SSTU.DTSTEP(2), 0.1, 1e-12);
  EXPECT_NEAR(STEP.DTMAX(), 0.5, 1e-12);
  for (int n = 1; n <= N; ++n) {
    SCOPED_TRACE(n);
    const bool top = n >= 4;
    EXPECT_NEAR(ritem(item::DTNODE)(n), top ? 0.5 : 0.6, 1e-12);
    EXPECT_EQ(iitem(item::NODBDY)(n), top ? 2 : 0);
    // After the accepted increment the die surface is where the top nodes are.
    if (top) {
      EXPECT_NEAR(1.5 - SSTU.DTSTEP(1), ritem(item::RZ)(2, n), 1e-12);
    }
  }
  // The step loop's marking of the accepted increment puts the top nodes into contact.
  DTSLID(1, 2, 0.0);
  for (int n = 1; n <= N; ++n) EXPECT_EQ(codes()(2, n), n >= 4 ? -2 : 0) << n;
  EXPECT_NE(listing_.find("\n NODAL POINT     5 OF OBJECT     1 HAS CONTACTED WITH BOUNDARY    2"),
            std::string::npos)
      << listing_;
}

TEST_F(DieOverBlock, CodeNamesTheLastCriterionThatLoweredTheIncrement) {
  // The die cuts 0.6 to 0.5 (code 6); the strain increment DSTMAX / rate follows it.
  ritem(item::EPSRAT)(1) = 1.0;
  struct Case {
    double dstmax;
    int code;
    double dt1;
  };
  const Case cases[] = {
      {0.4, 4, 0.4},   // stricter: the strain increment decides
      {0.5, 6, 0.5},   // a tie: the earlier criterion keeps the code
      {0.55, 6, 0.5},  // looser: the contact time stands
      {0.0, 6, 0.5},   // switched off
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dstmax);
    STEP.DSTMAX() = c.dstmax;
    SSTU.DTSTEP(1) = SSTU.DTSTEP(5) = 0.6;
    STEP.DTMAX() = 1.0;
    EXPECT_EQ(run(), c.code);
    EXPECT_NEAR(SSTU.DTSTEP(1), c.dt1, 1e-12);
  }
}

TEST_F(DieOverBlock, SlidingErrorDecidesWithCodeThree) {
  // The die rests on the top nodes, which are in contact with it; node 5 drifts up into
  // the die at 0.1 and leaves the band of the tolerance 0.01 after 0.1.
  placeDie(1.0);
  bndry(dw::velY, 2) = 0.0;
  for (int n = 4; n <= 6; ++n) codes()(2, n) = -2;
  ritem(item::URZ)(2, 5) = 0.1;
  STEP.CNTTOL() = 0.01;
  IFNM.NIFREC = 1;
  const std::int32_t rec[7] = {4, 1, 2, 5, 1, 0, 0};  // node 5 is entry 5 of the loop
  for (int w = 1; w <= 7; ++w) iitem(item::CNPAIR)(w) = rec[w - 1];
  A.RUNA = iitem(item::CNPAIR);
  EXPECT_EQ(run(), 3);
  EXPECT_NEAR(SSTU.DTSTEP(1), 0.1, 1e-12);
  EXPECT_NEAR(ritem(item::DTNODE)(5), 0.1, 1e-12);
  DTSLID(1, 2, 0.0);
  EXPECT_NE(listing_.find(" TIME STEP IS DETERMINED BY SLIDING ERROR  OF NODAL POINT     5 OF "
                          "OBJECT     1"),
            std::string::npos)
      << listing_;
}

TEST_F(DieOverBlock, CodedAndPrescribedNodesAreNotTested) {
  codes()(1, 5) = -2;                    // already on this die
  codes()(1, 4) = 1, codes()(2, 4) = 1;  // fully prescribed
  codes()(2, 6) = 1;                     // one prescribed, one free: still tested
  EXPECT_EQ(run(), 6);
  EXPECT_NEAR(ritem(item::DTNODE)(4), 0.6, 1e-12);
  EXPECT_NEAR(ritem(item::DTNODE)(5), 0.6, 1e-12);
  EXPECT_NEAR(ritem(item::DTNODE)(6), 0.5, 1e-12);
}

// The separation list of the node-separation check (object, count, boundaries): the listed
// object's nodes are not tested against the listed boundaries, so the die no longer cuts the
// increment; a list of another object, of another boundary or with the die only past its
// count leaves the cut to 0.5.
TEST_F(DieOverBlock, SeparationListKeepsTheListedObjectsNodesFromTheListedBoundaries) {
  struct Case {
    std::int32_t object, count;
    std::vector<std::int32_t> boundaries;
    bool skipped;
  };
  const Case cases[] = {
      {0, 0, {}, false},  {1, 1, {2}, true},     {1, 2, {1, 2}, true}, {2, 1, {2}, false},
      {1, 1, {1}, false}, {1, 1, {1, 2}, false}, {1, 0, {2}, false},   {0, 1, {2}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.object << " " << c.count << " " << c.boundaries.size());
    SEPB.RELOBJ = c.object, SEPB.RELCNT = c.count, SEPB.RELLST = c.boundaries;
    SSTU.DTSTEP(1) = SSTU.DTSTEP(5) = 0.6;
    STEP.DTMAX() = 1.0;
    for (int n = 1; n <= N; ++n) ritem(item::DTNODE)(n) = 0.0, iitem(item::NODBDY)(n) = 0;
    const std::int32_t code = run();
    EXPECT_NEAR(SSTU.DTSTEP(1), c.skipped ? 0.6 : 0.5, 1e-12);
    if (!c.skipped) {
      EXPECT_EQ(code, 6);
    }
    for (int n = 4; n <= N; ++n) {
      EXPECT_NEAR(ritem(item::DTNODE)(n), c.skipped ? 0.6 : 0.5, 1e-12) << n;
      EXPECT_EQ(iitem(item::NODBDY)(n), c.skipped ? 0 : 2) << n;
    }
  }
  SEPB = {};
}

TEST_F(DieOverBlock, SwitchWordKeepsThePlannedIncrementWithTheContactCode) {
  STEP.DTSUB() = 1.0;
  EXPECT_EQ(run(), 6);
  EXPECT_EQ(SSTU.DTSTEP(1), 0.6);
  EXPECT_EQ(SSTU.DTSTEP(2), 0.0);
}

TEST_F(DieOverBlock, NodeOnTheDieMovingInIsContactedAndThePassRepeated) {
  placeDie(1.0);
  SOLD.ISTRTO = 0;
  EXPECT_EQ(run(), -1);
  EXPECT_EQ(DBIS.DTCODE(), -1);
  EXPECT_EQ(SSTU.DTSTEP(1), 0.6);
  EXPECT_EQ(STEP.DTMAX(), 1.0);
  EXPECT_EQ(SOLD.ISTRTO, 1);
  for (int n = 1; n <= N; ++n) EXPECT_EQ(codes()(2, n), n >= 4 ? -2 : 0) << n;
}

TEST_F(DieOverBlock, AxisNodesAreMarkedOnlyForAxisymmetricGeometry) {
  // Nodes 5 and 6 moved onto the axis x = 0 (boundary loop 1, 2, 3, 6, 5, 4): nodes 4
  // (neighbours 5, 1) and 5 (neighbours 6, 4) lie with both neighbours on it; node 6 has
  // node 3 beside it and node 1 node 2.
  std::vector<std::int32_t> marks(N + 1, 0);
  GETP.IGEOTP = 1;
  ritem(item::RZ)(1, 5) = 0.0, ritem(item::RZ)(1, 6) = 0.0;
  AXSMRK(bndry.view(), ritem(item::RZ), iitem(item::OBJTBL), iitem(item::BNDNOD), NO, marks);
  EXPECT_EQ(marks, (std::vector<std::int32_t>{0, 0, 0, 0, 1, 1, 0}));
  std::fill(marks.begin(), marks.end(), 0);
  GETP.IGEOTP = 2;
  AXSMRK(bndry.view(), ritem(item::RZ), iitem(item::OBJTBL), iitem(item::BNDNOD), NO, marks);
  EXPECT_EQ(marks, std::vector<std::int32_t>(N + 1, 0));
}

// ----- Limits of models that this build does not carry -----

TEST_F(TimeStep, UnavailableLimitsStopAndUnusedOnesPass) {
  struct Case {
    const char* what;
    void (*setup)(TimeStep&);
    bool stops;
  };
  const Case cases[] = {
      // A die outline without entities gives no node a time.
      {"pair word", [](TimeStep&) { ritem(item::IFPAIR)(1, pairRecord(1, 2, NB)) = 1.0; }, false},
      // Self contact of a still block: no node reaches its own boundary.
      {"self contact", [](TimeStep&) { ritem(item::IFPAIR)(1, pairRecord(1, 1, NB)) = 1.0; },
       false},
      {"pair word of an outline",
       [](TimeStep&) { ritem(item::IFPAIR)(1, pairRecord(2, 1, NB)) = 1.0; }, false},
      {"pair word under induction",
       [](TimeStep&) {
         ritem(item::IFPAIR)(1, pairRecord(1, 2, NB)) = 1.0;
         HTTM.IHEATK() = 2, DRVSW.INDSW = 1;
       },
       false},
      // A hammer or screw press without die forces: no energy limit.
      {"hammer",
       [](TimeStep& t) {
         t.bndry(dw::movement, 2) = mt::hammer;
         t.bndry(dw::efficiency, 2) = 1.0;
       },
       false},
      {"screw press",
       [](TimeStep& t) {
         t.bndry(dw::movement, 2) = mt::screwPress;
         t.bndry(dw::efficiency, 2) = 1.0;
       },
       false},
      // A spring die standing still at its origin: no spring event.
      {"spring die",
       [](TimeStep& t) {
         t.bndry(dw::movement, 2) = mt::spring;
         DIES.NSPRNG = 1;
       },
       false},
      // A pair record whose slave node is not on its master: nothing walked.
      {"contact pairs",
       [](TimeStep& t) {
         IFNM.NIFREC = 1, STEP.CNTTOL() = 0.01;
         const std::int32_t rec[7] = {4, 1, 2, 1, 1, 0, 0};
         for (int w = 1; w <= 7; ++w) iitem(item::CNPAIR)(w) = rec[w - 1];
         t.A.RUNA = iitem(item::CNPAIR);
       },
       false},
      {"contact pairs without tolerance", [](TimeStep&) { IFNM.NIFREC = 1; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    build();
    c.setup(*this);
    listing_.clear();
    if (c.stops) {
      EXPECT_THROW(run(), ProcessEnd);
      EXPECT_NE(listing_.find(" is not available in this build"), std::string::npos);
    } else {
      EXPECT_EQ(run(), 1);
      EXPECT_EQ(SSTU.DTSTEP(1), 0.1);
    }
  }
}

}  // namespace
}  // namespace kal
