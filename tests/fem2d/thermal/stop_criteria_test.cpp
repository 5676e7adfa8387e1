// The stop criteria of a run on a small in-memory model: object 1 a plastic 2 x 1 block
// (nodes 1-6, its boundary row 1 the closed list 1 2 3 4 5 6 1), objects 2 and 3 rigid dies
// (rows 2 and 3, no nodes). Row 2 is the criterion die when a case sets one.
#include "fem2d/thermal/stop_criteria.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/object_record.h"
#include "fem2d/common/object_table.h"
#include "fem2d/dies/die_record.h"
#include "lib2d/units.h"
#include "tests/support/listing.h"

namespace kal {
namespace {

// These lengths are the row strides of the record arrays. The constructor passes them to the views
// and the accessors B, rec and hdr use them by hand, so both must keep the same value. Word w of
// row 2 of BNDRY, for example, lies at index 70 + w - 1.
constexpr int kRow = 70;   // BNDRY row length
constexpr int kRec = 100;  // OBJREC row length
constexpr int kHdr = 20;   // step-header entry length per object

// Owns the model's arrays together with the argument struct whose views point into them. A copied
// Block would still carry views of the first one's storage, and resizing a vector would leave its
// view dangling, so each case builds its own and changes values in place.
struct Block {
  // The coordinates in rz are pairs per node, running round the block from (0,0) over (2,0) and
  // (2,1) to (0,1). Neighbouring boundary nodes are 1 apart, and nodes 1 and 6 have first
  // coordinate 0, which the axisymmetric cases rely on.
  std::vector<double> urz = std::vector<double>(12), objrec = std::vector<double>(3 * kRec),
                      objhdr = std::vector<double>(3 * kHdr), bndry = std::vector<double>(3 * kRow),
                      nodtmp = std::vector<double>(6), rz = {0, 0, 1, 0, 2, 0, 2, 1, 1, 1, 0, 1},
                      tabdat = std::vector<double>(10);
  // The 4 in tabdir goes with the table entries tabdat[4] and tabdat[5] that the contact area case
  // fills.
  std::vector<std::int32_t> nodcod = std::vector<std::int32_t>(12), bndnod = {1, 2, 3, 4, 5, 6, 1},
                            objtbl = std::vector<std::int32_t>(3 * kObjRowLength), tabdir = {4, 0};
  StopCriteriaArgs a;
  std::int32_t flag = 0;

