// A user friction routine: this test program links its own build of the boundary-value hooks
// (in place of the kit's usr_bcc, as a user of the engine does), whose routine 1 returns a
// friction value made of its arguments. The interface coefficients must call it with the
// contact point's data and use what it returns, for the pair record, the second coefficient
// of combined friction and both kinds of friction windows.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/object_record.h"
#include "fem2d/common/object_table.h"
#include "fem2d/contact/interface_coefficients.h"
#include "user_routine/user_hooks.h"

namespace kal {

namespace {
// What the last call of routine 1 received.
struct Call {
  int count = 0;
  std::int32_t n1 = 0, n2 = 0, domain = 0, quantity = 0, ndof = 0, element = 0, usvRow = 0;
  double time = 0.0;
  const void* codes = nullptr;
  const void* coordinates = nullptr;
} last;
}  // namespace

// The test build of the hook family: the kit's dispatch, a routine 1 of the user's own.
void USRBCC(double& result, void* a2, void* a3, void* a4, void* a5, void* a6, void* a7, void* a8,
            void* a9, void* a10, void* a11, void* a12, void* a13, void* time, std::int32_t& num,
            std::int32_t& domain, std::int32_t& quantity, void* a18) {
  if (hookRoutine(Hook::BCC, num) == 2) {
    USRBCC2(result, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, time, domain, quantity,
            a18);
    return;
  }
  USRBCC1(result, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, time, domain, quantity, a18);
}

// The user's friction: 0.01 per slave node number plus the time.
void USRBCC1(KAL_USRBCC_ARGS) {
  (void)a5, (void)a7, (void)a8, (void)a10, (void)a11, (void)a13;
  ++last.count;
  last.n1 = *static_cast<std::int32_t*>(a2);
  last.n2 = *static_cast<std::int32_t*>(a3);
  last.codes = a4;
  last.coordinates = a6;
  last.usvRow = *static_cast<std::int32_t*>(a9);
  last.element = *static_cast<std::int32_t*>(a12);
  last.time = *static_cast<double*>(time);
  last.domain = domain;
  last.quantity = quantity;
  last.ndof = *static_cast<std::int32_t*>(a18);
  result = 0.01 * (last.n1 + last.n2) + last.time;
}

void USRBCC2(KAL_USRBCC_ARGS) {
  (void)a2, (void)a3, (void)a4, (void)a5, (void)a6, (void)a7, (void)a8, (void)a9, (void)a10,
      (void)a11, (void)a12, (void)a13, (void)time, (void)domain, (void)quantity, (void)a18;
  result = 0.0;
}

namespace {
// What the last heat-transfer routine call received: its routine number, domain and preset.
struct HeatCall {
  int count = 0;
  std::int32_t num = 0, domain = 0, n1 = 0;
  double preset = 0.0;
} lastHeat;
}  // namespace

// The user's heat-transfer coefficient: the preset plus the routine number.
void USRBC2(double& result, void* a2, void* a3, void* a4, void* a5, void* a6, void* a7, void* a8,
            void* a9, void* a10, void* a11, void* a12, void* a13, void* time, std::int32_t& num,
            std::int32_t& domain, std::int32_t& quantity, void* a18, void* a19) {
  (void)a3, (void)a4, (void)a5, (void)a6, (void)a7, (void)a8, (void)a9, (void)a10, (void)a11,
      (void)a12, (void)a13, (void)time, (void)quantity, (void)a18, (void)a19;
  ++lastHeat.count;
  lastHeat.num = num, lastHeat.domain = domain, lastHeat.preset = result;
  lastHeat.n1 = *static_cast<std::int32_t*>(a2);
  result += num;
}

namespace {

struct Point {
  std::vector<std::int32_t> codes = std::vector<std::int32_t>(30, 0);
  std::vector<double> rz = std::vector<double>(30, 0.0);
  UserPointData user;
  ContactPoint C;
  Point() {
    user.NDCODE = View<std::int32_t>(codes.data(), 3, 30);
    user.RZ = View<double>(rz.data(), 2, 30);
    user.NDOF = 3;
    user.element = 17;
    user.usvRow = 5;
    user.time = 2.5;
    C.b1 = 1;
    C.count = 2;
    C.nodes[0] = 11, C.nodes[1] = 12;
    C.xy[0][0] = 0.2, C.xy[0][1] = 0.5, C.xy[1][0] = 0.4, C.xy[1][1] = 0.5;
    C.user = &user;
  }
};

TEST(UserFriction, TheRecordsNegativeCodeCallsTheUserRoutineAndUsesItsValue) {
  std::vector<double> rec(40, 0.0);
  rec[ifw::flag - 1] = 1.0;
  rec[ifw::frictionType - 1] = 2.0;
  rec[ifw::frictionValue - 1] = 0.7;  // the constant is not used
  rec[ifw::frictionCode - 1] = -1.0;
  Point p;
  ContactPointState S;
  FrictionCoefficients c;
  last = {};
  frictionCoefficients(InterfaceRecord{rec.data()}, {}, {}, S, {}, p.C, c);
  EXPECT_EQ(last.count, 1);
  EXPECT_EQ(c.type, 2);
  EXPECT_DOUBLE_EQ(c.value, 0.01 * 23 + 2.5);
  EXPECT_EQ(last.n1, 11);
  EXPECT_EQ(last.n2, 12);
  EXPECT_EQ(last.domain, 1);    // mechanical
  EXPECT_EQ(last.quantity, 2);  // the interface friction coefficient
  EXPECT_EQ(last.ndof, 3);
  EXPECT_EQ(last.element, 17);
  EXPECT_EQ(last.usvRow, 5);
  EXPECT_EQ(last.codes, p.codes.data());
  EXPECT_EQ(last.coordinates, p.rz.data());
  // A one-node contact hands the node twice; routine number 2 returns 0.
  p.C.count = 1;
  rec[ifw::frictionCode - 1] = -2.0;
  c.value = 9.0;
  frictionCoefficients(InterfaceRecord{rec.data()}, {}, {}, S, {}, p.C, c);
  EXPECT_EQ(c.value, 0.0);
  rec[ifw::frictionCode - 1] = -3.0;  // any other number: routine 1
  frictionCoefficients(InterfaceRecord{rec.data()}, {}, {}, S, {}, p.C, c);
  EXPECT_EQ(last.n2, 11);
  EXPECT_DOUBLE_EQ(c.value, 0.22 + 2.5);
  // Combined friction: the second coefficient from the user routine, the first constant.
  rec[ifw::frictionCode - 1] = 0.0;
  rec[ifw::frictionType - 1] = 4.0;
  rec[ifw::secondCode - 1] = -1.0;
  frictionCoefficients(InterfaceRecord{rec.data()}, {}, {}, S, {}, p.C, c);
  EXPECT_EQ(c.value, 0.7);
  EXPECT_DOUBLE_EQ(c.second, 0.22 + 2.5);
  // Without the run's data the routine gets the nodes and the current time.
  ADS2.TIMNOW = 4.0;
  p.C.user = nullptr;
  EXPECT_DOUBLE_EQ(userFriction(p.C, 1), 0.22 + 4.0);
  EXPECT_EQ(last.codes, nullptr);
  ADS2.TIMNOW = 0.0;
}

TEST(UserFriction, WindowsNameTheUserRoutine) {
  // Window 1: a pair window (kind 1) around the contact point with a negative law code;
  // window 2: a kind-7 window of a boundary segment with user routine word 2.
  std::vector<double> win(2 * 20, 0.0), pts = {0, 0, 1, 0, 1, 1, 0, 1};
  auto word = [&](int w, int k) -> double& { return win[std::size_t(20 * (w - 1) + k - 1)]; };
  word(1, 1) = 1, word(1, 2) = 1, word(1, 3) = 4, word(1, 7) = 3, word(1, 10) = -1;
  word(2, 1) = 7, word(2, 2) = -1, word(2, 14) = 2;
  std::vector<double> objrec(86, 0.0), bndry(10, 0.0);
  std::vector<std::int32_t> segcod = {9}, wnm = {1}, objtbl(kObjRowLength, 0), bndnod = {11, 12};
  bndry[2] = 2, bndry[3] = 1;
  View<std::int32_t> OT(objtbl.data(), kObjRowLength, kObjRowLength);
  objWord(OT, 1, kObjFirstBdy) = 1;
  objWord(OT, 1, kObjLastBdy) = 1;
  objrec[orec::firstFrictionWindow - 1] = 2;
  FrictionWindows W;
  W.BCWIN = View<double>(win.data(), 20, 40);
  W.WINPTS = View<double>(pts.data(), 2, 8);
  W.OBJREC = View<double>(objrec.data(), 86, 86);
  W.BNDRY = View<double>(bndry.data(), 10, 10);
  W.SEGCOD = View<std::int32_t>(segcod.data(), 1, 1);
  W.BNDWNM = View<std::int32_t>(wnm.data(), 1, 1);
  W.OBJTBL = OT;
  W.BNDNOD = View<std::int32_t>(bndnod.data(), 1, 2);
  W.NW = 20, W.objRow = 86, W.bndRow = 10, W.count = 2, W.NUMOBJ = 1;
  std::vector<double> rec(40, 0.0);
  rec[ifw::flag - 1] = 1.0;
  rec[ifw::frictionType - 1] = 1.0;
  rec[ifw::frictionValue - 1] = 0.7;
  rec[ifw::windowSwitch - 1] = 1.0;
  rec[ifw::firstWindow - 1] = 1.0;
  rec[ifw::lastWindow - 1] = 1.0;
  Point p;
  ContactPointState S;
  FrictionCoefficients c;
  // The segment (11, 12) has its window: the segment window's user routine has the last word.
  last = {};
  frictionCoefficients(InterfaceRecord{rec.data()}, {}, {}, S, W, p.C, c);
  EXPECT_EQ(last.count, 2);  // the pair window's, then the segment window's
  EXPECT_EQ(c.type, 2);
  EXPECT_DOUBLE_EQ(c.value, 0.23 + 2.5);
  // Outside the pair window and on a segment without a window: the record's constant.
  p.C.xy[0][0] = p.C.xy[1][0] = 3.0;
  wnm[0] = 0;
  last = {};
  frictionCoefficients(InterfaceRecord{rec.data()}, {}, {}, S, W, p.C, c);
  EXPECT_EQ(last.count, 0);
  EXPECT_EQ(c.type, 1);
  EXPECT_EQ(c.value, 0.7);
  // Inside the pair window only: its user routine and its friction type.
  p.C.xy[0][0] = 0.2, p.C.xy[1][0] = 0.4;
  frictionCoefficients(InterfaceRecord{rec.data()}, {}, {}, S, W, p.C, c);
  EXPECT_EQ(last.count, 1);
  EXPECT_EQ(c.type, 3);
  EXPECT_DOUBLE_EQ(c.value, 0.23 + 2.5);
}

// The heat-transfer window of the contact segment names user routine 5 (word 2): the routine
// gets the window's word 18 as its preset, and its value is the coefficient.
TEST(UserFriction, HeatTransferWindowOfTheSegmentNamesTheUserRoutine) {
  std::vector<double> win(20, 0.0), objrec(86, 0.0), bndry(10, 0.0);
  win[1] = 5.0, win[16] = 1.0, win[17] = 333.0;
  std::vector<std::int32_t> bndseg = {4}, wnt = {1}, objtbl(kObjRowLength, 0), bndnod = {11, 12};
  bndry[2] = 2, bndry[3] = 1;
  View<std::int32_t> OT(objtbl.data(), kObjRowLength, kObjRowLength);
  objWord(OT, 1, kObjFirstBdy) = objWord(OT, 1, kObjLastBdy) = 1;
  objrec[orec::firstHeatWindow - 1] = objrec[orec::lastHeatWindow - 1] = 1.0;
  BoundaryWindows W;
  W.BCWIN = View<double>(win.data(), 20, 20);
  W.OBJREC = View<double>(objrec.data(), 86, 86);
  W.BNDRY = View<double>(bndry.data(), 10, 10);
  W.BNDSEG = View<std::int32_t>(bndseg.data(), 1, 1);
  W.BNDWNT = View<std::int32_t>(wnt.data(), 1, 1);
  W.OBJTBL = OT;
  W.BNDNOD = View<std::int32_t>(bndnod.data(), 1, 2);
  W.NW = 20, W.objRow = 86, W.bndRow = 10, W.count = 1, W.NUMOBJ = 1;
  std::vector<double> rec(40, 0.0);
  rec[ifw::flag - 1] = 1.0, rec[ifw::heatValue - 1] = 7.0;
  Point p;
  ContactPointState S;
  lastHeat = {};
  const HeatTransferCoefficient k = IFCOHT(InterfaceRecord{rec.data()}, {}, {}, S, p.C, W);
  EXPECT_EQ(lastHeat.count, 1);
  EXPECT_EQ(lastHeat.num, 5);
  EXPECT_EQ(lastHeat.domain, 2);  // thermal
  EXPECT_EQ(lastHeat.preset, 333.0);
  EXPECT_EQ(lastHeat.n1, 11);
  EXPECT_EQ(k.h, 338.0);
  // Word 2 at 0 names no routine: the window's code 1 value.
  win[1] = 0.0;
  lastHeat = {};
  EXPECT_EQ(IFCOHT(InterfaceRecord{rec.data()}, {}, {}, S, p.C, W).h, 333.0);
  EXPECT_EQ(lastHeat.count, 0);
}

}  // namespace
}  // namespace kal
