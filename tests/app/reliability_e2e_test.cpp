// Hostile inputs through the engine binary: control files that hold values no run can take
// (NaN, Infinity, a number beyond its range), that are pipes or links to devices or hold one
// endless line; damaged start databases that a run would otherwise carry to a completed
// end; models whose solution is no number; output files whose names are links planted in
// the working folder; a listing on a full device. Each run either ends in its message and a
// stop report of a failure (state 5 with its code, job status "Failed", the start step
// kept), or lists its warning and runs soundly: a normal end whose stored steps hold finite
// values.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "fem2d/common/item_names.h"
#include "tests/support/engine_run.h"
#include "tests/support/error_stop.h"
#include "tests/support/model_builder.h"
#include "tests/support/stored_step.h"
#include "tests/support/thermal_model.h"

namespace kal::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kStatusFile = kJobStatusFileName;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Two steps of the frictionless upsetting of a cylinder by direct iteration.
ModelSetup upsetting() {
  ModelSetup s = upsettingSetup(1, 2, 2, 1.0, 1.0, 0.1, 100.0, 0.1);
  s.stepsToRun = 2;
  s.keepInterval = 1;
  return s;
}

void writeModel(const ScratchDir& dir, const BuiltModel& m) {
  DatabaseImage db;
  db.steps.push_back(m.step);
  ASSERT_TRUE(writeDatabaseFile((dir / "FOR003").string(), db));
}

// The upsetting database with a control file of the given text.
std::function<void(ScratchDir&)> withFile(const char* name, std::string text) {
  return [name, text](ScratchDir& dir) {
    ASSERT_TRUE(writeDatabase((dir / "FOR003").string(), upsetting()));
    dir.write(name, text);
  };
}

// The upsetting database with a pipe at the name of a control file.
std::function<void(ScratchDir&)> withPipe(const char* name) {
  return [name](ScratchDir& dir) {
    ASSERT_TRUE(writeDatabase((dir / "FOR003").string(), upsetting()));
    ASSERT_EQ(::mkfifo((dir / name).c_str(), 0600), 0);
  };
}

// The upsetting database with a control file that is a link to an endless device.
std::function<void(ScratchDir&)> withDeviceLink(const char* name) {
  return [name](ScratchDir& dir) {
    ASSERT_TRUE(writeDatabase((dir / "FOR003").string(), upsetting()));
    fs::create_symlink("/dev/zero", dir / name);
  };
}

// The upsetting model with one change of its start step.
std::function<void(ScratchDir&)> changed(std::function<void(BuiltModel&)> change) {
  return [change](ScratchDir& dir) {
    BuiltModel m = buildModel(upsetting());
    change(m);
    writeModel(dir, m);
  };
}

// Position (0-based) in the integer part of the directory entry of an item.
std::size_t realItemEntry(const BuiltModel& m, int k) {
  return static_cast<std::size_t>(m.step.iwork[1] - 1 + k - 1);
}
std::size_t intItemEntry(const BuiltModel& m, int k) {
  return static_cast<std::size_t>(m.step.iwork[0] - 1 + k - 1);
}
// Position (0-based) in the real part of value i (1-based) of a real item.
std::size_t realValue(const BuiltModel& m, int k, int i) {
  return static_cast<std::size_t>(m.rptr[static_cast<std::size_t>(k - 1)] - 1 + i - 1);
}

// The block between two flat dies (three objects) with the record of its step header that
// holds the fixed part zeroed, or exchanged with the record after it.
std::function<void(ScratchDir&)> damagedStepHeader(bool swapped) {
  return [swapped](ScratchDir& dir) {
    ModelSetup s;
    s.stepsToRun = 2;
    ASSERT_TRUE(writeDatabase((dir / "FOR003").string(), s));
    std::fstream f(dir / "FOR003", std::ios::in | std::ios::out | std::ios::binary);
    // Word 11 of the first step-table entry (record 4): the first record of the header.
    unsigned char w[4] = {};
    f.seekg(3 * 512 + 10 * 4);
    f.read(reinterpret_cast<char*>(w), 4);
    const std::int64_t rec = (w[0] << 24) | (w[1] << 16) | (w[2] << 8) | w[3];
    std::vector<char> a(512, 0), b(512, 0);
    f.seekg((rec - 1) * 512);
    f.read(a.data(), 512);
    f.read(b.data(), 512);
    f.seekp((rec - 1) * 512);
    if (swapped) {
      f.write(b.data(), 512);
      f.write(a.data(), 512);
    } else {
      f.write(std::vector<char>(512, 0).data(), 512);
    }
  };
}

