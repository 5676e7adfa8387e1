/*
 * Checks that SETPTR turns a step held in the two work arrays into filled common blocks, and that
 * SETOFS then publishes the nodal parts of three real items. A test usually builds a step with
 * smallStep, changes some of its words, calls SETPTR and compares the blocks. SETPTR handles the
 * item directory first, because the run-control words and stored tables are located through it.
 * The blocks are global, so the loops over several cases call resetBlocks before each one. Input
 * that cannot be used ends in ProcessEnd, and the tests then look for the message in listing or
 * for entries that must still be unchanged.
 */
#include "fem2d/driver/setptr.h"
#include "fem2d/common/items.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "fem2d/geometry/vectors.h"
#include "lib2d/process.h"
#include "lib2d/units.h"
#include "tests/fem2d/common/mem_step.h"

namespace kal {
namespace {

using test::MemStep;
using test::resetBlocks;
using test::smallStep;

using SetptrTest = test::StartStepTest;

TEST_F(SetptrTest, FullDirectoryPutsRowLengthsBehindThePositions) {
  MemStep s = smallStep();
  SETPTR(s.RWORK(), s.IWORK());
  // With all 70 integer and 140 real items present, the length of item k sits a fixed distance
  // behind its position, 70 entries on in the integer table and 140 in the real one.
  for (int k = 1; k <= 70; ++k) {
    EXPECT_EQ(ADS1.IPTRTB(k), s.ipos[k]) << "integer item " << k;
    EXPECT_EQ(ADS1.IPTRTB(70 + k), s.ild[k]) << "integer item " << k;
  }
  for (int k = 1; k <= 140; ++k) {
    EXPECT_EQ(ADS2.RPTRTB(k), s.rpos[k]) << "real item " << k;
    EXPECT_EQ(ADS2.RPTRTB(140 + k), s.rld[k]) << "real item " << k;
  }
  EXPECT_EQ(rowLength(item::OBJTBL), 20);  // OBJTBL row length
  EXPECT_EQ(rowLength(item::URZ), 2);      // NDOF
  EXPECT_EQ(rowLength(item::ELMSTS), 16);  // ELMSTS row length
}

// A directory of ni integer and nr real items, positions 100+j / 500+j and row lengths j.
std::vector<std::int32_t> directory(int ni, int nr) {
  // Words 1 to 3 hold the starts of the integer part, the real part and the first word after both,
  // so the integer part begins at word 4. For ni = 5 and nr = 3 this gives p = 4, q = 14, r = 20
  // and an array of 19 words.
  const int p = 4, q = p + 2 * ni, r = q + 2 * nr;
  std::vector<std::int32_t> iw(static_cast<std::size_t>(r - 1), 0);
  iw[0] = p;
  iw[1] = q;
  iw[2] = r;
  for (int j = 1; j <= ni; ++j) {
    // Directory positions count from 1 and the vector from 0, hence the 2 taken off: for j = 1
    // word 4 is iw[3]. The row lengths follow only after all ni positions.
    iw[static_cast<std::size_t>(p + j - 2)] = 100 + j;
    iw[static_cast<std::size_t>(p + ni + j - 2)] = j;
  }
  for (int j = 1; j <= nr; ++j) {
    iw[static_cast<std::size_t>(q + j - 2)] = 500 + j;
    iw[static_cast<std::size_t>(q + nr + j - 2)] = j;
  }
  return iw;
}

TEST_F(SetptrTest, DirectoryLongerThanTheTablesIsCut) {
  // Only the directory is examined: the items it names lie outside this small array,
  // so the unpacking of the run-control items stops the run after the directory.
  std::vector<std::int32_t> iw = directory(72, 141);
  std::vector<double> rw(1, 0.0);
  EXPECT_THROW(SETPTR(View<double>(rw.data(), 1, 1),
                      View<std::int32_t>(iw.data(), 1, static_cast<std::int64_t>(iw.size()))),
               ProcessEnd);
  // The last position kept is that of item 70, 100 + 70 = 170. Positions 171 and 172 are dropped
  // and must not spill into entry 71, where the row lengths begin.
  EXPECT_EQ(ADS1.IPTRTB(item::kIntFreeEntry), 170);
  EXPECT_EQ(ADS1.IPTRTB(71), 1);  // row lengths start behind all 72 positions
  EXPECT_EQ(ADS1.IPTRTB(140), 70);
  // The real part is cut the same way: 500 + 140 = 640 is the last position kept, and the length
  // of item 1 must be read from behind all 141 stored positions, not behind 140.
  EXPECT_EQ(ADS2.RPTRTB(item::kRealFreeEntry), 640);
  EXPECT_EQ(rowLength(item::TABDAT), 1);
  EXPECT_EQ(ADS2.RPTRTB(280), 140);
}

TEST_F(SetptrTest, ShortDirectoryLeavesTheOtherEntries) {
  std::vector<std::int32_t> iw = directory(5, 3);
  // Distinct negative fillers show which entries SETPTR left alone, since the directory holds only
  // positive numbers.
  for (int k = 1; k <= 140; ++k) ADS1.IPTRTB(k) = -7;
  for (int k = 1; k <= 280; ++k) ADS2.RPTRTB(k) = -9;
  std::vector<double> rw(1, 0.0);
  EXPECT_THROW(SETPTR(View<double>(rw.data(), 1, 1),
                      View<std::int32_t>(iw.data(), 1, static_cast<std::int64_t>(iw.size()))),
               ProcessEnd);
  EXPECT_EQ(itemStart(item::BNDNOD), 105);
  // With only five integer items, their row lengths 1 to 5 land directly behind the five positions
  // instead of from entry 71 on. The start entries of BNDELM and NODCOD therefore show the first
  // and last of these lengths, and NODTBL is the first entry still holding the filler.
  EXPECT_EQ(itemStart(item::BNDELM), 1);
  EXPECT_EQ(itemStart(item::NODCOD), 5);
  EXPECT_EQ(itemStart(item::NODTBL), -7);
  // The three real items behave alike: 503 is the last position, 3 the last row length behind it,
  // and BNDRY keeps the filler.
  EXPECT_EQ(itemStart(item::TRNREC), 503);
  EXPECT_EQ(itemStart(item::OBJREC), 3);
  EXPECT_EQ(itemStart(item::BNDRY), -9);
  EXPECT_NE(listing.find("outside the work array"), std::string::npos);
}

TEST_F(SetptrTest, DirectoryOutsideTheArrayStopsInOrder) {
  // The directory claims to reach up to word 2400 while the view is only five words long, so its
  // bounds have to be checked before anything is read through them.
  std::vector<std::int32_t> iw = {4, 2000, 2400, 0, 0};
  std::vector<double> rw(1, 0.0);
  // The tables hold what an earlier directory left; the stop comes before any is changed.
  for (int k = 1; k <= 140; ++k) ADS1.IPTRTB(k) = -7;
  try {
    SETPTR(View<double>(rw.data(), 1, 1), View<std::int32_t>(iw.data(), 1, 5));
    FAIL() << "no stop";
  } catch (const ProcessEnd& e) {
    EXPECT_EQ(e.code, 0);
  }
  EXPECT_NE(listing.find("Item directory"), std::string::npos);
  EXPECT_EQ(ADS1.IPTRTB(1), -7);
}

// Every run-control word lands in its block word: RUNCTI word w holds 1000 + w, RUNCTR
// word w holds w + 0.25 (words whose value is changed on the way are checked elsewhere).
TEST_F(SetptrTest, RunControlWordsReachTheirBlocks) {
  MemStep s = smallStep();
  // Each word gets a value of its own, so a word copied to the wrong place shows up as a mismatch
  // that names it. The quarter added to the real words is exact in binary, which allows comparison
  // without a tolerance.
  for (int w = 1; w <= 100; ++w) s.runcti(w) = 1000 + w;
  for (int w = 1; w <= 70; ++w) s.runctr(w) = w + 0.25;
  // With 1079 and 1085 left in these two words, SETPTR would take them for table numbers.
  s.runcti(79) = 0;  // no parameter table
  s.runcti(85) = 0;  // no table search
  SETPTR(s.RWORK(), s.IWORK());

  struct IntCase {
    int word;
    std::function<std::int32_t()> get;
  };
  // Word 40 is listed twice because it has to reach two blocks. The getters run only after SETPTR,
  // so they read the blocks as it left them.
  const IntCase ints[] = {
      {1, [] { return SMTP.IRUNTP; }},       {2, [] { return SMTP.IPRMOD; }},
      {3, [] { return GETP.IGEOTP; }},       {4, [] { return DBIS.MeshNo(); }},
      {5, [] { return DBIS.StepNo(); }},     {6, [] { return DBIS.words(3); }},
      {7, [] { return DBIS.NSTPLF(); }},     {8, [] { return DBIS.keepInterval(); }},
      {9, [] { return DBIS.IDTMOD(); }},     {10, [] { return DBIS.IPRDIE(); }},
      {11, [] { return DBIS.DTCODE(); }},    {12, [] { return RCWRDS.STPWRD(1); }},
      {14, [] { return RCWRDS.STPWRD(3); }}, {15, [] { return SOLD.IOBKND; }},
      {16, [] { return SOLD.MSOLVR; }},      {17, [] { return SOLD.ITRMTH; }},
      {18, [] { return SOLD.MAXITR; }},      {19, [] { return SOLD.ISTRTO; }},
      {20, [] { return SOLD.RENUMD; }},      {21, [] { return SOLD.UNSYMF; }},
      {22, [] { return SOLT.ITHPRP(); }},    {23, [] { return SOLT.TSOLVR(); }},
      {25, [] { return SOLT.words(5); }},    {26, [] { return ADS2.IUNITS; }},
      {27, [] { return RSCE.NUMNP(); }},     {28, [] { return RSCE.NUMEL(); }},
      {30, [] { return RSCE.NMSZLS(); }},    {31, [] { return RSCE.NUMOBJ(); }},
      {32, [] { return RSCE.NUMBDY(); }},    {35, [] { return RSCE.words(9); }},
      {36, [] { return RUNLIM.ICRDIE(); }},  {37, [] { return RUNLIM.ICNOBJ(); }},
      {40, [] { return RUNLIM.words(5); }},  {40, [] { return RSCE.NUMWIN(); }},
      {42, [] { return RCWRDS.CNTWRD(1); }}, {43, [] { return RCWRDS.CNTWRD(2); }},
      {44, [] { return HTTM.IHEATK(); }},    {48, [] { return HTTM.ICARB(); }},
      {49, [] { return RCWRDS.NSPWRD(1); }}, {50, [] { return RCWRDS.NSPWRD(2); }},
      {51, [] { return HTTM.IGRAIN(); }},    {52, [] { return RCWRDS.IBCWRD; }},
      {53, [] { return ADS2.FEATUR(1); }},   {57, [] { return ADS2.FEATUR(5); }},
      {59, [] { return ADS2.FEATUR(7); }},   {60, [] { return ADS2.FEATUR(8); }},
      {69, [] { return ADS2.FEATUR(17); }},  {70, [] { return STEP.IDTTAB; }},
      {71, [] { return STEP.NDTTAB; }},
  };
  for (const IntCase& c : ints) EXPECT_EQ(c.get(), 1000 + c.word) << "RUNCTI word " << c.word;

  struct RealCase {
    int word;
    std::function<double()> get;
  };
  const RealCase reals[] = {
      {1, [] { return ADS2.TIMNOW; }},       {2, [] { return ADS2.TIME2; }},
      {3, [] { return STEP.DTMAX(); }},      {4, [] { return STEP.DTCAP(); }},
      {5, [] { return STEP.DSTMAX(); }},     {6, [] { return STEP.DSTRKS(); }},
      {7, [] { return STEP.VCHELM(); }},     {8, [] { return SOLCTL.TOLVEL(); }},
      {9, [] { return SOLCTL.TOLFRC(); }},   {11, [] { return SOLCTL.PENVAL(); }},
      {12, [] { return SOLCTL.words(5); }},  {13, [] { return GLMT.words(1); }},
      {15, [] { return GLMT.words(3); }},    {16, [] { return RCWRDS.THMVAL(1); }},
      {20, [] { return RCWRDS.THMVAL(5); }}, {21, [] { return RUNLIM.STNLIM; }},
      {22, [] { return RUNLIM.TIMLIM; }},    {23, [] { return RCWRDS.BHXVAL(1); }},
      {24, [] { return RCWRDS.BHXVAL(2); }}, {25, [] { return STEP.VCHOBJ(); }},
      {26, [] { return STEP.CNTTOL(); }},    {27, [] { return STEP.DTINP(); }},
      {28, [] { return STEP.words(9); }},    {29, [] { return RUNLIM.DSTCRT(1); }},
      {32, [] { return RUNLIM.DSTCRT(4); }}, {36, [] { return RCWRDS.CBNCTL(1); }},
      {37, [] { return RCWRDS.CBNCPY(1); }}, {39, [] { return RCWRDS.CBNCPY(2); }},
      {40, [] { return RCWRDS.PRSVAL; }},    {41, [] { return RCWRDS.ELHVAL(1); }},
      {42, [] { return RCWRDS.ELHVAL(2); }}, {47, [] { return RCWRDS.ELHVAL(3); }},
      {43, [] { return ADS2.TLOCAL; }},      {46, [] { return RCWRDS.NSPDST; }},
      {48, [] { return STEP.DTLOW; }},       {49, [] { return STEP.DTHIGH; }},
      {50, [] { return STEP.DTSUB(); }},
  };
  for (const RealCase& c : reals) EXPECT_EQ(c.get(), c.word + 0.25) << "RUNCTR word " << c.word;

  // These derive from real words: 44.25 and 45.25 round to 44 and 45, word 23 is not zero and so
  // sets the heat exchange flag, and word 11 is positive and so leaves the penalty switch at 0.
  EXPECT_EQ(ADS2.ILOCTM, 44);
  EXPECT_EQ(RCWRDS.NSPSW, 45);
  EXPECT_EQ(RCWRDS.IBHXFL, 1);
  EXPECT_EQ(RCWRDS.IAUTPN, 0);
  // The single-precision constant widened to double is not equal to the double 1.0E20, so the cast
  // is needed for an exact match.
  EXPECT_EQ(RUNLIM.DSTMIN, static_cast<double>(1.0E20f));
}

// The contact tolerance of the geometry and contact code is the one loaded at start-up.
TEST_F(SetptrTest, ContactToleranceIsTheLoadedWord) {
  MemStep s = smallStep();
  s.runctr(26) = 0.0125;
  SETPTR(s.RWORK(), s.IWORK());
  EXPECT_EQ(contactTolerance(), 0.0125);
}

TEST_F(SetptrTest, ModePairFollowsWords41And47) {
  struct Case {
    std::int32_t w41, w47, lhmode, sphopt;
  };
  // A zero word 47 gives 0 for both modes whatever word 41 holds. Otherwise SPHOPT is 2, and
  // LHMODE is 3 for a zero word 41 and 1 for a nonzero one, negative values included.
  const Case cases[] = {{0, 1, 3, 2}, {5, 1, 1, 2}, {0, 0, 0, 0}, {5, 0, 0, 0}, {-1, 2, 1, 2}};
  for (const Case& c : cases) {
    resetBlocks();
    MemStep s = smallStep();
    s.runcti(41) = c.w41;
    s.runcti(47) = c.w47;
    SETPTR(s.RWORK(), s.IWORK());
    EXPECT_EQ(MODEPR.LHMODE, c.lhmode) << c.w41 << "," << c.w47;
    EXPECT_EQ(MODEPR.SPHOPT, c.sphopt) << c.w41 << "," << c.w47;
    EXPECT_EQ(HTTM.IPHASE(), c.w47);
  }
}

TEST_F(SetptrTest, Word57AndWord50Defaults) {
  struct Case {
    std::int32_t stored57, feature5, after57, stored50, word50;
  };
  // Zero counts as not set: word 57 then becomes 1 and word 50 becomes 2. Other values, negative
  // ones too, pass through unchanged.
  const Case cases[] = {{0, 1, 1, 0, 2}, {4, 4, 4, 7, 7}, {-2, -2, -2, -1, -1}};
  for (const Case& c : cases) {
    resetBlocks();
    MemStep s = smallStep();
    s.runcti(57) = c.stored57;
    s.runcti(50) = c.stored50;
    // The copy is taken after the test's own changes, so any later difference comes from SETPTR.
    const std::vector<std::int32_t> before = s.iw;
    SETPTR(s.RWORK(), s.IWORK());
    EXPECT_EQ(ADS2.FEATUR(5), c.feature5);
    EXPECT_EQ(s.runcti(57), c.after57);
    EXPECT_EQ(RCWRDS.NSPWRD(2), c.word50);
    EXPECT_EQ(s.runcti(50), c.stored50);  // the stored word 50 is not rewritten
    // Nothing else of IWORK is written.
    int changed = 0;
    // The single permitted difference is the default 1 written back into a zero word 57.
    for (std::size_t i = 0; i < s.iw.size(); ++i) changed += s.iw[i] != before[i];
    EXPECT_EQ(changed, c.stored57 == 0 ? 1 : 0);
  }
}

TEST_F(SetptrTest, LocalTimeSwitchRoundsHalvesAwayFromZero) {
  // Adding 0.5 and truncating would turn -2.5 into -2, so the negative halves matter here. The
  // last value does not fit 32 bits and must end at the largest integer.
  const std::pair<double, std::int32_t> cases[] = {{2.5, 3}, {-2.5, -3},        {2.49, 2},
                                                   {0.5, 1}, {-0.5, -1},        {0.0, 0},
                                                   {1.0, 1}, {3e12, 2147483647}};
  for (const auto& [value, expected] : cases) {
    resetBlocks();
    MemStep s = smallStep();
    s.runctr(44) = value;
    s.runctr(45) = -value;
    SETPTR(s.RWORK(), s.IWORK());
    EXPECT_EQ(ADS2.ILOCTM, expected) << value;
    // The smallest 32-bit integer is -2147483648, not the mirror image of the largest, so the sign
    // symmetry is not tested for 3e12.
    if (value < 1e9) {
      EXPECT_EQ(RCWRDS.NSPSW, -expected) << value;
    }
  }
}

TEST_F(SetptrTest, PenaltySwitchAndHeatExchangeFlag) {
  // The penalty switch needs a word 11 below -0.5; exactly -0.5 leaves it off. The heat exchange
  // flag goes on for a nonzero word 23 of either sign, even one as small as 1.0e-30.
  const std::tuple<double, double, std::int32_t, std::int32_t> cases[] = {
      {-0.6, 0.0, 1, 0}, {-0.5, 1.0e-30, 0, 1}, {0.0, -2.0, 0, 1}};
  for (const auto& [w11, w23, penalty, flag] : cases) {
    resetBlocks();
    MemStep s = smallStep();
    s.runctr(11) = w11;
    s.runctr(23) = w23;
    SETPTR(s.RWORK(), s.IWORK());
    EXPECT_EQ(RCWRDS.IAUTPN, penalty) << w11;
    EXPECT_EQ(RCWRDS.IBHXFL, flag) << w23;
  }
}

TEST_F(SetptrTest, TimerStatisticsOfAContinuedRun) {
  MemStep s = smallStep();
  s.runcti(5) = 12;  // StepNo
  s.runcti(6) = -1;  // step number of the run start
  for (int w = 1; w <= 19; ++w) s.tmrsta(w) = 10.0 * w;
  // The fraction 0.9 tells truncation from rounding: word 20 holds 20.9 and must give count 20,
  // not 21.
  for (int w = 20; w <= 34; ++w) s.tmrsta(w) = w + 0.9;
  s.tmrsta(34) = -2.7;
  SETPTR(s.RWORK(), s.IWORK());
  for (int t = 1; t <= 19; ++t) EXPECT_EQ(CLOK.total(t), 10.0 * t);
  for (int c = 1; c <= 14; ++c) EXPECT_EQ(CLOK.count(c), 19 + c);
  EXPECT_EQ(CLOK.count(15), -2);  // truncated toward zero
}

TEST_F(SetptrTest, TimerStatisticsStartEmptyAtTheRunStartStep) {
  MemStep s = smallStep();
  s.runcti(5) = -1;
  s.runcti(6) = -1;
  s.runcti(9) = 5;  // the time-step mode is not the word compared
  for (int w = 1; w <= 34; ++w) s.tmrsta(w) = 7.0 + w;
  // Only 15 counts are stored in the step, so counter 16 lies beyond them and has to survive the
  // reset.
  CLOK.count(16) = 99;
  SETPTR(s.RWORK(), s.IWORK());
  // Total 1 is still loaded from its word, 7 + 1 = 8, although steps 5 and 6 of the words agree;
  // the other totals start from zero.
  EXPECT_EQ(CLOK.total(1), 8.0);
  for (int t = 2; t <= 19; ++t) EXPECT_EQ(CLOK.total(t), 0.0);
  for (int c = 1; c <= 15; ++c) EXPECT_EQ(CLOK.count(c), 0);
  EXPECT_EQ(CLOK.count(16), 99);
}

TEST_F(SetptrTest, RunTextIsCopied) {
  MemStep s = smallStep();
  s.setText("UPSET TEST  | user parameters 1 2 3");
  SETPTR(s.RWORK(), s.IWORK());
  // Building the string from pointer and size compares the whole block, padding included, and
  // needs no terminator.
  EXPECT_EQ(std::string(RUNTXT.data(), RUNTXT.size()), s.text());
}

// Table store of the small step: table 1 at TABDAT position 1 (a few pairs), table 2 at 11.
void storeTables(MemStep& s) {
  // The start of table k is in directory word 2k - 1. This has to run before SETPTR, which looks
  // up the tables through these words.
  s.iword(item::TABDIR, 1) = 1;
  s.iword(item::TABDIR, 3) = 11;
  s.iword(item::TABDIR, 5) = 41;
}

TEST_F(SetptrTest, ParameterTableIsCopiedRoundedRowByRow) {
  MemStep s = smallStep();
  storeTables(s);
  const double values[6] = {1.4, 2.5, -3.5, 4.0, 5.6, 6.0};  // 3 rows of 2 columns
  for (int i = 0; i < 6; ++i) s.rword(item::TABDAT, 11 + i) = values[i];
  // A leftover outside the 3 x 2 part, which must be cleared to 0 as well.
  IPARTB(9, 9) = 77;
  s.runcti(77) = 3;
  s.runcti(78) = 2;
  s.runcti(79) = 2;
  SETPTR(s.RWORK(), s.IWORK());
  // Element (r, c) comes from position 11 + (r - 1) * 2 + (c - 1), so (3, 1) reads 5.6 at position
  // 15 and becomes 6. Halves go away from zero: 2.5 gives 3 and -3.5 gives -4.
  EXPECT_EQ(IPARTB(1, 1), 1);
  EXPECT_EQ(IPARTB(1, 2), 3);
  EXPECT_EQ(IPARTB(2, 1), -4);
  EXPECT_EQ(IPARTB(2, 2), 4);
  EXPECT_EQ(IPARTB(3, 1), 6);
  EXPECT_EQ(IPARTB(3, 2), 6);
  EXPECT_EQ(IPARTB(4, 1), 0);
  EXPECT_EQ(IPARTB(1, 3), 0);
  EXPECT_EQ(IPARTB(9, 9), 0);
}

TEST_F(SetptrTest, ParameterTableNeedsATableNumberAndRows) {
  const std::tuple<int, int, int> cases[] = {{3, 2, 0}, {0, 2, 2}, {3, 2, -1}};
  for (const auto& [rows, cols, table] : cases) {
    resetBlocks();
    MemStep s = smallStep();
    storeTables(s);
    // This value would show up as 9 in IPARTB(1, 1) if a copy took place.
    s.rword(item::TABDAT, 11) = 9.0;
    s.runcti(77) = rows;
    s.runcti(78) = cols;
    s.runcti(79) = table;
    SETPTR(s.RWORK(), s.IWORK());
    EXPECT_EQ(IPARTB(1, 1), 0);
  }
}

TEST_F(SetptrTest, ParameterTableLargerThanTenByTenStopsBeforeAnyCopy) {
  const std::pair<int, int> cases[] = {{11, 2}, {2, 11}, {11, 11}};
  for (const auto& [rows, cols] : cases) {
    resetBlocks();
    // Without this, the message of the previous case would satisfy the search below.
    listing.clear();
    MemStep s = smallStep();
    storeTables(s);
    s.rword(item::TABDAT, 11) = 9.0;
    s.runcti(77) = rows;
    s.runcti(78) = cols;
    s.runcti(79) = 2;
    EXPECT_THROW(SETPTR(s.RWORK(), s.IWORK()), ProcessEnd);
    EXPECT_NE(listing.find("at most 10 x 10"), std::string::npos) << listing;
    EXPECT_EQ(IPARTB(1, 1), 0);
  }
}

TEST_F(SetptrTest, RecordListSearchFindsTheFirstEntryLedBy8) {
  struct Case {
    double lead[3];
    std::int32_t found, entry;
  };
  // The leading value is rounded before the comparison, so 7.6 counts as 8. With two matches the
  // first wins, and with none both results are 0.
  const Case cases[] = {{{3.0, 8.0, 8.0}, 1, 2}, {{7.6, 1.0, 2.0}, 1, 1}, {{1.0, 2.0, 3.0}, 0, 0}};
  for (const Case& c : cases) {
    resetBlocks();
    MemStep s = smallStep();
    storeTables(s);
    // Table 3 at TABDAT 41: 3 entries of 2 values each behind their leading value.
    s.rword(item::TABDAT, 41 + 3) = 3.0;
    // The entries begin 10 positions after the table start and are 1 + 2 = 3 values apart, so the
    // leading values sit at 51, 54 and 57.
    s.rword(item::TABDAT, 41 + 4) = 2.0;
    for (int e = 1; e <= 3; ++e) {
      s.rword(item::TABDAT, 41 + 10 + (e - 1) * 3) = c.lead[e - 1];
      s.rword(item::TABDAT, 41 + 11 + (e - 1) * 3) = 8.0;  // a value 8 that is not leading
    }
    s.runcti(85) = 3;
    // Fillers that make sure an unsuccessful search really writes its zeros.
    RCWRDS.IFND8 = RCWRDS.IENT8 = -5;
    SETPTR(s.RWORK(), s.IWORK());
    EXPECT_EQ(RCWRDS.IFND8, c.found);
    EXPECT_EQ(RCWRDS.IENT8, c.entry);
  }
}

TEST_F(SetptrTest, SetofsPublishesTheNodalParts) {
  struct Case {
    std::int32_t f60, f61, f62;
    std::int32_t pos[3], ld[3];  // ADS3 words 1..3 (items 35, 39, 30)
  };
  // RPTRTB: item 35 at 1000 (row length 4), item 39 at 2000 (3), item 30 at 3000 (16); n = 100.
  const Case cases[] = {
      {2, 2, 2, {1100, 2300, 4600}, {4, 3, 16}},
      {0, 1, -2, {1000, 2000, 3000}, {0, 0, 0}},
      {1, 2, 3, {1100, 2000, 3000}, {4, 0, 0}},
  };
  for (const Case& c : cases) {
    resetBlocks();
    MemStep s = smallStep();
    SETPTR(s.RWORK(), s.IWORK());
    // These entries are set after SETPTR because it would overwrite them from the directory of the
    // step.
    itemStart(item::EFEPS) = 1000;
    rowLength(item::EFEPS) = 4;
    itemStart(item::DAMAGE) = 2000;
    rowLength(item::DAMAGE) = 3;
    itemStart(item::ELMSTS) = 3000;
    rowLength(item::ELMSTS) = 16;
    // The words change only now, after the blocks were loaded, so SETOFS has to take them from
    // IWORK to give the expected result.
    s.runcti(28) = 100;
    s.runcti(60) = c.f60;
    s.runcti(61) = c.f61;
    s.runcti(62) = c.f62;
    SETOFS(s.IWORK());
    for (int w = 1; w <= 3; ++w) {
      // A published part starts behind the first one: 2000 + 3 * 100 = 2300 for DAMAGE and 3000 +
      // 16 * 100 = 4600 for ELMSTS, but 1000 + 100 = 1100 for EFEPS. Word 60 publishes with 1 or
      // 2, words 61 and 62 only with 2 among these cases. Otherwise the plain item start is kept
      // with row length 0.
      EXPECT_EQ(ADS3.words(w), c.pos[w - 1]) << "ADS3 word " << w;
      EXPECT_EQ(ADS3.rowLengths(w), c.ld[w - 1]) << "ADS3 row length " << w;
    }
  }
}

}  // namespace
}  // namespace kal
