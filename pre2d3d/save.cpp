// Step save (operation 4) and the conversion of old kinds.
//
// A save never touches the records of a stored step before the new step is complete:
// the new data go to records that no valid entry uses (after the last data, or into the
// records of steps superseded by earlier saves of this run), then the step-table block,
// the index blocks and the header are written, and only then is the step that the new
// one replaces marked superseded. Its records become reusable by the next save.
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

int writeIndexAndHeader(int unit) {
  const std::int32_t nstep = HEAD.NSTEP();
  std::int32_t rec = 3;
  for (int k = 1; k <= kIndexBlocks && static_cast<std::int64_t>(k - 1) * kStepsPerIndex < nstep;
       ++k) {
    if (k > 1) rec = DINDEX.idx(k - 1, 128);
    std::array<std::int32_t, 128> out;
    std::copy(&DINDEX.idx(k, 1), &DINDEX.idx(k, 1) + 128, out.begin());
    SWAP4N(out.data(), 128);
    if (rec < 1 || db::writeRaw(unit, rec, out.data(), 128) != 0) return 1;
  }
  std::array<std::int32_t, kHeaderWords> hdr;
  std::copy(HEAD.DBHEADER.w.begin(), HEAD.DBHEADER.w.end(), hdr.begin());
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

}  // namespace

