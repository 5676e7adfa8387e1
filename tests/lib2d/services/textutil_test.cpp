#include "lib2d/textutil.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "tests/support/scratch.h"

namespace kal {
namespace {

using test::env;
using test::SavedEnv;

std::string str(std::span<const char> f) { return std::string(f.data(), f.size()); }

// --- Copies and fills --------------------------------------------------------------------

TEST(Copies, CountsAndForwardOrder) {
  std::int32_t src[3] = {1, 2, 3}, dst[3] = {7, 7, 7};
  INTCPY(src, dst, 0);
  INTCPB(src, dst, -2);
  EXPECT_EQ(dst[0], 7);
  INTCPY(src, dst, 2);
  EXPECT_EQ(dst[1], 2);
  EXPECT_EQ(dst[2], 7);

  // Copies run from the first element to the last: an overlap one place ahead repeats
  // the first element.
  char text[] = "abcd";
  CHRCPY(text, text + 1, 3);
  EXPECT_STREQ(text, "aaaa");
  std::int32_t ints[4] = {5, 6, 7, 8};
  INTCPY(ints, ints + 1, 3);
  EXPECT_EQ(ints[3], 5);
  char t2[] = "wxyz";
  CHRCP2(t2 + 1, t2, 3);
  EXPECT_STREQ(t2, "xyzz");

  // 8-byte words move bit for bit.
  const double words[3] = {-0.0, std::numeric_limits<double>::quiet_NaN(), 1.5};
  double out[3] = {};
  WD8CPY(words, out, 3);
  EXPECT_EQ(std::memcmp(words, out, sizeof words), 0);
  const std::uint64_t pattern = 0x7ff8dead0000beefULL;
  std::uint64_t filled[3] = {};
  WD8FIL(filled, 2, &pattern);
  EXPECT_EQ(filled[1], pattern);
  EXPECT_EQ(filled[2], 0u);
  std::int32_t fill[3] = {0, 0, 0};
  INTFIL(fill, 2, -4);
  EXPECT_EQ(fill[1], -4);
  EXPECT_EQ(fill[2], 0);

  // The bytes of an integer in machine order.
  const std::int32_t word = 0x41424344;
  char bytes[5] = "....";
  BYTCPY(&word, bytes, 4);
  EXPECT_STREQ(bytes, std::endian::native == std::endian::little ? "DCBA" : "ABCD");
}

// --- Fields -------------------------------------------------------------------------------

TEST(Fields, LeftJustify) {
  struct Case {
    std::string in;
    std::string out;
    int length;
  };
  const Case cases[] = {
      {"   AB C  ", "AB C     ", 4},
      {std::string("  \0 \0", 5), std::string("  \0 \0", 5), 0},  // empty: unchanged
      {std::string("\0A\0B\0", 5), std::string("A\0B  ", 5), 3},  // inner NUL moves along
      {"X", "X", 1},
      {"", "", 0},
  };
  for (const Case& c : cases) {
    std::string f = c.in;
    EXPECT_EQ(LFTJST(f), c.length) << c.in;
    EXPECT_EQ(f, c.out);
  }
}

TEST(Fields, CharacterIndex) {
  EXPECT_EQ(CHRIDX(9, "C:/JOB/A.", '/'), 3);
  EXPECT_EQ(CHRIDX(2, "C:/JOB/A.", '/'), 0);
  EXPECT_EQ(CHRIDX(0, "/", '/'), 0);
  EXPECT_EQ(CHRIDX(50, "AB.", '.'), 3);  // never beyond the field
  EXPECT_EQ(CHRIDX(5, "ABC", 'Z'), 0);
}

TEST(Fields, TerminatedTextIntoField) {
  std::array<char, 6> f;
  f.fill('x');
  EXPECT_EQ(C2FSTR(f, "ab", 6), 2);
  EXPECT_EQ(str(f), std::string("ab    "));
  f.fill('x');
  EXPECT_EQ(C2FSTR(f, "ab", 1), 2);  // padding only up to the given length
  EXPECT_EQ(str(f), std::string("ab\0xxx", 6));
  f.fill('x');
  EXPECT_EQ(C2FSTR(f, "abcdefgh", 6), 8);  // cut at the field, no terminator
  EXPECT_EQ(str(f), "abcdef");
  std::array<char, 4> g = {'q', '\0', 'r', 's'};
  CPADBL(g, 3);
  EXPECT_EQ(str(g), std::string("q  s"));
}

// --- Environment ------------------------------------------------------------------------------

TEST(EnvironmentFields, GetIntoFields) {
  SavedEnv saved({"KAL_SVC_VAR", "KAL_SVC_UNSET", "KAL_SVC_EMPTY"});
  ::setenv("KAL_SVC_VAR", "6", 1);
  ::unsetenv("KAL_SVC_UNSET");
  ::setenv("KAL_SVC_EMPTY", "", 1);
  struct Case {
    const char* name;
    std::string before;
    std::string after;
    int found;
  };
  const Case cases[] = {
      {"KAL_SVC_VAR", " ", "6", 1},
      {"KAL_SVC_UNSET", " ", " ", 0},
      {"KAL_SVC_UNSET", "   ", "   ", 0},
      {"KAL_SVC_VAR", "XXXXX", std::string("6\0XXX", 5), 1},  // rest of the field kept
      {"KAL_SVC_EMPTY", "XXX", " XX", 1},
      {"KAL_SVC_EMPTY", " ", " ", 0},
      {"KAL_SVC_VAR  ", " ", "6", 1},  // the name field's blanks are not part of the name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "|" + c.before);
    std::string field = c.before;
    int found = -1;
    ENVVAR(0, c.name, field, 2, found);
    EXPECT_EQ(field, c.after);
    EXPECT_EQ(found, c.found);
  }
  // A value longer than the field is cut at the field; nothing is written beyond it.
  ::setenv("KAL_SVC_VAR", "ABCDEFGH", 1);
  char buf[6] = {' ', ' ', ' ', '!', '!', '\0'};
  int found = 0;
  ENVVAR(0, "KAL_SVC_VAR", std::span<char>(buf, 3), 2, found);
  EXPECT_STREQ(buf, "ABC!!");
  // Any other operation does nothing.
  std::string field = "zz";
  found = 7;
  ENVVAR(2, "KAL_SVC_VAR", field, 2, found);
  EXPECT_EQ(field, "zz");
  EXPECT_EQ(found, 7);
}

TEST(EnvironmentFields, SetFromFields) {
  SavedEnv saved({"KAL_SVC_SET", std::string(79, 'N').c_str()});
  int found = 0;
  std::string value = "abc   ";
  ENVVAR(1, "   KAL_SVC_SET  ", value, 2, found);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(env("KAL_SVC_SET"), "abc");
  // Round trip through a get.
  std::string back(6, ' ');
  ENVVAR(0, "KAL_SVC_SET", back, 2, found);
  EXPECT_EQ(back, std::string("abc\0  ", 6));

  // Name and value share 80 characters: a 79-character name leaves room for "=" only.
  const std::string name79(79, 'N');
  ENVVAR(1, name79, value, 2, found);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(env(name79.c_str()), "");
  ::unsetenv(name79.c_str());
  // An 80-character name has no room for "=": nothing is set.
  found = 1;
  ENVVAR(1, std::string(80, 'M'), value, 2, found);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(env(std::string(80, 'M').c_str()), "<unset>");
  // A blank name is refused by the environment.
  found = 1;
  ENVVAR(1, "    ", value, 2, found);
  EXPECT_EQ(found, 0);
}

TEST(EnvironmentFields, GetenvCutsTheName) {
  SavedEnv saved({"KAL_SVC_VAR"});
  ::setenv("KAL_SVC_VAR", "xy", 1);
  for (const char* n : {"KAL_SVC_VAR", "KAL_SVC_VAR  ", "KAL_SVC_VAR\r\n", "KAL_SVC_VAR \r"}) {
    char name[32];
    std::strcpy(name, n);
    std::array<char, 5> value;
    value.fill('#');
    FGETENV(name, value, 5);
    EXPECT_EQ(str(value), "xy   ") << n;
    EXPECT_STREQ(name, "KAL_SVC_VAR");
  }
  char lead[] = " KAL_SVC_VAR";  // leading blanks stay part of the name
  std::array<char, 2> value = {'#', '#'};
  FGETENV(lead, value, 2);
  EXPECT_EQ(str(value), "##");
  FGETENV(nullptr, value, 2);
  char name[] = "KAL_SVC_VAR";
  FGETENV(name, std::span<char>(), 2);
  EXPECT_EQ(str(value), "##");
}

TEST(Clock, TimeOfDay) {
  int hms[3] = {-1, -1, -1};
  FGETTIM(hms);
  EXPECT_GE(hms[0], 0);
  EXPECT_LE(hms[0], 23);
  EXPECT_GE(hms[1], 0);
  EXPECT_LE(hms[1], 59);
  EXPECT_GE(hms[2], 0);
  EXPECT_LE(hms[2], 60);
  FGETTIM(nullptr);
}

// --- File names --------------------------------------------------------------------------------

TEST(FileNames, HeaderBar) {
  struct Case {
    std::string path;
    int width;
    std::string bar;
  };
  const Case cases[] = {
      {"C:/JOB/FOR003.DB", 20, "---------  [FOR003] "},
      {"   D:\\A\\B\\PLOT.X.Y  ", 16, "-------  [PLOT] "},
      {"NAME", 12, "---  [NAME] "},
      {"/x/LONGNAME.DAT", 10, "  [LONGNAM"},  // no room for the dashes: cut at the field
  };
  for (const Case& c : cases) {
    std::string path = c.path;
    std::string out(static_cast<std::size_t>(c.width), '?');
    PTHBAR(path, out);
    EXPECT_EQ(out, c.bar) << c.path;
  }
}

TEST(FileNames, ChangeExtensionAndBaseName) {
  struct Case {
    const char* path;
    const char* ext;
    int width;
    std::string changed;
    std::string base;
  };
  const Case cases[] = {
      {"/job/run/FOR003.DB", ".DAT", 24, "/job/run/FOR003.DAT", "FOR003.DAT"},
      {"  a.d/b", ".X", 10, "a.d/b.X", "b.X"},     // a dot of a folder is not an extension
      {"f.tar.gz", ".PLT", 10, "f.PLT", "f.PLT"},  // from the first dot of the name on
      {"f.txt", "  .DAT ", 10, "f.DAT", "f.DAT"},  // the extension without its blanks
      {"dir\\f.txt", "   ", 10, "dir\\f", "f"},    // a blank extension removes it
      {"/long/name.txt", ".EXT", 12, "/long/name.E", "name.EXT"},  // cut at the field
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string out(static_cast<std::size_t>(c.width), '?');
    int length = -1;
    CHGEXT(c.path, c.ext, out, length);
    EXPECT_EQ(out, c.changed + std::string(c.width - c.changed.size(), ' '));
    EXPECT_EQ(length, static_cast<int>(c.changed.size()));
    out.assign(static_cast<std::size_t>(c.width), '?');
    BASEXT(c.path, c.ext, out, length);
    EXPECT_EQ(out, c.base + std::string(c.width - c.base.size(), ' '));
    EXPECT_EQ(length, static_cast<int>(c.base.size()));
  }
}

// --- Codes
// -----------------------------------------------------------------------------------------

TEST(Codes, Base26) {
  struct Case {
    std::int32_t value;
    int n;
    const char* text;
  };
  const Case cases[] = {
      {27, 3, "ABB"}, {0, 2, "AA"}, {675, 2, "ZZ"}, {26 * 26 * 26 - 1, 3, "ZZZ"}, {1, 1, "B"}};
  for (const Case& c : cases) {
    std::string text(static_cast<std::size_t>(c.n) + 1, '*');
    std::int32_t v = c.value;
    B26COD(1, text, c.n, v);
    EXPECT_EQ(text, std::string(c.text) + "*");  // n letters exactly
    std::int32_t back = -1;
    B26COD(0, text, c.n, back);
    EXPECT_EQ(back, c.value);
  }
  std::string text = "QQ";
  std::int32_t v = 26 * 26 + 3;  // more than n letters hold: the low letters are kept
  B26COD(1, text, 2, v);
  EXPECT_EQ(text, "AD");
}

TEST(Codes, BlockTranspositionRoundTrip) {
  const std::string plain = "ABCDEFGHIJKLMNOPQRSTUVWXY+tail";
  for (int key = 1; key <= 5; ++key) {
    for (int offset : {0, 1, 7, 24, 25, 31, -3}) {
      SCOPED_TRACE(::testing::Message() << key << "/" << offset);
      std::string f = plain;
      BLKPRM(1, key, offset, 0, f);
      EXPECT_NE(f.substr(0, 25), plain.substr(0, 25));
      std::string sorted = f.substr(0, 25);
      std::sort(sorted.begin(), sorted.end());
      EXPECT_EQ(sorted, plain.substr(0, 25));  // a permutation of the block
      EXPECT_EQ(f.substr(25), "+tail");
      BLKPRM(2, key, offset, 0, f);
      EXPECT_EQ(f, plain);
    }
  }
  // The offset is cyclic: offset 25 scrambles as offset 0.
  std::string a = plain, b = plain;
  BLKPRM(1, 3, 25, 0, a);
  BLKPRM(1, 3, 0, 0, b);
  EXPECT_EQ(a, b);
  // The five key rows differ.
  std::string r1 = plain, r2 = plain;
  BLKPRM(1, 1, 0, 0, r1);
  BLKPRM(1, 2, 0, 0, r2);
  EXPECT_NE(r1, r2);
  // A key row outside 1..5 or a field shorter than 25 characters is left alone.
  std::string f = plain;
  BLKPRM(1, 6, 0, 0, f);
  BLKPRM(1, 0, 0, 0, f);
  EXPECT_EQ(f, plain);
  std::string shortField = "ABC";
  BLKPRM(1, 1, 0, 0, shortField);
  EXPECT_EQ(shortField, "ABC");
}

}  // namespace
}  // namespace kal
