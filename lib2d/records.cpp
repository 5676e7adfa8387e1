/*
 * Moves arrays to and from 512-byte records, reverses the byte order of numbers, and packs and
 * unpacks arrays in place with a run-length code. The DARW routines differ only in element size
 * and share transfer, which hands back the last or the failed record in rec. Encoding streams
 * through rleEncodeTo; decoding reads the two trailer values and then works backward in
 * decodeBody, so a single array serves both ways.
 */
#include "lib2d/records.h"

#include <cmath>
#include <cstring>

#include "lib2d/units.h"

namespace kal {

namespace {

int g_fileByteOrder = 0;

// Moves N values of ESIZE bytes over consecutive records: whole records straight
// from or into the caller's array, a last partial record through a buffer, so that a
// read never writes beyond the N values.
void transfer(int mode, int unit, void* data, std::int64_t n, int esize, std::int32_t& rec,
              int& stat) {
  stat = 0;
  if (n <= 0) return;
  if (rec <= 0) {
    stat = 1;
    return;
  }
  if (mode != 1 && mode != 2) return;
  // For 130 integers from record 5, per is 128, nrec 2 and last 6; a read then takes 1 whole
  // record and a rest of 8 bytes.
  const std::int64_t per = kRecordBytes / esize;
  const std::int64_t nrec = (n + per - 1) / per;
  const std::int64_t first = rec;
  const std::int64_t last = first + nrec - 1;
  // Record numbers go back through the 32-bit rec, so a range that would pass its limit is refused
  // before anything is moved.
  if (last > 0x7fffffff) {
    stat = 1;
    return;
  }
  const std::size_t bytes = static_cast<std::size_t>(n) * static_cast<std::size_t>(esize);
  if (mode == 2) {
    if (writeRecords(unit, first, data, bytes) != 0) {
      std::int64_t have = recordCount(unit);
      // If the file ends inside the range, the first record beyond its end is named: with first 5,
      // last 8 and 6 records present, bad is 7.
      std::int64_t bad = (have >= first && have < last) ? have + 1 : first;
      rec = static_cast<std::int32_t>(bad);
      stat = 1;
      return;
    }
    rec = static_cast<std::int32_t>(last);
    return;
  }
  const std::int64_t whole = static_cast<std::int64_t>(bytes / kRecordBytes);
  const std::size_t rest = bytes - static_cast<std::size_t>(whole) * kRecordBytes;
  int rc = 0;
  if (whole > 0) rc = readRecords(unit, first, data, whole);
  if (rc == 0 && rest > 0) {
    unsigned char buf[kRecordBytes];
    rc = readRecords(unit, first + whole, buf, 1);
    std::memcpy(static_cast<char*>(data) + static_cast<std::size_t>(whole) * kRecordBytes, buf,
                rest);
  } else if (rc != 0 && rest > 0) {
    std::memset(static_cast<char*>(data) + static_cast<std::size_t>(whole) * kRecordBytes, 0, rest);
  }
  if (rc != 0) {
    std::int64_t have = recordCount(unit);
    std::int64_t bad = (have >= first && have < last) ? have + 1 : first;
    rec = static_cast<std::int32_t>(bad);
    stat = 1;
    return;
  }
  rec = static_cast<std::int32_t>(last);
}

std::uint32_t bswap32(std::uint32_t v) { return __builtin_bswap32(v); }
std::uint64_t bswap64(std::uint64_t v) { return __builtin_bswap64(v); }

template <class T>
std::int64_t toCount(T v, bool& ok);

template <>
std::int64_t toCount<std::int32_t>(std::int32_t v, bool& ok) {
  ok = true;
  return v;
}
template <>
std::int64_t toCount<double>(double v, bool& ok) {
  // Counts and links of real streams are whole numbers; they are taken by truncation.
  if (!(v > -2147483649.0 && v < 2147483648.0)) {
    // NaN also lands here, because its comparisons are false and the test is negated.
    ok = false;
    return 0;
  }
  ok = true;
  return static_cast<std::int64_t>(std::trunc(v));
}

// Backward in-place decoding of A(1..body) into A(1..n), following the chain of long
// runs from link. Every read and write is checked against the stream and the array.
template <class T>
int decodeBody(T* a, std::int64_t body, std::int64_t n, std::int64_t link, std::int64_t cap) {
  if (body < 0 || n < 0 || n > cap || body > cap || body > n) return 1;
  if (link == 0) return body == n ? 0 : 1;
  if (link < 3 || link > body) return 1;
  std::int64_t j = body;  // read position
  std::int64_t k = n;     // write position
  while (j > 0 && k > 0) {
    // A long run is stored as value, count and previous link; link is the 1-based position of the
    // third word. The stream 7 5 0 2 6 3 has body 7 5 0 2, length 6 and link 3: the 2 is copied to
    // the end, then five 7s fill the places before it.
    if (j == link) {
      bool ok = false;
      std::int64_t cnt = toCount(a[j - 2], ok);
      if (!ok) return 1;
      std::int64_t prev = toCount(a[j - 1], ok);
      if (!ok) return 1;
      if (cnt < 4 || cnt > k) return 1;
      // The previous link must lie before this run's three words, so the chain strictly falls.
      if (prev != 0 && (prev < 3 || prev > j - 3)) return 1;
      // Taken before the fill, which may overwrite these three words.
      const T v = a[j - 3];
      link = prev;
      for (std::int64_t t = 0; t < cnt; ++t) a[k - 1 - t] = v;
      k -= cnt;
      j -= 3;
    } else {
      if (k < j) return 1;  // a write would overtake the values still to be read
      a[k - 1] = a[j - 1];
      --k;
      --j;
    }
  }
  // Body, array and chain must run out together; a leftover in one means that the counts do not
  // match.
  return (j == 0 && k == 0 && link == 0) ? 0 : 1;
}

template <class T>
int decode(std::int32_t m, T* a, std::int32_t& n, std::int64_t cap) {
  if (m < 2 || m > cap) return 1;
  bool ok1 = false, ok2 = false;
  std::int64_t nn = toCount(a[m - 2], ok1);
  std::int64_t link = toCount(a[m - 1], ok2);
  if (!ok1 || !ok2 || nn < 0 || nn > 0x7fffffff) return 1;
  int rc = decodeBody(a, m - 2, nn, link, cap);
  // N is set only on success, but a failed decode may already have overwritten part of A.
  if (rc == 0) n = static_cast<std::int32_t>(nn);
  return rc;
}

}  // namespace

void DARWI(int MODE, int IUNIT, std::int32_t* DATA, std::int32_t N, std::int32_t& IREC,
           int& ISTAT) {
  transfer(MODE, IUNIT, DATA, N, 4, IREC, ISTAT);
}

void DARWC(int MODE, int IUNIT, char* DATA, std::int32_t N, std::int32_t& IREC, int& ISTAT) {
  transfer(MODE, IUNIT, DATA, N, 4, IREC, ISTAT);
}

void DARWR(int MODE, int IUNIT, double* DATA, std::int32_t N, std::int32_t& IREC, int& ISTAT) {
  transfer(MODE, IUNIT, DATA, N, 8, IREC, ISTAT);
}

int MODIDX(int I, int N) {
  int r = I % N;
  return r == 0 ? N : r;
}

int MACHBO() { return std::endian::native == std::endian::little ? 2 : 1; }
int GETFBO() { return g_fileByteOrder; }
void SETFBO(int CODE) { g_fileByteOrder = CODE; }

void SWAP4(std::int32_t& WORD) {
  WORD = static_cast<std::int32_t>(bswap32(static_cast<std::uint32_t>(WORD)));
}
void SWAP4B(std::int32_t& WORD) { SWAP4(WORD); }

void SWAP4N(std::int32_t* A, std::int64_t N) {
  for (std::int64_t i = 0; i < N; ++i)
    A[i] = static_cast<std::int32_t>(bswap32(static_cast<std::uint32_t>(A[i])));
}
void SWAP4M(std::int32_t* A, std::int64_t N) { SWAP4N(A, N); }

void SWAP8(double& VALUE) {
  std::uint64_t u;
  std::memcpy(&u, &VALUE, 8);
  u = bswap64(u);
  std::memcpy(&VALUE, &u, 8);
}

void SWAP8N(double* A, std::int64_t N) {
  for (std::int64_t i = 0; i < N; ++i) SWAP8(A[i]);
}

void SWAPPR(std::int32_t* A, std::int64_t N) {
  for (std::int64_t k = 0; k < N; ++k) {
    std::int32_t t = A[2 * k];
    A[2 * k] = A[2 * k + 1];
    A[2 * k + 1] = t;
  }
}

void SWAPCP(char* A, std::int64_t N) {
  for (std::int64_t k = 0; k < N; ++k) {
    char t[4];
    std::memcpy(t, A + 8 * k, 4);
    std::memcpy(A + 8 * k, A + 8 * k + 4, 4);
    std::memcpy(A + 8 * k + 4, t, 4);
  }
}

void CNVR8(std::int32_t* A, int CODE, std::int64_t N) {
  const int m = MACHBO();
  // On a little-endian machine (code 2) CODE 0 and 1 lead to a conversion, while 2 and 3 leave A
  // unchanged.
  auto pair = [&](int a, int b) { return (m == a && CODE == b) || (m == b && CODE == a); };
  if (pair(0, 1) || pair(0, 2) || pair(1, 2) || pair(0, 3) || pair(1, 3)) {
    // Reversing each 4-byte word and then exchanging the two words reverses all 8 bytes: 1234 5678
    // becomes 4321 8765, then 8765 4321.
    SWAP4N(A, 2 * N);
    SWAPPR(A, N);
  }
}

void RLECPI(std::int32_t N, std::int32_t* A, std::int32_t& M) {
  std::int64_t m = 0;
  // Writing into A while reading it works because a run of 4 or more shrinks to 3 values and
  // shorter runs keep their length, so m never passes the values already scanned. Only the two
  // trailer values can go beyond A(1..N).
  rleEncodeTo(A, N < 0 ? 0 : N, [&](std::int32_t v) { A[m++] = v; });
  M = static_cast<std::int32_t>(m);
}

void RLECPR(std::int32_t N, double* A, std::int32_t& M) {
  std::int64_t m = 0;
  rleEncodeTo(A, N < 0 ? 0 : N, [&](double v) { A[m++] = v; });
  M = static_cast<std::int32_t>(m);
}

int RLEXPI(std::int32_t M, std::int32_t* A, std::int32_t& N, std::int64_t CAP) {
  return decode(M, A, N, CAP);
}
int RLEXPR(std::int32_t M, double* A, std::int32_t& N, std::int64_t CAP) {
  return decode(M, A, N, CAP);
}

int rleDecodeBody(std::int32_t* A, std::int64_t BODY, std::int64_t N, std::int64_t LINK,
                  std::int64_t CAP) {
  return decodeBody(A, BODY, N, LINK, CAP);
}
int rleDecodeBody(double* A, std::int64_t BODY, std::int64_t N, std::int64_t LINK,
                  std::int64_t CAP) {
  return decodeBody(A, BODY, N, LINK, CAP);
}

bool rleRealToCount(double v, std::int64_t& out) {
  bool ok = false;
  out = toCount(v, ok);
  return ok && out >= 0;
}

}  // namespace kal
