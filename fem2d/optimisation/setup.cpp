// The set-up of an optimisation run: the switch file, the newest design-data record of
// "FOR015", its tables unpacked into OPTIM1, the design-variable set-up by type, and the step
// records written back.
#include <cstdint>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "fem2d/common/database_blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_record.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/run_stop.h"
#include "fem2d/common/stored_words.h"
#include "fem2d/common/table_helpers.h"
#include "fem2d/dies/die_record.h"
#include "fem2d/optimisation/objective_tools.h"
#include "fem2d/optimisation/optimisation.h"
#include "fem2d/optimisation/record_file.h"
#include "lib2d/format.h"
#include "lib2d/records.h"
#include "lib2d/units.h"

namespace kal {

namespace {

void closeRecordFile() {
  int st = 0;
  OPNFIL(0, kRecordFileUnit, "", "KEEP", st);
}

// The last entry's data must lie inside the file: its length decides the size of the record
// buffer.
bool entryInsideFile(std::int32_t entry, std::int32_t length) {
  std::int32_t first = 0, stored = 0;
  int st = 0;
  entryPlace(kRecordFileUnit, entry, first, stored, st);
  if (st != 0 || first < 1 || length < kRecordHeaderValues) return false;
  const std::int64_t words =
      (static_cast<std::int64_t>(first) - 1) * kIntsPerRecord + 2 * std::int64_t(length);
  return words <= recordCount(kRecordFileUnit) * kIntsPerRecord;
}

// Integer section k unpacked into a table of `rows` rows of `width` words, `read` values read
// per row (the others stay 0).
void unpackTable(View<double> REC, int k, OptTable& t, std::int32_t width, std::int32_t rows,
                 std::int32_t read) {
  // The whole table must lie in the record before it is sized.
  if (rows >= 1) intSectionPosition(REC, k, std::int64_t(width) * (rows - 1) + read - 1);
  t.reset(width, rows);
  for (std::int32_t i = 1; i <= t.rows; ++i)
    for (std::int32_t j = 1; j <= read; ++j)
      t(j, i) = nearestWord(REC(intSectionPosition(REC, k, std::int64_t(width) * (i - 1) + j - 1)));
}

void objectSummary(View<double> REC, View<std::int32_t> OBJTBL) {
  const std::int32_t numobj = RSCE.NUMOBJ();
  REC(intSectionPosition(REC, 3, 13)) = numobj;
  if (numobj <= 0) return;
  constexpr int kWordsPerObject = 10;
  intSectionPosition(REC, 10, std::int64_t(kWordsPerObject) * numobj - 1);
  for (std::int32_t n = 1; n <= numobj; ++n) {
    const std::int64_t p = intSectionPosition(REC, 10, std::int64_t(kWordsPerObject) * (n - 1));
    for (int w = 0; w < kWordsPerObject; ++w) REC(p + w) = 0.0;
    if (objWord(OBJTBL, n, kObjState) == 1) {
      REC(p) = objWord(OBJTBL, n, kObjLastNode) - objWord(OBJTBL, n, kObjFirstNode) + 1;
      REC(p + 1) = objWord(OBJTBL, n, kObjLastElem) - objWord(OBJTBL, n, kObjFirstElem) + 1;
    }
    REC(p + 2) = objWord(OBJTBL, n, kObjFirstNode);
    REC(p + 3) = objWord(OBJTBL, n, kObjFirstElem);
  }
}

void unpackRecord(View<double> REC, View<std::int32_t> OBJTBL) {
  auto& O = OPTIM1;
  if (O.NDV() > REC.extent()) {
    writeFmt(IOUT,
             "(/,' *** ERROR: FOR015 NAMES',I12,' DESIGN VARIABLES IN A RECORD OF',I12,"
             "' VALUES')",
             {O.NDV(), static_cast<long long>(REC.extent())});
    stopOnError(kStopDamagedDatabase);
  }
  unpackTable(REC, 4, O.OBJLST, 3, O.IOPT(8), 2);
  unpackTable(REC, 5, O.DVOBJT, 3, O.IOPT(10), 3);
  unpackTable(REC, 6, O.DVIFC1, 6, O.IOPT(11), 6);
  unpackTable(REC, 7, O.DVBCT1, 4, O.IOPT(12), 4);
  unpackTable(REC, 8, O.OPTI08, 3, O.IOPT(13), 3);
  unpackTable(REC, 9, O.OPTI09, 1, O.ISECTN(9), 1);
  objectSummary(REC, OBJTBL);
  unpackTable(REC, 11, O.OPTI11, 1, O.IOPT(15), 1);
  unpackTable(REC, 12, O.DVIFC2, 6, O.IOPT(17), 6);
  unpackTable(REC, 13, O.OPTI13, 3, O.IOPT(19), 3);
  unpackTable(REC, 14, O.DVBCT2, 4, O.IOPT(20), 4);
  O.zeroObjective();
  const std::int64_t carried = O.IOPT(3) > 0 ? O.NDV() : 0;
  View<double> s1 = realSection(REC, 1, 1 + carried);
  for (std::int64_t k = 0; k <= carried; ++k) O.OBJVAL(k) = s1(k + 1);
  View<double> s10 = realSection(REC, 10, O.RSECTN(10));
  O.OPTR10.assign(s10.data(), s10.data() + s10.extent());
}

// The last table whose identifying number (TABDIR word 2e) is id; `keep` when none.
std::int32_t tableWithNumber(View<std::int32_t> TABDIR, std::int32_t id, std::int32_t keep) {
  const std::int64_t n = (itemValues(item::TABDIR) - 1) / 2;
  for (std::int64_t e = 1; e <= n && 2 * e <= TABDIR.extent(); ++e)
    if (tableNumber(TABDIR, e) == id) keep = static_cast<std::int32_t>(e);
  return keep;
}

// Word w of boundary-condition window s (0 when the window does not exist).
std::int32_t windowWord(View<double> BCWIN, std::int32_t s, int w) {
  if (s < 1 || s > RSCE.NUMWIN() || w > BCWIN.ld() || w + (s - 1) * BCWIN.ld() > BCWIN.extent())
    return 0;
  return nearestWord(BCWIN(w, s));
}

constexpr std::int32_t kDesignWindowKind = 5;

void convectionSetUp(View<std::int32_t> OBJTBL, View<std::int32_t> TABDIR, View<double> BCWIN,
                     View<double> OBJREC) {
  std::int32_t lo = 0, hi = -1;
  for (std::int32_t n = 1; n <= RSCE.NUMOBJ(); ++n) {
    if (objWord(OBJTBL, n, kObjState) != 1) continue;
    lo = nearestWord(OBJREC(orec::firstHeatWindow, n));
    hi = nearestWord(OBJREC(orec::lastHeatWindow, n));
  }
  OptTable& T = OPTIM1.DVBCT1;
  for (std::int32_t i = 1; i <= T.rows; ++i) {
    const std::int32_t t = T(3, i);
    if (t == 0) {
      T(4, i) = nearestWord(RCWRDS.THMVAL(5));
      continue;
    }
    T(4, i) = tableWithNumber(TABDIR, t, T(4, i));
    if (RSCE.NUMWIN() <= 0) continue;
    std::int32_t k = 0;
    for (std::int32_t s = lo; s <= hi; ++s) {
      ++k;
      if (windowWord(BCWIN, s, 1) == kDesignWindowKind && k == t)
        T(4, i) = windowWord(BCWIN, s, 10);
    }
  }
}

void fluxSetUp(View<std::int32_t> TABDIR, View<double> BCWIN) {
  OptTable& T = OPTIM1.DVBCT2;
  for (std::int32_t i = 1; i <= T.rows; ++i) {
    const std::int32_t u = T(3, i);
    if (u == 0) continue;
    T(4, i) = tableWithNumber(TABDIR, u, T(4, i));
    for (std::int32_t s = 1; s <= RSCE.NUMWIN(); ++s)
      if (windowWord(BCWIN, s, 1) == kDesignWindowKind) T(4, i) = windowWord(BCWIN, s, 16);
  }
}

// The interface pairs of the two objects of each row: the last pair of their boundary
// records with an interface sets words 3 to 5 (word 5 from interface word `word`).
void interfaceSetUp(OptTable& T, View<std::int32_t> OBJTBL, View<double> IFPAIR, int word) {
  const std::int32_t numobj = RSCE.NUMOBJ(), numbdy = RSCE.NUMBDY();
  auto record = [&](std::int32_t b1, std::int32_t b2, int w) -> std::int32_t {
    if (b1 < 1 || b2 < 1 || b1 > numbdy || b2 > numbdy) return 0;
    const std::int64_t r = pairRecord(b1, b2, numbdy);
    if (w > IFPAIR.ld() || w + (r - 1) * IFPAIR.ld() > IFPAIR.extent()) return 0;
    return nearestWord(IFPAIR(w, r));
  };
  for (std::int32_t i = 1; i <= T.rows; ++i) {
    const std::int32_t o1 = T(1, i), o2 = T(2, i);
    if (o1 < 1 || o1 > numobj || o2 < 1 || o2 > numobj) continue;
    for (std::int32_t b1 = objWord(OBJTBL, o1, kObjFirstBdy);
         b1 <= objWord(OBJTBL, o1, kObjLastBdy); ++b1)
      for (std::int32_t b2 = objWord(OBJTBL, o2, kObjFirstBdy);
           b2 <= objWord(OBJTBL, o2, kObjLastBdy); ++b2) {
        if (record(b1, b2, 1) < 1) continue;
        T(3, i) = b1;
        T(4, i) = b2;
        T(5, i) = record(b1, b2, word);
      }
  }
}

void designVariableSetUp(View<std::int32_t> OBJTBL, View<std::int32_t> TABDIR, View<double> IFPAIR,
                         View<double> BCWIN, View<double> OBJREC) {
  const std::int32_t type = OPTIM1.IOPT(2);
  if (type == 1 || type == 2) {
    OptTable& T = OPTIM1.DVOBJT;
    for (std::int32_t i = 1; i <= T.rows; ++i)
      if (T(1, i) >= 1 && T(1, i) <= RSCE.NUMOBJ())
        T(3, i) = objWord(OBJTBL, T(1, i), kObjFirstBdy);
  } else if (type == 21) {
    convectionSetUp(OBJTBL, TABDIR, BCWIN, OBJREC);
  } else if (type == 24) {
    fluxSetUp(TABDIR, BCWIN);
  } else if (type == 22) {
    interfaceSetUp(OPTIM1.DVIFC1, OBJTBL, IFPAIR, 8);
  } else if (type >= 13 && type <= 16) {
    interfaceSetUp(OPTIM1.DVIFC2, OBJTBL, IFPAIR, 5);
  }
  OPTIM1.SENACC = {};
  OPTIM1.SENAC2 = 0.0;
}

// Parts of an optimisation run that this build does not compute.
void requireBuiltParts() {
  const auto& O = OPTIM1;
  if (!(O.IOPT(1) > 0 && O.IOPT(3) == 1)) return;
  // Design sensitivities are computed for the boundary design variables of the temperature
  // solution: the environment temperature (8) and the convection coefficient (21), and the
  // interface heat-transfer coefficient (22) and the heat flux (24) of runs without
  // deformation; and for the shape (1, 2), interface (13, 14) and die-velocity (31, 32) design
  // variables of deformation runs through the step loop (the sensitivity solves stop
  // themselves where the model holds terms they cannot differentiate). The record does not
  // name which flow-stress coefficients the flow-stress kinds (11, 12, 15, 16) vary, so their
  // derivatives would all be 0.
  const std::int32_t kind = O.IOPT(2);
  const bool deforming = SMTP.IRUNTP != 2;
  if (deforming && (kind == 11 || kind == 12 || kind == 15 || kind == 16))
    stopNotAvailable("The flow-stress design variables of a deformation run");
  const bool thermalBoundary =
      kind == 8 || kind == 21 || (!deforming && (kind == 22 || kind == 24));
  const bool deformation =
      deforming && (kind == 1 || kind == 2 || kind == 13 || kind == 14 || kind == 31 || kind == 32);
  if (deforming && (deformation || thermalBoundary) && (SMTP.IPRMOD == 3 || ALEW.NALEST != 0))
    stopNotAvailable("The design sensitivity of machining and ALE runs");
  if (!thermalBoundary && !deformation) stopNotAvailable("Design sensitivity analysis");
}

}  // namespace

void OPTCHK(std::int32_t& COUNT, std::int32_t& KEY, std::int32_t& LENGTH) {
  OPTIM1.IOPT(1) = 0;
  if (!fileExists(kOptimisationSwitchFile)) return;
  OPTIM1.IOPT(1) = 1;
  int st = 0;
  std::int32_t count = 0, entry = 0, length = 0;
  View<double> noBuffer;
  OPNFIL(5, kRecordFileUnit, kRecordFileName, "OLD", st);
  if (st == 0) OPTREC(kRecordFileUnit, 0, entry, KEY, count, {}, length, noBuffer, st);
  COUNT = count;
  KEY = 0;
  LENGTH = 0;
  if (st == 0 && count > 0) {
    std::vector<std::int32_t> pairs(2 * static_cast<std::size_t>(count));
    OPTREC(kRecordFileUnit, 1, entry, KEY, count,
           View<std::int32_t>(pairs.data(), 2, static_cast<std::int64_t>(pairs.size())), length,
           noBuffer, st);
    if (st == 0) {
      KEY = pairs[pairs.size() - 2];
      LENGTH = pairs[pairs.size() - 1];
      if (!entryInsideFile(count, LENGTH)) LENGTH = 0;
    }
  }
  OPTIM1.OPTLEN = LENGTH;
  closeRecordFile();
}

void OPTHDR(View<double> REC) {
  for (int k = 1; k <= 100; ++k) {
    OPTIM1.ISECT(k) = nearestWord(REC(k));
    OPTIM1.ISECTN(k) = nearestWord(REC(100 + k));
    OPTIM1.RSECT(k) = nearestWord(REC(200 + k));
    OPTIM1.RSECTN(k) = nearestWord(REC(300 + k));
    OPTIM1.IOPT(k) = nearestWord(REC(400 + k));
  }
}

void OPTRD(View<std::int32_t> OBJTBL, View<std::int32_t> TABDIR, View<double> IFPAIR,
           View<double> BCWIN, View<double> OBJREC, View<double> DESIGN, std::int32_t COUNT,
           std::int32_t KEY, std::int32_t LENGTH) {
  (void)COUNT;
  if (OPTIM1.IOPT(1) <= 0) return;
  // 1. The newest record.
  int st = 0;
  std::int32_t entry = 0, key = KEY, length = LENGTH, count = 0;
  OPNFIL(5, kRecordFileUnit, kRecordFileName, "OLD", st);
  if (st == 0) OPTREC(kRecordFileUnit, 2, entry, key, count, {}, length, DESIGN, st);
  closeRecordFile();
  if (st == 0 && length < kRecordHeaderValues) st = kRecDataRead;
  if (st > 0) recordFileStop("READ", st, kStopDamagedDatabase);
  OPTIM1.OPTENT = entry + 1;
  OPTIM1.OPTKEY = KEY;
  // 2.-5. Header, tables, object summary, carried objective.
  OPTHDR(DESIGN);
  unpackRecord(DESIGN, OBJTBL);
  // 6. The trace file of the objective routines.
  if (OPTIM1.IOPT(1) > 0 && OPTIM1.IOPT(5) == 1) OPNFIL(2, kTraceUnit, kTraceFile, "REPLACE", st);
  // 7. The design variables by type.
  if (OPTIM1.IOPT(3) == 1) designVariableSetUp(OBJTBL, TABDIR, IFPAIR, BCWIN, OBJREC);
  requireBuiltParts();
}

void writeStepRecord(View<double> DESIGN, std::int32_t step) {
  auto& O = OPTIM1;
  if (O.IOPT(1) <= 0) return;
  int st = 0;
  writeRecordEntry(O.OPTENT, step, O.OPTLEN, DESIGN, st);
  if (st != 0) recordFileStop("WRITTEN", st, kStopFileWrite);
  O.LSTSTP = step;
  O.LSTENT = O.OPTENT;
  const std::int32_t interval = DBIS.keepInterval() >= 1 ? DBIS.keepInterval() : 1;
  if (step % interval == 0 || step < 0) {
    if (O.OPTKEY != step) O.OPTENT += 1;
    O.OPTKEY = step;
  }
}

}  // namespace kal
