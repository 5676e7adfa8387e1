/*
 * Checks the run services: the word allocator, clock and date, install environment, string
 * compare, build information, banner and global stop. Printed text is caught in a string by the
 * listing fixture and compared line by line or in full. Routines that end the run are seen as a
 * ProcessEnd exception, whose code the tests catch and compare. Much of the state is shared by the
 * whole process: the allocator's book, the screen switch, the new-handler and the environment.
 * Tests therefore set it first, for example with RMINIT, and put it back where later tests depend
 * on it.
 */
#include "lib2d/runsvc.h"

#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <limits>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "lib2d/process.h"
#include "lib2d/terminal.h"
#include "lib2d/units.h"
#include "tests/support/listing.h"
#include "tests/support/scratch.h"

// Under the address sanitizer an impossible allocation must come back as a null
// pointer (as it does without it) so that the allocator's own failure path runs.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace kal {
namespace {

using test::env;
using test::SavedEnv;
using test::ScratchDir;

// Splits at line ends and keeps blank lines as empty strings. A final line end adds no extra
// entry, so counts and back() refer to printed lines.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// Whether text fits the shape: '9' any digit, 'x' any lower-case hex digit, other
// characters as they stand.
bool fitsShape(std::string_view text, std::string_view shape) {
  // With equal sizes settled here, the loop can index both texts by the same i.
  if (text.size() != shape.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool digit = c >= '0' && c <= '9';
    if (shape[i] == '9'   ? !digit
        : shape[i] == 'x' ? !(digit || (c >= 'a' && c <= 'f'))
                          : c != shape[i]) {
      return false;
    }
  }
  return true;
}

// The listing fixture with the screen-output switch cleared before and after each test.
class ListingTest : public test::ListingTest {
 protected:
  void SetUp() override {
    // The base fixture goes first, then the switch is cleared, so a test always starts without
    // screen output whatever ran before it.
    test::ListingTest::SetUp();
    ISCRFL = 0;
  }
  void TearDown() override {
    test::ListingTest::TearDown();
    ISCRFL = 0;
  }
  // Another name for the base fixture's string, not a copy: clearing out also clears the captured
  // listing.
  std::string& out = listing;
};

// --- Word allocator ---------------------------------------------------------------------

TEST(Allocator, ZeroWordsStillGiveAValidBlockAndLeaveTheTotal) {
  RMINIT();
  std::int32_t base[1] = {0};
  std::int64_t total = 7, released = 0;
  // The result is an index relative to base and not a pointer; rmBlock turns the pair back into an
  // address, so the same base must be used for both.
  const std::intptr_t index = RMALLOC(0, base, total);
  EXPECT_EQ(total, 7);
  std::int32_t* block = rmBlock(base, index);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(rmBook().allocations, 1);
  EXPECT_EQ(RFREE(block, 0, released), 0);
  EXPECT_EQ(released, 0);
}

TEST(Allocator, TwoBlocksAreDistinctZeroedAndIndependent) {
  RMINIT();
  std::int32_t base[4] = {};
  // Allocation adds to its total and release subtracts from its own, so the second one ends at
  // -150 and not at 0.
  std::int32_t allocTotal = 0, releaseTotal = 0;  // the 32-bit caller words
  const std::intptr_t i1 = RMALLOC(100, base, allocTotal);
  const std::intptr_t i2 = RMALLOC(50, base, allocTotal);
  EXPECT_NE(i1, i2);
  EXPECT_EQ(allocTotal, 150);
  std::int32_t* b1 = rmBlock(base, i1);
  std::int32_t* b2 = rmBlock(base, i2);
  for (int k = 0; k < 100; ++k) EXPECT_EQ(b1[k], 0);
  for (int k = 0; k < 50; ++k) EXPECT_EQ(b2[k], 0);
  // The second block is filled before the first is overwritten in full, so an overlap would show
  // when b2 is checked after b1 is released.
  for (int k = 0; k < 50; ++k) b2[k] = 1000 + k;
  for (int k = 0; k < 100; ++k) b1[k] = -1;

  // The same storage seen as doubles: the block start suits 8-byte values.
  double* d1 = rmBlock<double>(base, i1);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(d1) % alignof(double), 0u);
  // Element 49 is the last double in 100 words: it takes bytes 392 to 399 of 400.
  d1[49] = 2.5;
  EXPECT_EQ(rmBlock<double>(base, i1)[49], 2.5);

