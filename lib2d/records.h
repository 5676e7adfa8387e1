// Record transfer over direct-access units, byte order of numbers on disk, and the
// in-place run-length code of the database.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace kal {

// Values per 512-byte record.
inline constexpr int kIntsPerRecord = 128;   // 32-bit integers (DARWI)
inline constexpr int kUnitsPerRecord = 128;  // 4-character units (DARWC)
inline constexpr int kRealsPerRecord = 64;   // doubles (DARWR)

// --- Record transfer ---
// MODE 1 reads, MODE 2 writes N values over consecutive records from IREC on.
// ISTAT := 0; N <= 0 transfers nothing; N > 0 with IREC <= 0 gives ISTAT 1; another
// mode transfers nothing. On return IREC holds the last record transferred, or the
// record that failed (ISTAT 1). A read past the end of the file or of a short record
// fails; the values it could not read are zero. The data are moved as they are (no
// byte reversal). The caller's array needs room for N values only.
void DARWI(int MODE, int IUNIT, std::int32_t* DATA, std::int32_t N, std::int32_t& IREC, int& ISTAT);
// N units of 4 characters (DATA holds 4 x N characters).
void DARWC(int MODE, int IUNIT, char* DATA, std::int32_t N, std::int32_t& IREC, int& ISTAT);
void DARWR(int MODE, int IUNIT, double* DATA, std::int32_t N, std::int32_t& IREC, int& ISTAT);

// The 1-based position of I in blocks of N: I mod N, or N when the remainder is 0.
int MODIDX(int I, int N);

// --- Byte order ---
// Machine byte-order code: 2 (little-endian) on this engine.
int MACHBO();
// The file byte-order code (one shared word, 0 until the database reader sets it).
int GETFBO();
void SETFBO(int CODE);

void SWAP4(std::int32_t& WORD);
void SWAP4B(std::int32_t& WORD);
void SWAP4N(std::int32_t* A, std::int64_t N);
void SWAP4M(std::int32_t* A, std::int64_t N);
void SWAP8(double& VALUE);
void SWAP8N(double* A, std::int64_t N);
// Exchanges words 2k-1 and 2k (k = 1..N).
void SWAPPR(std::int32_t* A, std::int64_t N);
// Exchanges 4-character units 2k-1 and 2k (k = 1..N); A holds 8 x N characters.
void SWAPCP(char* A, std::int64_t N);
// Converts N reals stored as 2N words from byte-order code CODE to the machine's.
void CNVR8(std::int32_t* A, int CODE, std::int64_t N);

// --- Run-length code ---
// Runs are runs of bit-identical values, so that every array (reals with -0.0 and NaN
// included) decodes to exactly its bits; a stream is decodable by any decoder of the
// format. Encoding never lengthens an array by more than 2 values.
//
// Encodes A(1..N) in place into A(1..M); A needs room for N + 2 values.
void RLECPI(std::int32_t N, std::int32_t* A, std::int32_t& M);
void RLECPR(std::int32_t N, double* A, std::int32_t& M);
// Decodes A(1..M) in place into A(1..N); CAP is the number of values A can hold (at
// least M). Returns 0, or 1 when the stream is inconsistent (trailer, counts or links
// out of range, or a decoded length above CAP): nothing is then written outside A(1..CAP).
int RLEXPI(std::int32_t M, std::int32_t* A, std::int32_t& N, std::int64_t CAP);
int RLEXPR(std::int32_t M, double* A, std::int32_t& N, std::int64_t CAP);

// Decodes a stream whose trailer (decoded length N and last link LINK) is held apart
// and whose body of BODY values lies in A(1..BODY): the form used when a stored stream
// is longer than the array it decodes into. Returns 0 or 1 as RLEXPI.
int rleDecodeBody(std::int32_t* A, std::int64_t BODY, std::int64_t N, std::int64_t LINK,
                  std::int64_t CAP);
int rleDecodeBody(double* A, std::int64_t BODY, std::int64_t N, std::int64_t LINK,
                  std::int64_t CAP);
// The trailer values of a real stream as integers; false when not a whole number in
// 0 .. 2^31-1.
bool rleRealToCount(double v, std::int64_t& out);

// Streaming encoder: feeds the stream values of A(1..N) to SINK(value) in order,
// without changing A. Produces the same stream as RLECPI/RLECPR.
template <class T, class Sink>
void rleEncodeTo(const T* a, std::int64_t n, Sink&& sink) {
  using Bits = std::conditional_t<sizeof(T) == 8, std::uint64_t, std::uint32_t>;
  static_assert(sizeof(T) == sizeof(Bits));
  std::int64_t m = 0;     // values written so far
  std::int64_t link = 0;  // position of the last long run's link word
  std::int64_t i = 0;
  while (i < n) {
    const Bits v = std::bit_cast<Bits>(a[i]);
    std::int64_t j = i + 1;
    while (j < n && std::bit_cast<Bits>(a[j]) == v) ++j;
    const std::int64_t c = j - i;
    if (c >= 4) {
      sink(a[i]);
      sink(static_cast<T>(c));
      sink(static_cast<T>(link));
      m += 3;
      link = m;
    } else {
      for (std::int64_t k = 0; k < c; ++k) sink(a[i]);
      m += c;
    }
    i = j;
  }
  sink(static_cast<T>(n));
  sink(static_cast<T>(link));
}

// Number of values of the encoded stream of A(1..N).
template <class T>
std::int64_t rleEncodedLength(const T* a, std::int64_t n) {
  std::int64_t m = 0;
  rleEncodeTo(a, n, [&m](T) { ++m; });
  return m;
}

}  // namespace kal
