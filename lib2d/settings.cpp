/*
 * Holds the plot settings in a store that starts with defaults and is overwritten record by record
 * from the parameter file. The records carry no names, so their order is the format: readStore and
 * the writing half of WRPAR must list the same records in the same order. RDPAR loads a
 * process-wide store once and answers keywords from it, while WRPAR fills a store of its own,
 * changes it and writes it out. Values RDPAR has already loaded do not follow such a write until
 * resetSettings makes it read again.
 */
#include "lib2d/settings.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "lib2d/format.h"
#include "lib2d/freeread.h"
#include "lib2d/textutil.h"
#include "lib2d/units.h"

namespace kal {

namespace {

constexpr int kFontLength = 80;
constexpr int kColorLength = 24;
constexpr int kTextLength = 80;
constexpr int kShadeCapacity = 16;
constexpr int kPathField = 132;
constexpr int kWriteUnit = 10;
constexpr const char* kFileName = "KALTRO.PAR";

std::string padded(std::string_view s, std::size_t n) {
  std::string t(s.substr(0, std::min(s.size(), n)));
  t.resize(n, ' ');
  return t;
}

// The settings of one file, initialised with the defaults.
struct SettingsStore {
  std::int32_t dimsiz[2] = {30000000, 30000000};
  std::int32_t unit = 1;
  double window[2] = {6.0, 6.0};
  std::int32_t tkmark[2] = {5, 5};
  std::int32_t clrfil = 1;
  // Four pairs share one array because they share one record of the file; RDPAR picks a pair by
  // offset, so colours + 2 gives CLRPLA its 5 and 2.
  std::int32_t colours[8] = {12, 1, 5, 2, 13, 11, 6, 9};  // CLRRIG, CLRPLA, CLRELA, CLRPOR
  std::int32_t ctrplt[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0};
  std::int32_t ptlabl = 0;
  std::array<std::string, 4> fontid = {padded("6x12", kFontLength), padded("8x13", kFontLength),
                                       padded("9x15", kFontLength), padded("12x24", kFontLength)};
  std::int32_t shade[2] = {200, 4};
  // Stays within 0 to kShadeCapacity, since RDPAR and WRPAR use it as the number of shadeList
  // entries to copy.
  std::int32_t nshade = 15;
  std::int32_t shadeList[kShadeCapacity] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0};
  std::array<std::string, 16> color;
  std::int32_t xwindo[6] = {0, 0, 0, 0, 0, 0};
  std::int32_t clrepl[2] = {7, 14};

