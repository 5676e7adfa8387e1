// The solidification data of "SOLID.DAT": defaults, the ordering of the two transformation
// temperatures into liquidus and solidus with the direction it implies, the summary listing
// (byte for byte), short and unreadable files and rejected method words.
#include <gtest/gtest.h>

#include <string>

#include "fem2d/common/control_blocks.h"
#include "fem2d/common/solidification_blocks.h"
#include "fem2d/thermal/solidification.h"
#include "lib2d/process.h"
#include "tests/support/scratch.h"
#include "tests/support/stop_capture.h"

namespace kal {
namespace {

struct SolidFile {
  test::StopCapture capture{1};
  explicit SolidFile(const std::string& text, int lhmode = 0) {
    if (!text.empty()) test::spit("SOLID.DAT", text);
    MODEPR = {};
    MODEPR.LHMODE = lhmode;
    SOLID = {};
    SOLID.TLIQ = 99.0;  // reset by the reader
  }
};

// Three-line files: the temperatures ordered (liquidus the larger), the direction from the
// order unless line 3 names one; the lines not given keep their defaults; no summary.
TEST(Rdsold, TemperatureOrderAndDirection) {
  struct Case {
    const char* line1;
    const char* line3;
    double tliq, tsol;
    int dir;
  };
  const Case cases[] = {{"1450 1400", "0 1 0", 1450, 1400, 2},
                        {"1400 1450", "0 1 0", 1450, 1400, 1},
                        {"1400, 1450", "0 2 3", 1450, 1400, 3},
                        {"0 1450", "0 1 0", 0, 1450, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line1);
    SolidFile f(std::string(c.line1) + "\n0 2.5e6\n" + c.line3 + "\n");
    RDSOLD();
    EXPECT_EQ(SOLID.TLIQ, c.tliq);
    EXPECT_EQ(SOLID.TSOL, c.tsol);
    EXPECT_EQ(SOLID.SLDDIR, c.dir);
    EXPECT_EQ(SOLID.SLDLHT, 2.5e6);
    EXPECT_EQ(SOLID.AMZRNG, 4.0);
    for (int k = 1; k <= 10; ++k) EXPECT_EQ(SOLID.option(k), 1);
    EXPECT_EQ(MODEPR.LHMODE, 0);
    EXPECT_EQ(f.capture.listing, "");
  }
}

// Without the file the words take their defaults and LHMODE keeps its start value.
TEST(Rdsold, NoFileKeepsTheStartMethod) {
  SolidFile f("", 3);
  RDSOLD();
  EXPECT_EQ(SOLID.TLIQ, 0.0);
  EXPECT_EQ(SOLID.AMZRNG, 4.0);
  EXPECT_EQ(MODEPR.LHMODE, 3);
  EXPECT_EQ(f.capture.listing, "");
}

// The summary of a pure material with an adjusted mushy zone, byte for byte.
TEST(Rdsold, SummaryListing) {
  SolidFile f("1420.5 1420.5\n0.0 2500000\n0 2 0\n6.0 -1.25\n1 2 3 4 5 6 7 8 9 10\n1\n1\n");
  RDSOLD();
  const std::string expected =
      "\n"
      " Read data file SOLID.DAT:\n"
      "     1. Solidus/Liquidus Temperature -    1420.5000000 /    1420.5000000\n"
      "     2. Specific Latent Heat [L*DENSITY] -  2500000.0000000\n"
      "     3. Latent Heat Method [0-Enthalpy, 1-Source Based] -              0\n"
      "      IMETHOD           1           2           3           4           5           6"
      "           7           8           9          10\n"
      "   4. Pure Material\n"
      "       4.1. AMZ temperature range -        6.0000000\n"
      "     5. Adj. temperature for AMZ (substepping)  -      -1.2500000\n"
      "\n";
  EXPECT_EQ(f.capture.listing, expected);
  EXPECT_EQ(SOLID.SLDELM, 1);
  EXPECT_EQ(SOLID.option(10), 10);
}

// An enthalpy run lists its specific-heat option and keeps the method of the file.
TEST(Rdsold, EnthalpyMethodListsItsSpecificHeatOption) {
  SolidFile f("1450 1400\n0 2.5e6\n3 1 0\n4.0 0.0\n1 1 1 1 1 1 1 1 1 1\n0\n1\n");
  RDSOLD();
  EXPECT_EQ(MODEPR.LHMODE, 3);
  EXPECT_EQ(MODEPR.SPHOPT, 1);
  const std::string& l = f.capture.listing;
  EXPECT_NE(l.find("     3. Latent Heat Method [0-Enthalpy, 1-Source Based] -              0\n"
                   "       3.1. Specific heat calculation [1-Element, 2-Node,         3-E&N] -"
                   "      1\n"),
            std::string::npos)
      << l;
}

// A line that cannot be read ends the reading with a warning (the lines before it stand);
// a method line outside the known methods, options and directions is warned about and not
// used.
TEST(Rdsold, UnreadableAndOutOfRangeLines) {
  {
    SolidFile f("1450 1400\n0 2.5e6\n0 1 0\n4.0 x\n1 1 1 1 1 1 1 1 1 2\n0\n1\n");
    RDSOLD();
    EXPECT_EQ(SOLID.AMZRNG, 4.0);
    EXPECT_EQ(SOLID.option(10), 1);
    EXPECT_EQ(SOLID.TLIQ, 1450.0);
    EXPECT_EQ(f.capture.listing,
              " Warning: SOLID.DAT line 4 cannot be read; it and the lines after it keep their "
              "defaults\n");
  }
  SolidFile f("1450 1400\n0 2.5e6\n2 1 0\n5.0 0.0\n", 0);
  RDSOLD();
  EXPECT_EQ(MODEPR.LHMODE, 0);
  EXPECT_EQ(SOLID.AMZRNG, 5.0);  // the lines after it are read
  EXPECT_NE(f.capture.listing.find(" Warning: SOLID.DAT line 3 (    2    1    0) lies outside"),
            std::string::npos)
      << f.capture.listing;
}

}  // namespace
}  // namespace kal
