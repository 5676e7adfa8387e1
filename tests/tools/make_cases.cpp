// Writes the databases of the golden cases under tests/cases/ (the bundled example's case
// reads examples/upsetting/FOR003, written by make_example). Usage: make_cases [cases folder].
#include <cstdio>
#include <string>

#include "tests/support/model_builder.h"

namespace {

bool write(const std::string& folder, const std::string& name, const kal::test::ModelSetup& m) {
  const std::string path = folder + "/" + name + "/FOR003";
  if (!kal::test::writeDatabase(path, m)) {
    std::printf(" Cannot write %s\n", path.c_str());
    return false;
  }
  std::printf(" %s written\n", path.c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder =
      argc > 1 ? std::string(argv[1]) : std::string(KAL_SOURCE_DIR) + "/tests/cases";
  // Plane-strain compression of a block of half-width 5 and height 10 at speed 1, three
  // steps of 0.1 by Newton-Raphson iteration.
  kal::test::ModelSetup plane = kal::test::upsettingSetup(2, 6, 8, 5.0, 10.0, 1.0, 100.0, 0.1);
  plane.title = "CASE: PLANE-STRAIN COMPRESSION BY NEWTON-RAPHSON ITERATION";
  plane.stepsToRun = 3;
  plane.keepInterval = 1;
  plane.timePerStep = 0.1;
  plane.iterationMethod = 1;
  return write(folder, "plane-strain-newton", plane) ? 0 : 1;
}