void DBSAVE(int IUNIT, int& INDEX, int STEPNO, int HSIZE, View<double> HEADER, int ISIZE,
            View<std::int32_t> IARRAY, int RSIZE, View<double> RARRAY, int& ISTAT) {
  ISTAT = 0;
  SETFBO(MACHBO());
  const int dim = DBIS_EXT.DimStep;
  if (dim != 2 && dim != 3) {
    ISTAT = 222;
    return;
  }
  if (HSIZE > HEADER.extent()) {
    ISTAT = 112;
    return;
  }
  if (ISIZE > IARRAY.extent()) {
    ISTAT = 113;
    return;
  }
  if (RSIZE > RARRAY.extent()) {
    ISTAT = 114;
    return;
  }
  if (INDEX >= 1) {
    int st = 0;
    DBCONV(IUNIT, st);
    if (st != 0) {
      ISTAT = 111;
      return;
    }
  }

  // State before the save, restored when the save fails before it is committed.
  const auto savedHeader = HEAD.DBHEADER;
  const Block savedCache = DINDEX.cache;
  const std::int32_t savedCached = DINDEX.cachedBlock;
  std::vector<std::pair<std::int32_t*, std::int32_t>> savedIndex;
  auto setIndex = [&](int k, int w, std::int32_t v) {
    std::int32_t& word = DINDEX.idx(k, w);
    savedIndex.emplace_back(&word, word);
    word = v;
  };
  auto rollback = [&](int status) {
    HEAD.DBHEADER = savedHeader;
    DINDEX.cache = savedCache;
    DINDEX.cachedBlock = savedCached;
    for (auto it = savedIndex.rbegin(); it != savedIndex.rend(); ++it) *it->first = it->second;
    DINDEX.reclaimBase = 0;
    ISTAT = status;
  };

  bool opened = false;
  // Opens step-table block b at the next free record (a new index block first when b
  // is the first block of one).
  auto openBlock = [&](int b) -> int {
    std::int32_t& next = HEAD.nextFree();
    if ((b - 1) % kBlocksPerIndex != 0) {
      const int a = (b + kBlocksPerIndex - 1) / kBlocksPerIndex;
      setIndex(a, b - kBlocksPerIndex * (a - 1), next);
    } else if (b > 1) {
      const int k = (b - 1) / kBlocksPerIndex;
      if (k >= kIndexBlocks) {
        writeLine(IOUT, "ERROR: Step limit exceeded!!");
        return 1;
      }
      setIndex(k, 128, next);
      next += 1;
      setIndex(k + 1, 1, next);
    } else {
      setIndex(1, 1, next);
    }
    next += kStepBlockRecords;
    DINDEX.cache.fill(0);
    DINDEX.cachedBlock = b;
    opened = true;
    return 0;
  };
  auto newDatabase = [&]() {
    HEAD.nextFree() = kFirstDataRecord;
    setIndex(1, 1, 4);
    DINDEX.cache.fill(0);
    DINDEX.cachedBlock = 1;
  };

  int nstep = HEAD.NSTEP();
  int pos = 0;
  int blk = 0, p = 0, st = 0;
  std::int32_t deadFrom = 0;  // first record of the data that the save replaces
  bool supersede = false;
  int supBlock = 0, supPos = 0;
  std::int32_t sup4 = 0, sup5 = 0;
  Block supCopy{};

  if (INDEX <= 0 || INDEX == 1) {
    if (nstep == 0) {
      newDatabase();
      pos = 1;
      nstep = 1;
    }
  }
  if (pos == 0 && INDEX <= 0) {
    bool keep = true;
    const int K = DBIS.keepInterval();
    if (K >= 1 && (STEPNO - 1) % K > 0) keep = false;
    if (HEAD.startIndex() == nstep) keep = true;
    DBSBLK(1, IUNIT, nstep, blk, p, st);
    if (st != 0) return rollback(101);
    if (DINDEX.entry(p, 2) == STEPNO) {
      pos = p;  // the last step again: it is replaced
      deadFrom = DINDEX.entry(p, 11);
    } else {
      if (!keep) {
        supersede = true;
        supBlock = blk;
        supPos = p;
        sup4 = DINDEX.entry(p, 4);
        sup5 = DINDEX.entry(p, 5);
        deadFrom = DINDEX.entry(p, 11);
        DINDEX.entry(p, 4) = 0;
        DINDEX.entry(p, 5) = 0;
        supCopy = DINDEX.cache;
      }
      pos = p + 1;
      nstep += 1;
      if (pos > kEntriesPerBlock) {
        if (openBlock(blk + 1) != 0) return rollback(1);
        pos = 1;
      }
    }
  } else if (pos == 0) {
    const int i = INDEX;
    if (i > nstep) {
      pos = MODIDX(i, kEntriesPerBlock);
      if (pos == 1) {
        if (openBlock((i - 1) / kEntriesPerBlock + 1) != 0) return rollback(1);
      } else {
        DBSBLK(1, IUNIT, i, blk, p, st);
        if (st != 0) return rollback(101);
      }
    } else {
      DBSBLK(1, IUNIT, i, blk, pos, st);
      if (st != 0) return rollback(101);
      deadFrom = DINDEX.entry(pos, 11);
    }
    nstep = i;
  }
  HEAD.NSTEP() = nstep;
  if (INDEX <= 0) INDEX = nstep;

  // The entry.
  std::int32_t* e = &DINDEX.entry(pos, 1);
  e[0] = DBIS.MeshNo();
  e[1] = DBIS.StepNo();
  e[2] = HSIZE;
  e[3] = ISIZE;
  e[4] = RSIZE;
  e[5] = DBIS.SimNo();
  e[6] = DBIS.SimMode();
  e[7] = dim;
  e[8] = DBIS_EXT.VerStep;
  const double code = MACHBO();
  auto setValue = [&](int k, double v) {
    if (HEADER.extent() >= k) HEADER(k) = v;
  };
  if (dim == 2) {
    setValue(7, ISIZE);
    setValue(8, RSIZE);
    setValue(9, code);
  } else {
    setValue(6, code);
    setValue(7, ISIZE);
    setValue(8, RSIZE);
  }

  // Where the data go: into records freed by earlier saves of this run when the step
  // fits there (those records belong to no valid entry, so a step that turns out not
  // to fit is simply written again after the last data), else after the last data.
  std::int32_t start = HEAD.nextFree();
  std::int32_t holeStart = 0;
  int rc = 0;
  bool inHole = false;
  if (deadFrom >= kFirstDataRecord && !opened) {
    const std::int32_t base = DINDEX.reclaimBase;
    holeStart = (base >= kFirstDataRecord && base <= deadFrom) ? base : deadFrom;
    if (holeStart < deadFrom) {
      db::StepWriter hole(IUNIT, holeStart, false);
      hole.setLimit(deadFrom);
      rc = writeStep(hole, e, HSIZE, HEADER, ISIZE, IARRAY, RSIZE, RARRAY);
      if (rc == 0) {
        inHole = true;
        start = holeStart;
        HEAD.nextFree() = hole.next();
      } else if (!hole.overflow()) {
        return rollback(rc);
      }
    }
  }
  if (!inHole) {
    db::StepWriter w(IUNIT, start, false);
    rc = writeStep(w, e, HSIZE, HEADER, ISIZE, IARRAY, RSIZE, RARRAY);
    if (rc != 0) return rollback(rc);
    HEAD.nextFree() = w.next();
  }

  // Commit: the block with the new entry (the replaced step still valid in it), the
  // index blocks and the header, then the superseded mark.
  const int newBlock = DINDEX.cachedBlock;
  if (supersede && supBlock == newBlock) {
    Block pre = DINDEX.cache;
    pre[static_cast<std::size_t>((supPos - 1) * kStepRecWords + 3)] = sup4;
    pre[static_cast<std::size_t>((supPos - 1) * kStepRecWords + 4)] = sup5;
    if (writeBlock(IUNIT, newBlock, pre) != 0) return rollback(111);
  } else if (writeBlock(IUNIT, newBlock, DINDEX.cache) != 0) {
    return rollback(111);
  }
  if (writeIndexAndHeader(IUNIT) != 0) return rollback(111);
  DINDEX.reclaimBase = (deadFrom >= kFirstDataRecord && !opened) ? holeStart : start;
  if (supersede) {
    const Block& marked = supBlock == newBlock ? DINDEX.cache : supCopy;
    if (writeBlock(IUNIT, supBlock, marked) != 0) {
      DINDEX.reclaimBase = 0;
      ISTAT = 111;
    }
  }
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
