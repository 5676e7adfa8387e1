// Run services: memory, clock, environment, build information, banner and global stop.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kal {

// --- Word allocator -------------------------------------------------------------

// Process-wide bookkeeping of the word allocator (reset by RMINIT). Sizes and
// counts are 64-bit so that large models cannot wrap them.
struct RmBook {
  std::int64_t elementSize = 4;  // bytes per word handed out
  std::int64_t allocatedWords = 0;
  std::int64_t peakWords = 0;
  std::int64_t allocations = 0;
  std::int64_t releases = 0;
};
const RmBook& rmBook();

// Sets the element size to 4 bytes and every counter to 0.
void RMINIT();

// The bytes that the blocks of the allocator may add up to: what the process can address
// (2 GB in the 32-bit build, whose address space must hold all work arrays).
inline constexpr std::int64_t kAddressableBytes =
    sizeof(void*) == 4 ? std::int64_t{0x7FFFFFFF} : std::int64_t{0x7FFFFFFFFFFFFFFF};

// Allocates n zero-filled 4-byte words and adds n to the caller's allocation total.
// Returns the index of the block relative to base (4-byte units, 1-based): element 1
// of the block is element "index" of base; reach it with rmBlock(base, index).
// A request that cannot be met (no memory, negative n, or more bytes than the process
// can address beside the blocks already held, see kAddressableBytes) prints the
// fatal-error block on the listing (its byte counts never wrap) and ends the process
// with exit code -1.
std::intptr_t RMALLOC(std::int64_t n, const void* base, std::int64_t& total);
// The same for callers that keep a 32-bit total word; the word saturates at the
// 32-bit limits instead of wrapping.
std::intptr_t RMALLOC(std::int64_t n, const void* base, std::int32_t& total);

// Releases a block obtained from RMALLOC (address = its first element) and subtracts
// n from the caller's release total. A null address does nothing. Returns 0.
int RFREE(void* address, std::int64_t n, std::int64_t& total);
int RFREE(void* address, std::int64_t n, std::int32_t& total);

// Decimal text of 4 x words (the byte counts of the failure message), exact for every
// 64-bit word count.
std::string wordBytesText(std::int64_t words);

// The address of element "index" of base in 4-byte units (the block of an RMALLOC
// index), typed as T.
template <class T = std::int32_t>
T* rmBlock(const void* base, std::intptr_t index) {
  return reinterpret_cast<T*>(reinterpret_cast<std::uintptr_t>(base) +
                              static_cast<std::uintptr_t>(index - 1) * 4u);
}

// The memory failure of the run services: prints the fatal-error block of RMALLOC for a
// request of n words while the caller holds total words, and ends the process with exit
// code -1.
[[noreturn]] void memoryFailure(std::int64_t n, std::int64_t total);

// Makes a failed allocation anywhere in the engine (std::bad_alloc) end through the
// memory failure above (its size given as "unknown") instead of an exception.
void installMemoryFailure();

// --- Clock and date -------------------------------------------------------------

// Milliseconds since the system started (an unsigned 32-bit count) in single
// precision; t receives the same value.
float GETTICK(float& t);

// The current local date as "MM/DD/YY" in the first 8 positions of text (a shorter
// field receives the first characters; a longer one is blank-padded).
void DATSTR(std::span<char> text);
// The date text of a given calendar date (year with four digits, month 1-12, day 1-31).
std::string dateText(int year, int month, int day);

// --- Environment ----------------------------------------------------------------

// Hands "name=value" (NUL-terminated) to the platform's environment; 0 on success.
int PUTENV(const char* text);

// Installation variables from the executable's folder ("KALTRO_DIR", ... and
// "KPLOT_TERM=6").
void SETENV();
// Home and installation variables, once per process.
void set_install_environment();

// The full path of the running executable ("" when it cannot be had).
std::string executablePath();
// The folder SETENV derives from an executable path: the path up to its last "/"
// (kept when it is the root folder); the whole path when it has no "/".
std::string setenvFolder(std::string_view exePath);
// The variables SETENV puts for an executable path.
void setInstallVariables(std::string_view exePath);
// The variables set_install_environment puts for an executable path (no once-only
// test); nothing for a path without "/". The last "/" is always removed.
void setHomeVariables(std::string_view exePath);

// --- String compare ----------------------------------------------------------------

// Compare at most n bytes with C string-compare rules; result (and the function
// value) is -1, 0 or 1.
int STRCMN(const char* a, const char* b, int n, int& result);
int STRCMR(const double* a, const char* b, int n, int& result);

// --- Build information, banner and stop ---------------------------------------------

// Build-information mode: prints the build record on the listing when a marker file
// is present in the working directory or mode is 1 or 2 (see the source).
void BLDINF(int mode, int& printed, int& gui);

// The start-up box with the title centred in 50 characters, written to unit.
void BANNER(int unit, std::string_view title);

// --- Stop on an error -------------------------------------------------------------

// The run's stop on an error: ends the run through the run stop with the stop state of an
// error and the given stop code (stop report, job status, message). The top routine
// installs it.
using ErrorStopHandler = void (*)(int code);
void setErrorStop(ErrorStopHandler handler);

// Ends the run on an error through the installed handler. Without a handler the process
// ends like FSTOP; reached again while the handler runs (a fault inside the run stop
// itself), it ends at once with exit code -1.
[[noreturn]] void errorStop(int code);

// Global stop: ends the process with exit code 0. Prints nothing (the caller prints
// its message first), writes no stop report and leaves the job-status file alone.
[[noreturn]] void FSTOP();

}  // namespace kal
