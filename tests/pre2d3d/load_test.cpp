/*
 * Checks the reading side of the step database by loading files written by the test builder and
 * comparing the result with the arrays they were made from. The usual order is open, op0, step
 * header, data, because op0 fills the global HEAD that supplies the step count and the start
 * index. A positive index names a table entry directly, while 0 asks for a lookup by step number.
 * Tests that loop over cases reset the global blocks at the start of each one, so that nothing
 * carries over from the previous file.
 */
#include <cmath>
#include <cstring>

#include "tests/pre2d3d/db_fixture.h"

namespace kal::dbtest {
namespace {

using test::DatabaseImage;
using test::ModelSetup;
using test::StepImage;

// The same setup is built twice, once in memory as the expected result and once into the file, so
// the loaded arrays can be compared with model.step element by element.
TEST_F(DbFile, BuilderStartStepLoadsBitForBitThroughSizeQueryAndLoad) {
  ModelSetup setup;
  setup.nx = 5;
  setup.ny = 3;
  test::DynArray di, dr;
  di.ivalues = {4, 4, 4, 4, 4, 9, 1};
  di.attr[0] = 7;
  dr.real = true;
  // The negative zeros show whether the sign bit survives storage, which sameBits detects and an
  // ordinary comparison would not.
  dr.rvalues = {0.5, -0.0, -0.0, -0.0, -0.0, 2.0};
  dr.attr[3] = -2;
  setup.dynamic = {di, dr};
  const test::BuiltModel model = test::buildModel(setup);
  ASSERT_TRUE(test::writeDatabase(path, setup));

  int nint = 0, nreal = 0, hsize = 0, version = 0, st = -1;
  DBSIZE(path, setup.stepNo, nint, nreal, hsize, version, st);
  ASSERT_EQ(st, 0) << listing;
  EXPECT_EQ(nint, static_cast<int>(model.step.iwork.size()));
  EXPECT_EQ(nreal, static_cast<int>(model.step.rwork.size()));
  EXPECT_EQ(hsize, 334);  // 3 objects x 100 + 34
  EXPECT_EQ(version, 11000);

  // The start-up sequence: header, step table, step header, data, dynamic arrays, with
  // arrays sized exactly as the size query says (the stored streams are longer).
  openDb(5);
  ASSERT_EQ(op0(), 0);
  EXPECT_EQ(VERSION.kind, 23);
  EXPECT_EQ(HEAD.NSTEP(), 1);
  EXPECT_EQ(HEAD.startIndex(), 1);
  EXPECT_EQ(HEAD.text(1, 27), setup.title);
  std::vector<std::int32_t> tab;
  ASSERT_EQ(table(tab), 0);
  EXPECT_EQ(tab[1], setup.stepNo);
  EXPECT_GT(tab[3], 0);
  std::vector<double> h(static_cast<std::size_t>(hsize));
  int index = HEAD.startIndex();
  ASSERT_EQ(header(index, 0, h), 0);
  // The filler of -1 makes elements that the load fails to write show up in the comparison below.
  std::vector<std::int32_t> iw(static_cast<std::size_t>(nint), -1);
  std::vector<double> rw(static_cast<std::size_t>(nreal), -1.0);
  int isize = 0, rsize = 0;
  ASSERT_EQ(data(index, 0, h, iw, isize, rw, rsize), 0);
  EXPECT_EQ(isize, nint);
  EXPECT_EQ(rsize, nreal);
  EXPECT_EQ(iw, model.step.iwork);
  EXPECT_TRUE(sameBits(rw, model.step.rwork));
  EXPECT_EQ(h[6], nint);
  EXPECT_EQ(h[8], 2.0);
  EXPECT_EQ(DBIS_EXT.DimStep, 2);
  EXPECT_EQ(DBIS_EXT.VerStep, 11000);
  // The item directory at the head of the integer part: 70 and 140 items.
  EXPECT_EQ((iw[1] - iw[0]) / 2, 70);
  // A directory item takes two words, so 140 items mean a gap of 280 words between the two starts.
  EXPECT_EQ((iw[2] - iw[1]) / 2, 140);

  // Puts the dynamic arrays into the shared store that DYNIGP, DYNRGP and DYNINF read from, so it
  // has to come before them.
  ASSERT_EQ(dyn(index, 0), 0);
  int n = 0;
  std::int32_t attr[4];
  std::vector<std::int32_t> vi(7);
  DYNIGP(1, 1, vi.data(), n, attr, st);
  ASSERT_EQ(st, 0);
  EXPECT_EQ(vi, di.ivalues);
  EXPECT_EQ(attr[0], 7);
  std::vector<double> vr(6);
  DYNRGP(1, 1, vr.data(), n, attr, st);
  ASSERT_EQ(st, 0);
  EXPECT_TRUE(sameBits(vr, dr.rvalues));
  EXPECT_EQ(attr[3], -2);
  int ni = 0, mi = 0, nr = 0, mr = 0;
  DYNINF(ni, mi, nr, mr);
  EXPECT_EQ(ni, 1);
  EXPECT_EQ(mi, 7);
  EXPECT_EQ(nr, 1);
  EXPECT_EQ(mr, 6);
}

// Every storage form of the format, written by the builder's own writer.
struct FormCase {
  int dim, ver;
  const char* name;
};

TEST_F(DbFile, EveryStorageFormLoadsTheSameArrays) {
  // The versions are pairs on either side of each change of form: 3109 and 3110 in 2D, 999 and
  // 1000, then 5999 and 6000 in 3D.
  const FormCase cases[] = {{2, 3109, "2D plain"},   {2, 3110, "2D encoded"},
                            {3, 999, "3D plain"},    {3, 1000, "3D encoded"},
                            {3, 5999, "3D encoded"}, {3, 6000, "3D item blocks"}};
  for (const FormCase& c : cases) {
    SCOPED_TRACE(c.name);
    resetDatabaseBlocks();
    StepImage s;
    s.dim = c.dim;
    s.ver = c.ver;
    s.stepNo = -1;
    s.header.assign(40, 1.5);
    // Both arrays start with a long run of one value and go on with changing values, so an encoded
    // form has to handle both kinds of stretch.
    for (int i = 0; i < 300; ++i) s.iwork.push_back(i < 150 ? 3 : i % 7);
    for (int i = 0; i < 200; ++i) s.rwork.push_back(i < 100 ? 0.25 : std::sin(i));
    if (c.ver >= 6000) {
      // Each item is a start position and a length. The second one is empty and shares its start,
      // 151, with the third, so the three still cover exactly 300 integers.
      s.intItems = {{1, 150}, {151, 0}, {151, 150}};
      s.realItems = {{1, 100}, {101, 100}};
    }
    DatabaseImage db;
    db.steps = {s};
    ASSERT_TRUE(test::writeDatabaseFile(path, db));
    openDb(5);
    ASSERT_EQ(op0(), 0);
    std::vector<double> h(40);
    int index = 0;
    ASSERT_EQ(header(index, -1, h), 0);
    EXPECT_EQ(index, 1);
    // -9 occurs in neither stored array, so an element that still holds it was not written.
    std::vector<std::int32_t> iw(300, -9);
    std::vector<double> rw(200, -9.0);
    int is = 0, rs = 0;
    ASSERT_EQ(data(index, -1, h, iw, is, rw, rs), 0);
    EXPECT_EQ(is, 300);
    EXPECT_EQ(rs, 200);
    EXPECT_EQ(iw, s.iwork);
    EXPECT_TRUE(sameBits(rw, s.rwork));
    if (c.ver >= 6000) {
      // Only the real item that starts at 101, placed at position 1; no integer items.
      std::vector<std::int32_t> iw2(300, -9);
      std::vector<double> rw2(200, -9.0);
      // Operation 30 + 101 = 131 selects by start position. Reals 101 to 200 land in rw2[0] to
      // rw2[99], and rw2[100] keeps its filler.
      ASSERT_EQ(data(index, -1, h, iw2, is, rw2, rs, 30 + 101), 0);
      EXPECT_EQ(iw2[0], -9);
      EXPECT_EQ(rw2[0], s.rwork[100]);
      EXPECT_EQ(rw2[99], s.rwork[199]);
      EXPECT_EQ(rw2[100], -9.0);
    }
    // The next case rewrites the same path and opens unit 3 again, so the unit has to be released
    // here.
    closeDb();
  }
}

struct KindCase {
  const char* magic;
  const char* version;
  int status, kind, dbVersion;
};

TEST_F(DbFile, KindAndVersionOfTheHeader) {
  // For a readable version with status 0 the number is the version times 1000: 9.01 gives 9010,
  // and 3.1.1 gives 3100 because its third part does not count. Unreadable text after a known
  // magic gives 10000. An unknown magic still returns status 0 and is told apart only by kind 0
  // and the listing message.
  const KindCase cases[] = {
      {"MOXT-KALTRO-2D-DB450", " 3.0    ", 100, 2, 9100},
      {"MOXT-KALTRO-2D-DB720", " 4.0    ", 301, 2, 4000 * 0 + 9100},
      {"MOXT-KALTRO-2D-DB450", " 5.0    ", 0, 2, 5000},
      {"MOXT-KALTRO-2D-DB450", " 5.0 CNV", 0, 2, 5000},
      {"MOXT-KALTRO-2D-DB450", " 9.01   ", 0, 2, 9010},
      {"MOXT-KALTRO-3D-DB230", " 2.0    ", 100, 3, 6100},
      {"MOXT-KALTRO-3D-DB230", " 2.3    ", 301, 3, 2300},
      {"MOXT-KALTRO-3D-DB230", " 3.1.1  ", 0, 3, 3100},
      {"MOXT-KALTRO-23-DB100", "12.00   ", 0, 23, 12000},
      {"MOXT-KAL-3D-DB100-00", "11.10   ", 0, 23, 11100},
      {"MOXT-KAL-2D-DB100-00", "junk    ", 0, 23, 10000},
      {"NOT-A-DATABASE-MAGIC", "11.00   ", 0, 0, 0},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(std::string(c.magic) + c.version);
    resetDatabaseBlocks();
    listing.clear();
    DatabaseImage db;
    db.magic = c.magic;
    db.version = c.version;
    StepImage s;
    s.header.assign(16, 0.0);
    s.iwork = {1, 2, 3};
    s.rwork = {1.0};
    db.steps = {s};
    ASSERT_TRUE(test::writeDatabaseFile(path, db));
    openDb(5);
    EXPECT_EQ(op0(), c.status);
    EXPECT_EQ(VERSION.kind, c.kind);
    EXPECT_EQ(VERSION.version, c.dbVersion);
    // Works in both directions: the message must appear for kind 0 and must be absent for every
    // other kind.
    EXPECT_EQ(listing.find("Error on getting DB Version") != std::string::npos, c.kind == 0);
    // Steps of an old 2D file are expected to take their version from the file header, so VerStep
    // must equal the database version.
    if (c.status == 0 && c.kind == 2) {
      std::vector<double> h(16);
      int index = 1;
      ASSERT_EQ(header(index, 0, h), 0);
      EXPECT_EQ(DBIS_EXT.DimStep, 2);
      EXPECT_EQ(DBIS_EXT.VerStep, c.dbVersion);
    }
    closeDb();
  }
}

// The expected length is h[0] * h[9] plus an extra part. With 3 x 100 = 300, a zero in h[12] gives
// 308 at version 4999 and 334 at 5000, while 40 in h[12] gives 340.
TEST_F(DbFile, SizeQueryHeaderLengthsAndStepZero) {
  struct SizeCase {
    int ver;
    double h13;
    int hsize;
  };
  for (SizeCase c : {SizeCase{4999, 0, 308}, SizeCase{5000, 0, 334}, SizeCase{11000, 40, 340}}) {
    resetDatabaseBlocks();
    DatabaseImage db;
    StepImage s;
    s.ver = c.ver;
    s.stepNo = 0;
    s.header.assign(16, 0.0);
    s.header[0] = 3;
    s.header[9] = 100;
    s.header[12] = c.h13;
    s.iwork = {1, 2, 3, 4};
    s.rwork = {1.0, 2.0};
    db.steps = {s};
    ASSERT_TRUE(test::writeDatabaseFile(path, db));
    int ni = 0, nr = 0, hs = 0, v = 0, st = -1;
    // A start step numbered 0 is sized like any other step.
    DBSIZE(path, 0, ni, nr, hs, v, st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(hs, c.hsize);
    EXPECT_EQ(ni, 4);
    EXPECT_EQ(nr, 2);
    EXPECT_EQ(v, c.ver);
  }
  int ni = 0, nr = 0, hs = 0, v = 0, st = -1;
  DBSIZE("/nonexistent/FOR003", -1, ni, nr, hs, v, st);
  EXPECT_EQ(st, kStatusFileMissing);
}

TEST_F(DbFile, LookupBySupersededAndRepeatedStepNumbers) {
  DatabaseImage db;
  for (int k = 0; k < 4; ++k) {
    StepImage s;
    s.stepNo = k == 3 ? 2 : k;  // step 2 twice: entries 3 and 4
    // Entry 3, the first of the two entries for step 2, is the superseded one; entry 4 stays
    // valid.
    s.superseded = k == 2;
    s.header.assign(16, k);
    s.iwork = {k, k};
    s.rwork = {1.0 * k};
    db.steps.push_back(s);
  }
  ASSERT_TRUE(test::writeDatabaseFile(path, db));
  openDb(5);
  ASSERT_EQ(op0(), 0);
  std::vector<std::int32_t> tab;
  ASSERT_EQ(table(tab), 0);
  EXPECT_EQ(tab[20 + 3], 0);  // the superseded entry is listed
  std::vector<double> h(16);
  std::vector<std::int32_t> iw(2);
  std::vector<double> rw(1);
  int index = 3, is = 0, rs = 0;
  // 202 reports an entry that exists but is superseded, 201 below a step number that is not in the
  // table.
  EXPECT_EQ(data(index, 0, h, iw, is, rw, rs), 202);
  index = 0;
  EXPECT_EQ(header(index, 7, h), 201);
  // With an empty cache the earlier entry wins; with its block cached, too (one block).
  DINDEX.cachedBlock = 0;
  index = 0;
  // The lookup stops at entry 3 although it is superseded, and its header still reads; it is the
  // data operation that refuses such an entry.
  ASSERT_EQ(header(index, 2, h), 0);
  EXPECT_EQ(index, 3);
}

}  // namespace
}  // namespace kal::dbtest
