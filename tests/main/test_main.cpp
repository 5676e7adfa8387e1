// Main of the test programs. A unit test that runs into a stop of the engine without a
// handler of its own would end the process with the stop's code, often 0, and the test
// runner would count the unfinished test as passed. Every test therefore starts with a
// handler that reports such an end and fails the process; tests that expect a stop install
// their own (throwOnEnd) and get this one back when they restore the previous handler.
//
// When the engine under test is a 32-bit program that this machine can start neither
// natively nor through the emulator (scripts/run-m32.sh), the program prints the reason and
// exits with kSkipped, which the test runner counts as a skip (never as a pass).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "lib2d/process.h"
#include "tests/support/engine_run.h"

namespace {

void unexpectedEnd(int code) {
  const testing::TestInfo* t = testing::UnitTest::GetInstance()->current_test_info();
  std::fprintf(stderr, "\nThe engine ended the process (code %d) inside test %s.%s\n", code,
               t ? t->test_suite_name() : "?", t ? t->name() : "?");
  std::fflush(nullptr);
  std::_Exit(1);
}

class UnexpectedEndGuard : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override { kal::setEndHandler(unexpectedEnd); }
  void OnTestEnd(const testing::TestInfo&) override { kal::setEndHandler({}); }
};

constexpr int kSkipped = 77;  // SKIP_RETURN_CODE of the tests (tests/CMakeLists.txt)

// The reason why the engine under test cannot be started here, or "" when it can.
std::string engineCannotStart() {
  const std::filesystem::path engine = kal::test::testEngine();
  if (!kal::test::is32BitProgram(engine)) return {};
  std::string reason;
  return kal::test::howToRun32Bit(engine, &reason).empty() ? reason : std::string();
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (!GTEST_FLAG_GET(list_tests)) {
    const std::string reason = engineCannotStart();
    if (!reason.empty()) {
      std::printf("[  SKIPPED ] every test: %s\n", reason.c_str());
      return kSkipped;
    }
  }
  testing::UnitTest::GetInstance()->listeners().Append(new UnexpectedEndGuard);
  return RUN_ALL_TESTS();
}
