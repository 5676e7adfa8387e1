/*
 * Moves and fills fixed-length text fields, exchanges them with the environment, builds file names
 * from them and codes short blocks. LFTJST is the common base: it turns a field into
 * left-justified text and a length, which the file-name functions and the setting half of ENVVAR
 * build on. C2FSTR with CPADBL goes the other way and turns NUL-terminated text into a padded
 * field for FGETENV.
 */
#include "lib2d/textutil.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "lib2d/records.h"
#include "lib2d/runsvc.h"

namespace kal {

namespace {

bool emptyChar(char c) { return c == ' ' || c == '\0'; }

// A negative int converted to size_t would become a huge count, so zero and below both give 0.
std::size_t count(int n) { return n > 0 ? static_cast<std::size_t>(n) : 0u; }

// The name part of the text t: the position after its last "/" or "\".
std::size_t namePartStart(std::string_view t) {
  const std::size_t sep = t.find_last_of("/\\");
  return sep == std::string_view::npos ? 0 : sep + 1;
}

// Writes the extension (without its surrounding blanks) after the first "kept"
// characters of out, blanks the rest and returns the new length.
int appendExtension(std::span<char> out, std::size_t kept, std::string_view ext) {
  // The limit comes first so that out.size() - kept below cannot wrap around. A blank ext leaves
  // just the kept part, and ext must bring its own dot, as none is added here.
  kept = std::min(kept, out.size());
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(kept), out.end(), ' ');
  const std::size_t first = ext.find_first_not_of(' ');
  if (first == std::string_view::npos) return static_cast<int>(kept);
  const std::size_t last = ext.find_last_not_of(' ');
  const std::string_view core = ext.substr(first, last - first + 1);
  const std::size_t r = std::min(core.size(), out.size() - kept);
  std::copy_n(core.begin(), r, out.begin() + static_cast<std::ptrdiff_t>(kept));
  return static_cast<int>(kept + r);
}

// Copies the path into the output field, left-justified; returns its length.
int justifiedCopy(std::string_view path, std::span<char> out) {
  // The output is blanked before the copy, so path must not lie in the same storage.
  std::fill(out.begin(), out.end(), ' ');
  std::copy_n(path.begin(), std::min(path.size(), out.size()), out.begin());
  return LFTJST(out);
}

// Key rows of the block transposition: row k maps j to ((a_k (j - 1) + b_k) mod 25) + 1.
constexpr std::array<std::array<int, 25>, 5> makeKeyRows() {
  // None of the multipliers is divisible by 5, so each row holds every number from 1 to 25 exactly
  // once, which makes the transposition reversible. The loop's j starts at 0: the first row begins
  // with 0 + 3 + 1 = 4, then 7 + 3 + 1 = 11.
  constexpr int a[5] = {7, 11, 3, 17, 21};
  constexpr int b[5] = {3, 8, 14, 19, 1};
  std::array<std::array<int, 25>, 5> rows{};
  for (int k = 0; k < 5; ++k) {
    for (int j = 0; j < 25; ++j) rows[k][j] = (a[k] * j + b[k]) % 25 + 1;
  }
  return rows;
}
constexpr auto kKeyRows = makeKeyRows();

}  // namespace

// --- Copies and fills ------------------------------------------------------------

void BYTMVA(const void* source, void* destination) {
  *static_cast<unsigned char*>(destination) = *static_cast<const unsigned char*>(source);
}
void BYTMVB(const void* source, void* destination) {
  *static_cast<unsigned char*>(destination) = *static_cast<const unsigned char*>(source);
}

// Goes from the first character to the last, so copying to source + 1 repeats the first character
// instead of shifting the text.
void CHRCPY(const char* source, char* destination, int n) {
  for (std::size_t i = 0; i < count(n); ++i) BYTMVA(source + i, destination + i);
}
void CHRCPX(const char* source, char* destination, int n) { CHRCPY(source, destination, n); }
void CHRCP1(const char* source, char* destination, int n) {
  for (std::size_t i = 0; i < count(n); ++i) destination[i] = source[i];
}
void CHRCP2(const char* source, char* destination, int n) { CHRCP1(source, destination, n); }
void CHRCP3(const char* source, char* destination, int n) { CHRCP1(source, destination, n); }

void BYTCPY(const void* source, char* destination, int n) {
  const auto* s = static_cast<const unsigned char*>(source);
  for (std::size_t i = 0; i < count(n); ++i) {
    if (MACHBO() == 2) {
      BYTMVA(s + i, destination + i);
    } else {
      BYTMVB(s + i, destination + i);
    }
  }
}

void INTCPY(const std::int32_t* source, std::int32_t* destination, int n) {
  for (std::size_t i = 0; i < count(n); ++i) destination[i] = source[i];
}
void INTCPB(const std::int32_t* source, std::int32_t* destination, int n) {
  INTCPY(source, destination, n);
}

