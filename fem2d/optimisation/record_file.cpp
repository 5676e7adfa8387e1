/*
 * Keeps a keyed directory of data items inside a file of numbered records and serves requests on
 * it by mode. KEYFIL carries the state from call to call: the header, one cached directory block
 * and a flag that the header is usable. A header read therefore comes before listing or reading,
 * and OPTDIR fetches or stores the block an entry belongs to. Changes go through writeRecordEntry,
 * which alters a copy of the file, renames it into place and puts KEYFIL back if the write fails.
 */
#include "fem2d/optimisation/record_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/run_stop.h"
#include "lib2d/format.h"
#include "lib2d/records.h"
#include "lib2d/units.h"

namespace kal {

namespace {

constexpr std::int32_t kHeaderRecord = 2;
constexpr std::int32_t kFirstDirectoryRecord = 3;
constexpr std::int32_t kFirstDataRecord = 6;
// 128 entries of 3 words make 384 words, which fill three 128-word records; the first block thus
// takes records 3 to 5 and data can start at record 6.
constexpr int kDirectoryWords = kDirectoryEntries * kEntryWords;

// Rounds up: 128 entries need one block, 129 need two.
std::int32_t blocksFor(std::int32_t n) { return n <= 0 ? 0 : (n - 1) / kDirectoryEntries + 1; }

// The header holds together: a count the directory can hold, a next free record behind the
// first data record, and a record for every block the entries need.
bool headerHoldsTogether() {
  const std::int32_t n = KEYFIL.NKEYS();
  if (n < 0 || n > kMaxEntries) return false;
  // An empty directory needs no further test, since writing entry 1 sets DIRREC(1) and NXTREC
  // afresh.
  if (n == 0) return true;
  if (KEYFIL.NXTREC() < kFirstDataRecord) return false;
  for (std::int32_t b = 1; b <= blocksFor(n); ++b)
    if (KEYFIL.DIRREC(b) < kFirstDirectoryRecord) return false;
  return true;
}

void readHeader(int unit, std::int32_t& count, int& status) {
  std::int32_t rec = kHeaderRecord;
  int st = 0;
  DARWI(1, unit, KEYFIL.HDR.data(), kDirectoryEntries, rec, st);
  // The cached block may stem from an earlier state of the file, so it is dropped with the old
  // header.
  KEYFIL.CURBLK = 0;
  KEYFIL.HDROK = st == 0 && headerHoldsTogether() ? 1 : 0;
  if (KEYFIL.HDROK == 0) {
    KEYFIL.HDR = {};
    count = 0;
    status = kRecHeaderRead;
    return;
  }
  count = KEYFIL.NKEYS();
}

void listEntries(int unit, std::int32_t& count, View<std::int32_t> list, int& status) {
  if (KEYFIL.HDROK == 0) {
    status = kRecHeaderRead;
    return;
  }
  if (count <= 0 || count > KEYFIL.NKEYS()) count = KEYFIL.NKEYS();
  if (list.extent() < 2 * static_cast<std::int64_t>(count)) {
    status = kRecHeaderRead;
    return;
  }
  std::int32_t listed = 0;
  // Each pass loads one directory block: with count 130 the first pass lists entries 1 to 128, the
  // second 129 and 130.
  for (std::int32_t b = 1; listed < count; ++b) {
    const std::int32_t f = kDirectoryEntries * (b - 1) + 1;
    std::int32_t block = 0, slot = 0;
    OPTDIR(1, unit, f, block, slot, status);
    if (status != 0) return;
    for (std::int32_t e = f; e <= f + kDirectoryEntries - 1 && e <= count; ++e) {
      const int s = MODIDX(e, kDirectoryEntries);
      list(2 * listed + 1) = KEYFIL.slotWord(s, 1);
      list(2 * listed + 2) = KEYFIL.slotWord(s, 2);
      ++listed;
    }
  }
}

// The first slot of DIRBUF (block `block`) among its first n slots whose key is `key`.
std::int32_t findInBlock(std::int32_t block, std::int32_t n, std::int32_t key) {
  for (std::int32_t s = 1; s <= n; ++s)
    if (KEYFIL.slotWord(s, 1) == key) return kDirectoryEntries * (block - 1) + s;
  return 0;
}

// Entry holding key (cached block first, then all blocks in order); 0 when none.
std::int32_t searchKey(int unit, std::int32_t key, int& status) {
  const std::int32_t n = KEYFIL.NKEYS();
  const std::int32_t cur = KEYFIL.CURBLK;
  if (cur > 0) {
    std::int32_t slots = kDirectoryEntries;
    if (n < kDirectoryEntries * cur) slots = n % kDirectoryEntries;
    const std::int32_t inBlock = n - kDirectoryEntries * (cur - 1);
    // A cached block wholly beyond the count must offer no slots: with n = 100 and block 2 the
    // remainder is 100, but inBlock is -28 and cuts it to 0.
    if (slots > inBlock) slots = inBlock > 0 ? inBlock : 0;
    const std::int32_t e = findInBlock(cur, slots, key);
    if (e > 0) return e;
  }
  for (std::int32_t b = 1; b <= blocksFor(n); ++b) {
    std::int32_t block = 0, slot = 0;
    OPTDIR(1, unit, kDirectoryEntries * (b - 1) + 1, block, slot, status);
    if (status != 0) return 0;
    const std::int32_t inBlock = std::min(kDirectoryEntries, n - kDirectoryEntries * (b - 1));
    const std::int32_t e = findInBlock(b, inBlock, key);
    if (e > 0) return e;
  }
  return 0;
}

void readEntry(int unit, std::int32_t& entry, std::int32_t key, std::int32_t& length,
               View<double> buffer, int& status) {
  if (KEYFIL.HDROK == 0) {
    status = kRecHeaderRead;
    return;
  }
  if (entry >= 1) {
    if (entry > KEYFIL.NKEYS()) {
      status = kRecKeyMissing;
      return;
    }
  } else {
    entry = searchKey(unit, key, status);
    if (status != 0) return;
    if (entry == 0) {
      status = kRecKeyMissing;
      return;
    }
  }
  std::int32_t block = 0, slot = 0;
  OPTDIR(1, unit, entry, block, slot, status);
  if (status != 0) return;
  if (length < 1) length = KEYFIL.slotWord(slot, 2);
  std::int32_t rec = KEYFIL.slotWord(slot, 3);
  // The stored sizes must fit the caller's buffer and the file.
  if (length < 0 || length > buffer.extent() || rec < 1) {
    status = kRecDataRead;
    return;
  }
  // An item of length 0 has no data records, as writeEntry skips the data write for it, so the
  // read ends here with status 0.
  if (length == 0) return;
  int st = 0;
  DARWR(1, unit, buffer.data(), length, rec, st);
  if (st != 0) status = kRecDataRead;
}

void writeEntry(int unit, std::int32_t e, std::int32_t key, std::int32_t length,
                View<double> buffer, int& status) {
  const std::int32_t n = KEYFIL.NKEYS();
  // An entry may replace an existing one or directly follow the last; a gap would leave slots that
  // NKEYS counts but nobody filled.
  if (e < 1 || e > n + 1 || e > kMaxEntries || length < 0 || length > buffer.extent()) {
    status = kRecDataWrite;
    return;
  }
  std::int32_t block = 0, slot = 0;
  if (e == 1) {  // the file starts over
    // Nothing is read from the file in this branch, so it also serves a new, empty copy.
    KEYFIL.DIRREC(1) = kFirstDirectoryRecord;
    KEYFIL.NXTREC() = kFirstDataRecord;
    slot = 1;
  } else if (e > n) {  // append
    if (MODIDX(e, kDirectoryEntries) == 1) {
      // A new directory block at the next free record; DIRBUF is reused without reading.
      KEYFIL.DIRREC(blocksFor(e)) = KEYFIL.NXTREC();
      // A directory block takes three records, the same number as the words of an entry; the data
      // of this entry start right behind it.
      KEYFIL.NXTREC() += kEntryWords;
      slot = 1;
    } else {
      // Entry n shares its block with e, because e does not open a new one. The block must be in
      // DIRBUF before the slot is set, or writing it back would lose the neighbouring entries.
      OPTDIR(1, unit, n, block, slot, status);
      if (status != 0) return;
      slot = MODIDX(e, kDirectoryEntries);
    }
  } else {  // rewrite in place
    OPTDIR(1, unit, e, block, slot, status);
    if (status != 0) return;
    if (KEYFIL.slotWord(slot, 3) < kFirstDataRecord) {
      status = kRecHeaderRead;
      return;
    }
    // The new data go over the entry's old place. Rewriting entry 4 of 9 leaves NKEYS at 4 and the
    // next free record behind the new data, so entries 5 to 9 are gone.
    KEYFIL.NXTREC() = KEYFIL.slotWord(slot, 3);
  }
  // From here KEYFIL runs ahead of the file; after a failure below the two differ until
  // writeRecordEntry restores its saved state.
  KEYFIL.NKEYS() = e;
  KEYFIL.HDROK = 1;
  KEYFIL.slotWord(slot, 1) = key;
  KEYFIL.slotWord(slot, 2) = length;
  KEYFIL.slotWord(slot, 3) = KEYFIL.NXTREC();
  int st = 0;
  if (length > 0) {
    std::int32_t rec = KEYFIL.NXTREC();
    DARWR(2, unit, buffer.data(), length, rec, st);
    if (st != 0) {
      status = kRecDataWrite;
      return;
    }
    // Relies on DARWR leaving in rec the last record it used. An item of 100 values takes 200
    // words, so from record 6 it fills 6 and 7, and 8 is free next.
    KEYFIL.NXTREC() = rec + 1;
  }
  std::int32_t rec = kHeaderRecord;
  DARWI(2, unit, KEYFIL.HDR.data(), kDirectoryEntries, rec, st);
  if (st != 0) {
    status = kRecHeaderWrite;
    return;
  }
  // This call also sets CURBLK, which after opening a new block still names the previous one.
  OPTDIR(2, unit, e, block, slot, status);
}

// Copies the bytes of `from` onto the direct-access unit, record after record.
int copyInto(const char* from, int unit) {
  const int fd = ::open(from, O_RDONLY | O_CLOEXEC);
  // A file that does not exist yet counts as an empty one, which lets the first write create it.
  if (fd < 0) return errno == ENOENT ? 0 : errno;
  std::vector<char> buf(static_cast<std::size_t>(kRecordBytes) * 64);
  std::int64_t rec = 1;
  int rc = 0;
  for (;;) {
    std::size_t got = 0;
    // A read may deliver fewer bytes than asked for. Filling the buffer first keeps each piece but
    // the last at whole records, so the next piece starts on a record boundary.
    while (got < buf.size()) {
      const ssize_t r = ::read(fd, buf.data() + got, buf.size() - got);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) rc = errno;
      if (r <= 0) break;
      got += static_cast<std::size_t>(r);
    }
    if (rc != 0 || got == 0) break;
    if (writeRecords(unit, rec, buf.data(), got) != 0) {
      rc = EIO;
      break;
    }
    // Rounded up to whole records: 1000 bytes advance rec by 2 records of 512 bytes.
    rec += static_cast<std::int64_t>((got + kRecordBytes - 1) / kRecordBytes);
    if (got < buf.size()) break;
  }
  ::close(fd);
  return rc;
}

}  // namespace

