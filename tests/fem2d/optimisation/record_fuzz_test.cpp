// Damaged record files: 2,000 copies of a valid FOR015 with flipped bits or cut short go
// through the start of an optimisation run (OPTCHK, then OPTRD into a buffer of the length
// found). Each ends with the run set up or with the error stop naming FOR015 (or the stop of
// a part this build does not compute), never with a crash, an index outside an array or a
// buffer sized from a damaged word.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/database_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/optimisation_blocks.h"
#include "fem2d/common/remesh_blocks.h"
#include "fem2d/optimisation/objective_tools.h"
#include "fem2d/optimisation/optimisation.h"
#include "fem2d/optimisation/record_file.h"
#include "lib2d/process.h"
#include "lib2d/units.h"
#include "tests/support/keyed_file.h"
#include "tests/support/stop_capture.h"

namespace kal::test {
namespace {

std::vector<char> validFile() {
  DesignRecord r;
  r.opt(1, 1);
  r.opt(4, 2);
  r.opt(6, 1050);
  r.opt(7, 2);
  r.opt(8, 2);
  r.intSection(3, std::vector<double>(20, 0.0));
  r.intSection(4, {2, 0, 0, 21, 0, 0});
  r.intSection(10, std::vector<double>(30, 0.0));
  r.realSection(1, {0.0, 0.0, 0.0});
  r.realSection(2, {0.0, 0.0});
  r.realSection(4, {0.0, 1.0});
  r.realSection(11, std::vector<double>(8, 0.0));
  std::vector<double> older = r.v;
  older[0] = 3.0;
  return keyedFileBytes({{-1, older}, {0, r.v}});
}

TEST(RecordFuzz, DamagedFilesGiveAStatusNeverACrash) {
  const std::vector<char> good = validFile();
  // Byte offset of the newest record's data (the second entry).
  const std::size_t newest = static_cast<std::size_t>(keyed::get(good, 3, 6) - 1) * 512;
  std::mt19937 rng(20240611u);
  int setUp = 0, readStops = 0, otherStops = 0, missingRecord = 0;
  std::vector<std::int32_t> objtbl(20, 0);
  for (int run = 0; run < 2000; ++run) {
    std::vector<char> f = good;
    auto flip = [&](std::size_t at, int bit) { f[at] = static_cast<char>(f[at] ^ (1 << bit)); };
    auto pick = [&](std::size_t n) {
      return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
    };
    const int flips = std::uniform_int_distribution<int>(1, 4)(rng);
    switch (run % 4) {
      case 0:  // the header words and the used directory slots
        for (int k = 0; k < flips; ++k) {
          const std::size_t word = pick(9);
          flip((word < 3 ? 512 : 1024 - 12) + 4 * word + pick(4), static_cast<int>(pick(8)));
        }
        break;
      case 1:  // the section tables and option words of the newest record (high bytes)
        for (int k = 0; k < flips; ++k)
          flip(newest + 8 * pick(500) + 4 + pick(4), static_cast<int>(pick(8)));
        break;
      case 2:  // anywhere
        for (int k = 0; k < flips; ++k) flip(pick(f.size()), static_cast<int>(pick(8)));
        break;
      default:  // cut short
        f.resize(pick(f.size()));
        break;
    }
    StopCapture stop(3);
    stop.dir.write("KALTRO.OPT", "");
    std::ofstream(stop.dir / kRecordFileName, std::ios::binary)
        .write(f.data(), static_cast<std::streamsize>(f.size()));
    OPTIM1 = {};
    KEYFIL = {};
    RSCE = {};
    STOPC = {};
    RMSC = {};
    ADS1 = {};
    std::int32_t count = 0, key = 0, length = 0;
    bool stopped = false;
    try {
      OPTCHK(count, key, length);
      ASSERT_GE(length, 0);
      ASSERT_LE(length, static_cast<std::int32_t>(good.size() / 8));  // never beyond the file
      std::vector<double> design(static_cast<std::size_t>(std::max(length, 1)), 0.0);
      OPTRD(View<std::int32_t>(objtbl.data(), 20, 20), {}, {}, {}, {},
            View<double>(design.data(), 1, length), count, key, length);
      if (length == 0) ++missingRecord;
    } catch (const ProcessEnd& e) {
      stopped = true;
      EXPECT_EQ(e.code, 0);
    }
    int st = 0;
    OPNFIL(0, kTraceUnit, "", "KEEP", st);
    OPNFIL(0, kRecordFileUnit, "", "KEEP", st);
    EXPECT_EQ(stop.listing.find("MOXT1013"), std::string::npos) << "run " << run << stop.listing;
    if (!stopped) {
      ++setUp;
    } else if (stop.listing.find("FOR015") != std::string::npos) {
      ++readStops;
    } else {
      ++otherStops;
      EXPECT_NE(stop.listing.find("is not available in this build"), std::string::npos)
          << "run " << run << stop.listing;
    }
  }
  EXPECT_EQ(missingRecord, 0);  // a record that cannot be read never counts as set up
  EXPECT_GT(setUp, 100);
  EXPECT_GT(readStops, 500);
  EXPECT_EQ(setUp + readStops + otherStops, 2000);
  OPTIM1 = {};
  KEYFIL = {};
  RSCE = {};
}

}  // namespace
}  // namespace kal::test
