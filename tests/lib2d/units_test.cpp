// The unit table: open modes and statuses, text records, direct-access records.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "lib2d/units.h"
#include "tests/support/scratch.h"

namespace kal {
namespace {

namespace fs = std::filesystem;

// Runs each test in a fresh temporary folder, with the listing in `listing`.
class UnitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.emplace();
    setListingSink(&listing);
  }
  void TearDown() override {
    setListingSink(nullptr);
    closeAllUnits();
    scratch_.reset();
  }
  std::optional<test::ScratchDir> scratch_;
  std::string listing;
};

TEST_F(UnitsTest, OldStatusOnMissingFileGives101AndCreatesNothing) {
  for (int mode : {1, 2, 3, 4, 5, 6}) {
    int st = -7;
    OPNFIL(mode, 3, "FOR003", "OLD ", st);
    EXPECT_EQ(st, 101) << "mode " << mode;
    EXPECT_FALSE(fs::exists("FOR003"));
    EXPECT_FALSE(unitConnected(3));
  }
  int st = -7;
  OPNFIL(10, 3, "FOR003", "OLD", st);  // read-only text: the file layer's own code
  EXPECT_NE(st, 0);
  EXPECT_NE(st, 101);
  EXPECT_FALSE(fs::exists("FOR003"));
}

TEST_F(UnitsTest, ModesWithoutActionAndUnknownModes) {
  for (int mode : {7, 8, 9}) {
    int st = -7;
    OPNFIL(mode, 9, "FOR006", "KEEP", st);
    EXPECT_EQ(st, 0);
  }
  for (int mode : {11, -1}) {
    int st = -7;
    OPNFIL(mode, 9, "X", "UNKNOWN", st);
    EXPECT_EQ(st, -7);
  }
  EXPECT_FALSE(fs::exists("FOR006"));
}

TEST_F(UnitsTest, DirectAccessRecordsLieAt512ByteOffsets) {
  int st = -1;
  OPNFIL(4, 3, "FOR003", "UNKNOWN", st);
  ASSERT_EQ(st, 0);
  ASSERT_TRUE(fs::exists("FOR003"));
  std::vector<unsigned char> rec(512);
  for (int r = 1; r <= 3; ++r) {
    std::memset(rec.data(), r, rec.size());
    ASSERT_EQ(writeRecords(3, r, rec.data(), rec.size()), 0);
  }
  EXPECT_EQ(recordCount(3), 3);
  OPNFIL(0, 3, "", "KEEP", st);
  std::ifstream f("FOR003", std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(f)), {});
  ASSERT_EQ(bytes.size(), 1536u);
  EXPECT_EQ(bytes[1023], 2);
  EXPECT_EQ(bytes[1024], 3);
  EXPECT_EQ(bytes[1535], 3);
}

TEST_F(UnitsTest, ReadPastTheEndOrShortRecordIsAStatus) {
  int st = -1;
  OPNFIL(4, 3, "FOR003", "UNKNOWN", st);
  ASSERT_EQ(st, 0);
  std::vector<unsigned char> data(700, 0xAB);  // one and a half records: the rest is zero-filled
  ASSERT_EQ(writeRecords(3, 1, data.data(), data.size()), 0);
  std::vector<unsigned char> buf(1024, 0x55);
  EXPECT_EQ(readRecords(3, 1, buf.data(), 2), 0);
  EXPECT_EQ(buf[699], 0xAB);
  EXPECT_EQ(buf[700], 0);
  EXPECT_NE(readRecords(3, 3, buf.data(), 1), 0);  // past the end
  for (int k = 0; k < 512; ++k) ASSERT_EQ(buf[static_cast<std::size_t>(k)], 0);
  OPNFIL(0, 3, "", "KEEP", st);
  // A file cut inside a record: the short record is a status.
  fs::resize_file("FOR003", 800);
  OPNFIL(5, 3, "FOR003", "OLD", st);
  ASSERT_EQ(st, 0);
  EXPECT_EQ(readRecords(3, 1, buf.data(), 1), 0);
  EXPECT_NE(readRecords(3, 2, buf.data(), 1), 0);
  EXPECT_NE(writeRecords(3, 1, data.data(), 512), 0);  // read-only unit
  EXPECT_NE(readRecords(4, 1, buf.data(), 1), 0);      // unit not connected
}