  SettingsStore() {
    static const char* const names[16] = {
        "black",   "white",      "yellow",       "orange", "salmon",           "red",
        "magenta", "brown",      "green yellow", "green",  "medium sea green", "sky blue",
        "blue",    "steel blue", "gray",         "gray50"};
    for (int i = 0; i < 16; ++i)
      color[static_cast<std::size_t>(i)] = padded(names[i], kColorLength);
  }
};

bool ok(ReadStatus s) { return s == ReadStatus::Ok; }

// One text line, its first n characters blank-padded to n.
bool readText(int unit, std::string& field, std::size_t n) {
  std::string line;
  if (readLine(unit, line) != 0) return false;
  field = padded(line, n);
  return true;
}

// A record of a count followed by that many integers; the list keeps at most
// kShadeCapacity of them (further values are read and dropped, a count beyond the
// capacity is kept as the capacity, a negative count as 0).
bool readCountedList(int unit, std::int32_t& count, std::int32_t* list) {
  // Lines are split into tokens only when a value is still wanted, so one record may run over
  // several lines and blank lines are skipped. Tokens left over on the last line are dropped with
  // this vector.
  std::vector<std::string> tokens;
  std::size_t next = 0;
  bool ended = false;                              // a "/" ended the record
  auto nextToken = [&](std::string& tok) -> int {  // 1 got a value, 0 end of read, -1 end of file
    for (;;) {
      if (ended) return 0;
      if (next < tokens.size()) {
        tok = tokens[next++];
        if (tok == "/") {
          ended = true;
          return 0;
        }
        return 1;
      }
      std::string line;
      if (readLine(unit, line) != 0) return -1;
      tokens.clear();
      next = 0;
      std::string cur;
      for (char c : line) {
        if (c == ' ' || c == ',' || c == '\t' || c == '\r') {
          if (!cur.empty()) tokens.push_back(cur);
          cur.clear();
        } else if (c == '/') {
          if (!cur.empty()) tokens.push_back(cur);
          cur.clear();
          tokens.push_back("/");
        } else {
          cur.push_back(c);
        }
      }
      if (!cur.empty()) tokens.push_back(cur);
    }
  };
  auto toInt = [](const std::string& tok, std::int32_t& v) {
    // strtol reports overflow through errno and does not reset it, so errno is cleared first. The
    // test also refuses text with a tail such as "12a", and the explicit limits matter where long
    // is wider than 32 bits.
    errno = 0;
    char* end = nullptr;
    long x = std::strtol(tok.c_str(), &end, 10);
    if (end == tok.c_str() || *end != '\0' || errno != 0 || x < INT32_MIN || x > INT32_MAX)
      return false;
    v = static_cast<std::int32_t>(x);
    return true;
  };
  std::string tok;
  std::int32_t n = 0;
  int got = nextToken(tok);
  if (got < 0) return false;
  if (got == 0) return true;
  if (!toInt(tok, n)) return false;
  // Only the stored count is limited; the loop runs on n itself. With n = 20 the count becomes 16
  // and values 17 to 20 are still read, so the next record starts in the right place. A slash
  // after two values leaves the later list entries unchanged.
  count = std::clamp(n, 0, kShadeCapacity);
  for (std::int32_t i = 1; i <= n; ++i) {
    got = nextToken(tok);
    if (got < 0) return false;
    if (got == 0) return true;
    std::int32_t v = 0;
    if (!toInt(tok, v)) return false;
    if (i <= kShadeCapacity) list[i - 1] = v;
  }
  return true;
}

// Reads the records of the file on unit in their fixed order; the first record that
// fails ends the reading.
void readStore(int unit, SettingsStore& s) {
  // Records read before a failure keep their new values and later ones keep what the store held on
  // entry, so a short file still gives a full set of settings.
  if (!ok(readFree(unit, {s.dimsiz[0], s.dimsiz[1]}))) return;
  const ReadStatus st = readFree(unit, {s.unit});
  // The limit is applied before the status is tested, so unit is at least 1 on both ways out.
  if (s.unit < 1) s.unit = 1;
  if (!ok(st)) return;
  if (!ok(readFree(unit, {s.window[0], s.window[1], s.tkmark[0], s.tkmark[1]}))) return;
  if (!ok(readFree(unit, {s.clrfil}))) return;
  if (!ok(readFree(unit, {s.colours[0], s.colours[1], s.colours[2], s.colours[3], s.colours[4],
                          s.colours[5], s.colours[6], s.colours[7]})))
    return;
  std::int32_t* c = s.ctrplt;
  if (!ok(readFree(unit, {c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9], c[10], c[11],
                          c[12], c[13], c[14], c[15]})))
    return;
  if (!ok(readFree(unit, {s.ptlabl}))) return;
  for (std::string& f : s.fontid)
    if (!readText(unit, f, kFontLength)) return;
  if (!ok(readFree(unit, {s.shade[0], s.shade[1]}))) return;
  if (!readCountedList(unit, s.nshade, s.shadeList)) return;
  for (std::string& f : s.color)
    if (!readText(unit, f, kColorLength)) return;
  std::int32_t* x = s.xwindo;
  if (!ok(readFree(unit, {x[0], x[1], x[2], x[3], x[4], x[5]}))) return;
  readFree(unit, {s.clrepl[0], s.clrepl[1]});
}

// Opens "KALTRO.PAR" (mode 2, "OLD ") on unit from the working directory, else from
// the folder of "KALTRO_USER". Returns true when a file is open.
bool openSettings(int unit) {
  int status = 0;
  OPNFIL(2, unit, kFileName, "OLD ", status);
  if (status == 0) return true;
  OPNFIL(0, unit, kFileName, "KEEP", status);
  std::array<char, kPathField> path;
  // PARPTH measures the name in the field without its blanks, so the field is blanked before the
  // 10 characters of kFileName go in.
  path.fill(' ');
  std::copy_n(kFileName, 10, path.begin());
  int len = 0;
  PARPTH(2, len, path, 2);
  // PARPTH reports the length of the uncut path. Above 132 the name in the field is incomplete and
  // the view below would run past the array. A folder "/home/u" gives 7 + 1 + 10 = 18.
  if (len > kPathField) return false;
  OPNFIL(2, unit, std::string_view(path.data(), static_cast<std::size_t>(len)), "OLD ", status);
  if (status == 0) return true;
  OPNFIL(0, unit, kFileName, "KEEP", status);
  return false;
}

