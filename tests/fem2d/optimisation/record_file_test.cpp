// The keyed record file FOR015: the bytes the engine writes, read back by the test's own
// reader, and the engine reading files written by the test's own writer.
#include "fem2d/optimisation/record_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "lib2d/units.h"
#include "tests/support/keyed_file.h"
#include "tests/support/scratch.h"

namespace kal::test {
namespace {

constexpr int kUnit = kRecordFileUnit;

std::vector<double> values(std::int32_t n, double seed) {
  std::vector<double> v(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = seed + 0.001 * i;
  return v;
}

class RecordFileTest : public ::testing::Test {
 protected:
  void SetUp() override { KEYFIL = {}; }
  void TearDown() override {
    int st = 0;
    OPNFIL(0, kUnit, "", "KEEP", st);
    KEYFIL = {};
  }
  ScratchDir dir;

  int open(const char* name = kRecordFileName, int mode = 4, const char* status = "OLD") {
    int st = 0;
    OPNFIL(mode, kUnit, name, status, st);
    return st;
  }
  void close() {
    int st = 0;
    OPNFIL(0, kUnit, "", "KEEP", st);
  }
  int write(std::int32_t entry, std::int32_t key, std::vector<double> data) {
    std::int32_t count = 0, length = static_cast<std::int32_t>(data.size());
    int st = 0;
    OPTREC(kUnit, 3, entry, key, count, {}, length,
           View<double>(data.data(), 1, static_cast<std::int64_t>(data.size())), st);
    return st;
  }
  int header(std::int32_t& count) {
    std::int32_t entry = 0, key = 0, length = 0;
    int st = 0;
    OPTREC(kUnit, 0, entry, key, count, {}, length, {}, st);
    return st;
  }
  int list(std::int32_t& count, std::vector<std::int32_t>& pairs) {
    pairs.assign(2 * static_cast<std::size_t>(count > 0 ? count : KEYFIL.NKEYS()), 0);
    std::int32_t entry = 0, key = 0, length = 0;
    int st = 0;
    OPTREC(kUnit, 1, entry, key, count,
           View<std::int32_t>(pairs.data(), 2, static_cast<std::int64_t>(pairs.size())), length, {},
           st);
    return st;
  }
  int read(std::int32_t& entry, std::int32_t key, std::int32_t& length, std::vector<double>& buf) {
    std::int32_t count = 0;
    int st = 0;
    OPTREC(kUnit, 2, entry, key, count, {}, length,
           View<double>(buf.data(), 1, static_cast<std::int64_t>(buf.size())), st);
    return st;
  }
};

// 130 entries of lengths 1..130 (keys 10 x entry): the header, the two directory blocks (the
// second reserved at the next free record when entry 129 is appended, before its data) and
// every data item as the test's reader finds them.
TEST_F(RecordFileTest, RoundTripOf130EntriesByteByByte) {
  dir.write(kRecordFileName, "");
  ASSERT_EQ(open(), 0);
  std::int32_t expectedNext = 6, secondBlock = 0;
  std::vector<std::int32_t> firsts;
  for (std::int32_t e = 1; e <= 130; ++e) {
    if (e == 129) {
      secondBlock = expectedNext;
      expectedNext += 3;
    }
    firsts.push_back(expectedNext);
    ASSERT_EQ(write(e, 10 * e, values(e, e)), 0) << e;
    expectedNext += (2 * e - 1) / 128 + 1;
  }
  close();
  const KeyedFile f = readKeyedFile(dir.path() + "/" + kRecordFileName);
  EXPECT_EQ(f.count, 130);
  EXPECT_EQ(f.next, expectedNext);
  EXPECT_EQ(f.dirrec[0], 3);
  EXPECT_EQ(f.dirrec[1], secondBlock);
  EXPECT_EQ(f.dirrec[2], 0);
  ASSERT_EQ(f.entries.size(), 130u);
  for (std::int32_t e = 1; e <= 130; ++e) {
    const KeyedEntry& x = f.entries[static_cast<std::size_t>(e - 1)];
    EXPECT_EQ(x.key, 10 * e);
    EXPECT_EQ(x.length, e);
    EXPECT_EQ(x.first, firsts[static_cast<std::size_t>(e - 1)]);
    EXPECT_EQ(x.data, values(e, e)) << e;
  }
  // Entry 129's data follow the three records of the second block.
  EXPECT_EQ(f.entries[128].first, secondBlock + 3);

  // The engine lists and reads them back.
  KEYFIL = {};
  ASSERT_EQ(open(kRecordFileName, 5), 0);
  std::int32_t count = 0;
  ASSERT_EQ(header(count), 0);
  EXPECT_EQ(count, 130);
  std::vector<std::int32_t> pairs;
  count = 0;
  ASSERT_EQ(list(count, pairs), 0);
  ASSERT_EQ(count, 130);
  for (std::int32_t e = 1; e <= 130; ++e) {
    EXPECT_EQ(pairs[static_cast<std::size_t>(2 * e - 2)], 10 * e);
    EXPECT_EQ(pairs[static_cast<std::size_t>(2 * e - 1)], e);
  }
  std::vector<double> buf(200, -1.0);
  std::int32_t entry = 0, length = 0;
  ASSERT_EQ(read(entry, 1290, length, buf), 0);
  EXPECT_EQ(entry, 129);
  EXPECT_EQ(length, 129);
  EXPECT_EQ(std::vector<double>(buf.begin(), buf.begin() + 129), values(129, 129));
  EXPECT_EQ(buf[129], -1.0);
}

// The engine reads a file written by the test's writer, and the protocol cases: a shorter
// given length reads only that many values, a search finds the first of two equal keys, a
// key that is not there gives 201.
TEST_F(RecordFileTest, ReadsTheOptimisersFileAndSearchesKeys) {
  ASSERT_TRUE(writeKeyedFile(dir.path() + "/" + kRecordFileName,
                             {{5, values(600, 1.0)}, {7, values(3, 2.0)}, {7, values(4, 3.0)}}));
  ASSERT_EQ(open(kRecordFileName, 5), 0);
  std::int32_t count = 0;
  ASSERT_EQ(header(count), 0);
  EXPECT_EQ(count, 3);
  std::vector<double> buf(600, 0.0);
  std::int32_t entry = 0, length = 0;
  ASSERT_EQ(read(entry, 5, length, buf), 0);
  EXPECT_EQ(entry, 1);
  EXPECT_EQ(length, 600);
  EXPECT_EQ(buf, values(600, 1.0));
  entry = 0, length = 2;
  std::fill(buf.begin(), buf.end(), 0.0);
  ASSERT_EQ(read(entry, 7, length, buf), 0);
  EXPECT_EQ(entry, 2);
  EXPECT_EQ(buf[0], 2.0);
  EXPECT_EQ(buf[2], 0.0);  // only the given length
  entry = 0, length = 0;
  EXPECT_EQ(read(entry, 99, length, buf), kRecKeyMissing);
  // A length the buffer cannot hold is refused, not read.
  std::vector<double> small(10, 0.0);
  entry = 1, length = 0;
  EXPECT_EQ(read(entry, 0, length, small), kRecDataRead);
}

// Writing entry 1 starts the file over; rewriting entry 3 of 10 drops the later entries.
TEST_F(RecordFileTest, EntryOneStartsOverAndARewriteDropsTheLaterEntries) {
  std::vector<KeyedEntry> ten;
  for (int e = 1; e <= 10; ++e) ten.push_back({e, values(70, e)});
  ASSERT_TRUE(writeKeyedFile(dir.path() + "/" + kRecordFileName, ten));
  ASSERT_EQ(open(), 0);
  std::int32_t count = 0;
  ASSERT_EQ(header(count), 0);
  const std::int32_t third = readKeyedFile(dir.path() + "/" + kRecordFileName).entries[2].first;
  ASSERT_EQ(write(3, 33, values(70, 9.0)), 0);
  close();
  KeyedFile f = readKeyedFile(dir.path() + "/" + kRecordFileName);
  EXPECT_EQ(f.count, 3);
  EXPECT_EQ(f.entries[2].key, 33);
  EXPECT_EQ(f.entries[2].first, third);  // in place
  EXPECT_EQ(f.entries[2].data, values(70, 9.0));
  EXPECT_EQ(f.entries[1].data, values(70, 2));

  ASSERT_EQ(open(), 0);
  ASSERT_EQ(write(1, 4, values(5, 1.5)), 0);
  close();
  f = readKeyedFile(dir.path() + "/" + kRecordFileName);
  EXPECT_EQ(f.count, 1);
  EXPECT_EQ(f.entries[0].first, 6);
  EXPECT_EQ(f.next, 7);
  // An entry beyond the count plus one is refused and changes nothing.
  ASSERT_EQ(open(), 0);
  EXPECT_EQ(write(3, 1, values(5, 0.0)), kRecDataWrite);
  close();
  EXPECT_EQ(readKeyedFile(dir.path() + "/" + kRecordFileName).count, 1);
}

// The engine's write goes through a copy and a rename: a link placed under the name is
// replaced, never written through, and a failed write leaves the file as it was.
TEST_F(RecordFileTest, AWriteReplacesTheFileAndNeverWritesThroughALink) {
  const std::string victim = dir.path() + "/victim";
  ASSERT_TRUE(writeKeyedFile(victim, {{1, values(600, 1.0)}}));
  const std::vector<char> before = readBytes(victim);
  ASSERT_EQ(::symlink(victim.c_str(), (dir.path() + "/" + kRecordFileName).c_str()), 0);
  ASSERT_EQ(open(kRecordFileName, 5), 0);
  std::int32_t count = 0;
  ASSERT_EQ(header(count), 0);
  close();
  std::vector<double> rec = values(600, 4.0);
  int st = 0;
  writeRecordEntry(2, 17, 600, View<double>(rec.data(), 1, 600), st);
  ASSERT_EQ(st, 0);
  EXPECT_EQ(readBytes(victim), before);
  const KeyedFile f = readKeyedFile(dir.path() + "/" + kRecordFileName);
  ASSERT_EQ(f.count, 2);
  EXPECT_EQ(f.entries[0].data, values(600, 1.0));
  EXPECT_EQ(f.entries[1].key, 17);
  EXPECT_EQ(f.entries[1].data, rec);
  EXPECT_FALSE(fileExists(std::string(kRecordFileName) + ".tmp"));
  // A write the directory refuses: the file and the header kept in memory stay as they were.
  const std::vector<char> now = readBytes(dir.path() + "/" + kRecordFileName);
  writeRecordEntry(9, 1, 600, View<double>(rec.data(), 1, 600), st);
  EXPECT_EQ(st, kRecDataWrite);
  EXPECT_EQ(readBytes(dir.path() + "/" + kRecordFileName), now);
  EXPECT_EQ(KEYFIL.NKEYS(), 2);
}

// A header that does not hold together is a read status, never an index.
TEST_F(RecordFileTest, DamagedHeadersGiveAReadStatus) {
  struct Case {
    int word;
    std::int32_t value;
  };
  for (const Case c : {Case{1, -1}, Case{1, 128 * 126 + 1}, Case{2, 2}, Case{3, 0}, Case{3, 1}}) {
    SCOPED_TRACE(c.word);
    std::vector<char> f = keyedFileBytes({{1, values(8, 1.0)}});
    keyed::put(f, 2, c.word, c.value);
    std::ofstream(dir.path() + "/" + kRecordFileName, std::ios::binary)
        .write(f.data(), static_cast<std::streamsize>(f.size()));
    KEYFIL = {};
    ASSERT_EQ(open(kRecordFileName, 5), 0);
    std::int32_t count = 7;
    EXPECT_EQ(header(count), kRecHeaderRead);
    EXPECT_EQ(count, 0);
    std::vector<std::int32_t> pairs;
    count = 0;
    EXPECT_EQ(list(count, pairs), kRecHeaderRead);
    std::vector<double> buf(8);
    std::int32_t entry = 0, length = 0;
    EXPECT_EQ(read(entry, 1, length, buf), kRecHeaderRead);
    close();
  }
  // A directory that points past the end of the file.
  std::vector<char> f = keyedFileBytes({{1, values(8, 1.0)}});
  keyed::put(f, 2, 3, 4000);
  std::ofstream(dir.path() + "/" + kRecordFileName, std::ios::binary)
      .write(f.data(), static_cast<std::streamsize>(f.size()));
  KEYFIL = {};
  ASSERT_EQ(open(kRecordFileName, 5), 0);
  std::int32_t count = 0;
  EXPECT_EQ(header(count), 0);
  std::vector<std::int32_t> pairs;
  EXPECT_EQ(list(count, pairs), kRecHeaderRead);
  EXPECT_EQ(KEYFIL.CURBLK, 0);
}

}  // namespace
}  // namespace kal::test
