/*
 * Provides the run's basic services: a counted word allocator, clock and date, environment
 * variables, byte compares, the build listing, the start-up box and the stop on an error. The
 * allocator returns indexes relative to a caller's base address and keeps its counts in g_book,
 * which RMALLOC and RFREE update along with the caller's own total. Its failures print a report
 * and end through endProcess. RMINIT clears the counts but releases no block, and setErrorStop
 * must come before errorStop for a handler to run.
 */
#include "lib2d/runsvc.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <new>
#include <vector>

#include "kal_build_record.h"
#include "lib2d/process.h"
#include "lib2d/terminal.h"
#include "lib2d/units.h"

namespace kal {

namespace {

RmBook g_book;

// The fatal-error block of a failed request of n words (sizeKnown false: a request of
// the engine whose size the allocator was not told) while the caller holds total words.
[[noreturn]] void allocationFailed(std::int64_t n, std::int64_t total, bool sizeKnown = true) {
  writeLine(kListingUnit, "MOXT : Fatal error in RMALLOC");
  writeLine(kListingUnit, "");
  writeLine(kListingUnit, "\tAn error occured when allocating dynamic");
  writeLine(kListingUnit, "\tmemory. The size that was requested was not");
  writeLine(kListingUnit, "\tallocated.");
  writeLine(kListingUnit,
            "\tSize Requested  : " + (sizeKnown ? wordBytesText(n) + " bytes" : "unknown"));
  writeLine(kListingUnit, "\tTotal allocated : " + wordBytesText(total) + " bytes");
  writeLine(kListingUnit, "");
  writeLine(kListingUnit, "\tThe above error should not have happened");
  writeLine(kListingUnit, "\tIf this error occurs repeatedly,");
  writeLine(kListingUnit, "\tPlease contact MOXT and report the conditions");
  writeLine(kListingUnit, "\tunder which it occurs.");
  endProcess(-1);
}

std::int64_t addSaturated(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  // A sum overflows only when both terms have the same sign, so the sign of b picks the limit.
  if (__builtin_add_overflow(a, b, &r)) {
    return b > 0 ? std::numeric_limits<std::int64_t>::max()
                 : std::numeric_limits<std::int64_t>::min();
  }
  return r;
}

std::int32_t to32Saturated(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

void putVariable(const char* name, std::string_view value) {
  std::string text(name);
  text.append(value);
  PUTENV(text.c_str());  // the result is ignored
}

}  // namespace

// --- Word allocator -------------------------------------------------------------

const RmBook& rmBook() { return g_book; }

void memoryFailure(std::int64_t n, std::int64_t total) { allocationFailed(n, total); }

void installMemoryFailure() {
  // operator new calls its handler repeatedly until memory is found, so the handler must not
  // return; both paths end the process. A failed calloc does not come here: RMALLOC tests for it
  // itself.
  std::set_new_handler([] {
    static bool reported = false;  // the message itself needs a little memory
    if (reported) endProcess(-1);
    reported = true;
    allocationFailed(0, g_book.allocatedWords, false);
  });
}

void RMINIT() { g_book = RmBook{}; }

std::string wordBytesText(std::int64_t words) {
  // 4 x words may not fit 64 bits: 4 x (10 q + r) = 10 (4 q + 4 r / 10) + (4 r) % 10.
  const bool negative = words < 0;
  // The magnitude is formed in unsigned arithmetic, because the smallest 64-bit value has no
  // positive counterpart.
  const std::uint64_t u =
      negative ? 0u - static_cast<std::uint64_t>(words) : static_cast<std::uint64_t>(words);
  const std::uint64_t q = u / 10u, r = u % 10u;
  // For 27 words q is 2 and r is 7, so high is 8 + 28 / 10 = 10, last is 8 and the text is 108.
  const std::uint64_t high = 4u * q + (4u * r) / 10u;
  const char last = static_cast<char>('0' + (4u * r) % 10u);
  std::string text = high == 0 ? std::string(1, last) : std::to_string(high) + last;
  return negative && u != 0 ? "-" + text : text;
}

std::intptr_t RMALLOC(std::int64_t n, const void* base, std::int64_t& total) {
  const std::int64_t esize = g_book.elementSize;
  // A negative count cannot be met; the words held by the allocator plus the request must
  // fit what the process can address (2 GB in a 32-bit build).
  const std::int64_t held = std::max<std::int64_t>(g_book.allocatedWords, 0);
  // Dividing the limit instead of multiplying n keeps the test from overflowing. In a 32-bit build
  // the limit is 536870911 words, so with 500000000 held a request may ask for 36870911 at most.
  if (n < 0 || n > kAddressableBytes / esize - held) allocationFailed(n, total);
  const std::size_t words = static_cast<std::size_t>(n == 0 ? 1 : n);  // n = 0 still gets a block
  void* block = std::calloc(words, static_cast<std::size_t>(esize));
  if (!block) allocationFailed(n, total);
  // The totals change only after the block exists, so the failure report shows the total before
  // the request.
  total = addSaturated(total, n);
  g_book.allocatedWords = addSaturated(g_book.allocatedWords, n);
  g_book.peakWords = std::max(g_book.peakWords, g_book.allocatedWords);
  ++g_book.allocations;
  const std::intptr_t diff = static_cast<std::intptr_t>(reinterpret_cast<std::uintptr_t>(block) -
                                                        reinterpret_cast<std::uintptr_t>(base));
  // A block 400 bytes above base gives index 101, one 400 bytes below gives -99. The division is
  // exact only if base is aligned to 4 bytes.
  return diff / 4 + 1;
}

std::intptr_t RMALLOC(std::int64_t n, const void* base, std::int32_t& total) {
  std::int64_t wide = total;
  const std::intptr_t index = RMALLOC(n, base, wide);
  total = to32Saturated(wide);
  return index;
}

int RFREE(void* address, std::int64_t n, std::int64_t& total) {
  if (!address) return 0;
  std::free(address);
  // The smallest 64-bit value cannot be negated, so it counts as 0.
  total = addSaturated(total, n == std::numeric_limits<std::int64_t>::min() ? 0 : -n);
  // A negative n changes the caller's total but not the allocator's count. n is taken from the
  // caller and not compared with the size of the block.
  g_book.allocatedWords = addSaturated(g_book.allocatedWords, -std::max<std::int64_t>(n, 0));
  ++g_book.releases;
  return 0;
}

int RFREE(void* address, std::int64_t n, std::int32_t& total) {
  std::int64_t wide = total;
  const int rc = RFREE(address, n, wide);
  total = to32Saturated(wide);
  return rc;
}

// --- Clock and date -------------------------------------------------------------

float GETTICK(float& t) {
  timespec ts{};
  clock_gettime(CLOCK_BOOTTIME, &ts);
  const std::uint64_t ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                           static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
  // From 2^24 ms on, about 4.7 hours, single precision cannot hold every millisecond, so short
  // intervals between two ticks become coarse.
  t = static_cast<float>(static_cast<std::uint32_t>(ms));  // the tick count wraps at 2^32 ms
  return t;
}

std::string dateText(int year, int month, int day) {
  char buf[16];
  // The remainders keep each part at two digits: 2007 gives 07. Adding 100 makes a negative year's
  // remainder positive, as -5 gives 95.
  std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", month % 100, day % 100,
                ((year % 100) + 100) % 100);
  return buf;
}

void DATSTR(std::span<char> text) {
  const std::time_t now = std::time(nullptr);
  std::tm tmv{};
  std::string s = "00/00/00";
  if (localtime_r(&now, &tmv)) s = dateText(tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday);
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = i < s.size() ? s[i] : ' ';
}

// --- Environment ----------------------------------------------------------------

int PUTENV(const char* text) {
  if (!text) return -1;
  const char* eq = std::strchr(text, '=');
  if (!eq || eq == text) return -1;
  const std::string name(text, static_cast<std::size_t>(eq - text));
  // The first "=" ends the name, so the value may contain more of them. setenv copies both
  // strings, so a caller may pass a temporary, as putVariable does; the 1 replaces an existing
  // value.
  return ::setenv(name.c_str(), eq + 1, 1) == 0 ? 0 : -1;
}

std::string executablePath() {
  std::vector<char> buf(512);
  for (;;) {
    const ssize_t got = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (got < 0) return {};
    // readlink cuts a long path without an error and adds no NUL, so a completely filled buffer
    // may hold only a part; it is doubled and read again.
    if (static_cast<std::size_t>(got) < buf.size())
      return std::string(buf.data(), static_cast<std::size_t>(got));
    buf.resize(buf.size() * 2);
  }
}

std::string setenvFolder(std::string_view exePath) {
  const std::size_t slash = exePath.rfind('/');
  if (slash == std::string_view::npos) return std::string(exePath);
  if (slash == 0) return "/";  // a program in the root folder keeps the root
  return std::string(exePath.substr(0, slash));
}

void setInstallVariables(std::string_view exePath) {
  const std::string folder = setenvFolder(exePath);
  for (const char* name :
       {"KALTRO_DIR=", "KALTRO2_DIR=", "KALTRO3_DIR=", "KALTRO_USER=", "KALTRO_PC_PATH="}) {
    putVariable(name, folder);
  }
  PUTENV("KPLOT_TERM=6");
}

void setHomeVariables(std::string_view exePath) {
  const std::size_t slash = exePath.rfind('/');
  if (slash == std::string_view::npos) return;
  const std::string_view folder = exePath.substr(0, slash);
  // Unlike setInstallVariables, this also replaces HOME and USER in the environment of the
  // process.
  for (const char* name : {"HOME=", "USER=", "KALTRO_DIR=", "KALTRO2_DIR=", "KALTRO3_DIR=",
                           "KALTRO_USER=", "KAL_HOME_DIR=", "KALTRO_PC_PATH="}) {
    putVariable(name, folder);
  }
}

void SETENV() { setInstallVariables(executablePath()); }

void set_install_environment() {
  static bool done = false;
  if (done) return;
  // Set before the work, so a failed attempt is not repeated either.
  done = true;
  setHomeVariables(executablePath());
}

// --- String compare ----------------------------------------------------------------

namespace {
int compareBytes(const unsigned char* a, const unsigned char* b, int n) {
  for (int i = 0; i < n; ++i) {
    // Bytes compare unsigned, so characters above 127 sort after ASCII. A NUL in both ends the
    // compare as equal, and n of 0 or less gives 0.
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    if (a[i] == 0) return 0;
  }
  return 0;
}
}  // namespace

int STRCMN(const char* a, const char* b, int n, int& result) {
  result = compareBytes(reinterpret_cast<const unsigned char*>(a),
                        reinterpret_cast<const unsigned char*>(b), n);
  return result;
}

int STRCMR(const double* a, const char* b, int n, int& result) {
  result = compareBytes(reinterpret_cast<const unsigned char*>(a),
                        reinterpret_cast<const unsigned char*>(b), n);
  return result;
}

// --- Build information ----------------------------------------------------------------

namespace {
constexpr const char* kInfoMarker = "KAL_CHK_BINFO.DAT";
constexpr const char* kGuiMarker = "KAL_GUI_CHK_BINFO.DAT";

bool canOpen(const char* name) {
  std::FILE* f = openInputFile(name);
  if (!f) return false;
  std::fclose(f);
  return true;
}
}  // namespace

void BLDINF(int mode, int& printed, int& gui) {
  printed = 0;
  gui = 0;
  int which = 0;
  // The order matters: with both markers present the first wins, gui stays 0 and the second file
  // is left in place. mode counts only when neither can be opened.
  if (canOpen(kInfoMarker)) {
    which = 1;
  } else if (canOpen(kGuiMarker)) {
    which = 2;
  } else if (mode == 1 || mode == 2) {
    which = 1;
  }
  if (which == 0) return;

  printed = 1;
  writeLine(kListingUnit, std::string("Building time : ") + build_record::kBuildTime);
  writeLine(kListingUnit, "");
  writeLine(kListingUnit, "--------------Special Notes(begin)----------------");
  writeLine(kListingUnit, "KALTRO-2D V11.");
  writeLine(kListingUnit, "--------------Special Notes  (end)----------------");
  writeLine(kListingUnit, "");
  writeLine(kListingUnit, "Source code tree : main trunk");
  writeLine(kListingUnit, "");
  int count = 0;
  for (const char* const* e = build_record::kSources; *e; ++e, ++count) writeLine(kListingUnit, *e);
  writeLine(kListingUnit, "The total lines=" + std::to_string(count));

  if (which == 2) {
    gui = 1;
    // The marker works once: removing it keeps the next call from finding it again.
    if (canOpen(kGuiMarker)) std::remove(kGuiMarker);
  }
}

// --- Banner and stop -------------------------------------------------------------------

void BANNER(int unit, std::string_view title) {
  CLRSCR();
  const int m = static_cast<int>(title.size());
  // The two sides and the title add up to 50: a title of 7 gets 22 before and 21 after. A title
  // above 50 gets no blanks and widens its line.
  const int before = std::max(0, 25 - m / 2);
  const int after = std::max(0, 25 - m + m / 2);
  const std::string centred = std::string(static_cast<std::size_t>(before), ' ') +
                              std::string(title) +
                              std::string(static_cast<std::size_t>(after), ' ');
  const std::string indent(12, ' ');
  const std::string frame = " " + std::string(54, '*');
  const std::string empty = " *" + std::string(52, ' ') + "*";
  writeLine(unit, "");
  writeLine(unit, "");
  for (const std::string& line :
       {frame, empty, std::string(" *            Welcome to KALTRO System                *"), empty,
        " * " + centred + " *", empty,
        std::string(" *                   Version") + "10.00   " + "                  *", empty,
        frame}) {
    writeLine(unit, indent + line);
  }
  writeLine(unit, "");
  writeLine(unit, "");
}

// --- Stop on an error ----------------------------------------------------------------

namespace {
ErrorStopHandler g_errorStop = nullptr;
bool g_errorStopActive = false;
}  // namespace

void setErrorStop(ErrorStopHandler handler) {
  g_errorStop = handler;
  g_errorStopActive = false;
}

void errorStop(int code) {
  if (g_errorStopActive) endProcess(-1);
  if (g_errorStop) {
    // The flag must fall on an exception too: endProcess throws under throwOnEnd, and a flag left
    // set would make the next errorStop skip the handler.
    struct Active {  // cleared again should the handler return or throw (tests)
      Active() { g_errorStopActive = true; }
      ~Active() { g_errorStopActive = false; }
    } active;
    g_errorStop(code);
  }
  // Also reached when the handler returns; the exit code is then 0.
  FSTOP();
}

void FSTOP() { endProcess(0); }

}  // namespace kal
