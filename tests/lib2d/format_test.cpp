// Golden records of the run-time format interpreter and the free-format writer.
// The expected texts are what a Fortran runtime (gfortran) writes for the same
// format and values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "lib2d/format.h"
#include "lib2d/units.h"

namespace kal {
namespace {

using Recs = std::vector<std::string>;

struct FmtCase {
  const char* fmt;
  std::vector<FmtArg> values;
  Recs expected;
};

class FormatGolden : public ::testing::TestWithParam<FmtCase> {};

TEST_P(FormatGolden, Records) {
  const FmtCase& c = GetParam();
  EXPECT_EQ(formatRecords(c.fmt, c.values), c.expected) << c.fmt;
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Table, FormatGolden,
    ::testing::Values(
        // Integers: overflow to asterisks, minimum digits, I.0 of zero.
        FmtCase{"(I3,I3,I5.3)", {1000, -99, 7}, {"***-99  007"}},
        FmtCase{"(I0,1X,I4.0)", {42, 0}, {"42     "}}, FmtCase{"(I2)", {-10}, {"**"}},
        // F: leading zero dropped only when needed; negative values that round to zero keep the
        // sign.
        FmtCase{"(F5.2,F4.3,F6.2)", {-0.001, 0.5, -0.004}, {"-0.00.500 -0.00"}},
        FmtCase{"(F5.0,F5.1,F6.2,F5.0)", {2.5, 0.25, 1.005, 3.5}, {"   2.  0.2  1.00   4."}},
        FmtCase{"(F10.3)", {1.0e30}, {"**********"}},
        FmtCase{"(F15.8)", {-1234.5}, {" -1234.50000000"}}, FmtCase{"(F0.3)", {3.14159}, {"3.142"}},
        // E: 0.123456E+01 and -.123456E+01; three-digit exponents drop the letter.
        FmtCase{"(E12.6,E12.6)", {1.23456, -1.23456}, {"0.123456E+01-.123456E+01"}},
        FmtCase{"(E12.4,E12.4,E10.3)",
                {0.0, 1.0e100, -1.0e-150},
                {"  0.0000E+00  0.1000+101-0.100-149"}},
        FmtCase{"(E15.8)", {300.0}, {" 0.30000000E+03"}},
        FmtCase{"(2E12.4)", {9.99995, 0.999995}, {"  0.1000E+02  0.1000E+01"}},
        FmtCase{"(E10.3E3,E14.7E1)", {1.0e5, 1.0}, {"0.100E+006  0.1000000E+1"}},
        FmtCase{"(1PE12.4,1PE12.4)", {1.5, -0.00123}, {"  1.5000E+00 -1.2300E-03"}},
        FmtCase{"(D15.7)", {2.5}, {"  0.2500000D+01"}},
        FmtCase{"(4D16.6)",
                {0.1, 2.0, 300.0, -4.0},
                {"    0.100000D+00    0.200000D+01    0.300000D+03   -0.400000D+01"}},
        // G: fixed form with four trailing blanks inside its range.
        FmtCase{"(G12.4,G12.4,G12.4,G15.7)",
                {0.05, 123.4, 1.0e10, 0.0},
                {"  0.5000E-01   123.4      0.1000E+11   0.000000    "}},
        // Infinity and NaN.
        FmtCase{"(F8.3,F8.3,E12.4)", {kInf, kNaN, -kInf}, {"Infinity     NaN   -Infinity"}},
        // A: cut to the width or right-aligned in it; plain A as it stands.
        FmtCase{"(A3,A5,A)", {"abcdef", "ab", "xyz  "}, {"abc   abxyz  "}},
        // Slash, nH, quotes with doubled quotes, X at the end writes nothing.
        FmtCase{"(/,4X,'ERROR in reading ',A)",
                {"Header Information"},
                {"", "    ERROR in reading Header Information"}},
        FmtCase{"(3HABC,2X,\"q\"\"t\",'s''x')", {}, {"ABC  q\"ts'x"}},
        FmtCase{"(4X,A,3X)", {"q"}, {"    q"}},
        FmtCase{"(/,1X,'E',I3,': ',A,/)",
                {101, "Direct-Access Sequential File Open Failed         "},
                {"", " E101: Direct-Access Sequential File Open Failed         ", ""}},
        // Reversion: to the whole format, or to the last top-level group.
        FmtCase{"(10I7)",
                {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
                {"      1      2      3      4      5      6      7      8      9     10",
                 "     11     12"}},
        FmtCase{"(3I4)", {1, 2, 3, 4, 5, 6, 7}, {"   1   2   3", "   4   5   6", "   7"}},
        FmtCase{"(I2,(I3,I4))", {1, 2, 3, 4, 5, 6, 7}, {" 1  2   3", "  4   5", "  6   7"}},
        // Output stops at the first data item without a value, or at a colon.
        FmtCase{"(I5)", {}, {""}}, FmtCase{"(' hi',I3)", {}, {" hi"}},
        FmtCase{"(2(I3,:,','))", {1}, {"  1"}}, FmtCase{"('x=',I3,' units')", {5}, {"x=  5 units"}},
        // Tabs overwrite; labels before the parenthesis are not written; lower-case items.
        FmtCase{"(I3,T10,I3,TL5,I2)", {1, 2, 3}, {"  1     3  2"}},
        FmtCase{"1000(/' INFO: NEW INTERFACE PENALTY NUMBER IS ',E15.5)",
                {1.0e6},
                {"", " INFO: NEW INTERFACE PENALTY NUMBER IS     0.10000E+07"}},
        FmtCase{"(5f14.8)", {1.0, -2.0}, {"    1.00000000   -2.00000000"}},
        FmtCase{"(SP,I4,F6.2,SS,I4)", {5, 1.5, 5}, {"  +5 +1.50   5"}},
        FmtCase{"(L3,L2)", {1, 0}, {"  T F"}}));

TEST(FreeFormat, MatchesListDirectedOutput) {
  struct Case {
    std::vector<FmtArg> values;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{"Step number is ", -1}, " Step number is           -1"},
      {{1, "a", 2.5, "b"}, "           1 a   2.5000000000000000      b"},
      {{"ab", "cd", 3, 4}, " abcd           3           4"},
      {{1.0, -3.14159265358979}, "   1.0000000000000000       -3.1415926535897900     "},
      {{0.0, 1.0e-300}, "   0.0000000000000000        1.0000000000000000E-300"},
      {{123456789.0, 0.1}, "   123456789.00000000       0.10000000000000001     "},
      {{1.0e17, 1.0e16, 1.0e15},
       "   1.0000000000000000E+017   10000000000000000.        1000000000000000.0     "},
      {{1.0e-5, 0.099999}, "   1.0000000000000001E-005   9.9999000000000005E-002"},
      {{-0.0, 12345678901234567.0}, "  -0.0000000000000000        12345678901234568.     "},
      {{kNaN, kInf}, "                       NaN                  Infinity"},
      {{" "}, "  "},
  };
  for (const Case& c : cases) EXPECT_EQ(freeLine(c.values), c.expected);
}

TEST(FreeFormat, WritesToTheListing) {
  std::string out;
  setListingSink(&out);
  writeFree(kListingUnit, {"Step number is ", -1});
  writeFmt(kListingUnit, "(/,4X,'ERROR in reading ',A)", {"Database"});
  setListingSink(nullptr);
  EXPECT_EQ(out, " Step number is           -1\n\n    ERROR in reading Database\n");
}

TEST(SingleEdit, Descriptors) {
  EXPECT_EQ(fmtI(7, 7), "      7");
  EXPECT_EQ(fmtI(12345678, 7), "*******");
  EXPECT_EQ(fmtF(0.1, 15, 7), "      0.1000000");
  EXPECT_EQ(fmtE(0.1, 15, 7), "  0.1000000E+00");
  EXPECT_EQ(fmtE(-0.1, 12, 6), "-.100000E+00");
}

}  // namespace
}  // namespace kal
