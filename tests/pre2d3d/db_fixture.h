// Shared fixture of the database tests: a temporary database file on unit 3.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "lib2d/records.h"
#include "lib2d/units.h"
#include "pre2d3d/database.h"
#include "tests/support/model_builder.h"

namespace kal::dbtest {

// The database code keeps its state in globals, so they are returned to their defaults here,
// together with the injected write fault, the crash point and the sync switch. Otherwise one case
// would see the file of the case before. The empty index block is static, which keeps it off the
// stack.
inline void resetDatabaseBlocks() {
  HEAD = {};
  DBIS = {};
  DBIS_EXT = {};
  VERSION = {};
  static DindexBlock empty;
  DINDEX = empty;
  DYNSET(0, 0, nullptr, nullptr);
  SETFBO(0);
  setDatabaseWriteFault(0);
  setDatabaseCrashAfter(-1);
  setDatabaseSync(true);
}

class DbFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkstemp writes the final name into this array, so it must be writable. It also creates the
    // file, which lets a later open with "OLD" find one.
    char tmpl[] = "/tmp/kal_db_XXXXXX";
    int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    close(fd);
    path = tmpl;
    resetDatabaseBlocks();
    setListingSink(&listing);
  }
  // The sink points at a member of this object, so it is unhooked before the object goes away.
  void TearDown() override {
    closeDb();
    setListingSink(nullptr);
    std::remove(path.c_str());
    resetDatabaseBlocks();
  }
  void openDb(int mode = 4) {
    // Starting from -1 makes the check fail if the call never sets a status.
    int st = -1;
    OPNFIL(mode, 3, path, "OLD", st);
    ASSERT_EQ(st, 0);
  }
  // The status is ignored, so a test may close the unit itself before TearDown closes it again.
  void closeDb() {
    int st = 0;
    OPNFIL(0, 3, "", "", st);
  }
  // Writes a database of one small step: a 16-word header, one integer and one real word.
  void writeOneStepDatabase() {
    test::DatabaseImage db;
    test::StepImage s;
    s.header.assign(16, 0.0);
    s.iwork = {1};
    s.rwork = {1.0};
    db.steps = {s};
    ASSERT_TRUE(test::writeDatabaseFile(path, db));
  }
  std::vector<char> bytes() const {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
  }
  // Operation shorthands on unit 3.
  int op0() {
    int idx = 0, sn = 0, hs = 0, is = 0, rs = 0, st = -1;
    DBOPER(3, 0, idx, sn, hs, {}, is, {}, rs, {}, st);
    return st;
  }
  // Needs op0 first, since HEAD.NSTEP() sizes the table at ten words a step. Entry i starts at
  // t[10 * (i - 1)].
  int table(std::vector<std::int32_t>& t) {
    int idx = 0, sn = 0, hs = 0, is = 0, rs = 0, st = -1;
    t.assign(static_cast<std::size_t>(HEAD.NSTEP()) * 10, 0);
    DBOPER(3, 1, idx, sn, hs, {}, is,
           View<std::int32_t>(t.data(), 1, static_cast<std::int64_t>(t.size())), rs, {}, st);
    return st;
  }
  int header(int& index, int stepno, std::vector<double>& h, int hsize = 0) {
    int is = 0, rs = 0, st = -1;
    DBOPER(3, 2, index, stepno, hsize,
           View<double>(h.data(), 1, static_cast<std::int64_t>(h.size())), is, {}, rs, {}, st);
    return st;
  }
  int data(int& index, int stepno, std::vector<double>& h, std::vector<std::int32_t>& iw,
           int& isize, std::vector<double>& rw, int& rsize, int op = 3) {
    int hs = 0, st = -1;
    DBOPER(3, op, index, stepno, hs, View<double>(h.data(), 1, static_cast<std::int64_t>(h.size())),
           isize, View<std::int32_t>(iw.data(), 1, static_cast<std::int64_t>(iw.size())), rsize,
           View<double>(rw.data(), 1, static_cast<std::int64_t>(rw.size())), st);
    return st;
  }
  // The lengths come from the vectors. h is not const because the save writes words 7 to 9 back
  // into it.
  int save(int& index, int stepno, std::vector<double>& h, std::vector<std::int32_t>& iw,
           std::vector<double>& rw) {
    int hs = static_cast<int>(h.size()), is = static_cast<int>(iw.size()),
        rs = static_cast<int>(rw.size()), st = -1;
    DBOPER(3, 4, index, stepno, hs, View<double>(h.data(), 1, hs), is,
           View<std::int32_t>(iw.data(), 1, is), rs, View<double>(rw.data(), 1, rs), st);
    return st;
  }
  int dyn(int& index, int stepno) {
    int hs = 0, is = 0, rs = 0, st = -1;
    DBOPER(3, 5, index, stepno, hs, {}, is, {}, rs, {}, st);
    return st;
  }

  std::string path;
  std::string listing;
};

// Compares bit patterns, so -0.0 differs from 0.0 and a NaN equals its own copy, the reverse of
// what == gives.
inline bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * 8) == 0);
}

}  // namespace kal::dbtest
