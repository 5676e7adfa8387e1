#include "fem2d/solver/external_solver.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fem2d/common/blocks.h"
#include "fem2d/solver/sparse_driver.h"
#include "lib2d/process.h"
#include "lib2d/units.h"

extern char** environ;

namespace kal {

namespace {

constexpr const char* kSolutionFile = "sol.output";

// Reports a failure of the external back end on the listing and ends the process as a
// failed sparse solve does.
[[noreturn]] void externalFailure(const std::string& text) {
  writeLine(IOUT, "");
  writeLine(IOUT, " ERROR in the external equation solver: " + text);
  endProcess(-1);
}

// Creates the named file anew: whatever holds the name (a stale file, or a link planted
// in its place) is removed first, and the file is created exclusively without following
// links, so an exchange file is never written through a link into another file.
std::FILE* createFresh(const std::string& name) {
  if (::unlink(name.c_str()) != 0 && errno != ENOENT) {
    externalFailure("cannot replace \"" + name + "\": " + std::strerror(errno));
  }
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    externalFailure("cannot open \"" + name + "\" for writing: " + std::strerror(errno));
  }
  std::FILE* fp = ::fdopen(fd, "wb");
  if (!fp) {
    ::close(fd);
    externalFailure("cannot open \"" + name + "\" for writing");
  }
  return fp;
}

// Opens the solution file for reading only when it is a regular file: a link, a pipe or
// a device in its place is refused (and opening it never blocks).
std::FILE* openSolution() {
  const int fd = ::open(kSolutionFile, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) externalFailure("the solution file \"sol.output\" is missing");
  if (fd < 0 && errno != ELOOP) {
    externalFailure(std::string("cannot read the solution file \"sol.output\": ") +
                    std::strerror(errno));
  }
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) ::close(fd);
    ::unlink(kSolutionFile);
    externalFailure("the solution file \"sol.output\" is not a regular file");
  }
  std::FILE* fp = ::fdopen(fd, "rb");
  if (!fp) {
    ::close(fd);
    externalFailure("cannot read the solution file \"sol.output\"");
  }
  return fp;
}

// A binary output file filled through a buffer; every write is checked.
class BinaryFile {
 public:
  explicit BinaryFile(std::string name) : name_(std::move(name)) {
    fp_ = createFresh(name_);
    buf_.reserve(kChunk);
  }
  ~BinaryFile() {
    if (fp_) std::fclose(fp_);
  }
  BinaryFile(const BinaryFile&) = delete;
  BinaryFile& operator=(const BinaryFile&) = delete;

  template <class T>
  void put(T v) {
    const char* p = reinterpret_cast<const char*>(&v);
    buf_.append(p, sizeof(T));
    if (buf_.size() >= kChunk) flush();
  }
  void close() {
    flush();
    std::FILE* fp = fp_;
    fp_ = nullptr;
    if (std::fclose(fp) != 0) externalFailure("cannot write \"" + name_ + "\"");
  }

 private:
  static constexpr std::size_t kChunk = 1 << 16;
  void flush() {
    if (!buf_.empty() && std::fwrite(buf_.data(), 1, buf_.size(), fp_) != buf_.size()) {
      std::fclose(fp_);
      fp_ = nullptr;
      externalFailure("cannot write \"" + name_ + "\"");
    }
    buf_.clear();
  }
  std::string name_;
  std::FILE* fp_ = nullptr;
  std::string buf_;
};

std::string partName(const char* stem, int part) {
  return std::string(stem) + "." + std::to_string(part) + ".input";
}

}  // namespace

RowPart exchangeRowPart(int N, int P, int part) {
  const int base = N / P;
  RowPart r;
  r.first = base * part;
  r.count = part == P - 1 ? N - base * (P - 1) : base;
  return r;
}

void writeMatrixFiles(int N, int P, const std::int32_t* rowEnds, const std::int32_t* columns,
                      const double* values) {
  for (int part = 0; part < P; ++part) {
    const RowPart rp = exchangeRowPart(N, P, part);
    const std::int32_t begin = rp.first > 0 ? rowEnds[rp.first - 1] : 0;
    const std::int32_t end = rp.count > 0 ? rowEnds[rp.first + rp.count - 1] : begin;
    BinaryFile f(partName("matrix", part));
    f.put<std::int32_t>(N);
    f.put<std::int32_t>(N);
    f.put<std::int32_t>(end - begin);
    std::int32_t k = begin;
    for (int r = rp.first; r < rp.first + rp.count; ++r) {
      for (; k < rowEnds[r]; ++k) {
        f.put<std::int32_t>(r);
        f.put<std::int32_t>(columns[k]);
        f.put<double>(values[k]);
      }
    }
    f.close();
  }
}

