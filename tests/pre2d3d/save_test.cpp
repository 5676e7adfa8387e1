#include <cmath>
#include <cstring>
#include <limits>

#include "tests/pre2d3d/db_fixture.h"

namespace kal::dbtest {
namespace {

using test::DatabaseImage;
using test::StepImage;

// A database holding a start step (number -1) whose run continues with steps 1, 2, ...
class SaveFile : public DbFile {
 protected:
  void startDatabase(int keep) {
    test::ModelSpec spec;
    spec.keepInterval = keep;
    test::DynArray dr;
    dr.real = true;
    dr.rvalues = {1.0, 1.0, 1.0, 1.0, 3.0};
    dr.attr[1] = 5;
    spec.dynamic = {dr};
    ASSERT_TRUE(test::writeDatabase(path, spec));
    openDb();
    ASSERT_EQ(op0(), 0);
    int index = HEAD.startIndex();
    std::vector<double> h(334);
    ASSERT_EQ(header(index, 0, h), 0);
    ASSERT_EQ(dyn(index, 0), 0);
    DBSETS(1, 1, keep, 1, 1, 2, 11000);
  }
  // Step k's arrays: runs, mixed-sign zeros, NaN, distinct values.
  static void stepArrays(int k, std::vector<double>& h, std::vector<std::int32_t>& iw,
                         std::vector<double>& rw) {
    h.assign(334, 0.0);
    h[0] = 3;
    h[2] = k;
    h[9] = 100;
    h[12] = 34;
    iw.assign(static_cast<std::size_t>(1000 + 10 * k), 7);
    for (std::size_t i = 0; i < iw.size(); i += 3) iw[i] = static_cast<std::int32_t>(i) * k;
    rw.assign(static_cast<std::size_t>(700 + 5 * k), 0.0);
    for (std::size_t i = 0; i < rw.size(); ++i)
      rw[i] = i % 5 == 0 ? -0.0 : (i % 7 == 0 ? std::sqrt(double(i)) + k : 0.0);
    rw[3] = std::numeric_limits<double>::quiet_NaN();
  }
  int saveStep(int k, int index = 0) {
    std::vector<double> h, rw;
    std::vector<std::int32_t> iw;
    stepArrays(k, h, iw, rw);
    DBIS.StepNo() = k;
    return save(index, k, h, iw, rw);
  }
  void expectStep(int index, int k) {
    std::vector<double> h, rw, h2(334);
    std::vector<std::int32_t> iw;
    stepArrays(k, h, iw, rw);
    std::vector<std::int32_t> iw2(iw.size(), -1);
    std::vector<double> rw2(rw.size(), -1.0);
    int is = 0, rs = 0;
    int idx = index;
    ASSERT_EQ(header(idx, 0, h2), 0) << "step " << k;
    ASSERT_EQ(data(idx, 0, h2, iw2, is, rw2, rs), 0) << "step " << k;
    EXPECT_EQ(is, static_cast<int>(iw.size()));
    EXPECT_EQ(iw2, iw) << "step " << k;
    EXPECT_TRUE(sameBits(rw2, rw)) << "step " << k;
    EXPECT_EQ(h2[2], k);
    EXPECT_EQ(h2[6], is);
    EXPECT_EQ(h2[7], rs);
  }
};

TEST_F(SaveFile, SaveLeavesCallerArraysUnchangedAndLoadsThemBack) {
  startDatabase(5);
  std::vector<double> h, rw;
  std::vector<std::int32_t> iw;
  stepArrays(1, h, iw, rw);
  const auto h0 = h;
  const auto iw0 = iw;
  const auto rw0 = rw;
  int index = 0;
  DBIS.StepNo() = 1;
  ASSERT_EQ(save(index, 1, h, iw, rw), 0);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(iw, iw0);
  EXPECT_TRUE(sameBits(rw, rw0));
  for (std::size_t i = 0; i < h.size(); ++i) {
    if (i < 6 || i > 8) {
      ASSERT_EQ(h[i], h0[i]);
    }
  }
  EXPECT_EQ(h[6], static_cast<double>(iw.size()));
  EXPECT_EQ(h[8], 2.0);
  closeDb();

  resetDatabaseBlocks();
  openDb(5);
  ASSERT_EQ(op0(), 0);
  EXPECT_EQ(HEAD.NSTEP(), 2);
  expectStep(2, 1);
  // The dynamic arrays went with the step.
  int idx = 2;
  MDBCOM.realData[0].clear();
  ASSERT_EQ(dyn(idx, 0), 0);
  std::vector<double> v(5);
  int n = 0, st = -1;
  std::int32_t attr[4];
  DYNRGP(1, 1, v.data(), n, attr, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(v[4], 3.0);
  EXPECT_EQ(attr[1], 5);
}

TEST_F(SaveFile, KeepIntervalFiveLeavesStartStepEveryFifthAndLastStep) {
  startDatabase(5);
  const std::int32_t firstFree = HEAD.nextFree();
  ASSERT_EQ(saveStep(1), 0);
  const std::int32_t stepRecords = HEAD.nextFree() - firstFree;
  for (int k = 2; k <= 6; ++k) ASSERT_EQ(saveStep(k), 0) << k;
  closeDb();
  resetDatabaseBlocks();
  openDb(5);
  ASSERT_EQ(op0(), 0);
  std::vector<std::int32_t> tab;
  ASSERT_EQ(table(tab), 0);
  ASSERT_EQ(HEAD.NSTEP(), 7);
  const int stepNo[7] = {-1, 1, 2, 3, 4, 5, 6};
  const bool kept[7] = {true, false, false, false, false, true, true};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(tab[static_cast<std::size_t>(10 * i + 1)], stepNo[i]);
    EXPECT_EQ(tab[static_cast<std::size_t>(10 * i + 3)] > 0, kept[i]) << "entry " << i + 1;
    EXPECT_EQ(tab[static_cast<std::size_t>(10 * i + 4)] > 0, kept[i]) << "entry " << i + 1;
  }
  expectStep(6, 5);
  expectStep(7, 6);
  // Superseded records are reused: the file holds the start step and at most three
  // step images (two alternating places and the kept step 5), not six.
  EXPECT_LE(HEAD.nextFree(), firstFree + 3 * (stepRecords + 2));
  EXPECT_GT(HEAD.nextFree(), firstFree);
}

TEST_F(SaveFile, SavingTheLastStepNumberAgainReplacesIt) {
  startDatabase(1);
  ASSERT_EQ(saveStep(1), 0);
  ASSERT_EQ(saveStep(2), 0);
  // Step 2 again, with step 3's arrays.
  std::vector<double> h, rw;
  std::vector<std::int32_t> iw;
  stepArrays(3, h, iw, rw);
  int index = 0;
  DBIS.StepNo() = 2;
  ASSERT_EQ(save(index, 2, h, iw, rw), 0);
  EXPECT_EQ(index, 3);
  EXPECT_EQ(HEAD.NSTEP(), 3);
  closeDb();
  resetDatabaseBlocks();
  openDb(5);
  ASSERT_EQ(op0(), 0);
  expectStep(2, 1);
  std::vector<double> h2(334), rw2(rw.size());
  std::vector<std::int32_t> iw2(iw.size());
  int idx = 0, is = 0, rs = 0;
  ASSERT_EQ(header(idx, 2, h2), 0);
  EXPECT_EQ(idx, 3);
  ASSERT_EQ(data(idx, 2, h2, iw2, is, rw2, rs), 0);
  EXPECT_EQ(iw2, iw);
}

TEST_F(SaveFile, WriteFaultAnywhereInASaveLeavesEveryEarlierStepLoadable) {
  int faultsSeen = 0;
  for (int fault = 1; fault < 60; ++fault) {
    SCOPED_TRACE(fault);
    closeDb();
    resetDatabaseBlocks();
    startDatabase(2);
    for (int k = 1; k <= 4; ++k) ASSERT_EQ(saveStep(k), 0);
    setDatabaseWriteFault(fault);
    int st = saveStep(5);
    setDatabaseWriteFault(0);
    if (st == 0) break;  // the save had fewer writes than the fault number
    ++faultsSeen;
    EXPECT_NE(saveStatusText(st), "");
    closeDb();
    resetDatabaseBlocks();
    openDb(5);
    ASSERT_EQ(op0(), 0);
    const int nstep = HEAD.NSTEP();
    ASSERT_TRUE(nstep == 5 || nstep == 6);
    std::vector<std::int32_t> tab;
    ASSERT_EQ(table(tab), 0);
    // The last step on disk is whole, and so is every step still marked valid.
    EXPECT_GT(tab[static_cast<std::size_t>(10 * (nstep - 1) + 3)], 0);
    for (int i = 2; i <= nstep; ++i) {
      if (tab[static_cast<std::size_t>(10 * (i - 1) + 3)] > 0)
        expectStep(i, tab[static_cast<std::size_t>(10 * (i - 1) + 1)]);
    }
  }
  EXPECT_GT(faultsSeen, 5);
}

TEST_F(DbFile, NewStepTableAndIndexBlocksOpenAtTheNextFreeRecord) {
  // A fresh database written by explicit index 1: block 1 at records 4-16, data at 17.
  { std::ofstream(path, std::ios::binary); }
  openDb();
  DBSETS(1, 1, 1000000, 1, 1, 2, 11000);
  std::vector<double> h = {1.0}, rw = {2.0};
  std::vector<std::int32_t> iw = {3};
  int index = 1;
  ASSERT_EQ(save(index, 1, h, iw, rw), 0);
  EXPECT_EQ(DINDEX.idx(1, 1), 4);
  EXPECT_EQ(DINDEX.entry(1, 11), 17);
  EXPECT_EQ(HEAD.NSTEP(), 1);
  auto b = bytes();
  EXPECT_EQ(std::string(b.data(), 20), "MOXT-KAL-2D-DB100-00");

  auto check = [&](int entry) {
    const std::int32_t before = HEAD.nextFree();
    DBIS.StepNo() = entry;
    int idx = 0;
    ASSERT_EQ(save(idx, entry, h, iw, rw), 0);
    ASSERT_EQ(idx, entry);
    if (entry == 129) {
      EXPECT_EQ(DINDEX.idx(1, 2), before);
      EXPECT_EQ(DINDEX.entry(1, 11), before + 13);
    } else {
      EXPECT_EQ(DINDEX.idx(1, 128), before);
      EXPECT_EQ(DINDEX.idx(2, 1), before + 1);
      EXPECT_EQ(DINDEX.entry(1, 11), before + 14);
    }
  };
  for (int entry = 2; entry <= 16257; ++entry) {
    if (entry == 129 || entry == 16257) {
      check(entry);
      continue;
    }
    DBIS.StepNo() = entry;
    int idx = 0;
    rw[0] = entry;
    ASSERT_EQ(save(idx, entry, h, iw, rw), 0) << entry;
  }
  closeDb();
  resetDatabaseBlocks();
  openDb(5);
  ASSERT_EQ(op0(), 0);
  EXPECT_EQ(HEAD.NSTEP(), 16257);
  std::vector<double> h2(1), rw2(1);
  std::vector<std::int32_t> iw2(1);
  for (int entry : {1, 128, 129, 16256, 16257}) {
    int idx = entry, is = 0, rs = 0;
    int st = data(idx, 0, h2, iw2, is, rw2, rs);
    EXPECT_EQ(st, entry == 16257 ? 0 : 202) << entry;  // the others superseded
  }
  int idx = 0;
  ASSERT_EQ(header(idx, 16256, h2), 0);
  EXPECT_EQ(idx, 16256);
}

TEST_F(DbFile, StepLimitLeavesTheFileUnchanged) {
  DatabaseImage db;
  StepImage s;
  s.header.assign(16, 0.0);
  s.iwork = {1};
  s.rwork = {1.0};
  db.steps = {s};
  ASSERT_TRUE(test::writeDatabaseFile(path, db));
  const auto before = bytes();
  openDb();
  ASSERT_EQ(op0(), 0);
  // A header at the step limit: 200 index blocks of 127 step-table blocks of 128 steps.
  HEAD.NSTEP() = 3251200;
  DINDEX.idx(200, 127) = 4;
  DINDEX.cachedBlock = 0;
  DBSETS(1, 5, 1, 1, 1, 2, 11000);
  std::vector<double> h(16), rw = {2.0};
  std::vector<std::int32_t> iw = {3};
  int index = 0;
  EXPECT_EQ(save(index, 5, h, iw, rw), 1);
  EXPECT_NE(listing.find("ERROR: Step limit exceeded!!"), std::string::npos);
  EXPECT_EQ(HEAD.NSTEP(), 3251200);
  closeDb();
  EXPECT_EQ(bytes(), before);
}

TEST_F(DbFile, BadDimensionIsRefusedBeforeAnyWrite) {
  DatabaseImage db;
  StepImage s;
  s.header.assign(16, 0.0);
  s.iwork = {1};
  s.rwork = {1.0};
  db.steps = {s};
  ASSERT_TRUE(test::writeDatabaseFile(path, db));
  const auto before = bytes();
  openDb();
  ASSERT_EQ(op0(), 0);
  DBSETS(1, 5, 1, 1, 1, 4, 11000);
  std::vector<double> h(16), rw = {2.0};
  std::vector<std::int32_t> iw = {3};
  int index = 0;
  EXPECT_EQ(save(index, 5, h, iw, rw), 222);
  closeDb();
  EXPECT_EQ(bytes(), before);
  EXPECT_EQ(saveStatusText(113), "Integer Array Output Error");
  EXPECT_EQ(saveStatusText(116), "Dynamic Array Output Error");
}

TEST_F(DbFile, SaveByIndexConvertsAnOldKind) {
  DatabaseImage db;
  db.magic = "MOXT-KALTRO-2D-DB450";
  db.version = " 9.00   ";
  for (int k = 0; k < 2; ++k) {
    StepImage s;
    s.dim = 2;
    s.ver = 9000;
    s.stepNo = k;
    s.header.assign(16, 0.0);
    s.iwork = {k, k, k, k, k, 1};
    s.rwork = {0.5, 0.5, 0.5, 0.5};
    db.steps.push_back(s);
  }
  ASSERT_TRUE(test::writeDatabaseFile(path, db));
  openDb();
  ASSERT_EQ(op0(), 0);
  EXPECT_EQ(VERSION.kind, 2);
  DBSETS(1, 2, 1, 1, 1, 2, 11000);
  std::vector<double> h(16), rw = {2.0, 2.0};
  std::vector<std::int32_t> iw = {3, 4};
  int index = 3;
  ASSERT_EQ(save(index, 2, h, iw, rw), 0);
  closeDb();
  resetDatabaseBlocks();
  openDb(5);
  ASSERT_EQ(op0(), 0);
  EXPECT_EQ(VERSION.kind, 23);
  EXPECT_EQ(std::string(bytes().data(), 20), "MOXT-KAL-2D-DB100-00");
  std::vector<std::int32_t> tab;
  ASSERT_EQ(table(tab), 0);
  EXPECT_EQ(tab[7], 2);
  EXPECT_EQ(tab[8], 9000);
  EXPECT_EQ(tab[28], 11000);
  std::vector<double> h2(16), rw2(4);
  std::vector<std::int32_t> iw2(6);
  int idx = 2, is = 0, rs = 0;
  ASSERT_EQ(data(idx, 0, h2, iw2, is, rw2, rs), 0);
  EXPECT_EQ(iw2, (std::vector<std::int32_t>{1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(rs, 4);
}

}  // namespace
}  // namespace kal::dbtest
