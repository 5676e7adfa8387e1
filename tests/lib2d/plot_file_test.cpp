#include "lib2d/plot_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

#include "lib2d/units.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/scratch.h"

namespace kal {
namespace {

using test::ScratchDir;
using test::slurp;
using test::spit;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(PlotMinMax, ColumnsOfRowMajorTableWithTheFixedStartValues) {
  const double rz[] = {3.0, -2.0, kNaN, 5.0, -1.0, 4.0};
  double lo[2] = {0, 0}, hi[2] = {0, 0};
  MINMAX(rz, lo, hi, 2, 3, 1);
  EXPECT_EQ(lo[0], -1.0);
  EXPECT_EQ(hi[0], 3.0);  // the NaN changes nothing
  EXPECT_EQ(lo[1], -2.0);
  EXPECT_EQ(hi[1], 5.0);
  // Reset starts from 1000000 / -1000000, not from the first row.
  const double big[] = {2.0e6, 3.0e6};
  MINMAX(big, lo, hi, 1, 2, 1);
  EXPECT_EQ(lo[0], 1.0e6);
  EXPECT_EQ(hi[0], 3.0e6);
  // Without reset the incoming range takes part; no rows keep the start values.
  MINMAX(rz, lo, hi, 1, 0, 1);
  EXPECT_EQ(lo[0], 1.0e6);
  EXPECT_EQ(hi[0], -1.0e6);
  MINMAX(big, lo, hi, 1, 1, 0);
  EXPECT_EQ(hi[0], 2.0e6);
}

TEST(PlotTitle, StepNumberInCharactersSeventeenToTwenty) {
  EXPECT_EQ(plotTitle(1, 12), " Temperature   -  12");
  EXPECT_EQ(plotTitle(1, 12).size(), 20u);
  EXPECT_EQ(plotTitle(5, 3), " Max. P. Stress-   3");
  EXPECT_EQ(plotTitle(8, 9999), " Damage        -9999");
  EXPECT_EQ(plotTitle(2, 12345), " Eff. Strain   -****");
  EXPECT_EQ(plotTitle(0, 1), "");
  EXPECT_EQ(plotTitle(9, 1), "");
}

class PlotFileTest : public ::testing::Test {
 protected:
  ScratchDir dir;
  std::string listing;
  void SetUp() override {
    ASSERT_TRUE(dir.ok());
    setListingSink(&listing);
  }
  void TearDown() override {
    closeAllUnits();
    setListingSink(nullptr);
  }
};

TEST_F(PlotFileTest, HeaderAxesUseSinglePrecisionWideningOfTheLargerRange) {
  PlotSink plot;
  spit("KAL_SIM.PLT", std::string(400, 'x'));  // an old, longer plot is cut
  PLTHDR(-5.0, 5.0, 1.0, 21.0, plot);          // x range 10, y range 20: step 4.400000095
  PLTEND(plot, 1);
  EXPECT_EQ(plot.status, 0);
  EXPECT_EQ(slurp("KAL_SIM.PLT"),
            "$BGN\nSIZE\n      7.000      7.000\nAXIS\n"
            "     -5.00000      4.40000     17.00000      1.00000      4.40000     23.00000\n"
            "$END\nDONE\n");
  // A y range of 100000 shows the single-precision 1.1 in the fifth decimal.
  PLTHDR(0.0, 1.0, 0.0, 1.0e5, plot);
  PLTEND(plot, 4);
  EXPECT_EQ(slurp("KAL_SIM.PLT"),
            "$BGN\nSIZE\n      7.000      7.000\nAXIS\n"
            "      0.00000  22000.00048 110000.00238      0.00000  22000.00048 110000.00238\n"
            "$END 4\nDONE\n");
}

TEST_F(PlotFileTest, FailedOpenOrWriteIsKeptAndLaterRecordsAreSkipped) {
  std::filesystem::create_directory("KAL_SIM.PLT");
  PlotSink opened;
  PLTHDR(0, 1, 0, 1, opened);
  EXPECT_EQ(opened.status, EISDIR);
  std::filesystem::remove("KAL_SIM.PLT");

  // A file that cannot grow past its first records, as on a full disk.
  PlotSink full;
  {
    test::FileSizeLimit limit(20);
    PLTHDR(0, 1, 0, 1, full);
    EXPECT_EQ(full.status, EFBIG);
    PLTTTL(1, 3, full);
    PLTEND(full, 1);
  }
  EXPECT_EQ(full.status, EFBIG);
  EXPECT_FALSE(unitConnected(kPlotUnit));
  EXPECT_EQ(listing, "");  // the writer's caller reports
}

TEST_F(PlotFileTest, HandshakeReadsFourLinesAndWritesThemBack) {
  int s = -1, code = -1, level = -1, spare = -1, error = -1;
  ANIFIL(s, code, level, spare, 0, error);  // no file
  EXPECT_EQ(error, 1);
  EXPECT_FALSE(test::exists("KAL_SIM.ANI"));

  spit("KAL_SIM.ANI", "0\n4\n7\n");  // three lines: error, file left as it was
  ANIFIL(s, code, level, spare, 0, error);
  EXPECT_EQ(error, 1);
  EXPECT_EQ(slurp("KAL_SIM.ANI"), "0\n4\n7\n");

  spit("KAL_SIM.ANI", "1 99\n4\n 7,\n-2\n");
  ANIFIL(s, code, level, spare, 0, error);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(s, 1);
  EXPECT_EQ(code, 4);
  EXPECT_EQ(level, 7);
  EXPECT_EQ(spare, -2);
  s = 3;
  ANIFIL(s, code, level, spare, 1, error);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(slurp("KAL_SIM.ANI"), "           3\n           4\n           7\n          -2\n");
  EXPECT_FALSE(unitConnected(kHandshakeUnit));

  spit("KAL_SIM.ANI", "x\n4\n7\n0\n");  // a line that is not an integer
  ANIFIL(s, code, level, spare, 0, error);
  EXPECT_EQ(error, 1);
}

}  // namespace
}  // namespace kal
