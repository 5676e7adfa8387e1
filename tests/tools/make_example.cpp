// Writes the example model examples/upsetting/FOR003: a cylinder of radius 10 and height
// 15 compressed without friction between a fixed bottom and a top moving down at 1.0,
// given as prescribed nodal velocities (no dies, no contact), five steps of 0.1 by direct
// iteration, flow stress 100 x rate^0.1. Usage: make_example [output path].
#include <cstdio>
#include <string>

#include "tests/support/model_builder.h"

int main(int argc, char** argv) {
  const std::string path =
      argc > 1 ? std::string(argv[1]) : std::string(KAL_SOURCE_DIR) + "/examples/upsetting/FOR003";
  kal::test::ModelSetup setup = kal::test::upsettingSetup(1, 8, 12, 10.0, 15.0, 1.0, 100.0, 0.1);
  setup.title = "EXAMPLE: UPSETTING OF A CYLINDER";
  setup.stepsToRun = 5;
  setup.keepInterval = 1;
  setup.timePerStep = 0.1;
  if (!kal::test::writeDatabase(path, setup)) {
    std::printf(" Cannot write %s\n", path.c_str());
    return 1;
  }
  std::printf(" Example model written to %s\n", path.c_str());
  return 0;
}
