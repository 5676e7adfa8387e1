/*
 * Damages a good database at random and runs the start-up reads on the result, 2000 times. Each
 * round mutates a fresh copy of the undamaged bytes, writes it over the test file, resets the
 * global blocks and calls startupReads. No particular status is expected from a round; the test
 * passes when every round returns and at least one of them wrote to the listing.
 */
#include <algorithm>
#include <fstream>
#include <random>

#include "tests/pre2d3d/db_fixture.h"

namespace kal::dbtest {
namespace {

// Runs the engine's start-up reads on whatever is in the file; must never crash or
// touch memory outside the arrays (the sanitizer build checks that).
void startupReads(const std::string& path, int maxInt, int maxReal) {
  int nint = 0, nreal = 0, hsize = 0, version = 0, st = -1;
  DBSIZE(path, -1, nint, nreal, hsize, version, st);
  // Arrays as the top routine would size them (bounded to keep the test fast).
  nint = std::clamp(nint, 0, maxInt);
  // Sizes read from a damaged file may be negative or huge, and a negative one would turn into an
  // enormous vector length below.
  nreal = std::clamp(nreal, 0, maxReal);
  hsize = std::clamp(hsize, 0, 2000);
  int ost = -1;
  OPNFIL(5, 3, path, "OLD", ost);
  if (ost != 0) return;
  int idx = 0, sn = 0, hs = 0, is = 0, rs = 0;
  DBOPER(3, 0, idx, sn, hs, {}, is, {}, rs, {}, st);
  if (st == 0 && HEAD.NSTEP() <= 5000) {
    // The spare word keeps the vector non-empty when there are no steps; the view is one shorter,
    // so it stays out of reach.
    std::vector<std::int32_t> tab(static_cast<std::size_t>(HEAD.NSTEP()) * 10 + 1);
    is = 0;
    DBOPER(3, 1, idx, sn, hs, {}, is,
           View<std::int32_t>(tab.data(), 1, static_cast<std::int64_t>(tab.size()) - 1), rs, {},
           st);
  }
  std::vector<double> h(static_cast<std::size_t>(hsize));
  std::vector<std::int32_t> iw(static_cast<std::size_t>(nint));
  std::vector<double> rw(static_cast<std::size_t>(nreal));
  // Reads once by direct entry index and once with index 0, the lookup by step number. Statuses
  // are not checked, so the data read also runs after a failed header read.
  for (int index : {HEAD.startIndex(), 0}) {
    idx = index;
    hs = 0;
    DBOPER(3, 2, idx, sn, hs, View<double>(h.data(), 1, hsize), is, {}, rs, {}, st);
    is = 0;
    rs = 0;
    DBOPER(3, 3, idx, sn, hs, View<double>(h.data(), 1, hsize), is,
           View<std::int32_t>(iw.data(), 1, nint), rs, View<double>(rw.data(), 1, nreal), st);
    DBOPER(3, 5, idx, sn, hs, {}, is, {}, rs, {}, st);
  }
  int cs = 0;
  OPNFIL(0, 3, "", "", cs);
}

TEST_F(DbFile, RandomlyCorruptedDatabasesGiveStatusesNotCrashes) {
  test::ModelSetup setup;
  setup.nx = 3;
  setup.ny = 2;
  test::DynArray di, dr;
  di.ivalues = {1, 1, 1, 1, 1, 2, 3};
  dr.real = true;
  dr.rvalues = {0.5, 0.5, 0.5, 0.5, 0.5};
  setup.dynamic = {di, dr};
  ASSERT_TRUE(test::writeDatabase(path, setup));
  const std::vector<char> clean = bytes();
  int nint = 0, nreal = 0, hsize = 0, version = 0, st = -1;
  DBSIZE(path, -1, nint, nreal, hsize, version, st);
  ASSERT_EQ(st, 0);
  // The fixed seed gives the same mutations on every run, so a failing round can be repeated.
  std::mt19937_64 rng(2024);
  // Several values sit at limits of the table: 128 and 129 around a full block, 16257 = 127 x 128
  // + 1, and 3251200 = 200 x 127 x 128, the step limit.
  const std::int32_t words[] = {
      0, 1, -1, 2, 3, 17, 128, 129, 1000, 16257, 3251200, 0x7fffffff, -2147483647 - 1};
  int statuses = 0;
  for (int iter = 0; iter < 2000; ++iter) {
    std::vector<char> b = clean;
    const int nmut = 1 + static_cast<int>(rng() % 6);
    for (int k = 0; k < nmut; ++k) {
      // Half of the mutations hit the header, index and step table (records 1-16).
      const std::size_t limit = rng() % 2 ? 16 * 512 : b.size();
      const std::size_t at = (rng() % (limit / 4)) * 4;
      switch (rng() % 4) {
        case 0: b[at + rng() % 4] = static_cast<char>(rng()); break;
        case 1: {
          std::int32_t v = words[rng() % (sizeof words / sizeof words[0])];
          // Stores the word with its highest byte first, so 129 becomes the bytes 0, 0, 0, 129.
          for (int j = 0; j < 4; ++j)
            b[at + static_cast<std::size_t>(j)] =
                static_cast<char>(static_cast<std::uint32_t>(v) >> (24 - 8 * j));
          break;
        }
        case 2: b[at] = static_cast<char>(b[at] ^ (1 << (rng() % 8))); break;
        default:
          // Cuts off up to 2047 bytes but leaves at least one 512-byte record.
          if (rng() % 4 == 0) b.resize(std::max<std::size_t>(512, b.size() - (rng() % 2048)));
          break;
      }
    }
    {
      // The enclosing block closes the stream, so the bytes are in the file before it is read.
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(b.data(), static_cast<std::streamsize>(b.size()));
    }
    resetDatabaseBlocks();
    listing.clear();
    startupReads(path, 2 * nint, 2 * nreal);
    // Counts rounds that listed something, which shows that the damage reached the error paths.
    statuses += listing.empty() ? 0 : 1;
  }
  EXPECT_GT(statuses, 0);
}

}  // namespace
}  // namespace kal::dbtest
