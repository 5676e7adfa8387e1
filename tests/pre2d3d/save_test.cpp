#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "fem2d/common/table_helpers.h"
#include "tests/pre2d3d/db_fixture.h"

namespace kal::dbtest {
namespace {

using test::DatabaseImage;
using test::StepImage;

// A database holding a start step (number -1) whose run continues with steps 1, 2, ...
class SaveFile : public DbFile {
 protected:
  void startDatabase(int keep) {
    test::ModelSetup setup;
    setup.keepInterval = keep;
    test::DynArray dr;
    dr.real = true;
    dr.rvalues = {1.0, 1.0, 1.0, 1.0, 3.0};
    dr.attr[1] = 5;
    setup.dynamic = {dr};
    ASSERT_TRUE(test::writeDatabase(path, setup));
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
  int faultsSeen = 0, flushFaults = 0;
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
    // The data are flushed before anything refers to them: a failed flush stores nothing.
    if (st == kSaveFlushFailed) {
      ++flushFaults;
      EXPECT_EQ(nstep, 5);
    }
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
  EXPECT_EQ(flushFaults, 1);
}

// A run killed after any record of a save. The save is cut after k records (k = 0, 1,
// ...), the file is opened again as the next run opens it, and then that run appends a
// step. The sequence covers kept and superseded steps, the reuse of superseded records
// and a step number saved twice (the second save replaces the first in place).
class KilledSave : public SaveFile {
 protected:
  struct Save {
    int stepNo, content;
  };
  // Entry words 1-13 of entry i (through the block cache).
  std::array<std::int32_t, 13> entryWords(int i) {
    int blk = 0, pos = 0, st = 0;
    DBSBLK(1, 3, i, blk, pos, st);
    EXPECT_EQ(st, 0);
    std::array<std::int32_t, 13> w{};
    for (int k = 1; k <= 13; ++k) w[static_cast<std::size_t>(k - 1)] = DINDEX.entry(pos, k);
    return w;
  }
  // "" when entry i loads back as the arrays of content c (c = 0: the start step, which
  // only has to load), else what is wrong.
  std::string loadsAs(int i, int c) {
    std::vector<double> h(334);
    int idx = i;
    if (header(idx, 0, h) != 0) return "header of entry " + std::to_string(i);
    std::vector<double> hc, rw;
    std::vector<std::int32_t> iw;
    if (c == 0) {
      iw.assign(static_cast<std::size_t>(h[6]) + 2, 0);
      rw.assign(static_cast<std::size_t>(h[7]) + 2, 0.0);
    } else {
      stepArrays(c, hc, iw, rw);
    }
    std::vector<std::int32_t> iw2(iw.size(), -1);
    std::vector<double> rw2(rw.size(), -1.0);
    int is = 0, rs = 0;
    idx = i;
    if (data(idx, 0, h, iw2, is, rw2, rs) != 0) return "data of entry " + std::to_string(i);
    if (c != 0 && (iw2 != iw || !sameBits(rw2, rw) || h[2] != c))
      return "entry " + std::to_string(i) + " differs from content " + std::to_string(c);
    return "";
  }
  // Checks the file as the next run finds it. expected[i-1]: the content of entry i before
  // the killed save (-1 superseded); fresh: the killed save's entry and content. Returns
  // the contents that the next run must find.
  std::vector<int> checkReopened(const std::vector<int>& expected, int freshIndex,
                                 int freshContent) {
    closeDb();
    resetDatabaseBlocks();
    setDatabaseSync(false);
    openDb();
    EXPECT_EQ(op0(), 0);
    const int nstep = HEAD.NSTEP();
    const int before = static_cast<int>(expected.size());
    EXPECT_TRUE(nstep == before || nstep == freshIndex) << nstep;
    std::vector<int> now(static_cast<std::size_t>(nstep), -1);
    for (int i = 1; i <= nstep; ++i) {
      const auto w = entryWords(i);
      const bool valid = w[3] > 0 && w[4] > 0;
      const int old = i <= before ? expected[static_cast<std::size_t>(i - 1)] : -1;
      if (!valid) {
        // Only the step that the new one replaces may lose its place, and only once the
        // new step is in.
        EXPECT_TRUE(old < 0 || (nstep == freshIndex && i == nstep - 1)) << "entry " << i;
        continue;
      }
      // Nothing valid lies past the end marker.
      const std::int32_t end = HEAD.nextFree();
      EXPECT_LE(w[10] + (w[2] + 63) / 64, end) << "header of entry " << i;
      EXPECT_LE(w[11] + (w[3] + 127) / 128, end) << "integers of entry " << i;
      EXPECT_LE(w[12] + (w[4] + 63) / 64, end) << "reals of entry " << i;
      EXPECT_LT(w[9], end) << "dynamic arrays of entry " << i;
      int c = old;
      if (i == freshIndex && (i > before || loadsAs(i, old) != "")) c = freshContent;
      EXPECT_EQ(loadsAs(i, c), "");
      now[static_cast<std::size_t>(i - 1)] = c;
    }
    EXPECT_GE(now.back(), 0) << "the last entry is not loadable";
    return now;
  }
};

TEST_F(KilledSave, EveryKillPointLeavesThePreviousOrTheNewStepAtKeepIntervalsOneTwoFive) {
  const std::vector<Save> saves = {{1, 1}, {2, 2}, {3, 3}, {3, 13}, {4, 4},
                                   {5, 5}, {6, 6}, {7, 7}, {8, 8}};
  int killPoints = 0;
  for (int keep : {1, 2, 5}) {
    for (std::size_t j = 0; j < saves.size(); ++j) {
      for (int k = 0;; ++k) {
        SCOPED_TRACE("keep " + std::to_string(keep) + ", save " + std::to_string(j + 1) +
                     ", kill after record " + std::to_string(k));
        closeDb();
        resetDatabaseBlocks();
        setDatabaseSync(false);  // a killed process: what it wrote is in the file
        std::remove(path.c_str());
        startDatabase(keep);
        std::vector<int> contents(static_cast<std::size_t>(HEAD.NSTEP()), 0);
        for (std::size_t q = 0; q < j; ++q) {
          DBIS.StepNo() = saves[q].stepNo;
          std::vector<double> h, rw;
          std::vector<std::int32_t> iw;
          stepArrays(saves[q].content, h, iw, rw);
          int index = 0;
          ASSERT_EQ(save(index, saves[q].stepNo, h, iw, rw), 0);
          contents.resize(static_cast<std::size_t>(index), -1);
          contents[static_cast<std::size_t>(index - 1)] = saves[q].content;
        }
        for (int i = 1; i <= HEAD.NSTEP(); ++i)
          if (entryWords(i)[3] == 0) contents[static_cast<std::size_t>(i - 1)] = -1;
        const int n = HEAD.NSTEP();
        const bool again = j > 0 && saves[j].stepNo == saves[j - 1].stepNo;
        DBIS.StepNo() = saves[j].stepNo;
        std::vector<double> h, rw;
        std::vector<std::int32_t> iw;
        stepArrays(saves[j].content, h, iw, rw);
        int index = 0;
        setDatabaseCrashAfter(k);
        const int st = save(index, saves[j].stepNo, h, iw, rw);
        setDatabaseCrashAfter(-1);
        std::vector<int> now = checkReopened(contents, again ? n : n + 1, saves[j].content);
        if (st == 0) {
          EXPECT_EQ(static_cast<int>(now.size()), again ? n : n + 1);
        }

        // The next run starts from the last step and appends one: every step that the
        // killed run left loadable stays so.
        HEAD.startIndex() = HEAD.NSTEP();
        DBSETS(1, 1, keep, 1, 1, 2, 11000);
        int idx = 0;
        DBIS.StepNo() = 50;
        std::vector<double> h2, rw2;
        std::vector<std::int32_t> iw2;
        stepArrays(50, h2, iw2, rw2);
        ASSERT_EQ(save(idx, 50, h2, iw2, rw2), 0);
        now.push_back(50);
        for (int i = 1; i <= idx; ++i) {
          if (now[static_cast<std::size_t>(i - 1)] >= 0 && (i == idx || entryWords(i)[3] > 0)) {
            EXPECT_EQ(loadsAs(i, now[static_cast<std::size_t>(i - 1)]), "") << "after the next run";
          }
        }
        if (st == 0) break;  // the whole save was written
        ++killPoints;
      }
    }
  }
  EXPECT_GT(killPoints, 300);
}

TEST_F(DbFile, NewStepTableAndIndexBlocksOpenAtTheNextFreeRecord) {
  // A fresh database written by explicit index 1: block 1 at records 4-16, data at 17.
  // 16,257 saves: the layout is under test, not the flush to disk.
  setDatabaseSync(false);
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
  ASSERT_NO_FATAL_FAILURE(writeOneStepDatabase());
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
  ASSERT_NO_FATAL_FAILURE(writeOneStepDatabase());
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

// The error printer names the part of a failed save that failed: a real part that could not
// be written is no integer array error.
TEST(SaveStatus, ThePrinterNamesThePartThatFailed) {
  std::string listing;
  setListingSink(&listing);
  for (int status : {111, 113, 114, 101}) ERRMSG(saveErrorCode(status));
  setListingSink(nullptr);
  auto line = [](const char* code, std::string text) {
    text.resize(50, ' ');
    return std::string("\n ") + code + ": " + text + "\n\n";
  };
  EXPECT_EQ(listing, line("E113", "File Header Output Error") +
                         line("E114", "Integer Array Output Error") +
                         line("E115", "Real Array Output Error") +
                         line("E101", "Direct-Access Sequential File Open Failed"));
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
