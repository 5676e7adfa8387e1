/*
 * Checks how the settings in KALTRO.PAR are found, read, defaulted and written back. Tests start
 * from cleared settings in a scratch folder, write whatever file they need, and ask for values by
 * name through RDPAR, filling only the span (integers, reals or texts) that the name uses. The
 * file must be in place before the first request, because the values read then are kept until
 * resetSettings. WRPAR is checked both through RDPAR and on the raw lines of the file, PARPTH on
 * its own.
 */
#include "lib2d/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/scratch.h"

namespace kal {
namespace {

using test::SavedEnv;
using test::ScratchDir;

void writeFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// Starts from -1 so that limits RDPAR did not fill in show up as a mismatch.
std::array<std::int32_t, 2> dimsiz() {
  std::array<std::int32_t, 2> v{-1, -1};
  RDPAR(1, "DIMSIZ", v, {}, {});
  return v;
}

class SettingsTest : public ::testing::Test {
 protected:
  // Settings outlive a test, so they are cleared here and in TearDown. KALTRO_USER is unset
  // because a folder named by the outer environment could supply a file to tests that expect
  // defaults.
  void SetUp() override {
    resetSettings();
    ASSERT_TRUE(dir.ok());
    ::unsetenv("KALTRO_USER");
  }
  void TearDown() override { resetSettings(); }
  SavedEnv env{"KALTRO_USER", "KALTRO_DIR", "KALTRO3_DIR"};
  ScratchDir dir;
};

TEST_F(SettingsTest, NoFileGivesTheDefaults) {
  EXPECT_EQ(dimsiz(), (std::array<std::int32_t, 2>{30000000, 30000000}));
  std::int32_t unit = -1;
  RDPAR(1, "UNIT", std::span(&unit, 1), {}, {});
  EXPECT_EQ(unit, 1);
  std::array<double, 2> window{};
  RDPAR(1, "WINDOW", {}, window, {});
  EXPECT_EQ(window, (std::array<double, 2>{6.0, 6.0}));
  // Slots 0 and 1 are single numbers, slot 2 is the list length and the list starts at slot 3.
  // With length 15 the last entry is slot 17, so slot 18 keeps its -1.
  std::vector<std::int32_t> shade(19, -1);
  RDPAR(1, "SHADE", shade, {}, {});
  EXPECT_EQ(shade[0], 200);
  EXPECT_EQ(shade[1], 4);
  EXPECT_EQ(shade[2], 15);
  EXPECT_EQ(shade[3], 1);
  EXPECT_EQ(shade[17], 15);
  EXPECT_EQ(shade[18], -1);
  std::vector<std::string> colors(16);
  // Trailing blanks in the name do not matter. A text comes back padded to 80 characters, here 12
  // plus 68 blanks.
  RDPAR(1, "COLOR  ", {}, {}, colors);
  EXPECT_EQ(colors[8], std::string("green yellow") + std::string(68, ' '));
  std::array<std::int32_t, 2> untouched{-4, -4};
  RDPAR(1, "NOSUCH", untouched, {}, {});
  EXPECT_EQ(untouched[0], -4);
}

TEST_F(SettingsTest, FileOfOneLineSetsOnlyTheLimits) {
  writeFile("KALTRO.PAR", "1000000 2000000\n");
  EXPECT_EQ(dimsiz(), (std::array<std::int32_t, 2>{1000000, 2000000}));
  std::array<std::int32_t, 2> clrepl{};
  RDPAR(1, "CLREPL", clrepl, {}, {});
  EXPECT_EQ(clrepl, (std::array<std::int32_t, 2>{7, 14}));
}

TEST_F(SettingsTest, FileInTheUserFolderIsFoundWhenTheWorkingFolderHasNone) {
  ::mkdir("user", 0755);
  writeFile("user/KALTRO.PAR", "400, 500\n");
  ::setenv("KALTRO_USER", (dir.path() + "/user").c_str(), 1);
  EXPECT_EQ(dimsiz(), (std::array<std::int32_t, 2>{400, 500}));
}

TEST_F(SettingsTest, WorkingFolderFileWinsOverTheUserFolder) {
  ::mkdir("user", 0755);
  writeFile("user/KALTRO.PAR", "400 500\n");
  writeFile("KALTRO.PAR", "7 8\n");
  ::setenv("KALTRO_USER", (dir.path() + "/user").c_str(), 1);
  EXPECT_EQ(dimsiz(), (std::array<std::int32_t, 2>{7, 8}));
}

TEST_F(SettingsTest, TheFileIsReadOncePerRun) {
  writeFile("KALTRO.PAR", "11 12\n");
  EXPECT_EQ(dimsiz(), (std::array<std::int32_t, 2>{11, 12}));
  writeFile("KALTRO.PAR", "21 22\n");
  EXPECT_EQ(dimsiz(), (std::array<std::int32_t, 2>{11, 12}));
}

TEST_F(SettingsTest, UnitBelowOneIsStoredAsOne) {
  for (const char* value : {"0", "-3", "4"}) {
    // Without this the second pass would still see the unit of the first file. 0 and -3 come back
    // as 1, 4 stays 4.
    resetSettings();
    writeFile("KALTRO.PAR", std::string("1 2\n") + value + "\n");
    std::int32_t unit = -1;
    RDPAR(1, "UNIT", std::span(&unit, 1), {}, {});
    EXPECT_EQ(unit, std::max(1, std::stoi(value)));
  }
}

// A full file: the shade list holds 3 entries; reading stops at the bad XWINDO record.
TEST_F(SettingsTest, RecordsInOrderUpToTheFirstBadOne) {
  // A record may run over several lines: the numbers 1 to 8 take two, and CLRPOR returns the last
  // two of them. The shade length 3 is followed by 7 8 and takes its third entry, 9, from the next
  // line.
  std::string text =
      "5000 6000  trailing words are ignored\n"
      "2\n"
      "7.5 8.5\n"
      "3 4\n"
      "9\n"
      "1 2 3 4\n5 6 7 8\n"
      "16 15 14 13 12 11 10 9 8 7 6 5 4 3 2 1\n"
      "1\n"
      "fontA\nfontB\nfontC\nfontD\n"
      "300 5\n"
      "3 7 8\n9\n";
  for (int i = 1; i <= 16; ++i) text += "colour" + std::to_string(i) + "\n";
  // The final 7 9 differs from the CLREPL default 7 14, so an unread record can be told from one
  // that was read.
  text += "1 2 x 4 5 6\n7 9\n";
  writeFile("KALTRO.PAR", text);

  EXPECT_EQ(dimsiz(), (std::array<std::int32_t, 2>{5000, 6000}));
  std::array<double, 2> window{};
  std::array<std::int32_t, 2> tk{}, por{}, xw2{};
  RDPAR(1, "WINDOW", {}, window, {});
  RDPAR(1, "TKMARK", tk, {}, {});
  RDPAR(1, "CLRPOR", por, {}, {});
  EXPECT_EQ(window, (std::array<double, 2>{7.5, 8.5}));
  EXPECT_EQ(tk, (std::array<std::int32_t, 2>{3, 4}));
  EXPECT_EQ(por, (std::array<std::int32_t, 2>{7, 8}));
  std::vector<std::int32_t> shade(19, -1);
  RDPAR(1, "SHADE", shade, {}, {});
  EXPECT_EQ(std::vector<std::int32_t>(shade.begin(), shade.begin() + 7),
            (std::vector<std::int32_t>{300, 5, 3, 7, 8, 9, -1}));
  std::vector<std::string> fonts(4), colors(16);
  RDPAR(1, "FONTID", {}, {}, fonts);
  RDPAR(1, "COLOR", {}, {}, colors);
  EXPECT_EQ(fonts[3], "fontD" + std::string(75, ' '));
  EXPECT_EQ(colors[15], "colour16" + std::string(72, ' '));
  std::array<std::int32_t, 6> xw{};
  RDPAR(1, "XWINDO", xw, {}, {});
  EXPECT_EQ(xw, (std::array<std::int32_t, 6>{1, 2, 0, 0, 0, 0}));  // read up to the bad value
  RDPAR(1, "CLREPL", xw2, {}, {});
  EXPECT_EQ(xw2, (std::array<std::int32_t, 2>{7, 14}));  // after the failure: default
}

TEST_F(SettingsTest, ShadeListLongerThanTheStoreKeepsSixteen) {
  std::string text = "1 2\n1\n6 6 5 5\n1\n1 2 3 4 5 6 7 8\n";
  text += "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 0\n0\na\nb\nc\nd\n200 4\n18";
  for (int i = 1; i <= 18; ++i) text += " " + std::to_string(100 + i);
  text += "\n";
  for (int i = 1; i <= 16; ++i) text += "c\n";
  text += "1 2 3 4 5 6\n";
  writeFile("KALTRO.PAR", text);
  std::vector<std::int32_t> shade(25, -1);
  RDPAR(1, "SHADE", shade, {}, {});
  // Of the entries 101 to 118 the first 16 fill slots 3 to 18; 117 and 118 are dropped. They must
  // still be consumed, or the records behind them would be read from the wrong place.
  EXPECT_EQ(shade[2], 16);
  EXPECT_EQ(shade[3], 101);
  EXPECT_EQ(shade[18], 116);
  EXPECT_EQ(shade[19], -1);
  std::array<std::int32_t, 6> xw{};
  RDPAR(1, "XWINDO", xw, {}, {});
  EXPECT_EQ(xw, (std::array<std::int32_t, 6>{1, 2, 3, 4, 5, 6}));  // the records after it are read
}

TEST_F(SettingsTest, ParpthJoinsTheFolderOfTheVariable) {
  struct Case {
    int kind, where;
    const char* dir;  // value of the variable chosen, nullptr unset
    const char* var;
    std::string result;
  };
  // The slash is added even when no folder results, as in the first and last cases. In the last
  // one KALTRO_USER is set, yet where = 5 does not use it.
  const Case cases[] = {
      {1, 2, nullptr, "KALTRO3_DIR", "/X.DAT"},
      {1, 1, "/opt/k", "KALTRO_DIR", "/opt/k/X.DAT"},
      {1, 4, "  /opt/k3  ", "KALTRO3_DIR", "/opt/k3/X.DAT"},
      {2, 3, "/home/u", "KALTRO_USER", "/home/u/X.DAT"},
      {2, 5, "/home/u", "KALTRO_USER", "/X.DAT"},
  };
  for (const Case& c : cases) {
    ::unsetenv("KALTRO_DIR");
    ::unsetenv("KALTRO3_DIR");
    ::unsetenv("KALTRO_USER");
    if (c.dir) ::setenv(c.var, c.dir, 1);
    // PARPTH rewrites this blank-filled field in place and drops the name's leading blanks: with
    // /opt/k it becomes /opt/k/X.DAT, len is 12 and 28 blanks follow.
    std::string field = "  X.DAT";
    field.resize(40, ' ');
    int len = 0;
    PARPTH(c.kind, len, std::span<char>(field.data(), field.size()), c.where);
    EXPECT_EQ(len, static_cast<int>(c.result.size()));
    EXPECT_EQ(field, c.result + std::string(40 - c.result.size(), ' '));
  }
}

TEST_F(SettingsTest, WrparWritesAFileThatReadsBack) {
  // Neither WRPAR call passes the unit, so reading 3 back later shows that a rewrite carries over
  // other records.
  writeFile("KALTRO.PAR", "10 20\n3\n");
  std::array<std::int32_t, 2> limits{123456, 654321};
  WRPAR(2, limits);
  std::array<std::int32_t, 6> xwin{1, 22, 333, 4444, 55555, 6};
  WRPAR(3, xwin);
  std::array<std::int32_t, 2> got{};
  WRPAR(1, got);
  EXPECT_EQ(got, limits);

  EXPECT_EQ(dimsiz(), limits);
  std::int32_t unit = 0;
  RDPAR(1, "UNIT", std::span(&unit, 1), {}, {});
  EXPECT_EQ(unit, 3);
  std::array<std::int32_t, 6> xw{};
  RDPAR(1, "XWINDO", xw, {}, {});
  EXPECT_EQ(xw, xwin);
  std::vector<std::int32_t> shade(8, -1);
  RDPAR(1, "SHADE", shade, {}, {});
  // The written list has 4 entries, unlike the 15 of the defaults without a file, so slot 7 stays
  // -1.
  EXPECT_EQ(shade, (std::vector<std::int32_t>{200, 4, 4, 2, 5, 6, 12, -1}));
  std::vector<std::string> fonts(4), colors(16);
  RDPAR(1, "FONTID", {}, {}, fonts);
  RDPAR(1, "COLOR", {}, {}, colors);
  EXPECT_EQ(fonts[3], "12x24" + std::string(75, ' '));
  EXPECT_EQ(colors[10], "medium sea green" + std::string(64, ' '));
  std::array<double, 2> window{};
  RDPAR(1, "WINDOW", {}, window, {});
  EXPECT_EQ(window, (std::array<double, 2>{6.0, 6.0}));

  std::ifstream in("KALTRO.PAR");
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 31u);
  EXPECT_EQ(lines[4], "  12   1   5   2  13  11   6   9");
  EXPECT_EQ(lines[7], "6x12");
  EXPECT_EQ(lines[12], "   4   2   5   6  12");
  EXPECT_EQ(lines[13], "black                   ");
  EXPECT_EQ(lines[29], "     1    22   333  4444 55555     6");
  EXPECT_EQ(lines[30], "   7  14");
}

TEST_F(SettingsTest, WrparOp1DoesNotWrite) {
  std::array<std::int32_t, 2> got{};
  WRPAR(1, got);
  EXPECT_EQ(got, (std::array<std::int32_t, 2>{30000000, 30000000}));
  EXPECT_FALSE(test::exists("KALTRO.PAR"));
}

}  // namespace
}  // namespace kal
