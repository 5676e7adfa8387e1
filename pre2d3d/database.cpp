/*
 * Finds, loads and summarises the steps of a database kept in 512-byte direct-access records: the
 * magic text in record 1, the header in record 2, and a chain of index blocks from record 3 that
 * leads to the step-table blocks. A step-table entry in turn gives the sizes and record numbers of
 * the step's header, integer and real parts. DBOPER is the dispatcher, and its default operation,
 * DBHEAD, must come first, because it settles byte order, kind and version and fills the index
 * that the step lookups use. The routines share the globals HEAD, VERSION, DINDEX and DBIS_EXT, so
 * one database is current at a time and only one step-table block is cached. The routines that
 * take a file name open and close the file themselves.
 */
#include "pre2d3d/database.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

#include "fem2d/common/blocks.h"
#include "lib2d/format.h"
#include "lib2d/records.h"
#include "lib2d/units.h"
#include "pre2d3d/dbio.h"

namespace kal {

namespace db {
// Step-table block b's record (0 when the index does not reach it).
std::int32_t blockRecord(int b) {
  // Rounds up to find the index block, then takes the position inside it: block kBlocksPerIndex +
  // 1 gives a = 2 and position 1.
  if (b < 1) return 0;
  int a = (b + kBlocksPerIndex - 1) / kBlocksPerIndex;
  if (a > kIndexBlocks) return 0;
  return DINDEX.idx(a, b - kBlocksPerIndex * (a - 1));
}

// Sets DimStep and VerStep of the current step from the cached entry at position p.
void setStepVersion(int p) {
  // A file of kind 23 can mix 2D and 3D steps, so each entry carries its own dimension and
  // version. For the other kinds the kind number itself is the dimension; an unrecognised file has
  // kind 0, which loadData answers with status 505.
  if (VERSION.kind == 23) {
    DBIS_EXT.DimStep = DINDEX.entry(p, 8);
    DBIS_EXT.VerStep = DINDEX.entry(p, 9);
  } else {
    DBIS_EXT.DimStep = VERSION.kind;
    DBIS_EXT.VerStep = VERSION.version;
  }
}

// Locates the entry by index (index >= 1) or by step number (index <= 0, index returned).
// Leaves its block in the cache; returns the position in the block.
int locateStep(int unit, int& index, int stepno, int& status) {
  // Returns 0 with status 201 when the step does not exist. The cached block is searched before
  // the blocks are read in order, so if a step number occurs twice, the entry in the cached block
  // wins over one with a lower index.
  status = 0;
  const int nstep = HEAD.NSTEP();
  int blk = 0, pos = 0;
  if (index >= 1) {
    if (index > nstep) {
      status = 201;
      return 0;
    }
    DBSBLK(1, unit, index, blk, pos, status);
    return status == 0 ? pos : 0;
  }
  // The last block may be only partly filled: with nstep = kEntriesPerBlock + 3, block 2 has 3
  // valid entries, and what follows them must not be matched.
  auto entriesIn = [&](int b) {
    return std::min(kEntriesPerBlock, nstep - kEntriesPerBlock * (b - 1));
  };
  if (DINDEX.cachedBlock > 0) {
    int b = DINDEX.cachedBlock;
    for (int p = 1; p <= entriesIn(b); ++p) {
      if (DINDEX.entry(p, 2) == stepno) {
        index = kEntriesPerBlock * (b - 1) + p;
        return p;
      }
    }
  }
  const int nblk = (nstep + kEntriesPerBlock - 1) / kEntriesPerBlock;
  for (int b = 1; b <= nblk; ++b) {
    // DBSBLK takes a step index, not a block number, so the first index of block b is passed. The
    // block that matches stays cached, and the caller reads its entry from there.
    DBSBLK(1, unit, kEntriesPerBlock * (b - 1) + 1, blk, pos, status);
    if (status != 0) return 0;
    for (int p = 1; p <= entriesIn(b); ++p) {
      if (DINDEX.entry(p, 2) == stepno) {
        index = kEntriesPerBlock * (b - 1) + p;
        return p;
      }
    }
  }
  status = 201;
  return 0;
}

}  // namespace db

namespace {

// Unit for the routines that take a file name. OPNFIL closes whatever the unit was connected to,
// so a database held open on this unit is lost when one of them opens its file.
constexpr int kDbUnit = 3;
constexpr std::int32_t kMaxSteps = kIndexBlocks * kStepsPerIndex;  // 3,251,200

// The text is compared over exactly 20 bytes, five words of record 1, without its terminator; a
// new entry must have that length.
struct Magic {
  const char* text;
  int kind;
};
constexpr Magic kMagics[] = {
    {"MOXT-KALTRO-2D-DB450", 2},  {"MOXT-KALTRO-2D-DB720", 2},  {"MOXT-KALTRO-3D-DB230", 3},
    {"MOXT-KALTRO-23-DB100", 23}, {"MOXT-KAL-2D-DB100-00", 23}, {"MOXT-KAL-3D-DB100-00", 23},
};

bool reverseOnRead() {
  int c = GETFBO();
  return c == 2 || c == 3;
}

// An hsize of zero or less asks for the stored size, which is handed back through hsize. A
// positive hsize reads just that many leading values, as DBSIZE does with 16. The step's dimension
// and version are set only after the header was read.
void loadHeader(int unit, int& index, int stepno, int& hsize, View<double> header, int& status) {
  int p = db::locateStep(unit, index, stepno, status);
  if (status != 0) return;
  if (hsize <= 0) hsize = DINDEX.entry(p, 3);
  const std::int32_t rec = DINDEX.entry(p, 11);
  // A size of 0 is valid and needs no record number. A header larger than the caller's array is
  // refused, not cut short.
  if (hsize < 0 || hsize > header.extent() || (hsize > 0 && rec < 1)) {
    status = 102;
    return;
  }
  if (hsize > 0 && db::readReals(unit, rec, header.data(), hsize) != 0) {
    status = 102;
    return;
  }
  db::setStepVersion(p);
}

// Reads one part (plain or encoded) into dst.
template <class T>
int readPart(int unit, std::int32_t rec, bool encoded, int& size, View<T> dst) {
  // For a plain part, size is the number of values. For an encoded part it goes in as the stored
  // length and comes back as the number of values decoded, so callers must not reuse the old
  // value.
  if (size < 0 || rec < 1) return 1;
  if (!encoded) {
    if (size > dst.extent()) return 1;
    if constexpr (std::is_same_v<T, double>) {
      return db::readReals(unit, rec, dst.data(), size);
    } else {
      return db::readInts(unit, rec, dst.data(), size);
    }
  }
  std::int64_t n = 0;
  if (db::readEncoded(unit, rec, size, dst.data(), dst.extent(), n) != 0) return 1;
  size = static_cast<int>(n);
  return 0;
}

// Item-block part: directory at rec, items to their start positions (selector 0) or
// the selected item to position 1.
template <class T>
int readItemPart(int unit, std::int32_t rec, int dirWords, int maxItems, int selector, View<T> dst,
                 bool& all) {
  // Word 1 of the directory is the item count, and item i has four words from word 4i - 1: length,
  // start, stored length and record. Item 1 is thus in dir[2] to dir[5]. The caller must pass a
  // dirWords of at least 4 * maxItems + 2, since the count is checked against maxItems only.
  // Returns 2 when the directory cannot be read and 1 for a bad count or item, which loadData maps
  // to different statuses.
  std::vector<std::int32_t> dir(static_cast<std::size_t>(dirWords));
  all = selector == 0;
  if (rec < 1 || db::readInts(unit, rec, dir.data(), dirWords) != 0) return 2;  // directory
  const int n = dir[0];
  if (n < 0 || n > maxItems) return 1;
  for (int i = 1; i <= n; ++i) {
    const std::int64_t len = dir[static_cast<std::size_t>(4 * i - 2)];
    const std::int64_t start = dir[static_cast<std::size_t>(4 * i - 1)];
    const std::int64_t stored = dir[static_cast<std::size_t>(4 * i)];
    const std::int32_t irec = dir[static_cast<std::size_t>(4 * i + 1)];
    if (stored <= 0) continue;
    // The selector is compared with the item's start position, not with its number i. If no item
    // matches, the result is still 0 and dst is left as it was.
    if (selector != 0 && start != selector) continue;
    const std::int64_t at = selector == 0 ? start : 1;
    if (at < 1 || at > dst.extent() || len < 0) return 1;
    std::int64_t got = 0;
    // The room passed on is what remains from the 1-based position: with an extent of 100 and a
    // start of 91, ten values fit.
    if (db::readEncoded(unit, irec, stored, dst.data() + (at - 1), dst.extent() - at + 1, got) != 0)
      return 1;
    // The decoded count must agree with the directory, or the item would leave a gap or run into
    // its neighbour.
    if (got != len) return 1;
  }
  return 0;
}

// Whole number of a header value (false when not representable).
bool wholeOf(double v, long long& out) {
  // The bounds are open and one step wider below, so that what remains after truncation fits a
  // 32-bit int: 2147483647.9 passes and becomes 2147483647. Written as a negated test, it also
  // turns away NaN.
  if (!(v > -2147483649.0 && v < 2147483648.0)) return false;
  out = static_cast<long long>(std::trunc(v));
  return true;
}

void loadData(int unit, int& index, int stepno, View<double> header, int& isize,
              View<std::int32_t> iarray, int& rsize, View<double> rarray, int& status) {
  // Loads the integer and real parts of one step. The caller's sizes are used when positive,
  // otherwise those of the step-table entry; the layout is chosen by the step's own dimension and
  // version, not by the file's kind.
  int p = db::locateStep(unit, index, stepno, status);
  if (status != 0) return;
  db::setStepVersion(p);
  const int mar = DINDEX.entry(p, 4);
  const int asz = DINDEX.entry(p, 5);
  if (mar < 1 || asz < 1) {
    status = 202;
    return;
  }
  const int dim = DBIS_EXT.DimStep;
  const int ver = DBIS_EXT.VerStep;
  if (dim == 0 || ver == 0) {
    status = 505;
    return;
  }
  if (dim != 2 && dim != 3) {
    writeLine(IOUT, "Internal error on loading a step data");
    status = 707;
    return;
  }
  const std::int32_t irec = DINDEX.entry(p, 12);
  const std::int32_t rrec = DINDEX.entry(p, 13);
  // 3D steps from version 6000 on keep each part as separately encoded items behind a directory.
  // Only this branch looks at the selectors; steps of other layouts load both parts whole whatever
  // was selected.
  if (dim == 3 && ver >= 6000) {
    long long v = 0;
    // A selector of -1 skips the part, 0 loads it whole, and a positive value picks one item.
    if (DINDEX.intSelector >= 0) {
      bool all = false;
      int rc =
          readItemPart(unit, irec, kIntDirWords, kIntDirItems, DINDEX.intSelector, iarray, all);
      if (rc == 2) {
        status = 102;
        return;
      }
      if (rc != 0) {
        status = 103;
        return;
      }
      // The total size comes from header value 7 (8 for the reals), so the caller must have loaded
      // the step's header beforehand. With a shorter header, or a value outside the int range,
      // isize keeps what the caller passed.
      if (all && header.extent() >= 7 && wholeOf(std::round(header(7)), v))
        isize = static_cast<int>(v);
    }
    if (DINDEX.realSelector >= 0) {
      bool all = false;
      int rc =
          readItemPart(unit, rrec, kRealDirWords, kRealDirItems, DINDEX.realSelector, rarray, all);
      if (rc == 2) {
        status = 102;
        return;
      }
      if (rc != 0) {
        status = 104;
        return;
      }
      if (all && header.extent() >= 8 && wholeOf(std::round(header(8)), v))
        rsize = static_cast<int>(v);
    }
    return;
  }
  // Whether the parts are encoded depends on the version: from 3110 for 2D steps and from 1000 for
  // 3D steps.
  const bool encoded = dim == 2 ? ver >= 3110 : ver >= 1000;
  if (isize <= 0) isize = mar;
  if (readPart(unit, irec, encoded, isize, iarray) != 0) {
    status = 103;
    return;
  }
  if (rsize <= 0) rsize = asz;
  if (readPart(unit, rrec, encoded, rsize, rarray) != 0) {
    status = 104;
    return;
  }
}

}  // namespace

// --- HEAD text words ---

std::string HeadBlock::text(int word, int nchars) const {
  // Words are 1-based and hold four characters each, so 8 characters from word 21 cover words 21
  // and 22. The range must lie inside the header array.
  std::string s(static_cast<std::size_t>(nchars), ' ');
  std::memcpy(s.data(), &DBHEADER.w[static_cast<std::size_t>(word - 1)],
              static_cast<std::size_t>(nchars));
  return s;
}

// Pads with blanks and cuts what is too long, so the whole field is overwritten and nothing of an
// earlier, longer text remains.
void HeadBlock::setText(int word, int nchars, std::string_view s) {
  std::string t(static_cast<std::size_t>(nchars), ' ');
  std::memcpy(t.data(), s.data(), std::min<std::size_t>(s.size(), t.size()));
  std::memcpy(&DBHEADER.w[static_cast<std::size_t>(word - 1)], t.data(), t.size());
}

// --- Kind, version, header ---

void DBKIND(int IUNIT, int& ISTAT) {
  // The cached block belongs to the file used before and has to be dropped first; otherwise a step
  // of this file could be answered from the old table.
  ISTAT = 0;
  DINDEX.cachedBlock = 0;
  SETFBO(MACHBO());
  VERSION.kind = 0;
  std::int32_t words[kHeaderWords];
  std::int32_t rec = 2;
  int st = 0;
  DARWI(1, IUNIT, words, kHeaderWords, rec, st);
  if (st != 0) {
    ISTAT = 1;
    return;
  }
  if (MACHBO() == 1) SWAP4N(words, 28);
  // Word 30 tells the byte order: valid codes are 0 to 3, and a code of 1 stored in the opposite
  // order reads as 16777216. Such a file gets order 2, and the six numeric words from 29 on are
  // swapped. Words 1 to 28 hold text and are treated apart.
  const std::int32_t code = words[29];
  SETFBO((code < 0 || code > 3) ? 2 : MACHBO());
  if (reverseOnRead()) SWAP4N(words + 28, 6);
  std::copy(words, words + kHeaderWords, HEAD.DBHEADER.w.begin());
  char magic[20];
  rec = 1;
  DARWC(1, IUNIT, magic, 5, rec, st);
  if (st != 0) {
    ISTAT = 1;
    return;
  }
  // An unknown magic is not a failure here: kind stays 0 while ISTAT is 0, and DBOPNK relies on
  // that to tell a foreign file from an unreadable one.
  for (const Magic& m : kMagics) {
    if (std::memcmp(magic, m.text, 20) == 0) {
      VERSION.kind = m.kind;
      break;
    }
  }
  VERSION.version = DBVERS();
}

// Needs HEAD and VERSION.kind to be set already, as DBKIND does. The eight characters must match
// exactly, blanks included.
int DBVERS() {
  const std::string t = HEAD.text(21, 8);
  struct V {
    const char* text;
    int version;
  };
  static const V kind2[] = {{" 5.0    ", 5000}, {" 5.0 CNV", 5000}, {" 5.1    ", 5100},
                            {" 5.1 CNV", 5100}, {" 5.2    ", 5200}, {" 5.3    ", 5300},
                            {" 6.0    ", 6000}, {" 7.0    ", 7000}, {" 7.10   ", 7100},
                            {" 7.20   ", 7200}, {" 8.00   ", 8000}, {" 8.10   ", 8100},
                            {" 8.20   ", 8200}, {" 9.00   ", 9000}, {" 9.01   ", 9010}};
  static const V kind3[] = {{" 2.3    ", 2300}, {" 2.4    ", 3000}, {" 3.0    ", 3000},
                            {" 3.1.1  ", 3100}, {" 3.2    ", 3200}, {" 3.3    ", 3300},
                            {" 4.0    ", 4000}, {" 5.0    ", 5000}, {" 5.1    ", 5100},
                            {" 6.0    ", 6000}, {" 6.01   ", 6010}};
  switch (VERSION.kind) {
    case 2:
      for (const V& v : kind2)
        if (t == v.text) return v.version;
      return 9100;
    case 3:
      for (const V& v : kind3)
        if (t == v.text) return v.version;
      // An unlisted text counts as a version above those in the table: 6100 here, 9100 for kind 2.
      // For kind 23 the fallback is the lowest number, 10000.
      return 6100;
    case 23:
      if (t == "10.00   ") return 10000;
      if (t == "11.00   ") return 11000;
      if (t == "11.10   ") return 11100;
      // Covers the whole versions 12 to 20: "12.00   " gives 12000.
      for (int nn = 12; nn <= 20; ++nn) {
        std::string s = std::to_string(nn) + ".00   ";
        if (t == s) return nn * 1000;
      }
      return 10000;
    default: writeLine(IOUT, "Error on getting DB Version"); return 0;
  }
}

void DBHEAD(int IUNIT, int& ISTAT) {
  ISTAT = 0;
  int st = 0;
  DBKIND(IUNIT, st);
  const std::int32_t code = HEAD.DBHEADER(30);
  if (st != 0 || code < 0 || code > 3) {
    ISTAT = 101;
    return;
  }
  // The versions are compared as text, which works because the one-digit versions share a leading
  // blank. For kind 2, " 4.0    " lies between the two limits and gives 301.
  const std::string t = HEAD.text(21, 8);
  if (VERSION.kind == 2) {
    if (t < " 3.1.1  ")
      ISTAT = 100;
    else if (t < " 5.0    ")
      ISTAT = 301;
  } else if (VERSION.kind == 3) {
    if (t < " 2.0.1  ")
      ISTAT = 100;
    else if (t < " 2.4    ")
      ISTAT = 301;
  }
  // 100 ends the call before the index is loaded. 301 goes on, so the file stays usable, and
  // DBSIZE accepts it; a damaged index found further down replaces it with 101.
  if (ISTAT == 100) return;
  const std::int32_t nstep = HEAD.NSTEP();
  // A step count or a next free record that no valid file can hold is a damaged header.
  if (nstep < 0 || nstep > kMaxSteps || (nstep > 0 && HEAD.nextFree() < kFirstDataRecord)) {
    ISTAT = 101;
    return;
  }
  // Zeroing makes blockRecord return 0 for blocks that are not loaded, instead of a record number
  // of the previous file.
  DINDEX.index.fill(0);
  std::int32_t rec = 3;
  // Loads only as many index blocks as the step count needs, none for an empty database. Word 128
  // of each block is the record of the next one, so they have to be read in order.
  for (int k = 1; k <= kIndexBlocks && static_cast<std::int64_t>(k - 1) * kStepsPerIndex < nstep;
       ++k) {
    if (k > 1) rec = DINDEX.idx(k - 1, 128);
    if (db::readInts(IUNIT, rec, &DINDEX.idx(k, 1), 128) != 0 || rec < 1) {
      ISTAT = 101;
      return;
    }
  }
  // Every step-table block that the step count needs must lie in the file.
  const std::int64_t nrec = db::fileRecords(IUNIT);
  const int nblk = (nstep + kEntriesPerBlock - 1) / kEntriesPerBlock;
  for (int b = 1; b <= nblk; ++b) {
    const std::int32_t r = db::blockRecord(b);
    // Records 1 to 3 are taken by the magic, the header and the first index block, so a step-table
    // block starts at 4 or later. The test is on its last record: a two-record block at record 10
    // needs a file of at least 11 records.
    if (r < 4 || static_cast<std::int64_t>(r) + kStepBlockRecords - 1 > nrec) {
      ISTAT = 101;
      return;
    }
  }
}

void DBSBLK(int MODE, int IUNIT, int I, int& IBLOCK, int& IPOS, int& ISTAT) {
  ISTAT = 0;
  IBLOCK = I >= 1 ? (I - 1) / kEntriesPerBlock + 1 : 0;
  IPOS = I >= 1 ? MODIDX(I, kEntriesPerBlock) : 0;
  const std::int32_t rec = db::blockRecord(IBLOCK);
  if (MODE == 1) {
    if (IBLOCK >= 1 && DINDEX.cachedBlock == IBLOCK) return;
    // Cleared before the read, so that a failed read, which may have overwritten part of the
    // cache, does not leave it marked as valid.
    DINDEX.cachedBlock = 0;
    if (rec < 1 || db::readInts(IUNIT, rec, DINDEX.cache.data(), kStepBlockWords) != 0) {
      ISTAT = 101;
      return;
    }
    DINDEX.cachedBlock = IBLOCK;
  } else if (MODE == 2) {
    DINDEX.cachedBlock = IBLOCK;
    // The bytes are swapped in a copy, because the cache must stay in machine order for later
    // lookups.
    std::vector<std::int32_t> out(DINDEX.cache.begin(), DINDEX.cache.end());
    SWAP4N(out.data(), kStepBlockWords);
    if (rec < 1 || db::writeRaw(IUNIT, rec, out.data(), kStepBlockWords) != 0) ISTAT = 111;
  }
}

void DBSTBL(int IUNIT, int& N, View<std::int32_t> TABLE, int& ISTAT) {
  ISTAT = 0;
  // Zero or less asks for all steps, and N then returns their number.
  if (N <= 0) N = HEAD.NSTEP();
  // The product is taken in 64 bits, since ten words for each step could overflow an int for a
  // large N.
  if (static_cast<std::int64_t>(N) * 10 > TABLE.extent()) {
    ISTAT = 101;
    return;
  }
  int blk = 0, pos = 0;
  for (int i = 1; i <= N; ++i) {
    DBSBLK(1, IUNIT, i, blk, pos, ISTAT);
    if (ISTAT != 0) return;
    // Only the first ten words of an entry are copied, so the record numbers in words 11 to 13 are
    // left out. Step 3 fills TABLE(21) to TABLE(30).
    for (int w = 1; w <= 10; ++w) TABLE(10 * (i - 1) + w) = DINDEX.entry(pos, w);
  }
}

// --- Dispatcher ---

void DBOPER(int IUNIT, int IOP, int& INDEX, int& STEPNO, int& HSIZE, View<double> HEADER,
            int& ISIZE, View<std::int32_t> IARRAY, int& RSIZE, View<double> RARRAY, int& ISTAT) {
  ISTAT = 0;
  DINDEX.intSelector = 0;
  DINDEX.realSelector = 0;
  // Codes from 30 up load only reals and codes from -30 down only integers: 30 means all reals, 35
  // the item that starts at 5, and -42 the integer item that starts at 12. The selectors are reset
  // on each call, so a plain 3 loads both parts.
  if (IOP >= 30) {
    DINDEX.realSelector = IOP - 30;
    DINDEX.intSelector = -1;
    IOP = 3;
  } else if (IOP <= -30) {
    DINDEX.intSelector = -(IOP + 30);
    DINDEX.realSelector = -1;
    IOP = 3;
  }
  switch (IOP) {
    // For this operation ISIZE carries the number of steps and IARRAY receives the table.
    case 1: DBSTBL(IUNIT, ISIZE, IARRAY, ISTAT); break;
    case 2: loadHeader(IUNIT, INDEX, STEPNO, HSIZE, HEADER, ISTAT); break;
    case 3: loadData(IUNIT, INDEX, STEPNO, HEADER, ISIZE, IARRAY, RSIZE, RARRAY, ISTAT); break;
    case 4: DBSAVE(IUNIT, INDEX, STEPNO, HSIZE, HEADER, ISIZE, IARRAY, RSIZE, RARRAY, ISTAT); break;
    case 5: DBDYNL(IUNIT, INDEX, STEPNO, ISTAT); break;
    default: DBHEAD(IUNIT, ISTAT); break;
  }
}

// --- Size query ---

void DBSIZE(std::string_view NAME, int STEPNO, int& NINT, int& NREAL, int& HSIZE, int& VERSN,
            int& ISTAT) {
  ISTAT = 0;
  int st = 0;
  OPNFIL(5, kDbUnit, NAME, "OLD", st);
  if (st != 0) {
    ISTAT = st;
    return;
  }
  // Once the file is open, each return goes through here, so the unit is closed on failure too.
  auto done = [&](int status) {
    int cs = 0;
    OPNFIL(0, kDbUnit, "", "", cs);
    ISTAT = status;
  };
  HEAD.startIndex() = 0;
  int index = 0, hs = 0, is = 0, rs = 0;
  int stepno = STEPNO;
  double hbuf[16] = {};
  View<double> header(hbuf, 16, 16);
  DBOPER(kDbUnit, 0, index, stepno, hs, header, is, View<std::int32_t>(), rs, View<double>(), st);
  // 301 marks an older version whose index was still loaded, so the query can go on.
  if (st == 301) st = 0;
  if (st != 0) {
    writeLine(IOUT, " Error in DBSIZE()");
    return done(1);
  }
  // Set before the step is looked up, so that a query for step 0 gets the file's version even when
  // there is no such step; that case returns 0 and leaves the sizes untouched.
  if (STEPNO == 0) VERSN = VERSION.version;
  // Asks for just the 16 values that fit hbuf; with 0 the stored size would be used, and a longer
  // header would fail with 102.
  hs = 16;
  index = 0;
  DBOPER(kDbUnit, 2, index, stepno, hs, header, is, View<std::int32_t>(), rs, View<double>(), st);
  if (st != 0) return done(STEPNO == 0 ? 0 : 1);
  long long h1 = 0, h7 = 0, h8 = 0, h10 = 0, h13 = 0;
  double v1 = hbuf[0], v10 = hbuf[9], v13 = hbuf[12];
  if (!wholeOf(hbuf[6], h7) || !wholeOf(hbuf[7], h8) || !wholeOf(v1, h1) || !wholeOf(v10, h10) ||
      !wholeOf(v13, h13)) {
    writeLine(IOUT, " Error in DBSIZE()");
    return done(1);
  }
  const int dim = DBIS_EXT.DimStep;
  const int ver = DBIS_EXT.VerStep;
  if (dim != 2 && dim != 3) {
    writeLine(IOUT, " Error in DBSIZE()");
    writeFmt(IOUT, "(A,I7)", {"    Version      = ", ver});
    return done(1);
  }
  if (h7 == 0 || h8 == 0) {
    // The "DIMSIZ" limits of the settings file, as the top routine keeps them.
    h7 = ARSZ.words(2);
    h8 = ARSZ.words(1);
  }
  const double per = dim == 2 ? 100.0 : 200.0;
  const int threshold = dim == 2 ? 5000 : 3000;
  long long hsz = 0;
  // The last rule that applies wins. For a 2D step with header value 1 equal to 3, the size is 308
  // before version 5000 and 334 from there on; from 11000, with value 10 at 120 and value 13 at
  // 20, it is 380.
  bool ok = wholeOf(v1 * per + 8.0, hsz);
  if (ver >= threshold) ok = wholeOf(v1 * per + 34.0, hsz);
  if (ver >= 11000 && v13 > 0) ok = wholeOf(v1 * v10 + v13, hsz);
  if (!ok) {
    writeLine(IOUT, " Error in DBSIZE()");
    return done(1);
  }
  NINT = static_cast<int>(h7);
  NREAL = static_cast<int>(h8);
  HSIZE = static_cast<int>(hsz);
  VERSN = ver;
  done(0);
}

// --- Owner routines ---

void DBOPNK(std::string_view NAME, int& IFLAG, int& ISTAT) {
  ISTAT = 0;
  IFLAG = 0;
  int st = 0;
  OPNFIL(5, kDbUnit, NAME, "OLD", st);
  if (st != 0) {
    ISTAT = 1;
    return;
  }
  // This replaces HEAD, VERSION and the byte order and drops the cached block, so a database in
  // use must be read in again with DBHEAD afterwards.
  DBKIND(kDbUnit, st);
  if (st != 0)
    ISTAT = 1;
  else if (VERSION.kind != 0)
    IFLAG = 1;
  int cs = 0;
  OPNFIL(0, kDbUnit, "", "", cs);
}

namespace {
// Looks at record 1 only and, unlike DBKIND, does not set HEAD or VERSION.
void magicIs(std::string_view name, const char* a, const char* b, int& flag, int& status) {
  status = 0;
  flag = 0;
  int st = 0;
  OPNFIL(5, kDbUnit, name, "OLD", st);
  if (st != 0) {
    status = 1;
    return;
  }
  char magic[20];
  std::int32_t rec = 1;
  DARWC(1, kDbUnit, magic, 5, rec, st);
  if (st != 0)
    status = 1;
  else if (std::memcmp(magic, a, 20) == 0 || std::memcmp(magic, b, 20) == 0)
    flag = 1;
  int cs = 0;
  OPNFIL(0, kDbUnit, "", "", cs);
}
}  // namespace

// Narrower than DBKIND: a "MOXT-KALTRO-2D-DB720" file is of kind 2 but gets flag 0 here.
void DBNEW2(std::string_view NAME, int& IFLAG, int& ISTAT) {
  magicIs(NAME, "MOXT-KALTRO-2D-DB450", "MOXT-KAL-2D-DB100-00", IFLAG, ISTAT);
}
void DBNEW3(std::string_view NAME, int& IFLAG, int& ISTAT) {
  magicIs(NAME, "MOXT-KALTRO-3D-DB230", "MOXT-KAL-3D-DB100-00", IFLAG, ISTAT);
}

void DBWMAG(std::string_view NAME, int IDIM, int& ISTAT) {
  ISTAT = 0;
  int st = 0;
  // "UNKNOWN" creates a missing file but does not truncate an existing one, so only record 1 is
  // replaced: 20 characters of magic, then zeros. A dimension other than 2 gets the 3D text.
  OPNFIL(4, kDbUnit, NAME, "UNKNOWN", st);
  if (st != 0) {
    ISTAT = 1;
    return;
  }
  char rec1[kRecordBytes] = {};
  std::memcpy(rec1, IDIM == 2 ? "MOXT-KALTRO-2D-DB450" : "MOXT-KALTRO-3D-DB230", 20);
  if (db::writeRaw(kDbUnit, 1, reinterpret_cast<const std::int32_t*>(rec1), 128) != 0) ISTAT = 1;
  int cs = 0;
  OPNFIL(0, kDbUnit, "", "", cs);
}

void DBSETH(std::string_view TITLE, std::string_view T2, std::string_view T3, std::string_view T4,
            std::string_view T5, const std::int32_t* IWORDS) {
  // Fills the header in memory only. T2 lands in words 21 and 22, where DBVERS looks for the
  // version text, and IWORDS must hold six values, the second of which becomes the byte-order code
  // in word 30.
  std::size_t b = TITLE.find_first_not_of(' ');
  HEAD.setText(1, 80, b == std::string_view::npos ? std::string_view() : TITLE.substr(b));
  HEAD.setText(21, 8, T2);
  HEAD.setText(23, 8, T3);
  HEAD.setText(25, 8, T4);
  HEAD.setText(27, 8, T5);
  for (int w = 0; w < 6; ++w) HEAD.DBHEADER(29 + w) = IWORDS[w];
}

// Sets the current step by hand; the next step that is loaded overwrites DimStep and VerStep
// through setStepVersion.
void DBSETS(int MESHNO, int STEPNO, int KEEP, int SIMNO, int SIMMODE, int DIMSTEP, int VERSTEP) {
  DBIS.MeshNo() = MESHNO;
  DBIS.StepNo() = STEPNO;
  DBIS.keepInterval() = KEEP;
  DBIS.SimNo() = SIMNO;
  DBIS.SimMode() = SIMMODE;
  DBIS_EXT.DimStep = DIMSTEP;
  DBIS_EXT.VerStep = VERSTEP;
}

// Copies at most 140 start positions; a shorter list leaves the remaining entries as they were.
void DBSIPT(const std::int32_t* A, int N) {
  for (int i = 1; i <= std::min(N, 140); ++i) ADS1.IPTRTB(i) = A[i - 1];
}
void DBSRPT(const std::int32_t* A, int N) {
  for (int i = 1; i <= std::min(N, 280); ++i) ADS2.RPTRTB(i) = A[i - 1];
}

// Builds the directory in the layout that readItemPart reads. An item's length is the distance to
// the next start, so the table needs kIntDirItems + 1 starts: 1, 11, 11 give lengths 10 and 0. The
// stored length and record of each item stay 0 here, and readItemPart skips an item whose stored
// length is 0.
void DBIDRI() {
  auto& d = ADS1_SVHEADER.ITEMDIR;
  d = {};
  d(1) = kIntDirItems;
  int largest = 0;
  for (int i = 1; i <= kIntDirItems; ++i) {
    const int start = ADS1.IPTRTB(i);
    const int len = ADS1.IPTRTB(i + 1) - start;
    d(4 * i - 1) = len;
    d(4 * i) = start;
    largest = std::max(largest, len);
  }
  d(2) = largest;
}

// Same layout as DBIDRI, built from the start positions of the real items.
void DBIDRR() {
  auto& d = ADS2_SVHEADER.ITEMDIR;
  d = {};
  d(1) = kRealDirItems;
  int largest = 0;
  for (int i = 1; i <= kRealDirItems; ++i) {
    const int start = ADS2.RPTRTB(i);
    const int len = ADS2.RPTRTB(i + 1) - start;
    d(4 * i - 1) = len;
    d(4 * i) = start;
    largest = std::max(largest, len);
  }
  d(2) = largest;
}

// Must be applied once only, because the results overlap the inputs: 111 becomes 113, and a second
// pass would make it 114.
std::int32_t saveErrorCode(int status) {
  switch (status) {
    case 111: return 113;
    case 113: return 114;
    case 114: return 115;
    default: return status;
  }
}

// Expects a status that has not gone through saveErrorCode: 111 is the file header here, but its
// mapped code 113 would give the text for the integer array. An unknown status gives an empty
// text.
std::string_view saveStatusText(int status) {
  switch (status) {
    case 1: return "Step limit exceeded";
    case 101: return "Step Table Input Error";
    case 111: return "File Header Output Error";
    case 112: return "Step Header Output Error";
    case 113: return "Integer Array Output Error";
    case 114: return "Real Array Output Error";
    case 116: return "Dynamic Array Output Error";
    case kSaveFlushFailed: return "Step Data Flush Error";
    case 222: return "Step Dimension neither 2 nor 3";
    default: return "";
  }
}

}  // namespace kal
