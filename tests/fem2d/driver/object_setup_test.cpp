/*
 * Checks the routines that carry a stored step into the shared blocks and back again. A MemStep
 * holds the real and integer work arrays; SETPTR loads the blocks from them, a test then edits the
 * blocks, and SETHDR packs the results into the same arrays, where they are compared. SETPTR has
 * to run first, since edits made before it could be overwritten by the stored values. The blocks
 * are global, so table cases that load a fresh step call resetBlocks before each one. Scratch
 * layout, object classification and the stroke of the criterion die are checked as well.
 */
#include "fem2d/driver/object_setup.h"
#include "fem2d/common/items.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "fem2d/common/die_words.h"
#include "fem2d/common/object_table.h"
#include "fem2d/driver/setptr.h"
#include "lib2d/process.h"
#include "lib2d/units.h"
#include "tests/fem2d/common/mem_step.h"

namespace kal {
namespace {

using test::MemStep;
using test::resetBlocks;
using test::smallStep;

using ObjectSetupTest = test::StartStepTest;

TEST_F(ObjectSetupTest, ScratchLayoutOfTheWorkedExample) {
  RSCE.NUMNP() = 10;
  RSCE.NUMEL() = 9;
  RSCE.NUMBDY() = 2;
  rowLength(item::URZ) = 2;  // NDOF
  for (int k = 63; k <= 70; ++k) ADS1.IPTRTB(k) = 500 + 3 * k;
  SCRLAY();
  // Each start is the previous start plus the previous item's length: item 130 takes one word for
  // each of 10 nodes, so item 131 starts at 11. Item 139 takes 4 words for each of 9 elements, so
  // the first free word is 203 + 36 = 239.
  const int expected[10] = {1, 11, 37, 63, 73, 99, 125, 151, 177, 203};
  for (int k = 130; k <= 139; ++k) EXPECT_EQ(ADS2.RPTRTB(k), expected[k - 130]) << "item " << k;
  EXPECT_EQ(ADS2.RPTRTB(item::kRealFreeEntry), 239);
  const std::pair<int, int> rowLengths[] = {{130, 1}, {133, 1}, {134, 2},
                                            {135, 2}, {136, 2}, {139, 4}};
  // The row length of a real item is kept 140 entries after its start, so that of item 134 is in
  // entry 274.
  for (const auto& [item, ld] : rowLengths)
    EXPECT_EQ(ADS2.RPTRTB(140 + item), ld) << "item " << item;
  // The integer entries are only shifted, with their spacing kept: entry 63 goes from 689 to 1 and
  // entry 70 from 710 to 22.
  for (int k = 63; k <= 70; ++k) EXPECT_EQ(ADS1.IPTRTB(k), 1 + 3 * (k - 63)) << "entry " << k;
}

TEST_F(ObjectSetupTest, RuntypFromTheObjectTypes) {
  struct Case {
    std::vector<std::int32_t> types;
    std::int32_t iobknd;
  };
  // Types 1 and 3 give 2, types 2 and 4 give 1, and a mixture of both groups gives 3. Type 0 adds
  // nothing, so {3, 1, 0} is still 2 and a model with no objects gives 0.
  const Case cases[] = {{{1, 4}, 3},    {{0}, 0},    {{}, 0},
                        {{3, 1, 0}, 2}, {{2, 4}, 1}, {{0, 2, 3}, 3}};
  for (const Case& c : cases) {
    // The spare row keeps the array non-empty in the case without objects.
    std::vector<std::int32_t> tbl(20 * (c.types.size() + 1), 0);
    for (std::size_t i = 0; i < c.types.size(); ++i) tbl[20 * i + 1] = c.types[i];
    RSCE.NUMOBJ() = static_cast<std::int32_t>(c.types.size());
    // A value that is no valid result, so a code left by the previous case cannot pass.
    SOLD.IOBKND = -1;
    RUNTYP(View<std::int32_t>(tbl.data(), 20, static_cast<std::int64_t>(tbl.size())));
    EXPECT_EQ(SOLD.IOBKND, c.iobknd);
  }
}

// Three objects of two elements each; material 1 plain, material 2 with a heat-capacity
// table only, material 3 with a conductivity table.
MemStep threeObjects() {
  MemStep s = smallStep(3, 6, 3, 2, 2);
  s.runcti(27) = 12;  // NUMNP
  // Object 3 has no first element, though elements 5 and 6 carry a material with a table; this
  // shows that OBJSET passes over such an object.
  const std::int32_t first[3] = {1, 3, 0}, last[3] = {2, 4, 6};
  const std::int32_t types[3] = {1, 4, 0};
  for (int i = 1; i <= 3; ++i) {
    s.irow(item::OBJTBL, kObjType, i) = types[i - 1];
    s.irow(item::OBJTBL, kObjThermal, i) = 1;
    s.irow(item::OBJTBL, kObjFirstElem, i) = first[i - 1];
    s.irow(item::OBJTBL, kObjLastElem, i) = last[i - 1];
  }
  const std::int32_t mats[6] = {1, 1, 1, 2, 3, 3};
  for (int e = 1; e <= 6; ++e) s.iword(item::ELMMAT, e) = mats[e - 1];
  s.rrow(item::MATREC, 42, 2) = 4.0;
  s.rrow(item::MATREC, 40, 3) = 5.0;
  return s;
}

TEST_F(ObjectSetupTest, ObjsetMarksTabulatedThermalObjects) {
  MemStep s = threeObjects();
  SETPTR(s.RWORK(), s.IWORK());  // the stored positions of the scratch items
  const std::int32_t stored63 = itemStart(item::NODORD), stored68 = itemStart(item::NODSMK);
  // OBJSET starts from reset blocks here, so it has to obtain the item positions from the step
  // itself.
  resetBlocks();
  OBJSET(s.RWORK(), s.IWORK());
  EXPECT_EQ(s.irow(item::OBJTBL, kObjThermal, 1), 1);  // only material 1
  EXPECT_EQ(s.irow(item::OBJTBL, kObjThermal, 2), 2);  // element 4 has a heat-capacity table
  EXPECT_EQ(s.irow(item::OBJTBL, kObjThermal, 3), 1);  // first element 0: not examined
  EXPECT_EQ(SOLT.ITHPRP(), 2);
  EXPECT_EQ(SOLD.IOBKND, 3);
  EXPECT_EQ(itemStart(item::NODORD), 1);
  // The distance between the two stored positions survives the shift that puts NODORD at 1.
  EXPECT_EQ(itemStart(item::NODSMK), stored68 - stored63 + 1);
  EXPECT_EQ(ADS1.IPTRTB(item::kIntFreeEntry), itemStart(item::NODSMK) + 12);
  EXPECT_EQ(itemStart(item::NODHSP), 1);
}

// With no table found, OBJSET leaves even a thermal word of 0 as it is, and ITHPRP becomes 1
// instead of 2.
TEST_F(ObjectSetupTest, ObjsetWithoutTablesKeepsThermalWords) {
  MemStep s = threeObjects();
  s.rrow(item::MATREC, 42, 2) = 0.0;
  s.rrow(item::MATREC, 40, 3) = 0.0;
  s.irow(item::OBJTBL, kObjThermal, 1) = 0;
  OBJSET(s.RWORK(), s.IWORK());
  EXPECT_EQ(s.irow(item::OBJTBL, kObjThermal, 1), 0);
  EXPECT_EQ(s.irow(item::OBJTBL, kObjThermal, 2), 1);
  EXPECT_EQ(SOLT.ITHPRP(), 1);
}

// A loaded step with distinct values in every word SETHDR could touch.
MemStep loadedStep() {
  MemStep s = smallStep();
  for (int w = 1; w <= 100; ++w) s.runcti(w) = 300 + w;
  s.runcti(9) = 1;   // IDTMOD
  s.runcti(28) = 6;  // NUMEL
  s.runcti(31) = 2;  // NUMOBJ
  s.runcti(32) = 2;  // NUMBDY
  s.runcti(36) = 2;  // criterion die
  s.runcti(77) = 0;
  s.runcti(79) = 0;
  s.runcti(85) = 0;
  for (int w = 1; w <= 70; ++w) s.runctr(w) = 0.5 * w;
  for (int w = 1; w <= 19; ++w) s.tmrsta(w) = 1.25 * w;
  for (int w = 20; w <= 34; ++w) s.tmrsta(w) = w;
  s.setText("RUN TEXT OF THE START STEP");
  // Displacement (3, 4) of criterion die 2 gives the stroke of 5 expected after SETHDR.
  s.rrow(item::BNDRY, dw::dispX, 2) = 3.0;
  s.rrow(item::BNDRY, dw::dispY, 2) = 4.0;
  return s;
}

// The views point into the step's own arrays, so whatever SETHDR packs can be read back through s.
void callSethdr(MemStep& s) {
  SETHDR(s.rvw(item::RUNCTR, 70), s.rvw(item::TMRSTA, 34), s.ivw(item::RUNCTI, 100),
         s.ivw(item::RUNTXT, 200), s.rvw(item::BNDRY, 120));
}

TEST_F(ObjectSetupTest, SetptrThenSethdrGivesTheStoredBlocksBack) {
  MemStep s = loadedStep();
  const std::vector<std::int32_t> iw = s.iw;
  const std::vector<double> rw = s.rw;
  SETPTR(s.RWORK(), s.IWORK());
  // SETHDR writes DTSTEP(1) to RUNCTR word 2; any other value would replace the stored 1.0 and
  // break the comparison.
  SSTU.DTSTEP(1) = ADS2.TIME2;  // the step loop's increment is the stored one
  callSethdr(s);
  EXPECT_EQ(s.iw, iw);
  EXPECT_EQ(s.rw, rw);
  EXPECT_EQ(ADS2.CRTSTK, 5.0);
}

TEST_F(ObjectSetupTest, SethdrChangesOnlyThePackedWords) {
  MemStep s = loadedStep();
  s.runcti(9) = 3;  // IDTMOD 3: RUNCTR word 3 is packed too
  SETPTR(s.RWORK(), s.IWORK());
  // Copied after SETPTR, so the differences found below come from SETHDR alone.
  const std::vector<std::int32_t> iw = s.iw;
  const std::vector<double> rw = s.rw;
  // Change every shared word of the run.
  ADS2.TIMNOW += 1;
  SSTU.DTSTEP(1) = 0.125;
  STEP.DTCAP() = 0.0;
  STEP.DTREF = 0.0625;
  for (int w = 1; w <= 5; ++w) SOLCTL.words(w) += 10;
  ADS2.TLOCAL += 2;
  DBIS.StepNo() += 1;
  DBIS.NSTPLF() -= 1;
  DBIS.DTCODE() = 7;
  DBIS.MeshNo() += 50;  // not packed
  RCWRDS.STPWRD(1) = -1;
  RCWRDS.STPWRD(2) = -2;
  RCWRDS.STPWRD(3) = -3;
  for (int t = 1; t <= 20; ++t) CLOK.total(t) += 100;
  for (int c = 1; c <= 16; ++c) CLOK.count(c) += 3;
  RUNTXT[0] = 'X';
  callSethdr(s);

  std::set<std::size_t> packedI, packedR;
  // Positions and word numbers both count from 1 while the vector counts from 0, hence the - 2:
  // word 5 of an item starting at 101 has index 104.
  for (int w : {5, 7, 11, 13, 14}) packedI.insert(static_cast<std::size_t>(s.ipos[9] + w - 2));
  packedI.insert(static_cast<std::size_t>(s.ipos[14] - 1));  // first word of the text
  for (int w : {1, 2, 3, 9, 10, 11, 43})
    packedR.insert(static_cast<std::size_t>(s.rpos[4] + w - 2));
  for (int w = 1; w <= 34; ++w) packedR.insert(static_cast<std::size_t>(s.rpos[5] + w - 2));
  // The check works both ways: a packed word must differ and all others must be equal. Every
  // packed word therefore needs a block change above that really alters its value.
  for (std::size_t i = 0; i < iw.size(); ++i) {
    if (packedI.count(i)) {
      EXPECT_NE(s.iw[i], iw[i]) << "IWORK " << i + 1;
    } else {
      EXPECT_EQ(s.iw[i], iw[i]) << "IWORK " << i + 1;
    }
  }
  for (std::size_t i = 0; i < rw.size(); ++i) {
    if (packedR.count(i)) {
      EXPECT_NE(s.rw[i], rw[i]) << "RWORK " << i + 1;
    } else {
      EXPECT_EQ(s.rw[i], rw[i]) << "RWORK " << i + 1;
    }
  }
  EXPECT_EQ(s.runctr(2), 0.125);
  EXPECT_EQ(s.runctr(3), 0.0625);  // DTCAP 0: DTREF
  EXPECT_EQ(s.runcti(11), 7);      // DTCODE word
  EXPECT_EQ(s.runcti(13), -2);
  EXPECT_EQ(s.runcti(14), -3);
  EXPECT_EQ(s.tmrsta(20), 20 + 3);  // count of timer 5
  EXPECT_EQ(s.tmrsta(34), 34 + 3);  // count of timer 19
  EXPECT_EQ(s.text()[0], 'X');
}

TEST_F(ObjectSetupTest, SethdrWord3OnlyInTimeStepMode3) {
  struct Case {
    std::int32_t mode;
    double dtcap, dtref, word3;
  };
  // In mode 3 word 3 takes DTCAP, or DTREF when DTCAP is 0. In the other modes listed it keeps the
  // stored 0.5 x 3 = 1.5.
  const Case cases[] = {
      {3, 0.0, 0.25, 0.25}, {3, 0.5, 0.25, 0.5}, {1, 0.5, 0.25, 1.5}, {0, 0.0, 0.25, 1.5}};
  for (const Case& c : cases) {
    resetBlocks();
    MemStep s = loadedStep();
    SETPTR(s.RWORK(), s.IWORK());
    // Set after SETPTR, which would otherwise bring back the stored mode 1.
    DBIS.IDTMOD() = c.mode;
    STEP.DTCAP() = c.dtcap;
    STEP.DTREF = c.dtref;
    callSethdr(s);
    EXPECT_EQ(s.runctr(3), c.word3) << "mode " << c.mode;
  }
}

TEST_F(ObjectSetupTest, StkupdStrokeOfTheCriterionDie) {
  struct Case {
    std::int32_t die;
    double stroke;
  };
  // Die row 1 displaced by (6, 8), row 2 by (3, 4); a die word naming no row keeps the stroke.
  const Case cases[] = {{1, 10.0}, {2, 5.0}, {0, -1.0}, {3, -1.0}, {-1, -1.0}};
  for (const Case& c : cases) {
    resetBlocks();
    MemStep s = loadedStep();
    s.rrow(item::BNDRY, dw::dispX, 1) = 6.0;
    s.rrow(item::BNDRY, dw::dispY, 1) = 8.0;
    SETPTR(s.RWORK(), s.IWORK());
    RUNLIM.ICRDIE() = c.die;
    // A length is never negative, so -1 surviving the call proves that the stroke was not touched.
    ADS2.CRTSTK = -1.0;
    STKUPD(s.rvw(item::RUNCTR, 70), s.rvw(item::TMRSTA, 34), s.ivw(item::RUNCTI, 100),
           s.ivw(item::RUNTXT, 200), s.rvw(item::BNDRY, 120));
    EXPECT_EQ(ADS2.CRTSTK, c.stroke) << "die " << c.die;
  }
}

// A stored 0 does not survive the round trip. The round-trip test above does not meet this case
// because loadedStep puts 357 in word 57.
TEST_F(ObjectSetupTest, StoredWord57ZeroIsPackedAsOne) {
  MemStep s = loadedStep();
  s.runcti(57) = 0;
  SETPTR(s.RWORK(), s.IWORK());
  callSethdr(s);
  EXPECT_EQ(s.runcti(57), 1);
  EXPECT_EQ(ADS2.FEATUR(5), 1);
}

}  // namespace
}  // namespace kal
