// An optimisation run through the engine binary: the frictionless upsetting of a cylinder
// between flat dies, started with "KALTRO.OPT" and a record file FOR015 written by the
// test's own writer. The run writes the largest top-die load to "KALTRO-LOAD.OBJ" after every
// step (against the homogeneous solution pi R^2 K (V/h)^m), the objective list to
// "KALTRO.OBJ" at the end (strain variance 0, largest strain as stored) and the step records
// and the final record to FOR015.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "fem2d/common/item_names.h"
#include "tests/support/engine_run.h"
#include "tests/support/keyed_file.h"
#include "tests/support/model_builder.h"
#include "tests/support/stored_step.h"

namespace kal::test {
namespace {

constexpr double kK = 100.0, kM = 0.1, kR = 1.0, kH = 1.0, kV = 0.1;

DesignRecord designRecord() {
  DesignRecord r;
  r.opt(1, 1);     // optimisation on
  r.opt(5, 1);     // objective output
  r.opt(6, 1050);  // main objective: the largest load of
  r.opt(7, 2);     //   die row 2 (the top die), component y
  r.opt(8, 2);     // two list entries
  r.intSection(3, std::vector<double>(20, 0.0));
  r.intSection(4, {2, 0, 0, 21, 0, 0});  // strain variance, largest strain
  r.intSection(10, std::vector<double>(30, 0.0));
  r.realSection(1, {0.0});
  r.realSection(2, {-1.0, -1.0});
  r.realSection(4, {0.0, 0.0});
  r.realSection(11, std::vector<double>(8, 0.0));
  return r;
}

std::vector<double> lines(const std::string& text) {
  std::vector<double> v;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) v.push_back(std::stod(line));
  return v;
}

TEST(OptimisationE2E, UpsettingWritesTheLoadAndObjectiveFilesAndTheFinalRecord) {
  ScratchDir dir(ScratchDir::kStay);
  ModelSetup s = upsettingSetup(1, 4, 4, kR, kH, kV, kK, kM);
  touchFlatDies(s);
  flatDies(s, -kR, 2.0 * kR, kH, kV);
  s.dieObjectState = 2;  // the dies carry their contact forces
  const int steps = 10;
  s.stepsToRun = steps;
  s.keepInterval = 5;
  ASSERT_TRUE(writeDatabase((dir / "FOR003").string(), s));
  dir.write("KALTRO.OPT", "");
  const DesignRecord r = designRecord();
  ASSERT_TRUE(writeKeyedFile((dir / "FOR015").string(), {{0, r.v}}));

  const EngineResult run = runEngine(dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.listing;
  EXPECT_EQ(run.listing.find("not available"), std::string::npos) << run.listing;
  EXPECT_EQ(dir.read("REMESH.SCR").rfind("      0", 0), 0u) << dir.read("REMESH.SCR");

  // The largest load: the last step's, pi R^2 sigma at its start height (R^2 h = 1).
  const double h = kH - kV * s.timePerStep * (steps - 1);
  const double load = M_PI / h * kK * std::pow(kV / h, kM);
  const std::string loadFile = dir.read("KALTRO-LOAD.OBJ");
  EXPECT_TRUE(std::regex_match(loadFile, std::regex(" {1,2}-?0\\.\\d{7}E[+-]\\d{2}\\n")))
      << loadFile;
  EXPECT_EQ(loadFile.size(), 16u);
  EXPECT_NEAR(std::stod(loadFile), load, 1e-3 * load);

  // "KALTRO.OBJ": the list entries, a uniform strain (variance 0) and its largest value.
  const StoredStep last = lastStep(dir / "FOR003");
  ASSERT_EQ(last.stepNo, steps);
  const std::vector<double> efeps = last.real(item::EFEPS);
  const double emax = *std::max_element(efeps.begin(), efeps.begin() + 16);
  const std::vector<double> obj = lines(dir.read("KALTRO.OBJ"));
  ASSERT_EQ(obj.size(), 2u) << dir.read("KALTRO.OBJ");
  EXPECT_NEAR(obj[0], 0.0, 1e-12);
  EXPECT_EQ(obj[1], emax);
  EXPECT_NEAR(emax, std::log(kH / (h - kV * s.timePerStep)), 0.01 * emax);
  EXPECT_TRUE(std::filesystem::exists(dir / "obj.dat"));

  // FOR015: the optimiser's record, the saved step 5, and step 10 holding the results.
  const KeyedFile f = readKeyedFile((dir / "FOR015").string());
  ASSERT_EQ(f.count, 3);
  EXPECT_EQ(f.entries[0].key, 0);
  EXPECT_EQ(f.entries[0].data, r.v);
  EXPECT_EQ(f.entries[1].key, 5);
  EXPECT_EQ(f.entries[2].key, steps);
  const std::vector<double>& fin = f.entries[2].data;
  ASSERT_EQ(fin.size(), r.v.size());
  EXPECT_EQ(DesignRecord::realValue(fin, r, 2, 1), obj[0]);
  EXPECT_EQ(DesignRecord::realValue(fin, r, 2, 2), obj[1]);
  EXPECT_NEAR(DesignRecord::realValue(fin, r, 11, 2), std::stod(loadFile), 1e-6 * load);
  // The object summary: one meshed object of 25 nodes and 16 elements.
  const std::size_t s10 = static_cast<std::size_t>(r.v[9] - 1);
  EXPECT_EQ(fin[s10], 25.0);
  EXPECT_EQ(fin[s10 + 1], 16.0);
  EXPECT_FALSE(std::filesystem::exists(dir / "FOR015.tmp"));
}

}  // namespace
}  // namespace kal::test