  EXPECT_EQ(rmBook().allocatedWords, 150);
  EXPECT_EQ(RFREE(b1, 100, releaseTotal), 0);
  EXPECT_EQ(releaseTotal, -100);
  for (int k = 0; k < 50; ++k) ASSERT_EQ(b2[k], 1000 + k);
  EXPECT_EQ(RFREE(b2, 50, releaseTotal), 0);
  EXPECT_EQ(releaseTotal, -150);
  EXPECT_EQ(rmBook().allocatedWords, 0);
  // The peak keeps the largest number of words held at once, so releasing both blocks leaves it at
  // 150.
  EXPECT_EQ(rmBook().peakWords, 150);
  EXPECT_EQ(rmBook().releases, 2);

  std::int64_t unchanged = 3;
  // Releasing a null block succeeds but changes neither the total nor the count of releases.
  EXPECT_EQ(RFREE(nullptr, 10, unchanged), 0);
  EXPECT_EQ(unchanged, 3);
  EXPECT_EQ(rmBook().releases, 2);

  RMINIT();
  EXPECT_EQ(rmBook().elementSize, 4);
  EXPECT_EQ(rmBook().allocations, 0);
  EXPECT_EQ(rmBook().peakWords, 0);
}

TEST(Allocator, ThirtyTwoBitTotalSaturatesInsteadOfWrapping) {
  RMINIT();
  std::int32_t base[1] = {};
  // Four words on top of 2147483646 would give 2147483650, above the 32-bit maximum of 2147483647,
  // so the total stops there. The release below reaches the minimum in the same way from
  // -2147483647.
  std::int32_t total = std::numeric_limits<std::int32_t>::max() - 1;
  const std::intptr_t index = RMALLOC(4, base, total);
  EXPECT_EQ(total, std::numeric_limits<std::int32_t>::max());
  std::int32_t released = std::numeric_limits<std::int32_t>::min() + 1;
  RFREE(rmBlock(base, index), 4, released);
  EXPECT_EQ(released, std::numeric_limits<std::int32_t>::min());
}

class AllocatorFailure : public ListingTest {};