  // Resets the global control blocks as well as the arrays, so nothing a former case set carries
  // over. For the same reason a Block must exist before a case sets its globals: a later
  // construction would wipe them.
  Block() {
    RSCE = {};
    RSCE.NUMNP() = 6;
    RSCE.NUMOBJ() = 3;
    RSCE.NUMBDY() = 3;
    RUNLIM = {};
    // Starts far above real distances, so that the first computed one becomes the minimum; the
    // set-up test expects it to fall to 5.
    RUNLIM.DSTMIN = 1.0e20;
    STOPC = {};
    ADS2 = {};
    SMTP = {};
    SMTP.IRUNTP = 1;
    HTTM = {};
    GETP = {};
    // The plain setting of the model; cases that need the axis at first coordinate 0 set 1
    // instead.
    GETP.IGEOTP = 2;
    View<std::int32_t> OT = objtblView();
    objWord(OT, 1, kObjState) = 1;
    objWord(OT, 1, kObjType) = kPlastic;
    objWord(OT, 1, kObjFirstNode) = 1;
    objWord(OT, 1, kObjLastNode) = 6;
    objWord(OT, 1, kObjFirstBdy) = 1;
    objWord(OT, 1, kObjLastBdy) = 1;
    // Each die owns the boundary row of its own number, so criterion die 2 is read from BNDRY row
    // 2 and belongs to object 2.
    for (int k = 2; k <= 3; ++k) {
      objWord(OT, k, kObjState) = 1;
      objWord(OT, k, kObjType) = kRigid;
      objWord(OT, k, kObjFirstBdy) = k;
      objWord(OT, k, kObjLastBdy) = k;
    }
    // Counts the closing repeat of node 1: seven entries make six segments.
    B(dw::nodeCount, 1) = 7;
    B(dw::firstNode, 1) = 1;
    a.URZ = View<double>(urz.data(), 2, 12);
    a.OBJREC = View<double>(objrec.data(), kRec, 3 * kRec);
    a.OBJHDR = View<double>(objhdr.data(), kHdr, 3 * kHdr);
    a.BNDRY = View<double>(bndry.data(), kRow, 3 * kRow);
    a.NUMOBJ = 3;
    a.NODCOD = View<std::int32_t>(nodcod.data(), 2, 12);
    a.BNDNOD = View<std::int32_t>(bndnod.data(), 1, 7);
    a.OBJTBL = objtblView();
    a.NODTMP = View<double>(nodtmp.data(), 1, 6);
    a.RZ = View<double>(rz.data(), 2, 12);
    a.TABDIR = View<std::int32_t>(tabdir.data(), 1, 2);
    a.TABDAT = View<double>(tabdat.data(), 1, 10);
  }
  // Makes a new view of the same storage, so a word written through it is seen by STPCRT through
  // a.OBJTBL.
  View<std::int32_t> objtblView() {
    return View<std::int32_t>(objtbl.data(), kObjRowLength,
                              static_cast<std::int64_t>(objtbl.size()));
  }
  // Word and row count from 1, as in the views; the index into the vector counts from 0.
  double& B(int w, int row) { return bndry[static_cast<std::size_t>((row - 1) * kRow + w - 1)]; }
  double& rec(int w, int k) { return objrec[static_cast<std::size_t>((k - 1) * kRec + w - 1)]; }
  double& hdr(int w, int k) { return objhdr[static_cast<std::size_t>((k - 1) * kHdr + w - 1)]; }
  // Two codes per node, both arguments from 1: node 1, dof 1 is index 0 and node 4, dof 1 is index
  // 6.
  std::int32_t& code(int node, int dof) {
    return nodcod[static_cast<std::size_t>(2 * node - 3 + dof)];
  }
  // The flag is not cleared here, so a Block that is run repeatedly enters each call with what the
  // last one left.
  void run() { STPCRT(a, flag); }
};

class StopCriteria : public test::ListingTest {
 protected:
};

struct Case {
  const char* name;
  // Called after the Block is built, so it may change the global blocks as well as the arrays.
  std::function<void(Block&)> set;
  std::int32_t code;     // 0: no stop
  // Searched for as a part of the listing, so it may be just a piece of the message. Unused when
  // code is 0, where the whole listing must be empty.
  std::string fragment;  // listing text of the stop
};

TEST_F(StopCriteria, EachCriterionFiresWithItsCodeAndMessage) {
  const std::string stopped = "\n PROGRAM STOPPED!\n";
  // clang-format off
  const std::vector<Case> cases = {
      {"nothing set", [](Block&) {}, 0, ""},
      {"time limit 0 never stops", [](Block&) { ADS2.TIMNOW = 5.0; }, 0, ""},
      {"time within 1e-12 of the limit", [](Block&) { RUNLIM.TIMLIM = 2.0; ADS2.TIMNOW = 1.9999999999995; },
       101, stopped + " THE CURRENT TIME       2.0000000 HAS \n REACHED THE SPECIFIED LIMIT       2.0000000\n"},
      {"time 2e-12 before the limit", [](Block&) { RUNLIM.TIMLIM = 2.0; ADS2.TIMNOW = 1.999999999998; }, 0, ""},
      {"local time", [](Block&) { RUNLIM.TIMLIM = 3.0; ADS2.ILOCTM = 1; ADS2.TLOCAL = 3.0; ADS2.TIMNOW = 1.0; },
       101, stopped + " THE CURRENT TIME       1.0000000\n THE CURRENT LOCAL TIME       3.0000000 HAS "
                      "REACHED THE SPECIFIED LIMIT       3.0000000\n"},
      {"distance 1e-12 above its limit", [](Block& b) {
         // DSTCRT words 1 and 2 name the pair and word 4 is the limit. The distance is just above
         // 0.5 and must still stop, so the comparison has a tolerance.
         RUNLIM.DSTCRT(1) = 1; RUNLIM.DSTCRT(2) = 2; RUNLIM.DSTCRT(4) = 0.5;
         RUNLIM.DSTCUR = RUNLIM.DSTMIN = 0.5 + 1.0e-12; (void)b; },
       103, stopped + " THE DISTANCE BETWEEN TWO OBJECTS (   1   2)-      0.5000000 HAS EXCEEDED THE "
                      "SPECIFIED LIMIT       0.5000000\n"},
      {"two rigid objects move apart", [](Block&) {
         // The distance 1.0 is above the limit 0.5, so only the growth past the minimum 0.8 can
         // stop the run. With two rigid objects a single check is enough.
         RUNLIM.DSTCRT(1) = 2; RUNLIM.DSTCRT(2) = 3; RUNLIM.DSTCRT(4) = 0.5;
         RUNLIM.DSTCUR = 1.0; RUNLIM.DSTMIN = 0.8; RUNLIM.DSTPRV = 1.0; },
       103, "Distance between objects"},
      {"moving apart with the no-distance-stop switch", [](Block&) {
         RUNLIM.DSTCRT(1) = 2; RUNLIM.DSTCRT(2) = 3; RUNLIM.DSTCRT(4) = 0.5;
         RUNLIM.DSTCUR = 1.0; RUNLIM.DSTMIN = 0.8; RUNLIM.NODSSW = 1; }, 0, ""},
      {"strain", [](Block& b) { RUNLIM.STNLIM = 0.5; b.a.maxStrain = 0.6; },
       102, stopped + " THE MAXIMUM STRAIN       0.6000000 HAS \n EXCEEDED THE SPECIFIED LIMIT       0.5000000\n"},
      {"no criterion die: the call ends after the strain", [](Block& b) { b.a.energy = 5; }, 0, ""},
      {"stroke with the press stretch", [](Block& b) {
         // The stroke alone, 9.8 in size, is below the limit 10; the stretch of 0.3 brings it to
         // 10.1. The negative sign shows that the size counts.
         RUNLIM.ICRDIE() = 2; b.B(dw::movement, 2) = 4; b.B(dw::stretchStiffness, 2) = 1.0;
         b.B(dw::stretch, 2) = 0.3; b.B(dw::dispY, 2) = -9.8; b.B(dw::strokeLimY, 2) = 10.0; },
       104, "\n Current Stretch "},
      {"speed below its limit", [](Block& b) {
         RUNLIM.ICRDIE() = 2; b.B(dw::speedLimX, 2) = 2.0; b.B(dw::velX, 2) = 1.0; },
       105, stopped + " THE SPEED       1.0000000 IS SMALLER THAN THE SPECIFIED LIMIT       2.0000000\n"},
      {"speed while the press stretch holds the die", [](Block& b) {
         // The velocity stays 0, below the limit 2, so NOMOVE is what prevents code 105.
         RUNLIM.ICRDIE() = 2; RUNLIM.NOMOVE() = 1; b.B(dw::speedLimX, 2) = 2.0; }, 0, ""},
      {"load", [](Block& b) { RUNLIM.ICRDIE() = 2; b.B(dw::loadLimY, 2) = 100.0; b.B(dw::loadY, 2) = -150.0; },
       106, " THE LOAD "},
      {"load of a dwelling die ends the call", [](Block& b) {
         // The load 150 is over its limit 100 and the energy value 5 would give code 107 by
         // itself. No stop at all shows that the call returns at the load test while the die
         // dwells.
         RUNLIM.ICRDIE() = 2; b.B(dw::loadLimY, 2) = 100.0; b.B(dw::loadY, 2) = 150.0; b.a.dwell = 1;
         b.a.energy = 5; }, 0, ""},
      {"hammer energy", [](Block& b) { RUNLIM.ICRDIE() = 2; b.a.energy = 5; },
       107, stopped + " ***** HAMMER ENERGY HAS BEEN FULLY \n CONSUMED.\n"},
      {"press energy", [](Block& b) { RUNLIM.ICRDIE() = 2; b.a.energy = 7; },
       108, stopped + " ***** PRESS ENERGY HAS BEEN FULLY \n CONSUMED.\n"},
      {"all boundary nodes in contact", [](Block& b) {
         // Nodes 1 to 3 get -2 and nodes 4 to 6 get 1, alternating between dof 2 and dof 1, so
         // either code in either direction must count as contact.
         RUNLIM.ICRDIE() = 2; RUNLIM.ICNOBJ() = 1;
         for (int n = 1; n <= 6; ++n) b.code(n, n % 2 + 1) = n <= 3 ? -2 : 1; },
       111, stopped + " All the boundary nodes of Object     1 are in contact\n"},
      {"one boundary node free", [](Block& b) {
         RUNLIM.ICRDIE() = 2; RUNLIM.ICNOBJ() = 1;
         for (int n = 1; n <= 5; ++n) b.code(n, 1) = -2; }, 0, ""},
      {"temperature (type 1, exceeded)", [](Block& b) {
         // The minimum 10 is below the lower limit 20 while the maximum 700 is within 800: one
         // value outside the range is enough.
         RUNLIM.ICRDIE() = 2; HTTM.IHTSW() = 1; b.rec(orec::tempType, 1) = 1;
         b.rec(orec::tempLow, 1) = 20.0; b.rec(orec::tempHigh, 1) = 800.0;
         b.hdr(11, 1) = 10.0; b.hdr(12, 1) = 700.0; },
       110, stopped + " ***** MIN/MAX Temperature (    10.000    700.000 ) OF Object #    1\n"
                      " Has Exceeded the PREDETERMINED LIMITS (     20.000    800.000)\n"},
      {"temperature of a node (reached)", [](Block& b) {
         // A negative type names a node, here node 2 with nodtmp[1]. With mode 1 the stop comes
         // when the value lies inside the limits, 500 between 400 and 600, not outside them.
         RUNLIM.ICRDIE() = 2; SMTP.IRUNTP = 3; HTTM.IHTSW() = 1; b.rec(orec::tempType, 1) = -2;
         b.rec(orec::tempMode, 1) = 1; b.rec(orec::tempLow, 1) = 400.0; b.rec(orec::tempHigh, 1) = 600.0;
         b.nodtmp[1] = 500.0; },
       110, " Node #    2 Temperature (   500.000 ) OF Object #    1\n Has Reached the"},
      {"temperature of the boundary, axis nodes left out", [](Block& b) {
         // Nodes 1 and 6 lie on the axis, leaving (100 + 200 + 200 + 100) / 4 = 150, inside 100 to
         // 200. With them the mean would be 433 and nothing would stop.
         RUNLIM.ICRDIE() = 2; HTTM.IHTSW() = 1; GETP.IGEOTP = 1; b.rec(orec::tempType, 1) = 4;
         b.rec(orec::tempMode, 1) = 1; b.rec(orec::tempLow, 1) = 100.0; b.rec(orec::tempHigh, 1) = 200.0;
         b.hdr(12, 1) = 1000.0; b.nodtmp = {1000, 100, 200, 200, 100, 1000}; },
       110, " Average Boundray/MAX Temperature (   150.000   1000.000 ) OF Object #    1\n"},
      {"mean temperature of the object", [](Block& b) {
         RUNLIM.ICRDIE() = 2; HTTM.IHTSW() = 1; b.rec(orec::tempType, 1) = 5;
         b.rec(orec::tempLow, 1) = 100.0; b.rec(orec::tempHigh, 1) = 200.0;
         b.nodtmp = {250, 250, 250, 250, 250, 250}; },
       110, " Average Temperature (   250.000 ) OF Object #    1\n Has Exceeded"},
      {"temperature without heat transfer", [](Block& b) {
         RUNLIM.ICRDIE() = 2; b.rec(orec::tempType, 1) = 5; b.rec(orec::tempHigh, 1) = 1.0; }, 0, ""},
      {"object at rest", [](Block& b) {
         // Shares code 111 with the full-contact criterion; the message tells the two apart.
         RUNLIM.ICRDIE() = 2; b.a.velocityObject = 1; b.rec(orec::limitRate, 1) = 1.0e-3;
         for (int n = 1; n <= 3; ++n) b.code(n, 2) = 1; },
       111, stopped + "Object     1 Velocity = 0\n"},
      {"object in motion", [](Block& b) {
         // Index 5 is the second velocity component of node 3.
         RUNLIM.ICRDIE() = 2; b.a.velocityObject = 1; b.rec(orec::limitRate, 1) = 1.0e-3;
         b.urz[5] = 1.0; for (int n = 1; n <= 3; ++n) b.code(n, 2) = 1; }, 0, ""},
      {"end of the dwell", [](Block& b) { RUNLIM.ICRDIE() = 2; b.a.dwell = -1; },
       112, stopped + " ***** DWELL TIME HAS REACHED THE SPECIFIED LIMIT\n"},
      {"end of a dwell that held the load at the limit", [](Block& b) {
         // The load is exactly at its limit, yet the finished dwell gives 112 and not the load's
         // 106.
         RUNLIM.ICRDIE() = 2; b.B(dw::loadLimY, 2) = 100.0; b.B(dw::loadY, 2) = -100.0; b.a.dwell = -1; },
       112, stopped + " ***** DWELL TIME HAS REACHED THE SPECIFIED LIMIT\n"},
      {"contact area", [](Block& b) {
         // Nodes 1 to 3 touch, so two of six unit segments give 0.333, over the table's 0.3.
         RUNLIM.ICRDIE() = 2; objWord(b.objtblView(), 1, kObjAreaTable) = 1;
         b.tabdat[4] = 1.0; b.tabdat[5] = 0.3;
         for (int n = 1; n <= 3; ++n) b.code(n, 2) = -2; },
       114, stopped + " THE CONTACT AREA/TOTAL AREA              0.3333333 OF OBJECT #    1 HAS REACHED "
                      "THE SPECIFIED LIMIT              0.3000000\n"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Block b;
    listing.clear();
    // Marker values set after the constructor has cleared STOPC: a stop must overwrite both, and a
    // call without a stop must leave ISTCOD at 9.
    STOPC.ISTOP = 9;
    STOPC.ISTCOD = 9;
    c.set(b);
    b.run();
    EXPECT_EQ(b.flag, c.code != 0 ? 1 : 0);
    if (c.code != 0) {
      EXPECT_EQ(STOPC.ISTOP, 0);
      EXPECT_EQ(STOPC.ISTCOD, c.code);
      EXPECT_NE(listing.find(c.fragment), std::string::npos) << listing;
    } else {
      EXPECT_EQ(STOPC.ISTCOD, 9);
      EXPECT_EQ(listing, "");
    }
  }
}

// The end of a dwell is a stop criterion of the run (code 112): a finished dwell is never
// passed over; a dwell still running, the check at set-up or a run without criterion die
// go on (the criterion die here is a row outside the model: no die limits are read).
TEST_F(StopCriteria, FinishedDwellIsNotPassedOverByTheStopCriteria) {
  struct DwellCase {
    std::int32_t mode, die, dwell;
    bool stops;
  };
  // Each row after the first changes one value of the stopping case: the dwell, the mode, then the
  // die.
  const DwellCase cases[] = {
      {0, 7, -1, true}, {0, 7, 1, false}, {1, 7, -1, false}, {0, 0, -1, false}};
  for (const DwellCase& c : cases) {
    Block b;
    RUNLIM.ICRDIE() = c.die;
    b.a.dwell = c.dwell;
    b.a.mode = c.mode;
    b.run();
    EXPECT_EQ(b.flag, c.stops ? 1 : 0);
    if (c.stops) {
      EXPECT_EQ(STOPC.ISTCOD, 112);
    }
  }
}

// A stroke that reaches its limit with the press stretch added is stored as the new stroke.
TEST_F(StopCriteria, PressStretchCompletesTheStroke) {
  Block b;
  RUNLIM.ICRDIE() = 2;
  b.B(dw::movement, 2) = 4;
  b.B(dw::stretchStiffness, 2) = 1.0;
  b.B(dw::stretch, 2) = 0.3;
  b.B(dw::dispY, 2) = 9.8;
  b.B(dw::strokeLimY, 2) = 10.0;
  b.run();
  EXPECT_EQ(STOPC.ISTCOD, 104);
  // 9.8 + 0.3; the sum is written back into the caller's BNDRY row.
  EXPECT_DOUBLE_EQ(b.B(dw::dispY, 2), 10.1);
  EXPECT_NE(
      listing.find(" THE STROKE      10.1000000 HAS EXCEEDED THE SPECIFIED LIMIT      10.0000000"),
      std::string::npos)
      << listing;
}

// Mode 1 (the step-loop set-up) computes the distance and tests time, distance, energy and
// contact, but neither the strain, the die limits nor the criteria of the finished step.
TEST_F(StopCriteria, SetUpModeSkipsTheCriteriaOfAFinishedStep) {
  Block b;
  b.a.mode = 1;
  // A strain of 0.6 over the limit 0.5 would stop a finished step with code 102.
  RUNLIM.STNLIM = 0.5;
  b.a.maxStrain = 0.6;
  b.a.dwell = -1;
  RUNLIM.DSTCRT(1) = 2;
  RUNLIM.DSTCRT(2) = 3;
  RUNLIM.DSTCRT(4) = 0.1;
  b.rec(orec::refKind, 2) = 1;
  b.rec(orec::refX, 2) = 3.0;
  b.rec(orec::refKind, 3) = 1;
  b.rec(orec::refY, 3) = 4.0;
  b.run();
  EXPECT_EQ(b.flag, 0) << listing;
  // The reference points are (3, 0) and (0, 4), which gives the distance 5. Current, minimum and
  // previous distance all start from it, so the rigid pair does not count as moving apart.
  EXPECT_DOUBLE_EQ(RUNLIM.DSTCUR, 5.0);
  EXPECT_DOUBLE_EQ(RUNLIM.DSTMIN, 5.0);
  EXPECT_DOUBLE_EQ(RUNLIM.DSTPRV, 5.0);
  // No criterion die is set, yet the energy stops the run: in set-up mode the call goes on to this
  // test, whereas in a finished step it ends after the strain.
  b.a.energy = 7;
  b.run();
  EXPECT_EQ(STOPC.ISTCOD, 108);
}

// Two deformable objects moving apart after their closest approach stop the run at the
// fifth consecutive growing check; a shrinking check starts the count again.
TEST_F(StopCriteria, DeformableObjectsStopAfterFiveGrowingChecks) {
  // One Block serves the whole loop, because a new one would clear the global state between the
  // checks. The pair is the plastic block and a rigid die, so one deformable member is enough for
  // the count of five to apply.
  Block b;
  RUNLIM.DSTCRT(1) = 1;
  RUNLIM.DSTCRT(2) = 2;
  RUNLIM.DSTCRT(4) = 0.1;
  // Below all the distances that follow, so each check lies past the closest approach.
  RUNLIM.DSTMIN = 1.0;
  RUNLIM.ICRDIE() = 2;
  // The first check grows from 0 to 1.1. Without the restart at 1.15 the fifth growing check would
  // be the sixth call instead of the eighth.
  const double distances[] = {1.1, 1.2, 1.15, 1.2, 1.3, 1.4, 1.5, 1.6};
  int fired = 0;
  for (double d : distances) {
    // The old distance must be saved before the new one replaces it; the growth is judged from
    // these two.
    RUNLIM.DSTPRV = RUNLIM.DSTCUR;
    RUNLIM.DSTCUR = d;
    b.run();
    ++fired;
    if (b.flag != 0) break;
  }
  EXPECT_EQ(fired, 8);  // 1.15 broke the run of growth; 1.2 to 1.6 are the five
  EXPECT_EQ(STOPC.ISTCOD, 103);
  EXPECT_NE(listing.find("increased montonically for"), std::string::npos);
}

// The contact-length ratio of the block's boundary (six segments of length 1).
TEST_F(StopCriteria, ContactLengthRatio) {
  struct RatioCase {
    const char* name;
    std::function<void(Block&)> set;
    double ratio;
  };
  const std::vector<RatioCase> cases = {
      {"no contact", [](Block&) {}, 0.0},
      {"bottom in contact",
       [](Block& b) {
         // Segments 1-2 and 2-3 count. Segments 3-4 and 6-1 have just one end in contact and do
         // not, though they stay in the total length.
         for (int n = 1; n <= 3; ++n) b.code(n, 2) = -2;
       },
       2.0 / 6.0},
      {"axisymmetric: the axis segment is left out",
       [](Block& b) {
         // Segment 6-1 lies on the axis and drops out of the total. The lengths are not weighted
         // by the radius, which would give 1/3 here.
         GETP.IGEOTP = 1;
         for (int n = 1; n <= 3; ++n) b.code(n, 2) = -2;
       },
       2.0 / 5.0},
      {"self contact and held segments are left out",
       [](Block& b) {
         // Segment 3-4 counts although node 4 carries -1, because node 3 touches the die; a
         // segment is self contact when both its ends carry -1.
         for (int n = 1; n <= 3; ++n) b.code(n, 2) = -2;
         b.code(4, 1) = -1, b.code(5, 1) = -1;  // segment 4-5 touches its own object
         b.code(6, 2) = 1, b.code(1, 1) = 1;    // the left edge is held (1 is in contact)
       },
       3.0 / 4.0},  // contact 1-2, 2-3, 3-4 of 1-2, 2-3, 3-4, 5-6
      {"a one-node boundary has no segment",
       [](Block& b) {
         // The total length is 0 here, and the ratio must come out as 0 instead of a division by
         // zero.
         b.B(dw::nodeCount, 1) = 1;
         b.code(1, 2) = -2;
       },
       0.0},
  };
  for (const RatioCase& c : cases) {
    SCOPED_TRACE(c.name);
    Block b;
    c.set(b);
    // An impossible ratio, so a call that never writes its result also fails the cases that expect
    // 0.
    double ratio = -1.0;
    CNTARA(1, b.a.OBJTBL, b.a.BNDRY, b.a.BNDNOD, b.a.NODCOD, b.a.RZ, ratio);
    EXPECT_NEAR(ratio, c.ratio, 1e-9);
  }
}

}  // namespace
}  // namespace kal