// A heat-treatment block whose object table names its first boundary record but not its last.
void heatBlockWithoutLastBoundary(ScratchDir& dir) {
  ThermalModel m(2, 2, 1.0, 1.0, 1.0, 1.0, 900.0, 0.01, 2);
  m.spec.runctr[18] = 100.0;
  m.spec.runctr[19] = 1.0;
  for (auto& t : m.edgeTypes) t = 2;
  m.objtbl[9] = 0;
  m.write(dir);
}

// The upsetting block of a flow stress so large that the stiffness overflows: the velocity
// solution is no number.
void upsettingOfAnOverflowingMaterial(ScratchDir& dir) {
  ModelSetup s = upsettingSetup(1, 2, 2, 1.0, 1.0, 0.1, 1.0e306, 0.1);
  s.stepsToRun = 2;
  s.keepInterval = 1;
  ASSERT_TRUE(writeDatabase((dir / "FOR003").string(), s));
}

// A heat-treatment block of a conductivity so large that the heat matrix overflows: the
// temperature solution is no number.
void heatBlockOfAnOverflowingConductivity(ScratchDir& dir) {
  ThermalModel m(2, 2, 1.0, 1.0, 1.0e306, 1.0, 900.0, 0.01, 2);
  m.spec.runctr[18] = 100.0;
  m.spec.runctr[19] = 1.0;
  for (auto& t : m.edgeTypes) t = 2;
  m.write(dir);
}

enum class End { Failure, SoundRun };

struct Case {
  const char* name;
  std::function<void(ScratchDir&)> prepare;
  const char* message;  // a part of the listing
  End end;
  const char* report;  // record 1 of the stop report of a failure
};