TEST_F(AllocatorFailure, PrintsTheFatalBlockAndEndsWithMinusOne) {
  struct Case {
    std::int64_t n;
    std::int64_t total;
    // Expected byte counts, each four times the word count: 2^60 words give 4611686018427387904
    // and a held total of 100 words gives 400. The last case needs more than 64 bits for both
    // products.
    const char* size;
    const char* held;
  };
  const Case cases[] = {
      // No memory for the request.
      {std::int64_t{1} << 60, 100, "4611686018427387904", "400"},
      // Byte size beyond any address: refused before asking for memory.
      {std::numeric_limits<std::int64_t>::max() / 4 + 1, 0, "9223372036854775808", "0"},
      // A total above the 32-bit range is printed in full.
      {-1, std::int64_t{3} << 30, "-4", "12884901888"},
      // Byte counts above the 64-bit range are printed in full.
      {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min(),
       "36893488147419103228", "-36893488147419103232"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    out.clear();
    RMINIT();
    std::int32_t base[1] = {};
    std::int64_t total = c.total;
    // Starts at 0, so a call that returns without ending the run fails the check for -1.
    int code = 0;
    try {
      RMALLOC(c.n, base, total);
    } catch (const ProcessEnd& e) {
      code = e.code;
    }
    EXPECT_EQ(code, -1);
    // A failed request leaves the caller's total and the allocator's book as they were.
    EXPECT_EQ(total, c.total);
    EXPECT_EQ(rmBook().allocations, 0);
    const std::string expected =
        std::string("MOXT : Fatal error in RMALLOC\n") + "\n" +
        "\tAn error occured when allocating dynamic\n" +
        "\tmemory. The size that was requested was not\n" + "\tallocated.\n" +
        "\tSize Requested  : " + c.size + " bytes\n" + "\tTotal allocated : " + c.held +
        " bytes\n" + "\n" + "\tThe above error should not have happened\n" +
        "\tIf this error occurs repeatedly,\n" +
        "\tPlease contact MOXT and report the conditions\n" + "\tunder which it occurs.\n";
    EXPECT_EQ(out, expected);
  }
}

TEST_F(AllocatorFailure, BlocksHeldCountAgainstTheAddressableBytes) {
  RMINIT();
  std::int32_t base[1] = {};
  std::int64_t total = 0;
  const std::intptr_t held = RMALLOC(1000, base, total);
  int code = 0;
  try {
    // The 1000 words held plus this request come to kAddressableBytes / 4 + 1 words. The request
    // alone would be within the limit, so only the sum can cause the refusal.
    RMALLOC(kAddressableBytes / 4 - 999, base, total);  // one word too many beside the block
  } catch (const ProcessEnd& e) {
    code = e.code;
  }
  EXPECT_EQ(code, -1);
  EXPECT_NE(out.find("\tTotal allocated : 4000 bytes\n"), std::string::npos) << out;
  // Only the first block is counted, and it is still valid, so it can be released normally.
  EXPECT_EQ(rmBook().allocations, 1);
  RFREE(rmBlock(base, held), 1000, total);
}

// A failed allocation anywhere in the engine ends with the same block (its size unknown to
// the allocator) and exit code -1, never with an uncaught exception.
TEST_F(AllocatorFailure, AFailedNewEndsWithTheMemoryMessage) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reports a failed new itself";
#else
  // Empties the book, in keeping with the 0 bytes held that the message below must show.
  RMINIT();
  installMemoryFailure();
  // Volatile keeps the compiler from knowing the size, which is 2^52 bytes, far more than can be
  // had.
  volatile std::size_t huge = std::size_t{1} << 52;
  int code = 0;
  try {
    char* volatile p = new char[huge];  // kept, so that the request is not left out
    delete[] p;
  } catch (const ProcessEnd& e) {
    code = e.code;
  }
  // The handler belongs to the whole process. Without this reset a failed new in a later test
  // would end in ProcessEnd instead of std::bad_alloc.
  std::set_new_handler(nullptr);
  EXPECT_EQ(code, -1);
  EXPECT_EQ(out.rfind("MOXT : Fatal error in RMALLOC\n", 0), 0u) << out;
  EXPECT_NE(out.find("\tSize Requested  : unknown\n\tTotal allocated : 0 bytes\n"),
            std::string::npos)
      << out;
#endif
}

// --- Clock and date ------------------------------------------------------------------------

TEST(Clock, TickIsTheMillisecondCountInSinglePrecision) {
  float t = -1.0f;
  timespec ts{};
  clock_gettime(CLOCK_BOOTTIME, &ts);
  // Milliseconds are cut to 32 bits, so the count starts again at 0 after 2^32 ms, about 49.7 days
  // since boot.
  const double before = static_cast<double>(
      static_cast<std::uint32_t>(static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                                 static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u));
  const float r = GETTICK(t);
  EXPECT_EQ(r, t);
  EXPECT_EQ(t, std::floor(t));
  // Same count up to the single-precision grid and a few milliseconds of run time.
  const double grid = std::max(1.0, std::ldexp(1.0, std::ilogb(before) - 23));
  EXPECT_NEAR(static_cast<double>(t), before, 2 * grid + 50.0);
  // Above 2^24 ms the values lie on the single-precision grid.
  EXPECT_EQ(static_cast<float>(16777217u), 16777216.0f);
}

