// Step save (operation 4) and the conversion of old kinds.
//
// How a save commits. Readers see the entries 1..NSTEP that the header (record 2) names,
// and the next run writes new data from the header's next free record on (the end
// marker). The file is consistent when every entry up to NSTEP that is not superseded has
// its records below the end marker and shares them with no other such entry. A save takes
// the file from one consistent state to the next, writing in this order, so that a run
// killed after any one of the writes leaves the previous state or the new one:
//
//  1. Data. The step goes to records that no valid entry uses: from the end marker on, or,
//     for an append, into the records of steps that earlier saves of this run superseded
//     (they lie below the step that the save replaces). Nothing on disk refers to them.
//  2. Table records that no reader reaches yet: a new step-table block, new index words,
//     and, when the entry lies past the NSTEP on disk, its block, with the step that it
//     replaces still valid in it, as on disk.
//  3. One flush (fdatasync) of the file: the data and those records are on disk before
//     anything refers to them.
//  4. The commit. An entry past NSTEP: the header with the new NSTEP and the end marker
//     raised past the new data, never lowered (the replaced step still lies below it). An
//     entry rewritten in place: first the header with the raised end marker when the data
//     went past it, then the block with the entry, which is the commit.
//  5. The superseded mark of the step that the new one replaces (its words 4 and 5 := 0),
//     only after the commit, so that a last step is loadable throughout. A kill before the
//     mark leaves that step kept, whole.
//  6. The header with the lower end marker when the data went into superseded records:
//     only after the mark, so that no valid step ever lies past the marker.
//
// A failed write before the commit leaves the file in its previous state and the memory
// is restored; a failed write after it leaves the new step stored (status 111).
// The flush orders the data before every record that refers to them. The records of
// items 4 to 6 are ordered for a killed run; after a power loss they may reach the disk
// in another order until the next save's flush, which makes them durable.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "fem2d/common/blocks.h"
#include "lib2d/records.h"
#include "lib2d/units.h"
#include "pre2d3d/database.h"
#include "pre2d3d/dbio.h"