void WD8CPY(const void* source, void* destination, int n) {
  const auto* s = static_cast<const unsigned char*>(source);
  auto* d = static_cast<unsigned char*>(destination);
  for (std::size_t i = 0; i < count(n); ++i) std::memmove(d + 8 * i, s + 8 * i, 8);
}

void INTFIL(std::int32_t* array, int n, std::int32_t value) {
  for (std::size_t i = 0; i < count(n); ++i) array[i] = value;
}

void WD8FIL(void* array, int n, const void* value) {
  // The word is taken out first, so value may point into the array being filled.
  unsigned char word[8];
  std::memcpy(word, value, 8);
  auto* d = static_cast<unsigned char*>(array);
  for (std::size_t i = 0; i < count(n); ++i) std::memcpy(d + 8 * i, word, 8);
}

// --- Fields ------------------------------------------------------------------------

int LFTJST(std::span<char> field) {
  const std::size_t size = field.size();
  std::size_t i = 0;
  while (i < size && emptyChar(field[i])) ++i;
  if (i == size) return 0;
  // At least one non-empty character exists here, so the backward search stops before it passes
  // index 0. For "  AB " the values are i = 2, b = 3 and len = 2, giving "AB" and three blanks.
  std::size_t b = size - 1;
  while (emptyChar(field[b])) --b;
  const std::size_t len = b - i + 1;
  if (i > 0) std::memmove(field.data(), field.data() + i, len);
  std::fill(field.begin() + static_cast<std::ptrdiff_t>(len), field.end(), ' ');
  return static_cast<int>(len);
}

int CHRIDX(int n, std::string_view field, char c) {
  const std::size_t m = std::min(count(n), field.size());
  for (std::size_t k = 0; k < m; ++k) {
    if (field[k] == c) return static_cast<int>(k + 1);
  }
  return 0;
}

void CPADBL(std::span<char> field, int length) {
  const std::size_t limit = std::min(count(length), field.size());
  const char* end = static_cast<const char*>(std::memchr(field.data(), '\0', limit));
  if (!end) return;  // the text fills the first "length" positions
  std::fill(field.begin() + (end - field.data()),
            field.begin() + static_cast<std::ptrdiff_t>(limit), ' ');
}

int C2FSTR(std::span<char> destination, const char* text, int length) {
  const std::size_t len = std::strlen(text);
  const std::size_t n =
      std::min(len + 1, destination.size());  // the terminator goes only if it fits
  std::copy_n(text, n, destination.begin());
  CPADBL(destination, length);
  return static_cast<int>(len);
}

// --- Environment ----------------------------------------------------------------------

void FGETENV(char* name, std::span<char> value, int length) {
  if (!name || !value.data()) return;
  std::size_t end = std::strlen(name);
  while (end > 0 && (name[end - 1] == ' ' || name[end - 1] == '\r' || name[end - 1] == '\n')) --end;
  name[end] = '\0';
  const char* v = std::getenv(name);
  if (!v) return;
  C2FSTR(value, v, length);
}

void ENVVAR(int operation, std::string_view name, std::span<char> value, int /*unused*/,
            int& FOUND) {
  if (operation == 1) {
    std::array<char, 80> work;
    work.fill(' ');
    std::copy_n(name.begin(), std::min(name.size(), work.size()), work.begin());
    const int n = LFTJST(work);
    FOUND = 0;
    if (n >= 80) return;  // no room for "=": nothing is set
    std::string text(work.data(), static_cast<std::size_t>(n));
    text.push_back('=');
    // With "=" counted, 79 - n characters remain for the value: 69 for a name of 10.
    std::string_view v(value.data(), std::min(value.size(), static_cast<std::size_t>(79 - n)));
    const std::size_t last = v.find_last_not_of(' ');
    text.append(last == std::string_view::npos ? std::string_view{} : v.substr(0, last + 1));
    FOUND = PUTENV(text.c_str()) == 0 ? 1 : 0;
    return;
  }
  if (operation != 0) return;
  FOUND = 0;
  std::string terminated(name);
  terminated.push_back('\0');
  // Length 1 limits the blank-padding to the first position: an empty value turns into a blank
  // there, while a longer one that fits with its NUL keeps it.
  FGETENV(terminated.data(), value, 1);
  for (char c : value) {
    if (c != ' ') {
      FOUND = 1;
      break;
    }
  }
}

// --- Clock ------------------------------------------------------------------------------

void FGETTIM(int* hms) {
  if (!hms) return;
  hms[0] = hms[1] = hms[2] = 0;
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  if (now == static_cast<std::time_t>(-1) || !localtime_r(&now, &t)) return;
  hms[0] = t.tm_hour;
  hms[1] = t.tm_min;
  hms[2] = t.tm_sec;
}

