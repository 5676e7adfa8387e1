#include "fem2d/driver/plot_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/database_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_table.h"
#include "fem2d/dies/die_record.h"
#include "lib2d/units.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/item_run.h"
#include "tests/support/scratch.h"

namespace kal {
namespace {

using test::ScratchDir;
using test::slurp;
using test::spit;

constexpr double kDeg = 3.1415926535898 / 180.0;

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

std::vector<double> numbers(const std::string& line) {
  std::vector<double> out;
  std::istringstream in(line);
  for (double v; in >> v;) out.push_back(v);
  return out;
}

// Outline records (" LINE 2" / " ARC3 " with the line of values after each).
struct Outline {
  std::string kind;
  std::vector<double> values;
};
std::vector<Outline> outlines(const std::vector<std::string>& plt) {
  std::vector<Outline> out;
  for (std::size_t i = 0; i + 1 < plt.size(); ++i)
    if (plt[i] == " LINE 2" || plt[i] == " ARC3 ") out.push_back({plt[i], numbers(plt[i + 1])});
  return out;
}

// A strip of two elements (nodes (0,0) .. (2,1)) and five objects: the strip with its
// boundary row (no entities), a die with one line (rows 2 and 3, row 3 without entities),
// a die of arcs and an entity of unknown type (row 4), and two objects whose row ranges
// are empty (0) and inverted. Step 12.
class PlotWriterTest : public ::testing::Test {
 protected:
  static constexpr int kBndryLd = 8;
  ScratchDir dir;
  std::string listing;
  test::ItemRun run{{{item::RZ, {12, 2}},
                     {item::BNDRY, {4 * kBndryLd, kBndryLd}},
                     {item::CRVENT, {36, 6}},
                     {item::NODTMP, {6, 1}},
                     {item::ELMSTS, {8, 4}},
                     {item::EFSTRS, {2, 1}},
                     {item::EPSRAT, {2, 1}},
                     {item::EFEPS, {2, 1}},
                     {item::RELDEN, {2, 1}},
                     {item::DAMAGE, {2, 1}},
                     {item::NODDTM, {6, 1}}},
                    {{item::OBJTBL, {100, 20}}, {item::ELMCON, {8, 4}}}};

