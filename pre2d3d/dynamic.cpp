// Dynamic arrays of the database: numbered integer and real arrays with four attribute
// words each, loaded with the start step and written with every saved step.
#include <algorithm>
#include <array>
#include <vector>

#include "fem2d/common/blocks.h"
#include "lib2d/format.h"
#include "lib2d/units.h"
#include "pre2d3d/database.h"
#include "pre2d3d/dbio.h"

namespace kal {

namespace {

// Each array has ten descriptor words: word 0 is the decoded length, word 1 tells whether storage
// is present, word 2 is the encoded length, word 3 the first record and words 4 to 7 the
// attributes. The tables are written at full size whatever the number of arrays in use.
constexpr int kIntTableWords = 10 * kMaxDynInt;    // 500
constexpr int kRealTableWords = 10 * kMaxDynReal;  // 2000

// Word 1 goes out as 0 because it describes memory, not the file.
template <std::size_t N>
void pack(const std::array<std::array<std::int64_t, 10>, N>& dsc,
          std::vector<std::int32_t>& table) {
  table.assign(10 * N, 0);
  for (std::size_t i = 0; i < N; ++i)
    for (std::size_t w = 0; w < 10; ++w)
      table[10 * i + w] = w == 1 ? 0 : static_cast<std::int32_t>(dsc[i][w]);
}

// Word 1 starts at 0, so an array counts as having no storage until readArrays has decoded it.
template <std::size_t N>
void unpack(const std::vector<std::int32_t>& table,
            std::array<std::array<std::int64_t, 10>, N>& dsc) {
  for (std::size_t i = 0; i < N; ++i)
    for (std::size_t w = 0; w < 10; ++w) dsc[i][w] = w == 1 ? 0 : table[10 * i + w];
}

// Sets control words 2 and 12 to the longest integer and real array in use, which DYNINF hands
// out; a caller can size one buffer from them for any get. The counts are clamped so that the
// loops stay inside the tables.
void largest() {
  std::int64_t mi = 0, mr = 0;
  for (int i = 0; i < std::clamp(MDBCOM.DYNCTL(1), 0, kMaxDynInt); ++i)
    mi = std::max(mi, MDBCOM.intDsc[static_cast<std::size_t>(i)][0]);
  for (int i = 0; i < std::clamp(MDBCOM.DYNCTL(11), 0, kMaxDynReal); ++i)
    mr = std::max(mr, MDBCOM.realDsc[static_cast<std::size_t>(i)][0]);
  MDBCOM.DYNCTL(2) = static_cast<std::int32_t>(mi);
  MDBCOM.DYNCTL(12) = static_cast<std::int32_t>(mr);
}

// Reads and decodes every array of one kind into its storage. A failed array prints
// the message lines and leaves that array without storage; returns 1 if any failed.
template <class T, std::size_t N>
int readArrays(int unit, int count, std::array<std::array<std::int64_t, 10>, N>& dsc,
               std::array<std::vector<T>, N>& data, const char* title) {
  int failed = 0;
  for (int i = 0; i < count; ++i) {
    auto& d = dsc[static_cast<std::size_t>(i)];
    const std::int64_t len = d[0];
    const std::int64_t m = d[2];
    const std::int64_t rec = d[3];
    // Zero length with zero stream is how writeArrays records an empty array, so it is not an
    // error.
    if (len == 0 && m == 0) continue;
    int ierr = 1;
    // Stays -1 in the message when the descriptor itself is unusable and the trailer was not
    // looked at.
    std::int64_t n = -1;
    // The length in the stream's trailer must agree with the descriptor before storage is
    // allocated, so a damaged length does not lead to a large allocation.
    if (len > 0 && m >= 2 && rec >= 1 && rec <= 0x7fffffff &&
        db::encodedTrailer(unit, static_cast<std::int32_t>(rec), m, sizeof(T) == 8, n) == 0 &&
        n == len) {
      std::vector<T>& store = data[static_cast<std::size_t>(i)];
      store.assign(static_cast<std::size_t>(len), T{});
      std::int64_t got = 0;
      if (db::readEncoded(unit, static_cast<std::int32_t>(rec), m, store.data(), len, got) == 0 &&
          got == len) {
        d[1] = 1;  // storage present
        continue;
      }
      n = got;
      store.clear();
      store.shrink_to_fit();
    }
    d[1] = 0;
    // The loop goes on after a failure, so the remaining arrays are still loaded.
    failed = 1;
    writeLine(IOUT, title);
    writeFree(IOUT, {"IERR =         ", ierr});
    writeFree(IOUT, {"ISIZE_ACTUAL = ", static_cast<long long>(len)});
    writeFree(IOUT, {"ISIZE        = ", static_cast<long long>(m)});
    writeFree(IOUT, {"ISIZE_NEW    = ", static_cast<long long>(n)});
  }
  return failed;
}

template <class T, std::size_t N>
int writeArrays(db::StepWriter& w, int count, std::array<std::array<std::int64_t, 10>, N>& dsc,
                const std::array<std::vector<T>, N>& data) {
  for (int i = 0; i < count; ++i) {
    auto& d = dsc[static_cast<std::size_t>(i)];
    const std::int64_t len = d[0];
    if (len <= 0) {
      d[2] = 0;
      d[3] = 0;
      continue;
    }
    const std::vector<T>& store = data[static_cast<std::size_t>(i)];
    // An array that has a length but lost its storage, for example after a failed load, makes the
    // whole save fail instead of being written as empty.
    if (static_cast<std::int64_t>(store.size()) < len) return 1;
    std::int32_t first = 0;
    std::int64_t m = 0;
    int rc = 0;
    if constexpr (sizeof(T) == 8) {
      rc = w.encodedReals(store.data(), len, first, m);
    } else {
      rc = w.encodedInts(store.data(), len, first, m);
    }
    if (rc != 0) return 1;
    // Set in a dry run as well, from the counted records; a real run fills both words again.
    d[2] = m;
    d[3] = first;
  }
  return 0;
}

}  // namespace

namespace db {

// Lays out the control words, the integer table, the real table and then the arrays. Lengths and
// records of the arrays are known only after encoding, so the tables and control words are written
// first to hold their place and rewritten later. Starting at record 100 with both kinds present,
// the integer table is at 101 (500 words, 4 records), the real table at 105 (2000 words, 16
// records) and the arrays begin at 121.
int saveDynamicArrays(StepWriter& w, std::int32_t& first) {
  first = 0;
  auto& c = MDBCOM.DYNCTL;
  const int ni = std::clamp(c(1), 0, kMaxDynInt);
  const int nr = std::clamp(c(11), 0, kMaxDynReal);
  if (ni <= 0 && nr <= 0) return 0;
  const std::int32_t r0 = w.next();
  std::int32_t tmp = 0;
  if (w.ints(c.data(), 20, tmp) != 0) return 1;
  std::vector<std::int32_t> itab, rtab;
  pack(MDBCOM.intDsc, itab);
  pack(MDBCOM.realDsc, rtab);
  c(4) = kIntTableWords;
  c(14) = kRealTableWords;
  // A kind without arrays keeps record 0, and DBDYNL then reads no table for it.
  c(3) = 0;
  c(13) = 0;
  if (ni > 0) {
    c(3) = w.next();
    if (w.ints(itab.data(), kIntTableWords, tmp) != 0) return 1;
  }
  if (nr > 0) {
    c(13) = w.next();
    if (w.ints(rtab.data(), kRealTableWords, tmp) != 0) return 1;
  }
  if (ni > 0) {
    if (writeArrays(w, ni, MDBCOM.intDsc, MDBCOM.intData) != 0) return 1;
    pack(MDBCOM.intDsc, itab);
    if (w.rewriteInts(c(3), itab.data(), kIntTableWords) != 0) return 1;
  }
  if (nr > 0) {
    if (writeArrays(w, nr, MDBCOM.realDsc, MDBCOM.realData) != 0) return 1;
    pack(MDBCOM.realDsc, rtab);
    if (w.rewriteInts(c(13), rtab.data(), kRealTableWords) != 0) return 1;
  }
  // Rewritten last, once both table records are set. first is assigned only after this, so a
  // failed save returns it as 0.
  if (w.rewriteInts(r0, c.data(), 20) != 0) return 1;
  first = r0;
  return 0;
}

}  // namespace db

void DBDYNL(int IUNIT, int& INDEX, int STEPNO, int& ISTAT) {
  ISTAT = 0;
  // This looks at the step version already held in DBIS_EXT, so that must be set before the call.
  // An older step returns success and leaves the arrays in memory as they are.
  if (DBIS_EXT.VerStep < 11000) return;
  int p = db::locateStep(IUNIT, INDEX, STEPNO, ISTAT);
  if (ISTAT != 0) return;
  // Word 10 of the step entry is the record of the control words; 0 means the step was saved
  // without dynamic arrays.
  const std::int32_t rec = DINDEX.entry(p, 10);
  if (rec == 0) return;
  std::array<std::int32_t, 20> ctl{};
  if (db::readInts(IUNIT, rec, ctl.data(), 20) != 0) {
    ISTAT = 1;
    return;
  }
  const int ni = ctl[0], nr = ctl[10];
  // Counts and table lengths that do not fit the tables are a damaged block.
  if (ni < 0 || ni > kMaxDynInt || nr < 0 || nr > kMaxDynReal) {
    ISTAT = 1;
    return;
  }
  std::vector<std::int32_t> itab(kIntTableWords, 0), rtab(kRealTableWords, 0);
  if (ni > 0 && ctl[2] > 0) {
    // The table must cover the arrays in use and fit its buffer: with 3 integer arrays, 30 to 500
    // words are accepted.
    if (ctl[3] < 10 * ni || ctl[3] > kIntTableWords ||
        db::readInts(IUNIT, ctl[2], itab.data(), ctl[3]) != 0) {
      ISTAT = 1;
      return;
    }
  }
  if (nr > 0 && ctl[12] > 0) {
    if (ctl[13] < 10 * nr || ctl[13] > kRealTableWords ||
        db::readInts(IUNIT, ctl[12], rtab.data(), ctl[13]) != 0) {
      ISTAT = 1;
      return;
    }
  }
  // Up to here everything was read into locals, so a damaged control block or table leaves the
  // loaded arrays untouched. From here on the old arrays are gone, even if reading the new ones
  // fails.
  DYNFRE();
  std::copy(ctl.begin(), ctl.end(), MDBCOM.DYNCTL.w.begin());
  unpack(itab, MDBCOM.intDsc);
  unpack(rtab, MDBCOM.realDsc);
  int bad = 0;
  if (ni > 0)
    bad |=
        readArrays(IUNIT, ni, MDBCOM.intDsc, MDBCOM.intData, "Error in READ_INTEGER_DYN_ARRAY()");
  if (nr > 0)
    bad |= readArrays(IUNIT, nr, MDBCOM.realDsc, MDBCOM.realData, "Error in READ_REAL_DYN_ARRAY()");
  // Worked out again from the descriptors, replacing the maxima that came with the control words.
  largest();
  if (bad) ISTAT = 1;
}

// Appends the arrays at the next free record. Only the cached step entry and the header in memory
// are updated, so the caller still has to write both to the file. On failure IREC, the entry and
// the next free record keep their values, and the space is used again by the next write there.
void DBDYNS(int IUNIT, int IPOS, std::int32_t& IREC, int& ISTAT) {
  ISTAT = 0;
  db::StepWriter w(IUNIT, HEAD.nextFree(), false);
  std::int32_t first = 0;
  if (db::saveDynamicArrays(w, first) != 0) {
    ISTAT = 1;
    return;
  }
  IREC = first;
  if (IPOS >= 1 && IPOS <= kEntriesPerBlock) DINDEX.entry(IPOS, 10) = first;
  HEAD.nextFree() = w.next();
}

// Swapping with an empty vector gives the memory back, which clear would not do. Lengths and
// attributes stay, so a get of an array with a length then reports status 2.
void DYNFRE() {
  for (auto& v : MDBCOM.intData) std::vector<std::int32_t>().swap(v);
  for (auto& v : MDBCOM.realData) std::vector<double>().swap(v);
  for (auto& d : MDBCOM.intDsc) d[1] = 0;
  for (auto& d : MDBCOM.realDsc) d[1] = 0;
}

// Replaces all arrays with zero-filled ones of the given lengths and clears the attributes. Counts
// are cut to the table sizes and negative lengths become 0; ILEN and RLEN are read only up to the
// cut counts.
void DYNSET(int NINT, int NREAL, const std::int32_t* ILEN, const std::int32_t* RLEN) {
  DYNFRE();
  MDBCOM.DYNCTL = {};
  for (auto& d : MDBCOM.intDsc) d.fill(0);
  for (auto& d : MDBCOM.realDsc) d.fill(0);
  NINT = std::clamp(NINT, 0, kMaxDynInt);
  NREAL = std::clamp(NREAL, 0, kMaxDynReal);
  MDBCOM.DYNCTL(1) = NINT;
  MDBCOM.DYNCTL(4) = kIntTableWords;
  MDBCOM.DYNCTL(11) = NREAL;
  MDBCOM.DYNCTL(14) = kRealTableWords;
  for (int i = 0; i < NINT; ++i) {
    auto& d = MDBCOM.intDsc[static_cast<std::size_t>(i)];
    d[0] = std::max(0, ILEN[i]);
    if (d[0] > 0) {
      MDBCOM.intData[static_cast<std::size_t>(i)].assign(static_cast<std::size_t>(d[0]), 0);
      d[1] = 1;
    }
  }
  for (int i = 0; i < NREAL; ++i) {
    auto& d = MDBCOM.realDsc[static_cast<std::size_t>(i)];
    d[0] = std::max(0, RLEN[i]);
    if (d[0] > 0) {
      MDBCOM.realData[static_cast<std::size_t>(i)].assign(static_cast<std::size_t>(d[0]), 0.0);
      d[1] = 1;
    }
  }
  largest();
}

void DYNINF(int& NINT, int& MAXINT, int& NREAL, int& MAXREAL) {
  NINT = MDBCOM.DYNCTL(1);
  MAXINT = MDBCOM.DYNCTL(2);
  NREAL = MDBCOM.DYNCTL(11);
  MAXREAL = MDBCOM.DYNCTL(12);
}

namespace {
// A get fills n and attr before it tests for storage, so they are valid with status 2 as well. The
// room in values is not checked: it must hold the array's full length, whatever n was on entry.
template <class T, std::size_t N>
void getPut(int mode, int i, T* values, int& n, std::int32_t* attr, int& status, int count,
            std::array<std::array<std::int64_t, 10>, N>& dsc, std::array<std::vector<T>, N>& data) {
  status = 0;
  if (i < 1 || i > count || i > static_cast<int>(N)) {
    status = 1;
    return;
  }
  auto& d = dsc[static_cast<std::size_t>(i - 1)];
  std::vector<T>& store = data[static_cast<std::size_t>(i - 1)];
  if (mode == 1) {
    n = static_cast<int>(d[0]);
    for (int k = 0; k < 4; ++k)
      attr[k] = static_cast<std::int32_t>(d[4 + static_cast<std::size_t>(k)]);
    if (d[0] > 0 && d[1] == 0) {
      status = 2;
      return;
    }
    std::copy(store.begin(), store.begin() + static_cast<std::ptrdiff_t>(d[0]), values);
    return;
  }
  // Attributes are stored before the tests below, so a put that ends with status 2 or 3 has still
  // changed them. A caller can use this to set attributes alone by passing an n that differs from
  // the length.
  for (int k = 0; k < 4; ++k) d[4 + static_cast<std::size_t>(k)] = attr[k];
  if (d[0] > 0 && d[1] == 0) {
    status = 2;
    return;
  }
  // A put cannot resize an array; its length comes from DYNSET or from the loaded step.
  if (n != d[0]) {
    status = 3;
    return;
  }
  std::copy(values, values + n, store.begin());
}
}  // namespace

void DYNIGP(int MODE, int I, std::int32_t* VALUES, int& N, std::int32_t* ATTR, int& ISTAT) {
  getPut(MODE, I, VALUES, N, ATTR, ISTAT, MDBCOM.DYNCTL(1), MDBCOM.intDsc, MDBCOM.intData);
}

void DYNRGP(int MODE, int I, double* VALUES, int& N, std::int32_t* ATTR, int& ISTAT) {
  getPut(MODE, I, VALUES, N, ATTR, ISTAT, MDBCOM.DYNCTL(11), MDBCOM.realDsc, MDBCOM.realData);
}

}  // namespace kal