TEST_F(UnitsTest, TextRecordsAndSequentialTruncation) {
  int st = -1;
  OPNFIL(2, 11, "REMESH.SCR", "UNKNOWN", st);
  ASSERT_EQ(st, 0);
  writeLine(11, "first");
  writeLine(11, "second");
  writeLine(11, "third");
  OPNFIL(0, 11, "", "KEEP", st);
  // Reopen and write one record: the file ends after it.
  OPNFIL(2, 11, "REMESH.SCR", "UNKNOWN", st);
  writeLine(11, "new");
  OPNFIL(0, 11, "", "KEEP", st);
  OPNFIL(2, 11, "REMESH.SCR", "OLD", st);
  std::string line;
  ASSERT_EQ(readLine(11, line), 0);
  EXPECT_EQ(line, "new");
  EXPECT_EQ(readLine(11, line), -1);
  OPNFIL(0, 11, "", "DELETE", st);
  EXPECT_FALSE(fs::exists("REMESH.SCR"));
}

TEST_F(UnitsTest, ReplaceAndNewStatuses) {
  { std::ofstream("A.DAT") << "old contents\n"; }
  int st = -1;
  OPNFIL(2, 12, "A.DAT", "NEW", st);
  EXPECT_NE(st, 0);
  OPNFIL(2, 12, "A.DAT", "REPLACE", st);
  ASSERT_EQ(st, 0);
  std::string line;
  EXPECT_EQ(readLine(12, line), -1);
  OPNFIL(0, 12, "", "KEEP", st);
  EXPECT_EQ(fs::file_size("A.DAT"), 0u);
  // A blank-padded name field names the file without its blanks.
  OPNFIL(2, 12, "A.DAT      ", "OLD ", st);
  EXPECT_EQ(st, 0);
}

TEST_F(UnitsTest, UnformattedRecordsRoundTrip) {
  int st = -1;
  OPNFIL(3, 14, "U.BIN", "REPLACE", st);
  ASSERT_EQ(st, 0);
  std::int32_t a[3] = {1, -2, 3};
  double x = 2.5;
  ASSERT_EQ(writeUnformatted(14, a, sizeof a), 0);
  ASSERT_EQ(writeUnformatted(14, &x, sizeof x), 0);
  rewindUnit(14);
  std::int32_t b[3] = {};
  double y = 0;
  std::size_t got = 0;
  ASSERT_EQ(readUnformatted(14, b, sizeof b, got), 0);
  EXPECT_EQ(got, sizeof b);
  EXPECT_EQ(b[1], -2);
  ASSERT_EQ(readUnformatted(14, &y, sizeof y, got), 0);
  EXPECT_EQ(y, 2.5);
  EXPECT_EQ(readUnformatted(14, &y, sizeof y, got), -1);
}

// A control file is read only from a regular file: a pipe (which would block the open) or
// a link to an endless device is refused at once, listed once per name; a folder is
// refused without a line (its open fails as it always did).
TEST_F(UnitsTest, OnlyRegularFilesAreConnected) {
  ASSERT_EQ(::mkfifo("PIPE.DAT", 0600), 0);
  fs::create_symlink("/dev/zero", "ZERO.DAT");
  fs::create_directory("DIR.DAT");
  for (int mode : {1, 2, 10}) {
    int st = 0;
    OPNFIL(mode, 21, "PIPE.DAT", "OLD", st);
    EXPECT_EQ(st, ENXIO) << "mode " << mode;
    OPNFIL(mode, 21, "ZERO.DAT", "OLD", st);
    EXPECT_EQ(st, ENXIO) << "mode " << mode;
    EXPECT_FALSE(unitConnected(21));
  }
  int st = 0;
  OPNFIL(2, 21, "DIR.DAT", "UNKNOWN", st);
  EXPECT_EQ(st, EISDIR);
  OPNFIL(10, 21, "DIR.DAT", "OLD", st);
  EXPECT_EQ(st, EISDIR);
  EXPECT_EQ(listing,
            " *WARNING: PIPE.DAT is not a regular file (a pipe or a device); it is not used\n"
            " *WARNING: ZERO.DAT is not a regular file (a pipe or a device); it is not used\n");
  // The same refusals outside the unit table.
  EXPECT_EQ(openInputFile("PIPE.DAT"), nullptr);
  EXPECT_EQ(openInputFile("MISSING.DAT"), nullptr);
  { std::ofstream("PLAIN.DAT") << "4\n"; }
  std::FILE* f = openInputFile("PLAIN.DAT");
  ASSERT_NE(f, nullptr);
  int v = 0;
  EXPECT_EQ(std::fscanf(f, "%d", &v), 1);
  EXPECT_EQ(v, 4);
  std::fclose(f);
  // A new listing lists again.
  setListingSink(&listing);
  listing.clear();
  OPNFIL(10, 21, "PIPE.DAT", "OLD", st);
  EXPECT_NE(listing.find("PIPE.DAT is not a regular file"), std::string::npos) << listing;
}

