// Running the engine binary in a temporary working folder, for end-to-end tests.
#pragma once
#include <filesystem>
#include <string>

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
  int exitCode = -1;      // -1 when the process did not exit by itself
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
// Whether a program is a 32-bit (ELF class 1) executable.
bool is32BitProgram(const std::filesystem::path& program);

// Runs the engine binary (testEngine() when empty) with no arguments in the folder and
// waits for it. Its standard output and error go through files in outputDir (the working
// folder when empty). With a time limit (seconds, 0: none) a run still going then is
// killed and reported as timed out.
EngineResult runEngine(const std::filesystem::path& workdir,
                       const std::filesystem::path& outputDir = {}, double timeLimit = 0.0,
                       const std::filesystem::path& binary = {});

}  // namespace kal::test
