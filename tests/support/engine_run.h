// Running the engine binary in a temporary working folder, for end-to-end tests.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/scratch.h"

namespace kal::test {

// Changes the current folder for the lifetime of the object.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::filesystem::path& dir);
  ~ScopedCwd();

 private:
  std::filesystem::path old_;
};

struct EngineResult {
  int exitCode = -1;      // -1 when the process did not exit by itself (or did not start)
  int signal = 0;         // the signal that ended the process (0: it exited)
  bool timedOut = false;  // killed after the time limit
  std::string listing;    // standard output
  std::string errors;     // standard error (the engine writes nothing there)
};

// The engine binary of this build (KAL_SIM_64).
std::filesystem::path buildEngine();
// The engine the end-to-end tests run: the binary named by the environment variable
// KAL_TEST_ENGINE (the 32-bit KAL_SIM in the "m32." tests), else buildEngine().
std::filesystem::path testEngine();
// Whether a program is a 32-bit (ELF class 1) executable (decided on the program file
// itself, never on the launcher that starts it).
bool is32BitProgram(const std::filesystem::path& program);

// How this machine starts a 32-bit program (scripts/run-m32.sh --how): "native" or
// "qemu-i386"; empty when it cannot, with the launcher's reason in *reason.
std::string howToRun32Bit(const std::filesystem::path& program, std::string* reason = nullptr);

// Runs a program (args[0], a path) with its arguments in the folder and waits for it. Its
// standard output and error go through files in outputDir (the working folder when empty);
// standard output goes to listingFile instead when one is named (a device such as
// "/dev/full"; the result's listing then stays empty). With a time limit (seconds, 0: none)
// a run still going then is killed and reported as timed out.
EngineResult runProgram(const std::vector<std::string>& args, const std::filesystem::path& workdir,
                        const std::filesystem::path& outputDir = {}, double timeLimit = 0.0,
                        const std::filesystem::path& listingFile = {});

// Runs the engine binary (testEngine() when empty) with no arguments in the folder and
// waits for it; a 32-bit program is started through scripts/run-m32.sh (natively or under
// the user-mode emulator), as runProgram does.
EngineResult runEngine(const std::filesystem::path& workdir,
                       const std::filesystem::path& outputDir = {}, double timeLimit = 0.0,
                       const std::filesystem::path& binary = {},
                       const std::filesystem::path& listingFile = {});

}  // namespace kal::test