void readSettingsFile(int unit, SettingsStore& s) {
  if (openSettings(unit)) readStore(unit, s);
  int status = 0;
  OPNFIL(0, unit, kFileName, "KEEP", status);
}

struct RdparState {
  bool read = false;
  SettingsStore store;
};
RdparState& rdparState() {
  static RdparState state;
  return state;
}

template <class T>
void give(std::span<T> out, std::initializer_list<T> values) {
  std::size_t i = 0;
  for (const T& v : values) {
    if (i >= out.size()) return;
    out[i++] = v;
  }
}

// Values go to out from index "from" on; those that would fall outside are dropped, even when
// "from" itself lies past the end.
template <class T>
void giveArray(std::span<T> out, const T* values, std::size_t n, std::size_t from = 0) {
  for (std::size_t i = 0; i < n && from + i < out.size(); ++i) out[from + i] = values[i];
}

// Keys may arrive as blank-padded or NUL-filled fields, so the tail is cut before comparing.
// Leading blanks and lower case still count as differences.
std::string keyText(std::string_view key) {
  std::size_t n = key.size();
  while (n > 0 && (key[n - 1] == ' ' || key[n - 1] == '\0')) --n;
  return std::string(key.substr(0, n));
}

void writeInts(int unit, std::string_view fmt, const std::int32_t* v, int n) {
  std::vector<FmtArg> args;
  for (int i = 0; i < n; ++i) args.emplace_back(static_cast<int>(v[i]));
  writeFmt(unit, fmt, std::span<const FmtArg>(args));
}

}  // namespace

void resetSettings() { rdparState() = RdparState{}; }

void RDPAR(int IU, std::string_view KEY, std::span<std::int32_t> IVAL, std::span<double> RVAL,
           std::span<std::string> CVAL) {
  RdparState& st = rdparState();
  if (!st.read) {
    readSettingsFile(IU, st.store);
    // Set whether or not a file was found, so a missing file is not searched for at every call. IU
    // matters only for the call that reads.
    st.read = true;
  }
  const SettingsStore& s = st.store;
  const std::string key = keyText(KEY);
  if (key == "DIMSIZ")
    giveArray(IVAL, s.dimsiz, 2);
  else if (key == "TKMARK")
    giveArray(IVAL, s.tkmark, 2);
  else if (key == "CLRRIG")
    giveArray(IVAL, s.colours, 2);
  else if (key == "CLRPLA")
    giveArray(IVAL, s.colours + 2, 2);
  else if (key == "CLRELA")
    giveArray(IVAL, s.colours + 4, 2);
  else if (key == "CLRPOR")
    giveArray(IVAL, s.colours + 6, 2);
  else if (key == "CLREPL")
    giveArray(IVAL, s.clrepl, 2);
  else if (key == "UNIT")
    give(IVAL, {s.unit});
  else if (key == "CLRFIL")
    give(IVAL, {s.clrfil});
  else if (key == "PTLABL")
    give(IVAL, {s.ptlabl});
  else if (key == "WINDOW")
    giveArray(RVAL, s.window, 2);
  else if (key == "CTRPLT")
    giveArray(IVAL, s.ctrplt, 16);
  else if (key == "XWINDO")
    giveArray(IVAL, s.xwindo, 6);
  else if (key == "SHADE") {
    // SHADE packs three parts into IVAL: the pair at 0 and 1, the count at 2 and the list from 3
    // on. With the defaults that is 2 + 1 + 15 = 18 values.
    giveArray(IVAL, s.shade, 2);
    giveArray(IVAL, &s.nshade, 1, 2);
    giveArray(IVAL, s.shadeList, static_cast<std::size_t>(s.nshade), 3);
  } else if (key == "FONTID") {
    for (std::size_t i = 0; i < 4 && i < CVAL.size(); ++i)
      CVAL[i] = padded(s.fontid[i], kTextLength);
  } else if (key == "COLOR") {
    for (std::size_t i = 0; i < 16 && i < CVAL.size(); ++i)
      CVAL[i] = padded(s.color[i], kTextLength);
  }
}

