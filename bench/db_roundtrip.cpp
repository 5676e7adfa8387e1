// Throughput of a database step save and load (2 million integers and 2 million reals)
// against a plain sequential write and read of the same number of bytes.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lib2d/units.h"
#include "pre2d3d/database.h"
#include "tests/support/scratch.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// Returns the seconds from before the open to after the close, or -1 if the open, a write or the
// read fails; a short transfer counts as failure. The reals go directly behind the integers, here
// at byte offset 8,000,000, so one read fetches both. `back` must therefore be exactly as long as
// the two arrays together.
double plainRoundTrip(const std::string& path, const std::vector<std::int32_t>& iw,
                      const std::vector<double>& rw, std::vector<char>& back) {
  auto t0 = Clock::now();
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return -1;
  bool ok = ::pwrite(fd, iw.data(), iw.size() * 4, 0) == static_cast<ssize_t>(iw.size() * 4) &&
            ::pwrite(fd, rw.data(), rw.size() * 8, static_cast<off_t>(iw.size() * 4)) ==
                static_cast<ssize_t>(rw.size() * 8);
  ok = ok && ::pread(fd, back.data(), back.size(), 0) == static_cast<ssize_t>(back.size());
  ::close(fd);
  auto t1 = Clock::now();
  return ok ? seconds(t0, t1) : -1;
}

}  // namespace

// Exit codes tell the failing stage: 1 for the preparation, 2 for a timed save, 3 for a load or a
// mismatch of its data, 4 for the plain round trip.
int main() {
  using namespace kal;
  const int n = 2000000;
  std::vector<std::int32_t> iw(n);
  std::vector<double> rw(n);
  // Work-array-like contents: index lists, codes with long runs of zeros, smooth fields.
  for (int i = 0; i < n; ++i) {
    // One block of 4000 in three is zero. In the others, i = 4004 is a multiple of 7 and gives
    // 4004 / 3 = 1334, while i = 4001 gives 4001 % 11 = 8.
    iw[static_cast<std::size_t>(i)] = (i / 4000) % 3 == 0 ? 0 : (i % 7 == 0 ? i / 3 : i % 11);
    rw[static_cast<std::size_t>(i)] =
        (i / 5000) % 4 == 0 ? 0.0 : std::sin(i * 1e-3) * 100.0 + i * 1e-6;
  }
  std::vector<double> header(334, 0.0);
  header[0] = 3;
  header[9] = 100;
  header[12] = 34;

  const kal::test::ScratchDir scratch(kal::test::ScratchDir::kStay);
  if (!scratch.ok()) return 1;
  const std::string dir = scratch.path();
  const std::string dbPath = dir + "/FOR003";
  const std::string plainPath = dir + "/plain.bin";

  // A new database with one step, then steps appended and loaded back.
  {
    // Leaves an empty file in place, because the open below asks for an OLD one.
    FILE* f = std::fopen(dbPath.c_str(), "wb");
    if (f) std::fclose(f);
  }
  int st = 0;
  OPNFIL(4, 3, dbPath, "OLD", st);
  if (st != 0) return 1;
  DBSETS(1, 1, 2, 1, 1, 2, 11000);
  int index = 1, hs = 334, is = n, rs = n;
  int stepno = 1;
  DBOPER(3, 4, index, stepno, hs, View<double>(header.data(), 1, hs), is,
         View<std::int32_t>(iw.data(), 1, n), rs, View<double>(rw.data(), 1, n), st);
  if (st != 0) return 1;

  std::vector<std::int32_t> iback(n);
  std::vector<double> rback(n), hback(334);
  double bestDb = 1e30, bestPlain = 1e30;
  std::vector<char> plainBack(iw.size() * 4 + rw.size() * 8, 1);
  for (int rep = 0; rep < 7; ++rep) {
    // Step 1 is already stored, so the seven repetitions save steps 2 to 8.
    stepno = rep + 2;
    DBIS.StepNo() = stepno;
    auto t0 = Clock::now();
    index = 0;
    hs = 334, is = n, rs = n;
    DBOPER(3, 4, index, stepno, hs, View<double>(header.data(), 1, hs), is,
           View<std::int32_t>(iw.data(), 1, n), rs, View<double>(rw.data(), 1, n), st);
    if (st != 0) return 2;
    auto tm = Clock::now();
    // The load starts from the index the save left behind. The lengths start at 0, so the check
    // against n passes only if the load has set them.
    int li = index, lh = 0, lis = 0, lrs = 0;
    DBOPER(3, 3, li, stepno, lh, View<double>(hback.data(), 1, 334), lis,
           View<std::int32_t>(iback.data(), 1, n), lrs, View<double>(rback.data(), 1, n), st);
    auto t1 = Clock::now();
    // The comparison comes after t1 and so stays out of the measured time.
    if (st != 0 || lis != n || lrs != n || iback != iw || rback != rw) return 3;
    bestDb = std::min(bestDb, seconds(t0, t1));
    if (std::getenv("KAL_BENCH_DETAIL"))
      std::printf("save %.3f ms load %.3f ms\n", seconds(t0, tm) * 1e3, seconds(tm, t1) * 1e3);
    // Alternating with the database pass exposes both measurements to similar machine load.
    double p = plainRoundTrip(plainPath, iw, rw, plainBack);
    if (p < 0) return 4;
    bestPlain = std::min(bestPlain, p);
  }
  OPNFIL(0, 3, "", "", st);
  std::remove(dbPath.c_str());
  std::remove(plainPath.c_str());

  // The 24 MB are counted once, although each time covers writing and reading them: 12 ms would
  // print as 2000 MB/s.
  const double mb = (n * 4.0 + n * 8.0) / 1e6;
  std::printf("database save+load : %8.3f ms  %8.1f MB/s\n", bestDb * 1e3, mb / bestDb);
  std::printf("plain write+read   : %8.3f ms  %8.1f MB/s\n", bestPlain * 1e3, mb / bestPlain);
  std::printf("throughput ratio (database / plain): %.2f\n", bestPlain / bestDb);
  return 0;
}