const Case kCases[] = {
    // Control files: values no run can take.
    {"ArcLengthNaN", withFile("KAL_ARCLEN.DAT", "NaN\n1\n1\n"),
     " *WARNING: the value NaN in KAL_ARCLEN.DAT is not finite or out of range\n", End::Failure,
     "      5   1012\n"},
    {"MinimumRatioInfinity", withFile("KAL_MINTIM.DAT", "Inf\n"),
     " *WARNING: the value Inf in KAL_MINTIM.DAT is not finite or out of range\n", End::SoundRun,
     nullptr},
    {"MinimumRatioAboveOne", withFile("KAL_MINTIM.DAT", "1e308\n"),
     " *WARNING: the minimum ratio 1E+308 of KAL_MINTIM.DAT lies above 1; it is not used\n",
     End::SoundRun, nullptr},
    {"FrictionVelocityInfinity", withFile("UAINP.DAT", "Infinity\n"),
     " *WARNING: the value Infinity in UAINP.DAT is not finite or out of range\n", End::SoundRun,
     nullptr},
    {"DampingCoefficientNaN", withFile("KAL_DAMP.DAT", "1\n1\nnan\n"),
     " *WARNING: the value nan in KAL_DAMP.DAT is not finite or out of range\n", End::SoundRun,
     nullptr},
    {"DampingCoefficientOverflow", withFile("KAL_DAMP.DAT", "1\n1\n1d400\n"),
     " *WARNING: the value 1d400 in KAL_DAMP.DAT is not finite or out of range\n", End::SoundRun,
     nullptr},
    // Control files that are pipes, links to devices or one endless line.
    {"DebugFilePipe", withPipe("DEBUG.INI"),
     " *WARNING: DEBUG.INI is not a regular file (a pipe or a device); it is not used\n"
     "\n    ERROR in reading DEBUG.INI\n",
     End::Failure, "      5   1012\n"},
    {"DampingFilePipe", withPipe("KAL_DAMP.DAT"),
     " *WARNING: KAL_DAMP.DAT is not a regular file (a pipe or a device); it is not used\n",
     End::SoundRun, nullptr},
    {"MinimumRatioPipe", withPipe("KAL_MINTIM.DAT"),
     " *WARNING: KAL_MINTIM.DAT is not a regular file (a pipe or a device); it is not used\n",
     End::SoundRun, nullptr},
    {"GasFilePipe", withPipe("KAL_GAS.DAT"),
     " *WARNING: KAL_GAS.DAT is not a regular file (a pipe or a device); it is not used\n",
     End::SoundRun, nullptr},
    {"SolidificationFilePipe", withPipe("SOLID.DAT"),
     " *WARNING: SOLID.DAT is not a regular file (a pipe or a device); it is not used\n",
     End::SoundRun, nullptr},
    {"ArcLengthLinkToZeros", withDeviceLink("KAL_ARCLEN.DAT"),
     " *WARNING: KAL_ARCLEN.DAT is not a regular file (a pipe or a device); it is not used\n"
     "\n    ERROR in reading KAL_ARCLEN.DAT\n",
     End::Failure, "      5   1012\n"},
    {"DampingFileLinkToZeros", withDeviceLink("KAL_DAMP.DAT"),
     " *WARNING: KAL_DAMP.DAT is not a regular file (a pipe or a device); it is not used\n",
     End::SoundRun, nullptr},
    {"DebugFileEndlessLine", withFile("DEBUG.INI", std::string(200000, '7')),
     " *WARNING: DEBUG.INI holds a line longer than 65536 characters; it is read no further\n"
     "\n    ERROR in reading DEBUG.INI\n",
     End::Failure, "      5   1012\n"},
    {"ViewFileEndlessLine", withFile("KAL_VIEW.DAT", std::string(200000, ' ')),
     " *WARNING: KAL_VIEW.DAT holds a line longer than 65536 characters; it is read no further\n",
     End::SoundRun, nullptr},
    // Damaged start databases.
    {"RealItemMovedOntoAnEarlierOne",
     changed([](BuiltModel& m) { m.step.iwork[realItemEntry(m, item::EFEPS)] = 2; }),
     " *** ERROR: real item 35 starts at 2, inside the items before it", End::Failure,
     "      5   1011\n"},
    {"IntegerItemInsideTheDirectory",
     changed([](BuiltModel& m) { m.step.iwork[intItemEntry(m, item::ELMCON)] = 2; }),
     " *** ERROR: integer item 7 starts at 2, outside the integer array", End::Failure,
     "      5   1011\n"},
    {"NaNStrainRates", changed([](BuiltModel& m) {
       // A record of 0xFF bytes over the element state.
       const double ff = std::bit_cast<double>(~std::uint64_t{0});
       for (int i = 0; i < 64; ++i) m.step.rwork[realValue(m, item::EFSTRS, 1) + i] = ff;
     }),
     " *** ERROR: effective strain rates, value 1: NaN\n", End::Failure, "      5   1012\n"},
    {"NaNRelativeDensity",
     changed([](BuiltModel& m) { m.step.rwork[realValue(m, item::RELDEN, 3)] = kNaN; }),
     " *** ERROR: relative densities, value 3: NaN\n", End::Failure, "      5   1012\n"},
    {"CoordinateBeyondAnyModel",
     changed([](BuiltModel& m) { m.step.rwork[realValue(m, item::RZ, 4)] = 1.36e306; }),
     " *** ERROR: nodal coordinates, value 4: 1.36E+306 lies beyond 1E+12 in magnitude\n",
     End::Failure, "      5   1012\n"},
    {"HeatObjectWithoutItsLastBoundaryRecord", heatBlockWithoutLastBoundary,
     " *** ERROR: object 1 takes part in heat transfer without boundary records (1..0)",
     End::Failure, "      5   1011\n"},
    // Solutions that are no numbers: failed attempts, then the error stop (no remesh).
    {"VelocitySolutionThatIsNoNumber", upsettingOfAnOverflowingMaterial,
     " *** The velocity solution is not finite (NaN or infinite values):\n"
     "     the iteration has failed.\n",
     End::Failure, "      5   1012\n"},
    {"TemperatureSolutionThatIsNoNumber", heatBlockOfAnOverflowingConductivity,
     " *** The temperature solution is not finite (NaN or infinite values):\n"
     "     the substep has failed.\n",
     End::Failure, "      5   1012\n"},
    {"ZeroedStepHeaderRecord", damagedStepHeader(false),
     " *** ERROR: the step header is written for 0 objects, the model has 3\n", End::Failure,
     "      5   1011\n"},
    {"SwappedStepHeaderRecords", damagedStepHeader(true),
     " *** ERROR: the step header is written for 0 objects, the model has 3\n", End::Failure,
     "      5   1011\n"},
};

