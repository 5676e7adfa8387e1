/*
 * Starts a program as a child process in a given folder, waits for it and returns its exit state
 * with the text it wrote. runEngine chooses the binary and puts the launcher script in front of a
 * 32-bit one, and howToRun32Bit asks that script how it would start a program; both go through
 * runProgram. Output passes through files, which are read back and deleted after the child has
 * ended.
 */
#include "tests/support/engine_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace kal::test {

namespace fs = std::filesystem;

// The old folder is stored by the initialiser, before the body changes it.
ScopedCwd::ScopedCwd(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
ScopedCwd::~ScopedCwd() {
  std::error_code ec;
  // The error_code form does not throw when the old folder is gone; an exception leaving a
  // destructor would end the process.
  fs::current_path(old_, ec);
}

fs::path buildEngine() { return KAL_ENGINE_BINARY; }

fs::path testEngine() {
  const char* named = std::getenv("KAL_TEST_ENGINE");
  // A variable that is set but empty counts as unset.
  return named && *named ? fs::path(named) : buildEngine();
}

bool is32BitProgram(const fs::path& program) {
  // Zeroed first, so a file that cannot be opened or is shorter than five bytes fails the
  // comparison and gives false.
  char ident[5] = {};
  std::ifstream(program, std::ios::binary).read(ident, sizeof ident);
  // The literal is split because E is a hexadecimal digit and would otherwise be taken into the
  // \x7f escape.
  return std::string(ident, 4) == std::string(
                                      "\x7f"
                                      "ELF") &&
         ident[4] == 1;
}

namespace {

const fs::path kLauncher = fs::path(KAL_SOURCE_DIR) / "scripts" / "run-m32.sh";

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

}  // namespace

// The result keeps its defaults, with exit code -1, when args is empty or the start fails.
EngineResult runProgram(const std::vector<std::string>& args, const fs::path& workdir,
                        const fs::path& outputDir, double timeLimit, const fs::path& listingFile) {
  EngineResult r;
  if (args.empty()) return r;
  const fs::path dir = outputDir.empty() ? workdir : outputDir;
  const fs::path out = listingFile.empty() ? dir / ".engine.stdout" : listingFile;
  const fs::path err = dir / ".engine.stderr";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // File actions run in the order they are added. The output files are opened before the change of
  // folder, so relative paths resolve against the caller's folder, where slurp and remove look for
  // them afterwards.
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&fa, workdir.c_str());
  std::vector<char*> argv;
  // The pointers refer to the strings in args, which outlive the call; the list has to end with a
  // null pointer.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) {
    posix_spawn_file_actions_destroy(&fa);
    return r;
  }
  posix_spawn_file_actions_destroy(&fa);
  int status = 0;
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    // Without a limit the wait blocks. With one it returns 0 while the child runs, and the loop
    // looks again after 2 milliseconds.
    const pid_t got = waitpid(pid, &status, timeLimit > 0.0 ? WNOHANG : 0);
    if (got == pid) break;
    if (got < 0) continue;
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    if (spent.count() > timeLimit && !r.timedOut) {
      // The loop goes on after the kill until waitpid has collected the child, so the status then
      // shows SIGKILL: exit code -1 and signal 9. The flag keeps the signal from being sent twice.
      r.timedOut = true;
      ::kill(pid, SIGKILL);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  // A listing file named by the caller is neither read back nor deleted, since it may be a device.
  if (listingFile.empty()) {
    r.listing = slurp(out);
    fs::remove(out);
  }
  r.errors = slurp(err);
  fs::remove(err);
  return r;
}

// The launcher's exit code decides: on 0 its standard output is the answer and the reason is
// cleared, otherwise the answer is empty and its standard error is the reason.
std::string howToRun32Bit(const fs::path& program, std::string* reason) {
  const ScratchDir dir(ScratchDir::kStay);
  const EngineResult r = runProgram({kLauncher.string(), "--how", program.string()}, dir.path());
  const bool ok = r.exitCode == 0;
  if (reason) *reason = ok ? std::string() : trimmed(r.errors);
  return ok ? trimmed(r.listing) : std::string();
}

EngineResult runEngine(const fs::path& workdir, const fs::path& outputDir, double timeLimit,
                       const fs::path& binary, const fs::path& listingFile) {
  const std::string bin = (binary.empty() ? testEngine() : binary).string();
  std::vector<std::string> args{bin};
  // The test looks at the engine file itself, so the launcher is added for an engine named by the
  // caller as well as for the default one.
  if (is32BitProgram(bin)) args.insert(args.begin(), kLauncher.string());
  return runProgram(args, workdir, outputDir, timeLimit, listingFile);
}

}  // namespace kal::test