TEST(Clock, DateText) {
  EXPECT_EQ(dateText(2024, 3, 5), "03/05/24");
  EXPECT_EQ(dateText(2000, 12, 31), "12/31/00");

  auto today = [] {
    const std::time_t now = std::time(nullptr);
    std::tm tmv{};
    localtime_r(&now, &tmv);
    // tm counts years from 1900 and months from 0, while dateText takes the calendar numbers.
    return dateText(tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday);
  };
  const std::string before = today();
  char field[10];
  // The filler shows that DATSTR writes the whole field: eight characters of date and two blanks,
  // with no terminator.
  std::fill(std::begin(field), std::end(field), 'x');
  DATSTR(field);
  const std::string got(field, 10);
  const std::string after = today();  // the day may change between the readings
  EXPECT_TRUE(got == before + "  " || got == after + "  ") << got;

  char shortField[5];
  DATSTR(shortField);
  // A field shorter than the date gets only its first characters, here month, slash and day with
  // the second slash missing.
  EXPECT_EQ(std::string(shortField, 5), got.substr(0, 5));
}

// --- Environment ---------------------------------------------------------------------------

const char* const kInstallNames[] = {"KALTRO_DIR", "KALTRO2_DIR", "KALTRO3_DIR", "KALTRO_USER",
                                     "KALTRO_PC_PATH"};
const char* const kHomeNames[] = {"HOME",        "USER",        "KALTRO_DIR",   "KALTRO2_DIR",
                                  "KALTRO3_DIR", "KALTRO_USER", "KAL_HOME_DIR", "KALTRO_PC_PATH"};

// Covers every name in the two lists above and KPLOT_TERM. A name added to either list belongs
// here too.
SavedEnv saveAll() {
  return SavedEnv({"HOME", "USER", "KALTRO_DIR", "KALTRO2_DIR", "KALTRO3_DIR", "KALTRO_USER",
                   "KAL_HOME_DIR", "KALTRO_PC_PATH", "KPLOT_TERM"});
}

TEST(Environment, FoldersOfTheExecutable) {
  struct Case {
    const char* exe;
    const char* setenvFolder;  // after SETENV
    const char* homeFolder;    // after set_install_environment (nullptr: nothing set)
  };
  const Case cases[] = {
      {"/apps/engine/KAL_SIM", "/apps/engine", "/apps/engine"},
      {"/KAL_SIM", "/", ""},  // the root keeps its "/" only in the first routine
      {"KAL_SIM", "KAL_SIM", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exe);
    SavedEnv saved = saveAll();
    ::setenv("KPLOT_TERM", "1", 1);
    ::setenv("KAL_HOME_DIR", "before", 1);
    // This routine must run before setHomeVariables: for a path without a slash the second one
    // sets nothing, and KALTRO_DIR must still hold the value from this call.
    setInstallVariables(c.exe);
    for (const char* n : kInstallNames) EXPECT_EQ(env(n), c.setenvFolder) << n;
    EXPECT_EQ(env("KPLOT_TERM"), "6");
    setHomeVariables(c.exe);
    if (c.homeFolder) {
      for (const char* n : kHomeNames) EXPECT_EQ(env(n), c.homeFolder) << n;
    } else {
      // The marker set above survives, which shows that the variable was not touched at all.
      EXPECT_EQ(env("KAL_HOME_DIR"), "before");
      EXPECT_EQ(env("KALTRO_DIR"), c.setenvFolder);
    }
  }
}

TEST(Environment, RunningExecutableAndOnceOnlyInstallEnvironment) {
  SavedEnv saved = saveAll();
  const std::string exe = executablePath();
  ASSERT_FALSE(exe.empty());
  const std::string folder = exe.substr(0, exe.rfind('/'));
  SETENV();
  EXPECT_EQ(env("KALTRO_PC_PATH"), folder);
  // Must be the first call in the process. Had another test called it earlier, it would do nothing
  // here and KAL_HOME_DIR would not get the folder.
  set_install_environment();
  EXPECT_EQ(env("KAL_HOME_DIR"), folder);
  ::setenv("KAL_HOME_DIR", "changed", 1);
  set_install_environment();  // runs once per process
  EXPECT_EQ(env("KAL_HOME_DIR"), "changed");
}

