// The machining mode without an ALE interval through the engine binary: the steady
// temperature step, the chip correction of "SS_FSPT.DAT" and the streamline strains after
// every velocity solution, until the three steady-state flags settle.
//
// The fixture, in the frame of the tool: the work material (a plane-strain layer of
// 10 x 3 elements, 5 long) enters through its left face, 1 thick, at the cutting speed V and
// at room temperature; the material under it moves on at V. Its top face runs along the
// tool's face, a fixed rigid die inclined down to the outflow side (shear friction 0.6,
// interface conductance to the tool at room temperature), which presses it to 0.8 thick:
// the chip leaves on the right, faster. The friction on the tool face and the plastic work
// in the layer heat the material that the flow carries out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "fem2d/common/item_names.h"
#include "tests/support/engine_run.h"
#include "tests/support/error_stop.h"
#include "tests/support/model_builder.h"
#include "tests/support/stored_step.h"

namespace kal::test {
namespace {

constexpr double kRoom = 20.0;
constexpr int kNx = 10, kNy = 3;
constexpr double kLength = 5.0, kSlope = 0.04;  // the tool face: y = 1 - kSlope x

double thickness(double x) { return 1.0 - kSlope * x; }

ModelSetup cuttingFixture(double V) {
  ModelSetup s = upsettingSetup(2, kNx, kNy, kLength, 1.0, 0.0, 100.0, 0.1);
  s.title = "STEADY CUTTING UNDER A FIXED TOOL";
  s.timePerStep = 0.01;
  s.stepsToRun = 100;
  s.keepInterval = 1;
  // The inflow face and the material under the cut move at V; the top face touches the tool
  // (boundary 2), which is searched for contact alone.
  s.withDies = true;
  s.velocities.clear();
  for (int j = 0; j <= kNy; ++j)
    for (int d : {1, 2}) s.velocities.push_back({blockNode(s, 0, j), d, d == 1 ? V : 0.0, 1, 0});
  for (int i = 1; i <= kNx; ++i) {
    s.velocities.push_back({blockNode(s, i, 0), 1, V, 1, 0});
    s.velocities.push_back({blockNode(s, i, 0), 2, 0.0, 1, 0});
    s.velocities.push_back({blockNode(s, i, kNy), 2, 0.0, -2, 0});
  }
  flatDies(s, -1.0, 6.0, 1.0, 0.0);
  s.top = DieLine{-1.0, thickness(-1.0), 6.0, thickness(6.0), 0.0, 0.0, -1.0};
  std::vector<double>& rz = s.realItems[item::RZ];
  for (int j = 0; j <= kNy; ++j)
    for (int i = 0; i <= kNx; ++i) {
      const double x = kLength * i / kNx;
      rz.push_back(x);
      rz.push_back(thickness(x) * j / kNy);
    }
  s.friction = 0.6;
  s.frictionType = 1;
  s.contactPairs = {{1, 2, 1.0, 0, 0, 5.0}};
  s.thermalBlocks = true;
  s.temperature = kRoom;
  s.objectTemperatures = {kRoom, kRoom, kRoom};
  s.runcti[2] = 3;   // the machining mode
  s.runcti[45] = 1;  // heat transfer in the deformation run
  s.runcti[46] = 1;  // deformation heat
  s.runcti[24] = 40;
  s.runctr[16] = 1.0, s.runctr[17] = 1.0;  // theta, heat conversion factor
  std::vector<double> material(170, 0.0);
  material[10] = 0.9, material[11] = 1, material[12] = 100.0, material[14] = 0.1;
  material[32] = s.youngs, material[33] = s.poisson, material[81] = s.density;
  material[38] = 0.05, material[40] = 4.0;  // conductivity, volumetric heat capacity
  s.realItems[item::MATREC] = material;
  // The inflow face at room temperature.
  std::vector<std::int32_t> codes(3 * std::size_t((kNx + 1) * (kNy + 1)), 0);
  for (int j = 0; j <= kNy; ++j) codes[std::size_t(blockNode(s, 0, j) - 1)] = 1;
  s.intItems[item::NODHCD] = codes;
  return s;
}

// The stop state of the run's stop report.
int stopState(const ScratchDir& dir) {
  std::istringstream stop(dir.read("REMESH.SCR"));
  int state = -1;
  stop >> state;
  return state;
}

struct CuttingRun {
  EngineResult result;
  std::vector<int> steps;
  StoredStep last;
  int state = -1;  // of the stop report
};

// The cutting run at speed V; with temperatureFirst the temperature of each increment is
// solved before its velocities ("KAL_SYN.DAT").
CuttingRun cut(double V, bool temperatureFirst = false) {
  ScratchDir dir(ScratchDir::kStay);
  const ModelSetup spec = cuttingFixture(V);
  EXPECT_TRUE(writeDatabase((dir / "FOR003").string(), spec));
  if (temperatureFirst) dir.write("KAL_SYN.DAT", "");
  // No ALE interval; temperature tolerance, mode 2, strain and free-surface tolerances.
  dir.write("KAL_ALEMACH.DAT", "0\n0.1\n2\n0.05\n0.05\n");
  CuttingRun r;
  r.result = runEngine(dir.path());
  r.steps = storedStepNumbers(dir / "FOR003");
  r.last = lastStep(dir / "FOR003");
  r.state = stopState(dir);
  return r;
}

// The hottest node of the tool-chip interface (the top face).
double interfaceTemperature(const StoredStep& s, const ModelSetup& spec) {
  const std::vector<double> T = s.real(item::NODTMP);
  double hottest = -1.0e30;
  for (int i = 0; i <= kNx; ++i)
    hottest = std::max(hottest, T[std::size_t(blockNode(spec, i, kNy) - 1)]);
  return hottest;
}

TEST(SteadyMachiningE2E, CuttingConvergesAndTheInterfaceHeatsWithTheSpeed) {
  double previous = kRoom;
  for (double V : {1.0, 2.0, 4.0}) {
    SCOPED_TRACE(V);
    const CuttingRun r = cut(V);
    const std::string& listing = r.result.listing;
    ASSERT_EQ(r.result.exitCode, 0) << listing;
    ASSERT_EQ(listing.find("not available"), std::string::npos) << listing;
    EXPECT_NE(listing.find(" TEMPERATURE CALCULATION FOR STEP: "), std::string::npos);
    EXPECT_NE(listing.find("Steady state thermal solution has converged"), std::string::npos)
        << listing;
    EXPECT_NE(listing.find("Steady state strain solution has converged"), std::string::npos);
    EXPECT_NE(listing.find("******Message*******\n Steady state solution has converged  \n"),
              std::string::npos);
    // The steady-state iterations are written under one step number.
    ASSERT_GE(r.steps.size(), 2u);
    EXPECT_EQ(r.steps.back(), 1);
    EXPECT_EQ(r.state, 0);
    // The mesh stays where it is; the strains grow along the flow in every layer.
    const ModelSetup spec = cuttingFixture(V);
    const std::vector<double> rz = r.last.real(item::RZ), rz0 = spec.realItems.at(item::RZ);
    ASSERT_EQ(rz.size(), rz0.size());
    for (std::size_t i = 0; i < rz.size(); ++i) EXPECT_NEAR(rz[i], rz0[i], 1e-12) << i;
    const std::vector<double> eps = r.last.real(item::EFEPS);
    for (int j = 0; j < kNy; ++j)
      for (int i = 1; i < kNx; ++i)
        EXPECT_GT(eps[std::size_t(j * kNx + i)], eps[std::size_t(j * kNx + i - 1)]) << i << j;
    const double T = interfaceTemperature(r.last, spec);
    std::printf("cutting speed %.0f: hottest tool-chip interface node %.3f\n", V, T);
    EXPECT_GT(T, previous);
    previous = T;
  }
}

// Temperatures solved first in each increment: the same steady state, reached through the
// steady driver at the start of every increment.
TEST(SteadyMachiningE2E, TemperatureFirstCuttingReachesTheSameSteadyState) {
  const CuttingRun after = cut(2.0), first = cut(2.0, true);
  ASSERT_EQ(first.result.exitCode, 0) << first.result.listing;
  EXPECT_NE(first.result.listing.find("*** INFO: SYNCHRONIZED VERSION"), std::string::npos);
  EXPECT_NE(first.result.listing.find("******Message*******\n Steady state solution has converged"),
            std::string::npos)
      << first.result.listing;
  EXPECT_EQ(first.state, 0);
  // The first temperature step comes before the first increment's heading, or after it.
  auto order = [](const std::string& listing) {
    return listing.find(" TEMPERATURE CALCULATION FOR STEP") <
           listing.find(" STEADY STATE ITERATION NUMBER");
  };
  EXPECT_TRUE(order(first.result.listing));
  EXPECT_FALSE(order(after.result.listing));
  const ModelSetup spec = cuttingFixture(2.0);
  const double Ta = interfaceTemperature(after.last, spec),
               Tf = interfaceTemperature(first.last, spec);
  std::printf("cutting speed 2: interface %.3f (temperature after), %.3f (first)\n", Ta, Tf);
  EXPECT_GT(Tf, kRoom + 1.0);
  EXPECT_NEAR(Tf, Ta, 0.05 * (Ta - kRoom));
}

// A machining run without deformation goes to the steady driver, which runs the requested
// steps itself: the steady temperatures of each step, the clock advanced and every step
// written.
TEST(SteadyMachiningE2E, RunWithoutDeformationTakesItsStepsThroughTheSteadyDriver) {
  ScratchDir dir(ScratchDir::kStay);
  ModelSetup spec = cuttingFixture(1.0);
  spec.runcti[1] = 2;  // no deformation
  spec.stepsToRun = 3;
  // The layer at rest with its inflow face at room temperature and the face under the tool
  // held at 220: the conduction field in every step.
  std::vector<std::int32_t>& codes = spec.intItems[item::NODHCD];
  std::vector<double> T(std::size_t((kNx + 1) * (kNy + 1)), kRoom);
  for (int i = 1; i <= kNx; ++i) {
    codes[std::size_t(blockNode(spec, i, kNy) - 1)] = 1;
    T[std::size_t(blockNode(spec, i, kNy) - 1)] = 220.0;
  }
  spec.realItems[item::NODTMP] = T;
  ASSERT_TRUE(writeDatabase((dir / "FOR003").string(), spec));
  dir.write("KAL_ALEMACH.DAT", "0\n");
  const EngineResult r = runEngine(dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.listing;
  ASSERT_EQ(r.listing.find("not available"), std::string::npos) << r.listing;
  EXPECT_EQ(storedStepNumbers(dir / "FOR003"), (std::vector<int>{-1, 1, 2, 3}));
  for (int k = 1; k <= 3; ++k)
    EXPECT_NE(r.listing.find(" TEMPERATURE CALCULATION FOR STEP:       " + std::to_string(k)),
              std::string::npos);
  EXPECT_NE(
      r.listing.find(" mem. aloc check in steady state           0\n\n\n******Message*******\n"
                     " Simulation is completed and stopped at the user specified time step"),
      std::string::npos)
      << r.listing;
  const StoredStep last = lastStep(dir / "FOR003");
  EXPECT_NEAR(last.real(item::RUNCTR)[0], 3 * spec.timePerStep, 1e-12);
  // Between the held faces the temperature lies between 20 (the floor of the steady step)
  // and 220, and the inflow face keeps its 20.
  const std::vector<double> Tn = last.real(item::NODTMP);
  EXPECT_GT(Tn[std::size_t(blockNode(spec, kNx / 2, kNy - 1) - 1)], 100.0);
  for (int j = 0; j <= kNy; ++j) {
    EXPECT_EQ(Tn[std::size_t(blockNode(spec, 0, j) - 1)], kRoom);
    for (int i = 1; i <= kNx; ++i) {
      const double t = Tn[std::size_t(blockNode(spec, i, j) - 1)];
      EXPECT_GE(t, kRoom) << i << " " << j;
      EXPECT_LE(t, 220.0 + 1e-6) << i << " " << j;
    }
  }
  EXPECT_EQ(stopState(dir), 0);
}

// A layer at rest between its bottom face held at T0 and a flat tool at Td touching its top
// face through the interface conductance h: one-dimensional conduction in series with the
// interface gives T(y) = T0 + (Td - T0) (y / k) / (H / k + 1 / h), exact at every node.
TEST(SteadyMachiningE2E, LayerUnderAWarmToolConductsThroughTheInterface) {
  const double T0 = 20.0, Td = 420.0, H = 1.0, k = 2.0, h = 5.0;
  ScratchDir dir(ScratchDir::kStay);
  ModelSetup spec = upsettingSetup(2, 4, 2, 4.0, H, 0.0, 100.0, 0.1);
  spec.timePerStep = 0.01;
  spec.stepsToRun = 1;
  touchFlatDies(spec);  // the top face on the tool (object 2), the bottom on object 3
  flatDies(spec, -1.0, 5.0, H, 0.0);
  spec.contactPairs = {{1, 2, 1.0, 0, 0, h}};
  spec.thermalBlocks = true;
  spec.temperature = T0;
  spec.objectTemperatures = {T0, Td, T0};
  spec.runcti[1] = 2;    // no deformation
  spec.runcti[2] = 3;    // the machining mode
  spec.runcti[24] = 30;  // passes of a substep
  spec.runctr[16] = 1.0;
  std::vector<double> material(170, 0.0);
  material[32] = spec.youngs, material[33] = spec.poisson, material[81] = spec.density;
  material[38] = k, material[40] = 1.0;
  spec.realItems[item::MATREC] = material;
  std::vector<std::int32_t> codes(3 * 15, 0);
  for (int i = 0; i <= 4; ++i) codes[std::size_t(blockNode(spec, i, 0) - 1)] = 1;
  spec.intItems[item::NODHCD] = codes;
  ASSERT_TRUE(writeDatabase((dir / "FOR003").string(), spec));
  dir.write("KAL_ALEMACH.DAT", "0\n");
  const EngineResult r = runEngine(dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.listing;
  const std::vector<double> T = lastStep(dir / "FOR003").real(item::NODTMP);
  const double slope = (Td - T0) / k / (H / k + 1.0 / h);
  for (int j = 0; j <= 2; ++j)
    for (int i = 0; i <= 4; ++i)
      EXPECT_NEAR(T[std::size_t(blockNode(spec, i, j) - 1)], T0 + slope * H * j / 2.0, 1e-6)
          << i << " " << j << "\n"
          << r.listing;
}

// The step sizes of a run without deformation: no step left runs none and saves none; a time
// limit closer than the smallest step still takes the smallest step (then the limit stops
// the run); without a planned step in the die-movement mode the smallest step is taken.
TEST(SteadyMachiningE2E, StandAloneRunTakesItsStepSizes) {
  const struct Case {
    const char* name;
    int steps, sizeMode;
    double timePerStep, smallest, limit;
    std::vector<int> stored;
    double time;
  } cases[] = {
      {"no step left", 0, 0, 0.01, 0.0, 0.0, {-1}, 0.0},
      {"time limit below the smallest step", 3, 0, 0.01, 0.05, 0.02, {-1, 1}, 0.05},
      {"die movement without a planned step", 1, 3, 0.0, 0.02, 0.0, {-1, 1}, 0.02},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir(ScratchDir::kStay);
    ModelSetup spec = cuttingFixture(1.0);
    spec.runcti[1] = 2;  // no deformation
    spec.stepsToRun = c.steps;
    spec.timePerStep = c.timePerStep;
    if (c.sizeMode != 0) spec.runcti[9] = c.sizeMode;
    spec.runctr[33] = c.smallest;
    if (c.limit > 0.0) spec.runctr[22] = c.limit;
    ASSERT_TRUE(writeDatabase((dir / "FOR003").string(), spec));
    dir.write("KAL_ALEMACH.DAT", "0\n");
    const EngineResult r = runEngine(dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.listing;
    EXPECT_EQ(storedStepNumbers(dir / "FOR003"), c.stored) << r.listing;
    EXPECT_EQ(r.listing.find(" TEMPERATURE CALCULATION FOR STEP:") != std::string::npos,
              c.stored.size() > 1);
    EXPECT_NEAR(lastStep(dir / "FOR003").real(item::RUNCTR)[0], c.time, 1e-12);
    EXPECT_EQ(stopState(dir), 0) << dir.read("REMESH.SCR");
    if (c.steps == 0) {
      EXPECT_NE(r.listing.find(" mem. aloc check in steady state           0\n\n\n"
                               "******Message*******\n Simulation is completed"),
                std::string::npos)
          << r.listing;
    }
  }
}

// A real work array that holds the model but not the steady system: a wide block numbered
// along its long side, whose profile outgrows the stored step, and the settings file's
// "DIMSIZ" just above the stored step. The work-array check of the steady driver lists the
// sizes and ends the run through the error stop before any step.
TEST(SteadyMachiningE2E, WorkArrayWithoutRoomForTheSteadySystemStops) {
  ScratchDir dir(ScratchDir::kStay);
  ModelSetup spec = upsettingSetup(2, 120, 12, 12.0, 1.2, 0.0, 100.0, 0.1);
  spec.timePerStep = 0.01;
  spec.stepsToRun = 2;
  spec.thermalBlocks = true;
  spec.temperature = kRoom;
  spec.runcti[1] = 2;  // no deformation
  spec.runcti[2] = 3;  // the machining mode
  ASSERT_TRUE(writeDatabase((dir / "FOR003").string(), spec));
  const std::string limit = std::to_string(lastStep(dir / "FOR003").rw.size() + 10);
  dir.write("KAL_ALEMACH.DAT", "0\n");
  dir.write("KALTRO.PAR", "30000000 " + limit + "\n");
  dir.write("KALTRO_RUNNING_JOB_STATUS.TXT", "jobID=7\nstatus=Running\n");
  const EngineResult r = runEngine(dir.path());
  expectErrorStop(dir, r, " The work arrays or the memory cannot hold the model.",
                  "      5   1015\n");
  EXPECT_NE(r.listing.find(" PROGRAM STOPPED!\n THE REQUIRED SIZE FOR REAL ARRAY :"),
            std::string::npos)
      << r.listing;
  EXPECT_NE(
      r.listing.find(" THE ALLOCATED ARRAY SIZE         :" + std::string(10 - limit.size(), ' ') +
                     limit + "\n PLEASE RE-DECLARE THE DIMENSION SIZE"),
      std::string::npos);
  EXPECT_EQ(r.listing.find(" TEMPERATURE CALCULATION FOR STEP"), std::string::npos);
}

// A negative ALE interval in another process mode: the steady temperature step after each
// velocity solution and the fixed mesh of the machining mode, without its steady-state stop.
TEST(SteadyMachiningE2E, NegativeAleIntervalTakesTheSteadyTemperatureStep) {
  ScratchDir dir(ScratchDir::kStay);
  ModelSetup spec = cuttingFixture(2.0);
  spec.runcti[2] = 1;  // forming
  spec.stepsToRun = 4;
  ASSERT_TRUE(writeDatabase((dir / "FOR003").string(), spec));
  dir.write("KAL_ALE.DAT", "-1\n");
  const EngineResult r = runEngine(dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.listing;
  ASSERT_EQ(r.listing.find("not available"), std::string::npos) << r.listing;
  EXPECT_NE(r.listing.find(" TEMPERATURE CALCULATION FOR STEP"), std::string::npos);
  EXPECT_EQ(storedStepNumbers(dir / "FOR003"), (std::vector<int>{-1, 1, 2, 3, 4}));
  const StoredStep last = lastStep(dir / "FOR003");
  const std::vector<double> rz = last.real(item::RZ), rz0 = spec.realItems.at(item::RZ);
  for (std::size_t i = 0; i < rz.size(); ++i) EXPECT_NEAR(rz[i], rz0[i], 1e-12) << i;
  EXPECT_GT(interfaceTemperature(last, spec), kRoom + 1.0);
  EXPECT_EQ(stopState(dir), 0);
}

// In a run with an ALE interval the temperature stage and the geometry phase each advance a
// copy of the coordinates over the step; the nodal boundary values (the accumulated
// displacements) follow the step once.
TEST(SteadyMachiningE2E, AleStepAdvancesTheNodalBoundaryValuesOnce) {
  ScratchDir dir(ScratchDir::kStay);
  ModelSetup spec = upsettingSetup(2, 6, 2, 6.0, 2.0, 0.0, 100.0, 0.1);
  spec.timePerStep = 0.1;
  spec.stepsToRun = 2;
  spec.keepInterval = 1;
  touchFlatDies(spec);
  for (NodeVelocity& v : spec.velocities)
    if (v.dof == 1) v.value = 1.0;  // the inflow side
  flatDies(spec, -1.0, 7.0, 2.0, 0.0);
  ASSERT_TRUE(writeDatabase((dir / "FOR003").string(), spec));
  dir.write("KAL_ALE.DAT", "3\n");
  const EngineResult r = runEngine(dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.listing;
  for (int step = 1; step <= 2; ++step) {
    const std::vector<double> bcv = readStep(dir / "FOR003", step + 1).real(item::NODBCV);
    for (int n = 1; n <= 21; ++n) {
      EXPECT_NEAR(bcv[std::size_t(2 * n - 2)], 0.1 * step, 1e-9) << step << " " << n;
      EXPECT_NEAR(bcv[std::size_t(2 * n - 1)], 0.0, 1e-9) << step << " " << n;
    }
  }
}

// Step sizes from the primary die's movement without a planned step and without a minimum:
// the steady driver names the missing movement control and stops with the error state.
TEST(SteadyMachiningE2E, NoStepSizeOfTheDieMovementStopsTheRun) {
  ScratchDir dir(ScratchDir::kStay);
  ModelSetup spec = cuttingFixture(1.0);
  spec.runcti[1] = 2;
  spec.runcti[9] = 3;  // step size set by the movement of the primary die
  spec.timePerStep = 0.0;
  spec.runctr[33] = 0.0;  // no smallest step
  ASSERT_TRUE(writeDatabase((dir / "FOR003").string(), spec));
  dir.write("KAL_ALEMACH.DAT", "0\n");
  dir.write("KALTRO_RUNNING_JOB_STATUS.TXT", "jobID=7\nstatus=Running\n");
  const EngineResult r = runEngine(dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.listing;
  EXPECT_NE(r.listing.find("*** ERROR: The primary die does not have\n"
                           "well defined movement control.\n"
                           "Check the primary die assignment and movement\n"
                           "controls, or use time per step.\n"),
            std::string::npos)
      << r.listing;
  EXPECT_EQ(r.listing.find(" TEMPERATURE CALCULATION FOR STEP"), std::string::npos);
  EXPECT_EQ(storedStepNumbers(dir / "FOR003"), (std::vector<int>{-1}));
  EXPECT_EQ(stopState(dir), 6);
  EXPECT_NE(dir.read("KALTRO_RUNNING_JOB_STATUS.TXT").find("status=Failed\n"), std::string::npos);
}

}  // namespace
}  // namespace kal::test