// The values of the stored steps after the start step are all finite.
void expectFiniteSteps(const fs::path& db) {
  const std::vector<int> steps = storedStepNumbers(db);
  ASSERT_GE(steps.size(), 2u);
  for (int index = 2; index <= static_cast<int>(steps.size()); ++index) {
    const StoredStep s = readStep(db, index);
    ASSERT_EQ(s.status, 0);
    for (item::RealItem k : {item::RZ, item::URZ, item::EPSRAT, item::EFSTRS, item::NODFRC})
      for (double v : s.real(k))
        ASSERT_TRUE(std::isfinite(v)) << "step " << s.stepNo << " item " << k;
  }
}

class ReliabilityE2E : public ::testing::TestWithParam<Case> {};

TEST_P(ReliabilityE2E, EndsInItsMessage) {
  const Case& c = GetParam();
  ScratchDir dir(ScratchDir::kStay);
  dir.write(kStatusFile, "jobID=7\nstatus=Running\n");
  c.prepare(dir);
  const EngineResult r = runEngine(dir.path(), {}, 60.0);
  EXPECT_FALSE(r.timedOut);
  if (c.end == End::Failure) {
    expectErrorStop(dir, r, c.message, c.report);
    return;
  }
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(r.errors.empty()) << r.errors;
  EXPECT_TRUE(contains(r.listing, c.message)) << r.listing;
  EXPECT_EQ(dir.read("REMESH.SCR").rfind("      0      0\n", 0), 0u) << dir.read("REMESH.SCR");
  EXPECT_TRUE(contains(r.listing, "Simulation is completed")) << r.listing;
  expectFiniteSteps(dir / "FOR003");
}

