// Main of the test programs. A unit test that runs into a stop of the engine without a
// handler of its own would end the process with the stop's code, often 0, and the test
// runner would count the unfinished test as passed. Every test therefore starts with a
// handler that reports such an end and fails the process; tests that expect a stop install
// their own (throwOnEnd) and get this one back when they restore the previous handler.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "lib2d/process.h"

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

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new UnexpectedEndGuard);
  return RUN_ALL_TESTS();
}