// A record longer than the bound (a file of one endless line) is not taken into memory: the
// read fails with a line naming the file, and the unit reads nothing more.
TEST_F(UnitsTest, RecordsLongerThanTheBoundAreNotRead) {
  {
    std::ofstream out("LONG.DAT");
    out << "1\n"
        << std::string(kMaxLineLength, 'x') << "\n"
        << std::string(kMaxLineLength + 1, 'y') << "\n2\n";
  }
  int st = -1;
  OPNFIL(10, 22, "LONG.DAT", "OLD", st);
  ASSERT_EQ(st, 0);
  std::string line;
  EXPECT_EQ(readLine(22, line), 0);
  EXPECT_EQ(line, "1");
  EXPECT_EQ(readLine(22, line), 0);  // exactly at the bound
  EXPECT_EQ(line.size(), kMaxLineLength);
  EXPECT_TRUE(listing.empty()) << listing;
  EXPECT_EQ(readLine(22, line), EOVERFLOW);
  EXPECT_TRUE(line.empty());
  EXPECT_EQ(readLine(22, line), EOVERFLOW);
  EXPECT_EQ(listing,
            " *WARNING: LONG.DAT holds a line longer than 65536 characters; it is read"
            " no further\n");
}

// An output file is never written through a link planted at its name: a unit that may
// create its file puts a file of its own in the link's place; the whole-file writer writes
// beside the name and renames, whatever links stand at either name.
TEST_F(UnitsTest, OutputFilesAreNotWrittenThroughLinks) {
  { std::ofstream("TARGET.TXT") << "precious\n"; }
  for (const char* status : {"UNKNOWN", "REPLACE", "NEW"}) {
    fs::create_symlink("TARGET.TXT", "OUT.DAT");
    int st = -1;
    OPNFIL(2, 23, "OUT.DAT", status, st);
    ASSERT_EQ(st, 0) << status;
    EXPECT_EQ(writeLine(23, "new"), 0);
    OPNFIL(0, 23, "", "KEEP", st);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status("OUT.DAT"))) << status;
    EXPECT_EQ(test::slurp("OUT.DAT"), "new\n");
    fs::remove("OUT.DAT");
  }
  // A file read as it stands may still be reached through a link.
  fs::create_symlink("TARGET.TXT", "IN.DAT");
  int st = -1;
  OPNFIL(10, 23, "IN.DAT", "OLD", st);
  EXPECT_EQ(st, 0);
  OPNFIL(0, 23, "", "KEEP", st);

  fs::create_symlink("TARGET.TXT", "TABLE.DAT");
  fs::create_symlink("TARGET.TXT", "TABLE.DAT.tmp");
  EXPECT_EQ(replaceFile("TABLE.DAT", "table\n"), 0);
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status("TABLE.DAT")));
  EXPECT_FALSE(fs::exists(fs::symlink_status("TABLE.DAT.tmp")));
  EXPECT_EQ(test::slurp("TABLE.DAT"), "table\n");
  EXPECT_EQ(test::slurp("TARGET.TXT"), "precious\n");
  // A temporary file that cannot be made leaves the old file as it was.
  fs::create_directory("TABLE.DAT.tmp");
  EXPECT_NE(replaceFile("TABLE.DAT", "other\n"), 0);
  EXPECT_EQ(test::slurp("TABLE.DAT"), "table\n");
}

TEST_F(UnitsTest, ListOnceListsALineOncePerListing) {
  listOnce(" a");
  listOnce(" b");
  listOnce(" a");
  EXPECT_EQ(listing, " a\n b\n");
  setListingSink(&listing);
  listOnce(" a");
  EXPECT_EQ(listing, " a\n b\n a\n");
}

}  // namespace
}  // namespace kal