INSTANTIATE_TEST_SUITE_P(Runs, ReliabilityE2E, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Output files of the run whose names are links planted in the working folder: the run
// writes its own file in the link's place and never into the file the link points to.
struct PlantedLink {
  const char* name;
  const char* link;                          // the output file's name
  std::function<void(ScratchDir&)> prepare;  // the database and control files
};

// The block of the trapped-gas runs: a cylinder with a dent in its top face under a flat die,
// the pocket file written at every pass.
void dentedCylinderWithGas(ScratchDir& dir) {
  ModelSetup s = upsettingSetup(1, 4, 4, 1.0, 1.0, 0.1, 100.0, 0.1);
  s.withDies = true;
  s.stepsToRun = 2;
  s.keepInterval = 1;
  s.velocities.clear();
  for (int j = 0; j <= 4; ++j) s.velocities.push_back({blockNode(s, 0, j), 1, 0.0, 1, 0});
  for (int i = 0; i <= 4; ++i) {
    if (i != 2) s.velocities.push_back({blockNode(s, i, 4), 2, 0.0, -2, 0});
    s.velocities.push_back({blockNode(s, i, 0), 2, 0.0, -3, 0});
  }
  s.top = DieLine{-1.0, 1.0, 2.0, 1.0, 0.1, 0.0, -1.0};
  s.bottom = DieLine{2.0, 0.0, -1.0, 0.0, 0.0, 0.0, 1.0};
  std::vector<double> xy(2 * 25);
  for (int j = 0; j <= 4; ++j)
    for (int i = 0; i <= 4; ++i) {
      const int n = blockNode(s, i, j);
      xy[std::size_t(2 * n - 2)] = 0.25 * i;
      xy[std::size_t(2 * n - 1)] = 0.25 * j - (j == 4 && i == 2 ? 0.1 : 0.0);
    }
  s.realItems[item::RZ] = xy;
  ASSERT_TRUE(writeDatabase((dir / "FOR003").string(), s));
  dir.write("KAL_GAS.DAT", "1\n");
}

// An elasto-plastic cylinder whose point stresses go to "STRS.DAT" after every step.
void elastoPlasticWithStressFile(ScratchDir& dir) {
  ModelSetup s = elastoPlasticUpsettingSetup(1, 2, 0.01, 0.05, 200.0, 2000.0);
  s.stepsToRun = 2;
  s.keepInterval = 1;
  ASSERT_TRUE(writeDatabase((dir / "FOR003").string(), s));
  dir.write("KAL_STRINT.DAT", "");
}

const PlantedLink kLinks[] = {
    {"PlotFile", "KAL_SIM.PLT",
     [](ScratchDir& dir) {
       ASSERT_TRUE(writeDatabase((dir / "FOR003").string(), upsetting()));
       dir.write("KAL_SIM.ANI", "0\n3\n5\n0\n");
     }},
    {"PocketFile", "KAL_GAS.INI", dentedCylinderWithGas},
    {"TemporaryStressFile", "STRS.DAT.tmp", elastoPlasticWithStressFile},
};

class PlantedLinkE2E : public ::testing::TestWithParam<PlantedLink> {};

TEST_P(PlantedLinkE2E, OutputIsNeverWrittenThroughTheLink) {
  const PlantedLink& c = GetParam();
  ScratchDir dir(ScratchDir::kStay), outside(ScratchDir::kStay);
  c.prepare(dir);
  outside.write("precious.txt", "precious\n");
  fs::create_symlink(outside / "precious.txt", dir / c.link);
  const EngineResult r = runEngine(dir.path(), {}, 60.0);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(r.errors.empty()) << r.errors;
  EXPECT_TRUE(contains(r.listing, "Simulation is completed")) << r.listing;
  EXPECT_EQ(outside.read("precious.txt"), "precious\n");
  // The output went to a file of the run's own (the temporary file was renamed away).
  const std::string out = c.link == std::string("STRS.DAT.tmp") ? "STRS.DAT" : c.link;
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / out))) << out;
  EXPECT_FALSE(dir.read(out).empty());
}

INSTANTIATE_TEST_SUITE_P(Files, PlantedLinkE2E, ::testing::ValuesIn(kLinks),
                         [](const auto& info) { return std::string(info.param.name); });

// A listing that cannot be written (a full device) ends the run after its first stored step
// as a failure that the stop report and the job status give.
TEST(ListingE2E, ListingOnAFullDeviceIsAFailureStop) {
  ScratchDir dir(ScratchDir::kStay);
  ModelSetup s = upsetting();
  s.stepsToRun = 5;
  ASSERT_TRUE(writeDatabase((dir / "FOR003").string(), s));
  dir.write(kStatusFile, "jobID=7\nstatus=Running\n");
  const EngineResult r = runEngine(dir.path(), {}, 60.0, {}, "/dev/full");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(r.errors.empty()) << r.errors;
  EXPECT_EQ(dir.read("REMESH.SCR").rfind("      5   1018\n", 0), 0u) << dir.read("REMESH.SCR");
  EXPECT_TRUE(contains(dir.read(kStatusFile), "status=Failed\n")) << dir.read(kStatusFile);
  EXPECT_EQ(storedStepNumbers(dir / "FOR003"), (std::vector<int>{-1, 1}));
}

}  // namespace
}  // namespace kal::test