void OPTDIR(int MODE, int IUNIT, std::int32_t ENTRY, std::int32_t& BLOCK, std::int32_t& SLOT,
            int& ISTAT) {
  // Entry 128 is the last slot of block 1, entry 129 the first of block 2.
  BLOCK = (ENTRY - 1) / kDirectoryEntries + 1;
  SLOT = MODIDX(ENTRY, kDirectoryEntries);
  ISTAT = 0;
  const int failure = MODE == 2 ? kRecHeaderWrite : kRecHeaderRead;
  const bool named =
      BLOCK >= 1 && BLOCK <= kDirectoryBlocks && KEYFIL.DIRREC(BLOCK) >= kFirstDirectoryRecord;
  if (MODE == 2) {
    std::int32_t rec = named ? KEYFIL.DIRREC(BLOCK) : 0;
    int st = named ? 0 : 1;
    if (named) DARWI(2, IUNIT, KEYFIL.DIRBUF.data(), kDirectoryWords, rec, st);
    if (st != 0) {
      ISTAT = failure;
      return;
    }
    KEYFIL.CURBLK = BLOCK;
    return;
  }
  if (named && KEYFIL.CURBLK == BLOCK) return;
  std::int32_t rec = named ? KEYFIL.DIRREC(BLOCK) : 0;
  int st = named ? 0 : 1;
  if (named) DARWI(1, IUNIT, KEYFIL.DIRBUF.data(), kDirectoryWords, rec, st);
  if (st != 0) {
    // A failed read may have overwritten part of DIRBUF, so no block counts as cached any more.
    KEYFIL.CURBLK = 0;
    ISTAT = failure;
    return;
  }
  KEYFIL.CURBLK = BLOCK;
}

