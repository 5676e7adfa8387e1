// The free-format reader: separators, repeat counts, records, end of file, bad values.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "lib2d/freeread.h"
#include "lib2d/units.h"
#include "tests/support/scratch.h"

namespace kal {
namespace {

// A record source over a fixed list of lines.
struct Lines {
  std::vector<std::string> lines;
  std::size_t next = 0;
  std::function<bool(std::string&)> source() {
    return [this](std::string& l) {
      if (next >= lines.size()) return false;
      l = lines[next++];
      return true;
    };
  }
};

TEST(FreeRead, SeparatorsAndRecordsTable) {
  struct Case {
    std::vector<std::string> lines;
    ReadStatus status;
    int a, b;
    double x;
  };
  const std::vector<Case> cases = {
      {{"1 2 3.5"}, ReadStatus::Ok, 1, 2, 3.5},
      {{"1,2,3.5"}, ReadStatus::Ok, 1, 2, 3.5},
      {{"  1 ,  2 , 3.5  "}, ReadStatus::Ok, 1, 2, 3.5},
      {{"1\t2\t3.5"}, ReadStatus::Ok, 1, 2, 3.5},
      {{"1", "2", "3.5"}, ReadStatus::Ok, 1, 2, 3.5},       // values over several records
      {{"1 2", "3.5 99 junk"}, ReadStatus::Ok, 1, 2, 3.5},  // rest of the record skipped
      {{"2*7 1e3"}, ReadStatus::Ok, 7, 7, 1000.0},          // repeat count
      {{"1,,4.0d-1"}, ReadStatus::Ok, 1, -5, 0.4},          // null value keeps the default
      {{"1 2*"}, ReadStatus::Ok, 1, -5, -9.0},              // repeated nulls
      {{"1 / 8 9"}, ReadStatus::Ok, 1, -5, -9.0},           // slash ends the read
      {{"1 2 3"}, ReadStatus::Ok, 1, 2, 3.0},               // integer text read as a real
      {{"1.5 2 3"}, ReadStatus::Bad, -5, -5, -9.0},         // a real is not an integer
      {{"1 x 3"}, ReadStatus::Bad, 1, -5, -9.0},            // bad value after a good one
      {{"1 2"}, ReadStatus::End, 1, 2, -9.0},               // end of file before the last value
      {{}, ReadStatus::End, -5, -5, -9.0},                  // empty file
      {{"", "", "4 5 6"}, ReadStatus::Ok, 4, 5, 6.0},       // blank records are skipped
      {{"1 2 3.5\r"}, ReadStatus::Ok, 1, 2, 3.5},           // CRLF line end
  };
  for (const Case& c : cases) {
    Lines src{c.lines};
    int a = -5, b = -5;
    double x = -9.0;
    ReadStatus s = readFreeFrom(src.source(), {a, b, x});
    std::string where = c.lines.empty() ? "<empty>" : c.lines[0];
    EXPECT_EQ(s, c.status) << where;
    EXPECT_EQ(a, c.a) << where;
    EXPECT_EQ(b, c.b) << where;
    EXPECT_EQ(x, c.x) << where;
  }
}

TEST(FreeRead, EachReadStartsOnANewRecord) {
  Lines src{{"1 2 3", "4 5"}};
  auto next = src.source();
  int a = 0, b = 0;
  ASSERT_EQ(readFreeFrom(next, {a}), ReadStatus::Ok);
  ASSERT_EQ(readFreeFrom(next, {b}), ReadStatus::Ok);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 4);
  EXPECT_EQ(readFreeFrom(next, {a}), ReadStatus::End);
}

TEST(FreeRead, TextsAndSpecialValues) {
  Lines src{{"'a, b' word 'it''s' -inf"}};
  std::string s1, s2, s3;
  double x = 0;
  // The texts are read; an infinity is a number no value may take.
  ASSERT_EQ(readFreeFrom(src.source(), {s1, s2, s3, x}), ReadStatus::Bad);
  EXPECT_EQ(s1, "a, b");
  EXPECT_EQ(s2, "word");
  EXPECT_EQ(s3, "it's");
  EXPECT_EQ(x, 0.0);
}

// Numbers that no value may take: the forms of NaN and Infinity, and exponents beyond the
// range of the target. Each is a bad value that leaves its target as it was.
TEST(FreeRead, NonFiniteAndOutOfRangeNumbersAreBad) {
  const char* reals[] = {"NaN",      "nan",   "-NAN",     "Inf",     "+inf",     "-Infinity",
                         "INFINITY", "1e309", "-1.0d400", "1.0+999", "nan(0x1)", "0x1p99999"};
  for (const char* text : reals) {
    Lines src{{std::string("1 ") + text}};
    int a = 0;
    double x = 7.0;
    EXPECT_EQ(readFreeFrom(src.source(), {a, x}), ReadStatus::Bad) << text;
    EXPECT_EQ(a, 1) << text;
    EXPECT_EQ(x, 7.0) << text;
  }
  Lines big{{"1e39"}};
  float f = 2.0f;
  EXPECT_EQ(readFreeFrom(big.source(), {f}), ReadStatus::Bad);  // beyond a float
  EXPECT_EQ(f, 2.0f);
  Lines tiny{{"1e-320 1d300"}};  // an underflow to a subnormal and a large finite number
  double t = 0.0, l = 0.0;
  EXPECT_EQ(readFreeFrom(tiny.source(), {t, l}), ReadStatus::Ok);
  EXPECT_GT(t, 0.0);
  EXPECT_EQ(l, 1e300);
}

TEST(FreeRead, IntegerRangeIsChecked) {
  Lines src{{"3000000000"}};
  int a = 1;
  EXPECT_EQ(readFreeFrom(src.source(), {a}), ReadStatus::Bad);
  EXPECT_EQ(a, 1);
}

// A control file read through its unit: the number no value may take is named in the
// listing with the file, once per listing.
TEST(FreeRead, TheListingNamesARefusedNumberAndItsFile) {
  test::ScratchDir dir;
  std::string listing;
  setListingSink(&listing);
  dir.write("CTL.DAT", "Infinity\n");
  for (int pass = 0; pass < 2; ++pass) {
    int st = -1;
    OPNFIL(10, 31, "CTL.DAT", "OLD", st);
    ASSERT_EQ(st, 0);
    double x = 3.0;
    EXPECT_EQ(readFree(31, {x}), ReadStatus::Bad);
    EXPECT_EQ(x, 3.0);
    OPNFIL(0, 31, "", "KEEP", st);
  }
  setListingSink(nullptr);
  EXPECT_EQ(listing, " *WARNING: the value Infinity in CTL.DAT is not finite or out of range\n");
}

}  // namespace
}  // namespace kal