void WRPAR(int OP, std::span<std::int32_t> VALUES) {
  SettingsStore s;
  // These shading defaults replace those of the store and count only when the file is absent or
  // reading ends before its shading list. They must be set before the file is read, or they would
  // overwrite its values.
  s.nshade = 4;
  const std::int32_t shadeDefault[4] = {2, 5, 6, 12};
  std::fill(std::begin(s.shadeList), std::end(s.shadeList), 0);
  std::copy(std::begin(shadeDefault), std::end(shadeDefault), s.shadeList);
  readSettingsFile(kWriteUnit, s);

  auto value = [&](std::size_t i) { return i < VALUES.size() ? VALUES[i] : 0; };
  if (OP == 1) {
    giveArray(VALUES, s.dimsiz, 2);
    return;
  }
  if (OP == 2) {
    if (VALUES.size() >= 2)
      for (std::size_t i = 0; i < 2; ++i) s.dimsiz[i] = value(i);
  } else if (OP == 3) {
    if (VALUES.size() >= 6)
      for (std::size_t i = 0; i < 6; ++i) s.xwindo[i] = value(i);
  }

  int status = 0;
  OPNFIL(2, kWriteUnit, kFileName, "UNKNOWN", status);
  if (status != 0) return;
  const int u = kWriteUnit;
  writeFree(u, {static_cast<int>(s.dimsiz[0]), static_cast<int>(s.dimsiz[1])});
  writeFree(u, {static_cast<int>(s.unit)});
  writeFree(
      u, {s.window[0], s.window[1], static_cast<int>(s.tkmark[0]), static_cast<int>(s.tkmark[1])});
  writeFree(u, {static_cast<int>(s.clrfil)});
  writeInts(u, "(20I4)", s.colours, 8);
  writeInts(u, "(20I4)", s.ctrplt, 16);
  writeFree(u, {static_cast<int>(s.ptlabl)});
  for (const std::string& f : s.fontid) {
    // LFTJST shifts its argument, so it works on a copy. Only the used part is written, as
    // readText pads the line again.
    std::string t = f;
    const int n = LFTJST(std::span<char>(t.data(), t.size()));
    writeLine(u, std::string_view(t.data(), static_cast<std::size_t>(n)));
  }
  writeFree(u, {static_cast<int>(s.shade[0]), static_cast<int>(s.shade[1])});
  // One entry more than the capacity leaves room for the count in front; without a file the record
  // is 4 2 5 6 12.
  std::int32_t list[kShadeCapacity + 1];
  list[0] = s.nshade;
  std::copy_n(s.shadeList, s.nshade, list + 1);
  writeInts(u, "(20I4)", list, s.nshade + 1);
  for (const std::string& c : s.color) writeLine(u, padded(c, kColorLength));
  writeInts(u, "(6I6)", s.xwindo, 6);
  writeInts(u, "(20I4)", s.clrepl, 2);
  OPNFIL(0, u, kFileName, "KEEP", status);
}

void PARPTH(int KIND, int& LEN, std::span<char> PATH, int WHERE) {
  const int n = LFTJST(PATH);
  const std::string name(PATH.data(), static_cast<std::size_t>(std::min(n, 200)));
  std::fill(PATH.begin(), PATH.end(), ' ');

  // Other pairs of KIND and WHERE leave this null; the folder is then empty and the result is "/"
  // followed by the name.
  const char* variable = nullptr;
  if (KIND == 1) {
    if (WHERE == 1 || WHERE == 3)
      variable = "KALTRO_DIR";
    else if (WHERE == 2 || WHERE == 4)
      variable = "KALTRO3_DIR";
  } else if (WHERE >= 1 && WHERE <= 4) {
    variable = "KALTRO_USER";
  }
  std::string folder;
  if (variable != nullptr) {
    std::array<char, 256> value;
    // FGETENV leaves the field alone for an unset variable, so the blanks make LFTJST return 0 and
    // the folder empty.
    value.fill(' ');
    std::string var(variable);
    FGETENV(var.data(), value, static_cast<int>(value.size()));
    const int m = LFTJST(value);
    folder.assign(value.data(), static_cast<std::size_t>(m));
  }
  const std::string result = folder + "/" + name;
  std::copy_n(result.begin(), std::min(result.size(), PATH.size()), PATH.begin());
  // Counts the whole path even when the copy above was cut, which lets a caller compare it with
  // the size of its field.
  LEN = n + static_cast<int>(folder.size()) + 1;
}

}  // namespace kal
