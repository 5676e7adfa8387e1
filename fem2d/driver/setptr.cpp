/*
 * Unpacks the start step held in the two work arrays into the global blocks the rest of the
 * program reads. SETPTR copies the item directories first, because the views made by intItemIn and
 * realItemIn are placed through them, then checks the control items and spreads their words over
 * the blocks. Two helpers follow table numbers found in RUNCTI into the table store. SETOFS
 * derives three nodal offsets and needs the directories SETPTR has filled. Data that does not fit
 * its array stops the run through damagedStep.
 */
#include "fem2d/driver/setptr.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/database_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/solver_blocks.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/common/table_helpers.h"
#include "fem2d/geometry/blocks.h"
#include "lib2d/format.h"
#include "lib2d/runsvc.h"
#include "lib2d/textutil.h"

namespace kal {

namespace {

// Positions pos .. pos+len-1 lie inside an array of the given extent.
bool inside(std::int64_t pos, std::int64_t len, std::int64_t extent) {
  // An empty range needs only a valid start; otherwise position 5 with length 3 just fits an
  // extent of 7.
  return pos >= 1 && (len <= 0 || pos + len - 1 <= extent);
}

// A start step that does not fit its arrays: message and the stop of a damaged database.
[[noreturn]] void damagedStep(const char* what, int item) {
  writeFmt(IOUT, "(/,' *** ERROR: ',A,I4,' of the start step lies outside the work array')",
           {what, item});
  errorStop(kStopDamagedDatabase);
}

// Words read from the run-control blocks and the timer statistics.
constexpr int kRunctiWords = 85;
// Each of these minimum lengths reaches the highest word SETPTR reads, here RUNCTR(50) and below
// TMRSTA(19 + 15); a copy that reads further must raise its limit.
constexpr int kRunctrWords = 50;
constexpr int kTmrstaWords = 34;
constexpr int kRunTextWords = kRunTextLength / 4;

// Table copy of RUNCTI words 77..79 into IPARTB.
void copyParameterTable(View<double> RWORK, View<std::int32_t> IWORK, View<std::int32_t> RUNCTI) {
  const std::int32_t rows = RUNCTI(77), cols = RUNCTI(78), table = RUNCTI(79);
  // Cleared before the early return, so a step without a parameter table leaves zeros and not an
  // earlier table.
  IPARTB = {};
  if (table <= 0 || rows < 1) return;
  if (rows > IpartbBlock::kRows || cols > IpartbBlock::kCols) {
    writeFmt(IOUT,
             "(/,' *** ERROR: Parameter table',I8,' has',I8,' rows and',I8,' columns;',"
             "' at most 10 x 10 are allowed.')",
             {table, rows, cols});
    errorStop(kStopDamagedDatabase);
  }
  View<std::int32_t> TABDIR = intItemIn(IWORK, item::TABDIR);
  View<double> TABDAT = realItemIn(RWORK, item::TABDAT);
  if (!inside(2LL * table - 1, 1, TABDIR.extent()))
    damagedStep("Table directory entry of table", table);
  const std::int64_t first = tableStart(TABDIR, table);
  if (cols >= 1 && !inside(first, static_cast<std::int64_t>(rows) * cols, TABDAT.extent()))
    damagedStep("Parameter table", table);
  // Values lie row after row: with 4 columns, entry (2, 3) is at first + 4 + 2. Without columns
  // nothing is copied, which is why the range test above is skipped then.
  for (int i = 1; i <= rows; ++i)
    for (int j = 1; j <= cols; ++j)
      IPARTB(i, j) = nearestWord(TABDAT(first + static_cast<std::int64_t>(i - 1) * cols + (j - 1)));
}

// Table search of RUNCTI word 85: the first entry of the record list whose leading value
// is 8. The list is laid out as the window tables of the same word: the number of entries
// at s + 3, the entry length at s + 4, entry e from s + 10 + (e - 1) x (length + 1).
void searchRecordList(View<double> RWORK, View<std::int32_t> IWORK, std::int32_t table) {
  RCWRDS.IFND8 = 0;
  RCWRDS.IENT8 = 0;
  View<std::int32_t> TABDIR = intItemIn(IWORK, item::TABDIR);
  View<double> TABDAT = realItemIn(RWORK, item::TABDAT);
  if (!inside(2LL * table - 1, 1, TABDIR.extent()))
    damagedStep("Table directory entry of table", table);
  const std::int64_t s = tableStart(TABDIR, table);
  if (!inside(s + 3, 2, TABDAT.extent())) damagedStep("Record list of table", table);
  const std::int32_t count = nearestWord(TABDAT(s + 3));
  const std::int32_t length = nearestWord(TABDAT(s + 4));
  if (count < 1 || length < 0) return;
  // Each entry takes one word more than its stated length: with s = 101 and length 3 the entries
  // begin at 111, 115 and 119.
  const std::int64_t stride = static_cast<std::int64_t>(length) + 1;
  for (std::int32_t e = 1; e <= count; ++e) {
    const std::int64_t at = s + 10 + (e - 1) * stride;
    // Tested entry by entry, so a count reaching past the array stops the run only if no 8 comes
    // first.
    if (!inside(at, 1, TABDAT.extent())) damagedStep("Record list of table", table);
    if (nearestWord(TABDAT(at)) == 8) {
      RCWRDS.IFND8 = 1;
      RCWRDS.IENT8 = e;
      return;
    }
  }
}

}  // namespace

View<std::int32_t> intItemIn(View<std::int32_t> IWORK, item::IntItem k) {
  const std::int64_t pos = itemStart(k);
  const std::int64_t ld = std::max<std::int64_t>(rowLength(k), 1);
  // A start one past the end is accepted as an item without words. Any other start outside the
  // array gives a view of extent 0, which the callers' length tests then reject.
  if (pos < 1 || pos > IWORK.extent() + 1) return View<std::int32_t>(IWORK.data(), ld, 0);
  return IWORK.tail(pos, ld);
}

View<double> realItemIn(View<double> RWORK, item::RealItem k) {
  const std::int64_t pos = itemStart(k);
  const std::int64_t ld = std::max<std::int64_t>(rowLength(k), 1);
  if (pos < 1 || pos > RWORK.extent() + 1) return View<double>(RWORK.data(), ld, 0);
  return RWORK.tail(pos, ld);
}

void SETPTR(View<double> RWORK, View<std::int32_t> IWORK) {
  // 1. Item directories.
  if (IWORK.extent() < 3) damagedStep("Item directory, word", 1);
  const std::int64_t p = IWORK(1), q = IWORK(2), r = IWORK(3);
  // Words 1 to 3 bound two adjoining directories, each with all item starts first and then all row
  // lengths. Starts 4, 144 and 424 give (144 - 4) / 2 = 70 integer and (424 - 144) / 2 = 140 real
  // items.
  const std::int64_t ni = (q - p) / 2, nr = (r - q) / 2;
  if (ni > 0 && !inside(p, 2 * ni, IWORK.extent())) damagedStep("Item directory, word", 1);
  if (nr > 0 && !inside(q, 2 * nr, IWORK.extent())) damagedStep("Item directory, word", 2);
  const std::int64_t m = std::min<std::int64_t>(ni, 70), k = std::min<std::int64_t>(nr, 140);
  for (std::int64_t j = 1; j <= m; ++j) {
    ADS1.IPTRTB(static_cast<int>(j)) = IWORK(p + j - 1);
    ADS1.IPTRTB(static_cast<int>(m + j)) = IWORK(p + ni + j - 1);
  }
  for (std::int64_t j = 1; j <= k; ++j) {
    ADS2.RPTRTB(static_cast<int>(j)) = IWORK(q + j - 1);
    ADS2.RPTRTB(static_cast<int>(k + j)) = IWORK(q + nr + j - 1);
  }

  View<std::int32_t> RUNCTI = intItemIn(IWORK, item::RUNCTI);
  View<double> RUNCTR = realItemIn(RWORK, item::RUNCTR);
  View<double> TMRSTA = realItemIn(RWORK, item::TMRSTA);
  View<std::int32_t> TEXT = intItemIn(IWORK, item::RUNTXT);
  // These tests come before the copying, since the assignments below index the items without
  // further checks.
  if (RUNCTI.extent() < kRunctiWords) damagedStep("Integer item", 9);
  if (RUNCTR.extent() < kRunctrWords) damagedStep("Real item", 4);
  if (TMRSTA.extent() < kTmrstaWords) damagedStep("Real item", 5);
  if (TEXT.extent() < kRunTextWords) damagedStep("Integer item", 14);

  // 2. Run text.
  CHRCPY(reinterpret_cast<const char*>(TEXT.data()), RUNTXT.data(), kRunTextLength);

  // 3. Integer run-control words 1..40.
  SMTP.IRUNTP = RUNCTI(1);
  SMTP.IPRMOD = RUNCTI(2);
  GETP.IGEOTP = RUNCTI(3);
  for (int w = 1; w <= 8; ++w) DBIS.words(w) = RUNCTI(3 + w);
  for (int w = 1; w <= 3; ++w) RCWRDS.STPWRD(w) = RUNCTI(11 + w);
  SOLD.IOBKND = RUNCTI(15);
  SOLD.MSOLVR = RUNCTI(16);
  SOLD.ITRMTH = RUNCTI(17);
  SOLD.MAXITR = RUNCTI(18);
  SOLD.ISTRTO = RUNCTI(19);
  SOLD.RENUMD = RUNCTI(20);
  SOLD.UNSYMF = RUNCTI(21);
  for (int w = 2; w <= 5; ++w) SOLT.words(w) = RUNCTI(20 + w);
  ADS2.IUNITS = RUNCTI(26);
  for (int w = 1; w <= 9; ++w) RSCE.words(w) = RUNCTI(26 + w);
  for (int w = 1; w <= 5; ++w) RUNLIM.words(w) = RUNCTI(35 + w);
  // Word 40 is used twice: the loop above has also stored it as RUNLIM word 5.
  RSCE.words(10) = RUNCTI(40);

  // 4. Mode pair; contact words.
  MODEPR.LHMODE = RUNCTI(41) == 0 ? 3 : 1;
  MODEPR.SPHOPT = 2;
  RCWRDS.CNTWRD(1) = RUNCTI(42);
  RCWRDS.CNTWRD(2) = RUNCTI(43);

  // 5. Heat words; no phase switch clears the mode pair.
  for (int w = 1; w <= 5; ++w) HTTM.words(w) = RUNCTI(43 + w);
  HTTM.words(6) = RUNCTI(51);
  // HTTM word 4 is RUNCTI(47). This has to follow step 4, whose mode pair it overrides.
  if (HTTM.words(4) == 0) {
    MODEPR.LHMODE = 0;
    MODEPR.SPHOPT = 0;
  }

  // 6. Node-separation and boundary words, feature words, time-step table words.
  RCWRDS.NSPWRD(1) = RUNCTI(49);
  RCWRDS.NSPWRD(2) = RUNCTI(50);
  RCWRDS.IBCWRD = RUNCTI(52);
  // RUNCTI is a view, so this default is also written into IWORK; it must precede the loop, which
  // copies it to FEATUR(5). The default for NSPWRD(2) below changes only the block.
  if (RUNCTI(57) == 0) RUNCTI(57) = 1;
  for (int w = 1; w <= 17; ++w) ADS2.FEATUR(w) = RUNCTI(52 + w);
  if (RCWRDS.NSPWRD(2) == 0) RCWRDS.NSPWRD(2) = 2;
  STEP.IDTTAB = RUNCTI(70);
  STEP.NDTTAB = RUNCTI(71);

  // 7. Parameter table; 8. record-list search.
  copyParameterTable(RWORK, IWORK, RUNCTI);
  if (RUNCTI(85) > 0) searchRecordList(RWORK, IWORK, RUNCTI(85));

  // 9. Real run-control words.
  ADS2.TIMNOW = RUNCTR(1);
  ADS2.TIME2 = RUNCTR(2);
  for (int w = 1; w <= 5; ++w) STEP.words(w) = RUNCTR(2 + w);
  for (int w = 1; w <= 5; ++w) SOLCTL.words(w) = RUNCTR(7 + w);
  for (int w = 1; w <= 3; ++w) GLMT.words(w) = RUNCTR(12 + w);
  for (int w = 1; w <= 5; ++w) RCWRDS.THMVAL(w) = RUNCTR(15 + w);
  RUNLIM.STNLIM = RUNCTR(21);
  RUNLIM.TIMLIM = RUNCTR(22);
  RCWRDS.BHXVAL(1) = RUNCTR(23);
  RCWRDS.BHXVAL(2) = RUNCTR(24);
  for (int w = 1; w <= 4; ++w) STEP.words(5 + w) = RUNCTR(24 + w);
  for (int w = 1; w <= 4; ++w) RUNLIM.DSTCRT(w) = RUNCTR(28 + w);
  for (int w = 1; w <= 4; ++w) RCWRDS.CBNCTL(w) = RUNCTR(35 + w);
  RCWRDS.PRSVAL = RUNCTR(40);
  RCWRDS.ELHVAL(1) = RUNCTR(41);
  RCWRDS.ELHVAL(2) = RUNCTR(42);
  RCWRDS.ELHVAL(3) = RUNCTR(47);
  ADS2.TLOCAL = RUNCTR(43);
  ADS2.ILOCTM = nearestWord(RUNCTR(44));
  RCWRDS.NSPSW = nearestWord(RUNCTR(45));
  RCWRDS.NSPDST = RUNCTR(46);
  STEP.DTLOW = RUNCTR(48);
  STEP.DTHIGH = RUNCTR(49);
  STEP.words(10) = RUNCTR(50);
  RCWRDS.IBHXFL = RUNCTR(23) != 0.0 ? 1 : 0;
  // The single-precision 1.0E20 widened to double differs slightly from the double 1.0E20, so the
  // two do not compare equal.
  RUNLIM.DSTMIN = static_cast<double>(1.0E20f);
  RCWRDS.CBNCPY(1) = RUNCTR(37);
  RCWRDS.CBNCPY(2) = RUNCTR(39);
  RCWRDS.IAUTPN = RUNCTR(11) < -0.5 ? 1 : 0;

  // 10. Timer statistics. A start step that carries the step number of its own run start
  // (run-control word 6) begins with empty per-step statistics.
  for (int t = 1; t <= 19; ++t) CLOK.total(t) = TMRSTA(t);
  if (DBIS.StepNo() == DBIS.words(3)) {
    for (int c = 1; c <= 15; ++c) CLOK.count(c) = 0;
    // Total 1 keeps the value just read from TMRSTA; only totals 2 to 19 restart.
    for (int t = 2; t <= 19; ++t) CLOK.total(t) = 0.0;
  } else {
    for (int c = 1; c <= 15; ++c) CLOK.count(c) = truncWord(TMRSTA(19 + c));
  }
}

void SETOFS(View<std::int32_t> IWORK) {
  View<std::int32_t> RUNCTI = intItemIn(IWORK, item::RUNCTI);
  if (RUNCTI.extent() < 62) damagedStep("Integer item", 9);
  const std::int64_t n = RUNCTI(28);
  struct Row {
    int feature, item, word;
    bool scaled;  // the nodal part begins after n rows (else after n values)
  };
  static constexpr Row rows[] = {{60, 39, 2, true}, {61, 35, 1, false}, {62, 30, 3, true}};
  for (const Row& row : rows) {
    const std::int32_t pos = ADS2.RPTRTB(row.item);
    const std::int32_t ld = ADS2.RPTRTB(140 + row.item);
    if (RUNCTI(row.feature) == 2) {
      // With pos = 1001, n = 50 and ld = 4, a scaled item gives 1001 + 200 = 1201 and an unscaled
      // one 1051.
      const std::int64_t at = pos + (row.scaled ? n * ld : n);
      ADS3.words(row.word) = static_cast<std::int32_t>(at);
      ADS3.rowLengths(row.word) = ld;
    } else {
      // Both words are set in this case too, so no offset or row length from an earlier call
      // survives.
      ADS3.words(row.word) = pos;
      ADS3.rowLengths(row.word) = 0;
    }
  }
}

}  // namespace kal