  void SetUp() override {
    ASSERT_TRUE(dir.ok());
    setListingSink(&listing);
    RSCE = {};
    RSCE.NUMNP() = 6;
    RSCE.NUMEL() = 2;
    RSCE.NUMOBJ() = 5;
    DBIS = {};
    DBIS.StepNo() = 12;
    GETP = {};
    GETP.IGEOTP = 1;
    for (int n = 1; n <= 6; ++n) {
      run.rr(item::RZ, 1, n) = (n - 1) % 3;
      run.rr(item::RZ, 2, n) = n > 3 ? 1.0 : 0.0;
      run.r(item::NODTMP, n) = 10.0 * (n + 1);
      run.r(item::NODDTM, n) = 0.5 * n;
    }
    const int con[8] = {1, 2, 5, 4, 2, 3, 6, 5};
    for (int k = 0; k < 8; ++k) run.i(item::ELMCON, k + 1) = con[k];
    const double stress[8] = {100, 20, 30, 40, -50, -10, 0, 0};
    for (int k = 0; k < 8; ++k) run.r(item::ELMSTS, k + 1) = stress[k];
    run.r(item::EPSRAT, 1) = 0.25, run.r(item::EPSRAT, 2) = -1.5;
    View<std::int32_t> OBJTBL = iitem(item::OBJTBL);
    const int rows[5][2] = {{1, 1}, {2, 3}, {4, 4}, {0, 0}, {4, 3}};
    for (int k = 0; k < 5; ++k) {
      objWord(OBJTBL, k + 1, kObjFirstBdy) = rows[k][0];
      objWord(OBJTBL, k + 1, kObjLastBdy) = rows[k][1];
    }
    run.rr(item::BNDRY, dw::entityCount, 2) = 1, run.rr(item::BNDRY, dw::firstEntity, 2) = 1;
    run.rr(item::BNDRY, dw::entityCount, 4) = 5, run.rr(item::BNDRY, dw::firstEntity, 4) = 7;
    const double ent[6][6] = {{1, -1, -0.5, 3, -0.5, 0},    {2, 12, 0, 10, 0, 2 * 3.1415926535898},
                              {2, 1, 0, 0, 0, 270 * kDeg},  {2, 1, 0, 0, 0, 180.5 * kDeg},
                              {2, 1, 0, 0, 0, -200 * kDeg}, {3, 5, 5, 6, 6, 1}};
    for (int e = 0; e < 6; ++e)
      for (int w = 0; w < 6; ++w) run.rr(item::CRVENT, w + 1, e + 1) = ent[e][w];
  }
  void TearDown() override {
    closeAllUnits();
    setListingSink(nullptr);
  }
  std::vector<std::string> plot() { return lines(slurp("KAL_SIM.PLT")); }
};

void expectPoint(const std::vector<double>& v, int at, double x, double y) {
  EXPECT_NEAR(v[static_cast<std::size_t>(at)], x, 1e-6) << at;
  EXPECT_NEAR(v[static_cast<std::size_t>(at + 1)], y, 1e-6) << at;
}

TEST_F(PlotWriterTest, TemperaturePlotHasEveryRecordInOrder) {
  spit("KAL_SIM.ANI", "0\n1\n5\n8\n");
  PLTOUT();
  EXPECT_EQ(slurp("KAL_SIM.ANI"), "           3\n           1\n           5\n           8\n");
  EXPECT_EQ(listing, "");
  const std::vector<std::string> p = plot();
  ASSERT_EQ(p.size(), 7u + 2 * 7 + 1 + 6 + 2 + 6 + 2);
  const std::vector<std::string> head(p.begin(), p.begin() + 7);
  EXPECT_EQ(head, (std::vector<std::string>{
                      "$BGN", "SIZE", "      7.000      7.000", "AXIS",
                      "      0.00000      0.44000      2.20000      0.00000      0.44000      "
                      "2.20000",
                      "TITLE", " Temperature   -  12"}));
  // The die line: exponent form, a negative value without its leading zero, no blank after
  // the last value.
  EXPECT_EQ(p[7], " LINE 2");
  EXPECT_EQ(p[8], "-.100000E+01 -.500000E+00 0.300000E+01 -.500000E+00");
  const std::vector<std::string> tail(p.begin() + 21, p.end());
  EXPECT_EQ(
      tail,
      (std::vector<std::string>{
          "SHADE       6      2      1       20.000000       70.000000  7",
          "    1       0.0000000       0.0000000", "    2       1.0000000       0.0000000",
          "    3       2.0000000       0.0000000", "    4       0.0000000       1.0000000",
          "    5       1.0000000       1.0000000", "    6       2.0000000       1.0000000",
          "       1       1       2       5       4", "       2       2       3       6       5",
          "    1     20.0000000", "    2     30.0000000", "    3     40.0000000",
          "    4     50.0000000", "    5     60.0000000", "    6     70.0000000", "$END", "DONE"}));
}

TEST_F(PlotWriterTest, ArcsAreCutIntoPiecesOfAtMost181Degrees) {
  spit("KAL_SIM.ANI", "0\n0\n0\n0\n");
  PLTOUT();
  const std::vector<Outline> o = outlines(plot());
  ASSERT_EQ(o.size(), 7u);  // the line, 2 + 2 + 1 + 1 arc pieces, nothing for type 3
  for (std::size_t k = 1; k < o.size(); ++k) {
    EXPECT_EQ(o[k].kind, " ARC3 ");
    ASSERT_EQ(o[k].values.size(), 6u);
  }
  // Full circle of radius 2 about (10, 0): two half circles.
  expectPoint(o[1].values, 0, 12, 0);
  expectPoint(o[1].values, 2, 10, 2);
  expectPoint(o[1].values, 4, 8, 0);
  expectPoint(o[2].values, 0, 8, 0);
  expectPoint(o[2].values, 2, 10, -2);
  expectPoint(o[2].values, 4, 12, 0);
  // 270 degrees: two pieces of 135.
  auto at = [](double deg) {
    return std::vector<double>{std::cos(deg * kDeg), std::sin(deg * kDeg)};
  };
  auto expectUnit = [&](const Outline& r, std::vector<double> a, std::vector<double> b,
                        std::vector<double> c) {
    expectPoint(r.values, 0, a[0], a[1]);
    expectPoint(r.values, 2, b[0], b[1]);
    expectPoint(r.values, 4, c[0], c[1]);
  };
  expectUnit(o[3], at(0), at(67.5), at(135));
  expectUnit(o[4], at(135), at(202.5), at(270));
  // 180.5 degrees stays one piece; so does a sweep of -200 degrees.
  expectUnit(o[5], at(0), at(90.25), at(180.5));
  expectUnit(o[6], at(0), at(-100), at(-200));
}

TEST_F(PlotWriterTest, ComputedStressesLeaveTheWorkArraysAlone) {
  struct Case {
    int code, igeotp;
    double e1, e2;
  };
  // Element 1 (100, 20, 30, 40), element 2 (-50, -10, 0, 0).
  const double p1 = (120.0 + std::sqrt(4 * 1600.0 + 6400.0)) / 2;
  for (const Case& c : {Case{5, 1, p1, 0.0}, Case{6, 1, 50.0, -20.0}, Case{5, 3, p1, 0.0}}) {
    SCOPED_TRACE(c.code * 10 + c.igeotp);
    GETP.IGEOTP = c.igeotp;
    const std::vector<double> before = run.rw;
    spit("KAL_SIM.ANI", "0\n" + std::to_string(c.code) + "\n0\n0\n");
    PLTOUT();
    EXPECT_EQ(run.rw, before);  // the nodal temperature change (item 59) included
    const std::vector<std::string> p = plot();
    ASSERT_GE(p.size(), 4u);
    const std::vector<double> v1 = numbers(p[p.size() - 4]), v2 = numbers(p[p.size() - 3]);
    ASSERT_EQ(v1.size(), 2u);
    ASSERT_EQ(v2.size(), 2u);
    // With six components (IGEOTP 3) element 1 takes zero shear components of its own,
    // never the values of element 2.
    EXPECT_NEAR(v1[1], c.e1, 1e-6);
    EXPECT_NEAR(v2[1], c.e2, 1e-6);
  }
}

TEST_F(PlotWriterTest, CodeZeroShadesNothingAndUnknownCodesTakeTheScratchItem) {
  spit("KAL_SIM.ANI", "0\n0\n-1\n0\n");
  PLTOUT();
  std::vector<std::string> p = plot();
  EXPECT_EQ(p[5], " LINE 2");  // no title
  EXPECT_EQ(p[p.size() - 11], "SHADE       6      2      0        0.500000        3.000000  1");
  EXPECT_EQ(p[p.size() - 3], "       2       2       3       6       5");  // no value lines

  spit("KAL_SIM.ANI", "0\n9\n0\n0\n");
  PLTOUT();
  p = plot();
  EXPECT_EQ(p[5], " LINE 2");
  EXPECT_EQ(p[p.size() - 13], "SHADE       6      2      2        0.500000        1.000000  2");
  EXPECT_EQ(p[p.size() - 4], "    1      0.5000000");
  EXPECT_EQ(p[p.size() - 3], "    2      1.0000000");

  spit("KAL_SIM.ANI", "0\n3\n0\n0\n");  // elemental values of an item
  PLTOUT();
  p = plot();
  EXPECT_EQ(p[5], "TITLE");
  EXPECT_EQ(p[6], " Strain Rate   -  12");
  EXPECT_EQ(p[p.size() - 13], "SHADE       6      2      2       -1.500000        0.250000  2");
  EXPECT_EQ(p[p.size() - 3], "    2     -1.5000000");

  // The level word as the viewer may write it: the largest integer has no level above it
  // (three columns of asterisks, never a wrapped negative number).
  spit("KAL_SIM.ANI", "0\n3\n2147483647\n0\n");
  PLTOUT();
  p = plot();
  EXPECT_EQ(p[p.size() - 13], "SHADE       6      2      2       -1.500000        0.250000***");
}

TEST_F(PlotWriterTest, NoPlotWithoutACompleteHandshakeFile) {
  PLTOUT();
  EXPECT_FALSE(test::exists("KAL_SIM.PLT"));
  EXPECT_FALSE(test::exists("KAL_SIM.ANI"));

  spit("KAL_SIM.ANI", "0\n1\n5\n");
  PLTOUT();
  EXPECT_FALSE(test::exists("KAL_SIM.PLT"));
  EXPECT_EQ(slurp("KAL_SIM.ANI"), "0\n1\n5\n");

  // A viewer that goes away between two steps: the plot of the earlier step stays.
  spit("KAL_SIM.ANI", "0\n1\n5\n0\n");
  PLTOUT();
  const std::string first = slurp("KAL_SIM.PLT");
  EXPECT_FALSE(first.empty());
  std::filesystem::remove("KAL_SIM.ANI");
  DBIS.StepNo() = 13;
  PLTOUT();
  EXPECT_EQ(slurp("KAL_SIM.PLT"), first);
  EXPECT_FALSE(test::exists("KAL_SIM.ANI"));
  EXPECT_EQ(listing, "");
}

TEST_F(PlotWriterTest, PlotFileThatCannotBeWrittenIsReportedAndLeftIncomplete) {
  spit("KAL_SIM.ANI", "3\n4\n5\n6\n");
  {
    // Room for the hand-shake file, not for the plot, as on a disk that runs full.
    test::FileSizeLimit limit(200);
    PLTOUT();
  }
  EXPECT_EQ(slurp("KAL_SIM.ANI"), "           2\n           4\n           5\n           6\n");
  EXPECT_NE(listing.find("\n Warning: the plot file KAL_SIM.PLT could not be written (file error"
                         "   27: "),
            std::string::npos)
      << listing;
  EXPECT_NE(listing.find("); the run goes on.\n"), std::string::npos) << listing;
  EXPECT_FALSE(unitConnected(kPlotUnit));
}

// The golden plot of the bundled example (tests/cases/upsetting-plot) decoded against the
// model: a cylinder of radius 10 and height 15 in 8 x 12 elements, upset by 0.1 per step for
// five steps without friction; code 3 (effective strain rate) with level word 5.
TEST(PlotGolden, BundledExamplePlotMatchesTheModel) {
  const std::vector<std::string> p =
      lines(slurp(std::string(KAL_SOURCE_DIR) + "/tests/cases/upsetting-plot/expected.plt"));
  const int nx = 8, ny = 12, numnp = (nx + 1) * (ny + 1), numel = nx * ny;
  ASSERT_EQ(p.size(), 8u + numnp + numel + numel + 2);
  // Radius after five explicit updates R(k+1) = R(k) (1 + dt V / 2 h(k)), h(k) = 15.1 - 0.1 k;
  // height 15 - 5 x 0.1.
  double R = 10.0;
  for (int k = 1; k <= 5; ++k) R *= 1.0 + 0.1 / (2.0 * (15.1 - 0.1 * k));
  const double H = 14.5;
  EXPECT_EQ(p[0], "$BGN");
  EXPECT_EQ(p[1], "SIZE");
  EXPECT_EQ(numbers(p[2]), (std::vector<double>{7.0, 7.0}));
  EXPECT_EQ(p[3], "AXIS");
  const std::vector<double> axes = numbers(p[4]);
  const double step = double(1.1f) * H / 5;  // the height is the larger range
  ASSERT_EQ(axes.size(), 6u);
  EXPECT_NEAR(axes[0], 0.0, 1e-5);
  EXPECT_NEAR(axes[1], step, 1e-5);
  EXPECT_NEAR(axes[2], 5 * step, 1e-5);
  EXPECT_NEAR(axes[3], 0.0, 1e-5);
  EXPECT_NEAR(axes[4], step, 1e-5);
  EXPECT_NEAR(axes[5], 5 * step, 1e-5);
  EXPECT_EQ(p[5], "TITLE");
  EXPECT_EQ(p[6], " Strain Rate   -   5");
  // One object, the cylinder, whose boundary row has no curve entities: no outline records.
  EXPECT_TRUE(outlines(p).empty());
  // Shade header: counts, kind 2, the homogeneous rate V / h of step 5 (h = 14.6), level 5 + 2.
  const double rate = 1.0 / 14.6;
  EXPECT_EQ(p[7].substr(0, 6), "SHADE ");
  const std::vector<double> shade = numbers(p[7].substr(6));
  ASSERT_EQ(shade.size(), 6u);
  EXPECT_EQ(shade[0], numnp);
  EXPECT_EQ(shade[1], numel);
  EXPECT_EQ(shade[2], 2);
  EXPECT_NEAR(shade[3], rate, 1e-6);
  EXPECT_NEAR(shade[4], rate, 1e-6);
  EXPECT_EQ(shade[5], 7);
  for (int j = 0; j <= ny; ++j)
    for (int i = 0; i <= nx; ++i) {
      const int n = j * (nx + 1) + i + 1;
      const std::vector<double> v = numbers(p[7 + static_cast<std::size_t>(n)]);
      ASSERT_EQ(v.size(), 3u);
      EXPECT_EQ(v[0], n);
      EXPECT_NEAR(v[1], R * i / nx, 2e-5 * R) << n;
      EXPECT_NEAR(v[2], H * j / ny, 2e-5 * H) << n;
    }
  for (int e = 1; e <= numel; ++e) {
    const int i = (e - 1) % nx, j = (e - 1) / nx, n = j * (nx + 1) + i + 1;
    EXPECT_EQ(numbers(p[7 + numnp + static_cast<std::size_t>(e)]),
              (std::vector<double>{double(e), double(n), double(n + 1), double(n + nx + 2),
                                   double(n + nx + 1)}));
    const std::vector<double> v = numbers(p[7 + numnp + numel + static_cast<std::size_t>(e)]);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0], e);
    EXPECT_NEAR(v[1], rate, 1e-6);
  }
  EXPECT_EQ(p[p.size() - 2], "$END");
  EXPECT_EQ(p.back(), "DONE");
}

}  // namespace
}  // namespace kal