// --- File names ---------------------------------------------------------------------------

void PTHBAR(std::span<char> path, std::span<char> output) {
  const int d = LFTJST(path);
  const std::string_view t(path.data(), static_cast<std::size_t>(d));
  const std::size_t start = namePartStart(t);
  const std::string_view part = t.substr(start);
  const std::string_view base = part.substr(0, std::min(part.find('.'), part.size()));
  // The 5 counts the characters of "  [" and "] ". An output of 20 with "plot.dat" gets 20 - 4 - 5
  // = 11 dashes. The arithmetic is signed, so a long name gives a negative number instead of a
  // wrapped one.
  const long long dashes =
      static_cast<long long>(output.size()) - static_cast<long long>(base.size()) - 5;
  std::string bar(dashes > 0 ? static_cast<std::size_t>(dashes) : 0u, '-');
  bar += "  [";
  bar += base;
  bar += "] ";
  bar.resize(output.size(), ' ');  // a name too long for the field is cut
  std::copy(bar.begin(), bar.end(), output.begin());
}

void CHGEXT(std::string_view path, std::string_view ext, std::span<char> output, int& length) {
  const int d = justifiedCopy(path, output);
  const std::string_view t(output.data(), static_cast<std::size_t>(d));
  const std::size_t start = namePartStart(t);
  // The search starts in the name part, so dots in folder names do not count, and the first dot
  // found decides. "dir/plot.dat" with ".ps" keeps 8 characters and becomes "dir/plot.ps" with
  // length 11.
  const std::size_t dot = t.find('.', start);
  const std::size_t kept = dot == std::string_view::npos ? t.size() : dot;
  length = appendExtension(output, kept, ext);
}

void BASEXT(std::string_view path, std::string_view ext, std::span<char> output, int& length) {
  const int d = justifiedCopy(path, output);
  const std::string_view t(output.data(), static_cast<std::size_t>(d));
  const std::size_t start = namePartStart(t);
  const std::size_t dot = t.find('.', start);
  const std::size_t end = dot == std::string_view::npos ? t.size() : dot;
  // The positions are worked out before the move, because t views the same storage. For
  // "dir/plot.dat" start is 4 and end is 8, so the 4 characters of "plot" move to the front and
  // appendExtension blanks what is left behind them.
  const std::size_t len = end - start;
  if (start > 0) std::memmove(output.data(), output.data() + start, len);
  length = appendExtension(output, len, ext);
}

// --- Codes ------------------------------------------------------------------------------------

void B26COD(int mode, std::span<char> text, int n, std::int32_t& value) {
  const std::size_t m = std::min(count(n), text.size());
  if (mode == 1) {
    long long v = value;
    for (std::size_t i = m; i > 0; --i) {
      // The remainder takes the sign of v, so a negative one is raised by 26 and v - r is then an
      // exact multiple of 26. Value 28 with n = 3 gives C, B, A from the right, so "ABC". Digits
      // beyond n are lost.
      long long r = v % 26;
      if (r < 0) r += 26;
      text[i - 1] = static_cast<char>('A' + r);
      v = (v - r) / 26;
    }
    return;
  }
  // Unsigned arithmetic wraps on overflow, where signed arithmetic would be undefined. "ABC" gives
  // (0 * 26 + 1) * 26 + 2 = 28.
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < m; ++i) {
    v = v * 26u +
        static_cast<std::uint32_t>(static_cast<unsigned char>(text[i]) - static_cast<int>('A'));
  }
  value = static_cast<std::int32_t>(v);
}

void BLKPRM(int mode, int keyRow, int offset, int /*unused*/, std::span<char> field) {
  // A key row outside 1 to 5 or a field below 25 characters leaves the field as it was; characters
  // after the 25th are not part of the block.
  if (keyRow < 1 || keyRow > 5 || field.size() < 25) return;
  const auto& row = kKeyRows[static_cast<std::size_t>(keyRow - 1)];
  // The offset counts cyclically; reduced to 0..24 first so that any offset gives
  // positions inside the block.
  const int off = (offset % 25 + 25) % 25;
  std::array<char, 25> block{};
  // Scrambling reads the block from the offset and then picks by key row; restoring undoes these
  // steps in reverse order. With key row 1, scrambling fills field position 1 from block position
  // 4, and restoring puts it back there.
  if (mode == 1) {
    for (int i = 1; i <= 25; ++i) block[i - 1] = field[MODIDX(off + i, 25) - 1];
    for (int j = 1; j <= 25; ++j) field[j - 1] = block[row[j - 1] - 1];
  } else {
    for (int j = 1; j <= 25; ++j) block[row[j - 1] - 1] = field[j - 1];
    for (int i = 1; i <= 25; ++i) field[MODIDX(off + i, 25) - 1] = block[i - 1];
  }
}

}  // namespace kal
