/*
 * Tests how the terminal type is chosen and the screen cleared. TRMID takes the type from
 * KPLOT_TERM, or else asks on the listing and reads the input unit; TRMSET settles it without
 * asking. Both leave their result in the shared globals and the environment, so the fixture resets
 * the globals around each test and captures the listing in a string.
 */
#include "lib2d/terminal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "lib2d/units.h"
#include "tests/support/scratch.h"

namespace kal {
namespace {

using test::env;
using test::SavedEnv;
using test::ScratchDir;

const std::string kQuestion =
    "\n Identify terminal in use\n\n"
    "    1. Tektronix 40xx\n    2. Tektronix 41xx\n    3. GO-140; MG-200\n    4. VT-240\n"
    "    5. Alphanumerics (VT100 & Compatibles)\n    6. X Terminal\n\n"
    " Enter Selection (1-6)? ";

class Terminal : public ::testing::Test {
 protected:
  void SetUp() override {
    ITRMTP = 0;
    ISCRFL = 0;
    setListingSink(&out);
  }
  void TearDown() override {
    int ios = 0;
    OPNFIL(0, kIn, "", "KEEP", ios);
    // The sink points into this fixture's string, so it is detached before the fixture is
    // destroyed.
    setListingSink(nullptr);
    ITRMTP = 0;
    ISCRFL = 0;
  }
  // Opens the answers as the input unit.
  void answers(const std::string& text) {
    if (FILE* f = std::fopen("ANSWERS.TXT", "w")) {
      std::fputs(text.c_str(), f);
      std::fclose(f);
    }
    int ios = -1;
    // "OLD " requires an existing file, so a failed write above shows up here as a nonzero status.
    OPNFIL(2, kIn, "ANSWERS.TXT", "OLD ", ios);
    ASSERT_EQ(ios, 0);
  }
  static constexpr int kIn = 41;
  std::string out;
  SavedEnv saved{"KPLOT_TERM"};
  ScratchDir dir;
};

TEST_F(Terminal, TypeFromTheEnvironment) {
  struct Case {
    const char* value;
    int type;
    int flag;
  };
  for (const Case& c :
       {Case{"6", 6, 1}, Case{"1", 1, 0}, Case{"2", 2, 1}, Case{"6        ", 6, 1}}) {
    ::setenv("KPLOT_TERM", c.value, 1);
    TRMID(kIn, kListingUnit);  // the input unit is not even open: nothing is asked
    EXPECT_EQ(ITRMTP, c.type) << c.value;
    EXPECT_EQ(ISCRFL, c.flag) << c.value;
  }
  EXPECT_EQ(out, "");
}

TEST_F(Terminal, AsksUntilAValidAnswer) {
  ASSERT_TRUE(dir.ok());
  ::setenv("KPLOT_TERM", "7", 1);
  answers("9\nx\n4\n");
  TRMID(kIn, kListingUnit);
  // The 7 in the environment is refused, then 9 and x; each refusal brings the whole question
  // again until 4 is taken.
  EXPECT_EQ(out, kQuestion + kQuestion + kQuestion);
  EXPECT_EQ(ITRMTP, 4);
  EXPECT_EQ(ISCRFL, 1);
  EXPECT_EQ(env("KPLOT_TERM"), "4");

  ::unsetenv("KPLOT_TERM");
  out.clear();
  answers("1\n");
  TRMID(kIn, kListingUnit);
  EXPECT_EQ(out, kQuestion);
  EXPECT_EQ(ISCRFL, 0);
  EXPECT_EQ(env("KPLOT_TERM"), "1");
}

TEST_F(Terminal, EndedInputStopsAsking) {
  ASSERT_TRUE(dir.ok());
  ::setenv("KPLOT_TERM", "7", 1);
  // Starts at 1 so that the 0 expected below must come from TRMID.
  ISCRFL = 1;
  answers("8\n");
  TRMID(kIn, kListingUnit);
  // One question is answered by 8, the second meets the end of the input; the type stays 0 and the
  // variable keeps its 7.
  EXPECT_EQ(out, kQuestion + kQuestion);
  EXPECT_EQ(ITRMTP, 0);
  EXPECT_EQ(ISCRFL, 0);
  EXPECT_EQ(env("KPLOT_TERM"), "7");
  // An input unit that is not open counts as ended.
  out.clear();
  int ios = 0;
  OPNFIL(0, kIn, "", "KEEP", ios);
  TRMID(kIn, kListingUnit);
  EXPECT_EQ(out, kQuestion);
  EXPECT_EQ(ITRMTP, 0);
}

TEST_F(Terminal, SetWithoutAsking) {
  struct Case {
    const char* value;  // nullptr: unset
    int result;
    const char* after;
  };
  const Case cases[] = {
      {"1", 0, "1"},
      {"3", 1, "3"},
      {"6", 1, "6"},
      {"7", 1, "6        "},
      {nullptr, 1, "6        "},
      {"", 1, "6        "},
  };
  for (const Case& c : cases) {
    if (c.value) {
      ::setenv("KPLOT_TERM", c.value, 1);
    } else {
      ::unsetenv("KPLOT_TERM");
    }
    // Preset to the opposite of the expected flag, so a call that leaves it untouched fails.
    ISCRFL = 1 - c.result;
    EXPECT_EQ(TRMSET(), c.result);
    EXPECT_EQ(ISCRFL, c.result);
    EXPECT_EQ(env("KPLOT_TERM"), c.after);
  }
  EXPECT_EQ(out, "");
}

TEST_F(Terminal, ClearScreenOnlyOnAScreenTerminal) {
  ISCRFL = 0;
  CLRSCR();
  EXPECT_EQ(out, "");
  ISCRFL = 1;
  CLRSCR();
  EXPECT_EQ(out, std::string("\x1b&a0y0C\x1bJ\n"));
  // Seven characters up to C, two for ESC J and the newline.
  EXPECT_EQ(out.size(), 10u);
}

}  // namespace
}  // namespace kal