TEST(Environment, PutenvResult) {
  SavedEnv saved({"KAL_SVC_PUT"});
  // The text is split at the first equals sign, so the value may contain more of them. An empty
  // value is accepted, but an empty name or a text without the sign gives a nonzero result.
  EXPECT_EQ(PUTENV("KAL_SVC_PUT=a=b"), 0);
  EXPECT_EQ(env("KAL_SVC_PUT"), "a=b");
  EXPECT_EQ(PUTENV("KAL_SVC_PUT="), 0);
  EXPECT_EQ(env("KAL_SVC_PUT"), "");
  EXPECT_NE(PUTENV("=x"), 0);
  EXPECT_NE(PUTENV("NOEQUALS"), 0);
}

// --- String compare ------------------------------------------------------------------------------

TEST(StringCompare, CStringRules) {
  struct Case {
    const char* a;
    const char* b;
    int n;
    // The result is exactly -1, 0 or 1. Characters compare as unsigned, so \xff is above a; a zero
    // character ends the comparison, so what follows it in "ab\0x" and "ab\0y" does not count; and
    // a length of 0 is always equal.
    int sign;
  };
  const Case cases[] = {
      {"abc", "abd", 3, -1},      {"abc", "abd", 2, 0}, {"abd", "abc", 3, 1},
      {"ab\0x", "ab\0y", 4, 0},   {"b", "a", 0, 0},     {"\xff", "a", 1, 1},
      {"FOR003", "FOR003", 6, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + "/" + c.b);
    // The same sign comes back as the return value and through this argument; 99 shows an argument
    // that was never written.
    int result = 99;
    EXPECT_EQ(STRCMN(c.a, c.b, c.n, result), c.sign);
    EXPECT_EQ(result, c.sign);
  }
  double words[2];
  // Sixteen characters fill the two doubles exactly, so no terminator is stored and the length
  // passed must limit the comparison.
  std::memcpy(words, "FOR003  DATABASE", 16);
  int result = 99;
  EXPECT_EQ(STRCMR(words, "FOR003  DATABASE", 16, result), 0);
  EXPECT_EQ(STRCMR(words, "FOR004", 6, result), -1);
  EXPECT_EQ(result, -1);
}

// --- Build information
// -------------------------------------------------------------------------------

class BuildInfo : public ListingTest {};

