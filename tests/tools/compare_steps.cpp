// Compares the stored steps of two databases word by word (the elapsed seconds of the timer
// statistics left out): equal bits, or with a tolerance the largest relative deviation of a
// real word at most rtol. Prints the differences and the largest deviation.
// Usage: compare_steps <database A> <database B> [rtol, default 0]
// Exit code 0 when the steps agree, 1 when they differ, 2 on a usage error.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/database_compare.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "Usage: compare_steps <database A> <database B> [rtol]\n");
    return 2;
  }
  const double rtol = argc == 4 ? std::atof(argv[3]) : 0.0;
  const kal::test::StoredStepComparison c = kal::test::compareStoredSteps(argv[1], argv[2], rtol);
  for (const std::string& d : c.differences) std::printf("%s\n", d.c_str());
  std::printf("largest deviation %.3e, %s\n", c.largestDeviation,
              c.differences.empty() ? "steps agree" : "steps differ");
  return c.differences.empty() ? 0 : 1;
}
