// A heat-treatment model of the builder's block for the end-to-end tests: its material,
// object row, fixed temperatures and boundary edge types, written as a database and run
// through the engine binary.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "tests/support/engine_run.h"
#include "tests/support/model_builder.h"
#include "tests/support/scratch.h"

namespace kal::test {

// A heat-treatment run of the builder's block (no dies): conductivity k, capacity c,
// theta 1, `steps` steps of dt, one iteration solve per step unless told otherwise.
struct ThermalModel {
  ModelSetup spec;
  std::vector<double> material = std::vector<double>(170, 0.0);
  std::vector<std::int32_t> objtbl = std::vector<std::int32_t>(20, 0);
  std::vector<std::int32_t> codes;      // NODHCD
  std::vector<double> temperatures;     // NODTMP
  std::vector<std::int32_t> edgeTypes;  // BNDSEG per boundary position

  ThermalModel(int nx, int ny, double w, double h, double k, double c, double T0, double dt,
               int steps) {
    spec.title = "HEAT TREATMENT";
    spec.geometry = 2;
    spec.nx = nx, spec.ny = ny, spec.width = w, spec.height = h;
    spec.withDies = false;
    spec.dieStep = 0.0;
    spec.timePerStep = dt;
    spec.stepsToRun = steps;
    spec.keepInterval = 1;
    spec.temperature = T0;
    spec.runcti[1] = 2;    // run without deformation
    spec.runcti[22] = 1;   // linear temperature problem
    spec.runcti[24] = 30;  // iterations of a substep
    spec.runctr[8] = 1.0e-6;
    spec.runctr[16] = 1.0;  // theta
    spec.runctr[17] = 1.0;
    material[10] = 0.9, material[11] = 1, material[12] = 100.0, material[13] = 0.2;
    material[32] = 2.0e5, material[33] = 0.3, material[81] = 1.0;
    material[38] = k, material[40] = c;
    objtbl[0] = 1, objtbl[1] = 1, objtbl[3] = 1, objtbl[4] = 1, objtbl[5] = (nx + 1) * (ny + 1),
    objtbl[6] = 1, objtbl[7] = nx * ny, objtbl[8] = 1, objtbl[9] = 1;
    const int N = (nx + 1) * (ny + 1);
    codes.assign(3 * N, 0);
    temperatures.assign(N, T0);
    edgeTypes.assign(2 * (nx + ny) + 1, 0);
  }
  void fix(int node, double T) {
    codes[node - 1] = 1;
    temperatures[node - 1] = T;
  }
  // Writes the model as "FOR003" of the folder.
  void write(ScratchDir& dir) {
    spec.realItems[2] = material;
    spec.intItems[4] = objtbl;
    spec.intItems[12] = codes;
    spec.realItems[21] = temperatures;
    spec.intItems[16] = edgeTypes;
    EXPECT_TRUE(writeDatabase((dir / "FOR003").string(), spec));
    if (std::getenv("KAL_THERMAL_KEEP"))
      std::filesystem::copy_file(dir / "FOR003", std::getenv("KAL_THERMAL_KEEP"),
                                 std::filesystem::copy_options::overwrite_existing);
  }
  EngineResult run(ScratchDir& dir) {
    write(dir);
    return runEngine(dir.path());
  }
};

}  // namespace kal::test