TEST_F(BuildInfo, MarkersAndModes) {
  struct Case {
    bool infoMarker;
    bool guiMarker;
    int mode;
    int printed;
    int gui;
    // The GUI marker is deleted only when it is what caused the printing. With both markers
    // present the other one wins: gui stays 0 and both files remain.
    bool guiMarkerAfter;
  };
  const Case cases[] = {
      {false, false, 0, 0, 0, false}, {false, false, 1, 1, 0, false},
      {false, false, 2, 1, 0, false}, {true, false, 0, 1, 0, false},
      {false, true, 0, 1, 1, false},  {true, true, 0, 1, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.infoMarker << c.guiMarker << c.mode);
    // A new directory for each case, so a marker left by one case cannot affect the next.
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    if (c.infoMarker) test::touch("KAL_CHK_BINFO.DAT");
    if (c.guiMarker) test::touch("KAL_GUI_CHK_BINFO.DAT");
    out.clear();
    int printed = -1, gui = -1;
    BLDINF(c.mode, printed, gui);
    EXPECT_EQ(printed, c.printed);
    EXPECT_EQ(gui, c.gui);
    EXPECT_EQ(test::exists("KAL_GUI_CHK_BINFO.DAT"), c.guiMarkerAfter);
    EXPECT_EQ(test::exists("KAL_CHK_BINFO.DAT"), c.infoMarker);
    if (c.printed == 0) {
      EXPECT_EQ(out, "");
      continue;
    }
    // Printed exactly once.
    const std::vector<std::string> l = lines(out);
    // The building time, seven fixed lines, at least one entry and the total make ten. With fewer
    // lines the iterator ranges below would not be valid.
    ASSERT_GE(l.size(), 10u);
    EXPECT_EQ(std::count(l.begin(), l.end(), "Source code tree : main trunk"), 1);
    EXPECT_TRUE(fitsShape(l[0], "Building time : 9999/99/99 99:99:99")) << l[0];
    const std::vector<std::string> head(l.begin() + 1, l.begin() + 8);
    const std::vector<std::string> expectedHead = {
        "",
        "--------------Special Notes(begin)----------------",
        "KALTRO-2D V11.",
        "--------------Special Notes  (end)----------------",
        "",
        "Source code tree : main trunk",
        ""};
    EXPECT_EQ(head, expectedHead);
    const std::vector<std::string> entries(l.begin() + 8, l.end() - 1);
    EXPECT_EQ(l.back(), "The total lines=" + std::to_string(entries.size()));
    bool sawSelf = false;
    for (const std::string& e : entries) {
      // "/file/revision/date//"
      constexpr std::string_view tail = "/xxxxxxxx/9999/99/99 99:99:99//";
      // The size test comes first because a shorter entry would make the subtraction in substr
      // wrap around. It also requires at least one character of file name after the first slash.
      EXPECT_TRUE(e.size() > tail.size() + 1 && e[0] == '/' && e[1] != '/' &&
                  fitsShape(std::string_view(e).substr(e.size() - tail.size()), tail))
          << e;
      sawSelf = sawSelf || e.rfind("/lib2d/runsvc.cpp/", 0) == 0;
    }
    EXPECT_TRUE(sawSelf);

    // Only the GUI marker: it was deleted, so the next start runs normally.
    if (c.gui == 1) {
      out.clear();
      BLDINF(0, printed, gui);
      EXPECT_EQ(printed, 0);
      EXPECT_EQ(gui, 0);
      EXPECT_EQ(out, "");
    }
  }
}

// --- Banner
// ----------------------------------------------------------------------------------------

class Banner : public ListingTest {};

TEST_F(Banner, CentredTitleInTheBox) {
  const std::string in(12, ' ');
  // Each row of the box is 12 blanks and 55 characters. The frame is one blank and 54 stars; the
  // title row is " * ", 50 characters and " *".
  const std::string frame = in + " " + std::string(54, '*');
  const std::string blank = in + " *" + std::string(52, ' ') + "*";
  struct Case {
    const char* title;
    // The title padded to 50 characters, with an odd blank going to the left: PLATE leaves 45,
    // split into 23 and 22, while RING leaves 46, split evenly.
    std::string centred;
  };
  const Case cases[] = {
      {"PLATE", std::string(23, ' ') + "PLATE" + std::string(22, ' ')},
      {"RING", std::string(23, ' ') + "RING" + std::string(23, ' ')},
      {"", std::string(50, ' ')},
  };
  for (const Case& c : cases) {
    out.clear();
    BANNER(kListingUnit, c.title);
    const std::vector<std::string> expected = {
        "",
        "",
        frame,
        blank,
        in + " *            Welcome to KALTRO System                *",
        blank,
        in + " * " + c.centred + " *",
        blank,
        in + " *                   Version10.00                     *",
        blank,
        frame,
        "",
        ""};
    EXPECT_EQ(lines(out), expected);
    EXPECT_EQ(lines(out)[6].size(), 12u + 55u);
  }
  // A screen terminal gets the screen clear first.
  ISCRFL = 1;
  out.clear();
  BANNER(kListingUnit, "X");
  EXPECT_EQ(lines(out).front(), "\x1b&a0y0C\x1bJ");
  // The clear sequence takes a line of its own before the 13 lines of the banner.
  EXPECT_EQ(lines(out).size(), 14u);
}

TEST_F(ListingTest, GlobalStopEndsWithZeroAndPrintsNothing) {
  // The expected code is 0, so the start value must differ from it, or a stop that never came
  // would pass.
  int code = 99;
  try {
    FSTOP();
  } catch (const ProcessEnd& e) {
    code = e.code;
  }
  EXPECT_EQ(code, 0);
  EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace kal
