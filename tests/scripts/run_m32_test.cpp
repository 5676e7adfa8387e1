// The launcher of the 32-bit program (scripts/run-m32.sh) and the skip of the tests that
// run it: natively when the probe runs, through qemu-i386 when only the emulator runs it,
// else code 77 with the reason, which the test programs and the golden-case script turn
// into a skip. The machine is simulated with a probe of our own and a PATH without (or
// with a stand-in for) the emulator.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tests/support/engine_run.h"
#include "tests/support/scratch.h"

namespace kal::test {
namespace {

namespace fs = std::filesystem;

const std::string kLauncher = std::string(KAL_SOURCE_DIR) + "/scripts/run-m32.sh";
constexpr int kSkip = 77;

// A file that starts like a 32-bit ELF program but that no kernel executes.
void writeUnrunnable32BitFile(const fs::path& p) {
  spit(p, std::string("\x7f"
                      "ELF\x01\x01\x01\0\0\0\0\0\0\0\0\0\x02\0\xff\xff",
                      20) +
              std::string(64, '\0'));
  fs::permissions(p, fs::perms::owner_all);
}

void writeScript(const fs::path& p, const std::string& text) {
  spit(p, text);
  fs::permissions(p, fs::perms::owner_all);
}

// A machine whose kernel refuses 32-bit programs: the probe cannot execute, and PATH holds
// every program of /usr/bin but the emulator (or a stand-in for it, when asked).
class Machine {
 public:
  explicit Machine(bool withEmulator)
      : saved_({"PATH", "KAL_M32_PROBE", "KAL_TEST_ENGINE"}), bin_(dir_ / "bin") {
    fs::create_directory(bin_);
    for (const auto& e : fs::directory_iterator("/usr/bin")) {
      const std::string name = e.path().filename();
      if (name.rfind("qemu-i386", 0) == 0) continue;
      std::error_code ec;
      fs::create_symlink(e.path(), bin_ / name, ec);
    }
    if (withEmulator) {
      // The stand-in runs whatever it is given by printing it.
      writeScript(bin_ / "qemu-i386", "#!/bin/sh\necho \"emulated: $*\"\n");
    }
    writeUnrunnable32BitFile(probe());
    writeUnrunnable32BitFile(program());
    ::setenv("PATH", bin_.c_str(), 1);
    ::setenv("KAL_M32_PROBE", probe().c_str(), 1);
  }
  fs::path probe() const { return dir_ / "kal_m32_probe"; }
  fs::path program() const { return dir_ / "KAL_SIM"; }
  const ScratchDir& dir() const { return dir_; }

 private:
  ScratchDir dir_{ScratchDir::kStay};
  SavedEnv saved_;
  fs::path bin_;
};

const char* const kNoEmulator =
    "run-m32: this machine does not run 32-bit programs and qemu-i386 (Debian package qemu-user) "
    "is not installed";

TEST(RunM32, ProbeThatCannotExecuteAndNoEmulatorGiveTheReasonAndTheSkipCode) {
  const Machine m(false);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{kLauncher, "--how", m.program()},
        std::vector<std::string>{kLauncher, m.program()}}) {
    const EngineResult r = runProgram(args, m.dir().path());
    EXPECT_EQ(r.exitCode, kSkip);
    EXPECT_EQ(r.listing, "");
    EXPECT_NE(r.errors.find(kNoEmulator), std::string::npos) << r.errors;
  }
  std::string reason;
  EXPECT_EQ(howToRun32Bit(m.program(), &reason), "");
  EXPECT_NE(reason.find(kNoEmulator), std::string::npos) << reason;
}

TEST(RunM32, TheEmulatorStartsTheProgramWhenTheProbeCannotExecute) {
  const Machine m(true);
  EXPECT_EQ(howToRun32Bit(m.program()), "qemu-i386");
  const EngineResult r = runProgram({kLauncher, m.program(), "a", "b c"}, m.dir().path());
  EXPECT_EQ(r.exitCode, 0) << r.errors;
  EXPECT_EQ(r.listing, "emulated: -L / " + m.program().string() + " a b c\n");
}

TEST(RunM32, AProbeThatRunsStartsTheProgramNatively) {
  const Machine m(true);
  ::setenv("KAL_M32_PROBE", "/bin/true", 1);
  EXPECT_EQ(howToRun32Bit(m.program()), "native");
  const EngineResult r = runProgram({kLauncher, "/bin/echo", "a", "b"}, m.dir().path());
  EXPECT_EQ(r.exitCode, 0) << r.errors;
  EXPECT_EQ(r.listing, "a b\n");
}

// A test program whose engine under test cannot be started skips every test with the
// reason (code 77, SKIP_RETURN_CODE of the m32 tests), and so does the golden-case script.
TEST(RunM32, TestsOfAnEngineThatCannotStartAreSkippedWithTheReason) {
  const Machine m(false);
  ::setenv("KAL_TEST_ENGINE", m.program().c_str(), 1);
  const EngineResult tests =
      runProgram({fs::read_symlink("/proc/self/exe"),
                  "--gtest_filter=RunM32.AProbeThatRunsStartsTheProgramNatively"},
                 m.dir().path());
  EXPECT_EQ(tests.exitCode, kSkip);
  EXPECT_NE(tests.listing.find(std::string("[  SKIPPED ] every test: ") + kNoEmulator),
            std::string::npos)
      << tests.listing;
  EXPECT_EQ(tests.listing.find("[ RUN      ]"), std::string::npos) << tests.listing;

  const EngineResult cases = runProgram(
      {std::string(KAL_SOURCE_DIR) + "/tests/cases/run-cases.sh", m.program(), "/bin/true"},
      m.dir().path());
  EXPECT_EQ(cases.exitCode, kSkip);
  EXPECT_NE(cases.errors.find(kNoEmulator), std::string::npos) << cases.errors;
  EXPECT_EQ(cases.listing.find("case "), std::string::npos) << cases.listing;
}

}  // namespace
}  // namespace kal::test