void OPTREC(int IUNIT, int MODE, std::int32_t& ENTRY, std::int32_t& KEY, std::int32_t& COUNT,
            View<std::int32_t> LIST, std::int32_t& LENGTH, View<double> BUFFER, int& ISTAT) {
  ISTAT = 0;
  switch (MODE) {
    case 1: listEntries(IUNIT, COUNT, LIST, ISTAT); break;
    case 2: readEntry(IUNIT, ENTRY, KEY, LENGTH, BUFFER, ISTAT); break;
    case 3: writeEntry(IUNIT, ENTRY, KEY, LENGTH, BUFFER, ISTAT); break;
    default: readHeader(IUNIT, COUNT, ISTAT); break;
  }
}

void entryPlace(int IUNIT, std::int32_t ENTRY, std::int32_t& FIRST, std::int32_t& LENGTH,
                int& ISTAT) {
  FIRST = LENGTH = 0;
  if (KEYFIL.HDROK == 0 || ENTRY < 1 || ENTRY > KEYFIL.NKEYS()) {
    ISTAT = kRecHeaderRead;
    return;
  }
  std::int32_t block = 0, slot = 0;
  OPTDIR(1, IUNIT, ENTRY, block, slot, ISTAT);
  if (ISTAT != 0) return;
  // FIRST counts records but LENGTH counts 8-byte values, so an end position needs two words per
  // value, as entryInsideFile reckons it.
  FIRST = KEYFIL.slotWord(slot, 3);
  LENGTH = KEYFIL.slotWord(slot, 2);
}