void writeRhsFiles(int N, int P, const std::int32_t* rows, const double* values) {
  for (int part = 0; part < P; ++part) {
    const RowPart rp = exchangeRowPart(N, P, part);
    BinaryFile f(partName("rhs", part));
    f.put<std::int32_t>(rp.count);
    f.put<std::int32_t>(1);
    for (int k = rp.first; k < rp.first + rp.count; ++k) {
      f.put<std::int32_t>(rows[k]);
      f.put<double>(values[k]);
    }
    f.close();
  }
}

std::vector<std::string> externalSolverArguments(int P, std::string_view dir) {
  std::vector<std::string> args;
  const std::string folder(dir);
  if (P >= 2) {
    args = {"mpirun", "-np", std::to_string(P), folder + "/EXE/KAL_MPI.EXE"};
  } else {
    args = {folder + "/EXE/KAL_SOL.EXE"};
  }
  for (const char* a : {"0", "test.msg", "1", "0", "0", "10101"}) args.emplace_back(a);
  return args;
}

void runExternalSolver(int P, float& elapsed) {
  const double start = elapsed_ms();
  const char* dir = std::getenv("KALTRO3_DIR");
  if (!dir || !*dir) externalFailure("the environment variable KALTRO3_DIR is not set");

  // A solution left by an earlier solve must never be taken for this one.
  ::unlink(kSolutionFile);

  const std::vector<std::string> args = externalSolverArguments(P, dir);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  flushAllUnits();  // keep the listing in order with what the program prints
  pid_t pid = 0;
  const int rc = P >= 2 ? posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ)
                        : posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  if (rc != 0) externalFailure("cannot start \"" + args[0] + "\": " + std::strerror(rc));

  int wstatus = 0;
  pid_t w;
  do {
    w = waitpid(pid, &wstatus, 0);
  } while (w < 0 && errno == EINTR);
  if (w < 0) externalFailure("lost the program \"" + args[0] + "\": " + std::strerror(errno));
  if (WIFSIGNALED(wstatus)) {
    externalFailure("\"" + args[0] + "\" ended on signal " + std::to_string(WTERMSIG(wstatus)));
  }
  if (!WIFEXITED(wstatus) || WEXITSTATUS(wstatus) != 0) {
    externalFailure("\"" + args[0] + "\" ended with exit status " +
                    std::to_string(WEXITSTATUS(wstatus)));
  }
  elapsed = static_cast<float>((elapsed_ms() - start) / 1000.0);
}

void readSolutionFile(int N, double* x) {
  std::FILE* fp = openSolution();
  std::int32_t n = 0;
  const bool haveCount = std::fread(&n, sizeof n, 1, fp) == 1;
  std::size_t got = 0;
  if (haveCount && n == N) got = std::fread(x, sizeof(double), static_cast<std::size_t>(N), fp);
  std::fclose(fp);
  ::unlink(kSolutionFile);
  if (!haveCount) externalFailure("the solution file \"sol.output\" is empty");
  if (n != N) {
    externalFailure("the solution file \"sol.output\" holds " + std::to_string(n) + " values for " +
                    std::to_string(N) + " equations");
  }
  if (got != static_cast<std::size_t>(N)) {
    externalFailure("the solution file \"sol.output\" is short: " + std::to_string(got) + " of " +
                    std::to_string(N) + " values");
  }
  // A solution that is not a number everywhere is a failed solve, never a result.
  const double* bad = std::find_if(x, x + N, [](double v) { return !std::isfinite(v); });
  if (bad != x + N) {
    externalFailure(
        "the solution file \"sol.output\" holds a value that is not a finite number"
        " (equation " +
        std::to_string(bad - x + 1) + ")");
  }
}

int externalProcessCount(int requested, int N) {
  return std::max(1, std::min({requested, kMaxExternalProcesses, N}));
}

}  // namespace kal