namespace kal {

namespace {

using Block = std::array<std::int32_t, kStepBlockWords>;

int writeBlock(int unit, int b, const Block& data) {
  const std::int32_t rec = db::blockRecord(b);
  if (rec < 1) return 1;
  Block out = data;
  SWAP4N(out.data(), kStepBlockWords);
  return db::writeRaw(unit, rec, out.data(), kStepBlockWords);
}

// Every index block that covers nstep entries.
int writeIndex(int unit, std::int32_t nstep) {
  std::int32_t rec = 3;
  for (int k = 1; k <= kIndexBlocks && static_cast<std::int64_t>(k - 1) * kStepsPerIndex < nstep;
       ++k) {
    if (k > 1) rec = DINDEX.idx(k - 1, 128);
    std::array<std::int32_t, 128> out;
    std::copy(&DINDEX.idx(k, 1), &DINDEX.idx(k, 1) + 128, out.begin());
    SWAP4N(out.data(), 128);
    if (rec < 1 || db::writeRaw(unit, rec, out.data(), 128) != 0) return 1;
  }
  return 0;
}

// The header in memory with the given step count and end marker.
int writeHeader(int unit, std::int32_t nstep, std::int32_t nextFree) {
  std::array<std::int32_t, kHeaderWords> hdr;
  std::copy(HEAD.DBHEADER.w.begin(), HEAD.DBHEADER.w.end(), hdr.begin());
  hdr[30] = nstep;
  hdr[31] = nextFree;
  SWAP4N(hdr.data() + 28, 6);
  return db::writeRaw(unit, 2, hdr.data(), kHeaderWords);
}

// Item blocks of one part: the directory, then every item encoded from its own record.
template <class T>
int writeItems(db::StepWriter& w, std::int32_t* dir, int dirWords, int maxItems, const T* data,
               std::int64_t size, std::int32_t& first) {
  const std::int32_t dirRec = w.next();
  first = dirRec;
  std::int32_t tmp = 0;
  if (w.ints(dir, dirWords, tmp) != 0) return 1;
  const int n = std::clamp(dir[0], 0, maxItems);
  for (int i = 1; i <= n; ++i) {
    const std::int64_t len = dir[4 * i - 2];
    const std::int64_t start = dir[4 * i - 1];
    if (len <= 0) {
      dir[4 * i] = 0;
      dir[4 * i + 1] = w.next();
      continue;
    }
    if (start < 1 || start + len - 1 > size) return 1;
    std::int64_t m = 0;
    std::int32_t r = 0;
    if ((std::is_same_v<T, double>
             ? w.encodedReals(reinterpret_cast<const double*>(data) + (start - 1), len, r, m)
             : w.encodedInts(reinterpret_cast<const std::int32_t*>(data) + (start - 1), len, r,
                             m)) != 0)
      return 1;
    dir[4 * i] = static_cast<std::int32_t>(m);
    dir[4 * i + 1] = r;
  }
  return w.rewriteInts(dirRec, dir, dirWords);
}

// Writes the data of a step and fills words 4, 5 and 10-13 of entry e. Returns the
// save status (0, 112, 113, 114, 116).
int writeStep(db::StepWriter& w, std::int32_t* e, int hsize, const View<double>& header, int isize,
              const View<std::int32_t>& iarray, int rsize, const View<double>& rarray) {
  const int dim = DBIS_EXT.DimStep;
  const int ver = DBIS_EXT.VerStep;
  const bool items = dim == 3 && ver >= 6000;
  const bool encoded = dim == 2 ? ver >= 3110 : (ver >= 1000 && ver < 6000);
  std::int32_t first = 0;
  if (w.reals(header.data(), hsize, first) != 0) return 112;
  e[10] = first;
  if (items) {
    std::array<std::int32_t, kIntDirWords> dir;
    std::copy(ADS1_SVHEADER.ITEMDIR.w.begin(), ADS1_SVHEADER.ITEMDIR.w.end(), dir.begin());
    if (writeItems(w, dir.data(), kIntDirWords, kIntDirItems, iarray.data(), isize, first) != 0)
      return 113;
    e[11] = first;
    e[3] = kIntDirWords;
  } else {
    e[11] = w.next();
    if (isize > 0) {
      std::int64_t m = isize;
      int rc = encoded ? w.encodedInts(iarray.data(), isize, first, m)
                       : w.ints(iarray.data(), isize, first);
      if (rc != 0) return 113;
      e[3] = static_cast<std::int32_t>(m);
    }
  }
  if (rsize <= 0) {
    // No real part: no pointers into records this step does not own.
    e[9] = 0;
    e[12] = 0;
    return 0;
  }
  if (items) {
    std::array<std::int32_t, kRealDirWords> dir;
    std::copy(ADS2_SVHEADER.ITEMDIR.w.begin(), ADS2_SVHEADER.ITEMDIR.w.end(), dir.begin());
    if (writeItems(w, dir.data(), kRealDirWords, kRealDirItems, rarray.data(), rsize, first) != 0)
      return 114;
    e[12] = first;
    e[4] = kRealDirWords;
  } else {
    std::int64_t m = rsize;
    int rc = encoded ? w.encodedReals(rarray.data(), rsize, first, m)
                     : w.reals(rarray.data(), rsize, first);
    if (rc != 0) return 114;
    e[12] = first;
    e[4] = static_cast<std::int32_t>(m);
  }
  std::int32_t dyn = 0;
  if (db::saveDynamicArrays(w, dyn) != 0) return 116;
  e[9] = dyn;
  return 0;
}

// What a save changes, worked out before anything is written.
struct SavePlan {
  int pos = 0;                // position of the entry in the cached block
  std::int32_t nstep = 0;     // NSTEP after the save
  bool pastEnd = false;       // the entry lies past the NSTEP on disk
  bool opened = false;        // a new step-table block (or database) was opened
  std::int32_t deadFrom = 0;  // first record of the step that the new one replaces
  bool supersede = false;     // the last entry is marked superseded
  int supBlock = 0, supPos = 0;
  std::int32_t sup4 = 0, sup5 = 0;  // the superseded entry's words 4 and 5 as on disk
  Block supMarked{};                // its block with the mark, when another block
  std::int32_t holeStart = 0;       // first record of the superseded records reused, or 0
  std::int32_t dataStart = 0;       // first record of the new data
};

// The module state that a save changes, restored when the save fails before its commit.
class SaveUndo {
 public:
  SaveUndo() : header_(HEAD.DBHEADER), cache_(DINDEX.cache), cachedBlock_(DINDEX.cachedBlock) {}
  void setIndex(int k, int w, std::int32_t v) {
    std::int32_t& word = DINDEX.idx(k, w);
    index_.emplace_back(&word, word);
    word = v;
  }
  std::int32_t diskNstep() const { return header_(31); }
  std::int32_t diskNextFree() const { return header_(32); }
  // Restores the state and returns the status.
  int restore(int status) {
    HEAD.DBHEADER = header_;
    DINDEX.cache = cache_;
    DINDEX.cachedBlock = cachedBlock_;
    for (auto it = index_.rbegin(); it != index_.rend(); ++it) *it->first = it->second;
    DINDEX.reclaimBase = 0;
    return status;
  }