void recordFileStop(const char* what, int status, std::int32_t code) {
  writeFmt(IOUT,
           "(/,' *** ERROR: THE OPTIMISATION RECORD FILE FOR015 COULD NOT BE ',A,/,"
           "'     (STATUS',I6,')')",
           {what, status});
  stopOnError(code);
}

void writeRecordEntry(std::int32_t ENTRY, std::int32_t KEY, std::int32_t LENGTH,
                      View<double> BUFFER, int& ISTAT) {
  // Lying in the same directory keeps the copy on the same file system, which rename requires.
  const std::string tmp = std::string(kRecordFileName) + ".tmp";
  const KeyFileBlock before = KEYFIL;  // the file's state, should the write fail
  ::unlink(tmp.c_str());               // left by a run that ended during a write
  // Created exclusively: never through a link that someone placed under that name.
  OPNFIL(4, kRecordFileUnit, tmp, "NEW", ISTAT);
  if (ISTAT != 0) return;
  ISTAT = copyInto(kRecordFileName, kRecordFileUnit);
  std::int32_t count = 0;
  View<std::int32_t> noList;
  // KEYFIL must already describe FOR015, since the header is not read again here; a cached block
  // stays valid because the copy holds the same bytes.
  if (ISTAT == 0) OPTREC(kRecordFileUnit, 3, ENTRY, KEY, count, noList, LENGTH, BUFFER, ISTAT);
  // The copy is synced before the rename, or a crash could leave the final name on incomplete
  // data.
  if (ISTAT == 0 && syncUnit(kRecordFileUnit) != 0) ISTAT = kRecDataWrite;
  int closeStatus = 0;
  OPNFIL(0, kRecordFileUnit, "", "KEEP", closeStatus);
  if (ISTAT == 0 && std::rename(tmp.c_str(), kRecordFileName) != 0)
    ISTAT = errno != 0 ? errno : kRecDataWrite;
  if (ISTAT != 0) {
    ::unlink(tmp.c_str());
    KEYFIL = before;
  }
}

}  // namespace kal
