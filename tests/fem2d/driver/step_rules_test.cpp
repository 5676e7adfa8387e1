// The rules and readers of the deformation step loop on their own: the time-step change
// rule, the switch files of the deformation solution with their precedence, the friction
// file of one object pair, the integration-point start values and the stress restart file.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/contact_blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/database_blocks.h"
#include "fem2d/common/die_blocks.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/step_arrays.h"
#include "fem2d/driver/ip_values.h"
#include "fem2d/driver/step_start.h"
#include "fem2d/driver/switch_files.h"
#include "fem2d/element/blocks.h"
#include "fem2d/element/state_blocks.h"
#include "lib2d/process.h"
#include "lib2d/units.h"
#include "tests/support/listing.h"
#include "tests/support/scratch.h"

namespace kal {
namespace {

using kal::test::exists;
using kal::test::ScratchDir;
using kal::test::spit;

// The listing fixture in a scratch folder of its own; the units are closed after the test.
class ListingTest : public test::ListingTest {
 protected:
  // A fatal assertion here ends SetUp before the base fixture starts, and the framework then skips
  // the test body, so no test reads or writes switch files outside a scratch folder.
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    test::ListingTest::SetUp();
  }
  void TearDown() override {
    // The units are closed first, while the scratch folder object still exists; dir_ is a member
    // and is destroyed only after TearDown has returned.
    closeAllUnits();
    test::ListingTest::TearDown();
  }
  ScratchDir dir_;
};

// ---------------------------------------------------------------------------------------
// DTCHNG

struct DtchngCase {
  // Becomes the suffix of the generated test name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  // The iteration count goes to STPLP.ITRLST and the direct-iteration switch to DITR.IFULDI;
  // together they choose whether the step grows, shrinks or stays.
  std::int32_t iterations, ifuldi;
  // The step before the rule, its lower and upper bound, and the cap. A zero in either bound turns
  // the rule off, and a zero cap means no cap.
  double dtmax, dtlow, dthigh, dtcap;
  std::int32_t mode;
  double expected;
  // Compared for equality with the whole listing, so an empty string demands that the rule printed
  // nothing at all.
  const char* lines;  // the exact listing
};

// The parameter comes in through WithParamInterface because ListingTest already brings the gtest
// base class; TestWithParam would add that base a second time.
class Dtchng : public ListingTest, public ::testing::WithParamInterface<DtchngCase> {};

TEST_P(Dtchng, FollowsTheCaseTable) {
  const DtchngCase& c = GetParam();
  // The blocks are globals shared by the cases, so each case clears them before it sets its own
  // inputs.
  STEP = {};
  STPLP = {};
  DITR = {};
  STPLP.ITRLST = c.iterations;
  DITR.IFULDI = c.ifuldi;
  STEP.DTMAX() = c.dtmax;
  STEP.DTLOW = c.dtlow;
  STEP.DTHIGH = c.dthigh;
  // A value no case expects. The later comparison of DTREF with DTMAX thus shows that the rule
  // writes DTREF even when the step stays unchanged.
  STEP.DTREF = -1.0;
  DTCHNG(7, c.mode, c.dtcap);
  EXPECT_DOUBLE_EQ(STEP.DTMAX(), c.expected);
  EXPECT_EQ(STEP.DTREF, STEP.DTMAX());
  EXPECT_EQ(listing, c.lines);
}

// One growth by 1.25: 0.1 becomes 0.125.
constexpr const char* kUp125 = "\n INCREASE TIME STEP FROM  0.10000E+00 TO  0.12500E+00\n\n";
constexpr const char* kUp125x15 =
    "\n INCREASE TIME STEP FROM  0.10000E+00 TO  0.12500E+00\n\n"
    "\n INCREASE TIME STEP FROM  0.12500E+00 TO  0.18750E+00\n\n";

// The messages show the step before the bounds and the cap are applied. With 25 iterations 0.1 is
// halved and printed as 0.05, then raised to the lower bound 0.08; with 3 iterations 0.125 is
// printed, then cut to the upper bound 0.11 or to the cap 0.12. When the rule is on, a cap can
// only reduce the step; when it is off, mode 3 takes the cap 0.4 as the new step although it is
// larger than 0.1.
INSTANTIATE_TEST_SUITE_P(
    CaseTable, Dtchng,
    ::testing::Values(
        // n, IFULDI, DTMAX, DTLOW, DTHIGH, DTCAP, mode, result, listing
        DtchngCase{"NoIterationsUnchanged", 0, 0, 0.1, 0.01, 1.0, 0.0, 3, 0.1, ""},
        DtchngCase{"NegativeCountUnchanged", -4, 1, 0.1, 0.01, 1.0, 0.0, 3, 0.1, ""},
        DtchngCase{"FewIterationsGrow", 3, 0, 0.1, 0.01, 1.0, 0.0, 3, 0.125, kUp125},
        DtchngCase{"FewIterationsDirectGrowTwice", 3, 1, 0.1, 0.01, 1.0, 0.0, 3, 0.1875, kUp125x15},
        DtchngCase{"FiveIterationsDirectGrowTwice", 5, 1, 0.1, 0.01, 1.0, 0.0, 3, 0.1875,
                   kUp125x15},
        DtchngCase{"SixIterationsUnchanged", 6, 0, 0.1, 0.01, 1.0, 0.0, 3, 0.1, ""},
        DtchngCase{"TenIterationsDirectGrow", 10, 1, 0.1, 0.01, 1.0, 0.0, 3, 0.125, kUp125},
        DtchngCase{"TwentyIterationsUnchanged", 20, 0, 0.1, 0.01, 1.0, 0.0, 3, 0.1, ""},
        DtchngCase{"ManyIterationsShrinkToTheLowerBound", 25, 0, 0.1, 0.08, 1.0, 0.0, 3, 0.08,
                   "\n DECREASE TIME STEP FROM  0.10000E+00 TO  0.50000E-01\n\n"},
        DtchngCase{"ManyIterationsDirectNeverShrink", 25, 1, 0.1, 0.01, 1.0, 0.0, 3, 0.1, ""},
        DtchngCase{"GrowthClampedToTheUpperBound", 3, 0, 0.1, 0.01, 0.11, 0.0, 3, 0.11, kUp125},
        DtchngCase{"SmallerCapWins", 3, 0, 0.1, 0.01, 1.0, 0.12, 3, 0.12, kUp125},
        DtchngCase{"LargerCapIgnoredWithBounds", 3, 0, 0.1, 0.01, 1.0, 0.5, 3, 0.125, kUp125},
        DtchngCase{"CapOnlyInModeThree", 3, 0, 0.1, 0.01, 1.0, 0.12, 1, 0.125, kUp125},
        DtchngCase{"RuleOffNoCapUnchanged", 3, 0, 0.1, 0.0, 0.0, 0.0, 3, 0.1, ""},
        DtchngCase{"RuleOffLargerCapTaken", 3, 0, 0.1, 0.0, 1.0, 0.4, 3, 0.4, ""},
        DtchngCase{"RuleOffCapIgnoredOutsideModeThree", 3, 0, 0.1, 0.05, 0.0, 0.4, 2, 0.1, ""}),
    [](const ::testing::TestParamInfo<DtchngCase>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------------------
// RDSWCH

class Rdswch : public ListingTest {
 protected:
  // IGEOTP starts at 1 and not at zero, so a test can tell a geometry type that was left alone
  // from one that was reset.
  void SetUp() override {
    ListingTest::SetUp();
    RSCE = {};
    RSCE.NUMOBJ() = 2;
    DITR = {};
    SWCH = {};
    STSWCH = {};
    RVPW = {};
    ORTDAT = {};
    GETP = {};
    GETP.IGEOTP = 1;
  }
};

TEST_F(Rdswch, NoFileGivesEveryDefaultAndPrintsNothing) {
  // Words left on by an earlier call are reset.
  DITR.IFULDI = 1;
  DITR.IFULD2 = 1;
  SWCH.IADTSP = SWCH.ISPPRS = SWCH.IEPVEL = SWCH.IEPCON = SWCH.IEPSOF = CNTW.IPENFR = 1;
  SWCH.DIRTHM(2) = 3.0;
  SWCH.CKINHD = SWCH.GKINHD = 2.0;
  // The default of this word is 1.0, unlike its two neighbours, so zero is the value that reveals
  // a missing reset.
  SWCH.BKINHD = 0.0;
  CNTW.UAINPV = 4.0;
  SWCH.SWWORK = 5.0;
  STSWCH.ISINTR = STSWCH.ICROFF = 1;
  RVPW.MIDON = 1;
  ORTDAT.IORTHO = 1;
  RDSWCH();
  EXPECT_EQ(listing, "");
  EXPECT_EQ(DITR.IFULDI, 0);
  EXPECT_EQ(DITR.IFULD2, 0);
  for (std::int32_t w : {SWCH.IADTSP, SWCH.ISPPRS, SWCH.IEPVEL, SWCH.IEPCON, SWCH.IEPSOF,
                         CNTW.IPENFR, STSWCH.ISINTR, STSWCH.ICROFF, RVPW.MIDON, ORTDAT.IORTHO})
    EXPECT_EQ(w, 0);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(SWCH.DIRTHM(i), 1.0);
  EXPECT_EQ(SWCH.CKINHD, 0.0);
  EXPECT_EQ(SWCH.GKINHD, 0.0);
  EXPECT_EQ(SWCH.BKINHD, 1.0);
  EXPECT_EQ(CNTW.UAINPV, 0.0);
  EXPECT_EQ(SWCH.SWWORK, 0.0);
  // The geometry type is model data and not a switch: without its file it keeps the value it had,
  // where the words above return to their defaults.
  EXPECT_EQ(GETP.IGEOTP, 1);
}

TEST_F(Rdswch, DirectIterationFilesTheLaterWins) {
  spit("MDIR.DAT", "\n");
  spit("MDIR1.DAT", "\n");
  RDSWCH();
  EXPECT_EQ(DITR.IFULDI, 1);
  EXPECT_EQ(DITR.IFULD2, 0);
  EXPECT_EQ(listing, "");
  // The listing grows from call to call; it is emptied so that the last check sees the second call
  // alone.
  listing.clear();
  // Both earlier files must go, so that MDIR2.DAT alone accounts for the two words and the
  // message. The first call, with those files present, set only IFULDI and stayed silent.
  std::filesystem::remove("MDIR.DAT");
  std::filesystem::remove("MDIR1.DAT");
  spit("MDIR2.DAT", "\n");
  RDSWCH();
  EXPECT_EQ(DITR.IFULDI, 1);
  EXPECT_EQ(DITR.IFULD2, 1);
  EXPECT_EQ(listing, "  FULLY DIRECT ITERATION  ACTIVATED\n");
}

TEST_F(Rdswch, SwitchesReachTheWordsTheirReadersRead) {
  spit("KAL_SINTER.DAT", "\n");
  spit("KAL_COROT_OFF.DAT", "\n");
  spit("KAL_MIDON.DAT", "\n");
  // The text is not a number on purpose: for this switch the presence of the file counts, not its
  // content.
  spit("KTMSTP.DAT", "anything\n");
  spit("KAL_EPSTS_OFF.DAT", "\n");
  RDSWCH();
  EXPECT_EQ(STSWCH.ISINTR, 1);
  EXPECT_EQ(STSWCH.ICROFF, 1);
  EXPECT_EQ(RVPW.MIDON, 1);
  EXPECT_EQ(SWCH.IADTSP, 1);
  EXPECT_EQ(SWCH.IEPSOF, 1);
  // In the fixed probe order.
  EXPECT_EQ(listing,
            "  ADAPTIVE TIME STEPPING ACTIVATED\n"
            " INFO: KAL_SINTER.DAT exists\n"
            " *INFO: KAL_EPSTS_OFF.DAT exists\n"
            " *INFO: KAL_COROT_OFF.DAT exists\n"
            " *INFO: KAL_MIDON.DAT exists\n");
}

TEST_F(Rdswch, OrthotropicTablesAreFilledWhereTheStiffnessReadsThem) {
  // The first record gives the number of groups. Each group then has a record with its number and
  // its count of points, followed by one record of ten values per point.
  spit("ORTHO.DAT",
       "2\n"
       "7 1\n"
       "1 2 3 0.1 0.2 0.3 4 5 6 20\n"
       "9 2\n"
       "11 12 13 0.4 0.5 0.6 14 15 16 20\n"
       "21 22 23 0.4 0.5 0.6 24 25 26 500\n");
  RDSWCH();
  EXPECT_EQ(ORTDAT.IORTHO, 1);
  EXPECT_EQ(ORTDAT.NORTGR, 2);
  EXPECT_EQ(ORTDAT.ORTGRP[0][0], 7);
  EXPECT_EQ(ORTDAT.ORTGRP[0][1], 1);
  EXPECT_EQ(ORTDAT.ORTGRP[1][0], 9);
  EXPECT_EQ(ORTDAT.ORTGRP[1][1], 2);
  EXPECT_EQ(ORTDAT.ORTTAB[0][0][0], 1.0);
  EXPECT_EQ(ORTDAT.ORTTAB[0][0][9], 20.0);
  // The indices are group, point and value, counted from zero, so this is the first value of the
  // second point of group 9.
  EXPECT_EQ(ORTDAT.ORTTAB[1][1][0], 21.0);
  EXPECT_EQ(ORTDAT.ORTTAB[1][1][9], 500.0);
  EXPECT_NE(
      listing.find("  *** SPECIAL VERSION FOR NURAX ***\n  ***  ORTHOTROPIC  ELASTICITY ***\n"),
      std::string::npos);
  EXPECT_NE(listing.find(" ---- PROPERTIES OF MAT GROUP           2\n"), std::string::npos)
      << listing;
}

TEST_F(Rdswch, OrthotropicZeroGroupsIsOffAndSilent) {
  // A file that is present but names no groups must act like an absent one: the switch stays off
  // and no heading is printed.
  spit("ORTHO.DAT", "0\n");
  RDSWCH();
  EXPECT_EQ(ORTDAT.IORTHO, 0);
  EXPECT_EQ(listing, "");
}

TEST_F(Rdswch, OrthotropicPointsBeyondTheStoreAreReadPast) {
  std::string text = "2\n3 101\n";
  // The tenth value of each point is its own number, which makes it visible which point ended up
  // in which place of the store.
  for (int j = 1; j <= 101; ++j) text += "1 1 1 0 0 0 1 1 1 " + std::to_string(j) + "\n";
  text += "4 1\n2 2 2 0 0 0 2 2 2 7\n";
  spit("ORTHO.DAT", text);
  RDSWCH();
  EXPECT_EQ(ORTDAT.IORTHO, 1);
  // The stored count is cut from 101 to the 100 points that fit, so a reader looping up to it
  // stays inside the table.
  EXPECT_EQ(ORTDAT.ORTGRP[0][1], 100);
  // The last place holds point 100; a reader that put the surplus point there would leave 101.
  EXPECT_EQ(ORTDAT.ORTTAB[0][99][9], 100.0);
  // The second group is read from its own records, not from the 101st point.
  EXPECT_EQ(ORTDAT.ORTGRP[1][0], 4);
  EXPECT_EQ(ORTDAT.ORTTAB[1][0][9], 7.0);
}

TEST_F(Rdswch, GeometryOverrideOnlyFromTypeThree) {
  spit("KAL_IPLNAX.DAT", "2\n");
  RDSWCH();
  EXPECT_EQ(GETP.IGEOTP, 1);
  // The listing gives the type in force after the read, not the number in the file: the file says
  // 2, but type 1 is kept and printed.
  EXPECT_EQ(listing, " INFO: KAL_IPLNAX.DAT exists           1\n");
  listing.clear();
  // From type 3 the same file does take effect, and both the word and the message change to 2.
  GETP.IGEOTP = 3;
  RDSWCH();
  EXPECT_EQ(GETP.IGEOTP, 2);
  EXPECT_EQ(listing, " INFO: KAL_IPLNAX.DAT exists           2\n");
}

TEST_F(Rdswch, ValueFilesSetTheirWordsAndPrintOnlyForPositiveValues) {
  spit("KAL_CGAMMA.DAT", "0 0 0\n");
  spit("UAINP.DAT", "-2.5\n");
  // The comma and the blanks are mixed deliberately; both must separate values in this free-format
  // record.
  spit("KAL_DirThm.DAT", "0.5, 2 3\n");
  // Neither this 7.0 nor the default 1.0 may survive, since the file gives an explicit zero.
  SWCH.BKINHD = 7.0;
  RDSWCH();
  EXPECT_EQ(SWCH.CKINHD, 0.0);
  EXPECT_EQ(SWCH.BKINHD, 0.0);
  // A negative value is stored like any other; only its message is left out.
  EXPECT_EQ(CNTW.UAINPV, -2.5);
  EXPECT_EQ(SWCH.DIRTHM(1), 0.5);
  EXPECT_EQ(SWCH.DIRTHM(3), 3.0);
  EXPECT_EQ(listing.find("CGAMMA"), std::string::npos);
  EXPECT_EQ(listing.find("UAINP"), std::string::npos);
  EXPECT_NE(listing.find("INFO: KAL_DirThm.DAT exists"), std::string::npos);
}

TEST_F(Rdswch, SpecialPressureReadsRadiusAndPressure) {
  spit("KTUVO.DAT", "12.5 3.0\n");
  RDSWCH();
  EXPECT_EQ(SWCH.ISPPRS, 1);
  EXPECT_EQ(DITR.PNCHRD, 12.5);
  EXPECT_EQ(DITR.PNCHPR, 3.0);
  // Searching backwards from position 0 can match only at the start, so this checks that the
  // listing begins with the heading.
  EXPECT_EQ(listing.rfind("  *** SPECIAL VERSION FOR TUVO ***\n", 0), 0u);
  EXPECT_NE(listing.find("   PUNCH RADIUS = "), std::string::npos);
}

// ---------------------------------------------------------------------------------------
// RDFRC6

class Rdfrc6 : public ListingTest {
 protected:
  // Words per pair record. The second parameter set reaches word 48, so a record must be at least
  // that long to hold it.
  static constexpr int kLen = 60;
  static constexpr int kBodies = 3;
  void SetUp() override {
    ListingTest::SetUp();
    RSCE = {};
    RSCE.NUMBDY() = kBodies;
    STOPC = {};
    DBIS = {};
    DBIS.NSTPLF() = 3;  // steps left, so that the run stop keeps the stop state
    breltn.assign(kLen * kBodies * kBodies, 0.0);
  }
  // Views the same storage with another record length. The caller must first size breltn to len
  // times 9, because the view takes its extent from len and not from the vector.
  View<double> view(int len = kLen) {
    return View<double>(breltn.data(), len, static_cast<std::int64_t>(len) * kBodies * kBodies);
  }
  // Word w of the record for pair (i, j), all counted from 1, with i running faster than j. For
  // example rec(2, 3, 6) is element 5 + 60 + 360 = 425. It assumes records of kLen words and does
  // not fit a shorter view.
  double rec(int i, int j, int w) const {
    return breltn[(w - 1) + (i - 1) * kLen + (j - 1) * kLen * kBodies];
  }
  std::vector<double> breltn;
};

TEST_F(Rdfrc6, TypeOnePairAndItsReverse) {
  spit("KAL_FRC61.DAT", "2 3\n1.2\n0.3\n4 5 6\n");
  RDFRC6(view());
  EXPECT_EQ(rec(2, 3, 3), 1.0);  // rounded
  EXPECT_EQ(rec(3, 2, 3), 1.0);
  // Word 6 is one-sided: the pair as written in the file gets 0.3 and the reverse pair keeps zero,
  // while the type and words 25 to 27 go to both.
  EXPECT_EQ(rec(2, 3, 6), 0.3);
  EXPECT_EQ(rec(3, 2, 6), 0.0);
  for (int w = 25; w <= 27; ++w) {
    // The file values 4, 5 and 6 land in words 25, 26 and 27, hence w - 21.
    EXPECT_EQ(rec(2, 3, w), double(w - 21));
    EXPECT_EQ(rec(3, 2, w), double(w - 21));
  }
  EXPECT_EQ(rec(2, 3, 45), 0.0);  // no second set
  EXPECT_EQ(
      listing.rfind(
          " *INFO: KAL_FRC61.DAT exists\n BRELTN 3 6 15 16 17 for           2           3\n", 0),
      0u)
      << listing;
  EXPECT_EQ(listing.find("2ND"), std::string::npos);
}

TEST_F(Rdfrc6, TypeFourReadsTheSecondSet) {
  // An object paired with itself: the pair and its reverse are one record here. Type 4 makes the
  // reader go on to the last two lines.
  spit("KAL_FRC61.DAT", "1 1\n4\n0\n1 2 3\n9\n7 8 9\n");
  RDFRC6(view());
  EXPECT_EQ(rec(1, 1, 45), 9.0);
  // Word 45 takes the single 9 of the second set, while this 9 is the last of the three values 7 8
  // 9.
  EXPECT_EQ(rec(1, 1, 48), 9.0);
  EXPECT_NE(listing.find(" 2ND parameters ...... \n"), std::string::npos);
}

TEST_F(Rdfrc6, AbsentFileLeavesTheRecordsAndPrintsNothing) {
  RDFRC6(view());
  EXPECT_EQ(listing, "");
  for (double v : breltn) EXPECT_EQ(v, 0.0);
}

TEST_F(Rdfrc6, PairsOutsideTheModelStopWithoutWriting) {
  // With three objects valid numbers run from 1 to 3. The pairs break the range below and above,
  // in the first place, the second and both.
  for (const char* pair : {"0 1", "1 4", "-2 2", "4 4"}) {
    SCOPED_TRACE(pair);
    // The listing and the stop state are cleared on each pass, otherwise the result of an earlier
    // pair could satisfy the checks of a later one.
    listing.clear();
    STOPC = {};
    spit("KAL_FRC61.DAT", std::string(pair) + "\n1\n0.3\n4 5 6\n");
    EXPECT_THROW(RDFRC6(view()), ProcessEnd);
    // The exception leaves the reader midway, so the units are closed before the next pass writes
    // the same file again.
    closeAllUnits();
    EXPECT_EQ(STOPC.ISTOP, 6);
    EXPECT_NE(listing.find("KAL_FRC61.DAT: the object pair is not in the model"),
              std::string::npos);
    for (double v : breltn) EXPECT_EQ(v, 0.0);
  }
}

TEST_F(Rdfrc6, RecordsTooShortForTheSecondSetStop) {
  spit("KAL_FRC61.DAT", "1 2\n4\n0\n1 2 3\n9\n7 8 9\n");
  // Records of 40 words hold the first set but not the words up to 48 that type 4 needs. The run
  // must stop before anything is stored, the first set included.
  breltn.assign(40 * kBodies * kBodies, 0.0);
  EXPECT_THROW(RDFRC6(view(40)), ProcessEnd);
  EXPECT_EQ(STOPC.ISTOP, 6);
  for (double v : breltn) EXPECT_EQ(v, 0.0);
}

// ---------------------------------------------------------------------------------------
// SHPN4, IPINIT, STSRST

TEST(Shpn4, CornerValuesAndIntegrationPointOrder) {
  // Corners run counter-clockwise from (-1, -1). Each shape function is 1 at its own corner and 0
  // at the others, exactly, because the coordinates are whole numbers.
  const double corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int c = 0; c < 4; ++c) {
    double N[4];
    SHPN4(corners[c][0], corners[c][1], 0, 0, N);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(N[k], k == c ? 1.0 : 0.0);
  }
  // Corners 1, 2, 3, 4 belong to integration points 1, 3, 4, 2 of the point order.
  const double g = kGauss4;
  // The points are ordered with the second coordinate changing fastest, unlike the corners. Corner
  // 2 at (1, -1) is nearest to (g, -g), which is index 2 in this list and so point 3.
  const double points[4][2] = {{-g, -g}, {-g, g}, {g, -g}, {g, g}};
  const int pointOfCorner[4] = {0, 2, 3, 1};
  for (int c = 0; c < 4; ++c) {
    double N[4];
    SHPN4(points[pointOfCorner[c]][0], points[pointOfCorner[c]][1], 0, 0, N);
    EXPECT_NEAR(N[0] + N[1] + N[2] + N[3], 1.0, 1e-15);
    for (int k = 0; k < 4; ++k) {
      if (k != c) {
        EXPECT_GT(N[c], N[k]);
      }
    }
    // At the nearest point both factors of the corner's function equal 1 + g, and the product is
    // divided by 4.
    EXPECT_NEAR(N[c], (1 + g) * (1 + g) / 4, 1e-15);
  }
}

// Two rectangles side by side, 0 <= x <= 3, 0 <= y <= 2, split at x = 1; nodes
//   4 5 6      element 1: corners 1 2 5 4
//   1 2 3      element 2: corners 3 6 5 2 (listed from another corner)
class IpValues : public ListingTest {
 protected:
  void SetUp() override {
    ListingTest::SetUp();
    RSCE = {};
    RSCE.NUMNP() = 6;
    RSCE.NUMEL() = 2;
    RSCE.NUMOBJ() = 1;
    ADS2 = {};
    DBIS = {};
    // A step number other than zero, since the stress restart tests depend on its sign.
    DBIS.StepNo() = 12;
    // Twenty words per object; the fixture for two objects uses forty.
    objtbl.assign(20, 0);
    objWord(v(objtbl), 1, kObjState) = 1;  // meshed
    objWord(v(objtbl), 1, kObjType) = 2;   // plastic
    objWord(v(objtbl), 1, kObjFirstElem) = 1;
    objWord(v(objtbl), 1, kObjLastElem) = 2;
  }
  // The product term makes the field bilinear and not just linear. On rectangles along the axes
  // such a field lies in the span of the shape functions, so interpolating its nodal values gives
  // it back exactly up to rounding.
  static double f(double x, double y) { return 0.5 + 2.0 * x - 1.5 * y + 0.75 * x * y; }
  static double g(double x, double y) { return -1.0 + x * y; }

  const double X[6] = {0, 1, 3, 0, 1, 3};
  const double Y[6] = {0, 0, 0, 2, 2, 2};
  std::vector<std::int32_t> elmcon{1, 2, 5, 4, 3, 6, 5, 2};
  std::vector<std::int32_t> objtbl;

  template <class T>
  static View<T> v(std::vector<T>& a, std::int64_t ld = 1) {
    // The view points into the vector, so results are read from the vector after the call; the
    // vector must not be resized while a view of it is in use.
    return View<T>(a.data(), ld, static_cast<std::int64_t>(a.size()));
  }
  // Position of point p of element e: the element's bilinear map at the point's (s, t).
  void pointXY(int e, int p, double& x, double& y) const {
    const double q = kGauss4;
    // The same point order as in the shape function test; the expected position is therefore found
    // independently of IPINIT but with the same SHPN4.
    const double s[4] = {-q, -q, q, q}, t[4] = {-q, q, -q, q};
    double N[4];
    SHPN4(s[p - 1], t[p - 1], 0, 0, N);
    x = y = 0.0;
    for (int c = 0; c < 4; ++c) {
      const int n = elmcon[static_cast<std::size_t>(4 * (e - 1) + c)];
      x += N[c] * X[n - 1];
      y += N[c] * Y[n - 1];
    }
  }
};

TEST_F(IpValues, BilinearNodalFieldIsExactAtTheIntegrationPoints) {
  ADS2.FEATUR(9) = 2;  // effective strains from the nodes
  ADS2.FEATUR(8) = 2;  // damage records from the nodes
  const int D = 2;
  std::vector<double> nodeps(6), noddmg(6 * D);
  for (int n = 1; n <= 6; ++n) {
    nodeps[n - 1] = f(X[n - 1], Y[n - 1]);
    // The D damage values of one node lie together. The first varies over the mesh and the second
    // is constant, so mixing up the two records would show.
    noddmg[(n - 1) * D] = g(X[n - 1], Y[n - 1]);
    noddmg[(n - 1) * D + 1] = 3.0;
  }
  // The fill values lie outside the expected results: -9 marks a point that was not written, and
  // 99 would show an element value used where nodal values were asked for.
  std::vector<double> ipeps(8, -9.0), elmeps(2, 99.0), ipdmg(8 * D, -9.0), elmdmg(2 * D, 99.0),
      ipsig(32, 0.0), nodcpy(6, -1.0), none(1);
  std::vector<std::int32_t> nodcnt(6, -1);
  IPINIT(v(ipeps), v(elmeps), v(nodeps), v(ipdmg), v(elmdmg), v(noddmg), v(ipsig), v(none), v(none),
         v(elmcon), v(objtbl), v(nodcnt), v(nodcpy), D);
  for (int e = 1; e <= 2; ++e)
    for (int p = 1; p <= 4; ++p) {
      double x, y;
      pointXY(e, p, x, y);
      SCOPED_TRACE("element " + std::to_string(e) + " point " + std::to_string(p));
      EXPECT_NEAR(ipeps[static_cast<std::size_t>(4 * (e - 1) + p - 1)], f(x, y), 1e-13);
      EXPECT_NEAR(ipdmg[static_cast<std::size_t>((4 * (e - 1) + p - 1) * D)], g(x, y), 1e-13);
      EXPECT_NEAR(ipdmg[static_cast<std::size_t>((4 * (e - 1) + p - 1) * D + 1)], 3.0, 1e-14);
    }
  // Point 1 of element 1 lies at the Gauss point next to node 1.
  EXPECT_NEAR(ipeps[0], f(0.5 - 0.5 * kGauss4, 1.0 - kGauss4), 1e-13);
  // Counts the elements meeting at each node: nodes 2 and 5 are on the shared side and give 2, the
  // others 1.
  EXPECT_EQ(nodcnt, (std::vector<std::int32_t>{1, 2, 1, 1, 2, 1}));
  for (int n = 1; n <= 6; ++n) EXPECT_EQ(nodcpy[n - 1], nodeps[n - 1]);
}

TEST_F(IpValues, ElementValuesPerElementOrPerPoint) {
  const int D = 1;
  std::vector<double> ipeps(8), ipdmg(8), nodcpy(6, -1.0), none(1), ipsig(32);
  std::vector<std::int32_t> nodcnt(6);
  // Modes 0: every point carries its element's value; the nodal copy is zero.
  std::vector<double> elmeps{0.25, 0.5}, elmdmg{1.0, 2.0};
  // SetUp cleared ADS2, so both feature words are zero here and the element arrays are the source.
  // The nodal arrays are one-word placeholders.
  IPINIT(v(ipeps), v(elmeps), v(none), v(ipdmg), v(elmdmg), v(none), v(ipsig), v(none), v(none),
         v(elmcon), v(objtbl), v(nodcnt), v(nodcpy), D);
  EXPECT_EQ(ipeps, (std::vector<double>{0.25, 0.25, 0.25, 0.25, 0.5, 0.5, 0.5, 0.5}));
  EXPECT_EQ(ipdmg, (std::vector<double>{1, 1, 1, 1, 2, 2, 2, 2}));
  EXPECT_EQ(nodcpy, std::vector<double>(6, 0.0));
  // Modes 3: the element arrays hold one value per point.
  ADS2.FEATUR(9) = 3;
  ADS2.FEATUR(8) = 3;
  // Eight values, four for each of the two elements, in the order of the point arrays, so the
  // result must equal the input unchanged.
  std::vector<double> perPoint{1, 2, 3, 4, 5, 6, 7, 8};
  IPINIT(v(ipeps), v(perPoint), v(none), v(ipdmg), v(perPoint), v(none), v(ipsig), v(none), v(none),
         v(elmcon), v(objtbl), v(nodcnt), v(nodcpy), D);
  EXPECT_EQ(ipeps, perPoint);
  EXPECT_EQ(ipdmg, perPoint);
}

class StressRestart : public IpValues {
 protected:
  void SetUp() override {
    IpValues::SetUp();
    // Two objects: object 1 plastic with element 1, object 2 elasto-plastic with element 2.
    RSCE.NUMOBJ() = 2;
    objtbl.assign(40, 0);
    objWord(v(objtbl), 1, kObjState) = 1, objWord(v(objtbl), 1, kObjType) = 2,
                          objWord(v(objtbl), 1, kObjFirstElem) = 1,
                          objWord(v(objtbl), 1, kObjLastElem) = 1;
    objWord(v(objtbl), 2, kObjState) = 1, objWord(v(objtbl), 2, kObjType) = 3,
                          objWord(v(objtbl), 2, kObjFirstElem) = 2,
                          objWord(v(objtbl), 2, kObjLastElem) = 2;
    // Two elements with four points of four components each. The 5.0 stands for stresses already
    // loaded and shows which entries a restart read has replaced.
    sig.assign(32, 5.0);
  }
  // A header with step and element count, then records of four stresses. Record r holds 10r + 1 to
  // 10r + 4, for example 31 32 33 34 for the third, so each value tells where it came from.
  std::string restartFile(int step, int numel, int records) const {
    std::string t = std::to_string(step) + " " + std::to_string(numel) + "\n";
    for (int r = 1; r <= records; ++r)
      t += std::to_string(10 * r + 1) + " " + std::to_string(10 * r + 2) + " " +
           std::to_string(10 * r + 3) + " " + std::to_string(10 * r + 4) + "\n";
    return t;
  }
  std::vector<double> sig;
};

TEST_F(StressRestart, MatchingFileFillsTheElastoPlasticElementsAndIsDeleted) {
  // The step must be the negative of the current step number 12. Four records suffice although the
  // mesh has two elements, because only the four points of element 2 are in the file.
  spit("KAL_STS4E.DAT", restartFile(-12, 2, 4));
  STSRST(v(sig), v(elmcon), v(objtbl), 1);
  EXPECT_FALSE(exists("KAL_STS4E.DAT"));
  for (int i = 1; i <= 16; ++i)
    EXPECT_EQ(sig[i - 1], 5.0);  // element 1 belongs to a plastic object
  for (int p = 1; p <= 4; ++p)
    for (int c = 1; c <= 4; ++c) EXPECT_EQ(sig[16 + 4 * (p - 1) + c - 1], 10.0 * p + c);
}

TEST_F(StressRestart, FileOfAnotherStepOrMeshIsDeletedAndIgnored) {
  // Each case misses in one respect: the sign of the step, its number, or the element count. A
  // step of +12 is refused although it equals the current step number.
  for (const auto& [step, numel] : {std::pair{12, 2}, std::pair{-11, 2}, std::pair{-12, 3}}) {
    spit("KAL_STS4E.DAT", restartFile(step, numel, 4));
    STSRST(v(sig), v(elmcon), v(objtbl), 1);
    EXPECT_FALSE(exists("KAL_STS4E.DAT"));
    EXPECT_EQ(sig, std::vector<double>(32, 5.0));
  }
}

TEST_F(StressRestart, FileCutShortLeavesTheStressesAsLoaded) {
  spit("KAL_STS4E.DAT", restartFile(-12, 2, 3));
  STSRST(v(sig), v(elmcon), v(objtbl), 1);
  EXPECT_FALSE(exists("KAL_STS4E.DAT"));
  // Three of the four records were readable, yet none of them may be applied: the stresses are
  // replaced as a whole or not at all.
  EXPECT_EQ(sig, std::vector<double>(32, 5.0));
}

TEST_F(StressRestart, WithoutElastoPlasticObjectsTheFileIsNotTouched) {
  // With object 2 turned plastic no object needs the stresses, so even a file that matches stays
  // in place.
  objWord(v(objtbl), 2, kObjType) = 2;
  spit("KAL_STS4E.DAT", restartFile(-12, 2, 4));
  STSRST(v(sig), v(elmcon), v(objtbl), 1);
  EXPECT_TRUE(exists("KAL_STS4E.DAT"));
  EXPECT_EQ(sig, std::vector<double>(32, 5.0));
  // Nor through IPINIT, which ends with the restart read.
  std::vector<double> ipeps(8), elmeps(2), none(1), nodcpy(6);
  std::vector<std::int32_t> nodcnt(6);
  // The damage count is zero, which is why placeholders can stand in for the damage arrays.
  IPINIT(v(ipeps), v(elmeps), v(none), v(none), v(none), v(none), v(sig), v(none), v(none),
         v(elmcon), v(objtbl), v(nodcnt), v(nodcpy), 0);
  EXPECT_TRUE(exists("KAL_STS4E.DAT"));
}

}  // namespace
}  // namespace kal
