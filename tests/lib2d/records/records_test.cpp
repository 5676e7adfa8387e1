/*
 * Checks the run-length code, the byte-order helpers and the 512-byte record transfer against
 * fixed examples, random arrays and damaged input. The run-length tests encode an array in place,
 * with two spare elements for the trailer, then decode it in the same array and compare it with a
 * copy kept apart. The transfer tests share a fixture that connects unit 31 to a new temporary
 * file and disconnects it before the file is removed. Each transfer names its first record and
 * gets back the last one it reached, so the record variable must be set again before every call.
 */
#include "lib2d/records.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "lib2d/units.h"

namespace kal {
namespace {

// --- Run-length code: the examples of the format ---

struct RleCase {
  std::vector<std::int32_t> in;
  // The body, then a trailer of two words. A run of four or more equal values becomes value,
  // count, link, where the link is the 1-based position of the previous link word, or 0 for the
  // first. The trailer holds the decoded length and the position of the last link word, or 0
  // without a long run. In {5, 5, 0, 1, 4, 3, 2, 10, 6} the final 6 leads to the link 3 at
  // position 6, which leads to the 0 at position 3.
  std::vector<std::int32_t> stream;
};

TEST(RunLength, FormatExamplesEncodeAndDecode) {
  const std::vector<RleCase> cases = {
      {{7, 7, 7, 7}, {7, 4, 0, 4, 3}},
      {{1, 2, 3}, {1, 2, 3, 3, 0}},
      {{3, 3, 1, 1, 1, 1}, {3, 3, 1, 4, 0, 6, 5}},
      {{5, 5, 5, 5, 5, 1, 1, 1, 1, 2}, {5, 5, 0, 1, 4, 3, 2, 10, 6}},
      {{5, 5, 5, 5, 5}, {5, 5, 0, 5, 3}},
      {{}, {0, 0}},
      {{9}, {9, 1, 0}},
      {{1, 2, 2, 2, 3}, {1, 2, 2, 2, 3, 5, 0}},
      {{4, 4, 4, 4, 4, 4, 9}, {4, 6, 0, 9, 7, 3}},
  };
  for (const auto& c : cases) {
    std::vector<std::int32_t> a = c.in;
    // The stream can be two words longer than its input: {1, 2, 3} has no long run and becomes
    // five words. Without the spare words the trailer would be written past the end.
    a.resize(c.in.size() + 2, -99);
    std::int32_t m = -1;
    RLECPI(static_cast<std::int32_t>(c.in.size()), a.data(), m);
    ASSERT_EQ(m, static_cast<std::int32_t>(c.stream.size()));
    EXPECT_EQ(std::vector<std::int32_t>(a.begin(), a.begin() + m), c.stream);
    // The streaming encoder gives the same stream without touching its input.
    std::vector<std::int32_t> s;
    rleEncodeTo(c.in.data(), static_cast<std::int64_t>(c.in.size()),
                [&](std::int32_t v) { s.push_back(v); });
    EXPECT_EQ(s, c.stream);
    std::int32_t n = -1;
    // The room passed is the whole array, because the stream expands over itself.
    ASSERT_EQ(RLEXPI(m, a.data(), n, static_cast<std::int64_t>(a.size())), 0);
    ASSERT_EQ(n, static_cast<std::int32_t>(c.in.size()));
    EXPECT_EQ(std::vector<std::int32_t>(a.begin(), a.begin() + n), c.in);
  }
}

// Reals keep counts, links and trailer as doubles in the same array. The five equal values shrink
// to 2.5, 5, 0, then -1 follows, and the trailer is 6 (decoded length) and 3 (position of the
// link).
TEST(RunLength, RealExampleHasWholeNumberCountsAndLinks) {
  std::vector<double> a = {2.5, 2.5, 2.5, 2.5, 2.5, -1.0, 0, 0};
  std::int32_t m = 0;
  RLECPR(6, a.data(), m);
  ASSERT_EQ(m, 6);
  EXPECT_EQ(a[0], 2.5);
  EXPECT_EQ(a[1], 5.0);
  EXPECT_EQ(a[2], 0.0);
  EXPECT_EQ(a[3], -1.0);
  EXPECT_EQ(a[4], 6.0);
  EXPECT_EQ(a[5], 3.0);
  std::int32_t n = 0;
  ASSERT_EQ(RLEXPR(m, a.data(), n, 8), 0);
  EXPECT_EQ(n, 6);
  EXPECT_EQ(a[4], 2.5);
  EXPECT_EQ(a[5], -1.0);
}

template <class T>
std::vector<T> randomRuns(std::mt19937_64& rng, int n, const std::vector<T>& pool) {
  std::vector<T> a;
  std::uniform_int_distribution<int> pick(0, static_cast<int>(pool.size()) - 1);
  // A run has 1 + runLen elements, so it reaches the coded length of four with probability 0.65^3,
  // about 27 percent. Short and long runs therefore mix, and equal neighbouring draws can join
  // into longer ones.
  std::geometric_distribution<int> runLen(0.35);
  while (static_cast<int>(a.size()) < n) {
    T v = pool[static_cast<std::size_t>(pick(rng))];
    int c = 1 + runLen(rng);
    for (int i = 0; i < c && static_cast<int>(a.size()) < n; ++i) a.push_back(v);
  }
  return a;
}

// Compares bytes, since == would take -0.0 for 0.0 and would reject equal NaNs. Empty vectors are
// settled first because their data pointer may be null.
bool sameBits(const std::vector<double>& x, const std::vector<double>& y) {
  return x.size() == y.size() &&
         (x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof(double)) == 0);
}

TEST(RunLength, RandomArraysRoundTripExactlyAndNeverGrowBeyondTwo) {
  std::mt19937_64 rng(12345);
  const double nan1 = std::numeric_limits<double>::quiet_NaN();
  double nan2;
  std::uint64_t bits = 0x7ff8000000000123ull;
  // A second NaN with other payload bits than nan1. Joining the two into one run would lose a
  // payload, which sameBits would show.
  std::memcpy(&nan2, &bits, 8);
  const std::vector<double> rpool = {
      0.0,    -0.0, 1.0, -1.0, 2.0, 1e300, nan1, nan2, std::numeric_limits<double>::infinity(),
      5e-324, 4.0,  3.0};
  // Small values look like counts and links, so a decoder that guessed from the values instead of
  // following the link chain would fail here.
  const std::vector<std::int32_t> ipool = {0, 1, 2, 3, 4, 5, -1, 2147483647, -2147483647 - 1};
  for (int trial = 0; trial < 400; ++trial) {
    int n = std::uniform_int_distribution<int>(0, 300)(rng);
    auto ri = randomRuns(rng, n, ipool);
    std::vector<std::int32_t> ai = ri;
    ai.resize(static_cast<std::size_t>(n) + 2);
    std::int32_t m = 0, back = 0;
    RLECPI(n, ai.data(), m);
    // A coded run takes three words for at least four, so only the trailer can make the stream
    // longer than the input.
    ASSERT_LE(m, n + 2);
    ASSERT_EQ(m, rleEncodedLength(ri.data(), n));
    ASSERT_EQ(RLEXPI(m, ai.data(), back, static_cast<std::int64_t>(ai.size())), 0);
    ASSERT_EQ(back, n);
    ai.resize(static_cast<std::size_t>(n));
    ASSERT_EQ(ai, ri);

    auto rr = randomRuns(rng, n, rpool);
    std::vector<double> ar = rr;
    ar.resize(static_cast<std::size_t>(n) + 2);
    RLECPR(n, ar.data(), m);
    ASSERT_LE(m, n + 2);
    ASSERT_EQ(RLEXPR(m, ar.data(), back, static_cast<std::int64_t>(ar.size())), 0);
    ASSERT_EQ(back, n);
    ar.resize(static_cast<std::size_t>(n));
    ASSERT_TRUE(sameBits(ar, rr)) << "trial " << trial;
  }
}

TEST(RunLength, MixedSignZerosAndNaNKeepTheirBits) {
  // Only the four 0.0 at indices 3 to 6 form a long run by their bits. A comparison with == would
  // join all eight zeros and lose the signs.
  std::vector<double> in = {0.0, -0.0, -0.0, 0.0, 0.0, 0.0, 0.0, -0.0};
  in.push_back(std::numeric_limits<double>::quiet_NaN());
  in.push_back(std::numeric_limits<double>::quiet_NaN());
  std::vector<double> a = in;
  a.resize(in.size() + 2);
  std::int32_t m = 0, n = 0;
  RLECPR(static_cast<std::int32_t>(in.size()), a.data(), m);
  ASSERT_EQ(RLEXPR(m, a.data(), n, static_cast<std::int64_t>(a.size())), 0);
  a.resize(in.size());
  EXPECT_TRUE(sameBits(a, in));
}

TEST(RunLength, DamagedStreamsGiveAStatusAndStayInsideTheArray) {
  struct Bad {
    std::vector<std::int32_t> stream;
    // The room the decoder is told it has, in elements; the test's array is eight elements longer.
    std::int64_t cap;
  };
  const std::vector<Bad> bad = {
      {{7, 4, 0, 4, 3}, 3},     // decoded length above the room
      {{7, 4, 0, 4, 2}, 10},    // link not at a link word
      {{7, 4, 0, 4, 7}, 10},    // link beyond the body
      {{7, 400, 0, 4, 3}, 10},  // count above the decoded length
      {{7, 2, 0, 2, 3}, 10},    // count below 4
      {{7, 4, 3, 4, 3}, 10},    // link chain pointing at itself
      {{1, 2, 3, 9, 0}, 12},    // no long run but decoded length differs
      {{1, 2, 3, -1, 0}, 12},   // negative length
      {{5}, 12},                // shorter than the trailer
      {{5, 5, 0, 1, 4, 3, 2, 10, 7}, 12},
  };
  for (const auto& b : bad) {
    // The extra eight words serve as a guard area, and they also hold the stream of the first
    // case, which has five words for a room of three.
    std::vector<std::int32_t> a(static_cast<std::size_t>(b.cap) + 8, 77);
    std::copy(b.stream.begin(), b.stream.end(), a.begin());
    std::int32_t n = -5;
    EXPECT_EQ(RLEXPI(static_cast<std::int32_t>(b.stream.size()), a.data(), n, b.cap), 1);
    std::vector<std::int32_t> before(static_cast<std::size_t>(b.cap) + 8, 77);
    std::copy(b.stream.begin(), b.stream.end(), before.begin());
    // Words from cap on must be as they were before the call. In the first case indices 3 and 4
    // still hold the stream's own 4 and 3, which is why the comparison uses a copy and not just
    // 77.
    for (std::size_t i = static_cast<std::size_t>(b.cap); i < a.size(); ++i)
      ASSERT_EQ(a[i], before[i]);
  }
  // Real trailers that are not whole counts.
  std::vector<double> r = {1.0, 2.0, std::numeric_limits<double>::quiet_NaN(), 0.0};
  std::int32_t n = 0;
  EXPECT_EQ(RLEXPR(4, r.data(), n, 4), 1);
  r = {1.0, 2.0, 2.0, 1e300};
  EXPECT_EQ(RLEXPR(4, r.data(), n, 4), 1);
}

TEST(RunLength, BodyWithTrailerHeldApartDecodesIntoArrayOfDecodedLength) {
  // 1,2,3,4,5 has no long run: stored length 7, but it must decode into room for 5.
  std::vector<std::int32_t> a = {1, 2, 3, 4, 5};
  // The arguments after the array are body length, decoded length, last link and room. The trailer
  // is passed as values, so the array needs no place for it.
  EXPECT_EQ(rleDecodeBody(a.data(), 5, 5, 0, 5), 0);
  std::vector<std::int32_t> b = {7, 4, 0, 0, 0};
  EXPECT_EQ(rleDecodeBody(b.data(), 3, 4, 3, 4), 0);
  EXPECT_EQ(b, (std::vector<std::int32_t>{7, 7, 7, 7, 0}));
}

// --- Slot arithmetic and byte order ---

TEST(Records, ModidxAndByteOrder) {
  // Slots run from 1 to the size and never give 0: 128 stays 128, while 129 starts again at 1.
  EXPECT_EQ(MODIDX(129, 128), 1);
  EXPECT_EQ(MODIDX(128, 128), 128);
  EXPECT_EQ(MODIDX(1, 128), 1);
  EXPECT_EQ(MODIDX(16257, 16256), 1);
  EXPECT_EQ(MACHBO(), 2);
  SETFBO(3);
  EXPECT_EQ(GETFBO(), 3);
  // The file byte-order code outlives the test, so the 3 must not stay set for later ones.
  SETFBO(0);

  std::int32_t w = 0x01020304;
  SWAP4(w);
  EXPECT_EQ(w, 0x04030201);
  SWAP4B(w);
  EXPECT_EQ(w, 0x01020304);
  double d = 1.5;  // 0x3FF8000000000000
  SWAP8(d);
  std::uint64_t u;
  std::memcpy(&u, &d, 8);
  EXPECT_EQ(u, 0xF83Full);
  std::int32_t p[4] = {1, 2, 3, 4};
  SWAPPR(p, 2);
  EXPECT_EQ(p[0], 2);
  EXPECT_EQ(p[3], 3);
  char c[9] = "abcdefgh";
  SWAPCP(c, 1);
  EXPECT_STREQ(c, "efghabcd");
  // CNVR8 from a big-endian file (code 1) reverses all 8 bytes; code 2 leaves them.
  double v[2] = {1.5, -2.0};
  double big[2] = {1.5, -2.0};
  SWAP8N(big, 2);
  std::int32_t words[4];
  std::memcpy(words, big, 16);
  CNVR8(words, 1, 2);
  std::memcpy(big, words, 16);
  EXPECT_EQ(big[0], v[0]);
  EXPECT_EQ(big[1], v[1]);
  CNVR8(words, 2, 2);
  std::memcpy(big, words, 16);
  EXPECT_EQ(big[0], v[0]);
}

// --- Record transfer ---

class RecordFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kal_records_XXXXXX";
    int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    // Only the unique name is needed from mkstemp; the unit opens the file itself.
    close(fd);
    path_ = tmpl;
    int st = -1;
    OPNFIL(4, 31, path_, "REPLACE", st);
    ASSERT_EQ(st, 0);
  }
  void TearDown() override {
    int st = 0;
    OPNFIL(0, 31, "", "", st);
    std::remove(path_.c_str());
  }
  std::string path_;
};