 private:
  Words<std::int32_t, kHeaderWords> header_;
  Block cache_;
  std::int32_t cachedBlock_;
  std::vector<std::pair<std::int32_t*, std::int32_t>> index_;
};

// Opens step-table block b at the next free record (a new index block first when b is
// the first block of one). Returns 0, or 1 at the step limit.
int openBlock(int b, SaveUndo& undo, SavePlan& plan) {
  std::int32_t& next = HEAD.nextFree();
  if ((b - 1) % kBlocksPerIndex != 0) {
    const int a = (b + kBlocksPerIndex - 1) / kBlocksPerIndex;
    undo.setIndex(a, b - kBlocksPerIndex * (a - 1), next);
  } else if (b > 1) {
    const int k = (b - 1) / kBlocksPerIndex;
    if (k >= kIndexBlocks) {
      writeLine(IOUT, "ERROR: Step limit exceeded!!");
      return 1;
    }
    undo.setIndex(k, 128, next);
    next += 1;
    undo.setIndex(k + 1, 1, next);
  } else {
    undo.setIndex(1, 1, next);
  }
  next += kStepBlockRecords;
  DINDEX.cache.fill(0);
  DINDEX.cachedBlock = b;
  plan.opened = true;
  return 0;
}

// A new database: step-table block 1 at records 4-16, data from record 17.
void newDatabase(SaveUndo& undo, SavePlan& plan) {
  HEAD.nextFree() = kFirstDataRecord;
  undo.setIndex(1, 1, 4);
  DINDEX.cache.fill(0);
  DINDEX.cachedBlock = 1;
  plan.pos = 1;
  plan.nstep = 1;
  plan.pastEnd = true;
}

// Append after the last entry, with the keep rule. Returns 0 or the status.
int planAppend(int unit, int stepno, SaveUndo& undo, SavePlan& plan) {
  const std::int32_t nstep = HEAD.NSTEP();
  bool keep = true;
  const int K = DBIS.keepInterval();
  if (K >= 1 && (stepno - 1) % K > 0) keep = false;
  if (HEAD.startIndex() == nstep) keep = true;
  int blk = 0, p = 0, st = 0;
  DBSBLK(1, unit, nstep, blk, p, st);
  if (st != 0) return 101;
  plan.nstep = nstep;
  if (DINDEX.entry(p, 2) == stepno) {
    plan.pos = p;  // the last step again: it is replaced in place
    plan.deadFrom = DINDEX.entry(p, 11);
    return 0;
  }
  if (!keep) {
    plan.supersede = true;
    plan.supBlock = blk;
    plan.supPos = p;
    plan.sup4 = DINDEX.entry(p, 4);
    plan.sup5 = DINDEX.entry(p, 5);
    plan.deadFrom = DINDEX.entry(p, 11);
    DINDEX.entry(p, 4) = 0;
    DINDEX.entry(p, 5) = 0;
    plan.supMarked = DINDEX.cache;
  }
  plan.pos = p + 1;
  plan.nstep = nstep + 1;
  plan.pastEnd = true;
  if (plan.pos > kEntriesPerBlock) {
    if (openBlock(blk + 1, undo, plan) != 0) return 1;
    plan.pos = 1;
  }
  return 0;
}

// Write as entry i (the preprocessor's use). Returns 0 or the status.
int planExplicit(int unit, int i, SaveUndo& undo, SavePlan& plan) {
  int blk = 0, p = 0, st = 0;
  if (i > HEAD.NSTEP()) {
    plan.pos = MODIDX(i, kEntriesPerBlock);
    plan.pastEnd = true;
    if (plan.pos == 1) {
      if (openBlock((i - 1) / kEntriesPerBlock + 1, undo, plan) != 0) return 1;
    } else {
      DBSBLK(1, unit, i, blk, p, st);
      if (st != 0) return 101;
    }
  } else {
    DBSBLK(1, unit, i, blk, plan.pos, st);
    if (st != 0) return 101;
    plan.deadFrom = DINDEX.entry(plan.pos, 11);
  }
  plan.nstep = i;
  return 0;
}

// The statuses of a save refused before anything is written.
int checkArguments(int hsize, const View<double>& header, int isize,
                   const View<std::int32_t>& iarray, int rsize, const View<double>& rarray) {
  const int dim = DBIS_EXT.DimStep;
  if (dim != 2 && dim != 3) return 222;
  if (hsize > header.extent()) return 112;
  if (isize > iarray.extent()) return 113;
  if (rsize > rarray.extent()) return 114;
  return 0;
}

// Entry words 1-9 and the three step-header values that the save sets.
std::int32_t* fillEntry(int pos, int hsize, View<double>& header, int isize, int rsize) {
  std::int32_t* e = &DINDEX.entry(pos, 1);
  const int dim = DBIS_EXT.DimStep;
  e[0] = DBIS.MeshNo();
  e[1] = DBIS.StepNo();
  e[2] = hsize;
  e[3] = isize;
  e[4] = rsize;
  e[5] = DBIS.SimNo();
  e[6] = DBIS.SimMode();
  e[7] = dim;
  e[8] = DBIS_EXT.VerStep;
  const double code = MACHBO();
  auto setValue = [&](int k, double v) {
    if (header.extent() >= k) header(k) = v;
  };
  if (dim == 2) {
    setValue(7, isize);
    setValue(8, rsize);
    setValue(9, code);
  } else {
    setValue(6, code);
    setValue(7, isize);
    setValue(8, rsize);
  }
  return e;
}

struct StepData {
  int hsize;
  View<double> header;
  int isize;
  View<std::int32_t> iarray;
  int rsize;
  View<double> rarray;
};

// Writes the data: into the records freed by earlier appends of this run when the step
// fits there (those records belong to no valid entry, so a step that turns out not to
// fit is simply written again after the last data), else after the last data. Sets the
// next free record past them. Returns 0 or the status.
int writeData(int unit, bool append, std::int32_t* e, const StepData& d, SavePlan& plan) {
  plan.dataStart = HEAD.nextFree();
  if (append && plan.deadFrom >= kFirstDataRecord && !plan.opened) {
    const std::int32_t base = DINDEX.reclaimBase;
    plan.holeStart = (base >= kFirstDataRecord && base <= plan.deadFrom) ? base : plan.deadFrom;
    if (plan.holeStart < plan.deadFrom) {
      db::StepWriter hole(unit, plan.holeStart, false);
      hole.setLimit(plan.deadFrom);
      const int rc = writeStep(hole, e, d.hsize, d.header, d.isize, d.iarray, d.rsize, d.rarray);
      if (rc == 0) {
        plan.dataStart = plan.holeStart;
        HEAD.nextFree() = hole.next();
        return 0;
      }
      if (!hole.overflow()) return rc;
    }
  }
  db::StepWriter w(unit, plan.dataStart, false);
  const int rc = writeStep(w, e, d.hsize, d.header, d.isize, d.iarray, d.rsize, d.rarray);
  if (rc != 0) return rc;
  HEAD.nextFree() = w.next();
  return 0;
}

// Writes the table records in the order that commits the step (see the top of the
// file). Returns 0 or the status; committed tells whether the new step is stored.
int commitStep(int unit, const SaveUndo& undo, const SavePlan& plan, bool& committed) {
  committed = false;
  const std::int32_t diskNstep = undo.diskNstep();
  const std::int32_t diskNext = undo.diskNextFree();
  const std::int32_t nextFree = HEAD.nextFree();
  const int block = DINDEX.cachedBlock;
  // The entry's block as the commit leaves it: the replaced step still valid in it.
  Block entryBlock = DINDEX.cache;
  const bool markInBlock = plan.supersede && plan.supBlock == block;
  if (markInBlock) {
    entryBlock[static_cast<std::size_t>((plan.supPos - 1) * kStepRecWords + 3)] = plan.sup4;
    entryBlock[static_cast<std::size_t>((plan.supPos - 1) * kStepRecWords + 4)] = plan.sup5;
  }
  if (plan.pastEnd && writeBlock(unit, block, entryBlock) != 0) return 111;
  if (writeIndex(unit, plan.nstep) != 0) return 111;
  if (db::syncData(unit) != 0) return kSaveFlushFailed;

  // The header as this save last wrote it (it is written at least once per save).
  bool headerWritten = false;
  std::int32_t headNstep = diskNstep;
  std::int32_t headNext = diskNext;
  auto header = [&](std::int32_t nstep, std::int32_t next) {
    headerWritten = true;
    headNstep = nstep;
    headNext = next;
    return writeHeader(unit, nstep, next);
  };
  if (plan.pastEnd) {
    if (header(plan.nstep, std::max(diskNext, nextFree)) != 0) return 111;
  } else {
    if (nextFree > diskNext && header(diskNstep, nextFree) != 0) return 111;
    if (writeBlock(unit, block, entryBlock) != 0) return 111;
  }
  committed = true;
  if (plan.supersede &&
      writeBlock(unit, plan.supBlock, markInBlock ? DINDEX.cache : plan.supMarked) != 0)
    return 111;
  if (!headerWritten || headNstep != plan.nstep || headNext != nextFree) {
    if (header(plan.nstep, nextFree) != 0) return 111;
  }
  return 0;
}

}  // namespace

void DBSAVE(int IUNIT, int& INDEX, int STEPNO, int HSIZE, View<double> HEADER, int ISIZE,
            View<std::int32_t> IARRAY, int RSIZE, View<double> RARRAY, int& ISTAT) {
  SETFBO(MACHBO());
  ISTAT = checkArguments(HSIZE, HEADER, ISIZE, IARRAY, RSIZE, RARRAY);
  if (ISTAT != 0) return;
  if (INDEX >= 1) {
    int st = 0;
    DBCONV(IUNIT, st);
    if (st != 0) {
      ISTAT = 111;
      return;
    }
  }

  // 1. The entry and where the table grows.
  SaveUndo undo;
  SavePlan plan;
  const bool append = INDEX <= 0;
  int st = 0;
  if ((append || INDEX == 1) && HEAD.NSTEP() == 0) {
    newDatabase(undo, plan);
  } else {
    st = append ? planAppend(IUNIT, STEPNO, undo, plan) : planExplicit(IUNIT, INDEX, undo, plan);
  }
  if (st != 0) {
    ISTAT = undo.restore(st);
    return;
  }
  HEAD.NSTEP() = plan.nstep;
  if (append) INDEX = plan.nstep;

  // 2. The entry, the data, then the table records that commit them.
  std::int32_t* e = fillEntry(plan.pos, HSIZE, HEADER, ISIZE, RSIZE);
  st = writeData(IUNIT, append, e, {HSIZE, HEADER, ISIZE, IARRAY, RSIZE, RARRAY}, plan);
  if (st != 0) {
    ISTAT = undo.restore(st);
    return;
  }
  bool committed = false;
  st = commitStep(IUNIT, undo, plan, committed);
  if (!committed) {
    ISTAT = undo.restore(st);
    return;
  }
  // From this record on the file holds no kept step but the last one: a later append of
  // this run may reuse what lies below the step that it supersedes.
  DINDEX.reclaimBase =
      st != 0 ? 0 : (plan.holeStart >= kFirstDataRecord ? plan.holeStart : plan.dataStart);
  ISTAT = st;
}

void DBCONV(int IUNIT, int& ISTAT) {
  ISTAT = 0;
  const int nstep = HEAD.NSTEP();
  if (nstep > 0) {
    if (VERSION.kind == 0 || VERSION.version == 0) {
      int st = 0;
      DBKIND(IUNIT, st);
      if (st != 0) {
        ISTAT = 1;
        return;
      }
    }
    if (VERSION.kind == 0) {
      ISTAT = 1;
      return;
    }
    if (VERSION.kind == 2 || VERSION.kind == 3) {
      const int nblk = (nstep + kEntriesPerBlock - 1) / kEntriesPerBlock;
      for (int b = 1; b <= nblk; ++b) {
        int blk = 0, pos = 0, st = 0;
        const int firstEntry = kEntriesPerBlock * (b - 1) + 1;
        DBSBLK(1, IUNIT, firstEntry, blk, pos, st);
        if (st != 0) {
          ISTAT = 1;
          return;
        }
        const int last = std::min(kEntriesPerBlock, nstep - kEntriesPerBlock * (b - 1));
        for (int q = 1; q <= last; ++q) {
          DINDEX.entry(q, 8) = VERSION.kind;
          DINDEX.entry(q, 9) = VERSION.version;
        }
        DBSBLK(2, IUNIT, firstEntry, blk, pos, st);
        if (st != 0) {
          ISTAT = 1;
          return;
        }
      }
    }
  }
  char rec1[kRecordBytes] = {};
  std::memcpy(rec1, DBIS_EXT.DimStep == 2 ? "MOXT-KAL-2D-DB100-00" : "MOXT-KAL-3D-DB100-00", 20);
  if (db::writeRaw(IUNIT, 1, reinterpret_cast<const std::int32_t*>(rec1), 128) != 0) {
    ISTAT = 1;
    return;
  }
  VERSION.kind = 23;
  VERSION.version = 10000;
}

}  // namespace kal
