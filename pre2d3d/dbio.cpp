/*
 * Moves integers and reals between memory and the records of a file, swapping bytes where the
 * byte-order codes ask for it. Reads land in the caller's array and are turned there; an encoded
 * stream is first checked against the file size and the room, then decoded in place. StepWriter
 * goes the other way through a staging buffer, starting each part on a fresh record and moving its
 * record counter only when the part succeeds. Its writes all end in writeRaw, which shares the
 * fault and crash settings with syncData.
 */
#include "pre2d3d/dbio.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <type_traits>

#include "lib2d/records.h"
#include "lib2d/units.h"
#include "pre2d3d/database.h"

namespace kal {

namespace {
// Counts down with each transfer: set to 3, the first two pass, the third brings it to 0 and
// fails, and later ones pass again because 0 means no fault.
int g_writeFault = 0;
std::int64_t g_crashBudget = -1;  // records that may still be written; -1: no crash
bool g_sync = true;
double* g_syncSeconds = nullptr;

// The test seams in front of every transfer that changes the file: true when the
// operation goes ahead.
bool faultPasses() { return !(g_writeFault > 0 && --g_writeFault == 0); }
}  // namespace

void setDatabaseWriteFault(int n) { g_writeFault = n; }
void setDatabaseCrashAfter(std::int64_t records) { g_crashBudget = records; }
void setDatabaseSync(bool on) { g_sync = on; }
void setDatabaseSyncTimer(double* seconds) { g_syncSeconds = seconds; }

namespace db {

namespace {

// Reading goes by GETFBO and writing by MACHBO; in both, codes 2 and 3 mean that the bytes are
// swapped.
bool reverseOnRead() {
  int c = GETFBO();
  return c == 2 || c == 3;
}
bool reverseOnWrite() {
  int c = MACHBO();
  return c == 2 || c == 3;
}

inline std::int32_t be32(std::int32_t v) {
  return static_cast<std::int32_t>(__builtin_bswap32(static_cast<std::uint32_t>(v)));
}

// Staging buffer for writes: 512 records.
constexpr std::int64_t kStageWords = 512 * 128;
// One buffer serves all writers, so its contents hold only until the next part is staged.
std::vector<std::int32_t>& stage() {
  static std::vector<std::int32_t> buf(kStageWords);
  return buf;
}

// dst may be src itself: values are swapped one at a time at equal size, and memcpy, which forbids
// overlap, is left out when the pointers match.
template <class T>
void toFileOrder(const T* src, std::int32_t* dst, std::int64_t n) {
  if constexpr (std::is_same_v<T, std::int32_t>) {
    if (reverseOnWrite()) {
      for (std::int64_t i = 0; i < n; ++i) dst[i] = be32(src[i]);
    } else if (static_cast<const void*>(dst) != static_cast<const void*>(src)) {
      std::memcpy(dst, src, static_cast<std::size_t>(n) * 4);
    }
  } else {
    if (reverseOnWrite()) {
      for (std::int64_t i = 0; i < n; ++i) {
        std::uint64_t u;
        std::memcpy(&u, &src[i], 8);
        u = __builtin_bswap64(u);
        std::memcpy(dst + 2 * i, &u, 8);
      }
    } else if (static_cast<const void*>(dst) != static_cast<const void*>(src)) {
      std::memcpy(dst, src, static_cast<std::size_t>(n) * 8);
    }
  }
}

template <class T>
void fromFileOrder(T* a, std::int64_t n) {
  if (!reverseOnRead()) return;
  if constexpr (std::is_same_v<T, std::int32_t>) {
    SWAP4N(a, n);
  } else {
    SWAP8N(a, n);
  }
}

// A count of zero or less succeeds without touching the file. DARWI takes its count as 32-bit
// words in an int32, so the limit applies to words, of which a real uses two.
template <class T>
int readValues(int unit, std::int32_t rec, T* dst, std::int64_t n) {
  if (n <= 0) return 0;
  std::int64_t words = n * static_cast<std::int64_t>(sizeof(T) / 4);
  if (words > 0x7fffffff) return 1;
  std::int32_t r = rec;
  int st = 0;
  DARWI(1, unit, reinterpret_cast<std::int32_t*>(dst), static_cast<std::int32_t>(words), r, st);
  if (st != 0) return 1;
  fromFileOrder(dst, n);
  return 0;
}

// Stream value p (1-based) of a stream stored from record rec.
template <class T>
int readStreamValue(int unit, std::int32_t rec, std::int64_t p, T& out) {
  constexpr std::int64_t per = kRecordBytes / static_cast<std::int64_t>(sizeof(T));
  // Whole records are read and one value is picked out: with 128 integers per record, p = 130
  // gives record rec + 1 and index 1 of buf.
  std::int64_t r = rec + (p - 1) / per;
  if (r > 0x7fffffff) return 1;
  T buf[per];
  if (readValues(unit, static_cast<std::int32_t>(r), buf, per) != 0) return 1;
  out = buf[(p - 1) % per];
  return 0;
}

// A stream is a body of m - 2 values followed by the decoded length and a link value that the
// decoder needs. n stays 0 unless everything succeeds, but dst may already have been overwritten
// when decoding fails.
template <class T>
int readEncodedT(int unit, std::int32_t rec, std::int64_t m, T* dst, std::int64_t cap,
                 std::int64_t& n) {
  n = 0;
  if (m < 2 || rec < 1 || cap < 0) return 1;
  // The stored values must lie in the file.
  constexpr int per = kRecordBytes / static_cast<int>(sizeof(T));
  if (static_cast<std::int64_t>(rec) - 1 + recordsFor(m, per) > fileRecords(unit)) return 1;
  // The body goes into the array, the trailer is read apart: nothing beyond the
  // decoded values is written, and a stream up to two values longer than the room fits.
  if (m - 2 > cap) return 1;
  const std::int64_t body = m - 2;
  T tn{}, tl{};
  if (readStreamValue(unit, rec, m - 1, tn) != 0 || readStreamValue(unit, rec, m, tl) != 0)
    return 1;
  std::int64_t nn = 0, link = 0;
  if constexpr (std::is_same_v<T, std::int32_t>) {
    nn = tn;
    link = tl;
  } else {
    if (!rleRealToCount(tn, nn) || !rleRealToCount(tl, link)) return 1;
  }
  // A body may not be longer than what it decodes to. Since body is at least 0, the second test
  // also rejects a negative length.
  if (nn > cap || body > nn) return 1;
  if (body > 0 && readValues(unit, rec, dst, body) != 0) return 1;
  if (rleDecodeBody(dst, body, nn, link, cap) != 0) return 1;
  n = nn;
  return 0;
}

}  // namespace

// Reads only the length value and not the body, so a caller can compare it with the length it
// expects before allocating storage.
int encodedTrailer(int unit, std::int32_t rec, std::int64_t m, bool real, std::int64_t& n) {
  n = 0;
  if (m < 2 || rec < 1) return 1;
  const int per = real ? 64 : 128;
  if (static_cast<std::int64_t>(rec) - 1 + recordsFor(m, per) > fileRecords(unit)) return 1;
  if (real) {
    double v = 0;
    if (readStreamValue(unit, rec, m - 1, v) != 0 || !rleRealToCount(v, n)) return 1;
  } else {
    std::int32_t v = 0;
    if (readStreamValue(unit, rec, m - 1, v) != 0 || v < 0) return 1;
    n = v;
  }
  return 0;
}

std::int64_t fileRecords(int unit) {
  std::int64_t n = recordCount(unit);
  // An unknown size counts as an empty file, which makes the range tests of the encoded reads
  // fail.
  return n < 0 ? 0 : n;
}

int readInts(int unit, std::int32_t rec, std::int32_t* dst, std::int64_t n) {
  return readValues(unit, rec, dst, n);
}
int readReals(int unit, std::int32_t rec, double* dst, std::int64_t n) {
  return readValues(unit, rec, dst, n);
}

int readEncoded(int unit, std::int32_t rec, std::int64_t m, std::int32_t* dst, std::int64_t cap,
                std::int64_t& n) {
  return readEncodedT(unit, rec, m, dst, cap, n);
}
int readEncoded(int unit, std::int32_t rec, std::int64_t m, double* dst, std::int64_t cap,
                std::int64_t& n) {
  return readEncodedT(unit, rec, m, dst, cap, n);
}

int writeRaw(int unit, std::int32_t rec, const std::int32_t* words, std::int64_t n) {
  if (n <= 0) return 0;
  // Comes after the test for an empty transfer, so that writing nothing does not use up the fault
  // counter.
  if (!faultPasses()) return 1;
  if (n > 0x7fffffff) return 1;
  bool crashed = false;
  if (g_crashBudget >= 0) {
    // A crash inside a transfer leaves the records before it written.
    if (n > g_crashBudget * 128) {
      // With a budget of 3 records, 500 words are cut to 384, the budget falls to 0 and the call
      // returns 1 after writing them. The next write is cut to 0 words and returns before DARWI.
      n = g_crashBudget * 128;
      crashed = true;
    }
    g_crashBudget -= recordsFor(n, 128);
    if (n == 0) return 1;
  }
  std::int32_t r = rec;
  int st = 0;
  DARWI(2, unit, const_cast<std::int32_t*>(words), static_cast<std::int32_t>(n), r, st);
  return st == 0 && !crashed ? 0 : 1;
}

int syncData(int unit) {
  // Both test settings are looked at before g_sync, so a simulated failure is still reported when
  // flushing is switched off.
  if (!faultPasses() || g_crashBudget == 0) return 1;
  if (!g_sync) return 0;
  if (!g_syncSeconds) return syncUnit(unit) == 0 ? 0 : 1;
  const auto t0 = std::chrono::steady_clock::now();
  const int rc = syncUnit(unit);
  *g_syncSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return rc == 0 ? 0 : 1;
}

template <class T>
int StepWriter::plain(const T* src, std::int64_t n, std::int32_t& first) {
  // An empty part takes no record, so first then equals the first record of the part that follows.
  first = rec_;
  if (n <= 0) return 0;
  constexpr std::int64_t wpv = sizeof(T) / 4;  // words per value
  const std::int64_t nrec = recordsFor(n * wpv, 128);
  // The whole part is tested before its first write, so one that would pass the limit leaves the
  // file untouched. A dry run goes through the same test.
  if (rec_ + nrec > 0x7fffffff || !fits(rec_ + nrec)) return 1;
  if (!dry_) {
    std::vector<std::int32_t>& buf = stage();
    const std::int64_t chunk = kStageWords / wpv;
    std::int32_t r = rec_;
    for (std::int64_t i = 0; i < n; i += chunk) {
      std::int64_t c = std::min(chunk, n - i);
      toFileOrder(src + i, buf.data(), c);
      if (writeRaw(unit_, r, buf.data(), c * wpv) != 0) return 1;
      // A full chunk is 65536 words, exactly 512 records. Only the last chunk can end inside a
      // record, and r is not used after it.
      r += static_cast<std::int32_t>(c * wpv / 128);
    }
  }
  rec_ += static_cast<std::int32_t>(nrec);
  return 0;
}

// The encoded length is not known ahead in a real run, so the limit is tested flush by flush
// instead of once as in plain; a dry run gets the length from rleEncodedLength.
template <class T>
int StepWriter::encoded(const T* src, std::int64_t n, std::int32_t& first, std::int64_t& m) {
  first = rec_;
  m = 0;
  constexpr std::int64_t wpv = sizeof(T) / 4;
  if (dry_) {
    m = rleEncodedLength(src, n);
  } else {
    std::vector<std::int32_t>& buf = stage();
    const std::int64_t chunk = kStageWords / wpv;  // values per staging buffer
    T* vals = reinterpret_cast<T*>(buf.data());
    std::int64_t fill = 0;
    std::int32_t r = rec_;
    int bad = 0;
    auto flush = [&]() {
      if (fill == 0 || bad) return;
      if (!fits(r + (fill * wpv + 127) / 128)) {
        bad = 1;
        return;
      }
      toFileOrder(vals, buf.data(), fill);  // in place: same size, element by element
      if (writeRaw(unit_, r, buf.data(), fill * wpv) != 0) bad = 1;
      r += static_cast<std::int32_t>(fill * wpv / 128);
      fill = 0;
    };
    rleEncodeTo(src, n, [&](T v) {
      vals[fill++] = v;
      ++m;
      if (fill == chunk) flush();
    });
    flush();
    if (bad) return 1;
  }
  const std::int64_t nrec = recordsFor(m * wpv, 128);
  // m is bounded too because the array tables keep it in a 32-bit word.
  if (rec_ + nrec > 0x7fffffff || m > 0x7fffffff || !fits(rec_ + nrec)) return 1;
  rec_ += static_cast<std::int32_t>(nrec);
  return 0;
}

int StepWriter::ints(const std::int32_t* src, std::int64_t n, std::int32_t& first) {
  return plain(src, n, first);
}
int StepWriter::reals(const double* src, std::int64_t n, std::int32_t& first) {
  return plain(src, n, first);
}
int StepWriter::encodedInts(const std::int32_t* src, std::int64_t n, std::int32_t& first,
                            std::int64_t& m) {
  return encoded(src, n, first, m);
}
int StepWriter::encodedReals(const double* src, std::int64_t n, std::int32_t& first,
                             std::int64_t& m) {
  return encoded(src, n, first, m);
}

int StepWriter::rewriteInts(std::int32_t rec, const std::int32_t* src, std::int64_t n) {
  // A dry run succeeds here without work, as the records were already counted when the part was
  // first laid out.
  if (dry_ || n <= 0) return 0;
  if (!fits(rec + recordsFor(n, 128))) return 1;
  std::vector<std::int32_t> tmp(static_cast<std::size_t>(n));
  toFileOrder(src, tmp.data(), n);
  return writeRaw(unit_, rec, tmp.data(), n);
}

}  // namespace db
}  // namespace kal
