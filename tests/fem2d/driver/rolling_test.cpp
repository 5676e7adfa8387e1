// The rolling module on small in-memory runs: the set-up (mode word, section count, roll
// entries, torque-controlled rolls, control files), the Z-rate iteration of a section and its
// step summary.
#include "fem2d/driver/rolling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/database_blocks.h"
#include "fem2d/common/die_words.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_record.h"
#include "fem2d/common/object_table.h"
#include "fem2d/element/blocks.h"
#include "lib2d/process.h"
#include "lib2d/units.h"
#include "tests/support/item_run.h"
#include "tests/support/scratch.h"
#include "tests/support/stop_capture.h"

namespace kal {
namespace {

constexpr int kBdyWords = 80, kPairWords = 10;

bool has(const std::string& listing, const std::string& text) {
  return listing.find(text) != std::string::npos;
}

// Object 1 a plastic workpiece on record 1; object 2 on record 2 of the given type with the
// speed flag and angular speed given; the driven interface (type 2) of the pair (2, 1) with
// friction 0.3.
struct SetUpRun : test::ItemRun {
  SetUpRun(int mode, int sections, int secondType, double speedFlag)
      : ItemRun({{item::BNDRY, {2 * kBdyWords, kBdyWords}},
                 {item::IFPAIR, {4 * kPairWords, kPairWords}}},
                {{item::RUNCTI, {100, 1}}, {item::OBJTBL, {40, 20}}}) {
    RSCE = {};
    RSCE.NUMOBJ() = 2;
    RSCE.NUMBDY() = 2;
    GETP = {};
    STOPC = {};
    SOLD = {};
    SOLD.ITRMTH = 2;
    ROLMOD = {};
    RVPW = {};
    i(item::RUNCTI, 87) = mode;
    i(item::RUNCTI, 88) = sections;
    for (int o = 1; o <= 2; ++o) {
      ir(item::OBJTBL, kObjState, o) = 1;
      ir(item::OBJTBL, kObjFirstBdy, o) = o;
    }
    ir(item::OBJTBL, kObjType, 1) = kPlastic;
    ir(item::OBJTBL, kObjType, 2) = secondType;
    rr(item::BNDRY, dw::rotKind, 2) = speedFlag;
    rr(item::BNDRY, dw::omega, 2) = 2.5;
    rr(item::BNDRY, dw::dirY, 2) = -1.0;
    rr(item::BNDRY, dw::refY, 2) = 104.0;
    const std::int64_t pair = 2 + (1 - 1) * 2;
    r(item::IFPAIR, (pair - 1) * kPairWords + pw::contact) = 2.0;
    r(item::IFPAIR, (pair - 1) * kPairWords + 4) = 0.3;
  }
};

TEST(RollingSetUp, ModeSectionsRollsAndControlFiles) {
  test::StopCapture capture(3);
  ASSERT_TRUE(capture.dir.ok());
  std::string& listing = capture.listing;
  struct Case {
    const char* name;
    int mode, sections, secondType;
    double speedFlag;
    const char* file;  // control file written before the set-up
    const char* text;  //   and its content
    int steps;         // the loop's step count afterwards (10 before)
    int error;
    bool tables;
    int method;          // iteration method afterwards
    const char* shown;   // a listing line, nullptr: the listing stays empty
    bool stops = false;  // a read error of the control file
  };
  const std::vector<Case> cases = {
      {"plain forging", 0, 0, kRigid, 1.0, nullptr, nullptr, 10, 0, false, 2, nullptr},
      {"rolling, default sections", 1, 0, kRigid, 1.0, nullptr, nullptr, 20, 0, true, 2,
       "*INFO: 2.5D ROLLING MODULE"},
      {"rolling, stored sections", 1, 7, kRigid, 1.0, nullptr, nullptr, 7, 0, true, 2,
       "*INFO: NUMBER OF SECTIONS:           7"},
      {"mode stored negative", -1, 0, kRigid, 1.0, nullptr, nullptr, 10, 0, true, 2,
       "NUMBDY,NUMOBJ=           2           2"},
      {"elastic object", 1, 0, kElastic, 1.0, nullptr, nullptr, 20, 1, true, 2, nullptr},
      {"torque-controlled roll", 1, 0, kRigid, 0.0, nullptr, nullptr, 20, 0, true, 1,
       "*INFO: N-R ITERATION WILL BE USED"},
      {"iteration switch in a forging run", 0, 0, kRigid, 1.0, "KAL_IRGTYP.DAT", "1 2\n", 10, 0,
       false, 1, "IRGTYP, JRGTYP :           1           2"},
      {"edge nodes free", 1, 0, kRigid, 1.0, "KAL_INOD25_OFF.DAT", "", 20, 0, true, 2,
       "*INFO: KAL_INOD25_OFF.DAT exists"},
      {"factor file", 1, 0, kRigid, 1.0, "KAL_GPSFM.DAT", "2.0 9.0\n", 20, 0, true, 2,
       "*INFO: KAL_GPSFM.DAT exists:GPSFM =   2.0000000000000000"},
      {"slice file without its value", 1, 0, kRigid, 1.0, "KAL_MSLICE.DAT", "", 20, 0, true, 2,
       "ERROR in reading KAL_MSLICE.DAT", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    listing.clear();
    SetUpRun run(c.mode, c.sections, c.secondType, c.speedFlag);
    if (c.file) capture.dir.write(c.file, c.text);
    std::int32_t steps = 10, error = 0;
    bool stopped = false;
    try {
      ROL25S(steps, error);
    } catch (const ProcessEnd&) {
      stopped = true;
    }
    if (c.file) std::remove(c.file);
    ASSERT_EQ(stopped, c.stops) << listing;
    if (c.shown) {
      EXPECT_TRUE(has(listing, c.shown)) << listing;
    }
    if (c.stops) continue;
    if (!c.shown && !c.file && c.mode == 0) {
      EXPECT_EQ(listing, "");
    }
    EXPECT_EQ(steps, c.steps);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(ROLMOD.tables(), c.tables);
    EXPECT_EQ(SOLD.ITRMTH, c.method);
    if (!c.tables || c.file || c.secondType != kRigid) continue;
    // The roll entry of record 2: its speed, its centre, the friction of its driven interface.
    const bool torque = c.speedFlag == 0.0;
    EXPECT_EQ(ROLMOD.igpsrl(rgw::record, 2), c.secondType == kRigid ? 2 : 0);
    EXPECT_EQ(ROLMOD.igpsrl(rgw::record, 1), 0);
    EXPECT_DOUBLE_EQ(ROLMOD.roldat(rdw::omega, 2), torque ? 10.0 : 2.5);
    EXPECT_DOUBLE_EQ(ROLMOD.roldat(rdw::centre, 2), 104.0);
    EXPECT_DOUBLE_EQ(ROLMOD.roldat(rdw::friction, 2), 0.3);
    EXPECT_EQ(ROLMOD.JRGTYP, torque ? 2 : 1);
    EXPECT_DOUBLE_EQ(run.rr(item::BNDRY, dw::omega, 2), torque ? 10.0 : 2.5);
    EXPECT_DOUBLE_EQ(RVPW.ZFACT, 3.0);
  }
  // The pass file replaces mode, sections, the roll entry and the factor; a tolerance of 0
  // becomes 0.001.
  SetUpRun run(0, 0, kRigid, 1.0);
  capture.dir.write("KAL_2DB3DN.DAT", "1 12\n1\n2\n3.0 90.0 0.2 0.5\n2\n0.0\n2.5\n");
  std::int32_t steps = 10, error = 0;
  ROLMOD.ISEC = 7, ROLMOD.VZ = 3.0;  // left by an earlier run in this process
  ROL25S(steps, error);
  EXPECT_EQ(ROLMOD.ISEC, 0);
  EXPECT_EQ(ROLMOD.VZ, 0.0);
  std::remove("KAL_2DB3DN.DAT");
  EXPECT_EQ(GETP.IROL25(), 1);
  EXPECT_EQ(steps, 12);
  EXPECT_DOUBLE_EQ(ROLMOD.roldat(rdw::omega, 2), 3.0);
  EXPECT_DOUBLE_EQ(ROLMOD.roldat(rdw::centre, 2), 90.0);
  EXPECT_DOUBLE_EQ(ROLMOD.roldat(rdw::friction, 2), 0.2);
  EXPECT_DOUBLE_EQ(ROLMOD.PASDAT(pdw::start), 0.5);
  EXPECT_DOUBLE_EQ(ROLMOD.TOL25, 0.001);
  EXPECT_DOUBLE_EQ(RVPW.ZFACT, 2.5);
}

// The Z-rate iteration on a section of one plate (object 1, nodes 1..4) under one roll
// (record 2, radius 100, theta0 0.1 over 10 sections of 0.01 each, friction factor 0.2):
// nodes 3 and 4 touch the roll with nodal forces (3, 4) and (0, 5).
struct SectionRun : test::ItemRun {
  SectionRun()
      : ItemRun({{item::URZ, {8, 2}},
                 {item::NODFRC, {8, 2}},
                 {item::OBJREC, {2 * 40, 40}},
                 {item::BNDRY, {2 * kBdyWords, kBdyWords}}},
                {{item::OBJTBL, {40, 20}}, {item::NODCOD, {8, 2}}}) {
    RSCE = {};
    RSCE.NUMOBJ() = 2;
    RSCE.NUMBDY() = 2;
    ROLMOD = {};
    RVPW = {};
    ROLMOD.makeTables(2);
    ROLMOD.ICROLL = 2;
    ROLMOD.NSEC = 10;
    ROLMOD.ISEC = 3;
    ROLMOD.roldat(rdw::radius, 2) = 100.0;
    ROLMOD.roldat(rdw::omega, 2) = 1.0;
    ROLMOD.roldat(rdw::friction, 2) = 0.2;
    ROLMOD.roldat(rdw::angle, 2) = 0.1;
    ROLMOD.PASDAT(pdw::passTime) = 0.1;
    ROLMOD.PASDAT(pdw::sectionTime) = 0.01;
    ir(item::OBJTBL, kObjState, 1) = 1;
    ir(item::OBJTBL, kObjType, 1) = kPlastic;
    ir(item::OBJTBL, kObjFirstNode, 1) = 1;
    ir(item::OBJTBL, kObjLastNode, 1) = 4;
    ir(item::OBJTBL, kObjState, 2) = 1;
    ir(item::OBJTBL, kObjType, 2) = kRigid;
    ir(item::OBJTBL, kObjFirstBdy, 2) = 2;
    ir(item::NODCOD, 2, 3) = -2;
    ir(item::NODCOD, 2, 4) = -2;
    rr(item::NODFRC, 1, 3) = 3.0, rr(item::NODFRC, 2, 3) = 4.0;
    rr(item::NODFRC, 2, 4) = 5.0;
  }
  double& zrate() { return rr(item::OBJREC, orec::gpsValue, 1); }
};

TEST(RollingZRate, DampedStepThenSecantAndItsGuards) {
  test::StopCapture capture(3);
  SectionRun run;
  // Slice between the ends of sections 3 and 4; friction force P = 0.2 x DZ25 x (5 + 5) / 2.
  const double dz = 100.0 * std::fabs(std::sin(0.07) - std::sin(0.06));
  const double P = 0.2 * dz * 10.0 * 0.5;
  ROLMOD.GPSFZ0 = 4.0, ROLMOD.GPSFF0 = 1.0;  // D0 = 3
  // A section whose out-of-plane force is linear in Z: FZ = 2 + 8 Z.
  auto solve = [&](double z) {
    RVPW.GPSFZ = 2.0 + 8.0 * z;
    RVPW.GPSAZ = 8.0;
  };
  run.zrate() = 0.5;
  solve(0.5);
  std::int32_t converged = 0;
  ROL25Z(converged, 1);
  EXPECT_NEAR(ROLMOD.DZ25, dz, 1e-12);
  // Damped: Z + 0.1 (D0 - FZ + P) / AZ.
  const double z1 = 0.5 + double(0.1f) * (3.0 - 6.0 + P) / 8.0;
  EXPECT_NEAR(run.zrate(), z1, 1e-12);
  EXPECT_EQ(converged, 0);
  // Secant through the two solutions: exact for a linear section, the root of
  // FZ - P - D0 = 0, and the next call sees the residual vanish.
  solve(z1);
  ROL25Z(converged, 2);
  const double root = (3.0 + P - 2.0) / 8.0;
  EXPECT_NEAR(run.zrate(), root, 1e-12);
  EXPECT_EQ(converged, 0);
  solve(root);
  ROL25Z(converged, 3);
  EXPECT_EQ(converged, 1);
  EXPECT_NEAR(run.zrate(), root, 1e-12);
  // A secant root below 0 gives 0.
  ROLMOD.GPSFZ0 = -40.0;
  run.zrate() = 0.2;
  solve(0.2);
  converged = 0;
  ROL25Z(converged, 1);
  const double za = run.zrate();
  solve(za);
  ROL25Z(converged, 2);
  EXPECT_EQ(run.zrate(), 0.0);
  // Two solutions at one Z-rate: no secant (slope undefined), the damped step stands.
  ROLMOD.GPSFZ0 = 4.0;
  run.zrate() = 0.3;
  solve(0.3);
  ROL25Z(converged, 1);
  run.zrate() = 0.3;
  ROL25Z(converged, 2);
  EXPECT_NEAR(run.zrate(), 0.3 + double(0.1f) * (3.0 - 4.4 + P) / 8.0, 1e-12);
  // A section that the roll grips with one node direction only: Z-rate 0, converged.
  run.ir(item::NODCOD, 2, 4) = 0;
  run.zrate() = 0.3;
  converged = 0;
  ROL25Z(converged, 1);
  EXPECT_EQ(run.zrate(), 0.0);
  EXPECT_EQ(converged, 1);
  EXPECT_TRUE(has(capture.listing, "ZRATE IS ZERO"));
  // A torque-controlled roll: the Z-rate is never changed.
  run.ir(item::NODCOD, 2, 4) = -2;
  ROLMOD.JRGTYP = 2;
  run.zrate() = 0.3;
  converged = 0;
  ROL25Z(converged, 1);
  EXPECT_EQ(run.zrate(), 0.3);
  EXPECT_EQ(converged, 1);
}

// The step summary of section 4 of that pass (roll closing d = R (1 - cos theta0) over
// ZTIME): rolling force DZ25 x (sum of the contact forces in the roll's direction, 4 + 5) and
// torque L F / 2 with the first-contact distance L = 7, for the share of the section's time
// span that the increment covers; a section solved in several increments counts its force
// once over all of them.
TEST(RollingSummary, ForceAndTorqueForTheShareOfTheSection) {
  struct Case {
    const char* name;
    std::int32_t isec;           // section of the increments
    std::vector<double> shares;  // increments as shares of the section's time span
    double counted;              // share of the section's force accumulated
  };
  const std::vector<Case> cases = {
      {"one increment for the section", 4, {1.0}, 1.0},
      {"a short first increment, then the rest", 4, {1e-4, 1.0 - 1e-4}, 1.0},
      {"two halves", 4, {0.5, 0.5}, 1.0},
      {"half of the section so far", 4, {0.5}, 0.5},
      {"past the end of the pass: the whole slice", 11, {0.25}, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::StopCapture capture(3);
    SectionRun run;
    const double R = 100.0, theta0 = 0.1, d = R * (1.0 - std::cos(theta0));
    ROLMOD.roldat(rdw::reduction, 2) = d;
    ROLMOD.roldat(rdw::distance, 2) = 7.0;
    ROLMOD.ISEC = c.isec;
    auto angle = [&](double i) { return theta0 - 0.01 * i; };
    const double span = R * (std::cos(angle(c.isec)) - std::cos(angle(c.isec - 1))) / (d / 0.1);
    const double slice = R * std::fabs(std::sin(angle(c.isec)) - std::sin(angle(c.isec - 1)));
    std::vector<double> rows(2 * kHeaderTorqueSum, 0.0);
    const View<double> OBJHDR(rows.data(), kHeaderTorqueSum, std::int64_t(rows.size()));
    double torque = 0.0;
    for (const double share : c.shares) {
      SSTU.DTSTEP(1) = share * span;
      ROL25R(OBJHDR);
      torque = OBJHDR(kHeaderTorque, 2);
    }
    const double F = slice * 9.0;
    EXPECT_NEAR(ROLMOD.DZ25, slice, 1e-12);
    EXPECT_NEAR(OBJHDR(kHeaderForce, 2), c.counted * F, 1e-9 * F);
    EXPECT_NEAR(OBJHDR(kHeaderTorqueSum, 2), c.counted * 3.5 * F, 1e-9 * F);
    const double last = c.isec <= 10 ? c.shares.back() : 1.0;
    EXPECT_NEAR(torque, last * 3.5 * F, 1e-9 * F);
    EXPECT_EQ(OBJHDR(kHeaderForce, 1), 0.0);  // the plate's row is left alone
  }
}

}  // namespace
}  // namespace kal
namespace kal {
namespace {

// First contact on a 10 x 5 plate (object 1, nodes 1..4 at (0,0), (10,0), (10,5), (0,5), its
// closed boundary list 1 2 3 4 1 on record 1) under the line profiles of rolls on records 2
// and 3 (objects 2 and 3, closing along -y, axis at y = 104, turning at 1.0).
struct BiteRun : test::ItemRun {
  static constexpr int kEntity = 6;
  BiteRun()
      : ItemRun({{item::BNDRY, {3 * kBdyWords, kBdyWords}},
                 {item::CRVENT, {2 * kEntity, 1}},
                 {item::RZ, {8, 2}},
                 {item::URZ, {8, 2}},
                 {item::OBJREC, {3 * 40, 40}}},
                {{item::OBJTBL, {60, 20}}, {item::BNDNOD, {5, 1}}, {item::NODCOD, {8, 2}}}) {
    RSCE = {};
    RSCE.NUMOBJ() = 3;
    RSCE.NUMBDY() = 3;
    ROLMOD = {};
    ROLMOD.makeTables(3);
    ROLMOD.NSEC = 10;
    SSTU = {};
    STEP = {};
    const double xy[8] = {0, 0, 10, 0, 10, 5, 0, 5};
    for (int w = 1; w <= 8; ++w) r(item::RZ, w) = xy[w - 1];
    const std::int32_t list[5] = {1, 2, 3, 4, 1};
    for (int w = 1; w <= 5; ++w) i(item::BNDNOD, w) = list[w - 1];
    rr(item::BNDRY, dw::nodeCount, 1) = 5;
    rr(item::BNDRY, dw::firstNode, 1) = 1;
    for (int o = 1; o <= 3; ++o) {
      ir(item::OBJTBL, kObjState, o) = 1;
      ir(item::OBJTBL, kObjFirstBdy, o) = o;
    }
    ir(item::OBJTBL, kObjType, 1) = kPlastic;
    ir(item::OBJTBL, kObjFirstNode, 1) = 1;
    ir(item::OBJTBL, kObjLastNode, 1) = 4;
    for (int k = 2; k <= 3; ++k) {
      ir(item::OBJTBL, kObjType, k) = kRigid;
      rr(item::BNDRY, dw::dirY, k) = -1.0;
      rr(item::BNDRY, dw::entityCount, k) = 1;
      rr(item::BNDRY, dw::firstEntity, k) = 1 + kEntity * (k - 2);
      ROLMOD.roldat(rdw::omega, k) = 1.0;
      ROLMOD.roldat(rdw::centre, k) = 104.0;
    }
  }
  void profile(int k, double x1, double y1, double x2, double y2) {
    const double e[kEntity] = {1.0, x1, y1, x2, y2, 0.0};
    for (int w = 0; w < kEntity; ++w) r(item::CRVENT, kEntity * (k - 2) + w + 1) = e[w];
  }
};

TEST(RollingBite, FirstContactControlRollAndPassTimes) {
  test::StopCapture capture(3);
  struct Case {
    const char* name;
    double roll2[4], roll3[4];  // profiles
    int control, node;          // control roll and its first contact node (0: none)
    double R, d;                // of the control roll
  };
  const double no[4] = {-1, 50, 11, 50};  // far above the plate: no contact
  const std::vector<Case> cases = {
      {"flat profile: the later of two equal nodes", {-1, 4, 11, 4}, {}, 2, 4, 100.0, 1.0},
      {"nodes exactly at the segment ends", {0, 4, 10, 4}, {}, 2, 4, 100.0, 1.0},
      {"vertical segment: its higher end", {10, 3, 10, 4.5}, {}, 2, 3, 99.5, 0.5},
      {"equal rolls: the first in object order", {-1, 4, 11, 4}, {-1, 4, 11, 4}, 2, 4, 100, 1},
      {"the deeper roll controls", {-1, 4.5, 11, 4.5}, {-1, 4, 11, 4}, 3, 4, 100.0, 1.0},
      {"no roll touches", {-1, 6, 11, 6}, {}, 0, 0, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BiteRun run;
    run.profile(2, c.roll2[0], c.roll2[1], c.roll2[2], c.roll2[3]);
    const double* r3 = c.roll3[0] == 0.0 && c.roll3[2] == 0.0 ? no : c.roll3;
    run.profile(3, r3[0], r3[1], r3[2], r3[3]);
    // The state of a stored step of a pass: the plate moving, in contact with the rolls and
    // stretched at a Z-rate. The pass starts afresh from the plate's shape: no contact but
    // the first, no velocity, no Z-rate until the rolls grip.
    for (int n = 1; n <= 4; ++n) {
      run.rr(item::URZ, 1, n) = 1.0, run.rr(item::URZ, 2, n) = -1.0;
      run.ir(item::NODCOD, 2, n) = -3;
    }
    run.rr(item::OBJREC, orec::gpsValue, 1) = 1.5;
    try {
      ROL25D();
    } catch (const ProcessEnd&) {
      FAIL() << capture.listing;
    }
    ASSERT_EQ(ROLMOD.ICROLL, c.control);
    for (int n = 1; n <= 4; ++n) {
      EXPECT_EQ(run.ir(item::NODCOD, 2, n), n == c.node ? -c.control : 0) << n;
      EXPECT_EQ(run.rr(item::URZ, 1, n), 0.0);
      EXPECT_EQ(run.rr(item::URZ, 2, n), 0.0);
    }
    EXPECT_EQ(run.rr(item::OBJREC, orec::gpsValue, 1), 0.0);
    if (c.control == 0) continue;
    const int k = c.control;
    const double L = std::sqrt((2.0 * c.R - c.d) * c.d), theta0 = std::atan(L / (c.R - c.d));
    EXPECT_EQ(ROLMOD.igpsrl(rgw::thickness, k), 2);
    EXPECT_NEAR(ROLMOD.roldat(rdw::distance, k), L, 1e-12);
    EXPECT_NEAR(ROLMOD.roldat(rdw::radius, k), c.R, 1e-12);
    EXPECT_NEAR(ROLMOD.roldat(rdw::reduction, k), c.d, 1e-12);
    EXPECT_NEAR(ROLMOD.roldat(rdw::angle, k), theta0, 1e-12);
    const double ztime = theta0, dts = ztime / 10.0, v = c.d / ztime;
    EXPECT_NEAR(ROLMOD.PASDAT(pdw::passTime), ztime, 1e-12);
    EXPECT_NEAR(ROLMOD.PASDAT(pdw::sectionTime), dts, 1e-12);
    // The first section closes the roll along its circle at the constant speed d / ZTIME.
    EXPECT_NEAR(SSTU.DTSTEP(1), c.R * (std::cos(theta0 - dts) - std::cos(theta0)) / v, 1e-12);
    EXPECT_NEAR(run.rr(item::BNDRY, dw::speed, k), v, 1e-12);
    EXPECT_NEAR(run.rr(item::BNDRY, dw::velY, k), v, 1e-12);
    if (r3 != no) continue;
    // A roll that touches nothing: no closing speed, a quarter turn over the pass.
    EXPECT_DOUBLE_EQ(ROLMOD.roldat(rdw::angle, 3), std::acos(0.0));
    EXPECT_NEAR(ROLMOD.roldat(rdw::omega, 3), std::acos(0.0) / ztime, 1e-12);
    EXPECT_EQ(run.rr(item::BNDRY, dw::speed, 3), 0.0);
  }
}

}  // namespace
}  // namespace kal
namespace kal {
namespace {

// Object rows of the step header widened to the 102 values of the step summary where the
// header's spare room allows: each row keeps its values, the new two are 0.
TEST(RollingHeader, RowsWidenWithinTheRoomOnly) {
  struct Case {
    const char* name;
    int np, objects, spare;
    bool widened, changed;
  };
  const std::vector<Case> cases = {
      {"two rows of 100, 26 spare", 100, 2, 26, true, true},
      {"thirteen rows of 100, 26 spare", 100, 13, 26, true, true},
      {"fourteen rows of 100, 26 spare", 100, 14, 26, false, false},
      {"rows of 110", 110, 2, 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int nf = 34;
    std::vector<double> h(std::size_t(nf + c.objects * c.np + c.spare), -1.0);
    for (int j = 1; j <= c.objects; ++j)
      for (int w = 1; w <= c.np; ++w) h[std::size_t(nf + (j - 1) * c.np + w - 1)] = 1000 * j + w;
    h[9] = c.np;
    h[12] = c.np == 100 ? 0.0 : nf;  // the default layout leaves value 13 at 0
    const std::vector<double> before = h;
    HEAD = {};
    HEAD.NFIX = nf;
    HEAD.NPOBJ = c.np;
    HEAD.words(1) = nf + c.objects * c.np;
    RSCE = {};
    RSCE.NUMOBJ() = c.objects;
    EXPECT_EQ(widenHeaderRows(View<double>(h.data(), 1, std::int64_t(h.size()))), c.widened);
    if (!c.changed) {
      EXPECT_EQ(h, before);
      EXPECT_EQ(HEAD.NPOBJ, c.np);
      continue;
    }
    EXPECT_EQ(HEAD.NPOBJ, 102);
    EXPECT_EQ(HEAD.NFIX, nf);
    EXPECT_EQ(HEAD.words(1), nf + 102 * c.objects);
    EXPECT_EQ(h[9], 102.0);
    EXPECT_EQ(h[12], double(nf));
    for (int j = 1; j <= c.objects; ++j)
      for (int w = 1; w <= 102; ++w)
        ASSERT_EQ(h[std::size_t(nf + (j - 1) * 102 + w - 1)], w <= 100 ? 1000 * j + w : 0.0)
            << j << " " << w;
  }
}

// The end of the pass, ten sections after the last: the neutral section from the sign change
// of the friction sums and the rolling-direction positions of the sections around it, on the
// listing and in the pass file. The section information itself restarts the force balance
// when the out-of-plane force outweighs the friction by more than half.
TEST(RollingPass, NeutralSectionAndPositionsAtTheEndOfThePass) {
  test::StopCapture capture(3);
  SectionRun run;
  run.ir(item::NODCOD, 2, 3) = 0;  // no contact: the section's own friction force is 0
  run.ir(item::NODCOD, 2, 4) = 0;
  ROLMOD.NSEC = 1;
  ROLMOD.ISEC = 11;
  // Sections 1..10: friction 1 (1.5 in section 1), slice 1, Z-rate 2.
  for (int j = 1; j <= 10; ++j) {
    ROLMOD.gpsout(gow::friction, j) = j == 1 ? 1.5 : 1.0;
    ROLMOD.gpsout(gow::length, j) = 1.0;
    ROLMOD.gpsout(gow::zrate, j) = 2.0;
  }
  RVPW.GPSFZ = 10.0;
  ROLMOD.GPSFZ0 = 4.0;
  ROL25I();
  EXPECT_NE(capture.listing.find("* DF0 IS TOO BIG *"), std::string::npos);
  EXPECT_EQ(ROLMOD.GPSFZ0, 0.0);
  EXPECT_EQ(ROLMOD.GPSFF0, 0.0);
  EXPECT_EQ(ROLMOD.DFINT, 6.0);
  // Sums 12.5 - 2i: the sign changes at i = 7, the neutral section is 11 - 7 - 1 = 3.
  EXPECT_NE(capture.listing.find("IFOUND!!!!           7"), std::string::npos) << capture.listing;
  const double expected[11] = {-4, -2, 2, 4, 6, 8, 10, 12, 14, 16};
  for (int j = 1; j <= 10; ++j) EXPECT_EQ(ROLMOD.gpsout(gow::position, j), expected[j - 1]) << j;
  std::ifstream in(kPassFile);
  int first = 0;
  double p1 = 0.0;
  ASSERT_TRUE(in >> first >> p1);
  EXPECT_EQ(first, 12);
  EXPECT_EQ(p1, -4.0);
  for (int j = 1; j <= 10; ++j) {
    int n = 0;
    double p = 0.0;
    ASSERT_TRUE(in >> n >> p);
    EXPECT_EQ(n, j);
    EXPECT_EQ(p, expected[j - 1]);
  }
}

// The head of a section on a 3 x 3 grid of plate nodes (x 0, 5, 10; y 0, 1, 2) under roll 2
// (closing along -y): the section's time step along the circle, and, until the roll grips with
// two node directions, the two mid-thickness nodes farthest from the centre held in y.
TEST(RollingSection, TimeStepAndHeldEdgeNodes) {
  struct Case {
    const char* name;
    int inod, nfix1;  // INOD25, NFIX25 word 1 before
    int gripping;     // contact codes -2 in y on the top nodes
    bool held;
  };
  const std::vector<Case> cases = {
      {"roll not gripping", 1, 0, 1, true},
      {"roll gripping", 1, 0, 2, false},
      {"holding switched off", 0, 0, 0, false},
      {"holding off for the run", 1, -10, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::StopCapture capture(3);
    test::ItemRun run({{item::URZ, {18, 2}},
                       {item::RZ, {18, 2}},
                       {item::NODFRC, {18, 2}},
                       {item::OBJREC, {80, 40}},
                       {item::BNDRY, {2 * kBdyWords, kBdyWords}}},
                      {{item::OBJTBL, {40, 20}}, {item::NODCOD, {18, 2}}});
    RSCE = {};
    RSCE.NUMOBJ() = 2;
    RSCE.NUMBDY() = 2;
    ROLMOD = {};
    ROLMOD.makeTables(2);
    ROLMOD.ICROLL = 2;
    ROLMOD.NSEC = 10;
    ROLMOD.ISEC = 2;
    ROLMOD.INOD25 = c.inod;
    ROLMOD.NFIX25(1) = c.nfix1;
    ROLMOD.igpsrl(rgw::thickness, 2) = 2;
    ROLMOD.roldat(rdw::radius, 2) = 100.0;
    ROLMOD.roldat(rdw::omega, 2) = 1.0;
    ROLMOD.roldat(rdw::angle, 2) = 0.1;
    ROLMOD.roldat(rdw::surface, 2) = 2.0;
    ROLMOD.roldat(rdw::reduction, 2) = 100.0 * (1.0 - std::cos(0.1));
    ROLMOD.PASDAT(pdw::passTime) = 0.1;
    ROLMOD.PASDAT(pdw::sectionTime) = 0.01;
    run.ir(item::OBJTBL, kObjState, 1) = 1;
    run.ir(item::OBJTBL, kObjType, 1) = kPlastic;
    run.ir(item::OBJTBL, kObjFirstNode, 1) = 1;
    run.ir(item::OBJTBL, kObjLastNode, 1) = 9;
    run.ir(item::OBJTBL, kObjState, 2) = 1;
    run.ir(item::OBJTBL, kObjType, 2) = kRigid;
    run.ir(item::OBJTBL, kObjFirstBdy, 2) = 2;
    for (int n = 1; n <= 9; ++n) {
      run.rr(item::RZ, 1, n) = 5.0 * ((n - 1) % 3);
      run.rr(item::RZ, 2, n) = (n - 1) / 3;
      run.rr(item::URZ, 2, n) = -1.0;
    }
    for (int g = 0; g < c.gripping; ++g) run.ir(item::NODCOD, 2, 7 + g) = -2;
    ROL25T();
    EXPECT_EQ(ROLMOD.ISEC, 3);
    // Section 3 closes the roll from theta0 - 0.02 to theta0 - 0.03 at d / ZTIME.
    const double v = ROLMOD.roldat(rdw::reduction, 2) / 0.1;
    const double dt = 100.0 * (std::cos(0.07) - std::cos(0.08)) / v;
    EXPECT_NEAR(SSTU.DTSTEP(1), dt, 1e-12);
    EXPECT_EQ(SSTU.DTSTEP(5), SSTU.DTSTEP(1));
    EXPECT_EQ(STEP.DTREF, SSTU.DTSTEP(1));
    for (int n = 1; n <= 9; ++n) {
      const bool edge = c.held && (n == 4 || n == 6);
      EXPECT_EQ(run.ir(item::NODCOD, 2, n), edge ? 1 : (n >= 7 && n < 7 + c.gripping ? -2 : 0))
          << n;
      EXPECT_EQ(run.rr(item::URZ, 2, n), edge ? 0.0 : -1.0) << n;
    }
    EXPECT_EQ(capture.listing.find("NODES           6           4 ARE FIXED") != std::string::npos,
              c.held)
        << capture.listing;
    if (!c.held) continue;
    // The converged section releases them.
    ROL25I();
    EXPECT_EQ(run.ir(item::NODCOD, 2, 4), 0);
    EXPECT_EQ(run.ir(item::NODCOD, 2, 6), 0);
    EXPECT_NE(capture.listing.find("NODE            4  is free"), std::string::npos);
  }
}

}  // namespace
}  // namespace kal