TEST_F(RecordFile, TransferSpansRecordsAndReturnsTheLastRecord) {
  std::vector<std::int32_t> out(129);
  for (int i = 0; i < 129; ++i) out[static_cast<std::size_t>(i)] = i * 3 + 1;
  std::int32_t rec = 10;
  int st = -1;
  // A record holds 128 integers, so 129 of them fill record 10 and one word of record 11, which
  // comes back in rec.
  DARWI(2, 31, out.data(), 129, rec, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(rec, 11);
  EXPECT_EQ(recordCount(31), 11);

  std::vector<std::int32_t> in(129 + 4, -7);
  rec = 10;
  DARWI(1, 31, in.data(), 129, rec, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(rec, 11);
  EXPECT_TRUE(std::equal(out.begin(), out.end(), in.begin()));
  for (int i = 129; i < 133; ++i) EXPECT_EQ(in[static_cast<std::size_t>(i)], -7) << "read beyond N";

  double r[65];
  // A record holds 64 doubles, so the 65th lands in record 2.
  for (int i = 0; i < 65; ++i) r[i] = i * 0.5;
  rec = 1;
  DARWR(2, 31, r, 65, rec, st);
  EXPECT_EQ(rec, 2);
  double rb[65] = {};
  rec = 1;
  DARWR(1, 31, rb, 65, rec, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(std::memcmp(r, rb, sizeof r), 0);

  char text[8] = {'M', 'O', 'X', 'T', '-', 'K', 'A', 'L'};
  rec = 3;
  // The count is in groups of four characters: 2 moves all eight.
  DARWC(2, 31, text, 2, rec, st);
  char tb[8] = {};
  rec = 3;
  DARWC(1, 31, tb, 2, rec, st);
  EXPECT_EQ(std::memcmp(text, tb, 8), 0);
}

TEST_F(RecordFile, EmptyBadRecordAndPastTheEndGiveStatuses) {
  std::int32_t v = 5;
  std::int32_t rec = 0;
  int st = -1;
  // An empty transfer succeeds even with record 0; the same record with one value is refused.
  DARWI(2, 31, &v, 0, rec, st);
  EXPECT_EQ(st, 0);
  DARWI(2, 31, &v, 1, rec, st);
  EXPECT_EQ(st, 1);
  rec = 1;
  DARWI(7, 31, &v, 1, rec, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(recordCount(31), 0);

  std::vector<std::int32_t> data(300, 9);
  rec = 1;
  DARWI(2, 31, data.data(), 200, rec, st);  // records 1 and 2
  ASSERT_EQ(st, 0);
  std::vector<std::int32_t> in(300, 1);
  rec = 2;
  DARWI(1, 31, in.data(), 300, rec, st);  // records 2, 3, 4: 3 is past the end
  EXPECT_EQ(st, 1);
  EXPECT_EQ(rec, 3);
  // The array started as ones, so the zeros show that everything after record 2 was cleared.
  for (int i = 128; i < 300; ++i) ASSERT_EQ(in[static_cast<std::size_t>(i)], 0);

  // A short last record (a truncated file) is a status, not stale data.
  ASSERT_EQ(truncate(path_.c_str(), 512 + 100), 0);
  rec = 2;
  // Ten integers need 40 bytes and record 2 still has 100, yet the read fails, since the record is
  // not whole.
  DARWI(1, 31, in.data(), 10, rec, st);
  EXPECT_EQ(st, 1);
  EXPECT_EQ(rec, 2);
}

}  // namespace
}  // namespace kal
